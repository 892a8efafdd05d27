/*
 * Draws the launcher's system panel in a test ImGui frame and checks what it shows and what its
 * buttons change in the model. SystemFixture owns the theme, the frame and the model; its helpers
 * advance frames and find items by label in the panel's window, so the panel has to be drawn
 * before an item can be looked up. The tests change the model between draws and then compare the
 * logged text, the tooltip width or the model itself.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_settings_panels.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_widgets.h"
#include "launcher/test/launcher_imgui_test_util.h"
#include "launcher/test/launcher_panel_test_util.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

// Being non-null is what makes the optimise row appear; the tests look at the confirmation flag
// and not at this result.
int system_fake_job(const char*, char*, size_t, char*, size_t, void (*)(void*, float, const char*), void*) { return 1; }

struct SystemFixture {
    // Members are built in declaration order, so the model already exists when this body fills it,
    // although it is declared last.
    SystemFixture() : theme(launcher_theme_for_platform("psx")), frame(520, 600) {
        g_th = &theme;
        m->profile = &kSystemProfilePsx;
        m->bios_applies = true;
        m->pgo_optimize = system_fake_job;
        m->media_loaded = true;
        std::strcpy(m->media_path, "/discs/game.cue");
        std::strcpy(m->disc_serial, "SLUS-00001");
    }
    // The global theme pointer refers to a member of this fixture and must not outlive it.
    ~SystemFixture() { g_th = nullptr; }
    std::string draw(int frames = 1) {
        std::string text;
        for (int i = 0; i < frames; ++i) {
            // A new log for each frame means the returned text is that of the last frame only.
            PanelTextLog log;
            panel_system_draw(m.get(), &theme);
            text = log.stop();
            frame.next();
        }
        return text;
    }
    // The tooltip width after the item has had the focus for half a second.
    float tooltip_width(const char* label) {
        draw(3);  // the region has grown to its contents
        ImGuiWindow* w = panel_test_window("system");
        // Neither negative result can equal a text width, and they tell the failures apart: -2
        // when the item could not be hovered, -1 when no tooltip came up.
        if (!panel_test_hover(w, panel_test_id(w, {label}), [this] { draw(); })) return -2.0f;
        draw(40);
        ImGuiWindow* tip = panel_test_tooltip();
        return tip ? tip->ContentSize.x : -1.0f;
    }
    void press(const char* label) {
        draw();
        panel_test_press(panel_test_id(panel_test_window("system"), {label}));
        // Gives the panel frames in which to act on the press before the test reads the model.
        draw(2);
    }
    SetupScratch scratch;
    LauncherTheme theme;
    LauncherImguiFrame frame;
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
};

// Tooltips are compared by the width of their text, so an expected string has to match the panel's
// wording only as far as its measured width.
float system_text_w(const char* text) { return ImGui::CalcTextSize(text).x; }

TEST(LauncherSystemPanel, BuiltInBiosAndTheWayBackToIt) {
    SystemFixture f;
    std::string text = f.draw();
    EXPECT_NE(text.find("DazeDUDE"), std::string::npos);
    EXPECT_FLOAT_EQ(f.tooltip_width("Use DazeDUDE"), system_text_w("DazeDUDE is already selected."));

    const std::string bios = f.scratch.file("bios/retail.bin", 512 * 1024);
    launcher_model_request_bios_path(f.m.get(), bios.c_str());
    // Stops here if the model refused the file, since the checks below need a BIOS other than the
    // bundled one.
    ASSERT_STREQ(f.m->bios_path, bios.c_str());
    EXPECT_FLOAT_EQ(f.tooltip_width("Use DazeDUDE"), system_text_w("Switch to bundled DazeDUDE (no rebuild)."));
    f.press("Use DazeDUDE");
    EXPECT_STREQ(f.m->bios_path, "");
}

TEST(LauncherSystemPanel, LongBiosPathKeepsItsFileName) {
    SystemFixture f;
    const std::string deep = "/very/long/folder/names/that/never/fit/into/the/row/of/the/panel/at/all/scph1001.bin";
    std::strcpy(f.m->bios_path, deep.c_str());
    const std::string text = f.draw(2);
    // The row shortens the path from the front: the leading folders go, an ellipsis marks the cut
    // and the file name stays.
    EXPECT_EQ(text.find("/very/long"), std::string::npos);
    EXPECT_NE(text.find("scph1001.bin"), std::string::npos);
    EXPECT_NE(text.find("…"), std::string::npos);
}

TEST(LauncherSystemPanel, OptimizeFmvPlaybackWaitsForADiscAndNoJob) {
    struct Case {
        bool job, identified;
        const char* tip;
        bool asks;
    } cases[] = {{true, true, "A build job is already running.", false},
                 {false, false, "Select a disc image first.", false},
                 {false, true, "Instrument → play intro (~3 min) → rebuild with PGO. Uses existing generated C (no "
                               "setup wizard).",
                  true}};
    for (const Case& c : cases) {
        // A new fixture for each case keeps a confirmation opened by one from being seen by the
        // next.
        SystemFixture f;
        f.m->job_running = c.job;
        // The serial "--" stands for a disc that was not identified, even though the media path is
        // still set.
        if (!c.identified) std::strcpy(f.m->disc_serial, "--");
        EXPECT_FLOAT_EQ(f.tooltip_width("Optimize FMV Playback"), system_text_w(c.tip)) << c.tip;
        f.press("Optimize FMV Playback");
        EXPECT_EQ(f.m->pgo_confirm_open, c.asks) << c.tip;
    }
    // Without the build's optimisation job the row is not there.
    SystemFixture f;
    f.m->pgo_optimize = nullptr;
    EXPECT_EQ(f.draw().find("Optimize FMV Playback"), std::string::npos);
}

}  // namespace
