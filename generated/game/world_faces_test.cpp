// The world face builder (0x80010CF0) and its per-face test (0x80011424), each run generated and
// interpreted from one snapshot on a small level in guest RAM; the light box test, the two
// lighting routines and the triangle subdivider are stood in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/test/ot_draw.h"
#include "generated/game/test/world_records.h"
#include "runtime/bus/bus.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"

namespace game_world_faces_test {

namespace {

using game_test::k_face_record;
using game_test::peek32;
using game_test::poke16;
using game_test::poke32;
using game_test::Snapshot;
using game_test::WorldLevel;
namespace subdiv = game_test::subdiv;

constexpr u32 k_builder = 0x80010CF0u;
constexpr u32 k_face_test = 0x80011424u;
constexpr u32 k_light_box = 0x80011D08u;
constexpr u32 k_pair_light = 0x800116C4u;
constexpr u32 k_third_light = 0x80011AC4u;
constexpr u32 k_subdivider = 0x80010000u;
// Base of the PlayStation scratchpad, not the stack pointer, which is the register index SP below.
// Offsets added to k_sp name the work area that the builder and the per-face test share.
constexpr u32 k_sp = 0x1F800000u;

// Indices into cpu.gpr under their MIPS names.
enum : u32 { V0 = 2, V1 = 3, A0 = 4, A1 = 5, A2 = 6, A3 = 7, S0 = 16, S1 = 17, S2 = 18, S3 = 19, S6 = 22, S7 = 23,
             SP = 29, RA = 31 };

// Reads the state captured after a run. peek32 reads live guest memory instead, so the two may be
// mixed only for data the code under test leaves alone, such as the vertex table.
u32 at32(const Snapshot& o, u32 a) { return game_test::snap32(o.ram, o.scratch, a); }
u16 at16(const Snapshot& o, u32 a) { return game_test::snap16(o.ram, o.scratch, a); }
// Picks a byte out of its aligned little-endian word: for 0x1F8003FE it reads the word at
// 0x1F8003FC and shifts it right by 16.
u8 at8(const Snapshot& o, u32 a) { return u8(at32(o, a & ~3u) >> (8 * (a & 3))); }
// Packs a point as the GTE and GPU do, y in the upper half and x in the lower. The u16 casts stop
// a negative x from spreading its sign into y: xy(-40, 50) is 0x0032FFD8.
constexpr u32 xy(int32_t x, int32_t y) { return (u32(u16(y)) << 16) | u16(x); }

class WorldFaces : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
};

// ---- The per-face test, on the GTE screen data a projection would leave ----

struct FaceCase {
    const char* name;
    u32 sxy[3];
    u16 sz[3];
    // Bit 0x2000 turns the facing test off, 0x4000 selects the other winding, and 0x8000 exchanges
    // vertices 0 and 1 before facing is judged.
    u32 ref = 0;         // vertex reference 2 of the triangle: the variant bits
    u32 flag = 0;        // FLAG of the projection
    // A vertex is near when its depth is below four times this limit: with 250, depth 999 is near
    // and 1000 is not. With 0, no vertex is near.
    u32 near_limit = 0;  // scratchpad 0x39C
    u32 next = 5;        // the next strip word
    // 0 rejects the triangle and 1 accepts it with no near vertex. Otherwise it is the mask of
    // near vertices moved up by one bit, so vertices 0 and 2 give 10 (binary 1010) and all three
    // give 14.
    u32 v0;              // the answer
    // Three times the greatest depth plus the least, divided by 16 and rounded down, then held to
    // at most 2036. Depths 300, 900, 600 give 3000 / 16 = 187.
    u16 key = 0;         // the stored depth key, when the record is written (v0 != 0 or late)
};

constexpr u16 k_z = 1000;
// In this order NCLIP yields 10 * 10 = 100, and a positive result faces the viewer. Exchanging any
// two of the points gives -100.
constexpr u32 k_a = xy(100, 100), k_b = xy(110, 100), k_c = xy(100, 110);  // front-facing

// Values follow the field order of FaceCase. An NCLIP of 0 is rejected plainly but accepted with
// the winding select. A triangle is clipped away when all its vertices lie beyond the same screen
// edge, so one with its vertices beyond three different edges is kept. A rejected row with a
// nonzero key is one turned down after its record was written, by the depth or the clip test.
const FaceCase k_face_cases[] = {
    {"front-facing, far", {k_a, k_b, k_c}, {k_z, k_z, k_z}, 0, 0, 0, 5, 1, 250},
    {"back-facing", {k_a, k_c, k_b}, {k_z, k_z, k_z}, 0, 0, 0, 5, 0},
    {"back-facing, cull winding select", {k_a, k_c, k_b}, {k_z, k_z, k_z}, 0x4000, 0, 0, 5, 1, 250},
    {"back-facing, no cull", {k_a, k_c, k_b}, {k_z, k_z, k_z}, 0x2000, 0, 0, 5, 1, 250},
    {"back-facing, strip swap", {k_b, k_a, k_c}, {k_z, k_z, k_z}, 0x8000, 0, 0, 5, 1, 250},
    {"NCLIP 0", {k_a, xy(110, 100), xy(120, 100)}, {k_z, k_z, k_z}, 0, 0, 0, 5, 0},
    {"NCLIP 0, cull winding select", {k_a, xy(110, 100), xy(120, 100)}, {k_z, k_z, k_z}, 0x4000, 0, 0, 5, 1, 250},
    {"NCLIP 0, strip swap and select", {k_a, xy(110, 100), xy(120, 100)}, {k_z, k_z, k_z}, 0xC000, 0, 0, 5, 1, 250},
    {"FLAG bit 31 from 18, 17, 14, 13 only", {k_a, k_b, k_c}, {k_z, k_z, k_z}, 0, 0x80066000u, 0, 5, 1, 250},
    {"FLAG IR1 saturated", {k_a, k_b, k_c}, {k_z, k_z, k_z}, 0, 0x81000000u, 0, 5, 0},
    {"FLAG MAC0 overflow", {k_a, k_b, k_c}, {k_z, k_z, k_z}, 0, 0x80010000u, 0, 5, 0},
    {"FLAG error bits without bit 31", {k_a, k_b, k_c}, {k_z, k_z, k_z}, 0, 0x7FF98000u, 0, 5, 1, 250},
    {"zmax 9", {k_a, k_b, k_c}, {9, 9, 9}, 0, 0, 0, 5, 0, 2},
    {"zmax 10", {k_a, k_b, k_c}, {10, 9, 9}, 0, 0, 0, 5, 1, 2},
    {"key 2035", {k_a, k_b, k_c}, {8140, 8140, 8140}, 0, 0, 0, 5, 1, 2035},
    {"key 2036", {k_a, k_b, k_c}, {8144, 8144, 8144}, 0, 0, 0, 5, 1, 2036},
    {"key 2250 stored 2036", {k_a, k_b, k_c}, {9000, 9000, 9000}, 0, 0, 0, 5, 1, 2036},
    {"key of unequal depths", {k_a, k_b, k_c}, {300, 900, 600}, 0, 0, 0, 5, 1, (3 * 900 + 300) >> 4},
    {"near limit 0, depths small", {k_a, k_b, k_c}, {20, 20, 20}, 0, 0, 0, 5, 1, 5},
    {"vertices 0 and 2 near, 1 at the limit", {k_a, k_b, k_c}, {999, 1000, 999}, 0, 0, 250, 5, 10, 249},
    {"all near", {k_a, k_b, k_c}, {100, 100, 100}, 0, 0, 250, 5, 14, 25},
    {"x = clip width: outside", {xy(320, 10), xy(330, 10), xy(320, 20)}, {k_z, k_z, k_z}, 0, 0, 0, 5, 0, 250},
    {"x = 319: inside", {xy(319, 10), xy(330, 10), xy(320, 20)}, {k_z, k_z, k_z}, 0, 0, 0, 5, 1, 250},
    {"y = clip height: outside", {xy(10, 240), xy(20, 240), xy(10, 250)}, {k_z, k_z, k_z}, 0, 0, 0, 5, 0, 250},
    {"x = 0 inside, the others left", {xy(0, 10), xy(-1, 11), xy(-1, 20)}, {k_z, k_z, k_z}, 0x2000, 0, 0, 5, 1, 250},
    {"all left", {xy(-10, 10), xy(-1, 10), xy(-10, 20)}, {k_z, k_z, k_z}, 0, 0, 0, 5, 0, 250},
    {"beyond three edges", {xy(-5, 100), xy(100, -5), xy(400, 100)}, {k_z, k_z, k_z}, 0, 0, 0, 5, 1, 250},
    {"next word ends the record", {k_a, k_b, k_c}, {k_z, k_z, k_z}, 0, 0, 0, 0x00071FFFu, 1, 250},
};

// Runs the per-face test by itself. The GTE registers are filled by hand with what a three-vertex
// projection leaves, so each case controls position, depth and FLAG independently of any camera.
TEST_F(WorldFaces, PerFaceTestCases) {
    for (const FaceCase& f : k_face_cases) {
        SCOPED_TRACE(f.name);
        constexpr u32 strip_at = WorldLevel::faces;
        const Snapshot o = both(k_face_test, [&] {
            WorldLevel w;
            // Vertices 0 and 5 differ in every coordinate, so the preloaded GTE vertex shows which
            // of them the next strip word selected.
            w.vertex(0, 1, 2, 3);
            w.vertex(5, -40, 50, 600);
            poke32(strip_at, f.next);
            // The register inputs of the routine: s3 is the scratchpad base, s6 the current vertex
            // reference and s7 the address of the next strip word.
            cpu.gpr[S3] = k_sp;
            cpu.gpr[S6] = f.ref;
            cpu.gpr[S7] = strip_at;
            poke32(k_sp + 0x3F0, WorldLevel::vertices);
            poke32(k_sp + 0x39C, f.near_limit);
            // Clip width and height. The edge cases in the table depend on them: x = 319 is inside
            // and x = 320 is outside.
            poke16(k_sp + 0x3B4, 320);
            poke16(k_sp + 0x3B6, 240);
            for (u32 k = 0; k < 3; ++k) {
                // Data registers 12 to 14 are the screen points. The depths start at 17, not 16,
                // because the depth queue has four entries and a three-vertex projection fills the
                // last three.
                cpu.cop2_data[12 + k] = f.sxy[k];
                cpu.cop2_data[17 + k] = f.sz[k];
            }
            // NCLIP would overwrite this marker, so its survival shows that the facing test was
            // skipped for references with bit 0x2000.
            cpu.cop2_data[24] = 0x12345678u;  // MAC0 of an earlier command
            cpu.cop2_ctrl[31] = f.flag;
        });
        EXPECT_EQ(o.cpu.gpr[V0], f.v0);
        EXPECT_EQ(o.cpu.pc, k_return);
        // On every path: the next strip word, and the vertex it names preloaded.
        EXPECT_EQ(o.cpu.gpr[S6], f.next);
        // The low 13 bits of a strip word are the vertex index. All ones is the end mark and names
        // no vertex, and vertex 0 is loaded in its place: 0x00071FFF has index 0x1FFF.
        const bool to_vertex_0 = (f.next & 0x1FFF) == 0x1FFF;
        EXPECT_EQ(o.cpu.cop2_data[0], to_vertex_0 ? xy(1, 2) : xy(-40, 50));
        EXPECT_EQ(o.cpu.cop2_data[1], to_vertex_0 ? 3u : 600u);
        if (f.ref & 0x2000) { EXPECT_EQ(o.cpu.cop2_data[24], 0x12345678u) << "no NCLIP without back-face cull"; }
        // The exchange is expected in the GTE screen registers themselves as well as in the
        // record, since a later triangle of the strip continues from those registers.
        const bool swapped = (f.ref & 0x8000) != 0;
        EXPECT_EQ(o.cpu.cop2_data[12], f.sxy[swapped ? 1 : 0]);
        EXPECT_EQ(o.cpu.cop2_data[13], f.sxy[swapped ? 0 : 1]);
        // The record: written once the error and facing tests pass (also when rejected later).
        const bool recorded = f.v0 != 0 || f.key != 0;
        // Index of the input vertex that ends up in record slots 0 and 1. Slot 2 is never
        // exchanged. A triangle turned down before recording must leave its slots at zero.
        const u32 s0 = swapped ? 1 : 0, s1 = swapped ? 0 : 1;
        EXPECT_EQ(at32(o, k_face_record + subdiv::screen(0)), recorded ? f.sxy[s0] : 0u);
        EXPECT_EQ(at32(o, k_face_record + subdiv::screen(1)), recorded ? f.sxy[s1] : 0u);
        EXPECT_EQ(at32(o, k_face_record + subdiv::screen(2)), recorded ? f.sxy[2] : 0u);
        EXPECT_EQ(at16(o, k_face_record + subdiv::sz(0)), recorded ? f.sz[s0] : 0u);
        EXPECT_EQ(at16(o, k_face_record + subdiv::sz(1)), recorded ? f.sz[s1] : 0u);
        EXPECT_EQ(at16(o, k_face_record + subdiv::sz(2)), recorded ? f.sz[2] : 0u);
        EXPECT_EQ(at16(o, k_face_record + subdiv::k_depth_key), f.key);
        // The pattern is the value a register is expected to hold from before the call, such as
        // 0x00101000 for register 16. The argument registers 4 to 7 are included although the
        // usual convention lets a callee change them. Register 22 is left out because it receives
        // the next strip word, while s7 must still point at that word: reading it does not advance
        // the pointer.
        for (u32 r : {16u, 17u, 18u, 19u, 20u, 21u, 23u, 4u, 5u, 6u, 7u, 30u})
            EXPECT_EQ(o.cpu.gpr[r], r == S3 ? k_sp : r == S7 ? strip_at : 0x00100000u + 0x100u * r) << "register " << r;
    }
}

// ---- The builder ----

// Four vertices of a square at depth 1000 and a fifth below it, on screen at (110..210, 70..270).
void square(WorldLevel& w) {
    w.write();
    w.vertex(0, 7, 7, 1000);
    // At depth 1000 the projection has a scale of 1 around the screen centre (160, 120), so x =
    // -50 and y = -50 land at (110, 70).
    w.vertex(1, -50, -50, 1000);
    w.vertex(2, 50, -50, 1000);
    w.vertex(3, -50, 50, 1000);
    w.vertex(4, 50, 50, 1000);
    w.vertex(5, 0, 150, 1000);
    // Each vertex differs in all four bytes, the top one included: vertex 1 gets 0x01112131. This
    // lets the tests tell a kept top byte from one replaced by the GPU command.
    for (u32 i = 0; i < 6; ++i) w.colour(i, 0x00102030u + 0x01010101u * i);
    // The arguments are uv0, CLUT, uv1, texture page and uv2. The two materials share no value, so
    // a packet built from the wrong one cannot match.
    w.material(0, 0x0101, 0x7C00, 0x0202, 0x001F, 0x0303);
    w.material(1, 0x1111, 0x7C40, 0x1212, 0x002F, 0x1313);
    // Leaves the end mark in the entries, so an entry that still reads 0x00FFFFFF had nothing
    // linked into it.
    WorldLevel::clear_ot();
}

// Screen positions of the square's vertices.
constexpr u32 k_screen[6] = {xy(167, 127), xy(110, 70), xy(210, 70), xy(110, 170), xy(210, 170), xy(160, 270)};
constexpr u32 k_packet = WorldLevel::packets;
// With equal depths the key is (3 * 1000 + 1000) / 16 = 250.
constexpr u32 k_key = 250;  // every vertex at depth 1000
// The key serves as a byte offset once its low two bits are dropped: 250 becomes 248, which is
// entry 62 of four-byte entries.
constexpr u32 k_ot_entry = WorldLevel::ot + (k_key & ~3u);

// Fixture for the builder tests. build() prepares the standard square, lets the test alter it and
// returns the state after the run, which the expect_ helpers then compare.
class Builder : public WorldFaces {
protected:
    // The builder run both ways on the level `fill` writes.
    Snapshot build(const std::function<void(WorldLevel&)>& fill, u32 limit = WorldLevel::packets_end) {
        return both(k_builder, [&] {
            WorldLevel w;
            // The square goes in first so that fill can override any part of it. The camera and
            // the arguments are set last, just before the run.
            square(w);
            fill(w);
            WorldLevel::camera(cpu);
            WorldLevel::arguments(cpu, limit);
        });
    }
    static void expect_restored(const Snapshot& o) {
        // Checks register 27 in addition to the callee-saved set of the usual MIPS convention, so
        // the builder has to give it back too.
        for (u32 r : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 27u, 30u})
            EXPECT_EQ(o.cpu.gpr[r], 0x00100000u + 0x100u * r) << "register " << r;
        EXPECT_EQ(o.cpu.gpr[SP], 0x801FFF00u);
        EXPECT_EQ(o.cpu.pc, k_return);
    }
    // The words of the packet at `p`, after its tag.
    static void expect_packet(const Snapshot& o, u32 p, const u32 (&v)[3], const u32 (&colour)[3], u16 uv0, u16 clut,
                              u32 uv1_tpage, u16 uv2, u8 command = 0x34) {
        // The first colour word carries the GPU command in its top byte. 0x34 is a shaded,
        // textured triangle. The other two colour words are compared whole, because their top
        // bytes come through from the vertex colours.
        EXPECT_EQ(at32(o, p + 0x04), (colour[0] & 0xFFFFFFu) | (u32(command) << 24));
        EXPECT_EQ(at32(o, p + 0x08), v[0]);
        EXPECT_EQ(at16(o, p + 0x0C), uv0);
        EXPECT_EQ(at16(o, p + 0x0E), clut);
        EXPECT_EQ(at32(o, p + 0x10), colour[1]);
        EXPECT_EQ(at32(o, p + 0x14), v[1]);
        EXPECT_EQ(at32(o, p + 0x18), uv1_tpage);
        EXPECT_EQ(at32(o, p + 0x1C), colour[2]);
        EXPECT_EQ(at32(o, p + 0x20), v[2]);
        // Compared as a halfword, since the GPU ignores the upper half of a textured triangle's
        // last word.
        EXPECT_EQ(at16(o, p + 0x24), uv2);
    }
    static u32 colour_of(u32 i) { return 0x00102030u + 0x01010101u * i; }
};

