// The triangle subdivider 0x80010000 with its alias entries and epilogue, the triangle screen
// test 0x80010BDC and the depth key and packet writer 0x80010AFC/0x80010B50, each run generated
// and interpreted from one snapshot; then a near triangle of the world face builder split and
// drawn on the software back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/test/ot_draw.h"
#include "generated/game/test/triangle_fixture.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/include/psx_game_call.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "tools/recompiler/form_recorder.h"

void func_80010000(CPUState* cpu);
void func_80010060(CPUState* cpu);
void R_func_80010000(CPUState* cpu);
void R_func_80010060(CPUState* cpu);

namespace game_triangle_subdivider_test {

namespace {

using game_test::peek32;
using game_test::poke16;
using game_test::poke32;
using game_test::Snapshot;
using game_test::WorldLevel;
using namespace triangle_fixture;

enum : u32 { AT = 1, V0 = 2, A0 = 4, A1 = 5, A2 = 6, A3 = 7, T0 = 8, T1 = 9, T2 = 10, T4 = 12, T5 = 13, T7 = 15,
             S5 = 21, SP = 29, RA = 31 };

u32 at32(const Snapshot& o, u32 a) { return game_test::snap32(o.ram, o.scratch, a); }
u16 at16(const Snapshot& o, u32 a) { return game_test::snap16(o.ram, o.scratch, a); }
u8 at8(const Snapshot& o, u32 a) { return u8(at32(o, a & ~3u) >> (8 * (a & 3))); }

class Triangles : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
};

// ---- The screen test ----

TEST_F(Triangles, ScreenTestCases) {
    struct Case {
        const char* name;
        u32 p[3];
        u16 width = 320;
        u32 v0;
        u32 shared = 0;  // on a reject: the outcode bits all three share
    };
    const Case cases[] = {
        {"x = 0 and y = 0 inside", {xy(0, 0), xy(-5, -7), xy(-9, 300)}, 320, 1},
        {"x = width outside: all right", {xy(320, 10), xy(400, 20), xy(330, 239)}, 320, 0, 2},
        {"y = height outside: all below", {xy(10, 240), xy(319, 250), xy(0, 241)}, 320, 0, 8},
        {"x 0x8000 negative: all left", {0x00108000u, 0x00208000u, 0x0030FFFFu}, 320, 0, 1},
        {"y 0x8000 negative: all above", {0x8000000Au, 0xFFFF0014u, 0x80000000u}, 320, 0, 4},
        {"beyond three edges: kept", {xy(-5, 10), xy(330, 10), xy(10, -5)}, 320, 1},
        {"two left, one right: kept", {xy(-5, 10), xy(-5, 20), xy(330, 10)}, 320, 1},
        {"only slot 2 inside", {xy(-5, 10), xy(330, 10), xy(10, 10)}, 320, 1},
        {"only slot 1 inside", {xy(-5, 10), xy(319, 239), xy(10, 400)}, 320, 1},
        {"width 0: every x >= 0 outside", {xy(0, 10), xy(5, 10), xy(100, 10)}, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Snapshot o = both(k_screen_test, [&] {
            scratch_words(0, c.width, 240);
            for (u32 k = 0; k < 3; ++k) poke32(k_record + subdiv::screen(k), c.p[k]);
            cpu.gpr[A0] = k_record;
            cpu.gpr[S5] = 0x1F800000u;
        });
        EXPECT_EQ(o.cpu.gpr[V0], c.v0);
        EXPECT_EQ(o.cpu.pc, k_return);
        EXPECT_EQ(o.cpu.gpr[14], c.width) << "t6: the clip width";
        EXPECT_EQ(o.cpu.gpr[25], 240u) << "t9: the clip height";
        if (c.v0 == 0) {
            EXPECT_EQ(o.cpu.gpr[T0], c.shared) << "a branch tested after its delay slot adds bits";
        }
    }
    // Slot 0 inside: slots 1 and 2 are not coded, their unpacked halves are left as they are.
    const Snapshot o = both(k_screen_test, [&] {
        scratch_words(0);
        poke32(k_record + subdiv::screen(0), xy(10, 10));
        poke32(k_record + subdiv::screen(1), xy(-5, 600));
        poke32(k_record + subdiv::screen(2), xy(7, -9));
        cpu.gpr[A0] = k_record;
        cpu.gpr[S5] = 0x1F800000u;
    });
    EXPECT_EQ(o.cpu.gpr[V0], 1u);
    EXPECT_EQ(o.cpu.gpr[T1], u32(-5));
    EXPECT_EQ(o.cpu.gpr[T4], 600u);
    EXPECT_EQ(o.cpu.gpr[T5], u32(-9));
    EXPECT_EQ(o.cpu.gpr[T2], 7u << 16);
}

// ---- The depth key and the packet writer ----

TEST_F(Triangles, DepthKeyCases) {
    struct Case {
        u32 a, b, c;
        u32 key;  // 0: no packet
    };
    const Case cases[] = {
        {0, 0, 0, 0},          {5, 0, 0, 0},           {6, 0, 0, 1},          {0, 11, 0, 2},
        {0, 0, 16, 3},         {0, 0, 0xFFFF, 12287},  {0xFFFF, 0xFFFF, 0xFFFF, 16383},
        {10, 20, 5, 4},  // max(a, b) > c: the branch at 0x80010B10 not taken although c != 0
        {20, 10, 5, 4},        {5, 10, 20, 4},         {7, 7, 7, 1},          {1000, 1000, 1000, 250},
    };
    const Vertex v[3] = {{1, 2, 3, 0x1111, 0x00102030u}, {4, 5, 6, 0x2222, 0xAA405060u}, {7, 8, 9, 0x3333, 0xBB708090u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b << ", " << c.c);
        const Snapshot o = both(k_depth_key, [&] {
            scratch_words(0);
            write_record(k_record, v, 0x7C40, 0x002F, 0x36);
            poke32(k_record + subdiv::screen(0), 0x00110022u);
            poke32(k_record + subdiv::screen(1), 0x00330044u);
            poke32(k_record + subdiv::screen(2), 0x00550066u);
            poke32(0x1F80000Cu, 41);
            cpu.gpr[A0] = k_record;
            cpu.gpr[A1] = k_packets;
            cpu.gpr[S5] = 0x1F800000u;
            cpu.gpr[T2] = c.a;
            cpu.gpr[T5] = c.b;
            cpu.gpr[T7] = c.c;
        });
        EXPECT_EQ(o.cpu.pc, k_return);
        if (c.key == 0) {
            EXPECT_EQ(o.cpu.gpr[A1], k_packets);
            EXPECT_EQ(at32(o, 0x1F80000Cu), 41u);
            EXPECT_EQ(at32(o, k_packets), 0u);
            EXPECT_EQ(o.cpu.gpr[T7], (3 * std::max({c.a, c.b, c.c}) + std::min({c.a, c.b, c.c})) >> 4);
            continue;
        }
        const u32 entry = k_ot + (c.key & ~3u);
        EXPECT_EQ(o.cpu.gpr[T7], c.key & ~3u);
        EXPECT_EQ(o.cpu.gpr[A1], k_packets + 0x28);
        EXPECT_EQ(at32(o, 0x1F80000Cu), 42u);
        EXPECT_EQ(at32(o, entry), k_packets & 0xFFFFFFu) << "entry " << (c.key >> 2);
        EXPECT_EQ(at32(o, k_packets), 0x09000000u) << "the tag: nine words, the entry's old link";
        const u32 words[9] = {0x36102030u, 0x00110022u, 0x7C401111u, 0xAA405060u, 0x00330044u,
                              0x002F2222u, 0xBB708090u, 0x00550066u, 0x00003333u};
        for (u32 i = 0; i < 9; ++i) EXPECT_EQ(at32(o, k_packets + 4 + 4 * i), words[i]) << "word " << i + 1;
    }
}

// Two packets of one entry: the later one heads the chain and links to the earlier one.
TEST_F(Triangles, TwoPacketsOfOneEntryChainLatestFirst) {
    const Vertex v[3] = {{0, 0, 1000, 0, 0}, {0, 0, 1000, 0, 0}, {0, 0, 1000, 0, 0}};
    auto keyed = [&] {
        cpu.gpr[A0] = k_record;
        cpu.gpr[S5] = 0x1F800000u;
        cpu.gpr[T2] = cpu.gpr[T5] = cpu.gpr[T7] = 1000;
    };
    const Snapshot first = both(k_depth_key, [&] {
        scratch_words(0);
        write_record(k_record, v, 0, 0, 0x34);
        keyed();
        cpu.gpr[A1] = k_packets;
    });
    const Snapshot second = both(k_depth_key, [&] {
        scratch_words(0);
        write_record(k_record, v, 0, 0, 0x34);
        std::memcpy(memory_get_ram_ptr() + (k_packets & g_psx_ram_mask), first.ram.data() + (k_packets & g_psx_ram_mask), 0x28);
        poke32(k_ot + 248, at32(first, k_ot + 248));
        poke32(0x1F80000Cu, 1);
        keyed();
        cpu.gpr[A1] = first.cpu.gpr[A1];
    });
    EXPECT_EQ(at32(second, k_ot + 248), (k_packets + 0x28) & 0xFFFFFFu);
    EXPECT_EQ(at32(second, k_packets + 0x28), 0x09000000u | (k_packets & 0xFFFFFFu));
    EXPECT_EQ(at32(second, k_packets), 0x09000000u) << "the earlier packet ends the chain";
    EXPECT_EQ(at32(second, 0x1F80000Cu), 2u);
    EXPECT_EQ(second.cpu.gpr[A1], k_packets + 0x50);
}

// The packet writer's loads from the record and its stores into the packet are each tested once
// for the bytes they reach; where those are not all plain memory of one kind the accesses go
// their own ways. A packet is written wherever the cursor points, as the interpreter writes it.
TEST_F(Triangles, PacketsAtTheEdgesOfMemoryAreWrittenAsTheInterpreterWritesThem) {
    const u32 ram_end = 0x80000000u + g_psx_ram_mask + 1;
    struct Case {
        const char* name;
        u32 record, packet;
    };
    const Case cases[] = {
        {"record in RAM, packet in the scratchpad", 0x80120000u, 0x1F800200u},
        {"packet across the end of the scratchpad", k_record, 0x1F8003E8u},
        {"packet across the end of RAM's first mirror", k_record, ram_end - 0x10},
        {"record across the end of the scratchpad", 0x1F8003F0u, k_packets},
    };
    const Vertex v[3] = {{1, 2, 1000, 0x1111, 0x00102030u}, {4, 5, 1000, 0x2222, 0xAA405060u}, {7, 8, 1000, 0x3333, 0xBB708090u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Snapshot o = both(k_depth_key, [&] {
            scratch_words(0);
            write_record(c.record, v, 0x7C40, 0x002F, 0x36);
            cpu.gpr[A0] = c.record;
            cpu.gpr[A1] = c.packet;
            cpu.gpr[S5] = 0x1F800000u;
            cpu.gpr[T2] = cpu.gpr[T5] = cpu.gpr[T7] = 1000;
        });
        EXPECT_EQ(o.cpu.gpr[A1], c.packet + 0x28);
        if (c.packet != 0x1F8003E8u) { EXPECT_EQ(at32(o, k_ot + 248), c.packet & 0xFFFFFFu) << "the entry heads the packet"; }
    }
}

// A packet written over the game's text changes code: the stores go through the bus, which notes
// the text as changed (the dispatcher's kept verdicts then stand no more), however few checks the
// packet's other stores needed.
TEST_F(Triangles, APacketOverTheTextMarksItChanged) {
    const u32 packet = game_test::k_text + 0x20000u;
    const Vertex v[3] = {{1, 2, 1000, 0, 0}, {4, 5, 1000, 0, 0}, {7, 8, 1000, 0, 0}};
    fresh([&] {
        scratch_words(0);
        write_record(k_record, v, 0, 0, 0x34);
        cpu.gpr[A0] = k_record;
        cpu.gpr[A1] = packet;
        cpu.gpr[S5] = 0x1F800000u;
        cpu.gpr[T2] = cpu.gpr[T5] = cpu.gpr[T7] = 1000;
    });
    const DirtyRamTextStamp before = dirty_ram_text_stamp();
    const Snapshot g = run(true, k_depth_key);
    EXPECT_EQ(g.cpu.gpr[A1], packet + 0x28);
    EXPECT_EQ(peek32(packet), 0x09000000u);
    EXPECT_FALSE(dirty_ram_text_stamp() == before);
}

// ---- The subdivider ----

// A triangle whose near vertex is slot 1 (so the rotation makes it A and slot 0's far vertex C):
// A (-3, 5, 600), B (2, -7, 1000), C (40, 30, 1400); Mab (-1, -1, 800), Mca (18, 17, 1000).
constexpr Vertex k_tri[3] = {
    {40, 30, 1400, 0x1010, 0xAA123456u}, {-3, 5, 600, 0x0201, 0xBB0010FFu}, {2, -7, 1000, 0x0402, 0xCCFFF000u}};

class Subdivider : public Triangles {
protected:
    Snapshot split(u32 near_limit, u32 flags, u32 depth, const Vertex (&v)[3] = k_tri) {
        return both(k_subdivider, [&, near_limit, flags, depth] {
            scratch_words(near_limit);
            write_record(k_record, v, 0x7C40, 0x002F, 0x36);
            WorldLevel::camera(cpu);
            arguments(cpu, flags, depth);
        });
    }
    // The subdivider's frame came off and every saved register is back.
    static void expect_returned(const Snapshot& o) {
        EXPECT_EQ(o.cpu.pc, k_return);
        EXPECT_EQ(o.cpu.gpr[SP], 0x801FFF00u);
        for (u32 r : {1u, 16u, 17u, 18u, 19u, 20u, 22u, 23u, 30u})
            EXPECT_EQ(o.cpu.gpr[r], 0x00100000u + 0x100u * r) << "register " << r;
        EXPECT_EQ(o.cpu.gpr[A0], k_record);
        EXPECT_EQ(o.cpu.gpr[V0], o.cpu.gpr[A1]);
        EXPECT_EQ(at32(o, 0x1F800000u), k_space) << "the record space given back";
    }
    static u32 packets(const Snapshot& o) { return at32(o, 0x1F80000Cu); }
};

// No midpoint near (Mab's SZ3 800 is four times the limit 200: not less): three leaves, whose
// records show the split's fields.
TEST_F(Subdivider, ThreeLeavesAndTheirRecords) {
    const Snapshot o = split(200, 2, 2);
    expect_returned(o);
    EXPECT_EQ(packets(o), 3u);
    EXPECT_EQ(o.cpu.gpr[V0], k_packets + 3 * 0x28);
    const u32 c0 = k_space, c1 = k_space + 0x3C, c2 = k_space + 0x78;
    auto xyz = [&](u32 r, u32 k) {
        return std::vector<int>{int16_t(at16(o, r + subdiv::vertex(k))), int16_t(at16(o, r + subdiv::vertex(k) + 2)),
                                int16_t(at16(o, r + subdiv::vertex(k) + 4)), at16(o, r + subdiv::sz(k))};
    };
    using V = std::vector<int>;
    const V a{-3, 5, 600, 600}, b{2, -7, 1000, 1000}, c{40, 30, 1400, 1400}, mab{-1, -1, 800, 800},
        mca{18, 17, 1000, 1000};
    EXPECT_EQ(xyz(c0, 0), a);
    EXPECT_EQ(xyz(c0, 1), mab) << "-3 and 2 give -1";
    EXPECT_EQ(xyz(c0, 2), mca);
    EXPECT_EQ(xyz(c1, 0), mab);
    EXPECT_EQ(xyz(c1, 1), b);
    EXPECT_EQ(xyz(c1, 2), mca);
    EXPECT_EQ(xyz(c2, 0), b);
    EXPECT_EQ(xyz(c2, 1), c);
    EXPECT_EQ(xyz(c2, 2), mca);
    // Midpoint screen positions are their projections; the corners' are copied.
    EXPECT_EQ(at32(o, c0 + subdiv::screen(1)), xy(158, 118));
    EXPECT_EQ(at32(o, c1 + subdiv::screen(2)), xy(178, 137));
    EXPECT_EQ(at32(o, c2 + subdiv::screen(1)), peek32(k_record + subdiv::screen(0)));
    // Texture: Mab u (1 + 2) >> 1 = 1, v (2 + 4) >> 1 = 3; Mca u (0x10 + 1) >> 1, v (0x10 + 2) >> 1.
    EXPECT_EQ(at16(o, c0 + subdiv::uv(1)), 0x0301u);
    EXPECT_EQ(at16(o, c1 + subdiv::uv(0)), 0x0301u);
    EXPECT_EQ(at16(o, c0 + subdiv::uv(2)), 0x0908u);
    EXPECT_EQ(at16(o, c2 + subdiv::uv(0)), 0x0402u);
    // Colours: Mab (255 + 0) >> 1 = 127 red, (0x10 + 0xF0) >> 1 green, (0 + 0xFF) >> 1 blue.
    EXPECT_EQ(at32(o, c0 + subdiv::colour(1)), 0x007F807Fu);
    EXPECT_EQ(at32(o, c0 + subdiv::colour(2)), 0x000922AAu);
    EXPECT_EQ(at32(o, c2 + subdiv::colour(1)) & 0xFFFFFFu, 0x123456u);
    for (u32 r : {c0, c1, c2}) {
        EXPECT_EQ(at8(o, r + subdiv::k_command), 0x36u) << "the input's command byte, not A's colour's top byte";
        EXPECT_EQ(at16(o, r + subdiv::k_clut), 0x7C40u);
        EXPECT_EQ(at16(o, r + subdiv::k_tpage), 0x002Fu);
        EXPECT_EQ(at16(o, r + subdiv::k_depth_key), 0u) << "the pad half is not written";
    }
    // The packets in the order of the children, each with its own depth key's entry.
    EXPECT_EQ(at32(o, k_packets + 0x08), at32(o, c0 + subdiv::screen(0)));
    EXPECT_EQ(at32(o, k_packets + 0x28 + 0x08), at32(o, c1 + subdiv::screen(0)));
    EXPECT_EQ(at32(o, k_packets + 0x50 + 0x14), at32(o, c2 + subdiv::screen(1)));
    EXPECT_EQ(at32(o, k_ot + ((3 * 1000 + 600) >> 4 & ~3u)), k_packets & 0xFFFFFFu) << "child 0: (3 x 1000 + 600) >> 4";
}

// Mab near (800 < 4 x 201): children 0 and 1 are split again while depth remains.
TEST_F(Subdivider, ANearMidpointSplitsAgainWhileDepthRemains) {
    const Snapshot deeper = split(201, 2, 1);
    expect_returned(deeper);
    EXPECT_EQ(packets(deeper), 3u + 3u + 1u);
    const Snapshot leaves = split(201, 2, 0);
    expect_returned(leaves);
    EXPECT_EQ(packets(leaves), 3u) << "a3 = 0: no child is split";
}

TEST_F(Subdivider, AllChildrenRejected) {
    const Vertex far_left[3] = {{-1100, 30, 1400, 0, 0}, {-1000, 5, 600, 0, 0}, {-1200, -7, 1000, 0, 0}};
    const Snapshot o = split(201, 2, 2, far_left);
    expect_returned(o);
    EXPECT_EQ(packets(o), 0u);
    EXPECT_EQ(o.cpu.gpr[V0], k_packets);
    EXPECT_EQ(at32(o, k_packets), 0u);
}

// The rotation table: one near vertex becomes A of the three-way split; two or three near go to
// the four-way split's entries, two near with the far vertex as A.
TEST_F(Subdivider, TheRotationTableForEveryFlagValue) {
    const u32 words[8] = {0x80010060u, 0x80010060u, 0x80010068u, 0x80010508u,
                          0x80010070u, 0x80010510u, 0x80010518u, 0x80010520u};
    const int a_slot[8] = {0, 0, 1, 2, 2, 1, 0, 0};
    for (u32 f = 0; f < 8; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(peek32(k_table + 4 * f), words[f]);
        const Snapshot o = split(0, f, 0);
        expect_returned(o);
        EXPECT_EQ(at16(o, k_space + subdiv::vertex(0)), u16(k_tri[a_slot[f]].x)) << "child 0 starts at A";
        EXPECT_EQ(packets(o), words[f] >= 0x80010508u ? 4u : 3u);
    }
}

// Once the game has started, a call inside a dispatch runs its callee at once and comes back
// into the caller. Where the return's row leads to an alias family, the run goes on as the
// dispatcher's way back does: through the family's first entry, which names itself the last
// entry (the depth key's stand-in notes it at each leaf). One near vertex takes the three-way
// split's family, two the four-way split's function body, whose returns the family's rows take.
TEST_F(Subdivider, AReturnWhoseRowIsAnAliasFamilysNamesItsFirstEntry) {
    struct Case {
        u32 flags, family;
    };
    for (const Case& c : {Case{2, 0x80010060u}, Case{3, 0x80010510u}}) {
        SCOPED_TRACE(c.flags);
        fresh([&] {
            scratch_words(0);
            write_record(k_record, k_tri, 0x7C40, 0x002F, 0x36);
            WorldLevel::camera(cpu);
            arguments(cpu, c.flags, 0);
        });
        std::vector<u32> seen;
        stand_in(0x80010AFCu, [&](CPUState&) { seen.push_back(g_psx_last_fn_entry); });
        const PsxGameDirectState outside = psx_game_direct_state();
        fntrace_restore_game_started(1);
        psx_game_direct_open(0);
        fntrace_record(&cpu, k_subdivider);  // the dispatch trace has seen the stack
        u32 loads = 0;
        const u32 end = advance(true, k_subdivider, k_return, loads);
        psx_game_direct_state_restore(outside);
        fntrace_restore_game_started(0);
        drop_stand_in(0x80010AFCu);
        EXPECT_EQ(end, k_return);
        EXPECT_EQ(seen, std::vector<u32>(c.flags == 2 ? 3 : 4, c.family)) << "not the screen test's accept tail";
    }
}

// ---- The alias family and the epilogue ----

// A frame of the subdivider at sp with its own return address, and the record space in use.
void frame(CPUState& c) {
    c.gpr[SP] = 0x801FFE00u;
    for (u32 i = 0; i < 12; ++i) poke32(0x801FFE00u + 4 * i, 0x00200000u + i);
    poke32(0x801FFE00u, 0x80017000u);  // ra
    c.gpr[S5] = 0x1F800000u;
    poke32(0x1F800000u, k_space + 0xB4);
    c.gpr[A1] = k_packets + 0x50;
}

class AliasFamily : public Triangles {
protected:
    // Runs `fn` resumed at `resume`; returns the cycles it charged.
    u64 resumed(void (*fn)(CPUState*), u32 resume) {
        fresh([&] { frame(cpu); });
        cpu.pc = resume;
        const u64 c0 = psx_get_cycle_count();
        fn(&cpu);
        psx_cyc_batch_flush();
        return psx_get_cycle_count() - c0;
    }
    void expect_epilogue() {
        EXPECT_EQ(cpu.pc, 0x80017000u) << "the reloaded ra";
        EXPECT_EQ(cpu.gpr[V0], k_packets + 0x50);
        EXPECT_EQ(cpu.gpr[SP], 0x801FFE30u);
        EXPECT_EQ(cpu.gpr[AT], 0x0020000Bu);
        EXPECT_EQ(cpu.gpr[A0], 0x00200001u);
        EXPECT_EQ(cpu.gpr[30], 0x0020000Au);
        EXPECT_EQ(peek32(0x1F800000u), k_space);
    }
};

TEST_F(AliasFamily, TheLastBlockRunsThroughTheEpilogueInTheBodyAndFallsThroughInTheFunction) {
    EXPECT_EQ(resumed(func_80010060, 0x800104BCu), 45u);
    expect_epilogue();
    EXPECT_EQ(g_psx_last_fn_entry, 0x80010060u);
    EXPECT_EQ(resumed(func_80010000, 0x800104BCu), 6u + 39u);
    expect_epilogue();
    EXPECT_EQ(g_psx_last_fn_entry, 0x800104CCu) << "the epilogue's own function ran";

    formrec::reset();
    CPUState c{};
    formrec::init_cpu(&c);
    c.pc = 0x800104BCu;
    R_func_80010060(&c);
    EXPECT_EQ(formrec::events_starting_with({"charge"}), std::vector<std::string>{"charge 45"});
    formrec::reset();
    formrec::init_cpu(&c);
    c.pc = 0x800104BCu;
    R_func_80010000(&c);
    const std::vector<std::string> charges = formrec::events_starting_with({"charge"});
    ASSERT_FALSE(charges.empty());
    EXPECT_EQ(charges.front(), "charge 6");
}

// A changed epilogue word: the function body leaves pc at the epilogue for the interpreter.
TEST_F(AliasFamily, AChangedEpilogueIsLeftToTheInterpreter) {
    fresh([&] { frame(cpu); });
    psx_write_word(0x800104CCu, 0x00A01021u ^ 0x1u);
    cpu.pc = 0x800104BCu;
    func_80010000(&cpu);
    EXPECT_EQ(cpu.pc, 0x800104CCu);
    EXPECT_EQ(cpu.gpr[SP], 0x801FFE00u) << "the frame is still on";
}

// Resume words that are no resume point fall to the entry; every resume point leads to the
// first alias entry.
TEST_F(AliasFamily, ResumeWordsAndRows) {
    const auto state = [&] {
        fresh([&] {
            scratch_words(0);
            write_record(k_record, k_tri, 0, 0, 0x34);
            WorldLevel::camera(cpu);
            arguments(cpu, 1, 0);
            cpu.gpr[S5] = 0x1F800000u;
            cpu.gpr[16] = k_space;
        });
    };
    state();
    cpu.pc = 0x80010068u;
    func_80010060(&cpu);
    EXPECT_EQ(cpu.gpr[AT], 0x24u) << "the entry's block, not 0x80010068's";
    EXPECT_EQ(cpu.pc, 0x80010BDCu);
    EXPECT_EQ(cpu.gpr[RA], 0x800103DCu);

    // The function body keeps the cases of the rotation entries, though no row leads there.
    for (const u32 entry : {0x80010060u, 0x80010068u, 0x80010070u}) {
        SCOPED_TRACE(testing::Message() << std::hex << entry);
        state();
        cpu.pc = entry;
        g_psx_last_fn_entry = 0x12345678u;
        func_80010000(&cpu);
        EXPECT_EQ(cpu.gpr[AT], entry == 0x80010060u ? 0x24u : entry == 0x80010068u ? 0x09u : 0x12u)
            << "the rotation entry's block, not the table jump";
        EXPECT_EQ(g_psx_last_fn_entry, 0x12345678u) << "a resumed run leaves the last entry";
        EXPECT_EQ(cpu.pc, 0x80010BDCu);
        EXPECT_EQ(cpu.gpr[RA], 0x800103DCu);
    }

    u32 rows = 0;
    for (u32 i = 0; i < k_psx_game_dispatch_count; ++i) {
        const psx_game_dispatch_entry& e = k_psx_game_dispatch[i];
        if (e.address < 0x80010074u || e.address > 0x800104BCu) continue;
        ++rows;
        EXPECT_EQ(e.resume, e.address);
        EXPECT_EQ(e.fn, &func_80010060) << std::hex << e.address;
        EXPECT_EQ(k_psx_game_code_ranges[e.first_range].length, 0x508u);
    }
    EXPECT_EQ(rows, 22u);
}

// ---- End to end: a near triangle of the world face builder, split and drawn ----

class NearDraw : public Triangles {
protected:
    NearDraw() {
        real_devices_ = true;
        gr_set_backend(0);  // the software back end
    }
    void SetUp() override {
        Triangles::SetUp();
        sw_renderer_set_scale(1);
    }
};

// The square (110..210, 70..170) of two triangles (1, 2, 3) and (3, 2, 4), vertex 1 at depth 600
// on the same screen corner: the first triangle is split in three, the second drawn directly.
TEST_F(NearDraw, TheSplitTriangleDrawsItsWholeArea) {
    const auto level = [&] {
        WorldLevel w;
        w.write();
        w.vertex(1, -30, -30, 600);
        w.vertex(2, 50, -50, 1000);
        w.vertex(3, -50, 50, 1000);
        w.vertex(4, 50, 50, 1000);
        for (u32 i = 1; i <= 4; ++i) w.colour(i, 0x00808080u);
        w.material(0, 0x0000, 0x0000, 0x0020, 0x011F, 0x2000);  // a 15-bit page at (960, 256)
        w.material(1, 0x2000, 0x0000, 0x0020, 0x011F, 0x2020);
        poke32(WorldLevel::k_near_limit, 200);  // 4 x 200: vertex 1 near
        poke32(WorldLevel::k_subdiv_depth, 1);
        w.node(1, WorldLevel::faces);
        WorldLevel::words(WorldLevel::faces, {WorldLevel::record_head(1, 2), WorldLevel::record_ref2(3, 0),
                                              game_test::strip(4 | game_test::k_swap, 1), game_test::k_list_end});
        game_test::chain_ordering_table(WorldLevel::ot, WorldLevel::k_ot_entries);
        WorldLevel::camera(cpu);
        WorldLevel::arguments(cpu);
    };
    const Snapshot o = both(0x80010CF0u, level);
    ASSERT_EQ(o.cpu.gpr[V0], WorldLevel::packets + 4 * 0x28) << "three pieces and the direct triangle";
    run(true, 0x80010CF0u);

    game_test::fill_texture_page(0x001F);
    EXPECT_TRUE(game_test::draw_ordering_table(WorldLevel::ot + 4 * (WorldLevel::k_ot_entries - 1))) << "the walk has ended";
    auto pixel = [&](int x, int y) { return vram[y * 1024 + x]; };
    for (const auto& p : {std::pair{113, 73}, {150, 80}, {200, 73}, {113, 160}, {140, 110}, {177, 137}, {208, 168}})
        EXPECT_EQ(pixel(p.first, p.second), 0x001Fu) << "inside at " << p.first << ", " << p.second;
    for (const auto& p : {std::pair{100, 60}, {220, 180}, {160, 60}, {105, 120}, {215, 120}, {160, 175}})
        EXPECT_EQ(pixel(p.first, p.second), 0u) << "outside the square at " << p.first << ", " << p.second;
}

}  // namespace

}  // namespace game_triangle_subdivider_test
