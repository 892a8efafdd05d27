// The dirty-code break on interpreted code: a loop run by the RAM interpreter enters its body's
// block through a taken branch, where the block hook sees it (the dispatcher never does).
#include <gtest/gtest.h>

#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/debug/debug_hooks.h"
#include "runtime/debug/debug_interp_watch.h"

using namespace interp_test;

namespace {

class DebugInterpBreak : public InterpTest {
protected:
    void TearDown() override {
        s_dirty_break_active = 0;
        s_dirty_break_hits = 0;
        debug_block_hook_refresh();
        InterpTest::TearDown();
    }
};

TEST_F(DebugInterpBreak, FiresOnceOnTheFirstInterpretedBlockInsideItsRange) {
    put(k_code, {addiu(t0, zero, 5), addiu(t1, zero, 0), addu(t1, t1, t0), addiu(t0, t0, -1), bne(t0, zero, -3), nop,
                 ori(v0, t1, 0), break0});
    debug_server_dirty_break_arm(k_code + 8, k_code + 12);
    const u64 hits = s_dirty_break_hits;
    cpu.gpr[a0] = 0x1234;
    EXPECT_EQ(run(k_code, k_code + 28), 1);
    EXPECT_EQ(cpu.gpr[v0], 15u) << "the break observes, the run goes on";
    EXPECT_EQ(s_dirty_break_hits, hits + 1) << "four taken branches, one shot";
    EXPECT_EQ(s_dirty_break_target, k_code + 8);
    EXPECT_EQ(s_dirty_break_a0, 0x1234u);
    EXPECT_EQ(s_dirty_break_active, 0);
}

}  // namespace
