// Precise slices, asked by a hand-written function that follows the generated-code contract: a
// block that would cross an event or finds an interrupt deliverable is interpreted instead.
#include <cstdlib>
#include <string>

#include "runtime/bus/irq.h"
#include "runtime/common/env.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/precise_slice.h"
#include "runtime/cpu/test/interp_test_util.h"

using namespace interp_test;

namespace {

// A generated block of three instructions at k_code: its native form writes t0 = 100, the guest
// code there counts t0 up by one.
void contract_block(CPUState* cpu) {
    if (g_psx_precise_slice && psx_slice_block_impl(cpu, k_code, 3, 0)) return;
    cpu->gpr[t0] = 100;
    cpu->pc = k_code + 12;
}

class Slice : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        unsetenv("PSX_PRECISE_SLICE");
        unsetenv("PSX_PRECISE_ALWAYS");
        unsetenv("PSX_PRECISE_MARGIN");
        psx_env_reset_for_tests();
        psx_precise_slice_reset_for_tests();
    }
    void TearDown() override {
        unsetenv("PSX_PRECISE_SLICE");
        unsetenv("PSX_PRECISE_ALWAYS");
        unsetenv("PSX_PRECISE_MARGIN");
        psx_env_reset_for_tests();
        psx_precise_slice_reset_for_tests();
        g_psx_precise_slice = 0;
        InterpTest::TearDown();
    }
    void slicing_on() {
        setenv("PSX_PRECISE_SLICE", "1", 1);
        psx_env_reset_for_tests();
        ASSERT_EQ(psx_precise_slice_init_from_env(), 1u);
        ASSERT_EQ(g_psx_precise_slice, 1u);
    }
};

TEST_F(Slice, UnsetLeavesEveryBlockToGeneratedCode) {
    put(k_code, {addiu(t0, t0, 1), addiu(t0, t0, 1), addiu(t0, t0, 1), j(0x80000000u), nop});
    psx_precise_slice_init_from_env();
    EXPECT_EQ(g_psx_precise_slice, 0u);
    const u64 fired = g_slice_fired;
    cpu.cop0[PSX_COP0_SR] = 0x101;
    cpu.cop0[PSX_COP0_CAUSE] = 0x100;  // even with an interrupt deliverable
    contract_block(&cpu);
    EXPECT_EQ(cpu.gpr[t0], 100u);
    EXPECT_EQ(g_slice_fired, fired);
    // "0" and other texts not beginning with 1 leave it off too.
    setenv("PSX_PRECISE_SLICE", "0", 1);
    psx_env_reset_for_tests();
    EXPECT_EQ(psx_precise_slice_init_from_env(), 0u);
    EXPECT_EQ(g_psx_precise_slice, 0u);
}

TEST_F(Slice, BlockFarFromTheNextEventRunsNatively) {
    slicing_on();
    put(k_code, {addiu(t0, t0, 1), addiu(t0, t0, 1), addiu(t0, t0, 1), j(0x80000000u), nop});
    ASSERT_GT(cycles_to_next_event(), 3u);
    contract_block(&cpu);
    EXPECT_EQ(cpu.gpr[t0], 100u);
    // The force flag slices it anyway.
    cpu.gpr[t0] = 0;
    EXPECT_EQ(psx_slice_block_impl(&cpu, k_code, 3, 1), 1);
    EXPECT_EQ(cpu.gpr[t0], 3u);
    EXPECT_EQ(cpu.pc, 0x80000000u) << "the jump out of the game text ends the slice";
    EXPECT_EQ(g_slice_exit_reason, 1u);
    EXPECT_EQ(g_slice_exit_want, 1u);
    EXPECT_EQ(g_slice_exit_dispatchable, 1u);
    EXPECT_EQ(g_slice_exit_iter, 4u) << "the jump's delay slot runs inside its step";
}

TEST_F(Slice, MarginLargerThanTheEventDistanceSlices) {
    setenv("PSX_PRECISE_MARGIN", "-5", 1);
    slicing_on();
    put(k_code, {addiu(t0, t0, 1), addiu(t0, t0, 1), addiu(t0, t0, 1), j(0x80000000u), nop});
    contract_block(&cpu);
    EXPECT_EQ(cpu.gpr[t0], 100u) << "a negative margin counts as 0";
    psx_precise_slice_reset_for_tests();
    // A margin that brings the block to the next event slices it; one that overflows 32 bits too.
    for (const std::string& m : {std::to_string(cycles_to_next_event() - 3), std::string("4294967295")}) {
        psx_precise_slice_reset_for_tests();
        setenv("PSX_PRECISE_MARGIN", m.c_str(), 1);
        psx_env_reset_for_tests();
        cpu.gpr[t0] = 0;
        contract_block(&cpu);
        EXPECT_EQ(cpu.gpr[t0], 3u) << m;
        EXPECT_EQ(cpu.pc, 0x80000000u);
    }
}

