/*
 * Walks a tree of nodes in guest RAM, or a given list of them, and turns each leaf's triangle
 * strips into host arrays of vertices and triangles. A decode runs in a fixed order: the material
 * arguments are checked, the vertex table is loaded, nodes are visited, and finish fingerprints
 * the mesh or frees it. A Decode carries the mesh, result and limits through these steps, and a
 * status other than k_world_ok stops the decode. The address range gathered on the way lets the
 * cache tell whether the source bytes of a stored mesh have changed.
 */
#include "game/world_decode.h"

#include <cstdlib>
#include <cstring>

#include "game/osrv_digests.h"
#include "psx_mod_plugin.h"

namespace {

constexpr u32 k_ram_begin = 0x80000000u;
constexpr u32 k_ram_end = 0x80200000u;
constexpr u32 k_node_bytes = 36;
constexpr u32 k_last_node = k_ram_end - k_node_bytes;  // 0x801FFFDC
constexpr u32 k_max_vertices = 8192;
constexpr u32 k_max_leaf_triangles = 4096;
constexpr u32 k_max_nodes = 8192;
constexpr u32 k_stack_depth = 256;
constexpr u32 k_max_triangles = 65536;
constexpr u32 k_max_leaves = 16384;
constexpr u32 k_max_materials = 65536;
constexpr u32 k_material_bytes = 12;
constexpr u32 k_strip_end = 0x1FFFu;
constexpr u32 k_first_capacity = 64;

// Null: the plugin interface, called directly so that it can be inlined.
WorldGuestReader g_reader = {nullptr, nullptr};

inline u32 read_word(u32 address) {
    return __builtin_expect(g_reader.word != nullptr, 0) ? g_reader.word(address) : psx_mod_read_word(address);
}
inline u32 read_half(u32 address) {
    return __builtin_expect(g_reader.half != nullptr, 0) ? g_reader.half(address) : psx_mod_read_half(address);
}

// The whole of [address, address + length) lies in RAM.
bool fits(u32 address, u32 length) { return address >= k_ram_begin && address <= k_ram_end - length; }

bool node_address_valid(u32 address) {
    return (address & 3u) == 0 && address >= k_ram_begin && address <= k_last_node;
}

struct Materials {
    u32 table;
    u32 count;
    u32 required;
};

struct Decode {
    WorldMesh* mesh;
    WorldDecodeResult* result;
    u32 triangle_budget;
    Materials materials;
};

u32 fail(WorldDecodeResult* result, u32 status, u32 address, u32 detail) {
    result->status = status;
    result->address = address;
    result->detail = detail;
    return status;
}

// Keeps one range over everything added, not a list of pieces, so bytes lying between two pieces
// are fingerprinted too. load_vertices must set the range first: from a zeroed mesh, source_begin
// would stay 0.
void extend(WorldMesh* mesh, u32 address, u32 length) {
    if (address < mesh->source_begin) mesh->source_begin = address;
    if (address + length > mesh->source_end) mesh->source_end = address + length;
}

void zero_mesh(WorldMesh* mesh) { std::memset(static_cast<void*>(mesh), 0, sizeof *mesh); }

// A budget of 0 or one above the limit becomes the limit: with 65536, both 0 and 70000 give 65536,
// while 100 stays 100.
u32 budget(u32 value, u32 limit) { return value >= 1 && value <= limit ? value : limit; }

u32 load_vertices(u32 table, u32 count, u32 tag, WorldMesh* mesh, WorldDecodeResult* result) {
    // The count is tested first, which keeps count * 8 at 65536 or less, so neither the product
    // nor the subtraction inside fits can wrap.
    if (count < 1 || count > k_max_vertices || (table & 3u) != 0 || !fits(table, count * 8))
        return fail(result, k_world_vertex_table, table, count);
    auto* vertices = static_cast<WorldVertex*>(std::calloc(count, sizeof(WorldVertex)));
    if (!vertices) return fail(result, k_world_allocation, table, count);
    // Stored in the mesh before anything else can fail, because finish frees only what the mesh
    // points to.
    mesh->vertices = vertices;
    mesh->tag = tag;
    mesh->vertex_count = count;
    for (int axis = 0; axis < 3; ++axis) {
        // The bounds start inverted so that the first value compared takes over both ends. finish
        // puts 0 in their place when no triangle or no leaf was stored.
        mesh->min[axis] = 0x7FFFFFFF;
        mesh->max[axis] = static_cast<i32>(0x80000000u);
        mesh->leaf_min[axis] = 0x7FFF;
        mesh->leaf_max[axis] = static_cast<i16>(0x8000);
    }
    mesh->source_begin = table;
    mesh->source_end = table + count * 8;
    for (u32 i = 0; i < count; ++i) {
        // One word holds x in its low half and y in its high half, and the casts restore the sign:
        // 0xFFFC000A gives x 10 and y -4. The last two of a vertex's eight bytes are not read, yet
        // they lie in the source range.
        const u32 xy = read_word(table + 8 * i);
        vertices[i].x = static_cast<i16>(xy);
        vertices[i].y = static_cast<i16>(xy >> 16);
        vertices[i].z = static_cast<i16>(read_half(table + 8 * i + 4));
    }
    return k_world_ok;
}

// One triangle of a strip as strip_triangles forms it, before it is checked and stored.
struct StripTriangle {
    u32 v[3];
    u32 source;
    u32 source_previous;
    u32 record_w0;
    u32 record_w1;
    u32 word;  // the continuation word with bit 31 set, 0 for a strip's first triangle
};

// The mesh fields a strip's triangles change, held apart from the mesh while the strip is
// decoded: stores into the triangle array could alias the mesh's own words, which would then be
// reloaded for every triangle. decode_strip loads them and writes them back.
struct TriangleSink {
    WorldTriangle* triangles;
    u32 count;
    u32 capacity;
    u32 with_material;
    const WorldVertex* vertices;
    u32 vertex_count;
    i32 min_x, min_y, min_z, max_x, max_y, max_z;
};

// Doubles the array from 64 but not past the budget: with a budget of 100 the capacities are 64,
// then 100. If realloc fails, the sink still holds the old block, which stays allocated and is
// freed later through the mesh.
bool grow_triangles(TriangleSink& sink, u32 budget_limit, u32* asked) {
    u32 capacity = sink.capacity ? sink.capacity * 2 : k_first_capacity;
    if (capacity > budget_limit) capacity = budget_limit;
    *asked = capacity;
    void* grown = std::realloc(static_cast<void*>(sink.triangles), sizeof(WorldTriangle) * capacity);
    if (!grown) return false;
    sink.triangles = static_cast<WorldTriangle*>(grown);
    sink.capacity = capacity;
    return true;
}

// Checks and appends one triangle, written straight into the array.
u32 emit_triangle(Decode& d, const StripTriangle& s, TriangleSink& sink) {
    const u32 material = s.record_w1 >> 16;
    for (u32 k = 0; k < 3; ++k)
        if (s.v[k] >= sink.vertex_count) return fail(d.result, k_world_vertex_index, s.source, s.v[k]);
    const Materials& m = d.materials;
    u32 w[3] = {0, 0, 0};
    const bool has_material = m.table != 0 && m.count != 0;
    if (has_material) {
        // The record itself must lie in RAM, not the start of the table: table 0x7FFFFFF4 with
        // index 1 gives 0x80000000, which is accepted.
        const u32 record = m.table + k_material_bytes * material;
        if (material >= m.count || (m.table & 3u) != 0 || !fits(record, k_material_bytes))
            return fail(d.result, k_world_material, s.source, material);
        for (u32 i = 0; i < 3; ++i) w[i] = read_word(record + 4 * i);
        extend(d.mesh, record, k_material_bytes);
    } else if (m.required) {
        return fail(d.result, k_world_material, s.source, m.count);
    }
    if (sink.count + 1 > d.triangle_budget) return fail(d.result, k_world_triangle_budget, s.source, sink.count + 1);
    if (sink.count == sink.capacity) {
        u32 asked = 0;
        if (!grow_triangles(sink, d.triangle_budget, &asked)) return fail(d.result, k_world_allocation, s.source, asked);
    }
    WorldTriangle& t = sink.triangles[sink.count++];
    t.v[0] = s.v[0];
    t.v[1] = s.v[1];
    t.v[2] = s.v[2];
    t.source = s.source;
    t.source_previous = s.source_previous;
    t.record_w0 = s.record_w0;
    t.record_w1 = s.record_w1;
    t.material = material;
    t.continuation = static_cast<u16>(s.word);
    t.pad0 = 0;
    t.bits = static_cast<u8>((s.word >> 13) & 3u);
    t.pad1 = 0;
    t.swap = static_cast<u8>((s.word >> 15) & 1u);
    // Bit 31, set by strip_triangles, makes this hold even for a continuation word of 0, which
    // would otherwise look like a strip's first triangle.
    t.continued = s.word != 0;
    t.mat_w0_high = static_cast<u16>(w[0] >> 16);
    t.mat_w1_high = static_cast<u16>(w[1] >> 16);
    t.mat_w0_low = static_cast<u16>(w[0]);
    t.mat_w1_low = static_cast<u16>(w[1]);
    t.mat_w2_low = static_cast<u16>(w[2]);
    t.has_material = has_material;
    t.pad2 = 0;
    for (u32 k = 0; k < 3; ++k) {
        const WorldVertex v = sink.vertices[s.v[k]];
        sink.min_x = v.x < sink.min_x ? v.x : sink.min_x;
        sink.min_y = v.y < sink.min_y ? v.y : sink.min_y;
        sink.min_z = v.z < sink.min_z ? v.z : sink.min_z;
        sink.max_x = v.x > sink.max_x ? v.x : sink.max_x;
        sink.max_y = v.y > sink.max_y ? v.y : sink.max_y;
        sink.max_z = v.z > sink.max_z ? v.z : sink.max_z;
    }
    sink.with_material += has_material;
    return k_world_ok;
}

// Turns the words at start into exactly count triangles. The outer loop reads an eight-byte
// record, which gives a strip's first triangle; the inner loop adds one triangle per continuation
// word until the count is reached or an end word leads to the next record. The count, not an end
// word, finishes the leaf.
u32 strip_triangles(Decode& d, u32 start, u32 count, TriangleSink& sink) {
    const u32 byte_limit = 20 * count;
    u32 bytes = 0;
    u32 produced = 0;
    u32 record = start;
    for (;;) {
        if ((record & 3u) != 0 || !fits(record, 8)) return fail(d.result, k_world_strip_span, record, 8);
        StripTriangle t;
        t.record_w0 = read_word(record);
        t.record_w1 = read_word(record + 4);
        bytes += 8;
        t.v[0] = t.record_w0 & 0x1FFFu;
        t.v[1] = (t.record_w0 >> 16) & 0x1FFFu;
        t.v[2] = t.record_w1 & 0x1FFFu;
        t.source = record;
        t.source_previous = record;
        t.word = 0;
        u32 next = record + 8;
        for (;;) {
            if (bytes > byte_limit) return fail(d.result, k_world_strip_budget, t.source, bytes);
            if (const u32 status = emit_triangle(d, t, sink)) return status;
            if (++produced == count) {
                // The last triangle must be followed by the end value. ~0u stands for a position
                // outside RAM; it differs from k_strip_end, so both cases fail here, and the one
                // outside RAM reports detail 0.
                const u32 end = fits(next, 2) ? read_half(next) : ~0u;
                if (end != k_strip_end) return fail(d.result, k_world_strip_terminator, next, end == ~0u ? 0 : end);
                // A leaf's strip data is read in one ascending run (a failed decode keeps no range).
                extend(d.mesh, start, next + 2 - start);
                return k_world_ok;
            }
            if (!fits(next, 4)) return fail(d.result, k_world_strip_span, next, 4);
            const u32 word = read_word(next);
            bytes += 4;
            // The low half is compared whole, whatever the high half holds. Bits 13 to 15 count as
            // well: 0x1FFF ends the strip, while 0x9FFF is a continuation to vertex 8191 with the
            // swap bit set.
            if ((word & 0xFFFFu) == k_strip_end) break;
            // The new triangle keeps the previous one's second and third vertices and adds the
            // word's own. After (0, 1, 2), word 0x8003 has the swap bit and gives (2, 1, 3); word
            // 0x0004 then gives (1, 3, 4).
            const u32 prev_b = t.v[1];
            const u32 prev_c = t.v[2];
            const bool swap = (word >> 15) & 1u;
            t.v[0] = swap ? prev_c : prev_b;
            t.v[1] = swap ? prev_b : prev_c;
            t.v[2] = word & 0x1FFFu;
            t.source = next;
            t.source_previous = next - 4;
            t.word = word | 0x80000000u;
            next += 4;
        }
        record = next + 4;
    }
}

// Decodes the strips of one leaf of `count` triangles starting at `start`.
u32 decode_strip(Decode& d, u32 start, u32 count) {
    WorldMesh* mesh = d.mesh;
    TriangleSink sink = {mesh->triangles, mesh->triangle_count, mesh->triangle_capacity, mesh->triangles_with_material,
                         mesh->vertices,  mesh->vertex_count,   mesh->min[0],           mesh->min[1],
                         mesh->min[2],    mesh->max[0],         mesh->max[1],           mesh->max[2]};
    const u32 status = strip_triangles(d, start, count, sink);
    // The sink is written back whatever the status: realloc may have moved the array, and finish
    // needs the current pointer to free it and the count to report how many triangles were stored.
    mesh->triangles = sink.triangles;
    mesh->triangle_count = mesh->triangles_decoded = sink.count;
    mesh->triangle_capacity = sink.capacity;
    mesh->triangles_with_material = sink.with_material;
    mesh->min[0] = sink.min_x, mesh->min[1] = sink.min_y, mesh->min[2] = sink.min_z;
    mesh->max[0] = sink.max_x, mesh->max[1] = sink.max_y, mesh->max[2] = sink.max_z;
    return status;
}

// Reads a node's bounds and triangle count; a leaf is then decoded. `count` 0 is an inner node.
u32 visit_node(Decode& d, u32 node, u32 leaf_budget, u32* count) {
    WorldDecodeResult* result = d.result;
    WorldMesh* mesh = d.mesh;
    // Six signed half-words: minimum x, y, z, then maximum x, y, z. They straddle the words, so
    // word 1 holds minimum z in its low half and maximum x in its high half. A minimum equal to
    // its maximum is accepted.
    const u32 w[3] = {read_word(node), read_word(node + 4), read_word(node + 8)};
    const i16 bounds[6] = {static_cast<i16>(w[0]), static_cast<i16>(w[0] >> 16), static_cast<i16>(w[1]),
                           static_cast<i16>(w[1] >> 16), static_cast<i16>(w[2]), static_cast<i16>(w[2] >> 16)};
    for (u32 axis = 0; axis < 3; ++axis)
        if (bounds[axis] > bounds[axis + 3]) return fail(result, k_world_node_bounds, node, axis);
    *count = read_word(node + 12);
    if (*count > k_max_leaf_triangles) return fail(result, k_world_leaf_count, node, *count);
    if (*count == 0) return k_world_ok;
    // Counted before the test, so a refused leaf shows in detail: with a budget of 1 the second
    // leaf reports 2, while result->leaves still says 1.
    if (++mesh->leaf_count > leaf_budget) return fail(result, k_world_leaf_budget, node, mesh->leaf_count);
    result->leaves = mesh->leaf_count;
    for (int axis = 0; axis < 3; ++axis) {
        if (bounds[axis] < mesh->leaf_min[axis]) mesh->leaf_min[axis] = bounds[axis];
        if (bounds[axis + 3] > mesh->leaf_max[axis]) mesh->leaf_max[axis] = bounds[axis + 3];
    }
    // Set only while the strip is decoded. A failure returns before it is cleared, which leaves
    // the leaf's address in the result.
    result->node = node;
    if (const u32 status = decode_strip(d, read_word(node + 24), *count)) return status;
    result->node = 0;
    return k_world_ok;
}

u32 decode_tree(Decode& d, const WorldDecodeRequest& request, u32 leaf_budget) {
    WorldDecodeResult* result = d.result;
    u32 stack[k_stack_depth];
    u32 pending = 0;
    stack[pending++] = request.root;
    while (pending > 0) {
        const u32 node = stack[--pending];
        if (!node_address_valid(node)) return fail(result, k_world_tree_root, node, 0);
        if (++result->nodes_visited > k_max_nodes) return fail(result, k_world_tree_budget, node, result->nodes_visited);
        // Added before the visibility test, so a hidden node's bytes belong to the fingerprint and
        // a later change to its masks is noticed.
        extend(d.mesh, node, k_node_bytes);
        // Both of the node's masks must share a bit with the request's, or the node is skipped
        // with its whole subtree: node mask 2 against request mask 1 gives 0 and hides it.
        if (!request.all_visible &&
            ((read_word(node + 16) & request.mask_a) == 0 || (read_word(node + 20) & request.mask_b) == 0))
            continue;
        u32 count = 0;
        if (const u32 status = visit_node(d, node, leaf_budget, &count)) return status;
        if (count != 0) continue;
        // Pushed +28, +32, +24 so that +24 is visited first.
        static constexpr u32 k_children[3] = {28, 32, 24};
        for (u32 offset : k_children) {
            const u32 child = read_word(node + offset);
            if (child == 0) continue;
            if (pending == k_stack_depth) return fail(result, k_world_tree_budget, node, k_stack_depth);
            stack[pending++] = child;
        }
    }
    return k_world_ok;
}

u32 check_materials(const Materials& m, WorldDecodeResult* result) {
    if (m.count > k_max_materials) return fail(result, k_world_material, m.table, m.count);
    if (m.required && (m.table == 0 || m.count == 0)) return fail(result, k_world_material, m.table, m.count);
    return k_world_ok;
}

// Frees what a failed decode took and leaves the mesh zeroed.
u32 finish(WorldMesh* mesh, WorldDecodeResult* result, u32 status) {
    // Taken before the free, which zeroes the mesh, so a failed decode still reports how many
    // triangles it stored.
    result->triangles = mesh->triangles_decoded;
    if (status != k_world_ok) {
        osrv_world_mesh_free(mesh);
        result->status = status;
        return status;
    }
    if (mesh->triangle_count == 0)
        for (int axis = 0; axis < 3; ++axis) mesh->min[axis] = mesh->max[axis] = 0;
    if (mesh->leaf_count == 0)
        for (int axis = 0; axis < 3; ++axis) mesh->leaf_min[axis] = mesh->leaf_max[axis] = 0;
    mesh->source_fingerprint = osrv_world_source_fingerprint(mesh);
    result->leaves = mesh->leaf_count;
    result->triangles = mesh->triangles_decoded;
    result->status = k_world_ok;
    return k_world_ok;
}

}  // namespace

