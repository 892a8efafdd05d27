/*
 * Exercises the display panel by drawing it in a headless-style ImGui frame, logging the text it
 * emits and pressing its items by ID. A test sets the model's offers and settings, draws, then
 * checks the logged text, the changed setting or both. Rows appear or vanish with the offers, so
 * several tests press an item that should be absent and expect the setting to keep its old value.
 * The panel reads the theme through a global pointer too, which is set for the lifetime of one
 * fixture.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_settings_panels.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "launcher/test/launcher_panel_test_util.h"

namespace {

// The display panel over a model that offers what each test sets.
struct DisplayFixture {
    DisplayFixture() : theme(launcher_theme_for_platform("psx")), frame(1280, 900) {
        g_th = &theme;
        // Static because the model keeps hold of this array after the constructor has returned.
        static const char* const k_renderers[] = {"Software", "OpenGL (Recommended)"};
        m->profile = &kSystemProfilePsx;
        m->renderer_labels = k_renderers;
        m->renderer_count = 2;
        // These are the starting values that later checks compare against: a press that must do
        // nothing has to leave vsync at 1, the rewind depth at 50 and its interval at 15, and the
        // FMV filter at 2.
        m->settings.window_scale = 2;
        m->settings.window_width = 1280;
        m->settings.vsync = 1;
        m->settings.rewind_depth = 50;
        m->settings.rewind_interval = 15;
        m->settings.fmv_filter = 2;
    }
    // The global points into this object, so it is cleared before the theme member goes away.
    ~DisplayFixture() { g_th = nullptr; }
    // Draws `frames` frames; returns the text of the last one.
    std::string draw(int frames = 1) {
        std::string text;
        for (int i = 0; i < frames; ++i) {
            // Each frame gets its own log, stopped before the frame advances, so the result holds
            // one frame's text and not a mixture of several.
            PanelTextLog log;
            panel_video_draw(m.get(), &theme);
            text = log.stop();
            frame.next();
        }
        return text;
    }
    // Presses an item of the panel and draws the frame it lands in; returns that frame's text.
    std::string press(std::initializer_list<const char*> path) {
        // The panel must have been drawn once before its window can be looked up by name and the
        // item's ID derived from it.
        draw();
        panel_test_press(panel_test_id(panel_test_window("disp"), path));
        draw();
        return draw();
    }
    LauncherTheme theme;
    LauncherImguiFrame frame;
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
};

bool display_has(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

TEST(LauncherDisplayPanel, WindowSizeReplacesTheWindowScaleRow) {
    DisplayFixture f;
    f.m->offers_window_size = true;
    std::string text = f.draw();
    EXPECT_TRUE(display_has(text, "Window size"));
    EXPECT_FALSE(display_has(text, "Window scale"));
    f.m->offers_window_size = false;
    f.m->offers_rewind = true;  // still the full layout
    text = f.draw();
    EXPECT_FALSE(display_has(text, "Window size"));
    EXPECT_TRUE(display_has(text, "Window scale"));
}

TEST(LauncherDisplayPanel, FrameInterpolationNeedsAHardwareRendererAndShowsItsTargetAtOnce) {
    DisplayFixture f;
    f.m->offers_frame_interp = true;
    f.m->offers_renderer_choice = true;
    EXPECT_FALSE(display_has(f.draw(), "Frame interpolation"));
    // The row is missing at this point, so a press on its ID must find nothing and leave the
    // setting at 0.
    f.draw();
    panel_test_press(panel_test_id(panel_test_window("disp"), {"##fi"}));
    f.draw(2);
    EXPECT_EQ(f.m->settings.frame_interpolation, 0);

    // Index 1 is the second label in the fixture's renderer list, the OpenGL one, which makes the
    // row appear.
    launcher_model_set_renderer(f.m.get(), 1);
    std::string text = f.draw();
    EXPECT_TRUE(display_has(text, "Frame interpolation"));
    EXPECT_FALSE(display_has(text, "Presentation target"));
    // The frame that takes the click already shows the target row.
    panel_test_press(panel_test_id(panel_test_window("disp"), {"##fi"}));
    f.draw();
    {
        PanelTextLog log;
        panel_video_draw(f.m.get(), &f.theme);
        text = log.stop();
    }
    EXPECT_EQ(f.m->settings.frame_interpolation, 1);
    EXPECT_TRUE(display_has(text, "Presentation target"));
}

TEST(LauncherDisplayPanel, VsyncListsVrrOnlyWhenOffered) {
    for (bool vrr : {false, true}) {
        DisplayFixture f;
        f.m->offers_window_size = true;
        f.m->offers_vsync = true;
        f.m->offers_vrr = vrr;
        f.press({"##vsync_mode"});
        ImGuiWindow* popup = panel_test_window("##Combo_00");
        ASSERT_NE(popup, nullptr);
        // The entries from the top: Off, On, Adaptive, then VRR when offered.
        f.draw(3);
        // Starts above the screen so that the first entry passes; every entry found after it must
        // lie lower than the one before, which checks the order of the list.
        float last_y = -1.0f;
        for (const char* entry : {"Off", "On", "Adaptive", "VRR"}) {
            const bool found = panel_test_hover(popup, panel_test_id(popup, {entry}), [&f] { f.draw(); });
            // Without the offer the right side is false for "VRR" alone, so finding that entry
            // fails the test just as missing one of the others would.
            EXPECT_EQ(found, std::string(entry) != "VRR" || vrr) << entry;
            if (!found) continue;
            EXPECT_GT(ImGui::GetIO().MousePos.y, last_y) << entry;
            last_y = ImGui::GetIO().MousePos.y;
        }
        // ImGui takes this position to mean that there is no mouse, which ends the hover left over
        // from the loop.
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        panel_test_press(panel_test_id(popup, {"VRR"}));
        f.draw(2);
        // With VRR offered the press stores 4; without it the press has no target and vsync stays
        // at the fixture's 1.
        EXPECT_EQ(f.m->settings.vsync, vrr ? 4 : 1) << vrr;
        f.press({"##vsync_mode"});
        popup = panel_test_window("##Combo_00");
        panel_test_press(panel_test_id(popup, {"Adaptive"}));
        f.draw(2);
        EXPECT_EQ(f.m->settings.vsync, 3) << vrr;
    }
}

TEST(LauncherDisplayPanel, FmvFilterIsNearestWhileAntialiasingIsOff) {
    DisplayFixture f;
    f.m->offers_fmv_filter = true;
    f.m->offers_antialiasing = true;
    f.m->settings.antialiasing = 0;
    // The row shows Nearest while antialiasing is 0, yet the stored choice stays at 2, so the
    // user's filter comes back once antialiasing is on again.
    std::string text = f.press({"fmv_filter", "Nearest"});
    EXPECT_TRUE(display_has(text, "Nearest"));
    EXPECT_FALSE(display_has(text, "Bilinear"));
    EXPECT_EQ(f.m->settings.fmv_filter, 2);
    // The greyed button still explains itself.
    ImGuiWindow* disp = panel_test_window("disp");
    ASSERT_TRUE(panel_test_hover(disp, panel_test_id(disp, {"fmv_filter", "Nearest"}), [&f] { f.draw(); }));
    // Keeps the mouse resting on the button for 40 frames so that the tooltip has time to appear.
    f.draw(40);
    ASSERT_NE(panel_test_tooltip(), nullptr);
    // Compares widths rather than text: the tooltip's content must be as wide as this sentence
    // drawn in the current font.
    EXPECT_FLOAT_EQ(panel_test_tooltip()->ContentSize.x,
                    ImGui::CalcTextSize("Antialiasing is off, so video is presented with hard pixels.").x);
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);

    f.m->settings.antialiasing = 2;
    f.press({"fmv_filter", "Bilinear"});
    EXPECT_EQ(f.m->settings.fmv_filter, 3);
    EXPECT_TRUE(display_has(f.draw(), "Sharp"));
}

TEST(LauncherDisplayPanel, RewindRowsIgnoreClicksWhileRewindIsOff) {
    DisplayFixture f;
    f.m->offers_rewind = true;
    f.m->settings.rewind_enabled = 0;
    // The items are identified by the value they show, so "50" is the depth and "15" the interval.
    // Once rewind is on, the same press on "50" steps the depth to 100.
    f.press({"50"});
    f.press({"15"});
    EXPECT_EQ(f.m->settings.rewind_depth, 50);
    EXPECT_EQ(f.m->settings.rewind_interval, 15);
    f.press({"##rewind_enabled"});
    ASSERT_EQ(f.m->settings.rewind_enabled, 1);
    f.press({"50"});
    EXPECT_EQ(f.m->settings.rewind_depth, 100);
}

TEST(LauncherDisplayPanel, HdTexturesShowThePackFolderName) {
    // The name is what follows the last slash or backslash. A path ending in a slash has nothing
    // after it and therefore counts as no selection, like an empty one.
    struct Case {
        const char* dir;
        const char* shown;
    } cases[] = {{"/packs/Retro HD", "Retro HD"}, {"C:\\packs\\Sharp", "Sharp"}, {"/packs/Retro HD/", "(none selected)"},
                 {"", "(none selected)"}};
    for (const Case& c : cases) {
        DisplayFixture f;
        f.m->offers_window_size = true;
        f.m->offers_hd_textures = true;
        safe_copy(f.m->settings.hdpack_dir, c.dir);
        EXPECT_TRUE(display_has(f.draw(), c.shown)) << c.dir;
    }
    DisplayFixture f;
    f.m->offers_window_size = true;
    f.m->offers_hd_textures = true;
    f.press({"HD textures"});
    EXPECT_EQ(f.m->settings.hdpack_enabled, 1);
    // The full layout names a pack folder too, or the row could only switch on nothing.
    ASSERT_TRUE(display_full_layout(f.m.get()));
    EXPECT_TRUE(display_has(f.draw(), "Browse"));
}

TEST(LauncherDisplayPanel, IntegerScalingAndVsyncAloneGiveTheCompactLayout) {
    DisplayFixture f;
    f.m->offers_integer_scale = true;
    f.m->offers_vsync = true;
    EXPECT_FALSE(display_full_layout(f.m.get()));
    const std::string text = f.draw();
    EXPECT_TRUE(display_has(text, "Integer scaling"));
    EXPECT_TRUE(display_has(text, "Window scale"));
    // The compact row's ID differs from the full layout's "##vsync_mode" combo, and a press here
    // moves vsync from 1 to 2 directly.
    f.press({"##vsync"});
    EXPECT_EQ(f.m->settings.vsync, 2);
    f.press({"##intscale"});
    EXPECT_EQ(f.m->settings.integer_scale, 1);
    // No combo in the compact layout.
    f.press({"##vsync_mode"});
    EXPECT_EQ(panel_test_window("##Combo_00"), nullptr);
}

TEST(LauncherDisplayPanel, LinearFilteringRowOnlyWhenNotHidden) {
    // Full and compact layouts, with the switch hidden or not; a scaling filter takes its place.
    for (bool full : {true, false})
        for (bool hidden : {false, true}) {
            DisplayFixture f;
            // Of the offers, this one is enough to switch to the full layout; the assertion below
            // makes sure both layouts really are covered.
            f.m->offers_window_size = full;
            f.m->hide_linear_filter = hidden;
            ASSERT_EQ(display_full_layout(f.m.get()), full);
            EXPECT_EQ(display_has(f.draw(), "Linear filtering"), !hidden) << full << hidden;
            if (hidden) continue;
            f.press({"##filter"});
            EXPECT_EQ(f.m->settings.linear_filtering, 1) << full;
        }
}

}  // namespace
