/*
 * Tests drive the accessory cards through real ImGui frames and ask which child windows appeared,
 * or read back the drawn text. Each drawing test points the global `g_th` at a local theme, builds
 * a model, opens a frame, draws, checks, and sets `g_th` back to null before the theme goes out of
 * scope. The remaining tests call the caption, column and motion helpers directly with edge
 * values. The camera test also feeds a fake mod provider from two file-level statics.
 */
#include "launcher/launcher_other_cards.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/recomp_launcher_c.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

std::unique_ptr<LauncherModel> oct_psx_model() { return launcher_test_model("Cards Game"); }

// Whether a child window whose name contains `id` was drawn in the last frame.
bool oct_child_drawn(const char* id) {
    // ImGui keeps a window in `g.Windows` after it stops being submitted, so the name alone proves
    // nothing; the frame number tells this frame's windows from older ones. Child names embed the
    // parent's name and the id, hence the substring search.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (ImGuiWindow* w : g.Windows)
        if (std::strstr(w->Name, id) && w->LastFrameActive == g.FrameCount) return true;
    return false;
}

TEST(OtherCards, NoneOpensForThePlayStationHost) {
    LauncherTheme theme = launcher_theme_for_platform("psx");
    g_th = &theme;
    auto m = oct_psx_model();
    ASSERT_STREQ(m->profile->id, "psx");
    EXPECT_TRUE(avail_save(m.get()));
    EXPECT_FALSE(avail_tpak(m.get()));
    EXPECT_FALSE(avail_identity(m.get()));
    EXPECT_FALSE(avail_solar(m.get()));
    // A null model must be answered with false, not dereferenced.
    EXPECT_FALSE(avail_save(nullptr));
    {
        // The inner scope destroys the frame before `g_th` is cleared below.
        LauncherImguiFrame frame;
        // Both players are drawn in the same ImGui frame, so the checks after the loop cover the
        // two of them at once.
        for (int p = 0; p < 2; ++p) {
            m->config_player = p;
            m->settings.input_source[p] = 1;  // keyboard: the mouse card's source
            draw_config_accessory_cards(m.get(), &theme);
            draw_zapper_card(m.get(), &theme);
            panel_tpak_draw(m.get(), &theme);
        }
        for (const char* id : {"cfg_pak", "cfg_mouse", "cfg_motion", "cfg_zapper", "pak0", "pk0"})
            EXPECT_FALSE(oct_child_drawn(id)) << id;
        // With the other consoles' switches on they appear.
        m->offers_mouse = m->offers_gyro = m->offers_zapper = true;
        // The loop left player 2 selected. Player 1 still has the keyboard source set there, which
        // the mouse card needs.
        m->config_player = 0;
        frame.next();
        draw_config_accessory_cards(m.get(), &theme);
        draw_zapper_card(m.get(), &theme);
        for (const char* id : {"cfg_mouse", "cfg_motion", "cfg_zapper"}) EXPECT_TRUE(oct_child_drawn(id)) << id;
    }
    g_th = nullptr;
}

// The mod features of the camera card's cases: {enabled, camera_controls} each.
int s_oct_features[3][2] = {};
// Must stay within the three rows of `s_oct_features`, since the getter checks an index against
// this count and not against the array.
int s_oct_feature_count = 0;
int oct_feature_count(void*) { return s_oct_feature_count; }
int oct_feature_get(void*, int index, RecompLauncherCModFeature* out) {
    // Zero reports that there is no such feature and leaves `out` untouched.
    if (index < 0 || index >= s_oct_feature_count) return 0;
    out->enabled = s_oct_features[index][0];
    out->camera_controls = s_oct_features[index][1];
    return 1;
}

