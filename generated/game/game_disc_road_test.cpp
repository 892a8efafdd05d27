// The game disc from the reset vector to its first mode: the substitute BIOS boots SLUS_900.00,
// the start-up enters the program loop, and the loop's load step finds "\MODE0.BIN;1" through
// the path lookup, the directory walk and the sector read in the disc's own directory records,
// loads it whole at 0x8003B600 with the loader and calls its routine 0x80064348, which draws its
// bars and counts its entries in 0x80064340. The game text is registered as the image its code
// was generated from, so the tail's routines run native. The drive library's background read
// and its status are stood in (their command is not answered on the booted machine yet).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "generated/test/boot_road_util.h"
#include "runtime/core/dirty_ram.h"
#include "runtime/gpu/gpu.h"

namespace {

constexpr u32 k_mode0_entries = 0x80064340u;

struct GameDiscRoadSeen {
    std::map<u32, u32> entries, native;  // dispatches of the watched routines, and those that ran native
    u32 back_at = 0;  // where the game went on after the mode
    u32 reads = 0;  // background reads started
};
GameDiscRoadSeen g_game_disc_road;
std::vector<u8> g_game_disc_road_bin;                  // the disc's track, 2352-byte sectors
constexpr u32 k_callback_word = 0x8002F70Cu;           // the read's client callback

// Stand-ins for what the machine does not provide yet, by physical address.
std::map<u32, std::function<void(CPUState*)>> g_game_disc_road_stand_ins;
int game_disc_road_hook(CPUState* c, u32 phys) {
    auto it = g_game_disc_road_stand_ins.find(phys);
    if (it != g_game_disc_road_stand_ins.end()) {
        boot_road::hook(c, phys);
        it->second(c);
        return 1;
    }
    return boot_road::hook(c, phys);
}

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
        g_psx_func_override_hook = game_disc_road_hook;
        g_game_disc_road_bin = boot_road::read_file(std::filesystem::path(HALCYNE_GAME_CUE_FILE).replace_extension(".bin").c_str());
        ASSERT_FALSE(g_game_disc_road_bin.empty());
        g_game_disc_road_stand_ins = {
            // The drive library's background read: the sectors from the disc's track at once, and
            // for the loader's reads what their completion callback does (the previous callback
            // back, the busy flag down).
            {0x0001AA90u, [](CPUState* c) {
                 auto from_bcd = [](u32 b) { return (b >> 4) * 10 + (b & 15); };
                 const u32 p = c->gpr[4];
                 const u32 lba = (from_bcd(psx_read_byte(p)) * 60 + from_bcd(psx_read_byte(p + 1))) * 75 +
                                 from_bcd(psx_read_byte(p + 2)) - 150;
                 for (u32 i = 0; i < 2048 * c->gpr[5]; ++i) {
                     const size_t at = static_cast<size_t>(lba + i / 2048) * 2352 + 24 + i % 2048;
                     psx_write_byte(c->gpr[6] + i, at < g_game_disc_road_bin.size() ? g_game_disc_road_bin[at] : 0);
                 }
                 dirty_ram_mark_executable_range(c->gpr[6] & 0x1FFFFFu, 2048 * c->gpr[5]);  // as the DMA does
                 ++g_game_disc_road.reads;
                 const u32 callback = psx_read_word(k_callback_word);
                 if (callback == 0x80038084u || callback == 0x80038108u) {
                     psx_write_word(k_callback_word, psx_read_word(0x80039BF8u));
                     psx_write_word(0x80039BF0u, 0);
                 }
                 c->gpr[2] = 1;
             }},
            // Its status: the read is done.
            {0x0001AE40u, [](CPUState* c) { c->gpr[2] = 0; }},
        };
        boot_road::g_watch = [](CPUState* c, u32 phys) {

            switch (phys) {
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
        dirty_ram_register_text_image(0, nullptr, 0);
        g_overlay_region_floor = saved_floor_;
        g_game_disc_road_stand_ins.clear();
        g_game_disc_road_bin.clear();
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
    EXPECT_EQ(g_game_disc_road.reads, 4u) << "the descriptor, the root, the file's whole sectors and its last";
    // Mode 0's picture: ten bars of 32 pixels, white first, black last (15-bit BGR).
    const u16 bars[10] = {0x7FFF, 0x03FF, 0x7FE0, 0x03E0, 0x7C1F, 0x001F, 0x7C00, 0x4210, 0x2108, 0x0000};
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(gpu_vram_peek(32 * i + 16, 120) & 0x7FFFu, bars[i]) << "bar " << i;
}

}  // namespace
