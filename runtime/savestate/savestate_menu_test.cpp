// The save-state slot menu: its state, the visible window, the cards with and without thumbnails,
// the unavailable text and lazy repainting, probed pixel by pixel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/bus/test/test_support.h"
#include "runtime/host/font8x8.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/hotkeys.h"
#include "runtime/savestate/savestate_menu.h"
#include "runtime/savestate/slots.h"

namespace {

constexpr u32 k_gold = 0xFFFFD24Du;

// Whether every set bit of `s`'s glyphs at (x, y) shows `colour` (and at least one pixel does not).
bool text_at(const u32* px, int x, int y, const std::string& s, u32 colour) {
    bool some_other = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const u8* g = FONT8X8[static_cast<unsigned char>(s[i]) - 32];
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                const u32 p = px[(y + row) * 640 + x + 8 * static_cast<int>(i) + col];
                if ((g[row] >> col) & 1) {
                    if (p != colour) return false;
                } else if (p != colour) {
                    some_other = true;
                }
            }
        }
    }
    return some_other || s.find_first_not_of(' ') == std::string::npos;
}

class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = halcyne_test::fresh_dir("savestate_menu");
        savestate_set_disc_scope_number(0);
        savestate_set_content_scope(nullptr);
        savestate_configure(root_.c_str(), 0x11223344u, 0x80010000u, "dazedude", 0x1234u);
        host_keymap_load("");
        psx_savestate_menu_set_unavailable(nullptr);
        psx_savestate_menu_set_state(0, 0);
        psx_savestate_menu_note_slots_changed();
    }
    void TearDown() override { psx_savestate_menu_set_state(0, 0); }
    static const u32* panel() {
        const u32* px = nullptr;
        int w = 0, h = 0;
        EXPECT_EQ(psx_savestate_menu_overlay_image(&px, &w, &h), 1);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        return px;
    }
    // A thumbnail of slot `slot` whose pixel (x, y) is x | y << 8 with a zero alpha, saved at `when`.
    void save(int slot, std::time_t when) {
        char p[k_savestate_path_bytes];
        ASSERT_TRUE(savestate_format_slot_path(slot, "thumb", p));
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::vector<u32> file{k_savestate_thumb_magic, k_savestate_thumb_w, k_savestate_thumb_h};
        for (u32 y = 0; y < k_savestate_thumb_h; ++y)
            for (u32 x = 0; x < k_savestate_thumb_w; ++x) file.push_back(x | y << 8);
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size() * 4);
        ASSERT_TRUE(savestate_format_slot_path(slot, "pst", p));
        std::ofstream(p, std::ios::binary) << "state";
        const utimbuf t{when, when};
        ASSERT_EQ(::utime(p, &t), 0);
    }
    std::filesystem::path root_;
};

TEST_F(Menu, StateClampsTheSlotAndAClosedMenuHasNoImage) {
    struct Case {
        int open, slot, want_open, want_slot;
    } const cases[] = {{1, 40, 1, 11}, {1, -3, 1, 0}, {7, 5, 1, 5}, {0, 12, 0, 11}};
    for (const Case& c : cases) {
        EXPECT_EQ(psx_savestate_menu_set_state(c.open, c.slot), c.want_open);
        int open = -1, slot = -1, unavailable = -1;
        psx_savestate_menu_get_state(&open, &slot, &unavailable);
        EXPECT_EQ(open, c.want_open);
        EXPECT_EQ(slot, c.want_slot);
        EXPECT_EQ(unavailable, 0);
        EXPECT_EQ(psx_savestate_menu_needs_present(), c.want_open);
    }
    psx_savestate_menu_get_state(nullptr, nullptr, nullptr);
    // Closed and dirty: still nothing, and nothing painted.
    psx_savestate_menu_note_slots_changed();
    const u32 paints = psx_savestate_menu_paint_count();
    const u32* px = reinterpret_cast<const u32*>(1);
    int w = 1, h = 1;
    EXPECT_EQ(psx_savestate_menu_overlay_image(&px, &w, &h), 0);
    EXPECT_TRUE(px == nullptr && w == 0 && h == 0);
    EXPECT_EQ(psx_savestate_menu_paint_count(), paints);
}

