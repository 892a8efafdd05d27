// The level mesh decoder: turns the game's tree of bounding-box nodes, its triangle strips over a
// shared vertex table and its material records in guest RAM into a host mesh, with strict checks
// and fixed budgets, and a four-entry cache that revalidates meshes against the guest bytes they
// came from. Guest memory is only read, a word or half-word at a time through the plugin
// interface; nothing is logged.
#pragma once

#include <cstddef>

#include "psx_types.h"

enum WorldStatus : u32 {
    k_world_ok = 0,
    k_world_argument = 1,
    k_world_vertex_table = 2,
    k_world_tree_root = 3,
    k_world_node_bounds = 4,
    k_world_leaf_count = 5,
    k_world_leaf_budget = 6,
    k_world_strip_span = 7,
    k_world_strip_terminator = 8,
    k_world_strip_budget = 9,
    k_world_vertex_index = 10,
    k_world_tree_budget = 11,
    k_world_triangle_budget = 12,
    k_world_allocation = 13,
    k_world_entry = 14,
    k_world_material = 15,
};

struct WorldDecodeRequest {
    u32 root;
    u32 vertex_table;
    u32 vertex_count;
    u32 mask_a;
    u32 mask_b;
    u32 all_visible;
    u32 triangle_budget;  // 1..65536, anything else means 65536
    u32 leaf_budget;      // 1..16384, anything else means 16384
    u32 tag;
    u32 material_table;
    u32 material_count;
    u32 materials_required;
    u32 extra;
};
static_assert(sizeof(WorldDecodeRequest) == 52);

// Decodes exactly the listed leaves, in list order, with no tree walk and no visibility test.
struct WorldVisibleRequest {
    const u32* nodes;
    u32 node_count;
    u32 vertex_table;
    u32 vertex_count;
    u32 triangle_budget;
    u32 tag;
    u32 material_table;
    u32 material_count;
    u32 materials_required;
    u32 extra;
};

struct WorldVertex {
    i16 x, y, z, pad;
};

struct WorldTriangle {
    u32 v[3];
    u32 source;           // the strip record for a strip's first triangle, else the continuation word
    u32 source_previous;  // the record for a first triangle, else the word before the continuation word
    u32 record_w0;
    u32 record_w1;
    u32 material;  // record word 1 >> 16
    u16 continuation;  // low half of the continuation word, 0 for a first triangle
    u16 pad0;
    u8 bits;  // bits 13-14 of the continuation word
    u8 pad1;
    u8 swap;
    u8 continued;
    u16 mat_w0_high;
    u16 mat_w1_high;
    u16 mat_w0_low;
    u16 mat_w1_low;
    u16 mat_w2_low;
    u8 has_material;
    u8 pad2;
};
static_assert(sizeof(WorldTriangle) == 52);
static_assert(offsetof(WorldTriangle, continuation) == 32 && offsetof(WorldTriangle, bits) == 36);
static_assert(offsetof(WorldTriangle, swap) == 38 && offsetof(WorldTriangle, mat_w0_high) == 40);
static_assert(offsetof(WorldTriangle, has_material) == 50);

// Owns its two arrays from a successful decode until osrv_world_mesh_free.
struct WorldMesh {
    u32 tag;
    u32 vertex_count;
    u32 leaf_count;
    u32 triangle_count;
    u32 triangle_capacity;
    u32 pad;
    WorldVertex* vertices;
    WorldTriangle* triangles;
    i32 min[3];  // over the vertices of all triangles
    i32 max[3];
    i16 leaf_min[3];  // over the bounds of all leaves
    i16 leaf_max[3];
    u32 triangles_decoded;
    u32 triangles_with_material;
    u32 extra;
    u32 source_begin;  // lowest guest address read
    u32 source_end;    // end (exclusive) of the highest guest range read
    u32 source_fingerprint;
};
static_assert(offsetof(WorldMesh, vertices) == 24 && offsetof(WorldMesh, min) == 40);
static_assert(offsetof(WorldMesh, leaf_min) == 64 && offsetof(WorldMesh, triangles_decoded) == 76);
static_assert(offsetof(WorldMesh, source_fingerprint) + 4 == 100);

struct WorldDecodeResult {
    u32 status;
    u32 address;  // where decoding stopped
    u32 node;     // the leaf being decoded, 0 outside a leaf
    u32 detail;
    u32 leaves;
    u32 nodes_visited;
    u32 triangles;
};
static_assert(sizeof(WorldDecodeResult) == 28);

struct WorldCacheEntry {
    u32 valid;
    u32 stamp;
    WorldDecodeRequest request;
    u32 pad;
    WorldMesh mesh;
};
static_assert(sizeof(WorldCacheEntry) == 168 && offsetof(WorldCacheEntry, mesh) == 64);

struct WorldMeshCache {
    WorldCacheEntry entries[4];
    u32 next_victim;  // 0..3
    u32 hits;
    u32 revalidations;
    u32 decodes;
    u32 invalidations;
    u32 spare;
};
static_assert(sizeof(WorldMeshCache) == 696);

u32 osrv_world_decode(const WorldDecodeRequest* request, WorldMesh* mesh, WorldDecodeResult* result);
u32 osrv_world_decode_visible(const WorldVisibleRequest* request, WorldMesh* mesh, WorldDecodeResult* result);
void osrv_world_mesh_free(WorldMesh* mesh);
// "unknown" above the last code.
const char* osrv_world_status_name(u32 status);

// FNV-1a over the whole words of the mesh's source range as guest memory holds it now; 0 when
// the range is empty.
u32 osrv_world_source_fingerprint(const WorldMesh* mesh);
bool osrv_world_source_unchanged(const WorldMesh* mesh);

// A decoded mesh for the request, from the cache when the request and stamp match or the guest
// bytes it came from are unchanged. The mesh stays owned by the cache.
u32 osrv_world_cache_acquire(WorldMeshCache* cache, const WorldDecodeRequest* request, u32 stamp,
                             const WorldMesh** out_mesh, u32* out_hit);
void osrv_world_cache_free(WorldMeshCache* cache);

// The guest reads the decoder makes; the plugin interface's unless a test counts them. Null
// restores the plugin interface.
struct WorldGuestReader {
    u32 (*word)(u32 address);
    u32 (*half)(u32 address);
};
void osrv_world_set_guest_reader(const WorldGuestReader* reader);
