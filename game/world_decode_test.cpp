// The level mesh decoder over level data built in guest RAM.

#include "game/world_decode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/test/world_ram_test_util.h"

namespace {

using namespace world_test;

// Compares the object's whole storage, padding at its end included, which works because both sides
// got zeros in every byte: k_zero as a static object, the mesh through memset.
bool mesh_zeroed(const WorldMesh& mesh) {
    static const WorldMesh k_zero{};
    return std::memcmp(&mesh, &k_zero, sizeof mesh) == 0;
}

// What a case expects in the result. run fills it in, because the addresses are known only after
// the level is built.
struct Outcome {
    u32 status;
    u32 address;
    u32 detail;
};

struct DecodeCase {
    const char* what;
    // Builds the level and decodes it, into the mesh and result given.
    std::function<void(WorldRam&, u32 table, WorldMesh*, WorldDecodeResult*, Outcome*)> run;
};

u32 decode(const WorldDecodeRequest& r, WorldMesh* mesh, WorldDecodeResult* result) {
    return osrv_world_decode(&r, mesh, result);
}

TEST(WorldDecode, EveryFailureNamesItsStatusAddressAndDetail) {
    const DecodeCase cases[] = {
        {"a count-1 leaf with its terminator",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             // The smallest complete strip: an eight-byte record for one triangle and the end word
             // right after it.
             const u32 s = ram.words({record(0, 1, 2)[0], record(0, 1, 2)[1], k_strip_end});
             decode(request(ram.leaf(1, s), t, 16), m, r);
             *want = {k_world_ok, 0, 0};
         }},
        {"no mesh",
         [](WorldRam& ram, u32 t, WorldMesh*, WorldDecodeResult* r, Outcome* want) {
             // The status still reaches the result, but the caller's own mesh is not touched,
             // which is why the loop below leaves this status out of its zeroed-mesh check.
             decode(request(ram.leaf(1, 0), t, 16), nullptr, r);
             *want = {k_world_argument, 0, 0};
         }},
        {"8,193 vertices",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             CountingReader reads;
             // One more than the 8192 allowed. The leaf's strip address of 0 plays no part here,
             // since decoding stops before any node is visited.
             decode(request(ram.leaf(1, 0), t, 8193), m, r);
             EXPECT_EQ(reads.reads(), 0u) << "refused before reading or allocating";
             *want = {k_world_vertex_table, t, 8193};
         }},
        {"an unaligned vertex table",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             decode(request(ram.leaf(1, 0), t + 2, 4), m, r);
             *want = {k_world_vertex_table, t + 2, 4};
         }},
        {"a vertex table past the end of RAM",
         [](WorldRam& ram, u32, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             // Two vertices take 16 bytes, so the table would end at 0x80200008, eight bytes past
             // RAM; a single vertex would have fitted.
             decode(request(ram.leaf(1, 0), 0x801FFFF8u, 2), m, r);
             *want = {k_world_vertex_table, 0x801FFFF8u, 2};
         }},
        {"a node at 0x801FFFE0",
         [](WorldRam&, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             // The address is a multiple of four and lies in RAM, but the node's 36 bytes would
             // end at 0x80200004.
             decode(request(0x801FFFE0u, t, 16), m, r);
             *want = {k_world_tree_root, 0x801FFFE0u, 0};
         }},
        {"a node whose minimum y is above its maximum",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             // Detail is the axis, 0 to 2: x passes with 0 and 9, then y fails with 5 above 4.
             const u32 n = ram.leaf(1, 0, Bounds{{0, 5, 0}, {9, 4, 9}});
             decode(request(n, t, 16), m, r);
             *want = {k_world_node_bounds, n, 1};
         }},
        {"a 5,000-triangle leaf",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             const u32 n = ram.leaf(5000, 0);
             decode(request(n, t, 16), m, r);
             *want = {k_world_leaf_count, n, 5000};
         }},
        {"a second leaf over a leaf budget of one",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             const u32 s = ram.words({record(0, 1, 2)[0], record(0, 1, 2)[1], k_strip_end});
             const u32 a = ram.leaf(1, s), b = ram.leaf(1, s);
             WorldDecodeRequest q = request(ram.inner(a, b), t, 16);
             // Both leaves may share a strip. inner puts a at +24, so it is visited first and uses
             // up the budget; b is refused with the count it raised to 2.
             q.leaf_budget = 1;
             decode(q, m, r);
             *want = {k_world_leaf_budget, b, 2};
         }},
        {"an unaligned strip record",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             const u32 s = ram.words({0, 0, 0});
             decode(request(ram.leaf(1, s + 2), t, 16), m, r);
             *want = {k_world_strip_span, s + 2, 8};
         }},
        {"a continuation word past the end of RAM",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             // The record fills the last eight bytes of RAM. Its triangle is stored, and the
             // second one needs a word at 0x80200000, the first address outside.
             const u32 s = ram.strip(record(0, 1, 2), {}, 0x801FFFF8u);
             decode(request(ram.leaf(2, s), t, 16), m, r);
             *want = {k_world_strip_span, 0x80200000u, 4};
         }},
        {"a count-1 leaf without its terminator",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             const u32 s = ram.strip(record(0, 1, 2), {0x1234});
             decode(request(ram.leaf(1, s), t, 16), m, r);
             *want = {k_world_strip_terminator, s + 8, 0x1234};
         }},
        {"a vertex index equal to the vertex count",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             const u32 s = ram.strip(record(0, 1, 16), {k_strip_end});
             decode(request(ram.leaf(1, s), t, 16), m, r);
             *want = {k_world_vertex_index, s, 16};
         }},
        {"a 257-deep stack",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             // Each inner node leaves a sibling pending and goes down its +24 child.
             const u32 sibling = ram.leaf(1, 0);
             const u32 first = ram.take(0);
             // Node number k, counted from 0, starts with k + 1 entries pending and ends with k +
             // 2. Node 254 therefore fills the stack to 256; node 255 takes one off, puts the
             // sibling on and finds no room for its +24 child.
             for (u32 i = 0; i < 300; ++i) ram.inner(first + 36 * (i + 1), sibling);
             decode(request(first, t, 16), m, r);
             *want = {k_world_tree_budget, first + 36 * 255, 256};
         }},
        {"a node that is its own child",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             const u32 n = ram.take(0);
             // Each visit takes the node off the stack and puts it back, so the stack does not
             // fill and the cap of 8192 visits is what stops the walk, on visit 8193.
             ram.inner(n, 0, 0, k_wide, n);
             decode(request(n, t, 16), m, r);
             *want = {k_world_tree_budget, n, 8193};
         }},
        {"a second triangle over a triangle budget of one",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             const u32 s = ram.strip(record(0, 1, 2), {next(3), k_strip_end});
             WorldDecodeRequest q = request(ram.leaf(2, s), t, 16);
             // The first triangle comes from the record at s and the second from the word at s +
             // 8, which is the address reported when the budget refuses it.
             q.triangle_budget = 1;
             decode(q, m, r);
             *want = {k_world_triangle_budget, s + 8, 2};
         }},
        {"an unaligned visible-list entry",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             const u32 s = ram.strip(record(0, 1, 2), {k_strip_end});
             // The first entry decodes, so the mesh owns arrays by the time the second fails, and
             // the zeroed-mesh check below covers the clean-up. Detail is the position in the
             // list.
             const u32 list[2] = {ram.leaf(1, s), 0x80010002u};
             WorldVisibleRequest q{};
             q.nodes = list;
             q.node_count = 2;
             q.vertex_table = t;
             q.vertex_count = 16;
             osrv_world_decode_visible(&q, m, r);
             *want = {k_world_entry, 0x80010002u, 1};
         }},
        {"a material index equal to the material count",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             const u32 s = ram.strip(record(0, 1, 2, 2), {k_strip_end});
             WorldDecodeRequest q = request(ram.leaf(1, s), t, 16);
             q.material_table = ram.materials(2);
             q.material_count = 2;
             decode(q, m, r);
             *want = {k_world_material, s, 2};
         }},
        {"a material table starting below RAM whose record lies in RAM",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             const u32 s = ram.strip(record(0, 1, 2, 1), {k_strip_end});
             ram.words({0x11, 0x22, 0x33}, 0x80000000u);
             WorldDecodeRequest q = request(ram.leaf(1, s), t, 16);
             // Index 1 lies 12 bytes on, at exactly 0x80000000; the decoder checks the record it
             // reads, not the start of the table.
             q.material_table = 0x7FFFFFF4u;
             q.material_count = 2;
             decode(q, m, r);
             EXPECT_EQ(m->triangles_with_material, 1u);
             *want = {k_world_ok, 0, 0};
         }},
        {"materials required with none given",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             WorldDecodeRequest q = request(ram.leaf(1, 0), t, 16);
             q.materials_required = 1;
             decode(q, m, r);
             *want = {k_world_material, 0, 0};
         }},
        {"65,537 materials",
         [](WorldRam& ram, u32 t, WorldMesh* m, WorldDecodeResult* r, Outcome* want) {
             WorldDecodeRequest q = request(ram.leaf(1, 0), t, 16);
             q.material_table = 0x80100000u;
             // One above the limit, and refused before the vertex table is loaded, so the address
             // is the material table's.
             q.material_count = 65537;
             decode(q, m, r);
             *want = {k_world_material, 0x80100000u, 65537};
         }},
    };
    for (const DecodeCase& c : cases) {
        WorldRam ram;
        const u32 table = ram.grid(16);
        WorldMesh mesh;
        // A nonzero fill shows whether the decoder itself clears the mesh and result; with zeros
        // to begin with, a field it left unset would pass unnoticed.
        std::memset(static_cast<void*>(&mesh), 0x5A, sizeof mesh);
        WorldDecodeResult result;
        std::memset(&result, 0x5A, sizeof result);
        Outcome want{};
        c.run(ram, table, &mesh, &result, &want);
        EXPECT_EQ(result.status, want.status) << c.what << ": " << osrv_world_status_name(result.status);
        EXPECT_EQ(result.address, want.address) << c.what;
        EXPECT_EQ(result.detail, want.detail) << c.what;
        if (want.status == k_world_ok) {
            EXPECT_EQ(mesh.triangle_count, 1u) << c.what;
            osrv_world_mesh_free(&mesh);
        } else if (want.status != k_world_argument) {
            EXPECT_TRUE(mesh_zeroed(mesh)) << c.what << ": a failed decode leaves the mesh zeroed";
        }
    }
}

