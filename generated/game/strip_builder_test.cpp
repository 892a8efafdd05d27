// The textured triangle-strip builders: the routine at both its addresses, its variant and the
// variant's copy behind a print, each run generated and interpreted from one snapshot on small
// meshes in guest RAM; the packets they build are then sent to the software back end.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/test/render_core_fixture.h"
#include "generated/game/test/strip_fixture.h"
#include "runtime/bus/bus.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"

namespace strip_fixture {
// Checks triangle builders on two levels: by the words they leave in memory, and by the pixels
// those words draw. A test usually starts from square(), alters the mesh, places it and runs the
// builder; the at and expect helpers then read the returned snapshot, not live memory.
// StripBuilder repeats its tests for the entries of k_builders and picks other expected values
// through the variant flag where the routines differ. StripDraw works on live memory instead: a
// run must have left its packets there before draw() walks the ordering table and the VRAM samples
// are taken.
inline void PrintTo(const Builder& b, std::ostream* os) { *os << b.name; }
}  // namespace strip_fixture

namespace game_strip_builder_test {

namespace {

using namespace strip_fixture;
using game_test::Snapshot;

// MIPS register numbers, used as indices into gpr. The saved-register check relies on S0 to S5
// being consecutive.
enum : u32 { V0 = 2, A0 = 4, S0 = 16, S5 = 21, SP = 29, RA = 31 };

// Reads a little-endian guest word from a snapshot. An address in the 1 KB block at k_frame comes
// from the scratchpad copy; any other is masked into main RAM, so the segment bits of an address
// do not matter.
u32 at32(const Snapshot& o, u32 a) {
    u32 v;
    if ((a & 0xFFFFFC00u) == k_frame)
        std::memcpy(&v, o.scratch.data() + (a - k_frame), 4);
    else
        std::memcpy(&v, o.ram.data() + (a & g_psx_ram_mask), 4);
    return v;
}
// Reads the aligned word around the address and shifts the wanted half down: an address ending in
// 2 gives a shift of 16. The address must be even.
u16 at16(const Snapshot& o, u32 a) { return static_cast<u16>(at32(o, a & ~3u) >> (8 * (a & 2))); }
u8 at8(const Snapshot& o, u32 a) { return static_cast<u8>(at32(o, a & ~3u) >> (8 * (a & 3))); }
// Packs a point as the GPU and GTE do, y in the upper half. The casts to 16 bits keep a negative x
// from spilling into y: xy(120, -100) is 0xFF9C0078.
constexpr u32 xy(i32 x, i32 y) { return (static_cast<u32>(static_cast<u16>(y)) << 16) | static_cast<u16>(x); }
// A packet takes 0x28 bytes: one tag word and nine words of a shaded, textured triangle. The 9 is
// the length in the top byte of the tags checked below.
u32 packet(int n) { return k_packets + 0x28u * static_cast<u32>(n); }
u32 entry_of(u32 index) { return k_ot + 4 * index; }

// FLAG after the projection of the mesh's first triangle, on a GTE of its own.
u32 projection_flag(const Mesh& m) {
    // Starts from a zeroed CPU state, so the test's own cpu and its GTE registers are left alone.
    CPUState c{};
    caller_gte(c, m);
    const u16 index[3] = {m.strips[0].i0, m.strips[0].i1, m.strips[0].i2};
    for (u32 k = 0; k < 3; ++k) {
        // The upper three bits of a strip index are flags, so the mask leaves the plain vertex
        // number.
        const Vertex& v = m.vertices[index[k] & 0x1FFFu];
        gte_write_data(&c, 2 * k, static_cast<u16>(v.x) | u32{static_cast<u16>(v.y)} << 16);
        gte_write_data(&c, 2 * k + 1, static_cast<u16>(v.z));
    }
    gte_execute(&c, 0x0280030u);  // RTPT (sf = 1)
    return gte_read_ctrl(&c, 31);
}

class StripBuilder : public game_test::GameTest, public ::testing::WithParamInterface<Builder> {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    // The mesh is placed inside the setup callback, so that it belongs to the state a run starts
    // from. Changes to m must therefore be made before this call.
    Snapshot both_ways(const Mesh& m) { return both(GetParam().entry, [&] { place(m, cpu); }); }
    // Emitted packets: the count at 0x32, v0 and a0 past them.
    static void expect_packets(const Snapshot& o, int n) {
        // The count and both registers are checked separately: a0 is the running packet pointer
        // and v0 the returned one, and both must stand n * 0x28 bytes past the first slot.
        EXPECT_EQ(at16(o, k_frame + 0x32), n) << "packets emitted";
        EXPECT_EQ(o.cpu.gpr[V0], packet(n));
        EXPECT_EQ(o.cpu.gpr[A0], packet(n));
    }
    // The ordering-table entry that holds a single packet at index `index`.
    static void expect_linked(const Snapshot& o, u32 index) {
        EXPECT_EQ(at32(o, entry_of(index)), packet(0) & 0x00FFFFFFu) << "entry " << index;
        // A packet inserted into an empty entry takes over that entry's old link. In the cleared
        // table entry i points to entry i - 1, and entry 0 holds the end mark 0xFFFFFF.
        const u32 old = index == 0 ? 0x00FFFFFFu : entry_of(index - 1) & 0x00FFFFFFu;
        EXPECT_EQ(at32(o, packet(0)), 0x09000000u | old);
    }
};

TEST_P(StripBuilder, NoTrianglesEmitNothingAndRestoreTheCallersRegisters) {
    // The frame's byte 0x37 holds a normalised flag, not the mesh's value: 5 is stored as 1.
    for (u32 substitution : {0u, 5u}) {
        SCOPED_TRACE(substitution);
        Mesh m = square();
        m.triangles = 0;
        m.substitution = substitution;
        const Snapshot o = both_ways(m);
        expect_packets(o, 0);
        EXPECT_EQ(at8(o, k_frame + 0x37), substitution ? 1u : 0u);
        EXPECT_EQ(o.cpu.pc, k_return);
        for (u32 r = S0; r <= S5; ++r) {
            EXPECT_EQ(o.cpu.gpr[r], cpu.gpr[r]) << "register " << r;
            // The frame keeps the caller's sp in word 0 and S0 to S5 in the words after it, so S0
            // is at +4 and S5 at +0x18.
            EXPECT_EQ(at32(o, k_frame + 4 * (r - S0 + 1)), cpu.gpr[r]) << "saved register " << r;
        }
        EXPECT_EQ(o.cpu.gpr[SP], cpu.gpr[SP]);
        EXPECT_EQ(at32(o, k_frame), cpu.gpr[SP]);
        EXPECT_EQ(o.cpu.gpr[RA], k_return);
        // With no triangles even the early texture coordinate write into the first slot must not
        // happen.
        EXPECT_EQ(at32(o, packet(0) + 0x0C), 0u);
    }
}

// The square's strip: (0, 1, 2), then vertex 3 with the pivot, drawn as (2, 1, 3).
TEST_P(StripBuilder, TheSquaresStripGivesTwoPacketsInOneEntry) {
    const Snapshot o = both_ways(square());
    expect_packets(o, 2);
    const u32 index = 285;  // (1200 >> 2) - 15
    // Insertion is at the head: the entry points to the second packet, that one to the first, and
    // the first to entry 284. The GPU thus meets the later triangle before the earlier one.
    EXPECT_EQ(at32(o, entry_of(index)), packet(1) & 0x00FFFFFFu);
    EXPECT_EQ(at32(o, packet(1)), 0x09000000u | (packet(0) & 0x00FFFFFFu));
    EXPECT_EQ(at32(o, packet(0)), 0x09000000u | (entry_of(index - 1) & 0x00FFFFFFu));
    struct P {
        u32 xy[3];
        u16 uv[3];
    };
    // Screen positions follow from the square's corners at 100 units from the axis and depth 400,
    // which project to 50 pixels around (160, 120). Texture coordinates have v in the upper byte,
    // so 0x3F00 is u = 0, v = 63.
    const P want[] = {
        {{xy(110, 70), xy(210, 70), xy(110, 170)}, {0x0000, 0x003F, 0x3F00}},
        {{xy(110, 170), xy(210, 70), xy(210, 170)}, {0x3F00, 0x003F, 0x3F3F}},
    };
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const u32 p = packet(n);
        // The first colour shares its word with the GPU command 0x34, a shaded and textured
        // triangle; the other two colour words have no command byte.
        EXPECT_EQ(at32(o, p + 0x04), 0x34808080u);
        EXPECT_EQ(at32(o, p + 0x10), 0x00808080u);
        EXPECT_EQ(at32(o, p + 0x1C), 0x00808080u);
        for (u32 v = 0; v < 3; ++v) {
            // Vertices repeat every 0x0C bytes: positions at 0x08, 0x14 and 0x20, texture
            // coordinates at 0x0C, 0x18 and 0x24. The upper halves beside the coordinates carry
            // the CLUT, the texture page and, for the third, nothing.
            EXPECT_EQ(at32(o, p + 0x08 + 0x0C * v), want[n].xy[v]) << "vertex " << v;
            EXPECT_EQ(at16(o, p + 0x0C + 0x0C * v), want[n].uv[v]) << "vertex " << v;
        }
        EXPECT_EQ(at16(o, p + 0x0E), 0x0000u) << "CLUT";
        EXPECT_EQ(at16(o, p + 0x1A), 0x011Fu) << "texture page";
        EXPECT_EQ(at16(o, p + 0x26), 0u) << "not written";
    }
}

// Back faces and GTE errors drop a triangle; what it wrote before the drop stays in the slot.
TEST_P(StripBuilder, DroppedTrianglesLeaveOnlyTheirEarlyWrites) {
    struct C {
        const char* what;
        u16 i0, i1, i2;
        i32 trz;
        int packets;
        bool wrote_18, wrote_1a;
    };
    // Facing is the sign of MAC0. The square's (0, 1, 2) projects to (110, 70), (210, 70), (110,
    // 170) and gives +10000, a front face; swapping two indices negates it. Reversed winding
    // accepts the opposite sign, and the double-sided bit accepts both. A projection error drops
    // the triangle before its texture page is written, a facing test only afterwards.
    const C cases[] = {
        {"a back face", 0, 2, 1, 0, 0, true, true},
        {"a front face with reversed winding", 0 | k_reversed, 1, 2, 0, 0, true, true},
        {"a back face with reversed winding", 0 | k_reversed, 2, 1, 0, 1, true, true},
        {"a double-sided back face (bit 13 of the third index)", 0, 2, 1 | k_double, 0, 1, true, true},
        {"a double-sided back face (bit 13 of the second index)", 0, 2 | k_double, 1, 0, 1, true, true},
        {"behind the eye: SZ3 saturates", 0, 1, 2, -1000, 0, true, false},
        {"a front face", 0, 1, 2, 0, 1, true, true},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh m = square();
        m.strips[0].i0 = c.i0;
        m.strips[0].i1 = c.i1;
        m.strips[0].i2 = c.i2;
        // Without the continuation the strip is a single triangle, so whatever lies in slot 0
        // comes from this one.
        m.strips[0].more.clear();
        m.triangles = 1;
        m.trz = c.trz;
        const Snapshot o = both_ways(m);
        expect_packets(o, c.packets);
        EXPECT_EQ(at16(o, packet(0) + 0x0C), 0x0000u);
        EXPECT_EQ(at16(o, packet(0) + 0x18), c.wrote_18 ? 0x003Fu : 0u);
        EXPECT_EQ(at16(o, packet(0) + 0x1A), c.wrote_1a ? 0x011Fu : 0u);
        // Position and third texture coordinate belong to the late writes. The third coordinate of
        // the square is 0x3F00, so a zero here shows that a dropped triangle did not reach them.
        if (c.packets == 0) {
            EXPECT_EQ(at32(o, packet(0) + 0x08), 0u) << "no screen position stored";
            EXPECT_EQ(at16(o, packet(0) + 0x24), 0u);
        }
    }
    // A degenerate triangle (MAC0 = 0) passes only with reversed winding.
    for (u16 flags : {u16{0}, static_cast<u16>(k_reversed)}) {
        Mesh m = square();
        m.vertices[2] = {300, -100, 400};  // on the line through 0 and 1
        m.strips[0].i0 = static_cast<u16>(0 | flags);
        m.strips[0].more.clear();
        m.triangles = 1;
        const Snapshot o = both_ways(m);
        expect_packets(o, flags ? 1 : 0);
    }
}

// FLAG bits 12 (IR0), 13 and 14 (SY2, SX2) and 17 (divide overflow) do not drop a triangle.
TEST_P(StripBuilder, ScreenAndDivideSaturationDoNotDrop) {
    struct C {
        const char* what;
        int vertex;
        Vertex v;
        u32 dqb;
        u32 bit;
    };
    // A y or x of 2500 at depth 400 projects 1250 pixels from the centre, past the limit of 1023.
    // At depth 90 the projection distance of 200 is at least twice the depth, which overflows the
    // divide. For IR0, the DQB value 0x02000000 alone contributes 0x2000, above the limit of
    // 0x1000.
    const C cases[] = {
        {"IR0", 0, {-100, -100, 400}, 0x02000000u, 12},
        {"SY2", 2, {-100, 2500, 400}, 0x00800000u, 13},
        {"SX2", 1, {2500, -100, 400}, 0x00800000u, 14},
        {"divide overflow", 0, {-10, -10, 90}, 0x00800000u, 17},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh m = square();
        m.vertices[c.vertex] = c.v;
        m.dqb = c.dqb;
        m.strips[0].more.clear();
        m.triangles = 1;
        // Bit 31 is masked off because the GTE sets it as a summary for bits 13, 14 and 17 but not
        // for 12. Since those three still draw, a builder that tested bit 31 alone would fail
        // here.
        EXPECT_EQ(projection_flag(m) & 0x7FFFFFFFu, 1u << c.bit) << "the projection sets only this bit";
        const Snapshot o = both_ways(m);
        expect_packets(o, 1);
    }
}

// A continuation is tested against the FLAG of its own vertex's projection only.
TEST_P(StripBuilder, AContinuationIsTestedOnItsOwnProjection) {
    struct C {
        const char* what;
        int bad;     // the vertex behind the eye
        int packets;
        u32 xy1;     // the first packet's second vertex
    };
    const C cases[] = {
        {"the header's vertex 1: the header dropped, the continuation (1, 2, 3) drawn", 1, 1, xy(110, 170)},
        {"the new vertex 3: the header drawn, the continuation dropped", 3, 1, xy(210, 70)},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh m = square();
        // A depth of -400 puts the vertex behind the eye, so its projection saturates SZ3 and
        // raises an error bit.
        m.vertices[c.bad].z = -400;
        m.strips[0].more = {more(3, k_double, 0x3F3F)};  // no pivot: (1, 2, 3), either way round
        const Snapshot o = both_ways(m);
        expect_packets(o, c.packets);
        // One packet is drawn in both cases, so the count cannot tell which triangle it is. The
        // second vertex can: vertex 2 at (110, 170) for the continuation, vertex 1 at (210, 70)
        // for the header.
        EXPECT_EQ(at32(o, packet(0) + 0x14), c.xy1);
    }
}

// The two kinds of routine limit the index at different points. The first subtracts the near
// depth, shifts, subtracts 15 and then limits to 1..509: 1200 unshifted is 1185, hence 509. The
// variant subtracts its offset, shifts, limits to 509 and only then takes off 15 if the bias is
// set: 1200 becomes 509, then 494. Shift counts use their low five bits, so 33 acts as 1: (300 >>
// 1) - 15 = 135.
TEST_P(StripBuilder, TheDepthGivesTheOrderingTableIndex) {
    struct C {
        const char* what;
        i16 z[3];
        i16 near_depth;
        u16 far_depth;       // the first routine: shift (far - near) >> 9
        i32 offset;
        u32 shift, bias;     // the variant
        u32 index;
    };
    // OTZ * 4 is the sum of the three depths, rounded down to a multiple of 4.
    const C first[] = {
        {"nearer than the near depth", {400, 400, 400}, 2000, 2000 + 0x400, 0, 0, 0, 1},
        {"shift 2", {400, 400, 400}, 0, 0x400, 0, 0, 0, 285},
        {"a shift of 32 is 0", {100, 100, 100}, 0, 32 << 9, 0, 0, 0, 285},
        {"a shift of 33 is 1", {100, 100, 100}, 0, 33 << 9, 0, 0, 0, 135},
        {"508 stays", {175, 175, 175}, 1, 1 + 0x100, 0, 0, 0, 508},
        {"509", {175, 175, 175}, 0, 0x100, 0, 0, 0, 509},
        {"beyond 509", {400, 400, 400}, 0, 0x100, 0, 0, 0, 509},
    };
    const C variant[] = {
        {"below 0 without the bias", {400, 400, 400}, 0, 0, 2000, 2, 0, 0},
        {"below 0 with the bias", {400, 400, 400}, 0, 0, 2000, 2, 1, 1},
        {"shift 2", {400, 400, 400}, 0, 0, 0, 2, 0, 300},
        {"shift 2 with the bias", {400, 400, 400}, 0, 0, 0, 2, 1, 285},
        {"a shift of 34 is 2", {400, 400, 400}, 0, 0, 0, 34, 0, 300},
        {"509 without the bias", {400, 400, 400}, 0, 0, 0, 0, 0, 509},
        {"494 with it", {400, 400, 400}, 0, 0, 0, 0, 1, 494},
        {"the offset", {400, 400, 400}, 0, 0, 200, 1, 0, 500},
    };
    const bool v = GetParam().variant;
    for (const C& c : v ? std::vector<C>(std::begin(variant), std::end(variant)) : std::vector<C>(std::begin(first), std::end(first))) {
        SCOPED_TRACE(c.what);
        Mesh m = square();
        for (int k = 0; k < 3; ++k) {
            // Scaling x and y with the depth keeps the triangle's place on screen and its facing:
            // at depth 100, x = -100 becomes -25 and still projects to 110. The old depth must be
            // read before z is overwritten below.
            const i32 s = m.vertices[k].z;
            m.vertices[k].x = static_cast<i16>(m.vertices[k].x * c.z[k] / s);
            m.vertices[k].y = static_cast<i16>(m.vertices[k].y * c.z[k] / s);
            m.vertices[k].z = c.z[k];
        }
        m.strips[0].more.clear();
        m.triangles = 1;
        m.near_depth = c.near_depth;
        m.far_depth = c.far_depth;
        m.depth_offset = c.offset;
        m.shift = c.shift;
        m.bias = c.bias;
        const Snapshot o = both_ways(m);
        expect_packets(o, 1);
        expect_linked(o, c.index);
    }
}

// The channels are not masked apart after scaling, so bits cross from one to the next. Green 0x01
// is 0x100 in the word; halved it is 0x80, which lands in red.
TEST_P(StripBuilder, TheColourScaleKeepsEveryBitOfItsProducts) {
    struct C {
        const char* what;
        u8 scale;
        u32 colour, want;
    };
    const C cases[] = {
        {"0x80 keeps the colour", 0x80, 0x12345678u, 0x12345678u},
        {"0 clears the channels, keeping bits 24-31", 0x00, 0xAB123456u, 0xAB000000u},
        {"a half", 0x40, 0x00804020u, 0x00402010u},
        {"green 0x01 at 0x40 sets bit 7 of red", 0x40, 0x00000100u, 0x00000080u},
        {"red 0xFF at 0xFF carries into green", 0xFF, 0x000000FFu, 0x000001FEu},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh m = square();
        m.colours = {c.colour, c.colour, c.colour, c.colour};
        m.scale = c.scale;
        m.strips[0].more.clear();
        m.triangles = 1;
        const Snapshot o = both_ways(m);
        expect_packets(o, 1);
        const u32 want = GetParam().variant ? c.colour : c.want;  // the variant does not scale
        // Bits 24-31 of the first vertex's colour give way to the command byte. The other two
        // colour words keep theirs, which is where the 0xAB case shows.
        EXPECT_EQ(at32(o, packet(0) + 0x04), 0x34000000u | (want & 0x00FFFFFFu));
        EXPECT_EQ(at32(o, packet(0) + 0x10), want);
        EXPECT_EQ(at32(o, packet(0) + 0x1C), want);
    }
}

TEST_P(StripBuilder, ColoursBelow40AreTakenFromTheTable) {
    struct C {
        const char* what;
        u32 enable;
        u8 no_substitution;
        bool substituted;
    };
    const C cases[] = {
        {"enabled", 7, 0, true},
        {"disabled by the record", 0, 0, false},
        {"disabled by the frame's byte 0x36", 7, 1, false},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh m = square();
        // Vertex 0 names entry 5, vertex 1 entry 39, vertex 2 is 40 (no entry) and vertex 3
        // (the continuation's) entry 3; 0x00010000 is far above 40.
        m.colours = {0xAA000005u, 0xBB000027u, 0xCC000028u, 0xDD000003u};
        m.substitution = c.enable;
        m.no_substitution = c.no_substitution;
        // The top byte 0xEE must not appear in a packet, because a substituted colour keeps the
        // vertex's own upper byte. Entry 5 is 0xEE050605, so vertex 0 with 0xAA000005 gets
        // 0xAA050605 before the command byte goes in.
        for (u32 k = 0; k < 40; ++k) m.table.push_back(0xEE000000u | (0x010101u * k + 0x000100u));
        const Snapshot o = both_ways(m);
        expect_packets(o, 2);
        EXPECT_EQ(at8(o, k_frame + 0x37), c.enable ? 1u : 0u);
        const auto pick = [&](u32 colour, u32 k) { return c.substituted ? (colour & 0xFF000000u) | (m.table[k] & 0x00FFFFFFu) : colour; };
        EXPECT_EQ(at32(o, packet(0) + 0x04), 0x34000000u | (pick(0xAA000005u, 5) & 0x00FFFFFFu));
        EXPECT_EQ(at32(o, packet(0) + 0x10), pick(0xBB000027u, 39));
        EXPECT_EQ(at32(o, packet(0) + 0x1C), 0xCC000028u);
        // In the second packet, drawn as (2, 1, 3), the new vertex is the third, so its colour is
        // at 0x1C.
        EXPECT_EQ(at32(o, packet(1) + 0x1C), pick(0xDD000003u, 3)) << "the continuation's new vertex";
    }
    Mesh m = square();
    // The low byte is 0, which taken by itself would name entry 0. The colour must stay as it is
    // because the comparison covers all 24 bits.
    m.colours = {0x00010000u, 0x00010000u, 0x00010000u, 0x00010000u};
    m.substitution = 1;
    const Snapshot o = both_ways(m);
    EXPECT_EQ(at32(o, packet(0) + 0x10), 0x00010000u) << "low 24 bits of 40 or more";
}

// Beyond the depth-cue start the colours are the cue's (DPCT), and the fog level may step the
// CLUT by up to 15.
TEST_P(StripBuilder, TheDepthCueTakesTheColoursAndStepsTheClut) {
    struct C {
        const char* what;
        u16 cue_start;
        u8 fog;
        i16 z;
        bool cued;
        u16 clut;
    };
    // The depth here is the sum of the three, 1200 for z = 400, and a sum equal to the start is
    // not beyond it. The expected steps fit one per 128 units past the start: 200 gives 1, 1200
    // gives 9, and 3000 would give 23 but stops at 15.
    const C cases[] = {
        {"before the start", 1200, 1, 400, false, 0x0100},
        {"beyond it, no fog step", 1000, 0, 400, true, 0x0100},
        {"beyond it by 200: step 1", 1000, 1, 400, true, 0x0101},
        {"by 1200: step 9", 0, 1, 400, true, 0x0109},
        {"by 3000: step 15 at most", 0, 1, 1000, true, 0x010F},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh m = square();
        for (Vertex& v : m.vertices) v.z = c.z;
        m.colours = {0x00F0F0F0u, 0x00806040u, 0x00204080u, 0x00808080u};
        m.strips[0].clut = 0x0100;
        m.strips[0].more.clear();
        m.triangles = 1;
        m.cue_start = c.cue_start;
        m.fog_clut = c.fog;
        m.fc[0] = 0x100;
        const Snapshot o = both_ways(m);
        expect_packets(o, 1);
        EXPECT_EQ(at16(o, packet(0) + 0x0E), c.clut);
        if (c.cued) {
            // Registers 21 and 22 are the second and third entries of the GTE colour FIFO. They
            // still hold this triangle's DPCT results because it is the only one in the mesh.
            EXPECT_EQ(at32(o, packet(0) + 0x10), o.cpu.cop2_data[21]);
            EXPECT_EQ(at32(o, packet(0) + 0x1C), o.cpu.cop2_data[22]);
            // Guards against a cue that leaves the colour as it was, in which case the comparison
            // with the FIFO would prove little.
            EXPECT_NE(at32(o, packet(0) + 0x10), 0x00806040u);
        } else {
            EXPECT_EQ(at32(o, packet(0) + 0x10), 0x00806040u);
        }
    }
}

// The builder's name becomes the suffix of the test name, so the names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Builders, StripBuilder, ::testing::ValuesIn(k_builders),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The copy behind the print ----

class PrintedStripBuilder : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
};

