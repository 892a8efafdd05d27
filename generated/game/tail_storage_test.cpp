// The straight runs over the text tail's storage (0x8003946C-0x8003B7FF): each member runs every
// word from its entry to the end of the text as one block and leaves for 0x8003B800. Recorded
// runs check each member's service calls; machine runs compare generated and interpreted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/testdata/tail_inventory.h"
#include "runtime/include/psx_cycles.h"
#include "tools/recompiler/form_recorder.h"

// Tests functions that overlap: each starts at its own entry and runs to the same end, so a later
// member covers the tail of an earlier one. One part calls the members with a recorder in place of
// the machine and compares the events with a list built from the initialised words. The other runs
// them on the emulated machine against the interpreter and checks cycles, registers and system
// calls. The last test shows how a store into the shared words disables members.
#define TAIL_MEMBERS(X)                                                                                    \
    X(8003946C) X(800394C4) X(80039860) X(80039954) X(80039A90) X(80039B90) X(80039C90) X(80039D20)       \
    X(80039D88) X(80039E80) X(80039F60) X(80039F74) X(80039FEC) X(8003A060) X(8003A064) X(8003A150)       \
    X(8003A23C) X(8003A324) X(8003A408) X(8003A4EC) X(8003A5C8) X(8003A65C) X(8003A660) X(8003A664)       \
    X(8003A668) X(8003A66C) X(8003A6A8) X(8003A780) X(8003A85C) X(8003A8A4) X(8003A930) X(8003AA04)       \
    X(8003AA14) X(8003AA50) X(8003AAD8) X(8003ABA4) X(8003AC74) X(8003ACA0) X(8003AD40) X(8003AE08)       \
    X(8003AED0) X(8003AF98) X(8003AFEC) X(8003B008) X(8003B00C) X(8003B028) X(8003B05C) X(8003B0C4)       \
    X(8003B120) X(8003B1E0) X(8003B1F4) X(8003B238) X(8003B258) X(8003B26C) X(8003B274) X(8003B278)       \
    X(8003B28C) X(8003B294) X(8003B2A0) X(8003B350) X(8003B360) X(8003B370) X(8003B41C) X(8003B4D8)       \
    X(8003B590) X(8003B648) X(8003B700) X(8003B7B4)
#define DECLARE_MEMBER(a) void R_func_##a(CPUState*);
TAIL_MEMBERS(DECLARE_MEMBER)
#undef DECLARE_MEMBER