// The list is written out again here in enum order, so moving an entry in the decoder's table
// fails the test. 16 is the first value without a name.
TEST(WorldDecode, StatusNames) {
    const char* names[] = {"ok",          "argument",        "vertex_table", "tree_root",     "node_bounds",
                           "leaf_count",  "leaf_budget",     "strip_span",   "strip_terminator", "strip_budget",
                           "vertex_index", "tree_budget",    "triangle_budget", "allocation", "entry",
                           "material"};
    for (u32 i = 0; i < 16; ++i) EXPECT_STREQ(osrv_world_status_name(i), names[i]);
    EXPECT_STREQ(osrv_world_status_name(16), "unknown");
    EXPECT_STREQ(osrv_world_status_name(0xFFFFFFFFu), "unknown");
}

TEST(WorldDecode, StripsFormTrianglesWithTheirSources) {
    WorldRam ram;
    const u32 table = ram.vertices({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 5}, {-4, 20, -7}, {3, 3, 3}});
    const u32 s = ram.strip(record(0, 1, 2, 9), {next(3, true), next(4, false, 2), k_strip_end});
    const u32 leaf = ram.leaf(3, s, Bounds{{-5, -6, -7}, {50, 60, 70}});
    WorldMesh mesh;
    WorldDecodeResult result;
    ASSERT_EQ(decode(request(leaf, table, 6), &mesh, &result), k_world_ok);
    ASSERT_EQ(mesh.triangle_count, 3u);
    const WorldTriangle* t = mesh.triangles;
    // Swap gives (c, b, n), no swap (b, c, n), each from the triangle before.
    const u32 want[3][3] = {{0, 1, 2}, {2, 1, 3}, {1, 3, 4}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(t[i].v[k], want[i][k]) << i << "," << k;
    EXPECT_EQ(t[0].source, s);
    EXPECT_EQ(t[0].source_previous, s);
    EXPECT_EQ(t[0].continued, 0);
    EXPECT_EQ(t[1].source, s + 8);
    EXPECT_EQ(t[1].source_previous, s + 4);
    EXPECT_EQ(t[1].swap, 1);
    EXPECT_EQ(t[1].continuation, next(3, true));
    EXPECT_EQ(t[2].source, s + 12);
    EXPECT_EQ(t[2].bits, 2);
    EXPECT_EQ(t[2].swap, 0);
    EXPECT_EQ(t[2].continued, 1);
    for (int i = 0; i < 3; ++i) {
        // The index 9 is kept although no material record was read for it; has_material tells the
        // two cases apart.
        EXPECT_EQ(t[i].material, 9u);
        EXPECT_EQ(t[i].record_w0, record(0, 1, 2, 9)[0]);
        EXPECT_EQ(t[i].record_w1, record(0, 1, 2, 9)[1]);
        EXPECT_EQ(t[i].has_material, 0);
    }
    EXPECT_EQ(mesh.tag, 7u);
    EXPECT_EQ(mesh.leaf_count, 1u);
    EXPECT_EQ(mesh.triangles_decoded, 3u);
    // Vertex 5 is in no triangle, so it does not widen the bounds.
    EXPECT_EQ(mesh.min[0], -4);
    EXPECT_EQ(mesh.min[2], -7);
    EXPECT_EQ(mesh.max[1], 20);
    EXPECT_EQ(mesh.max[2], 5);
    // The leaf bounds come from the node and need not fit the vertices: its minimum y is -6, while
    // no vertex used goes below 0.
    EXPECT_EQ(mesh.leaf_min[1], -6);
    EXPECT_EQ(mesh.leaf_max[2], 70);
    EXPECT_EQ(mesh.vertices[4].y, 20);
    EXPECT_EQ(mesh.source_begin, table);
    EXPECT_EQ(mesh.source_end, leaf + 36);
    EXPECT_EQ(result.leaves, 1u);
    EXPECT_EQ(result.nodes_visited, 1u);
    EXPECT_EQ(result.triangles, 3u);
    osrv_world_mesh_free(&mesh);
    EXPECT_TRUE(mesh_zeroed(mesh));
}