TEST_F(PrintedStripBuilder, ItsEntryPrintsBeforeTouchingTheScratchpadAndBuildsOnReturn) {
    std::vector<u32> printed;
    std::vector<u32> frame_word0;
    // Replaces the print routine and records its argument and the frame's first word, where the
    // builder would save sp. The generated and the interpreted run both come through here, hence
    // two values in each list.
    stand_in(0x80017398u, [&](CPUState& c) {
        printed.push_back(c.gpr[A0]);
        frame_word0.push_back(psx_read_word(k_frame));
        c.gpr[A0] = k_packets;  // the builder's slot, as the print leaves a0
    });
    const Mesh m = square();
    const Snapshot o = both(0x800147B4u, [&] { place(m, cpu); }, 0x800147C4u);
    EXPECT_EQ(printed, (std::vector<u32>{0x800A54E0u, 0x800A54E0u}));
    EXPECT_EQ(frame_word0, (std::vector<u32>{0u, 0u})) << "nothing saved before the print";
    EXPECT_EQ(o.cpu.pc, 0x800147C4u);
    EXPECT_EQ(o.cpu.gpr[RA], 0x800147C4u);
    // A finished build of the square would leave 2 here, so this run ended before the builder
    // stored its count.
    EXPECT_EQ(at16(o, k_frame + 0x32), 0xEEEEu);
    // The builder then runs with ra = 0x800147C4, where it returns to.
    const Snapshot b = both(0x800147C4u, [&] {
        place(m, cpu);
        cpu.gpr[RA] = 0x800147C4u;
    }, 0x800147C4u);
    EXPECT_EQ(b.cpu.pc, 0x800147C4u);
    // The return address equals the start address, so pc alone cannot show that the builder ran.
    // The slot pointer moved past two packets does.
    EXPECT_EQ(b.cpu.gpr[V0], packet(2));
}