TEST_F(Menu, TheWindowFollowsTheSelection) {
    char key[64] = "";
    host_keymap_label(6, key, sizeof key);
    const std::string menu_label = std::string(key[0] ? key : "F7") + " MENU";
    struct Case {
        int slot;
        const char* counter;
        int first;  // the first card's slot index
    } const cases[] = {{0, "01-03 / 12", 0}, {1, "01-03 / 12", 0}, {5, "05-07 / 12", 4}, {11, "10-12 / 12", 9}};
    for (const Case& c : cases) {
        psx_savestate_menu_set_state(1, c.slot);
        const u32* px = panel();
        EXPECT_EQ(px[0], 0xFF171B25u);           // header band
        EXPECT_EQ(px[50 * 640 + 5], 0xFF0F1118u);  // background
        EXPECT_TRUE(text_at(px, 432, 18, menu_label, 0xFFB8BDC8u)) << menu_label;
        EXPECT_TRUE(text_at(px, 24, 42, c.counter, 0xFF7F8796u)) << c.counter;
        for (int k = 0; k < 3; ++k) {
            const int dy = 114 * k;
            const bool sel = c.first + k == c.slot;
            char label[16];
            std::snprintf(label, sizeof label, "SLOT %02d", c.first + k + 1);  // numbered from 1
            EXPECT_TRUE(text_at(px, 46, 76 + dy, label, sel ? k_gold : 0xFFE2E5EBu)) << c.slot << " " << label;
            EXPECT_EQ(px[(58 + dy) * 640 + 300], sel ? k_gold : 0xFF303746u);
            EXPECT_EQ(px[(100 + dy) * 640 + 29], sel ? 0xFF2B2830u : 0xFF191D27u);
            EXPECT_EQ(text_at(px, 524, 140 + dy, "SELECT", k_gold), sel) << c.slot << " card " << k;
        }
    }
    EXPECT_FALSE(text_at(panel(), 24, 42, "11-13 / 12", 0xFF7F8796u));
    // The title at double size: the top-left set pixel of "S" is a 2 x 2 block.
    const u32* px = panel();
    const u8* s = FONT8X8['S' - 32];
    int col = 0;
    while (!((s[0] >> col) & 1)) ++col;
    for (int d = 0; d < 4; ++d) EXPECT_EQ(px[(14 + d / 2) * 640 + 24 + 2 * col + d % 2], k_gold);
}