TEST(WorldDecode, AStripEndMidLeafStartsARecordWithItsOwnMaterial) {
    WorldRam ram;
    const u32 table = ram.grid(8);
    const u32 materials = ram.materials(3);
    // The high half of the middle end word is filled to show that only the low half is compared.
    // The second record begins 12 bytes on, after eight bytes of record and four of end word.
    const u32 s = ram.words({record(0, 1, 2, 1)[0], record(0, 1, 2, 1)[1], 0xABC0000u | k_strip_end,
                             record(3, 4, 5, 2)[0], record(3, 4, 5, 2)[1], k_strip_end});
    WorldDecodeRequest q = request(ram.leaf(2, s), table, 8);
    q.material_table = materials;
    q.material_count = 3;
    q.materials_required = 1;
    WorldMesh mesh;
    WorldDecodeResult result;
    ASSERT_EQ(decode(q, &mesh, &result), k_world_ok) << osrv_world_status_name(result.status);
    ASSERT_EQ(mesh.triangle_count, 2u);
    const WorldTriangle& second = mesh.triangles[1];
    EXPECT_EQ(second.v[0], 3u);
    EXPECT_EQ(second.v[2], 5u);
    EXPECT_EQ(second.source, s + 12);
    // A strip's first triangle is not marked as continued, even when it is not the leaf's first.
    EXPECT_EQ(second.continued, 0);
    EXPECT_EQ(second.material, 2u);
    EXPECT_EQ(second.has_material, 1);
    // Material word 0 is 0x00020102 here and word 1 is 0x02020002; each is stored as two halves,
    // while word 2 keeps only its low one.
    EXPECT_EQ(second.mat_w0_high, 2);
    EXPECT_EQ(second.mat_w0_low, 0x102);
    EXPECT_EQ(second.mat_w1_high, 0x202);
    EXPECT_EQ(second.mat_w1_low, 2);
    EXPECT_EQ(second.mat_w2_low, 0x302);
    EXPECT_EQ(mesh.triangles[0].material, 1u);
    EXPECT_EQ(mesh.triangles_with_material, 2u);
    osrv_world_mesh_free(&mesh);
}

