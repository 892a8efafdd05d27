// The game disc from the reset vector to its first mode: the substitute BIOS boots SLUS_900.00,
// the start-up enters the program loop, and the loop's load step finds "\MODE0.BIN;1" through
// the path lookup, the directory walk and the sector read in the disc's own directory records,
// loads it whole at 0x8003B600 with the loader and calls its routine 0x80064348, which draws its
// bars and counts its entries in 0x80064340. Every sector comes from the drive: the drive
// library's background read queues its commands, its completion arms the read monitor and the
// per-sector routine copies each sector. The game text is registered as the image its code was
// generated from, so the tail's routines run native. Nothing is stood in.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "generated/test/boot_road_util.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/gpu/gpu.h"

namespace game_game_disc_road_test {

namespace {

constexpr u32 k_mode0_entries = 0x80064340u;

struct GameDiscRoadSeen {
    std::map<u32, u32> entries, native;  // dispatches of the watched routines, and those that ran native
    u32 back_at = 0;  // where the game went on after the mode
    std::vector<u32> read_sectors;  // the sector count of each background read started
};
GameDiscRoadSeen g_game_disc_road;

class GameDiscRoad : public boot_road::BootRoad {
protected:
    void SetUp() override {
        BootRoad::SetUp();
        g_game_disc_road = {};
        image_ = boot_road::read_file(HALCYNE_GAME_IMAGE_FILE);
        ASSERT_FALSE(image_.empty());
        dirty_ram_register_text_image(0x10000u, image_.data(), static_cast<u32>(image_.size()));
        // As the game's configuration sets them: code loaded at run time lives above the text.
        saved_floor_ = g_overlay_region_floor;
        g_overlay_region_floor = 0x3B800u;
        boot_road::g_dispatch_cap = 20000000;
        boot_road::g_watch = [](CPUState* c, u32 phys) {
            switch (phys) {
            case 0x0001AA90u:  // the background read's start
                g_game_disc_road.read_sectors.push_back(c->gpr[5]);
                [[fallthrough]];
            case 0x0001ABC0u:  // its command's completion
            case 0x0001ABF4u:  // its per-sector routine
            case 0x00037A94u:  // the whole-file loader
            case 0x00038B0Cu:  // the path lookup
            case 0x00039064u:  // the directory walk
            case 0x00038990u:  // the sector read
            case 0x00038A2Cu:  // the root directory locator
            case 0x000392C8u:  // the cache insert
            case 0x00064348u:  // mode 0's routine
                ++g_game_disc_road.entries[phys];
                if (psx_game_text_native_ok(phys | 0x80000000u)) ++g_game_disc_road.native[phys];
                break;
            default:
                break;
            }
            // Back in the game's text after mode 0's routine: the road's end.
            if (g_game_disc_road.entries[0x00064348u] != 0 && phys >= 0x10000u && phys < 0x3B800u) {
                g_game_disc_road.back_at = phys;
                boot_road::g_seen.done = true;
                psx_request_return_to_lobby();
            }
        };
    }
    void TearDown() override {
        g_overlay_region_floor = saved_floor_;
        BootRoad::TearDown();
    }
    std::vector<u8> image_;
    u32 saved_floor_ = 0;
};

TEST_F(GameDiscRoad, TheProgramLoopLoadsModeZeroFromTheDiscAndEntersIt) {
    ASSERT_TRUE(boot(HALCYNE_GAME_CUE_FILE)) << "mode 0 was not entered";
    EXPECT_EQ(psx_read_word(k_mode0_entries), 1u);
    EXPECT_EQ(g_game_disc_road.back_at, 0x000183D0u) << "the loop's next call after the mode";
    auto& e = g_game_disc_road.entries;
    EXPECT_EQ(e[0x00037A94u], 1u) << "one load";
    EXPECT_EQ(e[0x00038B0Cu], 1u) << "found at the first lookup";
    EXPECT_EQ(e[0x00038A2Cu], 1u) << "the root located once";
    EXPECT_EQ(e[0x00039064u], 1u) << "one directory walked";
    EXPECT_EQ(e[0x000392C8u], 1u) << "one entry added to the cache";
    EXPECT_EQ(e[0x00038990u], 2u) << "the descriptor and the root directory";
    for (u32 a : {0x00037A94u, 0x00038B0Cu, 0x00038A2Cu, 0x00039064u, 0x00038990u, 0x000392C8u})
        EXPECT_EQ(g_game_disc_road.native[a], e[a]) << std::hex << a << " ran native";
    EXPECT_EQ(e[0x00064348u], 1u);
    EXPECT_EQ(psx_read_word(0x8003B5A0u), 1u) << "the root is known";
    EXPECT_EQ(psx_read_word(0x8003B5A4u), 0x8003A6B8u) << "one cache entry";
    // The reads: the descriptor, the root, the file's 81 whole sectors and its last.
    EXPECT_EQ(g_game_disc_road.read_sectors, (std::vector<u32>{1, 1, 81, 1}));
    EXPECT_EQ(e[0x0001ABC0u], 4u) << "each read's command answered";
    EXPECT_EQ(e[0x0001ABF4u], 84u) << "one drive event per sector";
    for (u32 a : {0x0001AA90u, 0x0001ABC0u, 0x0001ABF4u})
        EXPECT_EQ(g_game_disc_road.native[a], e[a]) << std::hex << a << " ran native";
    // Mode 0's picture: ten bars of 32 pixels, white first, black last (15-bit BGR).
    const u16 bars[10] = {0x7FFF, 0x03FF, 0x7FE0, 0x03E0, 0x7C1F, 0x001F, 0x7C00, 0x4210, 0x2108, 0x0000};
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(gpu_vram_peek(32 * i + 16, 120) & 0x7FFFu, bars[i]) << "bar " << i;
}

}  // namespace

}  // namespace game_game_disc_road_test
