// The game's sound library, lower half, booted through the substitute BIOS with DMA 4, the SPU,
// the interrupt controller and the BIOS's events real (generated/game/guest/sound_dma_driver.c):
// sound-RAM writes by DMA and through the data port read back equal by DMA (command 0), each DMA
// ending in the completion handler's event, and the reverb clear waits on that event per chunk.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/test/boot_road_util.h"

namespace game_sound_transfer_boot_test {

namespace {

// RESULTS indices of generated/game/guest/sound_dma_driver.c.
enum { R_EVENT, R_MODE, R_DMA_WRITE, R_DMA_WAIT, R_PORT_WRITE, R_DMA_BACK, R_PORT_BACK, R_CLEAR, R_CLEAR_BACK, R_DONE };

struct SoundBootCounts {
    u32 completions = 0;  // entries of the DMA 4 completion handler 0x800229B8
};
SoundBootCounts g_sound_boot;

class SoundTransferBoot : public boot_road::BootRoad {
protected:
    void SetUp() override {
        BootRoad::SetUp();
        g_sound_boot = {};
        boot_road::g_dispatch_cap = 50000000;
        boot_road::g_watch = [](CPUState*, u32 phys) {
            if (phys == 0x000229B8u) ++g_sound_boot.completions;
        };
    }
    const u8* ram(u32 address) const { return memory_get_ram_ptr() + (address & 0x1FFFFFu); }
};

TEST_F(SoundTransferBoot, DmaAndPortWritesReadBackEqualAndTheReverbClearWaitsOnTheEvent) {
    const std::vector<u8> exe = boot_road::game_with_driver(HALCYNE_GUEST_GAME_SOUND_DMA_DRIVER_EXE);
    ASSERT_FALSE(exe.empty());
    const auto cue = boot_road::make_disc(
        "game_sound_dma", {{"SYSTEM.CNF", boot_road::text("BOOT = cdrom:\\SOUND.EXE;1\r\n")}, {"SOUND.EXE", exe}});
    ASSERT_TRUE(boot(cue)) << "the driver did not reach its end";
    EXPECT_EQ(result(R_DONE), 0x600Du);
    EXPECT_NE(result(R_EVENT), 0u) << "the start-up opened the completion event";
    EXPECT_EQ(result(R_MODE), 0u) << "writes go by DMA after the start-up";
    EXPECT_EQ(result(R_DMA_WRITE), 256u);
    EXPECT_EQ(result(R_PORT_WRITE), 100u);
    for (const u32 r : {R_DMA_WAIT, R_DMA_BACK, R_PORT_BACK, R_CLEAR_BACK}) EXPECT_EQ(result(r), 1u) << "event wait " << r;
    EXPECT_EQ(std::memcmp(ram(0x80110800u), ram(0x80110000u), 256), 0) << "the DMA write read back";
    EXPECT_EQ(std::memcmp(ram(0x80110C00u), ram(0x80110400u), 100), 0) << "the port write read back";
    EXPECT_EQ(result(R_CLEAR), 0u);
    const std::vector<u8> zeros(128, 0);
    EXPECT_EQ(std::memcmp(ram(0x80111400u), zeros.data(), 128), 0) << "the reverb area cleared";
    EXPECT_EQ(g_sound_boot.completions, 5u) << "one completion per DMA: the write, three reads, the clear";
    EXPECT_EQ(boot_road::g_seen.empty_entry, 0u) << "a kernel call reached the table's empty entry";
}

}  // namespace

}  // namespace game_sound_transfer_boot_test