// ---- End to end: the packets sent from the ordering table to the GPU ----

class StripDraw : public game_test::GameTest {
protected:
    StripDraw() {
        // Set in the constructor, so the flag is already in place when GameTest::SetUp runs.
        real_devices_ = true;
        gr_set_backend(0);  // the software back end
    }
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        sw_renderer_set_scale(1);
    }
    // VRAM is 1024 pixels of 16 bits per row; at scale 1 screen coordinates index it directly.
    u16 pixel(int x, int y) const { return vram[y * 1024 + x]; }
    // Walks the ordering table from its last entry by DMA and lets the GPU draw.
    void draw() {
        // Fills the 64 by 256 texels of the page that 0x011F selects: base (960, 256), direct
        // 15-bit colour, so no CLUT is needed. With vertex colours of 0x80 the texel passes
        // unchanged and a drawn pixel reads 0x001F.
        for (int y = 256; y < 512; ++y)
            for (int x = 960; x < 1024; ++x) vram[y * 1024 + x] = 0x001F;
        // Turns the display on, then sets the drawing area to (0, 0)..(319, 239) and the drawing
        // offset to 0, so packet coordinates are VRAM coordinates.
        psx_write_word(0x1F801814u, 0x03000000u);
        psx_write_word(0x1F801810u, 0xE3000000u);
        psx_write_word(0x1F801810u, 0xE4000000u | (239u << 10) | 319u);
        psx_write_word(0x1F801810u, 0xE5000000u);
        // Enables DMA channel 2, the GPU's, in the control register and keeps the other channels'
        // bits.
        psx_write_word(0x1F8010F0u, psx_read_word(0x1F8010F0u) | 0x800u);
        // The links run towards lower indices, so the walk has to start at the highest entry to
        // pass through the whole table.
        psx_write_word(0x1F8010A0u, k_ot + 4 * (k_ot_entries - 1));
        psx_write_word(0x1F8010A4u, 0);
        psx_cycles_set_device_timing(nullptr);
        // Starts the channel in linked-list mode from RAM to the GPU. Bit 24 stays set while the
        // transfer is busy; the loop below polls it, with at most 100 rounds so that a stuck walk
        // ends in a failed check.
        psx_write_word(0x1F8010A8u, 0x01000401u);
        for (int n = 0; n < 100 && (psx_read_word(0x1F8010A8u) & 0x01000000u); ++n) {
            psx_advance_cycles(10000);
            psx_devices_service_to_now();
        }
        // The software renderer must finish its pending work before VRAM is read.
        sw_renderer_sync();
        EXPECT_EQ(psx_read_word(0x1F8010A8u) & 0x01000000u, 0u) << "the walk has ended";
    }
    // Samples every seventh pixel and stays 3 pixels inside the edges, so the edge rules of the
    // rasteriser do not matter.
    void expect_inside(int x0, int y0, int x1, int y1) {
        for (int y = y0 + 3; y < y1 - 3; y += 7)
            for (int x = x0 + 3; x < x1 - 3; x += 7) EXPECT_EQ(pixel(x, y), 0x001Fu) << "inside at " << x << ", " << y;
    }
};