TEST(WorldDecode, ChildrenAreVisitedFromPlus24ThenPlus32ThenPlus28) {
    WorldRam ram;
    const u32 table = ram.grid(8);
    u32 leaves[3];
    // Each strip is built before its leaf and takes 12 bytes, so a triangle's source tells which
    // leaf it came from.
    for (u32& leaf : leaves) leaf = ram.leaf(1, ram.strip(record(0, 1, 2), {k_strip_end}));
    // The arguments go to +24, +28 and +32. The walk pushes +28, +32 and +24 and takes the last
    // one first, which gives leaves 0, 2 and 1.
    const u32 root = ram.inner(leaves[0], leaves[1], leaves[2]);
    WorldMesh mesh;
    WorldDecodeResult result;
    ASSERT_EQ(decode(request(root, table, 8), &mesh, &result), k_world_ok);
    ASSERT_EQ(mesh.triangle_count, 3u);
    EXPECT_EQ(mesh.triangles[0].source, leaves[0] - 12);  // each strip sits just before its leaf
    EXPECT_EQ(mesh.triangles[1].source, leaves[2] - 12);
    EXPECT_EQ(mesh.triangles[2].source, leaves[1] - 12);
    EXPECT_EQ(result.nodes_visited, 4u);
    EXPECT_EQ(result.leaves, 3u);
    osrv_world_mesh_free(&mesh);
}

