// The text tail's translation cases on small routines of their own (testdata/tail_cases.s): one
// table, each case run generated and, where the interpreter executes the words the same way,
// interpreted from the same snapshot. The interpreter stops at a word that is no instruction and
// keeps no load delay outside the kernel and the ROM, so those cases are held to their results.
#include <gtest/gtest.h>

#include <functional>

#include "generated/game/test/game_test_util.h"

// The arrays are declared without a size, so sizeof cannot measure them here and each length has
// to come from its own count.
extern const psx_game_dispatch_entry k_tail_cases_game_dispatch[];
extern const u32 k_tail_cases_game_dispatch_count;
extern const psx_game_code_range k_tail_cases_game_code_ranges[];
extern const u32 k_tail_cases_game_code_range_count;
extern const u16 k_tail_cases_game_dispatch_index[];
extern const u32 k_tail_cases_game_dispatch_index_count;

namespace game_tail_cases_test {

namespace {

using game_test::Snapshot;

class TailCases : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The initializers go by position, so their order must match the fields of
        // PsxDispatchTables. The regular dispatch table comes first, and the tables for the test
        // image follow.
        tables_ = {dispatch_table,
                   dispatch_table_count,
                   k_tail_cases_game_dispatch_index,
                   k_tail_cases_game_dispatch_index_count,
                   k_tail_cases_game_dispatch,
                   k_tail_cases_game_dispatch_count,
                   k_tail_cases_game_code_ranges,
                   k_tail_cases_game_code_range_count};
        use_text(HALCYNE_TAIL_CASES_IMAGE, &tables_);
    }
    // A member, because use_text receives its address and the tables have to stay in place while
    // the test runs.
    PsxDispatchTables tables_{};
};

constexpr u32 k_base_t2 = 0x00100000u + 0x100u * 10;  // t2 as the base registers leave it
// Bit 31 is the branch delay flag, 0x400 the pending line, and 0x7C the code field holding 31. A
// trap must replace the first and the last of these but keep the pending line.
constexpr u32 k_cause_in = 0x8000047Cu;                // branch delay, pending line 2, an old code

// setup may be null, but check must be set, since it is called for every case.
struct Case {
    const char* name;
    u32 entry;
    bool interpreted;  // also run by the interpreter, which must agree
    std::function<void(CPUState&)> setup;
    std::function<void(const Snapshot&)> check;
};

