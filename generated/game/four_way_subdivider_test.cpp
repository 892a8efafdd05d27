// The four-way subdivider 0x80010508 and its alias family, run generated and interpreted from
// one snapshot: through the triangle subdivider's rotation table, and entered at a rotation
// entry inside a subdivider frame with the recursive subdivider stood in, so that each child's
// vertex flags and depth are seen at its call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/test/triangle_fixture.h"
#include "tools/recompiler/form_recorder.h"

void func_80010508(CPUState* cpu);
void func_80010510(CPUState* cpu);
void psx_alias_body_80010508(CPUState* cpu, u32 entry);
void R_func_80010518(CPUState* cpu);
void R_func_80010520(CPUState* cpu);

namespace game_four_way_subdivider_test {

namespace {

using game_test::peek16;
using game_test::peek32;
using game_test::Snapshot;
using game_test::WorldLevel;
using namespace triangle_fixture;

enum : u32 { AT = 1, V0 = 2, A0 = 4, A1 = 5, A2 = 6, A3 = 7, S0 = 16, S2 = 18, S4 = 20, S5 = 21, SP = 29, RA = 31 };

u32 at32(const Snapshot& o, u32 a) { return game_test::snap32(o.ram, o.scratch, a); }
u16 at16(const Snapshot& o, u32 a) { return game_test::snap16(o.ram, o.scratch, a); }
u8 at8(const Snapshot& o, u32 a) { return u8(at32(o, a & ~3u) >> (8 * (a & 3))); }

// Slots 0, 1, 2 of the input; under the rotation codes 0x24 and 0x64 they are A, B and C.
// Mab (-1, -1, 800), Mbc (21, 11, 1200), Mca (18, 17, 1000).
constexpr Vertex k_tri[3] = {
    {-3, 5, 600, 0x0201, 0xAA0010FFu}, {2, -7, 1000, 0x0402, 0xBBFFF000u}, {40, 30, 1400, 0x1010, 0xCC123456u}};

// The children in the output block.
constexpr u32 k_a = k_space, k_b = k_space + 0x3C, k_c = k_space + 0x78, k_centre = k_space + 0xB4;

constexpr u32 k_four_way = 0x80010508u;
constexpr u32 k_frame = 0x801FFE00u;

class FourWay : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    static u32 packets(const Snapshot& o) { return at32(o, 0x1F80000Cu); }
    static std::vector<int> xyz(const Snapshot& o, u32 record, u32 k) {
        return {int16_t(at16(o, record + subdiv::vertex(k))), int16_t(at16(o, record + subdiv::vertex(k) + 2)),
                int16_t(at16(o, record + subdiv::vertex(k) + 4)), at16(o, record + subdiv::sz(k))};
    }
};

// ---- Through the triangle subdivider's table ----

// Slots 1 and 2 near (rotation 0x24), no midpoint near: Mab's SZ3 800 is four times the limit
// 200, which is not nearer. Four leaves whose records show every field of the split.
TEST_F(FourWay, ChildRecordsAndTheirLeaves) {
    const Snapshot o = both(k_subdivider, [&] {
        scratch_words(200);
        write_record(k_record, k_tri, 0x7C40, 0x002F, 0x36);
        WorldLevel::camera(cpu);
        arguments(cpu, 6, 2);
    });
    EXPECT_EQ(o.cpu.pc, k_return);
    EXPECT_EQ(o.cpu.gpr[SP], 0x801FFF00u);
    EXPECT_EQ(o.cpu.gpr[A0], k_record);
    EXPECT_EQ(o.cpu.gpr[AT], 0x00100100u) << "at restored by the epilogue";
    EXPECT_EQ(at32(o, 0x1F800000u), k_space) << "the record space given back";
    EXPECT_EQ(packets(o), 4u);
    EXPECT_EQ(o.cpu.gpr[V0], k_packets + 4 * 0x28);

    using V = std::vector<int>;
    const V a{-3, 5, 600, 600}, b{2, -7, 1000, 1000}, c{40, 30, 1400, 1400}, mab{-1, -1, 800, 800},
        mbc{21, 11, 1200, 1200}, mca{18, 17, 1000, 1000};
    const V want[4][3] = {{a, mab, mca}, {mab, b, mbc}, {mca, mbc, c}, {mca, mab, mbc}};
    const u32 records[4] = {k_a, k_b, k_c, k_centre};
    for (u32 r = 0; r < 4; ++r)
        for (u32 k = 0; k < 3; ++k) EXPECT_EQ(xyz(o, records[r], k), want[r][k]) << "child " << r << " slot " << k;
    // Screen positions: a corner's copied, a midpoint's projected, the same in every child.
    EXPECT_EQ(at32(o, k_a + subdiv::screen(0)), peek32(k_record + subdiv::screen(0)));
    EXPECT_EQ(at32(o, k_c + subdiv::screen(2)), peek32(k_record + subdiv::screen(2)));
    EXPECT_EQ(at32(o, k_a + subdiv::screen(1)), xy(158, 118)) << "Mab: -3 and 2 give -1";
    EXPECT_EQ(at32(o, k_centre + subdiv::screen(0)), xy(178, 137)) << "Mca";
    for (u32 r : {k_b, k_centre}) EXPECT_EQ(at32(o, r + subdiv::screen(r == k_b ? 0 : 1)), xy(158, 118));
    EXPECT_EQ(at32(o, k_b + subdiv::screen(2)), at32(o, k_centre + subdiv::screen(2))) << "Mbc";
    EXPECT_EQ(at32(o, k_c + subdiv::screen(1)), at32(o, k_centre + subdiv::screen(2)));
    // Texture: Mab u (1 + 2) >> 1 = 1, v (2 + 4) >> 1 = 3; Mbc (0x12 >> 1, 0x14 >> 1); Mca (0x11 >> 1, 0x12 >> 1).
    EXPECT_EQ(at16(o, k_a + subdiv::uv(1)), 0x0301u);
    EXPECT_EQ(at16(o, k_centre + subdiv::uv(1)), 0x0301u);
    EXPECT_EQ(at16(o, k_b + subdiv::uv(2)), 0x0A09u);
    EXPECT_EQ(at16(o, k_c + subdiv::uv(0)), 0x0908u);
    EXPECT_EQ(at16(o, k_b + subdiv::uv(1)), 0x0402u);
    // Colours: Mab red (0xFF + 0) >> 1 = 127; top bytes zero; A's whole word in child A.
    EXPECT_EQ(at32(o, k_a + subdiv::colour(1)), 0x007F807Fu);
    EXPECT_EQ(at32(o, k_c + subdiv::colour(1)), 0x0088922Bu) << "Mbc";
    EXPECT_EQ(at32(o, k_centre + subdiv::colour(2)), 0x0088922Bu);
    EXPECT_EQ(at32(o, k_a + subdiv::colour(2)), 0x000922AAu) << "Mca";
    EXPECT_EQ(at32(o, k_c + subdiv::colour(2)), 0xCC123456u) << "C's word as it is";
    EXPECT_EQ(at32(o, k_b + subdiv::colour(1)), 0xBBFFF000u);
    for (u32 r : records) {
        EXPECT_EQ(at8(o, r + subdiv::k_command), 0x36u) << "the input's command byte in every child";
        EXPECT_EQ(at16(o, r + subdiv::k_clut), 0x7C40u);
        EXPECT_EQ(at16(o, r + subdiv::k_tpage), 0x002Fu);
        EXPECT_EQ(at16(o, r + subdiv::k_depth_key), 0u) << "the pad half is not written";
    }
    EXPECT_EQ(at32(o, k_a + subdiv::colour(0)), 0x360010FFu);
    // The packets in the order centre, A, B, C. The centre passes the depths of slots 0, 1, 1:
    // (3 x 1000 + 800) >> 4 = 237, not (3 x 1200 + 800) >> 4 = 275 with its slot 2.
    const u32 keys[4] = {237, 225, 275, 325};
    for (u32 n = 0; n < 4; ++n) {
        EXPECT_EQ(at32(o, k_ot + (keys[n] & ~3u)), (k_packets + 0x28 * n) & 0xFFFFFFu) << "packet " << n;
    }
    EXPECT_EQ(at32(o, k_packets + 0x08), at32(o, k_centre + subdiv::screen(0)));
    EXPECT_EQ(at32(o, k_packets + 0x28 + 0x08), at32(o, k_a + subdiv::screen(0)));
}

// The rotation table's four-way words: the far vertex of two near ones becomes A, and with all
// three near the slots stay as they are.
TEST_F(FourWay, TheRotationTableSendsTwoOrThreeNearHere) {
    struct Case {
        u32 flags;
        int a, b, c;  // input slots of A, B, C
    };
    for (const Case& k : {Case{3, 2, 0, 1}, Case{5, 1, 2, 0}, Case{6, 0, 1, 2}, Case{7, 0, 1, 2}}) {
        SCOPED_TRACE(k.flags);
        const Snapshot o = both(k_subdivider, [&] {
            scratch_words(0);
            write_record(k_record, k_tri, 0, 0, 0x34);
            WorldLevel::camera(cpu);
            arguments(cpu, k.flags, 0);
        });
        EXPECT_EQ(o.cpu.pc, k_return);
        EXPECT_EQ(packets(o), 4u);
        EXPECT_EQ(int16_t(at16(o, k_a + subdiv::vertex(0))), k_tri[k.a].x) << "child A starts at A";
        EXPECT_EQ(int16_t(at16(o, k_b + subdiv::vertex(1))), k_tri[k.b].x) << "B in child B";
        EXPECT_EQ(int16_t(at16(o, k_c + subdiv::vertex(2))), k_tri[k.c].x) << "C in child C";
        for (u32 r : {k_a, k_b, k_c, k_centre})
            EXPECT_EQ(at8(o, r + subdiv::k_command), 0x34u) << "the input's byte 0x33, whatever slot 0 holds";
        EXPECT_EQ(at32(o, k_a + subdiv::colour(0)) & 0xFFFFFFu, k_tri[k.a].colour & 0xFFFFFFu);
    }
}

// Entries 0x80010520 and 0x80010518 make the same children; the first has no branch, so one
// cycle less and no interrupt check before the split.
TEST_F(FourWay, TheLastEntryIsTheThirdWithoutItsBranch) {
    auto run_flags = [&](u32 flags) {
        return both(k_subdivider, [&] {
            scratch_words(200);
            write_record(k_record, k_tri, 0x7C40, 0x002F, 0x36);
            WorldLevel::camera(cpu);
            arguments(cpu, flags, 1);
        });
    };
    const Snapshot all = run_flags(7), two = run_flags(6);
    EXPECT_EQ(all.scratch, two.scratch) << "the same children";
    EXPECT_EQ(all.ram, two.ram) << "the same packets";
    EXPECT_EQ(all.cycles + 1, two.cycles);

    auto first_events = [](void (*fn)(CPUState*)) {
        formrec::reset();
        CPUState c{};
        formrec::init_cpu(&c);
        fn(&c);
        std::vector<std::string> e = formrec::events_starting_with({"charge", "check"});
        e.resize(std::min<size_t>(e.size(), 3));
        return e;
    };
    EXPECT_EQ(first_events(R_func_80010518), (std::vector<std::string>{"charge 2", "check 80010524", "charge 325"}));
    EXPECT_EQ(first_events(R_func_80010520), (std::vector<std::string>{"charge 1", "charge 325", "check 80010BDC"}));
}

// ---- Entered at a rotation entry, the recursive subdivider stood in ----

struct Call {
    u32 child, flags, depth;
    bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << "{+0x" << std::hex << c.child - k_space << ", flags 0x" << c.flags << std::dec << ", depth "
              << int32_t(c.depth) << "}";
}

class FourWayEntered : public FourWay {
protected:
    // The state the triangle subdivider's entry block leaves: its frame at sp (returning to
    // k_return), the record space in s0, four times the near limit in s4, the scratchpad in s5.
    Snapshot enter(u32 entry, u32 flags, u32 depth, u32 near4, const Vertex (&v)[3] = k_tri) {
        return both(entry, [&, flags, depth, near4] {
            scratch_words(0);
            poke32(0x1F800000u, k_space);
            write_record(k_record, v, 0x7C40, 0x002F, 0x34);
            WorldLevel::camera(cpu);
            arguments(cpu, flags, depth);
            for (u32 i = 0; i < 12; ++i) poke32(k_frame + 4 * i, 0x00200000u + i);
            poke32(k_frame, k_return);
            cpu.gpr[SP] = k_frame;
            cpu.gpr[S0] = k_space;
            cpu.gpr[S4] = near4;
            cpu.gpr[S5] = 0x1F800000u;
        });
    }
    void SetUp() override {
        FourWay::SetUp();
        stand_in(k_subdivider, [this](CPUState& c) { calls_.push_back({c.gpr[A0], c.gpr[A2], c.gpr[A3]}); });
    }
    // The subdivider calls of the generated run (the interpreted one made the same, by both()).
    std::vector<Call> calls_taken() {
        std::vector<Call> g(calls_.begin(), calls_.begin() + calls_.size() / 2);
        calls_.clear();
        return g;
    }
    std::vector<Call> calls_;
};

// Which children go down again, with what vertex flags: the centre's from its midpoints, the
// corners' midpoint bits moved to their slots, each corner's own input bits at its input slot
// (corner A's only on the way down). Under code 0x12: A = slot 2 (z 1400), B = slot 0 (600),
// C = slot 1 (1000), so Mab z 1000, Mbc 800, Mca 1200.
TEST_F(FourWayEntered, WhoIsSplitAgainAndWithWhichFlags) {
    struct Case {
        const char* name;
        u32 entry, flags, depth, near4;
        std::vector<Call> calls;
        u32 packets;
    };
    const Case cases[] = {
        {"0x24, no midpoint near: four leaves", 0x80010518u, 6, 2, 0, {}, 4},
        {"0x12, B (slot 0) near, no midpoint near: corner B goes down", 0x80010508u, 1, 2, 0,
         {{k_b, 1, 1}}, 3},
        {"0x12, C (slot 1) near: corner C goes down", 0x80010508u, 2, 2, 0, {{k_c, 2, 1}}, 3},
        {"0x12, A (slot 2) near alone: A's bits never count in its own test", 0x80010508u, 4, 2, 0, {}, 4},
        {"0x12, Mab and Mbc near: A's bits added on the way down", 0x80010508u, 4, 1, 1100,
         {{k_centre, 6, 0}, {k_a, 6, 0}, {k_b, 5, 0}, {k_c, 2, 0}}, 0},
        {"0x24, every midpoint near: all four down", 0x80010518u, 7, 1, 0xFFFF,
         {{k_centre, 7, 0}, {k_a, 7, 0}, {k_b, 7, 0}, {k_c, 7, 0}}, 0},
        {"a3 = 0, every midpoint near: only leaves", 0x80010518u, 7, 0, 0xFFFF, {}, 4},
        {"Mab at exactly the threshold is not near", 0x80010518u, 6, 2, 800, {}, 4},
        {"a negative depth: only corner A goes down", 0x80010518u, 6, u32(-1), 0xFFFF,
         {{k_a, 6, u32(-2)}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Snapshot o = enter(c.entry, c.flags, c.depth, c.near4);
        EXPECT_EQ(calls_taken(), c.calls);
        EXPECT_EQ(o.cpu.pc, k_return);
        EXPECT_EQ(packets(o), c.packets);
        EXPECT_EQ(o.cpu.gpr[V0], k_packets + 0x28 * c.packets) << "v0 = a1 from the epilogue";
        EXPECT_EQ(o.cpu.gpr[A3], c.depth) << "a3 as on entry";
        EXPECT_EQ(o.cpu.gpr[SP], k_frame + 0x30);
        EXPECT_EQ(o.cpu.gpr[S0], 0x00200002u) << "s0 from the frame";
        EXPECT_EQ(at32(o, 0x1F800000u), k_space) << "the record space given back";
    }
}

// Every child beyond the left edge: nothing emitted or split, the space still given back.
TEST_F(FourWayEntered, AllChildrenRejected) {
    const Vertex far_left[3] = {{-1100, 30, 1400, 0, 0}, {-1000, 5, 600, 0, 0}, {-1200, -7, 1000, 0, 0}};
    const Snapshot o = enter(0x80010518u, 7, 2, 0xFFFF, far_left);
    EXPECT_TRUE(calls_taken().empty());
    EXPECT_EQ(packets(o), 0u);
    EXPECT_EQ(o.cpu.gpr[V0], k_packets);
    EXPECT_EQ(at32(o, 0x1F800000u), k_space);
    EXPECT_EQ(o.cpu.pc, k_return);
}

// ---- The alias family ----

class FourWayAlias : public FourWay {
protected:
    void state() {
        fresh([&] {
            scratch_words(0);
            write_record(k_record, k_tri, 0, 0, 0x34);
            WorldLevel::camera(cpu);
            arguments(cpu, 7, 0);
            cpu.gpr[S0] = k_space;
            cpu.gpr[S5] = 0x1F800000u;
        });
    }
};

TEST_F(FourWayAlias, TheBodyGivenTheFunctionsOwnEntryReturnsAtOnce) {
    state();
    cpu.pc = 0;
    const CPUState before = cpu;
    const u64 cycles = psx_cycle_count;
    psx_alias_body_80010508(&cpu, k_four_way);
    EXPECT_EQ(std::memcmp(cpu.gpr, before.gpr, sizeof cpu.gpr), 0) << "nothing run";
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(psx_cycle_count, cycles) << "nothing charged";
}

// A resume word that is no resume point falls to the entry; a resume point runs with whatever
// rotation code at holds. Both leave at the centre's screen test.
TEST_F(FourWayAlias, ResumeWordsAndEntries) {
    state();
    cpu.pc = 0x80010510u;
    g_psx_last_fn_entry = 0;
    psx_alias_body_80010508(&cpu, 0x80010518u);
    EXPECT_EQ(cpu.gpr[AT], 0x24u) << "block 0x80010518, not 0x80010510";
    EXPECT_EQ(cpu.pc, 0x80010BDCu);
    EXPECT_EQ(cpu.gpr[RA], 0x80010978u);
    EXPECT_EQ(cpu.gpr[A0], k_centre);
    EXPECT_EQ(g_psx_last_fn_entry, 0u) << "the body writes no last entry";

    state();
    cpu.gpr[AT] = 0x09;
    cpu.pc = 0x80010524u;
    psx_alias_body_80010508(&cpu, 0x80010520u);
    EXPECT_EQ(cpu.gpr[AT], 0x09u);
    EXPECT_EQ(cpu.pc, 0x80010BDCu);
    EXPECT_EQ(int16_t(peek16(k_a + subdiv::vertex(0))), k_tri[1].x) << "A = slot 1 under 0x09";

    // The function body keeps the cases of the other entries, though no row leads there.
    state();
    cpu.pc = 0x80010520u;
    g_psx_last_fn_entry = 0x12345678u;
    func_80010508(&cpu);
    EXPECT_EQ(cpu.gpr[AT], 0x64u);
    EXPECT_EQ(g_psx_last_fn_entry, 0x12345678u) << "a resumed run leaves the last entry";
    EXPECT_EQ(cpu.pc, 0x80010BDCu);
}

TEST_F(FourWayAlias, Rows) {
    u32 resume_rows = 0;
    for (u32 i = 0; i < k_psx_game_dispatch_count; ++i) {
        const psx_game_dispatch_entry& e = k_psx_game_dispatch[i];
        if (e.address < k_four_way || e.address >= 0x80010AFCu) continue;
        SCOPED_TRACE(testing::Message() << std::hex << e.address);
        EXPECT_EQ(k_psx_game_code_ranges[e.first_range].start, k_four_way);
        EXPECT_EQ(k_psx_game_code_ranges[e.first_range].length, 0x5F4u);
        if (e.address == k_four_way) {
            EXPECT_EQ(e.fn, &func_80010508);
            EXPECT_EQ(e.resume, 0u);
        } else if (e.address <= 0x80010520u) {
            EXPECT_EQ(e.resume, 0u) << "an alias entry";
        } else {
            ++resume_rows;
            EXPECT_EQ(e.resume, e.address);
            EXPECT_EQ(e.fn, &func_80010510) << "every resume point leads to the first alias entry";
        }
    }
    EXPECT_EQ(resume_rows, 26u);
}

}  // namespace

}  // namespace game_four_way_subdivider_test
