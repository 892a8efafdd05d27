// The sound RAM fill booted through the substitute BIOS with DMA 4, the SPU, the interrupt
// controller and the BIOS's events real (generated/game/guest/sound_fill_driver.c): after the
// start-up through its wrapper, 1,025 bytes fill two chunks (1,024 and 64) and 100 bytes one of
// 128, each waiting on the completion handler's event; read back by DMA, every chunk is the
// source block and the bytes after the last chunk are the start-up's zeros. Interpreted, then
// with the generated code taking over the game text once the driver starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "generated/test/boot_road_util.h"
#include "runtime/bus/dirty_ram.h"

namespace game_sound_fill_boot_test {

namespace {

// RESULTS indices of generated/game/guest/sound_fill_driver.c.
enum { FILL_EVENT, FILL_FIRST, FILL_SECOND, FILL_BACK1, FILL_BACK2, FILL_DONE };

struct FillBootRun {
    bool native = false;
    u32 completions = 0;      // entries of the DMA 4 completion handler 0x800229B8
    u32 generated_calls = 0;  // transfer control calls straight after the generated fill's entry
};
FillBootRun g_fill_boot;
std::vector<u8> g_fill_text;

void fill_boot_watch(CPUState*, u32 phys) {
    if (phys == 0x00100000u && g_fill_boot.native) {
        psx_dispatch_set_tables(nullptr);
        dirty_ram_reset_for_boot();
        dirty_ram_register_text_image(0x10000u, g_fill_text.data(), static_cast<u32>(g_fill_text.size()));
    }
    if (phys == 0x000229B8u) ++g_fill_boot.completions;
    if (phys == 0x00022A74u && g_psx_last_fn_entry == 0x80021AD8u) ++g_fill_boot.generated_calls;
}

class SoundFillBoot : public boot_road::BootRoad {
protected:
    void SetUp() override {
        BootRoad::SetUp();
        g_fill_boot = {};
        g_fill_text = boot_road::read_file(HALCYNE_GAME_IMAGE_FILE);
        boot_road::g_dispatch_cap = 50000000;
        boot_road::g_watch = fill_boot_watch;
    }
    bool play(bool native) {
        g_fill_boot.native = native;
        const std::vector<u8> exe = boot_road::game_with_driver(HALCYNE_GUEST_GAME_SOUND_FILL_DRIVER_EXE);
        EXPECT_FALSE(exe.empty());
        const auto cue = boot_road::make_disc(
            "game_sound_fill", {{"SYSTEM.CNF", boot_road::text("BOOT = cdrom:\\FILL.EXE;1\r\n")}, {"FILL.EXE", exe}});
        return boot(cue);
    }
    const u8* ram(u32 address) const { return memory_get_ram_ptr() + (address & 0x1FFFFFu); }
    void check_fill() {
        EXPECT_EQ(result(FILL_DONE), 0x600Du);
        EXPECT_NE(result(FILL_EVENT), 0u) << "the start-up opened the completion event";
        EXPECT_EQ(result(FILL_FIRST), 1088u);
        EXPECT_EQ(result(FILL_SECOND), 128u);
        EXPECT_EQ(result(FILL_BACK1), 1u);
        EXPECT_EQ(result(FILL_BACK2), 1u);
        const u8* block = ram(0x80036A0Cu);
        EXPECT_EQ(std::memcmp(ram(0x80110000u), block, 1024), 0) << "the first chunk";
        EXPECT_EQ(std::memcmp(ram(0x80110400u), block, 64), 0) << "the last chunk, 64 bytes";
        EXPECT_EQ(std::memcmp(ram(0x80110800u), block, 128), 0) << "100 bytes as one chunk of 128";
        const std::vector<u8> zeros(64, 0);
        EXPECT_EQ(std::memcmp(ram(0x80110440u), zeros.data(), 64), 0) << "nothing past the last chunk";
        EXPECT_EQ(std::memcmp(ram(0x80110880u), zeros.data(), 64), 0);
        EXPECT_EQ(g_fill_boot.completions, 5u) << "one completion per DMA: three chunks, two reads";
        EXPECT_EQ(boot_road::g_seen.empty_entry, 0u) << "a kernel call reached the table's empty entry";
    }
};

TEST_F(SoundFillBoot, ChunksWaitOnTheCompletionEventInterpretedAndGenerated) {
    ASSERT_TRUE(play(false)) << "the driver did not reach its end";
    check_fill();
    EXPECT_EQ(g_fill_boot.generated_calls, 0u);
    TearDown();
    SetUp();
    ASSERT_TRUE(play(true)) << "the driver did not reach its end with the generated code";
    check_fill();
    EXPECT_EQ(g_fill_boot.generated_calls, 2u) << "both fills ran generated";
}

}  // namespace

}  // namespace game_sound_fill_boot_test
