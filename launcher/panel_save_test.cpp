/*
 * Draws the memory card panel in a headless ImGui frame and checks its text, its windows and the
 * settings it changes. SaveFixture owns the theme, frame and model, and routes file dialogs to a
 * fake layer that answers with `s_save_answer`. A test sets that answer first, then presses a
 * button; the panel's request runs during the following frames and its result is read from the
 * model or from disk. The fake layer, the global theme pointer and the answer are shared state, so
 * one fixture lives at a time.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "launcher/launcher_dashboard.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_settings_panels.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "launcher/test/launcher_panel_test_util.h"
#include "runtime/bus/test/test_support.h"

namespace fs = std::filesystem;

namespace {

// The desktop dialog stand-in: every request is answered with `s_save_answer`.
std::string s_save_answer;
std::string s_save_last_title;

// Returning 1 reports a choice made, so a press runs straight through to the panel's handling of
// the path. The title is kept because Browse and New share this function and differ in the title
// they pass.
int save_fake_pick(const char* title, const char* const*, int, const char*, char* buffer, size_t size) {
    s_save_last_title = title ? title : "";
    std::snprintf(buffer, size, "%s", s_save_answer.c_str());
    return 1;
}
int save_fake_folder(const char*, const char*, char*, size_t) { return 0; }
int save_fake_available() { return 1; }
const PickNativeLayer k_save_fake_layer = {save_fake_available, save_fake_pick, save_fake_pick, save_fake_folder};

// `g_th` points into this object, and the destructor clears it and the dialog layer before the
// members go away. A second fixture alive at the same time would lose both when the first one
// ends.
struct SaveFixture {
    explicit SaveFixture(float width = 1280) : theme(launcher_theme_for_platform("psx")), frame(width, 900) {
        g_th = &theme;
        m->profile = &kSystemProfilePsx;
        m->memcard_slots = 2;
        m->settings.memcard_enabled[0] = m->settings.memcard_enabled[1] = 1;
        ui_pick_set_native_layer(&k_save_fake_layer);
    }
    ~SaveFixture() {
        ui_pick_set_native_layer(nullptr);
        g_th = nullptr;
    }
    // Logs every frame separately and returns the last one's text, so a change made by a press in
    // an earlier frame is not mixed with the text from before it.
    std::string draw(int frames = 1) {
        std::string text;
        for (int i = 0; i < frames; ++i) {
            PanelTextLog log;
            panel_save_draw(m.get(), &theme);
            text = log.stop();
            frame.next();
        }
        return text;
    }
    // Draws once so the tile's child window exists before its button id is computed; the tile
    // number is part of that id, which keeps the equal labels of two cards apart. Two more frames
    // let the press take effect. A failed ASSERT leaves this helper but not the calling test.
    void press(int tile, const char* label) {
        draw();
        ImGuiWindow* inner = panel_test_window(("mcp" + std::to_string(tile)).c_str());
        ASSERT_NE(inner, nullptr);
        panel_test_press(launcher_probe_id(inner, label, {tile}));
        draw(2);
    }
    LauncherTheme theme;
    LauncherImguiFrame frame;
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
};

bool save_has(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

// Either kind of slash ends the folder part. A null or empty path, or one ending in a slash, falls
// back to the slot number counted from one, so slot 1 gives "Memory Card 2". The last case is cut
// to 39 characters, which with the terminator fill the 40-byte buffer.
TEST(LauncherSavesPanel, CardNamesFromTheirPaths) {
    struct Case {
        const char* path;
        int slot;
        const char* name;
    } cases[] = {{"D:\\saves\\mycard.mcr", 0, "mycard.mcr"},
                 {"/home/p/cards/slot.mcd", 0, "slot.mcd"},
                 {"", 1, "Memory Card 2"},
                 {nullptr, 0, "Memory Card 1"},
                 {"/cards/", 0, "Memory Card 1"},
                 {"/c/abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH.mcd", 0, "abcdefghijklmnopqrstuvwxyz0123456789ABC"}};
    for (const Case& c : cases) {
        char out[40];
        memcard_slot_name(c.path, c.slot, out, sizeof out);
        EXPECT_STREQ(out, c.name) << (c.path ? c.path : "(null)");
    }
    SaveFixture f;
    safe_copy(f.m->settings.memcard_path[0], "D:\\saves\\mycard.mcr");
    const std::string text = f.draw();
    EXPECT_TRUE(save_has(text, "mycard.mcr"));
    EXPECT_TRUE(save_has(text, "Memory Card 2"));
}

TEST(LauncherSavesPanel, UsedBlocksAreCountedAndFilled) {
    SaveFixture f;
    f.m->memcard_inspected[0] = true;
    // Bits 0, 2 and 5 are set, so three blocks count as used and the squares at those indexes must
    // be filled.
    f.m->memcard_used_mask[0] = (1u << 0) | (1u << 2) | (1u << 5);
    f.draw();
    {
        PanelTextLog log;
        panel_save_draw(f.m.get(), &f.theme);
        EXPECT_TRUE(log.has("3 / 15"));
    }
    // The strip's filled squares: the accent colour below the picture.
    ImGuiWindow* tile = panel_test_window("mcp0");
    ASSERT_NE(tile, nullptr);
    const ImU32 accent = launcher_color_u32(f.theme.highlight);
    const ImU32 border = launcher_color_u32(f.theme.border);
    const float strip_top = tile->DC.CursorStartPos.y + 108.0f + 13.0f;
    // The leftmost border vertex of the strip is the origin from which square indexes are
    // measured.
    float x0 = 1e9f;
    for (const ImDrawVert& v : tile->DrawList->VtxBuffer)
        if (v.col == border && v.pos.y >= strip_top) x0 = std::min(x0, v.pos.x);
    // Must agree with the panel's own square size. The 56 equals fourteen gaps of 4 between
    // fifteen squares, and a side is capped at 18.
    const float side = std::min(18.0f, (tile->ContentRegionRect.GetWidth() - 56.0f) / 15.0f);
    // A vertex's distance from the origin divided by the pitch gives its square. With a side of 18
    // the pitch is 22: square 2 spans 44 to 62, and 45 / 22 and 63 / 22 both truncate to 2. The
    // added 1 absorbs a small offset to the left.
    std::set<int> filled;
    for (const ImDrawVert& v : tile->DrawList->VtxBuffer)
        if (v.col == accent && v.pos.y >= strip_top) filled.insert(static_cast<int>((v.pos.x - x0 + 1.0f) / (side + 4.0f)));
    EXPECT_EQ(filled, (std::set<int>{0, 2, 5}));
    f.frame.next();
}

TEST(LauncherSavesPanel, DisabledCardStillOffersBrowseAndNew) {
    SaveFixture f;
    const fs::path dir = halcyne_test::fresh_dir("save_panel");
    f.m->settings.memcard_enabled[1] = 0;
    const std::string text = f.draw();
    EXPECT_TRUE(save_has(text, "Memory Card 2"));
    s_save_answer = (dir / "picked.mcd").string();
    f.press(1, "Browse");
    EXPECT_EQ(s_save_last_title, "Select memory card image");
    EXPECT_EQ(std::string(f.m->settings.memcard_path[1]), s_save_answer);

    // "New" formats a fresh card and the tile then shows it empty.
    s_save_answer = (dir / "fresh.mcd").string();
    f.press(1, "New");
    EXPECT_EQ(s_save_last_title, "Create new memory card");
    EXPECT_EQ(std::string(f.m->settings.memcard_path[1]), s_save_answer);
    std::error_code ec;
    // 131072 bytes are 128 KiB. With the error code overload a missing file yields a huge value,
    // so the check fails instead of throwing.
    EXPECT_EQ(fs::file_size(s_save_answer, ec), 131072u);
    EXPECT_TRUE(save_has(f.draw(), "fresh.mcd"));
    EXPECT_TRUE(save_has(f.draw(), "0 / 15"));

    // An existing file is never replaced: the slot keeps its card.
    {
        std::FILE* keep = std::fopen((dir / "keep.mcd").string().c_str(), "wb");
        std::fputs("mine", keep);
        std::fclose(keep);
    }
    s_save_answer = (dir / "keep.mcd").string();
    f.press(0, "New");
    // Still the four bytes of "mine": neither the file nor the slot's path may change when New is
    // answered with an existing file.
    EXPECT_EQ(fs::file_size(dir / "keep.mcd", ec), 4u);
    EXPECT_STRNE(f.m->settings.memcard_path[0], s_save_answer.c_str());
    fs::remove_all(dir);
}

TEST(LauncherSavesPanel, TilesWrapByTheRoomGiven) {
    struct Case {
        int cards;
        bool quick;
        float avail;
        int tiles, per_row;
        float width;
    } cases[] = {{1, false, 250, 1, 1, 250}, {2, false, 250, 2, 1, 250}, {2, true, 616, 3, 2, 300},
                 {2, true, 1000, 3, 3, 300}, {1, true, 300, 2, 1, 300},   {0, false, 500, 0, 0, 0}};
    // With a gap of 8, two tiles of 300 need 608 and three need 916, so 616 holds two per row and
    // 1000 holds three. At 250 a single tile shrinks to the room there is, and no tiles give an
    // all-zero layout.
    for (const Case& c : cases) {
        const SaveTileLayout l = save_tile_layout(c.cards, c.quick, c.avail, 8.0f);
        EXPECT_EQ(l.tiles, c.tiles) << c.avail;
        EXPECT_EQ(l.per_row, c.per_row) << c.avail;
        EXPECT_FLOAT_EQ(l.width, c.width) << c.avail;
    }

    // Two cards side by side, the quick-mods tile on the next row after the gap.
    SaveFixture f(616 + 2 * 8);
    f.m->quick_controls = true;
    // Three frames let sizes and positions settle. The panel is then drawn once more without
    // advancing the frame, so the windows are read as just laid out.
    f.draw(3);
    panel_save_draw(f.m.get(), &f.theme);
    ImGuiWindow* a = panel_test_window("mcc0");
    ImGuiWindow* b = panel_test_window("mcc1");
    ImGuiWindow* q = panel_test_window("mcc2");
    ASSERT_TRUE(a && b && q);
    EXPECT_FLOAT_EQ(b->Pos.y, a->Pos.y);
    EXPECT_FLOAT_EQ(b->Pos.x, a->Pos.x + 300.0f + f.theme.space_sm);
    EXPECT_FLOAT_EQ(q->Pos.x, a->Pos.x);
    // The second row starts below the taller of the two cards, so a tall card cannot overlap the
    // quick-mods tile.
    EXPECT_FLOAT_EQ(q->Pos.y, a->Pos.y + std::max(a->Size.y, b->Size.y) + f.theme.space_sm);
    EXPECT_FLOAT_EQ(q->Size.y, 250.0f);
}

}  // namespace