namespace game_tail_storage_test {

namespace {

using namespace tail_inventory;
constexpr u32 k_end = k_text_end;
constexpr u32 k_entry_pc = 0x12345678u;  // no resume switch: pc is neither read nor cleared

// The storage's initialised words in address order, as the runs execute them.
struct Word {
    u32 address, word;
};
// The order matters, because the expected events are built in one walk that carries v1 and pc from
// word to word.
constexpr Word k_words[] = {
    {0x80039C00u, 0x8003B508u}, {0x80039C04u, 0x80037830u}, {0x80039C08u, 0x80064348u}, {0x80039C0Cu, 0x8003B510u},
    {0x80039C10u, 0x8003783Cu}, {0x80039C14u, 0x80070704u}, {0x80039C18u, 0x80037848u}, {0x80039C1Cu, 0x80037854u},
    {0x80039C20u, 0x800660F4u}, {0x8003B4ACu, 0x00003000u}, {0x8003B4C0u, 0x00007325u}, {0x8003B508u, 0x0000004Cu},
    {0x8003B510u, 0x0000354Cu}, {0x8003B584u, 0x00642520u}, {0x8003B5A4u, 0x8003A6A8u}, {0x8003B5A8u, 0x8003AE98u},
    {0x8003B5ACu, 0x8003AEA8u}, {0x8003B5B0u, 0x8003B2A8u},
};

// Callers pass only the values their format uses; printf ignores surplus arguments, so the
// defaults are harmless.
std::string ev(const char* f, u32 a = 0, u32 b = 0, u32 c = 0, u32 d = 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b, c, d);
    return buf;
}

// What a recorded run of the member at `entry` must call, with v1 = 5 and a0 = 1 on entry and
// guest memory reading 0.
std::vector<std::string> expected_calls(u32 entry, u32 charge) {
    // The whole run is charged once, before any of its words has an effect.
    std::vector<std::string> e{ev("charge %u", charge)};
    u32 v1 = 5, pc = k_entry_pc;
    for (const Word& w : k_words) {
        // Words before the entry are not executed, so later members have shorter lists. Those from
        // 0x8003B648 on lie past the last listed word and leave only the charge and the exit
        // events.
        if (w.address < entry) continue;
        if (w.word >> 26 == 0x20) {  // LB from register 0
            // The low half is a signed offset from zero: 0x8003B508 gives address 0xFFFFB508, and
            // 0x80037830 gives 0x00007830.
            const u32 ea = static_cast<u32>(static_cast<i32>(static_cast<i16>(w.word & 0xFFFFu)));
            e.push_back(ev("load %08X %08X %08X", w.word, ea, 0));
            v1 = 0;
        } else if ((w.word & 0x3Fu) == 0x0Cu) {
            // The code is the word above its low six bits: 0x4C gives 1 and 0x354C gives 0xD5. The
            // first call sees the entry pc and the second sees 0.
            e.push_back(ev("syscall %08X (pc %08X)", w.word >> 6, pc));
            pc = 0;  // what the recorder's service leaves
        } else if ((w.word & 0x3Fu) == 0x20u) {
            // The result comes first, then the operands v1 and a0. Members entered after the first
            // group of loads record 6 = 5 + 1; earlier ones have v1 cleared by those loads and
            // record 1 = 0 + 1.
            e.push_back(ev("alu %08X %08X %08X %08X", w.word, v1 + 1, v1, 1));
        } else {
            // The remaining two words take their operands from register 0, so result and operands
            // are 0.
            e.push_back(ev("alu %08X %08X %08X %08X", w.word, 0, 0, 0));
        }
    }
    e.insert(e.end(), {ev("flush"), ev("check %08X", k_end), ev("flush")});
    return e;
}

const std::vector<void (*)(CPUState*)> k_member_fns = {
#define MEMBER_FN(a) R_func_##a,
    TAIL_MEMBERS(MEMBER_FN)
#undef MEMBER_FN
};

TEST(TailStraightRuns, EachMemberChargesItsWordsAndLoadsOnceAndRunsTheInitialisedWords) {
    // Functions and inventory are matched by position, so unequal lengths must stop the test
    // before the loop.
    ASSERT_EQ(k_member_fns.size(), std::size(k_members));
    for (size_t i = 0; i < k_member_fns.size(); ++i) {
        const Member m = k_members[i];
        SCOPED_TRACE(testing::Message() << std::hex << "member 0x" << m.entry);
        formrec::reset();
        CPUState c{};
        formrec::init_cpu(&c);
        // These values of v1 and a0 are the ones the expected list assumes; changing them here
        // alone breaks the comparison.
        c.gpr[3] = 5;
        c.gpr[4] = 1;
        c.pc = k_entry_pc;
        g_psx_cyc_bb_defer = 0;
        k_member_fns[i](&c);
        const u32 words = (k_end - m.entry) / 4;
        // The charge is one cycle a word plus two for each load. From 0x8003B590 there are 156
        // words and four loads, hence 156 + 8 = 164.
        EXPECT_EQ(formrec::events_starting_with({"charge", "flush", "check", "load", "alu", "syscall", "slice"}),
                  expected_calls(m.entry, words + 2 * m.loads));
        EXPECT_EQ(c.pc, k_end);
        EXPECT_EQ(g_psx_last_fn_entry, m.entry);
        EXPECT_EQ(g_psx_cyc_bb_defer, 0u);
    }
}

TEST(TailStraightRuns, APreciseSliceTakingTheBlockLeavesTheMemberAtOnce) {
    formrec::reset();
    CPUState c{};
    formrec::init_cpu(&c);
    g_psx_precise_slice = 1;
    // Makes the recorder's slicer claim the block. The member must then return without charging or
    // running anything, which is why only the slice, with its 202 words, and one flush are
    // recorded.
    formrec::g_slice_result = 1;
    R_func_8003B4D8(&c);
    // The flag is global, so it is put back to keep later tests out of slice mode.
    g_psx_precise_slice = 0;
    EXPECT_EQ(formrec::g_events, (std::vector<std::string>{"slice 8003B4D8 202 0", "flush"}));
    EXPECT_EQ(c.pc, 0x8003B4D8u) << "pc as the slicer left it";
    formrec::reset();
}

class TailStorage : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
};

// One member of each class, generated and interpreted from one snapshot, a0 = 1 choosing the
// SYSCALLs' service.
TEST_F(TailStorage, OneMemberOfEachClassRunsAsTheInterpreterRunsIt) {
    const struct {
        u32 entry, cycles;
    } cases[] = {{0x8003946Cu, 2303}, {0x80039C90u, 1764}, {0x8003B41Cu, 257}, {0x8003B4D8u, 210},
                 {0x8003B590u, 164},  {0x8003B648u, 110},  {0x8003B7B4u, 19}};
    // The counts follow the same rule as the recorded runs. The first member has 2277 words and 13
    // loads, 2277 + 26 = 2303, while 0x8003B648 has 110 words and no load.
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "member 0x" << k.entry);
        const game_test::Snapshot g = both(k.entry, [&] { cpu.gpr[4] = 1; });
        EXPECT_EQ(g.cpu.pc, k_end);
        EXPECT_EQ(g.cycles, k.cycles);
    }
}