// Two strips: the square (110..210, 70..170) by a pivot, and (230..290, 70..130) by a
// continuation with reversed winding.
TEST_F(StripDraw, AMeshOfTwoStripsIsDrawn) {
    Mesh m = square();
    m.vertices.insert(m.vertices.end(), {{140, -100, 400}, {260, -100, 400}, {140, 20, 400}, {260, 20, 400}});
    m.colours.insert(m.colours.end(), 4, 0x00808080u);
    // The continuation has no pivot and forms (5, 6, 7), which winds the other way round from (4,
    // 5, 6); without the reversed flag it would be dropped as a back face.
    m.strips.push_back({4, 5, 6, 0x0000, 0x0000, 0x003F, 0x011F, 0x3F00, {more(7, k_reversed, 0x3F3F)}});
    // The count covers the whole mesh, two triangles in each of the two strips.
    m.triangles = 4;
    const Snapshot o = both(0x80014C28u, [&] { place(m, cpu); });
    ASSERT_EQ(o.cpu.gpr[V0], packet(4));
    run(true, 0x80014C28u);
    draw();
    expect_inside(110, 70, 210, 170);
    expect_inside(230, 70, 290, 130);
    // The samples lie outside both squares: above and left, between them, right of the second, and
    // below each.
    for (const auto& p : {std::pair{100, 60}, {220, 100}, {300, 100}, {260, 150}, {160, 180}})
        EXPECT_EQ(pixel(p.first, p.second), 0u) << "outside at " << p.first << ", " << p.second;
}

