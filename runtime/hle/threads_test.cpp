/*
 * Runs guest system calls against small native functions that stand for guest code, and checks the
 * trace they leave, the registers and the TCBs in guest memory. Two such functions, A and B,
 * switch to each other through ChangeThread, once under the HLE scheduler and once on fibers,
 * where the traces must differ. The other tests cover the critical-section calls, the fallback,
 * the fiber stack size, a full fiber table, the syscall exception and the TCB layout. Mode and
 * stack size are cached, so tests set them or reset them before use.
 */
#include <gtest/gtest.h>

#include "runtime/cpu/test/core_test_fixture.h"
#include "runtime/platform/fiber.h"

using namespace psx_test;

namespace {

void syscall_change_thread(CPUState* c, u32 target) {
    c->gpr[4] = 3;
    c->gpr[5] = target;
    psx_syscall(c, 0);
}

// Thread A: runs at 0x80080000, switches to B, and continues at 0x80080008 (its ra) afterwards.
void fn_thread_a(CPUState* c) {
    fn_enter();
    g_trace.push_back(0xA1);
    // B writes 0xBBBB to the same register, so finding 0xAAAA in the trace later proves that A's
    // own value was restored.
    c->gpr[16] = 0xAAAA;
    // The switch saves ra as the resume PC, so this picks the function that continues A under the
    // HLE scheduler.
    c->gpr[31] = 0x80080008u;
    syscall_change_thread(c, CoreTest::tcb(1));
    // Fiber mode comes back here; the HLE scheduler never does.
    g_trace.push_back(0xA2);
    g_trace.push_back(c->gpr[16]);
    c->pc = 0;
    fn_exit();
}
// Pushes the same marks as the tail of fn_thread_a, so the trace reads alike whichever way A is
// resumed.
void fn_thread_a_cont(CPUState* c) {
    fn_enter();
    g_trace.push_back(0xA2);
    g_trace.push_back(c->gpr[16]);
    c->pc = 0;
    fn_exit();
}
// Thread B: runs at 0x80081000 and switches back to A.
void fn_thread_b(CPUState* c) {
    fn_enter();
    g_trace.push_back(0xB1);
    c->gpr[16] = 0xBBBB;
    c->gpr[31] = 0x80081008u;
    syscall_change_thread(c, CoreTest::tcb(0));
    g_trace.push_back(0xB2);
    c->pc = 0;
    fn_exit();
}
void fn_thread_b_cont(CPUState* c) {
    fn_enter();
    g_trace.push_back(0xB2);
    g_trace.push_back(c->gpr[16]);
    c->pc = 0;
    fn_exit();
}

class ThreadsTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Functions are installed at physical addresses, while resume PCs use the 0x80000000
        // segment: 0x80080000 reaches the entry at 0x80000.
        install({{0x80000, 0, fn_thread_a},
                 {0x80008, 0, fn_thread_a_cont},
                 {0x81000, 0, fn_thread_b},
                 {0x81008, 0, fn_thread_b_cont}});
        make_threads(4, tcb(0));
        set_resume(tcb(0), 0x80080000u);
        set_resume(tcb(1), 0x80081000u);
        poke(tcb(1) + 0x94, 0x404);  // B's saved SR: pushed, as an exception entry leaves it
    }
};

TEST_F(ThreadsTest, CriticalSections) {
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.gpr[4] = 1;
    cpu.pc = 0x1234;
    EXPECT_EQ(psx_syscall(&cpu, 0), 0);
    EXPECT_EQ(cpu.gpr[2], 1u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x400u);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_pc0_reason, 3u);
    // The second call finds interrupts already off and must report 0.
    EXPECT_EQ(psx_syscall(&cpu, 0), 0);
    EXPECT_EQ(cpu.gpr[2], 0u);
    cpu.gpr[4] = 2;
    EXPECT_EQ(psx_syscall(&cpu, 0), 0);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x401u);
}

TEST_F(ThreadsTest, ChangeThreadToTheRunningThreadChangesNothing) {
    cpu.gpr[4] = 3;
    cpu.gpr[5] = tcb(0);
    cpu.gpr[16] = 0x77;
    cpu.pc = 0x4444;
    const u32 sr = cpu.cop0[PSX_COP0_SR] = 0x401;
    EXPECT_EQ(psx_syscall(&cpu, 0), 0);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_pc0_reason, 1u);
    EXPECT_EQ(cpu.gpr[16], 0x77u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], sr);
    // The word at 0x100 names the current TCB, and it must not move.
    EXPECT_EQ(peek(0x100), tcb(0));
}