// One node, one record: the first triangle (1, 2, 3) and a strip word with the swap bit that
// adds vertex 4 as (old 2, old 1, new) = (3, 2, 4); then the list's end.
TEST_F(Builder, OneRecordOfTwoStripTrianglesLinksTwoPackets) {
    const Snapshot o = build([](WorldLevel& w) {
        for (u32 a = 0x388; a < 0x39A; a += 2) poke16(k_sp + a, 0x5A5A);  // no light: left alone
        poke16(k_sp + 0x3FE, 0x5A5A);
        // A node holds a face count and the address of its records. A record is two words for the
        // first triangle, followed by one strip word per further triangle. The second argument of
        // record_ref2 and strip is the material index.
        w.node(1, WorldLevel::faces);
        WorldLevel::words(WorldLevel::faces, {WorldLevel::record_head(1, 2), WorldLevel::record_ref2(3, 0),
                                              game_test::strip(4 | game_test::k_swap, 1), game_test::k_list_end});
    });
    expect_restored(o);
    // Two packets of 0x28 bytes each: a tag and nine words for the GPU. The end of the used packet
    // space comes back in both v0 and a0.
    EXPECT_EQ(o.cpu.gpr[V0], k_packet + 0x50);
    EXPECT_EQ(o.cpu.gpr[A0], k_packet + 0x50);
    EXPECT_TRUE(o.calls.empty()) << "no light: no light box test, no lighting";
    expect_packet(o, k_packet, {k_screen[1], k_screen[2], k_screen[3]}, {colour_of(1), colour_of(2), colour_of(3)},
                  0x0101, 0x7C00, 0x001F0202u, 0x0303);
    // Without the swap bit the strip would continue as (2, 3, 4), which winds the other way and is
    // culled. Exchanging the first two gives (3, 2, 4), which faces the viewer again.
    expect_packet(o, k_packet + 0x28, {k_screen[3], k_screen[2], k_screen[4]},
                  {colour_of(3), colour_of(2), colour_of(4)}, 0x1111, 0x7C40, 0x002F1212u, 0x1313);
    // Both at the head of their ordering-table entry, the later one first.
    EXPECT_EQ(at32(o, k_ot_entry), (k_packet + 0x28) & 0xFFFFFFu);
    // A tag has the number of words after it in the top byte and the address of the next packet in
    // the low 24 bits. Each new packet takes over what the entry held, so the later one points to
    // the earlier, and the earlier one holds the old end mark.
    EXPECT_EQ(at32(o, k_packet + 0x28), 0x09000000u | (k_packet & 0xFFFFFFu));
    EXPECT_EQ(at32(o, k_packet), 0x09FFFFFFu);
    EXPECT_EQ(at16(o, k_sp + 0x3AC), 2u) << "accepted triangles";
    EXPECT_EQ(at16(o, k_sp + 0x3AE), 1u) << "face-count total";
    // The record's slots hold the last triangle (3, 2, 4) in model space.
    EXPECT_EQ(at32(o, k_face_record + subdiv::vertex(0)), peek32(WorldLevel::vertices + 8 * 3));
    EXPECT_EQ(at32(o, k_face_record + subdiv::vertex(1)), peek32(WorldLevel::vertices + 8 * 2));
    EXPECT_EQ(at32(o, k_face_record + subdiv::vertex(2)), peek32(WorldLevel::vertices + 8 * 4));
    EXPECT_EQ(at32(o, k_face_record + subdiv::colour(0)), colour_of(3)) << "the command byte only on the subdivider's road";
    EXPECT_EQ(at32(o, k_sp + 0x000), 0x1F800050u);
    EXPECT_EQ(at16(o, k_sp + 0x3B4), 320u);
    EXPECT_EQ(at16(o, k_sp + 0x3B6), 240u);
    for (u32 a = 0x388; a < 0x39A; a += 2) EXPECT_EQ(at16(o, k_sp + a), 0x5A5Au) << "light box word " << a;
    EXPECT_EQ(at8(o, k_sp + 0x3FE), 0x5Au) << "overlap flag";
}

