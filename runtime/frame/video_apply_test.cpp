#include "runtime/frame/video_apply.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "runtime/bus/test/test_support.h"
#include "runtime/common/run_mode.h"
#include "runtime/config/user_settings.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_video_changes.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/test/display_test_util.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& p) {
    const std::vector<u8> b = halcyne_test::read_bytes(p);
    return std::string(b.begin(), b.end());
}

void write_text(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

const char k_head[] =
    "# halcyne user settings - written by the launcher. Safe to hand-edit.\n"
    "# Overrides the bundled game.toml; the command line overrides this file.\n\n"
    "[video]\n";

class LiveVideo : public ::testing::Test {
protected:
    fs::path dir, settings;
    void SetUp() override {
        dir = halcyne_test::fresh_dir("live_video");
        settings = dir / "settings.toml";
        present_cadence_reset_for_tests();
        g_video_renderer = 1;
        g_video_internal_res = 1;
        g_video_dynres = 0;
        g_video_scale = 1;
        g_video_ss_milli = 1000;
        g_frame_generation = 0;
        g_render_thread = 0;
        g_present_thread = 0;
        g_mod_vsync_owned = false;
        psx_video_machine_start_reset();
        psx_video_set_settings_path(settings);
    }
    void TearDown() override {
        psx_video_set_settings_path({});
        psx_video_machine_start_reset();
        present_cadence_reset_for_tests();
        g_video_internal_res = 0;
        g_video_renderer = 0;
    }
    static PsxHostVideoSettings current() {
        PsxHostVideoSettings s{};
        psx_video_current(&s);
        return s;
    }
};

TEST_F(LiveVideo, RestartBitsAndWhatChangesAtOnce) {
    struct Case {
        const char* name;
        void (*change)(PsxHostVideoSettings&);
        bool netplay;
        int bits;
    } cases[] = {
        {"nothing", [](PsxHostVideoSettings&) {}, false, 0},
        {"renderer", [](PsxHostVideoSettings& w) { w.renderer = 2; }, false, k_video_restart_renderer},
        {"internal resolution without live scale changes",
         [](PsxHostVideoSettings& w) { w.internal_resolution = 1080; }, false, k_video_restart_scale},
        {"supersample", [](PsxHostVideoSettings& w) { w.supersample = 2000; }, false, k_video_restart_scale},
        {"scale", [](PsxHostVideoSettings& w) { w.scale = 4; }, false, k_video_restart_scale},
        {"render thread", [](PsxHostVideoSettings& w) { w.render_thread = 1; }, false, k_video_restart_threads},
        {"present thread", [](PsxHostVideoSettings& w) { w.present_thread = 1; }, false, k_video_restart_threads},
        {"vsync", [](PsxHostVideoSettings& w) { w.vsync = 0; }, false, 0},
        {"vsync 3", [](PsxHostVideoSettings& w) { w.vsync = 3; }, false, 0},
        {"netplay frame generation", [](PsxHostVideoSettings& w) { w.frame_generation = 1; }, true,
         k_video_restart_netplay},
        {"netplay vsync", [](PsxHostVideoSettings& w) { w.vsync = -1; }, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        PsxHostVideoSettings w = current();
        c.change(w);
        testing::internal::CaptureStdout();
        EXPECT_EQ(psx_video_apply_live_with(&w, c.netplay), c.bits);
        testing::internal::GetCapturedStdout();
    }

    // What each change left in force.
    SetUp();
    PsxHostVideoSettings w = current();
    w.vsync = 3;
    psx_video_apply_live_with(&w, false);
    EXPECT_EQ(g_video_vsync, 1);
    w.vsync = 2;
    testing::internal::CaptureStdout();
    psx_video_apply_live_with(&w, true);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_video_vsync, 2);
    EXPECT_EQ(current().vsync, 2);

    w = current();
    w.frame_generation = 1;
    psx_video_apply_live_with(&w, true);
    EXPECT_EQ(g_frame_generation, 0);

    w = current();
    w.internal_resolution = 1080;
    testing::internal::CaptureStdout();
    psx_video_apply_live_with(&w, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("halcyne: internal resolution change needs a relaunch (live change unavailable)\n"),
              std::string::npos);
    i32 applied = 0;
    int failed = 0;
    psx_video_resolution_applied(&applied, nullptr, nullptr, &failed);
    EXPECT_EQ(applied, 1);  // the old request stays applied
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(g_video_scale, 1);
    // A relaunch is still needed when asked again.
    EXPECT_EQ(psx_video_apply_live_with(&w, false), k_video_restart_scale);

    // "auto" is kept as the request with dynamic resolution wanted.
    w = current();
    w.internal_resolution = -2;
    testing::internal::CaptureStdout();
    psx_video_apply_live_with(&w, false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_video_internal_res, -2);
    EXPECT_EQ(g_video_dynres, 1);
    EXPECT_EQ(current().internal_resolution, -2);

    // The plugin host's resolution applier does nothing while the renderer cannot change scale live.
    g_video_internal_res = 720;
    EXPECT_EQ(host_resolution_apply_live(), 0);
    EXPECT_EQ(g_video_internal_res, 720);

    EXPECT_EQ(psx_video_apply_live(nullptr), 0);
    psx_video_current(nullptr);
}

TEST_F(LiveVideo, ChoicesStoredInSettingsFile) {
    // The six keys, merged into what the file already holds.
    write_text(settings, std::string(k_head) + "window_width      = 800\n\n[bios]\npath = \"bios/x.bin\"\n");
    PsxHostVideoSettings w = current();
    w.renderer = 0;
    w.vsync = 0;
    w.present_thread = 1;
    testing::internal::CaptureStdout();
    psx_video_apply_live_with(&w, false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_text(settings), std::string(k_head) +
                                       "renderer          = \"software\"\n"
                                       "window_width      = 800\n"
                                       "fullscreen        = 0\n"
                                       "render_thread = false\n"
                                       "present_thread = true\n"
                                       "frame_generation = false\n"
                                       "vsync             = \"immediate\"\n"
                                       "\n[bios]\npath = \"bios/x.bin\"\n");

    // A vsync the apply ignores is not stored either.
    w.vsync = 3;
    psx_video_apply_live_with(&w, false);
    EXPECT_EQ(HalcyneV4::load_user_settings(settings).values.values.video.vsync, 0);

    // A file with a syntax error is never replaced.
    const std::string broken = "[video\nrenderer = \"vulkan\"\n";
    write_text(settings, broken);
    w.renderer = 2;
    w.present_thread = 0;
    EXPECT_EQ(psx_video_apply_live_with(&w, false), k_video_restart_renderer);
    EXPECT_EQ(read_text(settings), broken);

    // No settings path: nothing is written anywhere.
    psx_video_set_settings_path({});
    fs::remove(settings);
    psx_video_apply_live_with(&w, false);
    EXPECT_FALSE(fs::exists(settings));
}

TEST(LiveVideoChanges, SessionComparisons) {
    const PsxHostVideoSettings base = {0, 0, 1, 1, 1, 0, 0, 1000, 1};
    PsxHostVideoSettings w = base;
    EXPECT_EQ(psx_host_video_live_changes(&base, &w), 0);
    w.fullscreen = 2;
    w.frame_generation = 1;
    w.supersample = 2000;
    w.vsync = -1;
    w.renderer = 2;
    EXPECT_EQ(psx_host_video_live_changes(&base, &w), 1 | 1 << 6 | 1 << 7 | 1 << 8);
    EXPECT_EQ(psx_host_video_live_changes(nullptr, &w), 0);
    EXPECT_EQ(psx_host_video_restart_bits_backend(&base, &w, 1), 1);
    EXPECT_EQ(psx_host_video_restart_bits_backend(&base, &w, 0), 1 | 2);
    w = base;
    w.scale = 3;
    w.render_thread = 1;
    EXPECT_EQ(psx_host_video_restart_bits_backend(&base, &w, 1), 2 | 4);
    EXPECT_EQ(psx_host_video_restart_bits_backend(&base, nullptr, 1), 0);
}

// Window mode changes at once under a real (or virtual) display, also during netplay.
TEST_F(LiveVideo, WindowModeAppliesAtOnceAndIsStored) {
    g_headless = 0;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) SKIP_OR_FAIL_UNDER_CI(std::string("no display: ") + SDL_GetError());
    if (psx_host_window_open("halcyne test", 640, 4, 3, 1, nullptr) != 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SKIP_OR_FAIL_UNDER_CI(std::string("no window: ") + SDL_GetError());
    }
    PsxHostVideoSettings w = current();
    EXPECT_EQ(w.fullscreen, 0);
    w.fullscreen = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(psx_video_apply_live_with(&w, true), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s_window_fullscreen.mode, 1);
    EXPECT_EQ(current().fullscreen, 1);
    EXPECT_NE(out.find("halcyne: present cadence: "), std::string::npos) << out;
    const SettingsValues s = HalcyneV4::load_user_settings(settings).values;
    EXPECT_TRUE(s.states(SettingId::video_fullscreen));
    EXPECT_EQ(s.values.video.fullscreen, 1);

    w.fullscreen = 0;
    testing::internal::CaptureStdout();
    psx_video_apply_live_with(&w, false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s_window_fullscreen.mode, 0);
    psx_host_window_close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
