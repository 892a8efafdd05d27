// The reset path from the run loop: psx_scheduler_run at 0xBFC00000 dispatches through the
// generated functions of the built-in back end, to the ROM library's start routine and on
// through it, boot main and the boot driver to the library's first routine the image lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cpu/test/core_test_fixture.h"
#include "runtime/bus/machine_hooks.h"

namespace dazedude_run_test {

namespace {

std::vector<u32> g_dispatched;  // every address the dispatcher looked up, in order
u32 g_regs_at_flush[32];
u32 g_stop_at = 0x1FC0912Cu;    // where the run ends
u32 g_boot_path = 0;            // a0 at the stop: the boot driver's first buffer
std::string g_port_text;        // bytes written to the expansion-2 byte port

// Sees every dispatch first; stands in for the routines this image does not hold yet, which
// return to ra. The run ends at g_stop_at.
int stand_in(CPUState* cpu, u32 phys) {
    g_dispatched.push_back(phys);
    if (phys == 0x1FC057F0u) std::memcpy(g_regs_at_flush, cpu->gpr, sizeof g_regs_at_flush);
    if (phys == g_stop_at) {
        g_boot_path = cpu->gpr[4];
        psx_request_return_to_lobby();
    }
    return phys == 0x1FC0742Cu;
}
void capture_byte(u32 address, u32 value) {
    if ((address & 0x1FFFFFFFu) == 0x1F802080u) g_port_text += static_cast<char>(value);
    psx_write_byte(address, value);
}

class DazeDudeRun : public psx_test::CoreTest {
protected:
    DazeDudeRun() { bios_path_ = HALCYNE_BIOS_IMAGE_FILE; }
    void SetUp() override {
        CoreTest::SetUp();
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_bios_registry_reset();
        psx_bios_backend* b = psx_bios_find("DAZEDUDE");
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(psx_bios_activate(b), 1);
        psx_dispatch_set_tables(nullptr);
        g_dispatched.clear();
        g_stop_at = 0x1FC0912Cu;
        g_port_text.clear();
        g_psx_func_override_hook = stand_in;
        cpu.write_byte = capture_byte;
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
    // Reset vector, set-up, the cache flush, the set-up's continuation after it, and the start
    // routine where the reset path hands over.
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
    EXPECT_EQ(psx_get_cycle_count() - c0,
              150u + 315u + (50u + 32u * 50u + 30u) + 135u + 4520u * 37u + 30u + 6511u * 20u + 50u);
    EXPECT_EQ(g_psx_last_fn_entry, 0x1FC001ACu);
}

TEST_F(DazeDudeRun, ResetRunsThroughStartUpAndBootMainIntoTheBootDriver) {
    g_stop_at = 0x1FC06A8Cu;  // the string copy, the boot driver's first call
    poke(0x4C68, 0x77);
    EXPECT_EQ(psx_scheduler_run(&cpu), PSX_SCHED_LOBBY);
    const auto from = std::find(g_dispatched.begin(), g_dispatched.end(), 0x1FC0912Cu);
    ASSERT_NE(from, g_dispatched.end());
    EXPECT_EQ(std::vector<u32>(from, g_dispatched.end()),
              (std::vector<u32>{0x1FC0912Cu, 0x1FC08370u, 0x1FC0913Cu, 0x1FC08398u, 0x1FC09144u, 0x1FC08330u,
                                0x1FC0914Cu, 0x1FC08338u, 0x1FC09158u, 0x1FC083B8u, 0x1FC083B0u, 0x1FC09160u,
                                0x1FC08378u, 0x1FC09168u, 0x1FC083A0u, 0x1FC09170u, 0x1FC08380u, 0x1FC09178u,
                                0x1FC083A8u, 0x1FC09180u, 0x1FC00144u, 0x1FC069F4u, 0x1FC00178u, 0x1FC0742Cu,
                                0x1FC00180u, 0x1FC07424u, 0x1FC00190u, 0x1FC07390u, 0x1FC06A8Cu}));
    EXPECT_EQ(g_port_text, "DazeDUDE substitute BIOS\n");
    EXPECT_EQ(peek(0x4C68), 0u);
    // The boot driver's frame lies below boot main's and the start routine's.
    EXPECT_EQ(cpu.gpr[29], 0x801FFF00u - 0x18 - 0x18 - 0xB8);
    EXPECT_EQ(g_boot_path, cpu.gpr[29] + 0x10);
    EXPECT_EQ(cpu.gpr[5], 0xBFC09C1Cu);
    EXPECT_EQ(cpu.gpr[31], 0xBFC073A8u);
}

}  // namespace

}  // namespace dazedude_run_test