// The camera card comes with the first feature that is both enabled and asks for camera
// controls, for player 1 only; this edition's provider never sets the flag.
TEST(OtherCards, CameraCardFollowsAnEnabledCameraFeature) {
    LauncherTheme theme = launcher_theme_for_platform("psx");
    g_th = &theme;
    auto m = oct_psx_model();
    // Value-initialised, so the callbacks that are not set here are null.
    RecompLauncherCModProvider provider{};
    provider.feature_count = oct_feature_count;
    provider.feature_get = oct_feature_get;
    struct Case {
        const char* what;
        int count;
        int features[3][2];
        int player;
        bool drawn;
    } cases[] = {
        {"no features", 0, {}, 0, false},
        {"enabled, no camera flag", 2, {{1, 0}, {1, 0}}, 0, false},
        {"camera flag on a disabled feature", 1, {{0, 1}}, 0, false},
        {"a later feature is enabled with the flag", 3, {{1, 0}, {0, 1}, {1, 1}}, 0, true},
        {"player 2", 1, {{1, 1}}, 1, false},
    };
    LauncherImguiFrame frame;
    // The fourth case has an enabled feature without the flag, then a flagged but disabled one,
    // then one with both. A search that stopped at the first enabled or the first flagged feature
    // would fail it.
    for (const Case& c : cases) {
        s_oct_feature_count = c.count;
        std::memcpy(s_oct_features, c.features, sizeof s_oct_features);
        m->mod_provider = &provider;
        m->config_player = c.player;
        // A new frame for each case keeps the card drawn by the case before from counting; "player
        // 2" directly follows a case that draws it.
        frame.next();
        draw_config_accessory_cards(m.get(), &theme);
        EXPECT_EQ(oct_child_drawn("cfg_camera"), c.drawn) << c.what;
    }
    // Besides testing a null provider, this drops the model's pointer to a local that is destroyed
    // before the model.
    m->mod_provider = nullptr;
    m->config_player = 0;
    frame.next();
    draw_config_accessory_cards(m.get(), &theme);
    EXPECT_FALSE(oct_child_drawn("cfg_camera")) << "without a provider";
    g_th = nullptr;
}

TEST(OtherCards, PakCaptionsAndPanelColumns) {
    char caption[64];
    // Ports count from 0 and captions from 1, so port 1 reads "PLAYER 2".
    pak_card_caption(1, "Transfer Pak", caption, sizeof caption);
    EXPECT_STREQ(caption, "PLAYER 2 - TRANSFER PAK");
    pak_card_caption(0, "None", caption, sizeof caption);
    EXPECT_STREQ(caption, "PLAYER 1 - NONE");
    struct Case {
        int count;
        float width, gap;
        int columns;
    };
    // The expected values fit a minimum card width of 300. At 700 wide, a gap of 100 leaves (700 -
    // 100) / 2 = 300 and two columns, while 101 leaves 299.5 and one. At 1300 four cards get (1300
    // - 24) / 4 = 319 each. The result never exceeds the card count, and is still 1 when the width
    // is 0.
    for (const Case& c : {Case{4, 700, 12, 2}, Case{4, 700, 99, 2}, Case{4, 700, 100, 2}, Case{4, 700, 101, 1},
                          Case{4, 1300, 8, 4}, Case{1, 1300, 8, 1}, Case{3, 100, 8, 1}, Case{4, 0, 8, 1}})
        EXPECT_EQ(pak_panel_columns(c.count, c.width, c.gap), c.columns) << c.width << " " << c.gap;
}

TEST(OtherCards, MotionOutputIsClamped) {
    // The output is -128 * rate * sensitivity before clamping: -2 * 2 gives 512, and 100 * 4 gives
    // -51200, which is held at -1536.
    EXPECT_FLOAT_EQ(motion_card_output(1.0f, 1.0f), -128.0f);
    EXPECT_FLOAT_EQ(motion_card_output(-2.0f, 2.0f), 512.0f);
    EXPECT_FLOAT_EQ(motion_card_output(100.0f, 4.0f), -1536.0f);
    EXPECT_FLOAT_EQ(motion_card_output(-100.0f, 4.0f), 1536.0f);
    // NaN passes through ordinary min and max comparisons unpredictably, so it needs its own
    // answer of zero.
    EXPECT_FLOAT_EQ(motion_card_output(NAN, 1.0f), 0.0f);
}