TEST_F(ThreadsTest, ChangeThreadToAFreeTcbReloadsTheCurrentThread) {
    poke(tcb(2), PSX_TCB_FREE);
    poke(tcb(0) + 0x08 + 4 * 16, 0x1616);  // A's saved s0
    poke(tcb(0) + 0x94, 0x404);
    cpu.gpr[4] = 3;
    cpu.gpr[5] = tcb(2);
    // The fallback returns 1, with pc taken from the TCB, not 0 with pc cleared as a completed
    // switch to itself does.
    EXPECT_EQ(psx_syscall(&cpu, 0), 1);
    EXPECT_EQ(cpu.pc, 0x80080000u);
    EXPECT_EQ(cpu.gpr[16], 0x1616u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x401u);
    EXPECT_EQ(peek(0x100), tcb(0));
}

TEST_F(ThreadsTest, HleSchedulerSwitchesAToBToA) {
    psx_hle_scheduler_set_default(1);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    EXPECT_EQ(psx_scheduler_run(&cpu), PSX_SCHED_END);
    // A switches to B; B switches back to A, which resumes at its ra; when A's dispatch ends the
    // loop hands control back to B, which resumes at its own ra.
    EXPECT_EQ(g_trace, (std::vector<u32>{0xA1, 0xB1, 0xA2, 0xAAAA, 0xB2, 0xBBBB}));
    EXPECT_EQ(peek(tcb(0) + PSX_TCB_RESUME_PC), 0x80080008u);
    EXPECT_EQ(peek(tcb(1) + PSX_TCB_RESUME_PC), 0x81008u | 0x80000000u);
    // B's continuation ran last, so B is still the current thread at the end.
    EXPECT_EQ(peek(0x100), tcb(1));
    EXPECT_EQ(g_in_scheduler_run, 0u);
    EXPECT_EQ(g_psx_dispatch_depth, 0u);
}

TEST_F(ThreadsTest, FibersSwitchAToBToA) {
    psx_hle_scheduler_set_default(0);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.gpr[29] = 0x801FFF00u;
    // No run loop is involved: A runs directly on the host thread, which becomes the main fiber at
    // the first switch.
    psx_dispatch(&cpu, 0x80080000u);
    // B runs on its own fiber; its switch back to A returns into A's ChangeThread, and A carries on
    // with its own registers restored from its TCB.
    EXPECT_EQ(g_trace, (std::vector<u32>{0xA1, 0xB1, 0xA2, 0xAAAA}));
    EXPECT_EQ(peek(0x100), tcb(0));
    EXPECT_EQ(g_pc0_reason, 2u);
    // Slot 0 went to A, which is entered in the table before its target, so B is in slot 1.
    ASSERT_NE(s_host_threads[1].fiber, nullptr);
    EXPECT_EQ(s_host_threads[1].tcb, tcb(1));
    EXPECT_EQ(psx_fiber_stack_size(s_host_threads[1].fiber), 1024u * 1024u);
    EXPECT_EQ(psx_fiber_current(), s_main_fiber);
    psx_threads_reset();
    g_psx_dispatch_depth = 0;  // B's dispatch stays suspended on its fiber
}

TEST_F(ThreadsTest, FiberStackSizeFromTheEnvironment) {
    setenv("PSX_FIBER_STACK_KB", "64", 1);
    // The size is read from the environment once, so each new value needs a reset to be seen.
    psx_core_reset_switches();
    // 64 is below the minimum and is raised to 256.
    EXPECT_EQ(psx_fiber_stack_bytes(), 256u * 1024u);
    setenv("PSX_FIBER_STACK_KB", "2048", 1);
    psx_core_reset_switches();
    EXPECT_EQ(psx_fiber_stack_bytes(), 2048u * 1024u);
    unsetenv("PSX_FIBER_STACK_KB");
    psx_core_reset_switches();
    EXPECT_EQ(psx_fiber_stack_bytes(), 1024u * 1024u);
}

