// The dashboard and the settings page drawn for a dummy game on a real GL context (under Xvfb).
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_dashboard.h"
#include "launcher/launcher_imgui.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_view.h"
#include "launcher/test/launcher_gl_window_test_util.h"
#include "launcher/test/launcher_panel_test_util.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_setup_test_util.h"
#include "runtime/bus/test/test_support.h"

namespace {

// The launcher's page as the loop draws it: the background, then one full-window window; in the
// PlayStation theme (without scanlines, so colours can be counted) at scale 1.
struct ScreensWindow : LauncherGlWindow {
    ScreensWindow() : LauncherGlWindow("screens", 1280, 720) {
        // Without a window there is no GL context to load fonts into, so the set-up stops here;
        // each test asserts `open` before drawing.
        if (!open) return;
        theme.scanlines = 0;
        g_th = &theme;
        apply_scale(&theme, 1.0f, asset("assets/fonts/LatoLatin-Regular.ttf").c_str(), nullptr, nullptr, nullptr);
    }
    // The global points at this object's theme and must be dropped along with it.
    ~ScreensWindow() { g_th = nullptr; }
    // Wraps the caller's drawing in the page window and returns the pixels. Several frames are
    // drawn by default because ImGui sizes some windows from the contents of the frame before.
    template <typename Draw>
    std::vector<unsigned char> frames(Draw draw, int count = 3) {
        return LauncherGlWindow::frames(
            [&](float width) {
                const ImVec2 size = ImGui::GetIO().DisplaySize;
                draw_crt_background(ImVec2(0, 0), size);
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(size);
                // No background of its own, so the one drawn before it shows through.
                ImGui::Begin("launcher", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
                draw(width);
                ImGui::End();
            },
            count);
    }
    // Initialised before the constructor's body runs, so apply_scale already finds a complete
    // theme there.
    LauncherTheme theme = launcher_theme_for_platform("psx");
};

// Pixels within `tolerance` levels (per channel) of a colour.
int screens_count(const std::vector<unsigned char>& px, float r, float g, float b, int tolerance = 10) {
    // Theme channels run from 0 to 1 and pixels from 0 to 255: 0.945 becomes 241 and 0.322 becomes
    // 82.
    const int want[3] = {static_cast<int>(std::lround(r * 255)), static_cast<int>(std::lround(g * 255)),
                         static_cast<int>(std::lround(b * 255))};
    int n = 0;
    // Four bytes a pixel; the fourth, alpha, is not compared.
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        bool near = true;
        for (int c = 0; c < 3 && near; ++c) near = std::abs(px[i + c] - want[c]) <= tolerance;
        n += near;
    }
    return n;
}

std::unique_ptr<LauncherModel> screens_model() {
    // Static because the game info takes a pointer to the array, which must remain valid after
    // this function returns.
    static const char* const k_renderers[] = {"Software", "OpenGL (Recommended)"};
    auto m = launcher_test_model("Dummy Game", "PLAYSTATION", [](RecompLauncherCGameInfo& game, RecompLauncherCSettings& settings) {
        game.offers_vsync = 1;
        game.offers_vrr = 1;
        game.offers_renderer_choice = 1;
        game.renderer_labels = k_renderers;
        game.renderer_count = 2;
        settings.vsync = 1;
        settings.window_scale = 2;
        settings.rewind_depth = 50;
        settings.rewind_interval = 15;
    });
    // A loaded and identified disc with verdict 1, the state the dashboard shows as verified; the
    // first test later switches to verdict 3 for a failure.
    m->media_loaded = true;
    m->disc_verdict = 1;
    m->disc_identified = 1;
    std::strcpy(m->disc_serial, "SLUS-00001");
    std::strcpy(m->disc_region, "NTSC-U");
    return m;
}

TEST(LauncherScreens, DashboardAndSettingsDrawForADummyGame) {
    ScreensWindow win;
    ASSERT_TRUE(win.open) << "the launcher tests run on a display with OpenGL (xvfb-run)";
    LauncherTheme& theme = win.theme;
    const std::filesystem::path dir = halcyne_test::fresh_dir("launcher_screens");
    auto m = screens_model();

    // Verified disc: the heading and the check marks in the ok colour, the drawn case on its card.
    auto verified = win.frames([&](float w) { draw_dashboard(m.get(), &theme, w); });
    win.save((dir / "dashboard_verified.png").string(), verified);
    // The thresholds are lower bounds, not exact counts, so small changes in glyph shapes do not
    // matter.
    EXPECT_GT(screens_count(verified, theme.ok.r, theme.ok.g, theme.ok.b), 150);
    // The tighter tolerance of 2 counts the flat fill and leaves out most blended edge pixels.
    EXPECT_GT(screens_count(verified, theme.card.r, theme.card.g, theme.card.b, 2), 5000);
    // The game panel fits the case into the height its other rows leave (about 250 pixels here).
    EXPECT_GT(screens_count(verified, theme.accent_deep.r, theme.accent_deep.g, theme.accent_deep.b, 2), 3000);

    // A failed verification: the failure colour instead.
    m->disc_verdict = 3;
    m->disc_identified = 0;
    auto failed = win.frames([&](float w) { draw_dashboard(m.get(), &theme, w); });
    win.save((dir / "dashboard_failed.png").string(), failed);
    // The failure colour, about 241, 82, 82 in pixel levels.
    EXPECT_GT(screens_count(failed, 0.945f, 0.322f, 0.322f), 100);
    // Compared with the verified picture rather than with zero, as the ok colour may still appear
    // elsewhere on the page.
    EXPECT_LT(screens_count(failed, theme.ok.r, theme.ok.g, theme.ok.b), screens_count(verified, theme.ok.r, theme.ok.g, theme.ok.b));

    // The settings page; its rows' choices reach the host's block on commit.
    auto page = win.frames([&](float) { draw_settings(m.get(), &theme); });
    win.save((dir / "settings.png").string(), page);
    EXPECT_TRUE(g_settings_two_col);
    EXPECT_GT(screens_count(page, theme.control.r, theme.control.g, theme.control.b, 2), 2000);
    // Changes go through the model's setters, as the host's block is filled only by the commit
    // below.
    launcher_model_set_fullscreen(m.get(), 1);
    launcher_model_set_scale(m.get(), 4);
    launcher_model_set_renderer(m.get(), 0);
    // One step on from the starting value 1, so the commit must give 2.
    launcher_model_cycle_vsync(m.get());
    win.frames([&](float) { draw_settings(m.get(), &theme); }, 1);
    RecompLauncherCSettings out;
    // Cleared first, so the non-zero values checked below can only come from the commit.
    std::memset(&out, 0, sizeof out);
    launcher_model_commit(m.get(), &out);
    EXPECT_EQ(out.fullscreen, 1);
    EXPECT_EQ(out.window_scale, 4);
    EXPECT_EQ(out.renderer_index, 0);
    EXPECT_EQ(out.vsync, 2);
    std::filesystem::remove_all(dir);
}

// Whether the pixel at window point `p` (y downwards) is within `tolerance` of the colour.
bool screens_pixel_is(const std::vector<unsigned char>& px, int width, int height, ImVec2 p, const LauncherColor& c,
                      int tolerance = 12) {
    // GL hands back rows from the bottom up, so the row is mirrored: in a 720 high window, y 0 is
    // row 719.
    const int x = static_cast<int>(p.x), y = height - 1 - static_cast<int>(p.y);
    // A point outside the picture matches no colour and must not be used as an index.
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const unsigned char* at = &px[(static_cast<size_t>(y) * width + x) * 4];
    const float want[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i)
        if (std::abs(at[i] - static_cast<int>(std::lround(want[i] * 255))) > tolerance) return false;
    return true;
}

int screens_no_dialog() { return 0; }

TEST(LauncherScreens, SettingsPanelsAndANewCardThroughTheBuiltInBrowser) {
    ScreensWindow win;
    ASSERT_TRUE(win.open) << "the launcher tests run on a display with OpenGL (xvfb-run)";
    LauncherTheme& theme = win.theme;
    const std::filesystem::path dir = halcyne_test::fresh_dir("launcher_panels_gl");
    auto m = screens_model();
    m->bios_applies = true;

    // The settings view with its three panels; each panel's left and bottom border where the
    // layout put its region.
    m->view = k_view_settings;
    auto page = win.frames([&](float w) { draw_ui(m.get(), &theme, w); }, 4);
    win.save((dir / "settings_panels.png").string(), page);
    for (const char* name : {"disp", "audio", "system"}) {
        ImGuiWindow* w = panel_test_window(name);
        ASSERT_NE(w, nullptr) << name;
        // ImGui keeps windows it has seen before in its list, so finding one does not prove it was
        // drawn in the latest frame.
        ASSERT_TRUE(w->WasActive) << name;
        const float mid_y = w->Pos.y + w->Size.y * 0.5f, mid_x = w->Pos.x + w->Size.x * 0.25f;
        // Position plus size is one past the end; the bottom border lies on the last row inside.
        const float bottom = w->Pos.y + w->Size.y - 1.0f;
        EXPECT_TRUE(screens_pixel_is(page, win.width, win.height, ImVec2(w->Pos.x, mid_y), theme.border)) << name;
        EXPECT_TRUE(screens_pixel_is(page, win.width, win.height, ImVec2(mid_x, bottom), theme.border)) << name;
        // Four pixels inside the left border and three below the bottom one the colour must be
        // gone, which shows a thin line at the region's edge rather than a filled area.
        EXPECT_FALSE(screens_pixel_is(page, win.width, win.height, ImVec2(w->Pos.x + 4, mid_y), theme.border)) << name;
        EXPECT_FALSE(screens_pixel_is(page, win.width, win.height, ImVec2(mid_x, bottom + 3), theme.border)) << name;
    }
    ImGuiWindow* disp = panel_test_window("disp");
    ImGuiWindow* audio = panel_test_window("audio");
    ImGuiWindow* system = panel_test_window("system");
    // The expected layout: "disp" on the left, "audio" to its right, and "system" below "audio" in
    // the same column.
    EXPECT_GT(audio->Pos.x, disp->Pos.x + disp->Size.x);
    EXPECT_FLOAT_EQ(system->Pos.x, audio->Pos.x);
    EXPECT_GT(system->Pos.y, audio->Pos.y + audio->Size.y);

    // "New" on card 2 with no desktop dialog: the built-in browser takes the request.
    static const PickNativeLayer k_none = {screens_no_dialog, nullptr, nullptr, nullptr};
    ui_pick_set_native_layer(&k_none);
    int frame = 0;
    bool pressed = false;
    auto saves = [&](float) {
        panel_save_draw(m.get(), &theme);
        // Once the tiles have grown to their contents.
        if (!pressed && ++frame >= 3) {
            ImGuiWindow* tile = panel_test_window("mcp1");
            if (tile) {
                // Pressed by widget ID instead of by mouse position, and just once, so that later
                // frames do not ask for another card. Slots count from 0, so "mcp1" is card 2.
                panel_test_press(launcher_probe_id(tile, "New", {1}));
                pressed = true;
            }
        }
    };
    win.frames(saves, 6);
    ASSERT_TRUE(g_picker.open);
    EXPECT_EQ(g_picker.kind, PickKind::save_file);
    const std::string card = (dir / "second.mcd").string();
    // Ends the browser as if the user had chosen this path, which runs the callback that creates
    // the card and assigns it to the slot.
    builtin_picker_finish(card.c_str());
    std::error_code ec;
    // A PlayStation memory card holds 128 KiB, 16 blocks of 8 KiB. If the file is missing,
    // file_size returns its error value instead of throwing, and the comparison fails.
    EXPECT_EQ(std::filesystem::file_size(card, ec), 131072u);
    EXPECT_STREQ(m->settings.memcard_path[1], card.c_str());
    std::string text;
    auto logged = [&](float) {
        PanelTextLog log;
        panel_save_draw(m.get(), &theme);
        // Overwritten in each frame, so the checks see the text of the last one.
        text = log.stop();
    };
    auto tiles = win.frames(logged, 2);
    win.save((dir / "saves.png").string(), tiles);
    EXPECT_NE(text.find("second.mcd"), std::string::npos);
    // One of the 16 blocks holds the directory, which leaves 15 for saves, none of them used on a
    // new card.
    EXPECT_NE(text.find("0 / 15"), std::string::npos);
    // Restores the default before the next test, as the layer is global.
    ui_pick_set_native_layer(nullptr);
    std::filesystem::remove_all(dir);
}

}  // namespace