TEST(WorldDecode, AnInvisibleRootGivesAnEmptyMeshFingerprintedFromTableToRoot) {
    WorldRam ram;
    const u32 table = ram.grid(4);
    // 2 & 1 is 0, so the first mask alone hides the node although the second one matches.
    const u32 root = ram.node(k_wide, 1, 0, 0, 0, /*mask_a=*/2, /*mask_b=*/1);
    WorldDecodeRequest q = request(root, table, 4);
    q.all_visible = 0;
    q.mask_a = 1;
    q.mask_b = 1;
    WorldMesh mesh;
    WorldDecodeResult result;
    ASSERT_EQ(decode(q, &mesh, &result), k_world_ok);
    EXPECT_EQ(mesh.triangle_count, 0u);
    EXPECT_EQ(mesh.leaf_count, 0u);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(mesh.min[axis], 0);
        EXPECT_EQ(mesh.max[axis], 0);
        EXPECT_EQ(mesh.leaf_min[axis], 0);
        EXPECT_EQ(mesh.leaf_max[axis], 0);
    }
    EXPECT_EQ(mesh.source_begin, table);
    EXPECT_EQ(mesh.source_end, root + 36);
    // FNV-1a worked out byte by byte as an independent check. The table starts on a word and the
    // root ends on one, so rounding to whole words adds nothing.
    u32 hash = 2166136261u;
    for (u32 a = table; a < root + 36; ++a) hash = (hash ^ psx_mod_read_byte(a)) * 16777619u;
    EXPECT_EQ(mesh.source_fingerprint, hash);
    EXPECT_TRUE(osrv_world_source_unchanged(&mesh));
    // Bytes 6 and 7 of a vertex are not decoded, but the fingerprint covers the whole range, so a
    // write there counts as a change.
    psx_write_byte(table + 6, 0x55);  // an ignored vertex byte still lies in the range
    EXPECT_FALSE(osrv_world_source_unchanged(&mesh));
    osrv_world_mesh_free(&mesh);
    EXPECT_EQ(osrv_world_source_fingerprint(&mesh), 0u) << "an empty range";
    EXPECT_FALSE(osrv_world_source_unchanged(&mesh));
}