TEST_F(TailStorage, TheLastMemberRunsNineteenWordsAndTheCycleScaleCarriesItsFraction) {
    game_test::Snapshot g = both(0x8003B7B4u, {});
    EXPECT_EQ(g.cycles, 19u);
    EXPECT_EQ(g.cpu.pc, k_end);
    const u32 saved = g_psx_gcs_recip_q16;
    // A factor of one half in 16-bit fixed point. The 19 cycles become 9.5, so the first run
    // counts 9 and keeps 0x8000. The second adds that remainder, reaches exactly 10 and leaves 0.
    // The fraction therefore has to survive the second preparation of the state.
    g_psx_gcs_recip_q16 = 0x8000u;
    g_psx_gcs_frac = 0;
    fresh({});
    g = run(true, 0x8003B7B4u);
    EXPECT_EQ(g.cycles, 9u);
    EXPECT_EQ(g_psx_gcs_frac, 0x8000u);
    fresh({});
    g = run(true, 0x8003B7B4u);
    EXPECT_EQ(g.cycles, 10u);
    EXPECT_EQ(g_psx_gcs_frac, 0u);
    // Scale and fraction are global and would alter the cycle counts of later tests.
    g_psx_gcs_recip_q16 = saved;
    g_psx_gcs_frac = 0;
}

TEST_F(TailStorage, PointerLoadsAboveTheTopOfMemoryReadZero) {
    const game_test::Snapshot g = both(0x8003B590u, {});
    EXPECT_EQ(g.cycles, 164u);
    // v1 starts as 0x00100300, so a 0 here shows that the loads really replaced it.
    EXPECT_EQ(g.cpu.gpr[3], 0u);
}

TEST_F(TailStorage, TheTwoSystemCallsRunTheServiceOfA0AndTheExitStillLeavesForTheEnd) {
    const u32 v1 = 0x00100300u;  // the base registers' v1
    // The first call turns interrupts off and returns the old bit, 1; the second then returns 0,
    // so v0 = 0 shows that both ran. The ADD comes before the last loads, so a0 keeps the sum
    // 0x00100301 although v1 ends as 0.
    game_test::Snapshot g = both(0x8003B4D8u, [&] {
        cpu.gpr[4] = 1;
        cpu.cop0[PSX_COP0_SR] |= 1u;
    });
    EXPECT_EQ(g.cpu.gpr[2], 0u) << "the second call finds interrupts already off";
    EXPECT_EQ(g.cpu.cop0[PSX_COP0_SR] & 1u, 0u);
    EXPECT_EQ(g.cpu.gpr[4], v1 + 1);
    EXPECT_EQ(g.cpu.gpr[3], 0u);
    EXPECT_EQ(g.cpu.pc, k_end);
    // The sum wraps and raises nothing.
    g = both(0x8003B4D8u, [&] {
        cpu.gpr[3] = 0x7FFFFFFFu;
        cpu.gpr[4] = 1;
    });
    EXPECT_EQ(g.cpu.gpr[4], 0x80000000u);
    EXPECT_EQ(g.cpu.cop0[PSX_COP0_CAUSE] & 0x7Cu, 0u);
    EXPECT_EQ(g.cpu.pc, k_end);
}

TEST_F(TailStorage, AStoreIntoTheStorageSwitchesOffTheMembersAtOrBeforeIt) {
    const u32 at = 0x8003A6A0u;  // between 0x8003A66C and 0x8003A6A8
    const u32 word = psx_read_word(at);
    psx_write_word(at, word ^ 0x100u);
    // A member's range runs from its entry to the end of the text, so the changed word lies in the
    // range of each member that starts at or before it. Those from 0x8003A6A8 on do not contain it
    // and stay enabled.
    for (const Member& m : k_members)
        EXPECT_EQ(psx_game_text_native_ok(m.entry), m.entry <= at ? 0 : 1) << std::hex << m.entry;
    cpu.pc = 0;
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, 0x8003946Cu), 0);
    // Putting the old value back enables all members again, so what counts is the present content
    // of the words and not that a store took place.
    psx_write_word(at, word);
    for (const Member& m : k_members) EXPECT_EQ(psx_game_text_native_ok(m.entry), 1) << std::hex << m.entry;
}

}  // namespace

}  // namespace game_tail_storage_test
