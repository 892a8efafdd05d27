// The machine on its own: this executable links the machine library and nothing above it. A
// device guest program runs on the real devices; powered on again, every part of the machine
// answers its reset state.
#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/board/board.h"
#include "runtime/bus/video_timing.h"
#include "runtime/devices/test/device_guest_test_util.h"
#include "runtime/devices/timers.h"

using namespace device_guest;

namespace {

// Adds nothing to its base; it only gives the tests below their suite name.
class PowerOn : public GuestMachine {};

// Registers as guest code reads them after the reset.
struct Reg {
    const char* what;
    u32 address;
    // Bytes per access, which must suit the port: a word read of the CD-ROM is four reads of one
    // byte register, so 0x18 would come back as 0x18181818.
    u32 width;
    u32 value;
};
// Values are compared whole, so one stray bit fails its row. In the MDEC row bit 31 is the empty
// FIFO, bits 25-26 hold 3 for 15-bit output and bits 16-18 hold 4 for the block.
const Reg k_reset_state[] = {
    {.what = "I_STAT", .address = 0x1F801070u, .width = 4, .value = 0},
    {.what = "I_MASK", .address = 0x1F801074u, .width = 4, .value = 0},
    {.what = "DMA DPCR", .address = 0x1F8010F0u, .width = 4, .value = 0x07654321u},
    {.what = "DMA DICR", .address = 0x1F8010F4u, .width = 4, .value = 0},
    {.what = "DMA channel 2 CHCR", .address = 0x1F8010A8u, .width = 4, .value = 0},
    {.what = "DMA channel 6 MADR", .address = 0x1F8010E0u, .width = 4, .value = 0},
    {.what = "root counter 0 value", .address = 0x1F801100u, .width = 4, .value = 0},
    {.what = "root counter 2 mode", .address = 0x1F801124u, .width = 4, .value = 0},
    {.what = "root counter 2 target", .address = 0x1F801128u, .width = 4, .value = 0},
    {.what = "SIO0 status", .address = 0x1F801044u, .width = 2, .value = 0x0005u},
    {.what = "SIO0 control", .address = 0x1F80104Au, .width = 2, .value = 0},
    {.what = "SPU control", .address = 0x1F801DAAu, .width = 2, .value = 0},
    {.what = "SPU transfer address", .address = 0x1F801DA6u, .width = 2, .value = 0},
    {.what = "SPU voice 0 pitch", .address = 0x1F801C04u, .width = 2, .value = 0},
    {.what = "CD-ROM status (index 0, parameter FIFO empty and ready)",
     .address = 0x1F801800u, .width = 1, .value = 0x18u},
    {.what = "MDEC status (output FIFO empty, 15-bit output, current block 4, no command)",
     .address = 0x1F801824u, .width = 4, .value = 0x8604FFFFu},
};

// Reads through the bus as a guest load does, so address decode is exercised too; a width other
// than 1 or 2 reads a word.
u32 read(const Reg& r) {
    switch (r.width) {
        case 1: return psx_read_byte(r.address);
        case 2: return psx_read_half(r.address);
        default: return psx_read_word(r.address);
    }
}

// Dirties the machine first, because zero checks on a fresh one could pass even if the reset did
// nothing.
TEST_F(PowerOn, ARunMachinePoweredOnAgainAnswersItsResetState) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_DEV_DMA_TIMERS_EXE), 0u);
    // The run left its marks: RAM, guest time, a counter programmed, DMA used.
    ASSERT_NE(psx_get_cycle_count(), 0u);
    ASSERT_NE(psx_read_word(0x1F801128u), 0u);
    // Planted in a general and a GTE register, so the zeros checked later must come from clearing
    // the context.
    cpu.gpr[8] = 0x1234u;
    cpu.cop2_data[1] = 0x5678u;

    // Static, so the file is written once and the pointer from c_str() stays valid. A file shorter
    // than PSX_BIOS_ROM_BYTES would be refused.
    static const std::string rom = psx_test::write_rom("rom512k.bin", PSX_BIOS_ROM_BYTES);
    PsxPowerOn on;
    on.bios_path = rom.c_str();
    on.cpu = &cpu;
    ASSERT_EQ(psx_machine_power_on(on), BiosRomLoad::ok);

    EXPECT_EQ(psx_get_cycle_count(), 0u);
    for (const Reg& r : k_reset_state) EXPECT_EQ(read(r), r.value) << r.what;
    const u32 gpustat = psx_read_word(0x1F801814u);
    EXPECT_NE(gpustat & (1u << 23), 0u) << "display disabled";
    EXPECT_EQ(gpustat & 0x7FFu, 0u) << "texture page";
    EXPECT_NE(gpustat & (1u << 26), 0u) << "ready for a command";
    EXPECT_EQ(psx_video_timing_is_pal(), false);

    const u8* ram = memory_get_ram_ptr();
    // The count equals the size only if every byte is zero.
    EXPECT_EQ(std::count(ram, ram + PSX_RAM_2MB, 0), PSX_RAM_2MB) << "RAM cleared";
    // 0xBFC00000 maps to ROM offset 0, where pattern bytes 0x00, 0x07, 0x0E, 0x15 form the
    // little-endian word 0x150E0700.
    EXPECT_EQ(psx_read_word(0xBFC00000u), rom_word(0)) << "the ROM image mapped";
    EXPECT_EQ(cpu.gpr[8], 0u);
    EXPECT_EQ(cpu.cop2_data[1], 0u);
    EXPECT_EQ(cpu.pending_load_reg, PSX_NO_LOAD_REG);
    EXPECT_EQ(cpu.prev_pending_load_reg, 0u) << "of the timing fields only the pending register is set";
    EXPECT_EQ(cpu.read_word, &psx_read_word);
    EXPECT_EQ(cdrom_has_disc(), 0);

    // The reset machine runs the program again to the same end.
    EXPECT_EQ(run_program(HALCYNE_GUEST_DEV_DMA_TIMERS_EXE), 0u);
}

TEST_F(PowerOn, AROMThatCannotBeReadChangesNothing) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_DEV_DMA_TIMERS_EXE), 0u);
    // Sampled after the run, so a reset begun before the ROM was read would show as a changed
    // count or target.
    const u64 cycles = psx_get_cycle_count();
    const u32 target = psx_read_word(0x1F801128u);
    PsxPowerOn on;
    on.bios_path = "/nonexistent/rom.bin";
    on.cpu = &cpu;
    EXPECT_EQ(psx_machine_power_on(on), BiosRomLoad::cannot_open);
    EXPECT_EQ(psx_get_cycle_count(), cycles);
    EXPECT_EQ(psx_read_word(0x1F801128u), target);
    EXPECT_NE(cpu.read_word, nullptr);
}

}  // namespace
