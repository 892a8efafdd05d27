// The first-person weapons the VR plugin can hold in the tracked hand: one profile per weapon id
// (the model's layout, its gun nodes and its calibration), three single-player variant models,
// and the checks that match the model in guest RAM against a profile before anything touches it.
//
// The model signatures are the user's own: each profile names rows of the digest table
// (game/osrv_digests.h), "weapon <id> geometry" and "weapon <id> position" ("weapon variant <n>
// ..." for the variants), filled at first-run set-up like every other digest. Without them no
// model matches.
#pragma once

#include <cstddef>

#include "psx_types.h"

struct VrWeaponCalibration {
    double grip_pivot[3];     // model units, placed at the controller
    double muzzle_point[3];   // model units
    double basis[3][3];       // model axes onto controller axes; row 2 is the barrel
    double mount_offset[3];   // metres, camera axes, after the rotation
    double controller_offset[3];  // metres, controller axes (the camera item: right, up, forward)
    double model_units_per_metre;
    double reserved_real[2];
    u32 reserved_word;
};

struct VrWeaponProfile {
    u8 id;
    u8 reserved[2];
    const char* name;
    u32 magic;
    const char* geometry_digest;  // digest table row names
    const char* position_digest;
    u16 faces;
    u16 node_count;
    u16 node_vertices[32];
    u16 reserved_counts[2];
    u32 gun_node_mask;
    u8 partial_node;  // 255: none
    u64 partial_vertex_mask[4];
    const VrWeaponCalibration* calibration;
};

inline constexpr u32 k_weapon_profile_rows = 15, k_weapon_variant_rows = 3;
extern const VrWeaponProfile k_weapon_profiles[k_weapon_profile_rows];
extern const VrWeaponProfile k_sp_weapon_variants[k_weapon_variant_rows];
extern const u16 k_node_counts[22];

u32 osrv_vr_weapon_profile_count();
const VrWeaponProfile* osrv_vr_weapon_profile_at(u32 index);
u32 osrv_vr_weapon_variant_count();
const VrWeaponProfile* osrv_vr_weapon_variant_at(u32 index);
// By the low 8 bits of the id; null for ids without a row (2, 3, 6, from 18).
const VrWeaponProfile* osrv_vr_weapon_profile_find(u32 id);
const VrWeaponCalibration* osrv_vr_weapon_calibration_find(u32 id);
// The id's row, or for ids 4, 8 and 10 their variant, whose layout equals the one given.
const VrWeaponProfile* osrv_vr_weapon_profile_find_layout(u32 id, u32 magic, u32 faces, u32 node_count,
                                                          const u16* counts);
bool osrv_vr_weapon_mesh_layout_valid(const VrWeaponProfile* row, u32 magic, u32 faces, const u16* counts,
                                      u32 count);
bool osrv_vr_weapon_sp_geometry_valid(const VrWeaponProfile* row, u32 full_digest, u32 position_digest);
bool osrv_vr_weapon_node_layout_valid(const u16* counts, u32 count);
bool osrv_vr_sidearm_gun_vertex(u32 node, u32 vertex);
// 64-bit FNV-1a with this module's own offset basis (k_weapon_fnv1a_basis).
inline constexpr u64 k_weapon_fnv1a_basis = 0x4F5352565F564657ull;  // "WFV_VRSO" read as a word
u64 osrv_vr_weapon_fnv1a(const void* data, size_t length);

// The row's digests from the digest table; false when the table has no such row.
bool osrv_vr_weapon_geometry_digest(const VrWeaponProfile* row, u32* out);
bool osrv_vr_weapon_position_digest(const VrWeaponProfile* row, u32* out);

// A model's digests over guest RAM from its node entry array: per node the vertex count as four
// bytes, then 8 (geometry) or 6 (position) bytes per vertex.
struct VrModelDigests {
    u32 geometry, position;
};
VrModelDigests vr_weapon_model_digests(u32 entries, u32 node_count);

// Guest pointer tests: RAM with room for `bytes` before 0x80200000 and aligned; the game's heap.
bool vr_guest_ram_pointer(u32 address, u32 bytes);
bool vr_guest_heap_pointer(u32 address);

struct VrWeaponModelKey {
    u32 player, input, model, weapon_id, digest, marker_generation;
};
static_assert(sizeof(VrWeaponModelKey) == 24);
// The current marker generation written into a key (the markers advance it).
extern u32 g_vr_marker_generation;

// The first-person weapon routine is the one these checks are made for.
bool vr_weapon_code_guard();
bool vr_marker_model_key(VrWeaponModelKey* key);
bool vr_sidearm_model_valid(u32 player);