TEST(WorldDecode, ATableEndingAtTheEndOfRamIsAccepted) {
    WorldRam ram;
    // 8192 vertices of eight bytes are 0x10000 bytes, so the table ends exactly at 0x80200000.
    const u32 table = ram.grid(8192, 0x801F0000u);
    // Vertex 8191 is 0x1FFF, the same bits as the strip end. In a record it is an ordinary index,
    // since only the words after a record are compared with the end value.
    const u32 s = ram.strip(record(0, 8191, 4096), {k_strip_end});
    WorldMesh mesh;
    WorldDecodeResult result;
    ASSERT_EQ(decode(request(ram.leaf(1, s), table, 8192), &mesh, &result), k_world_ok)
        << osrv_world_status_name(result.status);
    EXPECT_EQ(mesh.vertex_count, 8192u);
    // The grid has 64 columns spaced 10 apart: 8191 % 64 is 63, so x is 630.
    EXPECT_EQ(mesh.vertices[8191].x, 8191 % 64 * 10);
    EXPECT_EQ(mesh.source_end, 0x80200000u);
    osrv_world_mesh_free(&mesh);
}

TEST(WorldDecode, TheVisibleListDecodesItsLeavesInListOrder) {
    WorldRam ram;
    const u32 table = ram.grid(8);
    const u32 a = ram.leaf(1, ram.strip(record(0, 1, 2), {k_strip_end}));
    const u32 b = ram.leaf(1, ram.strip(record(3, 4, 5), {k_strip_end}));
    const u32 empty = ram.inner(a, b);
    // b comes before a, against the order in which they were built, and the inner node between
    // them adds no triangles.
    const u32 list[] = {b, empty, a};
    WorldVisibleRequest q{};
    q.nodes = list;
    q.node_count = 3;
    q.vertex_table = table;
    q.vertex_count = 8;
    q.tag = 3;
    q.extra = 0xE;
    WorldMesh mesh;
    WorldDecodeResult result;
    ASSERT_EQ(osrv_world_decode_visible(&q, &mesh, &result), k_world_ok);
    ASSERT_EQ(mesh.triangle_count, 2u) << "the inner node's children are not walked";
    EXPECT_EQ(mesh.triangles[0].v[0], 3u);
    EXPECT_EQ(mesh.triangles[1].v[0], 0u);
    EXPECT_EQ(mesh.extra, 0xEu);
    EXPECT_EQ(mesh.leaf_count, 2u);
    osrv_world_mesh_free(&mesh);

    q.nodes = nullptr;
    EXPECT_EQ(osrv_world_decode_visible(&q, &mesh, &result), k_world_argument);
    q.nodes = list;
    // One above the limit of 16384. It must be refused before the list is read, which has just
    // three entries.
    q.node_count = 16385;
    EXPECT_EQ(osrv_world_decode_visible(&q, &mesh, &result), k_world_leaf_budget);
}

// Four cached levels that differ only in their tag.
class WorldCache : public ::testing::Test {
protected:
    void SetUp() override {
        table_ = ram_.grid(8);
        strip_ = ram_.strip(record(0, 1, 2), {next(3), k_strip_end});
        root_ = ram_.leaf(2, strip_);
    }
    void TearDown() override { osrv_world_cache_free(&cache_); }
    WorldDecodeRequest level(u32 tag) {
        WorldDecodeRequest q = request(root_, table_, 8);
        q.tag = tag;
        return q;
    }
    // Checks a mesh handed out by its tag, which shows that the right entry was chosen, and
    // returns the status so that a test can expect a failure.
    u32 acquire(u32 tag, u32 stamp, u32* hit) {
        const WorldDecodeRequest q = level(tag);
        const WorldMesh* mesh = nullptr;
        const u32 status = osrv_world_cache_acquire(&cache_, &q, stamp, &mesh, hit);
        if (status == k_world_ok) {
            EXPECT_TRUE(mesh && mesh->tag == tag && mesh->triangle_count == 2);
        }
        return status;
    }

    WorldRam ram_;
    WorldMeshCache cache_{};
    u32 table_ = 0, strip_ = 0, root_ = 0;
};