// A far triangle's key is clamped to 2036: its packet goes to entry 509.
TEST_F(Builder, AFarTriangleLinksAtEntry509) {
    const Snapshot o = build([](WorldLevel& w) {
        // At depth 9000 the scale is 1/9, so 400 units are about 44 pixels and the triangle stays
        // on screen with a clear area. Its unclamped key would be 36000 / 16 = 2250. The stored
        // 2036 is 4 * 509.
        for (u32 i = 1; i <= 3; ++i) w.vertex(i, int16_t(i == 2 ? 400 : -400), int16_t(i == 3 ? 400 : -400), 9000);
        w.node(1, WorldLevel::faces);
        WorldLevel::words(WorldLevel::faces,
                          {WorldLevel::record_head(1, 2), WorldLevel::record_ref2(3, 0), game_test::k_list_end});
    });
    ASSERT_EQ(o.cpu.gpr[V0], k_packet + 0x28);
    EXPECT_EQ(at16(o, k_face_record + subdiv::k_depth_key), 2036u);
    EXPECT_EQ(at32(o, WorldLevel::ot + 4 * 509), k_packet & 0xFFFFFFu);
    EXPECT_EQ(at32(o, k_packet), 0x09FFFFFFu);
}

// The walk's structure: what ends nodes and records, the room test, the strip window.
TEST_F(Builder, WalkCases) {
    using game_test::k_list_end;
    using game_test::strip;
    struct Case {
        const char* name;
        std::function<void(WorldLevel&)> fill;
        u32 limit_after;  // room beyond the buffer start: 0 = the whole buffer
        u32 packets;
    };
    const auto one_record = [](std::initializer_list<u32> tail) {
        return [tail](WorldLevel& w) {
            w.node(1, WorldLevel::faces);
            WorldLevel::words(WorldLevel::faces, {WorldLevel::record_head(1, 2), WorldLevel::record_ref2(3, 0)});
            u32 a = WorldLevel::faces + 8;
            for (u32 t : tail) poke32(a, t), a += 4;
        };
    };
    // A triangle is built only while more than 0x280 bytes are left, far more than one packet
    // needs. With 0x281 bytes the first triangle passes, and the 0x259 left after its packet stop
    // the second.
    const Case cases[] = {
        {"no visible node", [](WorldLevel&) {}, 0, 0},
        {"face count 0 is skipped", [](WorldLevel& w) { w.node(0, 0x80170000u); }, 0, 0},
        {"the list end at +0x08 ends the node", one_record({k_list_end, 0x00000004u}), 0, 1},
        {"a record ended at +0x08 draws one triangle, the next record follows",
         [](WorldLevel& w) {
             w.node(1, WorldLevel::faces);
             // An index of 0x1FFF by itself ends the record but not the node: the next word is the
             // head of a new record, which starts its own window. k_list_end ends the record and
             // the node together.
             WorldLevel::words(WorldLevel::faces,
                               {WorldLevel::record_head(1, 2), WorldLevel::record_ref2(3, 0), 0x00001FFFu,
                                WorldLevel::record_head(3, 4), WorldLevel::record_ref2(5, 1), k_list_end});
         },
         0, 2},
        {"two nodes, the last drawn first",
         [](WorldLevel& w) {
             w.node(1, WorldLevel::faces);
             w.node(1, WorldLevel::faces + 0x40);
             WorldLevel::words(WorldLevel::faces, {WorldLevel::record_head(1, 2), WorldLevel::record_ref2(3, 0), k_list_end});
             WorldLevel::words(WorldLevel::faces + 0x40,
                               {WorldLevel::record_head(3, 4), WorldLevel::record_ref2(5, 1), k_list_end});
         },
         0, 2},
        {"0x280 bytes of room: nothing", one_record({strip(4 | game_test::k_swap, 1), k_list_end}), 0x280, 0},
        {"0x281 bytes of room: one packet", one_record({strip(4 | game_test::k_swap, 1), k_list_end}), 0x281, 1},
        {"a rejected triangle still moves the window",
         one_record({strip(4, 1), strip(5, 0), k_list_end}), 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Snapshot o = build(c.fill, c.limit_after ? k_packet + c.limit_after : WorldLevel::packets_end);
        expect_restored(o);
        EXPECT_EQ(o.cpu.gpr[V0], k_packet + 0x28 * c.packets);
        // Equal to the packet count because the near limit is 0 here: no triangle goes to the
        // subdivider, and an accepted triangle becomes exactly one packet.
        EXPECT_EQ(at16(o, k_sp + 0x3AC), c.packets) << "accepted triangles";
        EXPECT_EQ(at32(o, k_sp + 0x39C), 0u) << "the near depth limit is copied at entry";
        EXPECT_EQ(at32(o, k_sp + 0x3F0), WorldLevel::vertices);
        EXPECT_EQ(at32(o, k_sp + 0x3E8), WorldLevel::materials);
        if (c.packets == 0) { EXPECT_EQ(at32(o, k_ot_entry), 0x00FFFFFFu); }
        if (std::string(c.name) == "face count 0 is skipped") { EXPECT_EQ(at16(o, k_sp + 0x3AE), 0u); }
        // These extra checks find their case by its name, so the text here and in the table must
        // be changed together.
        if (std::string(c.name) == "a rejected triangle still moves the window") {
            // (1, 2, 3) drawn; (2, 3, 4) faces away; (3, 4, 5) drawn from the window it left.
            EXPECT_EQ(at32(o, k_packet + 0x28 + 0x08), k_screen[3]);
            EXPECT_EQ(at32(o, k_packet + 0x28 + 0x14), k_screen[4]);
            EXPECT_EQ(at32(o, k_packet + 0x28 + 0x20), k_screen[5]);
            EXPECT_EQ(at32(o, k_packet + 0x28 + 0x04), (colour_of(3) & 0xFFFFFFu) | 0x34000000u);
            EXPECT_EQ(at32(o, k_packet + 0x28 + 0x10), colour_of(4));
            EXPECT_EQ(at32(o, k_packet + 0x28 + 0x1C), colour_of(5));
            EXPECT_EQ(at16(o, k_packet + 0x28 + 0x0C), 0x0101u) << "the material of the last strip word";
        }
    }
}

// With a light object: the box is written at entry and tested per node (also one with no faces);
// inside the box the first accepted triangle of a record lights its pair, every one its third.
TEST_F(Builder, LightBoxAndLightingCalls) {
    u32 box_node = 0;
    stand_in(k_light_box, [&](CPUState& c) {
        // Overwritten at each call, so after the run it holds the node that was tested last.
        box_node = c.gpr[V1];
        c.gpr[V0] = 1;
    });
    stand_in(k_pair_light, [](CPUState& c) {
        c.gpr[S0] = 0x00AA0000u;
        c.gpr[S1] = 0x00BB0000u;
    });
    stand_in(k_third_light, [](CPUState& c) { c.gpr[S2] += 0x00000100u; });
    u32 node_with_faces = 0;
    const Snapshot o = build([&](WorldLevel& w) {
        w.light_at(-300, 20, 1000, 50);
        node_with_faces = w.node(1, WorldLevel::faces);
        w.node(0, 0x80170000u);
        WorldLevel::words(WorldLevel::faces, {WorldLevel::record_head(1, 2), WorldLevel::record_ref2(3, 0),
                                              game_test::strip(4 | game_test::k_swap, 1), game_test::k_list_end});
    });
    expect_restored(o);
    // The empty node, added last, is tested first, then the node with faces. Its first triangle
    // calls the pair lighting and the third-vertex lighting; the second triangle calls only the
    // latter, because its first two vertices are already lit.
    EXPECT_EQ(o.calls, (std::vector<u32>{k_light_box, k_light_box, k_pair_light, k_third_light, k_third_light}));
    EXPECT_EQ(box_node, node_with_faces) << "v1 = the node, the last one tested first";
    EXPECT_EQ(at16(o, k_sp + 0x388), u16(-300));
    EXPECT_EQ(at16(o, k_sp + 0x38A), 20u);
    EXPECT_EQ(at16(o, k_sp + 0x38C), 1000u);
    EXPECT_EQ(at16(o, k_sp + 0x38E), u16(-350));
    EXPECT_EQ(at16(o, k_sp + 0x392), 950u);
    EXPECT_EQ(at16(o, k_sp + 0x394), u16(-250));
    EXPECT_EQ(at16(o, k_sp + 0x398), 1050u);
    EXPECT_EQ(at8(o, k_sp + 0x3FE), 1u);
    EXPECT_EQ(at8(o, k_sp + 0x3FF), 0xFFu) << "the pair is lit once per record";
    // The pair's vertex indices times four, the size of a colour word: 1 becomes 4 and 2 becomes
    // 8.
    EXPECT_EQ(at16(o, k_sp + 0x3F8), 4u * 1);
    EXPECT_EQ(at16(o, k_sp + 0x3FA), 4u * 2);
    // The lit colours: the pair's in the first packet, the third's raised by its light.
    EXPECT_EQ(at32(o, k_packet + 0x04), 0x34AA0000u);
    EXPECT_EQ(at32(o, k_packet + 0x10), 0x00BB0000u);
    EXPECT_EQ(at32(o, k_packet + 0x1C), colour_of(3) + 0x100u);
    // The next triangle (3, 2, 4) takes (old 2, old 1) with their colours, and lights only vertex 4.
    EXPECT_EQ(at32(o, k_packet + 0x28 + 0x04), ((colour_of(3) + 0x100u) & 0xFFFFFFu) | 0x34000000u);
    // A vertex passed on through the window is not lit twice. Vertex 3 went from 0x03132333 to
    // 0x03132433 in the first triangle and appears here with that single increase, its top byte
    // replaced by the command.
    EXPECT_EQ(at32(o, k_packet + 0x28 + 0x10), 0x00BB0000u);
    EXPECT_EQ(at32(o, k_packet + 0x28 + 0x1C), colour_of(4) + 0x100u);
}

// Colour substitution, fog level, depth cue and the semi-transparent command, on one triangle.
TEST_F(Builder, ColourCases) {
    struct Case {
        const char* name;
        u32 colours[3];
        u32 substitute;  // render +0xD8
        u16 fog_start, fog_clut;
        u16 tpage;
        int16_t depth[3];
        // False where the row is about the CLUT alone. The vertex colours are then changed by the
        // depth cue and are not compared.
        bool check_colours;
        u32 expect[3];  // colour words in the packet (the first one's top byte is the command)
        u16 clut_add;
        u8 command;
    };
    // The fog level is (4 * key - fog start) / 128, rounded down and held to 15, and is added to
    // the CLUT. Depth 4000 gives key 1000, so a start 1920 below 4000 gives 15 and one 1919 below
    // gives 14. The depth cue instead works per vertex from its own depth, reaching the far colour
    // 2048 beyond the start.
    const Case cases[] = {
        {"B = 0, R = 0x27: substituted, the top byte kept", {0x00000027u, 0xAB002227u, 0x00010027u}, 1, 0xFFFF, 0,
         0x001F, {1000, 1000, 1000}, true, {0x00C0FFEEu, 0xABC0FFEEu, 0x00010027u}, 0, 0x34},
        {"R = 0x28 kept", {0x00000028u, 0x00000028u, 0x00000028u}, 1, 0xFFFF, 0, 0x001F, {1000, 1000, 1000}, true,
         {0x00000028u, 0x00000028u, 0x00000028u}, 0, 0x34},
        {"switch 0: never", {0x00000027u, 0x00000027u, 0x00000027u}, 0, 0xFFFF, 0, 0x001F, {1000, 1000, 1000}, true,
         {0x00000027u, 0x00000027u, 0x00000027u}, 0, 0x34},
        {"page bit 14: 0x36", {1, 2, 3}, 0, 0xFFFF, 0, 0x401F, {1000, 1000, 1000}, true, {1, 2, 3}, 0, 0x36},
        {"fog start at 4 x key: no cue, no fog", {0x00808080u, 0x00808080u, 0x00808080u}, 0, 1000, 1, 0x001F,
         {1000, 1000, 1000}, true, {0x00808080u, 0x00808080u, 0x00808080u}, 0, 0x34},
        {"4 x key - F = 1920: fog level 15", {0, 0, 0}, 0, 4000 - 1920, 1, 0x001F, {4000, 4000, 4000}, false, {}, 15, 0x34},
        {"4 x key - F = 1919: fog level 14", {0, 0, 0}, 0, 4000 - 1919, 1, 0x001F, {4000, 4000, 4000}, false, {}, 14, 0x34},
        {"fog level saturates", {0, 0, 0}, 0, 0, 1, 0x001F, {4000, 4000, 4000}, false, {}, 15, 0x34},
        {"fog CLUT switch 0", {0, 0, 0}, 0, 0, 0, 0x001F, {4000, 4000, 4000}, false, {}, 0, 0x34},
        {"2048 beyond the fog start: the far colour", {0x00102030u, 0x00405060u, 0x11708090u}, 0, 4000 - 2048, 0,
         0x001F, {4000, 4000, 4000}, true, {0x00D0E0F0u, 0x00D0E0F0u, 0x11D0E0F0u}, 0, 0x34},
        {"at the fog start: unchanged; beyond 2048: far", {0x00102030u, 0x00405060u, 0x11708090u}, 0, 1000, 0,
         0x001F, {1000, 1000, 4000}, true, {0x00102030u, 0x00405060u, 0x11D0E0F0u}, 0, 0x34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls both directly because build() sets the default camera, while these cases need one
        // with a chosen far colour.
        const Snapshot o = both(k_builder, [&] {
            WorldLevel w;
            square(w);
            // A smaller triangle than in square(), still front-facing with a real area at each mix
            // of depths used: vertex 3 at depth 4000 lands near y = 120 + 30 / 4 = 127, below the
            // other two at y = 90.
            w.vertex(1, -30, -30, c.depth[0]);
            w.vertex(2, 30, -30, c.depth[1]);
            w.vertex(3, -30, 30, c.depth[2]);
            for (u32 k = 0; k < 3; ++k) w.colour(1 + k, c.colours[k]);
            w.material(0, 0x0101, 0x7C00, 0x0202, c.tpage, 0x0303);
            poke32(WorldLevel::render + 0xD8, c.substitute);
            // Replacement colours sit in 20-byte entries indexed by the red byte. The 0xFF on top
            // must not reach the packet, as the vertex keeps its own top byte: 0xAB002227 becomes
            // 0xABC0FFEE.
            poke32(WorldLevel::render + 0xDC + 20 * 0x27 + 0x0C, 0xFFC0FFEEu);
            // The entry just past the last red value that is substituted. If the limit were off by
            // one, 0x123456 would show up in the "R = 0x28 kept" case.
            poke32(WorldLevel::render + 0xDC + 20 * 0x28 + 0x0C, 0xFF123456u);
            poke16(WorldLevel::render + 0xCC, c.fog_start);
            poke16(WorldLevel::render + 0xD4, c.fog_clut);
            w.node(1, WorldLevel::faces);
            WorldLevel::words(WorldLevel::faces,
                              {WorldLevel::record_head(1, 2), WorldLevel::record_ref2(3, 0), game_test::k_list_end});
            // Far colour with red 0xF0, green 0xE0 and blue 0xD0. Red is the lowest byte of a
            // colour word, hence 0xD0E0F0 in the expected values.
            WorldLevel::camera(cpu, 0xF0, 0xE0, 0xD0);
            WorldLevel::arguments(cpu);
        });
        ASSERT_EQ(o.cpu.gpr[V0], k_packet + 0x28);
        EXPECT_EQ(at8(o, k_packet + 0x07), c.command);
        if (c.check_colours) {
            EXPECT_EQ(at32(o, k_packet + 0x04), (c.expect[0] & 0xFFFFFFu) | (u32(c.command) << 24));
            EXPECT_EQ(at32(o, k_packet + 0x10), c.expect[1]);
            EXPECT_EQ(at32(o, k_packet + 0x1C), c.expect[2]);
        }
        EXPECT_EQ(at16(o, k_packet + 0x0E), 0x7C00u + c.clut_add);
        EXPECT_EQ(at32(o, k_packet + 0x18), (u32(c.tpage) << 16) | 0x0202u) << "the page word as it is";
    }
}

// Near vertices: the record goes to the subdivider with its arguments, the state around the call
// is kept, and the window moves on after it as after a drawn triangle.
TEST_F(Builder, NearVerticesGoToTheSubdivider) {
    struct Seen {
        u32 a0, a1, a2, a3, sp, ot, counter, near_limit, record_word[15];
    } seen{};
    stand_in(k_subdivider, [&](CPUState& c) {
        // The values must stay in the order of the struct's fields. The record words are filled in
        // by the loop after it.
        seen = {c.gpr[A0], c.gpr[A1], c.gpr[A2], c.gpr[A3], c.gpr[SP], peek32(k_sp + 4), peek32(k_sp + 0xC),
                peek32(k_sp + 0x10), {}};
        for (u32 i = 0; i < 15; ++i) seen.record_word[i] = peek32(k_face_record + 4 * i);
        c.gpr[V0] = c.gpr[A1] + 0x50;  // two pieces emitted
        c.gpr[SP] = 0x1F800300u;
        for (u32 r = 8; r < 16; ++r) c.gpr[r] = 0xDEAD0000u + r;
        c.cop2_data[13] = c.cop2_data[14] = c.cop2_data[0] = c.cop2_data[1] = 0;  // the subdivider's GTE use
    });
    const Snapshot o = build([](WorldLevel& w) {
        poke32(WorldLevel::k_near_limit, 300);  // 4 x 300 = 1200: every vertex near
        w.material(0, 0x0101, 0x7C00, 0x0202, 0x4ABC, 0x0303);
        w.node(1, WorldLevel::faces);
        WorldLevel::words(WorldLevel::faces, {WorldLevel::record_head(1, 2), WorldLevel::record_ref2(3, 0),
                                              game_test::strip(4 | game_test::k_swap, 1), game_test::k_list_end});
    });
    expect_restored(o);
    EXPECT_EQ(o.calls, (std::vector<u32>{k_subdivider, k_subdivider}));
    EXPECT_EQ(o.cpu.gpr[V0], k_packet + 0xA0) << "the cursor the subdivider returned, twice";
    EXPECT_EQ(seen.a0, k_face_record);
    EXPECT_EQ(seen.a1, k_packet + 0x50) << "the second call gets the first's cursor";
    // The per-face test answers 14 when all vertices are near; moved down by one bit it becomes
    // the plain mask 7.
    EXPECT_EQ(seen.a2, 7u) << "all three vertices near";
    EXPECT_EQ(seen.a3, 2u) << "subdivision depth + 1, less one";
    EXPECT_EQ(seen.sp, 0x1F800384u);
    EXPECT_EQ(seen.ot, WorldLevel::ot);
    EXPECT_EQ(seen.counter, 0u);
    EXPECT_EQ(seen.near_limit, 300u);
    // The second triangle's record (3, 2, 4): the window was restored after the first call.
    const u32* r = seen.record_word;
    EXPECT_EQ(r[subdiv::screen(0) / 4], k_screen[3]);
    EXPECT_EQ(r[subdiv::screen(1) / 4], k_screen[2]);
    EXPECT_EQ(r[subdiv::screen(2) / 4], k_screen[4]);
    // Here the colour slot of the record does carry the command, unlike for a triangle the builder
    // draws itself. It is 0x34 because the page of material 1, 0x002F, has bit 14 clear.
    EXPECT_EQ(r[subdiv::colour(0) / 4], (colour_of(3) & 0xFFFFFFu) | 0x34000000u);
    EXPECT_EQ(r[subdiv::colour(2) / 4], colour_of(4)) << "undimmed";
    EXPECT_EQ(r[subdiv::uv(0) / 4], 0x7C401111u) << "uv0 and the CLUT";
    EXPECT_EQ(r[subdiv::uv(1) / 4], 0x002F1212u) << "uv1 and the page's low 12 bits";
    EXPECT_EQ(r[subdiv::uv(2) / 4] & 0xFFFFu, 0x1313u);
    EXPECT_EQ(r[subdiv::uv(2) / 4] >> 16, 250u) << "the depth key";
}

// The first triangle's record with page bit 14: 12 bits in the record, command 0x36.
TEST_F(Builder, TheSubdividerRecordKeepsTwelvePageBits) {
    u32 tpage = 0, command = 0;
    stand_in(k_subdivider, [&](CPUState& c) {
        // The page is the upper halfword of its word, so the read starts two bytes earlier to stay
        // aligned and then shifts down by 16.
        tpage = peek32(k_face_record + subdiv::k_tpage - 2) >> 16;
        command = peek32(k_face_record + subdiv::colour(0)) >> 24;
        // Returns the packet cursor unchanged, as if no piece had been emitted.
        c.gpr[V0] = c.gpr[A1];
    });
    const Snapshot o = build([](WorldLevel& w) {
        poke32(WorldLevel::k_near_limit, 300);
        w.material(0, 0x0101, 0x7C00, 0x0202, 0x4ABC, 0x0303);
        w.node(1, WorldLevel::faces);
        WorldLevel::words(WorldLevel::faces,
                          {WorldLevel::record_head(1, 2), WorldLevel::record_ref2(3, 0), game_test::k_list_end});
    });
    expect_restored(o);
    // 0x4ABC loses its upper four bits and becomes 0x0ABC. Bit 14 is not lost: it turns the
    // command into 0x36, the semi-transparent form.
    EXPECT_EQ(tpage, 0x0ABCu);
    EXPECT_EQ(command, 0x36u);
}

}  // namespace

// ---- End to end: the builder's packets sent from the ordering table to the GPU ----

class WorldDraw : public WorldFaces {
protected:
    WorldDraw() {
        // Set in the constructor because GoogleTest runs it before SetUp, so the base fixtures
        // already see the choice when they set themselves up.
        real_devices_ = true;
        gr_set_backend(0);  // the software back end
    }
    void SetUp() override {
        WorldFaces::SetUp();
        sw_renderer_set_scale(1);
    }
    // VRAM is 1024 halfwords wide. This indexing fits the unscaled picture, which is why SetUp
    // puts the renderer's scale at 1.
    u16 pixel(int x, int y) const { return vram[y * 1024 + x]; }
};

// One node, one record of two strip words and the list's end: (1, 2, 3) and (3, 2, 4), the two
// halves of the square (110..210, 70..170), textured from a 15-bit page of one colour.
TEST_F(WorldDraw, ThePacketsSentByDmaDrawTheSquare) {
    const auto level = [&] {
        WorldLevel w;
        square(w);
        for (u32 i = 1; i <= 4; ++i) w.colour(i, 0x00808080u);  // modulation by 1
        w.material(0, 0x0000, 0x0000, 0x0020, 0x011F, 0x2000);  // 15-bit page at (960, 256)
        // Material 1 fits the swapped order (3, 2, 4). Vertices 3 and 2 keep the texture
        // coordinates they have in material 0, (0, 32) and (32, 0), so the texture runs on across
        // the shared edge.
        w.material(1, 0x2000, 0x0000, 0x0020, 0x011F, 0x2020);
        w.node(1, WorldLevel::faces);
        WorldLevel::words(WorldLevel::faces, {WorldLevel::record_head(1, 2), WorldLevel::record_ref2(3, 0),
                                              game_test::strip(4 | game_test::k_swap, 1), game_test::k_list_end});
        // Links the entries to one another. With end marks alone, a walk from the last entry would
        // stop there and never reach the packets at entry 62.
        game_test::chain_ordering_table(WorldLevel::ot, WorldLevel::k_ot_entries);
        WorldLevel::camera(cpu);
        WorldLevel::arguments(cpu);
    };
    const Snapshot o = both(k_builder, level);
    ASSERT_EQ(o.cpu.gpr[V0], k_packet + 0x50);
    // The drawing below works from an address in live guest memory, not from the snapshot, so the
    // builder is run once more by itself before the packets are sent.
    run(true, k_builder);

    // One colour over the whole page, pure red in 15-bit form. Modulation by 0x80 leaves it
    // unchanged, so a drawn pixel reads back as exactly 0x001F.
    game_test::fill_texture_page(0x001F);
    // Starts at the last entry because the index grows with depth, so the farthest faces are sent
    // first and nearer ones are painted over them.
    EXPECT_TRUE(game_test::draw_ordering_table(WorldLevel::ot + 4 * (WorldLevel::k_ot_entries - 1))) << "the walk has ended";

    // Close to the centroid of (110, 70), (210, 70), (110, 170), about (143.3, 103.3). The next
    // point is chosen the same way for the other half.
    EXPECT_EQ(pixel(143, 103), 0x001Fu) << "inside (1, 2, 3)";
    EXPECT_EQ(pixel(177, 137), 0x001Fu) << "inside (3, 2, 4)";
    // This point and the next lie on the diagonal x + y = 280 shared by the two triangles, so they
    // would also show a gap along the seam.
    EXPECT_EQ(pixel(112, 168), 0x001Fu) << "near the square's corner (110, 170)";
    EXPECT_EQ(pixel(208, 72), 0x001Fu) << "near the corner (210, 70)";
    // Points beyond all four sides, two of them past a corner, where nothing may have been drawn.
    for (const auto& p : {std::pair{100, 60}, {220, 180}, {160, 60}, {105, 120}, {215, 120}, {160, 175}})
        EXPECT_EQ(pixel(p.first, p.second), 0u) << "outside the square at " << p.first << ", " << p.second;
}

}  // namespace game_world_faces_test