TEST_F(Slice, DeliverableInterruptIsTakenBeforeTheFirstInstruction) {
    slicing_on();
    constexpr u32 handler = 0x80100800u;
    put(0x80000080u, {lui(26, 0x8010), addiu(26, 26, 0x0800)});
    // The handler stores t0 as it finds it, acknowledges and returns.
    put(handler, {lui(27, 0x8012), sw(t0, 0x100, 27), mfc0(26, PSX_COP0_EPC), mtc0(zero, PSX_COP0_CAUSE), jr(26), rfe});
    put(k_data + 0x100, {0xDEAD});
    put(k_code, {addiu(t0, t0, 1), addiu(t0, t0, 1), addiu(t0, t0, 1), j(0x80000000u), nop});
    cpu.gpr[t0] = 5;
    cpu.cop0[PSX_COP0_SR] = 0x101;
    cpu.cop0[PSX_COP0_CAUSE] = 0x100;
    const u64 fired = g_slice_fired, taken = g_slice_irq_taken, delivered = g_irq_deliver_count;
    contract_block(&cpu);
    EXPECT_EQ(g_slice_fired, fired + 1);
    EXPECT_EQ(g_slice_entry_deliverable, 1u);
    EXPECT_EQ(g_slice_irq_taken, taken + 1);
    EXPECT_EQ(g_irq_deliver_count, delivered + 1);
    EXPECT_EQ(word(k_data + 0x100), 5u) << "delivered before the block's first instruction";
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], k_code);
    EXPECT_EQ(g_slice_last_committed, k_code);
    EXPECT_EQ(g_slice_last_sr, 0x101u);
    // After a delivery every instruction checks for a dispatchable PC: outside the game text the
    // slice ends after the first.
    EXPECT_EQ(g_slice_exit_reason, 1u);
    EXPECT_EQ(cpu.gpr[t0], 6u);
    EXPECT_EQ(cpu.pc, k_code + 4);
    EXPECT_EQ(g_precise_mode, 0u);
    EXPECT_EQ(g_slice_last_block, k_code);
    EXPECT_EQ(g_slice_last_first_insn, addiu(t0, t0, 1));
}

TEST_F(Slice, CapEndsALoopInCleanTextAfter200000Instructions) {
    slicing_on();
    // A loop inside the game text that never reaches a dispatchable point.
    u32 loop = 0x80020000u;
    while (psx_game_is_function_entry(loop) || psx_game_is_function_entry(loop + 4)) loop += 8;
    put(loop, {addiu(t0, t0, 1), beq(zero, zero, -2), nop});
    ASSERT_FALSE(dirty_ram_is_dirty(loop));
    EXPECT_EQ(psx_slice_block_impl(&cpu, loop, 2, 1), 1);
    EXPECT_EQ(g_slice_exit_reason, 4u);
    EXPECT_EQ(g_slice_exit_iter, 200000u);
    EXPECT_EQ(g_slice_exit_in_text, 1u);
    EXPECT_EQ(g_slice_exit_dispatchable, 0u);
    EXPECT_EQ(cpu.gpr[t0], 100000u) << "one count and one branch (with its slot) per round";
}

TEST_F(Slice, UnsupportedInstructionEndsTheSliceAtIt) {
    slicing_on();
    put(k_code, {addiu(t0, t0, 1), 0x04020000u /* REGIMM rt 2 */});
    EXPECT_EQ(psx_slice_block_impl(&cpu, k_code, 2, 1), 1);
    EXPECT_EQ(g_slice_exit_reason, 2u);
    EXPECT_EQ(cpu.pc, k_code + 4);
    EXPECT_EQ(g_unsupported_seen, 0u);
}

TEST_F(Slice, NoSliceInsideAnExceptionHandlerOrASlice) {
    slicing_on();
    put(k_code, {addiu(t0, t0, 1), j(0x80000000u), nop});
    in_exception = 1;
    EXPECT_EQ(psx_slice_block_impl(&cpu, k_code, 2, 1), 0);
    in_exception = 0;
    g_precise_mode = 1;
    EXPECT_EQ(psx_slice_block_impl(&cpu, k_code, 2, 1), 0);
    g_precise_mode = 0;
    EXPECT_EQ(cpu.gpr[t0], 0u);
}

}  // namespace