TEST_F(TailCases, EachCaseAsTheTailTranslatesIt) {
    const Case cases[] = {
        {"a trap in mid block, BEV clear", 0x80010000u, false,
         [](CPUState& c) {
             c.cop0[PSX_COP0_SR] = 0x00000403u;
             c.cop0[PSX_COP0_CAUSE] = k_cause_in;
         },
         [](const Snapshot& g) {
             EXPECT_EQ(g.cpu.gpr[8], 1u);
             EXPECT_EQ(g.cpu.gpr[9], 2u);
             EXPECT_EQ(g.cpu.gpr[10], k_base_t2) << "the words after the trap do not run";
             // The trap is the third word, at 0x80010000 + 8. The two words before it have already
             // set registers 8 and 9.
             EXPECT_EQ(g.cpu.cop0[PSX_COP0_EPC], 0x80010008u);
             // The low six bits of SR are a stack of mode pairs. An exception shifts them left by
             // two, so 000011 becomes 001100 and 0x403 becomes 0x40C.
             EXPECT_EQ(g.cpu.cop0[PSX_COP0_SR], 0x0000040Cu) << "the mode stack pushed";
             EXPECT_EQ(g.cpu.cop0[PSX_COP0_CAUSE], 0x00000428u) << "code 10, delay bit cleared, pending kept";
             EXPECT_EQ(g.cpu.pc, 0x80000080u);
             EXPECT_EQ(g.cycles, 6u) << "the whole block is charged";
         }},
        {"a trap with BEV set", 0x80010000u, false,
         [](CPUState& c) { c.cop0[PSX_COP0_SR] = 0x00400001u; },
         [](const Snapshot& g) {
             EXPECT_EQ(g.cpu.cop0[PSX_COP0_SR], 0x00400004u);
             EXPECT_EQ(g.cpu.cop0[PSX_COP0_CAUSE], 0x00000028u);
             // With bit 22 of SR set, the exception goes to the ROM vector instead of 0x80000080.
             EXPECT_EQ(g.cpu.pc, 0xBFC00180u);
         }},
        {"primary opcodes 0x2F, 0x35 and 0x3C do nothing", 0x80010040u, false, nullptr,
         [](const Snapshot& g) {
             // Register 9 would still hold 0x00100900 if the routine had not run on to set it.
             EXPECT_EQ(g.cpu.gpr[9], 8u);
             EXPECT_EQ(g.cpu.cop0[PSX_COP0_CAUSE], 0u) << "no exception";
             EXPECT_EQ(g.cpu.pc, game_test::GameTest::k_return);
             EXPECT_EQ(g.cycles, 7u);
         }},
        {"MFHI with a shift field", 0x80010080u, true,
         [](CPUState& c) {
             // The product 0x12345678 * 0x10000 is 0x1234_56780000, so the high and low words
             // differ and a mix-up of HI and LO would show.
             c.gpr[4] = 0x12345678u;
             c.gpr[5] = 0x10000u;
         },
         [](const Snapshot& g) {
             EXPECT_EQ(g.cpu.gpr[2], 0x1234u);
             EXPECT_EQ(g.cpu.gpr[3], 0x56780000u);
         }},
        {"the word after a load sees its old target", 0x800100C0u, false,
         [](CPUState& c) {
             c.gpr[4] = 0x80001000u;
             psx_write_word(0x80001000u, 0xCAFEF00Du);
         },
         [](const Snapshot& g) {
             // 0x00100200 is the base value of v0, so the word after the load copied the register
             // before the loaded value arrived.
             EXPECT_EQ(g.cpu.gpr[3], 0x00100200u) << "v1 = v0 before the load";
             EXPECT_EQ(g.cpu.gpr[2], 0xCAFEF00Du);
         }},
        {"a branch in a delay slot, the first taken", 0x80010100u, false,
         [](CPUState& c) {
             c.gpr[4] = 1;
             c.gpr[5] = 1;
         },
         [](const Snapshot& g) { EXPECT_EQ(g.cpu.gpr[2], 2u); }},
        {"a branch in a delay slot, the first not taken", 0x80010100u, false,
         [](CPUState& c) {
             c.gpr[4] = 0;
             c.gpr[5] = 1;
         },
         [](const Snapshot& g) { EXPECT_EQ(g.cpu.gpr[2], 1u); }},
        {"a link into an unchanged range", 0x80010180u, true, nullptr,
         [](const Snapshot& g) {
             EXPECT_EQ(g.cpu.gpr[2], 5u);
             EXPECT_EQ(g.cpu.gpr[3], 6u);
         }},
        {"a jump past the end of the text", 0x800101C0u, true, nullptr,
         [](const Snapshot& g) {
             EXPECT_EQ(g.cpu.pc, 0x8003C98Cu);
             EXPECT_EQ(g.cpu.gpr[2], 9u);
         }},
        {"SYSCALL with a0 = 1", 0x80010200u, true,
         [](CPUState& c) {
             c.gpr[4] = 1;
             // Interrupts are enabled beforehand because this call, EnterCriticalSection, returns
             // 1 only if they were on, and then turns them off.
             c.cop0[PSX_COP0_SR] |= 1u;
         },
         [](const Snapshot& g) {
             EXPECT_EQ(g.cpu.gpr[2], 1u);
             EXPECT_EQ(g.cpu.cop0[PSX_COP0_SR] & 1u, 0u);
         }},
        {"an entry at a call's delay slot runs its word and links on", 0x80010244u, true,
         [](CPUState& c) { c.gpr[2] = 10; },
         [](const Snapshot& g) {
             // Starting from 10, a result of 11 shows that the delay slot's word ran exactly once.
             EXPECT_EQ(g.cpu.gpr[2], 11u);
             EXPECT_EQ(g.cpu.pc, game_test::GameTest::k_return);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto setup = [&] {
            if (k.setup) k.setup(cpu);
        };
        // Cases the interpreter cannot match run only as generated code, and fresh must first
        // prepare the state that both otherwise sets up itself.
        if (k.interpreted) {
            k.check(both(k.entry, setup));
        } else {
            fresh(setup);
            k.check(run(true, k.entry));
        }
    }
}

TEST_F(TailCases, ALinkIntoAChangedRangeLeavesWithPcAtTheNextEntry) {
    const u32 word = psx_read_word(0x80010184u);
    // The write goes through guest memory like any store by the program, and the check that
    // follows must then refuse native code for this address.
    fresh([] { psx_write_word(0x80010184u, 0x24030007u); });  // addiu v1, zero, 7
    EXPECT_EQ(psx_game_text_native_ok(0x80010184u), 0);
    const Snapshot g = run(true, 0x80010180u);
    // The run stops with pc at the changed routine, so whoever continues from there executes the
    // new word and not the stale translation.
    EXPECT_EQ(g.cpu.pc, 0x80010184u);
    EXPECT_EQ(g.cpu.gpr[2], 5u);
    // This is the base value of v1, so neither the old routine's 6 nor the new word's 7 was
    // written.
    EXPECT_EQ(g.cpu.gpr[3], 0x00100300u) << "the changed routine does not run natively";
    // Putting the original word back makes the address native again, so an earlier change does not
    // rule it out for good.
    psx_write_word(0x80010184u, word);
    EXPECT_EQ(psx_game_text_native_ok(0x80010184u), 1);
}

}  // namespace

}  // namespace game_tail_cases_test