// The mesh is zeroed on entry, not freed, so it must not own arrays from an earlier decode. A null
// mesh or request is reported through the result when there is one; without a result, only the
// return value tells.
u32 osrv_world_decode(const WorldDecodeRequest* request, WorldMesh* mesh, WorldDecodeResult* result) {
    if (result) std::memset(result, 0, sizeof *result);
    if (mesh) zero_mesh(mesh);
    if (!request || !mesh || !result) return result ? fail(result, k_world_argument, 0, 0) : k_world_argument;
    Decode d{mesh, result, budget(request->triangle_budget, k_max_triangles),
             {request->material_table, request->material_count, request->materials_required}};
    if (const u32 status = check_materials(d.materials, result)) return status;
    u32 status = load_vertices(request->vertex_table, request->vertex_count, request->tag, mesh, result);
    if (status == k_world_ok) {
        mesh->extra = request->extra;
        status = decode_tree(d, *request, budget(request->leaf_budget, k_max_leaves));
    }
    return finish(mesh, result, status);
}

u32 osrv_world_decode_visible(const WorldVisibleRequest* request, WorldMesh* mesh, WorldDecodeResult* result) {
    if (result) std::memset(result, 0, sizeof *result);
    if (mesh) zero_mesh(mesh);
    if (!request || !mesh || !result) return result ? fail(result, k_world_argument, 0, 0) : k_world_argument;
    if (request->node_count != 0 && !request->nodes) return fail(result, k_world_argument, 0, 0);
    if (request->node_count > k_max_leaves) return fail(result, k_world_leaf_budget, 0, request->node_count);
    Decode d{mesh, result, budget(request->triangle_budget, k_max_triangles),
             {request->material_table, request->material_count, request->materials_required}};
    if (const u32 status = check_materials(d.materials, result)) return status;
    u32 status = load_vertices(request->vertex_table, request->vertex_count, request->tag, mesh, result);
    if (status == k_world_ok) mesh->extra = request->extra;
    for (u32 i = 0; status == k_world_ok && i < request->node_count; ++i) {
        const u32 node = request->nodes[i];
        if (!node_address_valid(node)) {
            status = fail(result, k_world_entry, node, i);
            break;
        }
        ++result->nodes_visited;
        extend(mesh, node, k_node_bytes);
        u32 count = 0;
        status = visit_node(d, node, k_max_leaves, &count);
    }
    return finish(mesh, result, status);
}

