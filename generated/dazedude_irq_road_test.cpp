// The interrupt road: a guest program in the interpreter with the real interrupt controller and
// root counters; every interrupt enters the generated kernel through the vector stub at 0x80,
// runs the program's test and handler routines from its handler records and returns to the
// interrupted loop (generated/guest/kernel_irq.c).
#include <gtest/gtest.h>

#include <cstdlib>

#include "generated/test/dazedude_test_util.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/traps.h"
#include "runtime/devices/test/device_guest_test_util.h"

namespace dazedude_irq_road_test {

namespace {

// Result indices of generated/guest/kernel_irq.c.
enum { R_T1_COUNT, R_T2_COUNT, R_T1_ARG, R_REG_MISMATCH, R_HI, R_LO, R_SR, R_LOG_LEN, R_LOG };

u32 g_entries = 0;   // dispatches of the exception entry 0x27AC
u32 g_restores = 0;  // ... and of the context restore 0x29CC

int count_kernel(CPUState*, u32 phys) {
    g_entries += phys == 0x27ACu;
    g_restores += phys == 0x29CCu;
    return 0;
}

class DazeDudeIrqRoad : public device_guest::GuestMachine {
protected:
    DazeDudeIrqRoad() { bios_path_ = HALCYNE_BIOS_IMAGE_FILE; }
    void SetUp() override {
        GuestMachine::SetUp();
        dazedude_test::use_builtin_backend();
        g_entries = g_restores = 0;
        g_psx_func_override_hook = count_kernel;
    }
    void TearDown() override {
        g_psx_func_override_hook = nullptr;
        ::unsetenv("PSX_SAME_THREAD_RESTORE");
        psx_core_reset_switches();
        GuestMachine::TearDown();
    }

    // RAM as the boot leaves it for this program: the kernel copy, the vector stub at 0x80 and
    // the exception-return buffer pointer at its default.
    void boot_kernel() {
        std::memcpy(memory_get_ram_ptr() + 0x500, memory_get_bios_rom() + 0x1E4D4, 0x46A0);
        put(0x80, {0x3C1A0000u, 0x275A27ACu, 0x03400008u, 0x00000000u});  // k0 = 0x27AC; jr k0
        put(0x4BF8, {0x4B4Cu});
    }

    void road() {
        boot_kernel();
        ASSERT_EQ(run_program(HALCYNE_GUEST_KERNEL_IRQ_EXE), 0u)
            << "registers 0x" << std::hex << result(R_REG_MISMATCH) << ", SR 0x" << result(R_SR) << ", log length "
            << result(R_LOG_LEN);
        const u32 taken = result(R_T1_COUNT) + result(R_T2_COUNT);
        EXPECT_GE(result(R_T1_COUNT), 5u);
        EXPECT_EQ(result(R_T2_COUNT), 1u);
        EXPECT_EQ(result(R_T1_ARG), 0x20u) << "the handler gets its test's answer";
        EXPECT_EQ(result(R_REG_MISMATCH), 0u);
        EXPECT_EQ(result(R_HI), 0x4849A5A5u);
        EXPECT_EQ(result(R_LO), 0x4C4F5A5Au);
        EXPECT_EQ(result(R_SR), 0x401u);
        EXPECT_EQ(g_entries, taken) << "one exception per interrupt";
        EXPECT_EQ(g_restores, taken) << "each left through the context restore";
        EXPECT_EQ(g_psx_cyc_bb_defer, 0u) << "the return escape left no generated function counted";
        u64 kb[8];
        psx_kernel_bless_stats(kb);
        EXPECT_EQ(kb[2], 0u) << "no kernel body refused";
        EXPECT_GT(kb[3], 0u) << "the kernel ran as generated code";
    }
};

TEST_F(DazeDudeIrqRoad, TimerInterruptsRunTheHandlersAndResumeTheProgram) { road(); }

// Without the runtime putting the interrupted registers back after a handler, what the program
// sees is exactly what the kernel's context restore gave back.
TEST_F(DazeDudeIrqRoad, TheKernelAloneRestoresTheInterruptedContext) {
    ::setenv("PSX_SAME_THREAD_RESTORE", "0", 1);
    psx_core_reset_switches();
    road();
}

}  // namespace

}  // namespace dazedude_irq_road_test