TEST(OtherCards, TransferPakBodyShowsTheHostSummary) {
    LauncherTheme theme = launcher_theme_for_platform("n64");
    g_th = &theme;
    auto m = oct_psx_model();
    m->profile = &kSystemProfileSnes;
    m->player_count = 4;
    m->pak_port_count = 4;
    // The lambda captures nothing, so it converts to the plain function pointer the host interface
    // takes. Without a save path it leaves the save text empty, which the card has to show as "No
    // save data".
    m->tpak_inspect = [](const char*, const char* save, RecompLauncherCTpakSummary* out) {
        std::snprintf(out->title, sizeof out->title, "POCKET QUEST");
        std::snprintf(out->save, sizeof out->save, "%s", save ? "Save 32 KiB" : "");
        std::snprintf(out->id, sizeof out->id, "CGB-AQ1E");
        out->kind = 3;
        return 1;
    };
    launcher_model_set_tpak_rom(m.get(), 1, "/carts/quest.gbc");
    {
        LauncherImguiFrame frame;
        const std::string without = frame.text_of([&] { pak_body_transfer(m.get(), &theme, 1); });
        EXPECT_NE(without.find("POCKET QUEST"), std::string::npos) << without;
        EXPECT_NE(without.find("No save data"), std::string::npos) << without;
        // The save is added after the first draw, so the second draw also proves that the card
        // does not hold on to the earlier summary.
        launcher_model_set_tpak_save(m.get(), 1, "/carts/quest.srm");
        const std::string with = frame.text_of([&] { pak_body_transfer(m.get(), &theme, 1); });
        EXPECT_NE(with.find("Save 32 KiB  \xC2\xB7  ID CGB-AQ1E"), std::string::npos) << with;
    }
    g_th = nullptr;
}

TEST(OtherCards, RemovingTheCartridgeKeepsThePakInserted) {
    LauncherTheme theme = launcher_theme_for_platform("n64");
    g_th = &theme;
    auto m = oct_psx_model();
    m->profile = &kSystemProfileSnes;  // any profile other than "psx"
    m->player_count = 4;
    m->pak_port_count = 4;
    m->offers_paks = true;
    EXPECT_FALSE(avail_tpak(m.get())) << "no pak is on";
    // Written straight into the settings, with no setter called, to show that the path alone is
    // enough to turn the pak on.
    safe_copy(m->settings.tpak_rom[1], "/carts/game.gbc");
    ASSERT_TRUE(launcher_model_tpak_enabled(m.get(), 1)) << "a cartridge switches the pak on";
    EXPECT_TRUE(avail_tpak(m.get()));
    {
        LauncherImguiFrame frame;
        ImVec2 origin;
        auto draw = [&] {
            // Taken before each draw, because the click position below is measured from the body's
            // top left corner.
            origin = ImGui::GetCursorScreenPos();
            pak_body_transfer(m.get(), &theme, 1);
        };
        draw();
        ImGuiIO& io = ImGui::GetIO();
        const float w = std::min(420.0f, ImGui::GetContentRegionAvail().x);
        // The button is found by layout, not by id: with w = 420 the click lands 100 + 320 / 2 =
        // 260 across and 80 + 13 = 93 down. Moving the button in `pak_body_transfer` means
        // changing these offsets.
        io.MousePos = ImVec2(origin.x + 100.0f + (w - 100.0f) / 2.0f, origin.y + 80.0f + 13.0f);  // "Remove"
        // ImGui needs a frame to see the pointer hovering, one for the press and one for the
        // release. The state is set before `next` so that the new frame picks it up.
        for (bool down : {false, true, false}) {
            io.MouseDown[0] = down;
            frame.next();
            draw();
        }
    }
    EXPECT_STREQ(m->settings.tpak_rom[1], "");
    // The path that switched the pak on is gone now, so removal has to record the pak as inserted
    // in its own right.
    EXPECT_TRUE(launcher_model_tpak_enabled(m.get(), 1));
    g_th = nullptr;
}

}  // namespace