// Zeroing afterwards clears both pointers, so a second call on the same mesh frees nothing.
void osrv_world_mesh_free(WorldMesh* mesh) {
    if (!mesh) return;
    std::free(mesh->vertices);
    std::free(static_cast<void*>(mesh->triangles));
    zero_mesh(mesh);
}

const char* osrv_world_status_name(u32 status) {
    // Indexed by WorldStatus, so the order here must follow the enum.
    static constexpr const char* k_names[] = {
        "ok",          "argument",         "vertex_table",  "tree_root",    "node_bounds",     "leaf_count",
        "leaf_budget", "strip_span",       "strip_terminator", "strip_budget", "vertex_index", "tree_budget",
        "triangle_budget", "allocation",   "entry",         "material",
    };
    return status < sizeof k_names / sizeof k_names[0] ? k_names[status] : "unknown";
}

u32 osrv_world_source_fingerprint(const WorldMesh* mesh) {
    if (!mesh || mesh->source_end <= mesh->source_begin) return 0;
    const u32 begin = mesh->source_begin & ~3u;
    const u32 end = (mesh->source_end + 3u) & ~3u;
    return guest_range_fnv1a(begin, end - begin);
}

bool osrv_world_source_unchanged(const WorldMesh* mesh) {
    // An empty range counts as changed, so a zeroed mesh is not taken for a match, though its
    // fingerprint of 0 would compare equal.
    return mesh && mesh->source_end > mesh->source_begin &&
           osrv_world_source_fingerprint(mesh) == mesh->source_fingerprint;
}