TEST_F(Menu, CardsShowThumbnailsAndSaveTimesOrNew) {
    const std::time_t when = 1700000000;  // 2023-11-14, local time below
    save(1, when);
    psx_savestate_menu_set_state(1, 0);
    const u32* px = panel();
    // The first slot (index 0): no files.
    EXPECT_EQ(px[62 * 640 + 147], 0xFF242A35u);
    EXPECT_EQ(px[61 * 640 + 200], 0xFF3A4352u);
    EXPECT_TRUE(text_at(px, 197, 104, "NEW", 0xFF707887u));
    EXPECT_TRUE(text_at(px, 306, 100, "NEW SLOT", 0xFFFFFFFFu));
    // The second slot (index 1): the thumbnail, scaled into 136 x 102 with its alpha forced, and the local time.
    const int dy = 114;
    for (const auto& [u, v] : std::vector<std::pair<int, int>>{{0, 0}, {135, 101}, {68, 51}, {17, 90}})
        EXPECT_EQ(px[(61 + dy + v) * 640 + 146 + u], 0xFF000000u | (u * 128 / 136) | (v * 96 / 102) << 8) << u << "," << v;
    std::tm tm{};
    localtime_r(&when, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    EXPECT_TRUE(text_at(px, 306, 100 + dy, text, 0xFFB2B8C2u)) << text;

    // A save shows after the slots-changed note, not before.
    save(0, when);
    EXPECT_EQ(panel()[62 * 640 + 147], 0xFF242A35u);
    psx_savestate_menu_note_slots_changed();
    EXPECT_EQ(panel()[62 * 640 + 147], 0xFF000000u);
}

// A slot whose files are pipes (whose opening waits for a writer) shows as a new slot: the
// thumbnail is not read, and the panel paints.
TEST_F(Menu, ASlotWhoseFilesArePipesShowsAsNew) {
    char p[k_savestate_path_bytes];
    for (const char* ext : {"thumb", "pst"}) {
        ASSERT_TRUE(savestate_format_slot_path(0, ext, p));
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        ASSERT_EQ(::mkfifo(p, 0600), 0) << p;
    }
    psx_savestate_menu_set_state(1, 0);
    const u32* px = panel();
    EXPECT_EQ(px[62 * 640 + 147], 0xFF242A35u);
    EXPECT_TRUE(text_at(px, 197, 104, "NEW", 0xFF707887u));
    EXPECT_TRUE(text_at(px, 306, 100, "NEW SLOT", 0xFFFFFFFFu));
}

u32 s_menu_now = 1000;

// The footer holds the key help or the unavailable text only: an on-screen message neither shows
// there nor repaints the panel.
TEST_F(Menu, AnOnScreenMessageLeavesTheFooterAndThePanelAlone) {
    host_osd_set_clock_for_tests([] { return s_menu_now; });
    host_osd_reset();
    psx_savestate_menu_set_state(1, 2);
    EXPECT_TRUE(text_at(panel(), 32, 454, "KEYS: ARROWS SLOT", 0xFFB8BDC8u));
    const u32 paints = psx_savestate_menu_paint_count();
    host_osd_push("Slot 3 is empty", 1200);
    EXPECT_TRUE(text_at(panel(), 32, 454, "KEYS: ARROWS SLOT", 0xFFB8BDC8u));
    EXPECT_EQ(psx_savestate_menu_paint_count(), paints);
    host_osd_reset();
    host_osd_set_clock_for_tests(nullptr);
}

TEST_F(Menu, TheUnavailableTextReplacesTheKeyHelp) {
    psx_savestate_menu_set_state(1, 3);
    const u32* px = panel();
    EXPECT_TRUE(text_at(px, 32, 454, "KEYS: ARROWS SLOT", 0xFFB8BDC8u));
    EXPECT_TRUE(text_at(px, 156, 428, "LOAD", 0xFFE2E5EBu));
    EXPECT_EQ(px[433 * 640 + 41], 0xFFD7DCE6u);  // the pad icon's centre
    EXPECT_EQ(px[427 * 640 + 233], 0xFFFF7EB6u);  // the square's corner
    EXPECT_EQ(px[433 * 640 + 337 + 7], 0xFFFF6B6Bu);  // on the ring
    EXPECT_EQ(px[433 * 640 + 337], 0xFF171B25u);      // its hole

    const char* text = "ONLY THE NETPLAY HOST CAN SAVE OR LOAD";
    EXPECT_EQ(psx_savestate_menu_set_unavailable(text), 38);
    px = panel();
    const u32 paints = psx_savestate_menu_paint_count();
    EXPECT_EQ(psx_savestate_menu_set_unavailable(text), 0);
    panel();
    EXPECT_EQ(psx_savestate_menu_paint_count(), paints);  // no repaint
    EXPECT_TRUE(text_at(px, 32, 454, text, k_gold));
    EXPECT_TRUE(text_at(px, 156, 428, "LOAD", 0xFF707887u));
    EXPECT_TRUE(text_at(px, 254, 428, "SAVE", 0xFF707887u));
    EXPECT_TRUE(text_at(px, 352, 428, "BACK", 0xFFE2E5EBu));
    int open = 0, slot = 0, unavailable = 0;
    psx_savestate_menu_get_state(&open, &slot, &unavailable);
    EXPECT_EQ(unavailable, 1);
    EXPECT_EQ(psx_savestate_menu_set_unavailable(nullptr), 0);  // cleared: the empty text's length
    panel();
    EXPECT_EQ(psx_savestate_menu_paint_count(), paints + 1);
    // Moving the selection repaints; setting the same state does not.
    psx_savestate_menu_set_state(1, 3);
    panel();
    EXPECT_EQ(psx_savestate_menu_paint_count(), paints + 1);
    psx_savestate_menu_set_state(1, 4);
    panel();
    EXPECT_EQ(psx_savestate_menu_paint_count(), paints + 2);
}

}  // namespace