// A model of three nodes (N with its sibling S and its child C) transformed by the node
// transformer's second copy into one vertex array, which the builder then draws: N's two
// vertices and S's two make the square, C's three a triangle beside it.
TEST_F(StripDraw, AThreeNodeModelTransformedAndDrawn) {
    using namespace node_fixture;
    Case c;
    c.translation = {0, 0, 400 * k_one};
    c.nodes = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 150, 0, 0}};
    c.nodes[0].vertices = {{-100, -100, 0}, {100, -100, 0}};
    c.nodes[1].vertices = {{-100, 100, 0}, {100, 100, 0}};
    c.nodes[2].vertices = {{-30, -100, 0}, {30, -100, 0}, {-30, 0, 0}};
    c.nodes[0].sibling = 1;
    c.nodes[0].child = 2;
    Mesh m = square();
    // The positions come from the transformer's output, while indices, colours and texture data
    // still come from this mesh.
    m.vertices.clear();
    m.colours.insert(m.colours.end(), 3, 0x00808080u);
    m.strips.push_back({4, 5, 6, 0x0000, 0x0000, 0x003F, 0x011F, 0x3F00, {}});
    m.triangles = 3;
    const auto setup = [&] {
        place(k_copies[1], c, cpu);
        place(m, cpu);
        // Must follow place(m, cpu), which sets up the mesh record whose vertex pointer is
        // replaced here.
        psx_write_word(k_mesh + 0x2C, k_out);  // the transformed vertices
    };
    // The transformer, then the builder with the GTE as its caller sets it.
    const auto model = [&](bool generated) {
        // Placing the mesh left the packet slot in a0, but the transformer takes the node there,
        // so the slot is kept and put back for the builder.
        const u32 slot = cpu.gpr[4];
        cpu.gpr[4] = node_at(0);
        cpu.gpr[5] = k_parent;
        cpu.gpr[6] = k_pointers;
        cpu.gpr[7] = k_context;
        run(generated, k_copies[1].transform);
        // The transformer uses the GTE itself, so the builder's projection state has to be loaded
        // after it.
        caller_gte(cpu, m);
        cpu.gpr[4] = slot;
        cpu.gpr[5] = k_table;
        cpu.gpr[6] = k_mesh;
        cpu.gpr[7] = k_ot;
        cpu.gpr[31] = k_return;
        return run(generated, 0x80014C28u);
    };
    fresh(setup);
    const Snapshot g = model(true);
    fresh(setup);
    const Snapshot in = model(false);
    expect_same(g, in);
    ASSERT_EQ(g.cpu.gpr[V0], packet(3));
    // Output vertices take 8 bytes and C's follow the four of N and S. Its x of -30 moved by 150
    // gives 120.
    EXPECT_EQ(at32(g, k_out + 8 * 4), xy(120, -100)) << "C's first vertex, at N + (150, 0, 0)";
    // The last run was the interpreted one, so the generated code runs once more from a fresh
    // state and the GPU draws its packets.
    fresh(setup);
    model(true);
    draw();
    expect_inside(110, 70, 210, 170);
    EXPECT_EQ(pixel(225, 80), 0x001Fu) << "inside C's triangle (220, 70), (250, 70), (220, 120)";
    EXPECT_EQ(pixel(245, 110), 0u) << "beside it";
}

}  // namespace

}  // namespace game_strip_builder_test