namespace {

void free_entry(WorldCacheEntry& entry) {
    osrv_world_mesh_free(&entry.mesh);
    std::memset(static_cast<void*>(&entry), 0, sizeof entry);
}

}  // namespace

u32 osrv_world_cache_acquire(WorldMeshCache* cache, const WorldDecodeRequest* request, u32 stamp,
                             const WorldMesh** out_mesh, u32* out_hit) {
    if (out_hit) *out_hit = 0;
    if (out_mesh) *out_mesh = nullptr;
    if (!cache || !request || !out_mesh || !out_hit) return k_world_argument;
    for (WorldCacheEntry& entry : cache->entries) {
        // The request is 13 u32 fields without padding, so memcmp compares just their values, and
        // a difference in any field, tag and extra included, makes it another request.
        if (!entry.valid || std::memcmp(&entry.request, request, sizeof *request) != 0) continue;
        // An equal stamp skips the guest memory check altogether, so the caller must pass a new
        // stamp when the bytes may have changed.
        if (entry.stamp == stamp) {
            ++cache->hits;
            *out_mesh = &entry.mesh;
            *out_hit = 1;
            return k_world_ok;
        }
        if (osrv_world_source_unchanged(&entry.mesh)) {
            entry.stamp = stamp;
            ++cache->hits;
            ++cache->revalidations;
            *out_mesh = &entry.mesh;
            *out_hit = 1;
            return k_world_ok;
        }
        ++cache->invalidations;
        free_entry(entry);
        break;
    }
    WorldCacheEntry* slot = nullptr;
    for (WorldCacheEntry& entry : cache->entries)
        if (!entry.valid) {
            slot = &entry;
            break;
        }
    if (!slot) {
        // Victims are taken in turn, 0 to 3 and round again, whatever their last use; a hit does
        // not move the counter. Freeing the entry ends the life of a mesh pointer handed out for
        // it earlier.
        slot = &cache->entries[cache->next_victim % 4];
        cache->next_victim = (cache->next_victim + 1) % 4;
        free_entry(*slot);
    }
    WorldDecodeResult result;
    ++cache->decodes;
    const u32 status = osrv_world_decode(request, &slot->mesh, &result);
    // The slot was empty or freed above and its valid is still 0, so a failed decode leaves it
    // open for the next request.
    if (status != k_world_ok) return status;
    slot->request = *request;
    slot->stamp = stamp;
    slot->valid = 1;
    *out_mesh = &slot->mesh;
    return k_world_ok;
}

void osrv_world_cache_free(WorldMeshCache* cache) {
    if (!cache) return;
    for (WorldCacheEntry& entry : cache->entries) osrv_world_mesh_free(&entry.mesh);
    std::memset(static_cast<void*>(cache), 0, sizeof *cache);
}

// The pair is copied, so the caller's struct need not outlive the call.
void osrv_world_set_guest_reader(const WorldGuestReader* reader) { g_reader = reader ? *reader : WorldGuestReader{}; }