TEST_F(WorldCache, HitsRevalidatesAndInvalidates) {
    CountingReader reads;
    u32 hit = 9;
    ASSERT_EQ(acquire(1, 100, &hit), k_world_ok);
    EXPECT_EQ(hit, 0u);
    EXPECT_GT(reads.reads(), 0u);
    reads.reset();
    ASSERT_EQ(acquire(1, 100, &hit), k_world_ok);
    EXPECT_EQ(hit, 1u);
    EXPECT_EQ(reads.reads(), 0u) << "the same request and stamp reads no guest memory";

    ASSERT_EQ(acquire(1, 101, &hit), k_world_ok);
    EXPECT_EQ(hit, 1u) << "a new stamp over unchanged bytes";
    EXPECT_EQ(cache_.revalidations, 1u);
    // The new stamp is stored, so a further request with 101 would hit without checking the bytes.
    EXPECT_EQ(cache_.entries[0].stamp, 101u);

    // The x of vertex 0 is the half-word at table_, low byte first: bytes 0x00 and 0x01 read as
    // 0x0100.
    psx_write_byte(table_ + 1, 0x01);  // vertex 0's x becomes 256
    ASSERT_EQ(acquire(1, 102, &hit), k_world_ok);
    EXPECT_EQ(hit, 0u) << "one changed byte invalidates";
    EXPECT_EQ(cache_.invalidations, 1u);
    EXPECT_EQ(cache_.decodes, 2u);
    EXPECT_EQ(cache_.entries[0].mesh.vertices[0].x, 256) << "re-decoded";

    // The word at strip_ + 8 changes from 3 to 0x0203, and 515 is beyond the 8 vertices.
    psx_write_byte(strip_ + 9, 0x02);  // one byte of the continuation word: vertex 3 becomes 515
    ASSERT_EQ(acquire(1, 103, &hit), k_world_vertex_index);
    EXPECT_EQ(hit, 0u);
    EXPECT_EQ(cache_.invalidations, 2u);
    EXPECT_EQ(cache_.entries[0].valid, 0u) << "a failed decode leaves the slot empty";
    psx_write_byte(strip_ + 9, 0x00);
    // The failed slot is empty, so this is a plain decode with nothing to invalidate.
    ASSERT_EQ(acquire(1, 104, &hit), k_world_ok);
    EXPECT_EQ(hit, 0u);
    // The second request with stamp 100 and the one with 101 hit. Decodes ran for 100, 102, 103
    // and 104, the failed one included.
    EXPECT_EQ(cache_.hits, 2u);
    EXPECT_EQ(cache_.decodes, 4u);
}

TEST_F(WorldCache, AFifthRequestEvictsEntryZeroAndASixthEntryOne) {
    u32 hit = 0;
    // Each new request takes the lowest empty slot, so entry i holds tag i + 1 and next_victim
    // stays 0.
    for (u32 tag = 1; tag <= 4; ++tag) ASSERT_EQ(acquire(tag, 1, &hit), k_world_ok);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(cache_.entries[i].request.tag, i + 1);
    ASSERT_EQ(acquire(5, 1, &hit), k_world_ok);
    EXPECT_EQ(cache_.entries[0].request.tag, 5u);
    ASSERT_EQ(acquire(6, 1, &hit), k_world_ok);
    EXPECT_EQ(cache_.entries[1].request.tag, 6u);
    EXPECT_EQ(cache_.next_victim, 2u);
    ASSERT_EQ(acquire(3, 1, &hit), k_world_ok);
    EXPECT_EQ(hit, 1u) << "entry 2 stayed";
    EXPECT_EQ(cache_.decodes, 6u);

    const WorldDecodeRequest q = level(1);
    // A nonzero pointer, not followed, shows that the output is cleared even when the call fails
    // for its null out_hit.
    const WorldMesh* mesh = reinterpret_cast<const WorldMesh*>(1);
    EXPECT_EQ(osrv_world_cache_acquire(&cache_, &q, 1, &mesh, nullptr), k_world_argument);
    EXPECT_EQ(mesh, nullptr);
    osrv_world_cache_free(&cache_);
    for (const WorldCacheEntry& e : cache_.entries) EXPECT_EQ(e.valid, 0u);
    EXPECT_EQ(cache_.decodes, 0u);
}

}  // namespace
