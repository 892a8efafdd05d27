// System calls and root counter interrupts end to end: a guest program in the interpreter, on the
// guest run loop with the real interrupt controller, timers and video timing, reaches the
// generated kernel through SYSCALL, the vector stub at 0x80 and the gate at 0xC0
// (generated/guest/kernel_road.c).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/test/dazedude_test_util.h"
#include "runtime/hle/scheduler.h"
#include "runtime/cpu/traps.h"
#include "runtime/devices/test/device_guest_test_util.h"
#include "runtime/bus/machine_hooks.h"

namespace dazedude_kernel_road_test {

namespace {

// Result indices of generated/guest/kernel_road.c.
enum {
    R_TRAP, R_STEP, R_SYS0_EPC, R_SYS7_STATUS, R_T2_RAN, R_T2_OLD_V0, R_T2_POINTER, R_T2_CAME_BACK, R_BACK_V0,
    R_BACK_POINTER, R_VBLANK_STATUS, R_TIMER2_STATUS, R_WAITED, R_ISTAT,
};
constexpr u32 k_notes = 0x17F000;  // the notification table the program expects
constexpr u32 k_done = 0x1F00;     // the program calls here when it has finished

struct Seen {
    u32 entries = 0;       // dispatches of the exception entry 0x27AC
    u32 syscall_checks = 0;  // of the system-call handler 0x1F6C
    u32 vblank_tests = 0, timer2_tests = 0;
    u32 raised = 0;        // system-call exceptions the test raised itself
};
Seen g_seen;

// The execution core completes SYSCALL 3 on the host; for the program's ksyscall_raised the
// exception is raised as the core raises it for the other codes, at the routine's SYSCALL.
void raise_syscall(CPUState* c, u32 at) {
    ++g_seen.raised;
    const u32 sr = c->cop0[PSX_COP0_SR];
    c->pc = at;
    c->cop0[PSX_COP0_EPC] = at;
    c->cop0[PSX_COP0_CAUSE] = (c->cop0[PSX_COP0_CAUSE] & ~0x7Cu) | 0x20u;
    c->cop0[PSX_COP0_SR] = (sr & ~0x3Fu) | ((sr << 2) & 0x3Fu);
    psx_dispatch(c, 0x80000080u);
}

int hook(CPUState* c, u32 phys) {
    switch (phys) {
        case 0x27AC: ++g_seen.entries; break;
        case 0x1F6C: ++g_seen.syscall_checks; break;
        case 0x1A74: ++g_seen.vblank_tests; break;
        case 0x1ACC: ++g_seen.timer2_tests; break;
        case k_done: psx_request_return_to_lobby(); return 1;
        default: break;
    }
    const u32 trap = psx_read_word(device_guest::k_results + 4 * R_TRAP) & 0x1FFFFFFFu;
    if (trap && phys == trap) {
        raise_syscall(c, phys | 0x80000000u);
        return 1;
    }
    return 0;
}

class DazeDudeKernelRoad : public device_guest::GuestMachine {
protected:
    DazeDudeKernelRoad() { bios_path_ = HALCYNE_BIOS_IMAGE_FILE; }
    void SetUp() override {
        GuestMachine::SetUp();
        dazedude_test::use_builtin_backend();
        g_seen = {};
        g_psx_func_override_hook = hook;
    }
    void TearDown() override {
        g_psx_func_override_hook = nullptr;
        psx_clear_return_to_lobby();
        GuestMachine::TearDown();
    }
    // A notification record: class, status enabled, spec, mode "mark signalled".
    void note(u32 i, u32 cls, u32 spec) { put(k_notes + 28 * i, {cls, 0x2000, spec, 0x2000, 0, 0, 0}); }
    u32 note_status(u32 i) const { return word(k_notes + 28 * i + 4); }
};

TEST_F(DazeDudeKernelRoad, SystemCallsAndCounterInterruptsThroughTheKernel) {
    // What the boot leaves: the kernel copy, the vector stub, the C gate, the exception-return
    // buffer pointer; and the notification table.
    std::memcpy(memory_get_ram_ptr() + 0x500, memory_get_bios_rom() + 0x1E4D4, 0x46A0);
    put(0x80, {0x3C1A0000u, 0x275A27ACu, 0x03400008u, 0x00000000u});  // k0 = 0x27AC; jr k0
    put(0xC0, {0x3C080000u, 0x25082AC0u, 0x01000008u, 0x00000000u});  // t0 = 0x2AC0; jr t0
    put(0x4BF8, {0x4B4Cu});
    note(0, 0xF0000010u, 0x4000);
    note(1, 0xF2000003u, 2);
    note(2, 0xF2000002u, 2);
    put(0x120, {0x8017F000u, 3 * 28});

    interp_test::ExeImage exe;
    ASSERT_TRUE(interp_test::read_exe(HALCYNE_GUEST_KERNEL_ROAD_EXE, &exe));
    ASSERT_NE(interp_test::load_exe(cpu, exe), 0u);
    cpu.pc = exe.pc0;
    EXPECT_EQ(psx_scheduler_run(&cpu), PSX_SCHED_LOBBY);
    EXPECT_EQ(g_unsupported_seen, 0u);

    EXPECT_EQ(result(R_STEP), 0x100u) << "the program's verdict (0x100 + its failure code)";
    EXPECT_EQ(result(R_SYS7_STATUS), 0x4000u) << "SYSCALL 7 notified before the thread resumed";
    EXPECT_EQ(result(R_T2_RAN), 1u);
    EXPECT_EQ(result(R_T2_OLD_V0), 1u) << "the old thread's v0";
    EXPECT_EQ(result(R_T2_POINTER), 1u);
    EXPECT_EQ(result(R_T2_CAME_BACK), 0u);
    EXPECT_EQ(result(R_BACK_V0), 1u);
    EXPECT_EQ(result(R_VBLANK_STATUS), 0x4000u);
    EXPECT_EQ(result(R_TIMER2_STATUS), 0x4000u);
    EXPECT_EQ(note_status(0), 0x4000u);
    EXPECT_EQ(result(R_ISTAT) & 0x41u, 0u) << "both counters acknowledged";
    EXPECT_EQ(g_seen.raised, 2u) << "SYSCALL 3 there and back";
    EXPECT_GE(g_seen.syscall_checks, g_seen.entries) << "the system-call record is walked first";
    EXPECT_GE(g_seen.entries, 4u + 2u);
    EXPECT_GE(g_seen.vblank_tests, 1u);
    EXPECT_GE(g_seen.timer2_tests, 1u);
    u64 kb[8];
    psx_kernel_bless_stats(kb);
    EXPECT_EQ(kb[2], 0u) << "no kernel body refused";
}

}  // namespace

}  // namespace dazedude_kernel_road_test
