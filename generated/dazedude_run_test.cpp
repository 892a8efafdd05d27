// The reset path from the run loop: psx_scheduler_run at 0xBFC00000 dispatches through the
// generated functions of the built-in back end up to the ROM library's start routine.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/core/core_test_fixture.h"
#include "runtime/plugin/mod_hooks.h"

namespace {

std::vector<u32> g_dispatched;  // every address the dispatcher looked up, in order
u32 g_regs_at_flush[32];

// Sees every dispatch first; stands in for the routines this image does not hold yet. The start
// routine ends the run.
int stand_in(CPUState* cpu, u32 phys) {
    g_dispatched.push_back(phys);
    if (phys == 0x1FC057F0u) {
        std::memcpy(g_regs_at_flush, cpu->gpr, sizeof g_regs_at_flush);
        return 1;  // returns to ra
    }
    if (phys == 0x1FC0912Cu) psx_request_return_to_lobby();
    return 0;
}

class DazeDudeRun : public psx_test::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        memory_init(HALCYNE_BIOS_IMAGE_FILE);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_bios_registry_reset();
        psx_bios_backend* b = psx_bios_find("DAZEDUDE");
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(psx_bios_activate(b), 1);
        psx_dispatch_set_tables(nullptr);
        g_dispatched.clear();
        g_psx_func_override_hook = stand_in;
        cpu.pc = 0xBFC00000u;
        cpu.cop0[PSX_COP0_SR] = 0x00400000u;
    }
    void TearDown() override {
        g_psx_func_override_hook = nullptr;
        memory_set_sr_ptr(nullptr);
        CoreTest::TearDown();
    }
};

TEST_F(DazeDudeRun, ResetReachesTheStartRoutine) {
    u8* ram = memory_get_ram_ptr();
    std::memset(ram, 0x5A, 0xC000);
    for (u32 r = 1; r < 32; ++r) cpu.gpr[r] = 0x1111 * r;
    const u64 c0 = psx_get_cycle_count();
    EXPECT_EQ(psx_scheduler_run(&cpu), PSX_SCHED_LOBBY);
    // Reset vector, set-up, the cache flush (stood in), the set-up's continuation after it, and
    // the start routine where the reset path hands over.
    EXPECT_EQ(g_dispatched, (std::vector<u32>{0x1FC00000u, 0x1FC001ACu, 0x1FC057F0u, 0x1FC002A8u, 0x1FC0912Cu}));
    for (u32 r = 1; r < 31; ++r) EXPECT_EQ(g_regs_at_flush[r], 0u) << "register " << r;
    EXPECT_EQ(g_regs_at_flush[31], 0xBFC002A8u);
    EXPECT_EQ(cpu.gpr[31], 0xBFC00380u);
    EXPECT_EQ(cpu.gpr[29], 0x801FFF00u);
    EXPECT_EQ(std::memcmp(ram + 0x500, memory_get_bios_rom() + 0x1E4D4, 0x46A0), 0);
    for (u32 a = 0x4BA0; a < 0xB15C; ++a) ASSERT_EQ(ram[a], 0) << std::hex << a;
    EXPECT_EQ(peek(0x60), 2u);
    EXPECT_EQ(peek(0x1F801060u), 0xB88u);
    EXPECT_EQ(peek(0x1F80101Cu), 0x00080777u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x40000000u);
    // Every block of the path is charged once per run.
    EXPECT_EQ(psx_get_cycle_count() - c0, 150u + 315u + 135u + 4520u * 37u + 30u + 6511u * 20u + 50u);
    EXPECT_EQ(g_psx_last_fn_entry, 0x1FC001ACu);
}

}  // namespace