TEST_F(ThreadsTest, TheThirtyThirdFiberThreadHalts) {
    auto dir = crash_dir("fibers_full");
    psx_hle_scheduler_set_default(0);
    setenv("PSX_FIBER_STACK_KB", "256", 1);
    psx_core_reset_switches();
    psx_hle_scheduler_set_default(0);
    make_threads(40, tcb(0));
    // With a resume PC of 0 each fiber finishes without a dispatch and switches straight back, yet
    // its table entry stays in use. Thread 0 and threads 1 to 31 fill the 32 entries, and the
    // switch to thread 32 halts.
    for (u32 i = 0; i < 40; ++i) set_resume(tcb(i), 0);  // threads that end at once
    EXPECT_HALTS_IN(dir,
                    {
                        for (u32 i = 1; i < 40; ++i) {
                            poke(0x100, tcb(0));
                            syscall_change_thread(&cpu, tcb(i));
                        }
                    },
                    "BIOS thread fiber");
    EXPECT_EQ(read_file(dir / "psx_crash.txt"), "BIOS thread fiber table full\n");
}

void fn_syscall_handler(CPUState* c) {
    fn_enter();
    g_trace.push_back(0x5C);
    g_trace.push_back(c->cop0[PSX_COP0_EPC]);
    // The exception code is in Cause bits 2 to 6, so a syscall is logged as 8.
    g_trace.push_back((c->cop0[PSX_COP0_CAUSE] >> 2) & 31);
    c->pc = 0;
    fn_exit();
}

TEST_F(ThreadsTest, OtherSystemCallsRaiseASyscallException) {
    // 0x1FC00180 is the physical address of 0xBFC00180, the vector used when BEV is set.
    bios_.push_back({0x1FC00180u, 0, fn_syscall_handler});
    install(bios_);
    poke(0x80, 0x3C1A8000u);  // a handler is installed
    cpu.cop0[PSX_COP0_SR] = 0x00400401u;  // BEV: vectors in ROM
    cpu.gpr[4] = 9;
    cpu.pc = 0xBFC01004u;
    EXPECT_EQ(psx_syscall(&cpu, 0), 1);
    EXPECT_EQ(g_trace, (std::vector<u32>{0x5C, 0xBFC01004u, 8}));
    // The interrupt enable bit has moved up one pair, from 1 to 4, while BEV and the mask bit
    // stay.
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x00400404u);

    auto dir = crash_dir("no_handler");
    poke(0x80, 0);
    cpu.pc = 0xBFC01004u;
    EXPECT_HALTS_IN(dir, psx_syscall(&cpu, 0), "SYSCALL 9 with no handler");
    EXPECT_EQ(read_file(dir / "psx_crash.txt"), "SYSCALL 9 with no handler @ PC=0xBFC01004\n");
}

TEST_F(ThreadsTest, ContextSaveAndRestoreFollowTheTcbLayout) {
    for (u32 i = 1; i < 32; ++i) cpu.gpr[i] = 0x100 + i;
    cpu.hi = 0x11;
    cpu.lo = 0x22;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.cop0[PSX_COP0_CAUSE] = 0x20;
    // A mark in k0's slot shows whether the save writes there.
    poke(tcb(2) + 0x08 + 4 * 26, 0xC0FFEE);
    psx_save_context_to_tcb(&cpu, tcb(2), 0x80012340u);
    EXPECT_EQ(peek(tcb(2) + 0x08 + 4 * 1), 0x101u);
    EXPECT_EQ(peek(tcb(2) + 0x08 + 4 * 26), 0xC0FFEEu) << "k0's slot is left alone";
    EXPECT_EQ(peek(tcb(2) + 0x08 + 4 * 31), 0x11Fu);
    EXPECT_EQ(peek(tcb(2) + 0x88), 0x80012340u);
    EXPECT_EQ(peek(tcb(2) + 0x94), 0x404u);

    // Clearing the registers first means the values checked below can only have come from the TCB.
    std::memset(cpu.gpr, 0, sizeof cpu.gpr);
    EXPECT_EQ(psx_restore_context_from_tcb(&cpu, tcb(2)), 0x80012340u);
    EXPECT_EQ(cpu.gpr[25], 0x119u);
    EXPECT_EQ(cpu.gpr[26], 0x80012340u) << "the resume PC goes to k0";
    EXPECT_EQ(cpu.hi, 0x11u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x401u);

    auto dir = crash_dir("sentinel_tcb");
    EXPECT_HALTS_IN(dir, psx_save_context_to_tcb(&cpu, tcb(2), PSX_EXCEPTION_SENTINEL), "sentinel");
    EXPECT_EQ(read_file(dir / "psx_crash.txt"),
              "fatal: exception sentinel 0x80000048 persisted in TCB 0x80002180 resume PC (save_context_to_tcb)\n");
}

}  // namespace
