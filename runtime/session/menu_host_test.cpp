#include "runtime/session/menu_host.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/psx_menu_host.h"
#include "launcher/psx_menu_provider.h"
#include "launcher/recomp_launcher_c.h"
#include "launcher/recomp_runtime_ui.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/common/run_mode.h"
#include "runtime/frame/disc_tray.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/frame/video_apply.h"
#include "runtime/hle/scheduler.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/settings.h"
#include "runtime/config/user_settings.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/savestate/savestate.h"
#include "runtime/session/launcher_bridge.h"
#include "runtime/session/pause_loops.h"
#include "runtime/session/runtime_menu.h"
#include "runtime/session/session_main.h"

namespace {

namespace fs = std::filesystem;

struct Ended {
    int code;
};
int g_shutdowns = 0;
u32 g_now = 5000;

bool g_netplay = false;
int fake_netplay() { return g_netplay ? 1 : 0; }

// A scripted provider: attach succeeds, the menu is open while `open` says so.
struct FakeMenu {
    int open = 0;
    int attached = 0;
    int detached = 0;
    int set_open_calls = 0;
    const PsxMenuHost* host = nullptr;
};
FakeMenu g_menu;
PsxMenuProvider fake_provider() {
    PsxMenuProvider p{};
    p.version = 2;
    p.name = "fake";
    p.user = &g_menu;
    p.attach = [](void* u, SDL_Window*, void*, const PsxMenuHost* h) {
        static_cast<FakeMenu*>(u)->attached++;
        static_cast<FakeMenu*>(u)->host = h;
        return 1;
    };
    p.is_open = [](void* u) { return static_cast<FakeMenu*>(u)->open; };
    p.set_open = [](void* u, int o) {
        static_cast<FakeMenu*>(u)->open = o;
        static_cast<FakeMenu*>(u)->set_open_calls++;
    };
    p.detach = [](void* u) { static_cast<FakeMenu*>(u)->detached++; };
    return p;
}
PsxMenuProvider g_provider = fake_provider();

struct MenuHost : ::testing::Test {
    std::vector<std::string> paths;
    void SetUp() override {
        static const PsxPauseHooks hooks{[] { return g_now; }, [](u32) {}, [] { ++g_shutdowns; },
                                         [](int code) { throw Ended{code}; }};
        psx_pause_set_hooks(&hooks);
        g_psx_state_hooks.netplay_active = fake_netplay;
        g_netplay = false;
        g_menu = FakeMenu{};
        g_shutdowns = 0;
        psx_host_pause_clear();
        psx_menu_host_detach();
        psx_menu_set_provider(nullptr);
        unsetenv("PSX_OVERLAY");
        g_gl_active = 1;
        g_headless = 0;
    }
    void TearDown() override {
        psx_menu_host_detach();
        psx_menu_set_provider(nullptr);
        g_psx_state_hooks.netplay_active = nullptr;
        g_gl_active = 0;
        psx_pause_set_hooks(nullptr);
        psx_host_pause_clear();
        cdrom_disc_roster_set(nullptr, 0, 0);
        psx_runtime_menu_init();
    }
    void attach() {
        ASSERT_EQ(psx_menu_set_provider(&g_provider), 1);
        recomp_overlay_setup("/nonexistent/halcyne");
        ASSERT_EQ(psx_menu_host_attached(), 1);
    }
    void roster(int n, int selected, int missing = 0) {
        // The test's own folder: tests running in parallel each write their discs.
        const fs::path dir = halcyne_test::fresh_dir("menu_host");
        paths.clear();
        for (int i = 1; i <= n; ++i) {
            const fs::path p = dir / ("d" + std::to_string(i) + ".bin");
            if (i == missing) fs::remove(p);
            else std::ofstream(p, std::ios::binary) << std::string(2352 * 32, '\0');
            paths.push_back(p.string());
        }
        std::vector<const char*> ptrs;
        for (const auto& p : paths) ptrs.push_back(p.c_str());
        cdrom_disc_roster_set(ptrs.data(), n, selected);
    }
    // Runs the service expecting the process to end; returns the exit code.
    int service_ending() {
        try {
            host_pause_service();
        } catch (const Ended& e) {
            return e.code;
        }
        return -100;
    }
};

TEST_F(MenuHost, AttachesOnlyWithOpenGlAWindowAndTheSwitch) {
    ASSERT_EQ(psx_menu_set_provider(&g_provider), 1);
    setenv("PSX_OVERLAY", "0", 1);
    recomp_overlay_setup("x");
    EXPECT_EQ(psx_menu_host_attached(), 0);
    unsetenv("PSX_OVERLAY");
    g_headless = 1;
    recomp_overlay_setup("x");
    EXPECT_EQ(psx_menu_host_attached(), 0);
    g_headless = 0;
    g_gl_active = 0;
    recomp_overlay_setup("x");
    EXPECT_EQ(psx_menu_host_attached(), 0);
    EXPECT_EQ(g_menu.attached, 0);
    g_gl_active = 1;
    recomp_overlay_setup("x");
    EXPECT_EQ(psx_menu_host_attached(), 1);
    EXPECT_EQ(g_menu.host, &g_menu_host);
    EXPECT_EQ(g_menu_host.default_selection, 0);
    EXPECT_NE(std::string(g_menu_host.assets_dir).find("assets"), std::string::npos);
    EXPECT_EQ(psx_host_overlay_has_draw(), 1);
    psx_menu_host_detach();
    EXPECT_EQ(g_menu.detached, 1);
    EXPECT_EQ(psx_host_overlay_has_draw(), 0);
}

TEST_F(MenuHost, NoRegisteredProviderTakesTheBuiltInOne) {
    roster(1, 1);
    recomp_overlay_setup("x");  // the built-in provider refuses a single-disc game
    EXPECT_EQ(g_menu_host.default_selection, 1);
    EXPECT_EQ(psx_menu_host_attached(), 0);
}

SDL_Event key_down(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    return e;
}

// The built-in "Game menu" of a two-disc game in a real game window: it draws with OpenGL, changes
// the disc and quits through the host.
TEST_F(MenuHost, BuiltInGameMenuInTheGameWindow) {
    roster(2, 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(psx_host_window_open("halcyne menu test", 640, 4, 3, 1, nullptr, 1), 0);
    SDL_GLContext gl = SDL_GL_CreateContext(g_sdl_window);
    ASSERT_NE(gl, nullptr) << SDL_GetError();
    testing::internal::CaptureStdout();
    recomp_overlay_setup("/nonexistent/halcyne");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("halcyne: in-game menu ready (videva-vi)\n"), std::string::npos);
    ASSERT_EQ(psx_menu_host_attached(), 1);
    EXPECT_EQ(g_menu_host.default_selection, 1);
    const auto press = [](SDL_Keycode sym, int times = 1) {
        for (int i = 0; i < times; ++i) {
            const SDL_Event e = key_down(sym);
            EXPECT_EQ(psx_host_input_sink_dispatch(&e), 1);
        }
    };
    const auto is_open = [] { return recomp_runtime_ui_is_open(rui_psx::model()); };

    press(SDLK_F10);
    ASSERT_EQ(is_open(), 1);
    EXPECT_STREQ(rui_psx::model()->desc.title, "Game menu");
    host_pause_service();
    EXPECT_EQ(psx_host_ui_capture_active(), 1);
    EXPECT_EQ(psx_host_pause_depth(), 1);  // Pause in menu

    // Drawn over a black frame in the game's context; the caller's ImGui context survives.
    glViewport(0, 0, 640, 480);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGuiContext* mine = ImGui::CreateContext();
    ImGui::SetCurrentContext(mine);
    psx_host_overlay_draw(640, 480);
    psx_host_overlay_draw(640, 480);
    EXPECT_EQ(ImGui::GetCurrentContext(), mine);
    std::vector<u8> rgba(640 * 480 * 4);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    size_t lit = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) lit += rgba[i] | rgba[i + 1] | rgba[i + 2] ? 1 : 0;
    EXPECT_GT(lit, 1000u);

    // Disc > Selected disc 2 > Insert disc and resume.
    press(SDLK_DOWN, 3);
    press(SDLK_RETURN);
    press(SDLK_RIGHT);
    press(SDLK_DOWN);
    press(SDLK_RETURN);
    EXPECT_EQ(is_open(), 0);
    testing::internal::CaptureStdout();
    host_pause_service();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("halcyne: in-game menu disc 2 -> 0"), std::string::npos);
    EXPECT_EQ(g_menu_host.disc_mounted(), 2);
    EXPECT_EQ(psx_host_pause_depth(), 0);

    // System > Quit game needs two presses.
    press(SDLK_F10);
    EXPECT_STREQ(rui_psx::model()->desc.subtitle, "Mounted: Disc 2");
    press(SDLK_DOWN);
    press(SDLK_RETURN);
    press(SDLK_DOWN, 3);
    press(SDLK_RETURN);
    EXPECT_STREQ(rui_psx::model()->status, "Press again to quit");
    host_pause_service();
    EXPECT_EQ(g_shutdowns, 0);
    press(SDLK_RETURN);
    EXPECT_EQ(service_ending(), 0);
    EXPECT_EQ(g_shutdowns, 1);

    psx_menu_host_detach();  // releases the menu's GL objects while the context lives
    EXPECT_EQ(ImGui::GetCurrentContext(), mine);
    ImGui::DestroyContext(mine);
    SDL_GL_DeleteContext(gl);
    psx_host_window_close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    present_cadence_reset_for_tests();  // the window probed the display
}

// The provider calls the host under its lock and the host calls the provider from its own frame:
// neither may wait for the other.
TEST_F(MenuHost, BuiltInProviderAndHostFromTwoThreadsNeverDeadlock) {
    roster(2, 1);
    recomp_overlay_setup("/nonexistent/halcyne");
    ASSERT_EQ(psx_menu_host_attached(), 1);
    const PsxMenuProvider* p = recomp_ui_psx_menu_provider();
    const int vsync = g_video_vsync, vsync_baseline = g_mod_vsync_baseline;  // the service applies VSync live
    std::atomic<int> ready{0};
    const auto start_together = [&] {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
    };
    auto menu = std::async(std::launch::async, [&] {
        start_together();
        for (int i = 0; i < 20000; ++i) {
            recomp_ui_psx_menu_input(0);  // open and close: pause, video reads
            std::lock_guard<std::mutex> guard(rui_psx::lock());
            RecompRuntimeUi* ui = rui_psx::model();
            if (recomp_runtime_ui_open_section(ui, "Graphics")) {
                ui->cursor = 3;  // VSync: video_apply and its restart bits
                recomp_runtime_ui_handle_input(ui, k_runtime_ui_in_right, 1, 0);
            }
        }
    });
    auto host = std::async(std::launch::async, [&] {
        start_together();
        for (int i = 0; i < 20000; ++i) {
            host_pause_service();
            p->is_open(p->user);
            p->set_open(p->user, i & 1);
        }
    });
    const auto deadline = std::chrono::seconds(20);
    if (menu.wait_for(deadline) != std::future_status::ready || host.wait_for(deadline) != std::future_status::ready) {
        ADD_FAILURE() << "deadlock between the menu provider and the host";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    p->set_open(p->user, 0);
    present_cadence_reset_for_tests();
    g_video_vsync = vsync;
    g_mod_vsync_baseline = vsync_baseline;
}

TEST_F(MenuHost, ExitKinds) {
    const int cases[][2] = {{0, 1}, {1, 2}, {2, 3}, {5, 1}, {-1, 1}};
    for (const auto& c : cases) {
        g_menu_host.request_exit(c[0]);
        EXPECT_EQ(psx_menu_host_pending_exit(), c[1]) << c[0];
    }
    g_menu_host.request_exit(0);
    attach();
    EXPECT_EQ(service_ending(), 0);  // quit: runtime shut down, exit 0
    EXPECT_EQ(g_shutdowns, 1);
    EXPECT_EQ(psx_menu_host_pending_exit(), 0);
}

TEST_F(MenuHost, AFailedRelaunchEndsWithOne) {
    attach();
    char* saved[] = {nullptr};
    char** old_argv = g_main_argv;
    const int old_argc = g_main_argc;
    g_main_argv = saved;  // nothing to relaunch with: the relaunch fails
    g_main_argc = 0;
    g_menu_host.request_exit(2);
    EXPECT_EQ(service_ending(), 1);
    EXPECT_EQ(g_shutdowns, 1);
    g_main_argv = old_argv;
    g_main_argc = old_argc;
}

TEST_F(MenuHost, ReturnToTheLauncherTakesTheLobbyRoad) {
    attach();
    g_netplay_from_lobby = 0;
    g_menu.open = 1;
    g_menu_host.request_exit(1);
    testing::internal::CaptureStdout();
    host_pause_service();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("halcyne: in-game menu -> frontend loop\n"), std::string::npos);
    EXPECT_EQ(g_netplay_from_lobby, 1);
    EXPECT_EQ(g_menu.open, 0);
    EXPECT_EQ(g_shutdowns, 0);
    psx_clear_return_to_lobby();
}

TEST_F(MenuHost, DiscInsertIsCheckedThenSwappedByTheService) {
    roster(3, 1, 3);
    attach();
    EXPECT_EQ(g_menu_host.disc_count(), 3);
    EXPECT_EQ(g_menu_host.disc_insert(0), -1);
    EXPECT_EQ(g_menu_host.disc_insert(4), -1);
    EXPECT_EQ(psx_menu_host_pending_disc(), 0);
    EXPECT_EQ(g_menu_host.disc_insert(2), 0);
    EXPECT_EQ(g_menu_host.disc_mounted(), 1);  // not before the service
    testing::internal::CaptureStdout();
    host_pause_service();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("halcyne: in-game menu disc 2 -> 0"), std::string::npos);
    EXPECT_EQ(g_menu_host.disc_mounted(), 2);
    // A missing image reopens the menu with the message.
    EXPECT_EQ(g_menu_host.disc_insert(3), 0);
    testing::internal::CaptureStdout();
    host_pause_service();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("disc 3 -> 4"), std::string::npos);
    EXPECT_STREQ(host_osd_last_text(), "Disc unavailable. Check files and choose again.");
    EXPECT_EQ(g_menu.open, 1);
    g_netplay = true;
    EXPECT_EQ(g_menu_host.disc_insert(2), 3);
}

TEST_F(MenuHost, PauseHoldFollowsTheMenu) {
    attach();
    EXPECT_EQ(g_menu_host.set_paused(1), 1);
    g_menu.open = 1;
    host_pause_service();
    EXPECT_EQ(psx_host_pause_depth(), 1);
    EXPECT_STREQ(psx_host_pause_reason(), "overlay");
    EXPECT_EQ(psx_host_ui_capture_active(), 1);
    host_pause_service();
    EXPECT_EQ(psx_host_pause_depth(), 1);  // held once
    ASSERT_EQ(psx_host_pause_push("debug"), 1);
    g_menu.open = 0;
    host_pause_service();
    EXPECT_EQ(psx_host_pause_depth(), 1) << "the menu's hold is popped; the other pause still holds";
    EXPECT_EQ(psx_host_ui_capture_active(), 0);
    host_pause_service();
    EXPECT_EQ(psx_host_pause_depth(), 1) << "popped once";
    psx_host_pause_pop();
    EXPECT_EQ(psx_host_pause_depth(), 0);
}

TEST_F(MenuHost, NetplayRefusals) {
    attach();
    g_netplay = true;
    mh_refresh_snapshot();
    EXPECT_EQ(g_menu_host.netplay_active(), 1);
    EXPECT_EQ(g_menu_host.set_paused(1), 0);
    EXPECT_EQ(g_menu_host.set_paused(0), 1);
    EXPECT_EQ(g_menu_host.mod_set("pkg", "feat", nullptr, "true"), 0);
    EXPECT_EQ(g_menu_host.mod_set(nullptr, "feat", "k", "v"), 0);
}

// The video values the live record is made of, kept and put back around a test.
struct LiveVideo {
    int renderer = g_video_renderer, render_thread = g_render_thread, present_thread = g_present_thread;
    int scale = g_video_scale, internal_res = g_video_internal_res, ss = g_video_ss_milli;
    int vsync = g_video_vsync, vsync_baseline = g_mod_vsync_baseline, fullscreen = s_window_fullscreen.mode;
    int frame_generation = g_frame_generation;
    LiveVideo() {
        psx_video_machine_start_reset();
        settings_reset();
        g_video_renderer = 1;
        g_render_thread = g_present_thread = 0;
        g_video_scale = 3;
        g_video_internal_res = 720;
        g_video_ss_milli = 1000;
        g_video_vsync = 1;
        s_window_fullscreen.mode = 0;
        g_frame_generation = 0;
    }
    ~LiveVideo() {
        g_video_renderer = renderer;
        g_render_thread = render_thread;
        g_present_thread = present_thread;
        g_video_scale = scale;
        g_video_internal_res = internal_res;
        g_video_ss_milli = ss;
        g_video_vsync = vsync;
        g_mod_vsync_baseline = vsync_baseline;
        s_window_fullscreen.mode = fullscreen;
        g_frame_generation = frame_generation;
        present_cadence_reset_for_tests();
        psx_video_machine_start_reset();
        settings_reset();
    }
};

PsxHostVideoSettings video_now() {
    PsxHostVideoSettings v{};
    g_menu_host.video_get(&v);
    return v;
}

void service_quietly() {
    testing::internal::CaptureStdout();
    host_pause_service();
    testing::internal::GetCapturedStdout();
}

// The menu reads the live record and posts whole records; each post answers whether its change
// needs a relaunch: only where it differs both from what runs and from what the game started
// with (the resolution as the renderer reached it), with the sign bit for a shared session's
// live change other than the window mode. The service applies the last post once.
TEST_F(MenuHost, VideoRecordsAndTheirRestartBits) {
    LiveVideo keep;
    attach();
    const PsxHostVideoSettings cur = video_now();
    EXPECT_EQ(cur.renderer, 1);
    EXPECT_EQ(cur.internal_resolution, 720);
    EXPECT_EQ(cur.scale, 3);
    EXPECT_EQ(cur.supersample, 1000);
    EXPECT_EQ(cur.vsync, 1);
    g_menu_host.video_get(nullptr);
    EXPECT_EQ(g_menu_host.video_apply(nullptr), 0);

    struct Case {
        const char* what;
        i32 PsxHostVideoSettings::*field;
        i32 value;
        int bits;
    };
    {
        std::lock_guard<std::mutex> lock(g_video_res_applied_mutex);
        g_video_res_applied_ir = 1080;  // the renderer reached another resolution than asked
    }
    const Case cases[] = {
        {"nothing changed", &PsxHostVideoSettings::vsync, 1, 0},
        {"renderer", &PsxHostVideoSettings::renderer, 2, k_video_restart_renderer},
        {"scale", &PsxHostVideoSettings::scale, 4, k_video_restart_scale},
        {"render thread", &PsxHostVideoSettings::render_thread, 1, k_video_restart_threads},
        {"present thread", &PsxHostVideoSettings::present_thread, 1, k_video_restart_threads},
        {"resolution as reached", &PsxHostVideoSettings::internal_resolution, 1080, 0},
        {"another resolution", &PsxHostVideoSettings::internal_resolution, 1440, k_video_restart_scale},
        {"supersampling", &PsxHostVideoSettings::supersample, 2000, k_video_restart_scale},
        {"vsync", &PsxHostVideoSettings::vsync, -1, 0},
        {"window mode", &PsxHostVideoSettings::fullscreen, 1, 0},
    };
    for (const Case& c : cases) {
        PsxHostVideoSettings v = cur;
        v.*c.field = c.value;
        EXPECT_EQ(g_menu_host.video_apply(&v), c.bits) << c.what;
    }
    // During netplay a change other than the window mode alone carries the mark.
    g_netplay = true;
    mh_refresh_snapshot();
    PsxHostVideoSettings v = cur;
    v.vsync = 0;
    EXPECT_EQ(static_cast<u32>(g_menu_host.video_apply(&v)), 0x80000000u);
    v = cur;
    v.fullscreen = 2;
    EXPECT_EQ(g_menu_host.video_apply(&v), 0);
    g_netplay = false;
    mh_refresh_snapshot();

    // The last post is what the service applies, once; the renderer of the record is the one
    // that runs, so a post that keeps it asks for no renderer.
    v = cur;
    v.vsync = -1;
    g_menu_host.video_apply(&v);
    service_quietly();
    EXPECT_EQ(g_video_vsync, -1);
    const SettingsValues& live = settings_layer_values(SettingsLayer::live);
    EXPECT_TRUE(live.states(SettingId::video_vsync));
    EXPECT_FALSE(live.states(SettingId::video_renderer));
    EXPECT_FALSE(live.states(SettingId::render_internal_resolution));
    g_video_vsync = 1;
    service_quietly();
    EXPECT_EQ(g_video_vsync, 1) << "a post is applied once";
}

TEST_F(MenuHost, LauncherSettingsVsyncCodes) {
    LiveVideo keep;
    g_video_vsync = -1;
    attach();
    RecompLauncherCSettings b{};
    b.volume = 77;
    g_menu_host.launcher_settings_get(&b);
    EXPECT_EQ(b.vsync, 3);
    EXPECT_EQ(b.renderer_index, 1);
    EXPECT_EQ(b.volume, 77);  // fields not named stay as they were
    EXPECT_EQ(b.pad_mode[0], 1);
    EXPECT_EQ(b.pad_mode[1], 1);
    // Code 3 applies adaptive vsync, a code outside 1..4 vsync on.
    g_video_vsync = 1;
    mh_refresh_snapshot();
    g_menu_host.launcher_settings_get(&b);
    b.vsync = 3;
    EXPECT_EQ(g_menu_host.launcher_settings_apply(&b), 0);
    service_quietly();
    EXPECT_EQ(g_video_vsync, -1);
    b.vsync = 7;
    g_menu_host.launcher_settings_apply(&b);
    service_quietly();
    EXPECT_EQ(g_video_vsync, 1);

    RecompLauncherCGameInfo info{};
    g_menu_host.launcher_game_info(&info);
    EXPECT_STREQ(info.platform_code, "psx");
    EXPECT_STREQ(info.media_word, "Disc");
    EXPECT_GE(info.renderer_count, 2);
    EXPECT_STREQ(info.renderer_labels[1], "OpenGL");
    EXPECT_EQ(info.bindings_per_game, 0);
}

// A launcher-style block answers the restart bits of the record it makes from the live one: a
// full-screen block keeps the full-screen kind in force (desktop when windowed).
TEST_F(MenuHost, LauncherSettingsBlockMakesARecordFromTheLiveOne) {
    LiveVideo keep;
    attach();
    RecompLauncherCSettings b{};
    g_menu_host.launcher_settings_get(&b);
    EXPECT_EQ(g_menu_host.launcher_settings_apply(&b), 0);
    EXPECT_EQ(g_menu_host.launcher_settings_apply(nullptr), 0);
    RecompLauncherCSettings other = b;
    other.renderer_index = 2;
    EXPECT_EQ(g_menu_host.launcher_settings_apply(&other), k_video_restart_renderer);
    other = b;
    other.render_pipeline = 1;
    EXPECT_EQ(g_menu_host.launcher_settings_apply(&other), k_video_restart_threads);
    // The block's players are not applied; the last block posted is.
    b.vsync = 2;  // off
    b.input_source[0] = 0;
    g_menu_host.launcher_settings_apply(&b);
    service_quietly();
    EXPECT_EQ(g_video_vsync, 0);
    EXPECT_FALSE(settings_layer_values(SettingsLayer::live).states(SettingId::video_renderer));
    EXPECT_FALSE(settings_layer_values(SettingsLayer::live).states(SettingId::video_render_thread));
}

// A change the menu posts from its own thread is taken by the service on the session's: it is
// the live layer of the record, what the renderer reads, and is kept in settings.toml.
TEST_F(MenuHost, ALiveChangeReachesTheRendererAndSettingsToml) {
    LiveVideo keep;
    attach();
    const fs::path settings_file = halcyne_test::fresh_dir("menu_host_live") / "settings.toml";
    psx_video_set_settings_path(settings_file);
    const int before = g_video_vsync;
    const int vsync = before == 0 ? -1 : 0;
    std::thread([&] {
        PsxHostVideoSettings v{};
        g_menu_host.video_get(&v);
        v.vsync = vsync;
        g_menu_host.video_apply(&v);
    }).join();
    EXPECT_EQ(g_video_vsync, before) << "nothing changes before the service runs";
    service_quietly();
    EXPECT_EQ(g_video_vsync, vsync);
    EXPECT_EQ(settings().video.vsync, vsync);
    EXPECT_EQ(settings_source_of(SettingId::video_vsync), SettingsLayer::live);
    EXPECT_EQ(video_now().vsync, vsync) << "the live record after the service";
    const HalcyneV4::UserSettingsFile file = HalcyneV4::load_user_settings(settings_file);
    ASSERT_FALSE(file.parse_failed);
    EXPECT_TRUE(file.values.states(SettingId::video_vsync));
    EXPECT_EQ(file.values.values.video.vsync, vsync);
    psx_video_set_settings_path({});
}

// The built-in menu's VSync row, read under the provider's lock as the menu draws it.
const RecompRuntimeUiItem* vsync_row(RecompRuntimeUi* ui, size_t* at = nullptr) {
    if (!recomp_runtime_ui_open_section(ui, "Graphics")) return nullptr;
    char name[128];
    for (size_t row = 0; row < recomp_runtime_ui_page_entry_count(ui); ++row) {
        const RecompRuntimeUiItem* item = recomp_runtime_ui_page_entry(ui, row, name, sizeof name);
        if (!item || !item->id || std::string(item->id) != "graphics.vsync") continue;
        if (at) *at = row;
        return item;
    }
    return nullptr;
}

// What the built-in menu's VSync row shows, read from the menu's own thread.
int menu_vsync_row() {
    int shown = -100;
    std::thread([&] {
        std::lock_guard<std::mutex> guard(rui_psx::lock());
        RecompRuntimeUi* ui = rui_psx::model();
        const RecompRuntimeUiItem* item = vsync_row(ui);
        i32 v = 0;
        if (item && recomp_runtime_ui_current_value(ui, item, &v)) shown = v;
    }).join();
    return shown;
}

// The built-in menu's rows show the live record as it was when the menu opened: a change made
// on its VSync row reaches the renderer, the record and settings.toml, and a change the debug
// server makes shows on the row the next time the menu opens.
TEST_F(MenuHost, BuiltInMenuRowsReadTheLiveRecordWhoeverChangesIt) {
    LiveVideo keep;
    roster(2, 1);
    const fs::path settings_file = halcyne_test::fresh_dir("menu_host_rows") / "settings.toml";
    psx_video_set_settings_path(settings_file);
    // What runs may differ from the record where something outside it decided (a mod forces
    // the renderer): the menu shows and hands back what runs.
    const i32 runs = settings().video.renderer == 0 ? 1 : 0;
    g_video_renderer = runs;
    recomp_overlay_setup("/nonexistent/halcyne");
    ASSERT_EQ(psx_menu_host_attached(), 1);
    recomp_ui_psx_menu_input(0);
    ASSERT_EQ(menu_vsync_row(), 1);

    // One step right on the row, from the menu's thread; the service applies it on this one.
    std::thread([] {
        std::lock_guard<std::mutex> guard(rui_psx::lock());
        RecompRuntimeUi* ui = rui_psx::model();
        size_t row = 0;
        ASSERT_NE(vsync_row(ui, &row), nullptr);
        ui->cursor = row;
        recomp_runtime_ui_handle_input(ui, k_runtime_ui_in_right, 1, 0);
    }).join();
    const int chosen = menu_vsync_row();
    ASSERT_NE(chosen, 1) << "the row shows the change it posted";
    EXPECT_EQ(g_video_vsync, 1) << "what runs waits for the service";
    service_quietly();
    EXPECT_EQ(g_video_vsync, chosen);
    EXPECT_EQ(settings().video.vsync, chosen);
    EXPECT_EQ(settings_snapshot()->video.vsync, chosen);
    EXPECT_EQ(settings_source_of(SettingId::video_vsync), SettingsLayer::live);
    EXPECT_EQ(g_video_renderer, runs);
    EXPECT_FALSE(settings_layer_values(SettingsLayer::live).states(SettingId::video_renderer));
    HalcyneV4::UserSettingsFile file = HalcyneV4::load_user_settings(settings_file);
    ASSERT_FALSE(file.parse_failed);
    EXPECT_EQ(file.values.values.video.vsync, chosen);
    EXPECT_EQ(file.values.values.video.renderer, runs) << "settings.toml takes the renderer shown, as it runs";
    EXPECT_EQ(menu_vsync_row(), chosen);

    // The debug server's change goes the same road on the session thread; the row shows it once
    // the menu opens again.
    SettingsValues w;
    w.put<SettingId::video_vsync>(chosen == 0 ? -1 : 0);
    psx_video_apply_live(w);
    service_quietly();
    EXPECT_EQ(menu_vsync_row(), chosen);
    recomp_ui_psx_menu_input(0);
    recomp_ui_psx_menu_input(0);
    EXPECT_EQ(menu_vsync_row(), w.values.video.vsync);
    RecompLauncherCSettings b{};
    std::thread([&] { g_menu_host.launcher_settings_get(&b); }).join();
    EXPECT_EQ(b.vsync, psx_launcher_vsync_code(w.values.video.vsync));
    file = HalcyneV4::load_user_settings(settings_file);
    EXPECT_EQ(file.values.values.video.vsync, w.values.video.vsync);

    recomp_ui_psx_menu_input(0);
    psx_video_set_settings_path({});
}

TEST_F(MenuHost, FallbackMenuStepsAsideWhileAProviderIsAttached) {
    roster(2, 1);
    psx_runtime_menu_init();
    ASSERT_NE(psx_runtime_menu_model(), nullptr);
    attach();
    EXPECT_EQ(psx_runtime_menu_open(), 0);
    psx_menu_host_detach();
    EXPECT_EQ(psx_runtime_menu_open(), 1);
    psx_runtime_menu_close();
}

struct FallbackMenu : MenuHost {};

TEST_F(FallbackMenu, OneDiscGameHasNone) {
    roster(1, 1);
    psx_runtime_menu_init();
    EXPECT_EQ(psx_runtime_menu_model(), nullptr);
    EXPECT_EQ(psx_runtime_menu_open(), 0);
}

TEST_F(FallbackMenu, OpensOnTheMountedDiscAndInserts) {
    roster(3, 2, 3);
    psx_runtime_menu_init();
    RecompRuntimeUi* ui = psx_runtime_menu_model();
    ASSERT_NE(ui, nullptr);
    const RecompRuntimeUiDesc* d = &ui->desc;
    EXPECT_STREQ(d->title, "Game menu");
    ASSERT_EQ(d->item_count, 3u);
    EXPECT_STREQ(d->items[0].id, "media.disc");
    EXPECT_EQ(d->items[0].max, 3);
    ASSERT_EQ(ui->section_count, 2u);
    EXPECT_STREQ(ui->sections[0], "Disc");
    EXPECT_STREQ(ui->sections[1], "Game");
    EXPECT_EQ(psx_runtime_menu_select_disc(1), 0);  // closed: no choice
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    EXPECT_STREQ(d->subtitle, "Mounted: Disc 2");
    EXPECT_EQ(psx_runtime_menu_selected_disc(), 2);

    const u32* px = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(psx_host_menu_overlay_image(&px, &w, &h), 1);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // Outside the panel: the fill darkened by the default backdrop (alpha 130).
    EXPECT_EQ(px[0], 0xFF070A0Du);
    EXPECT_EQ(px[640 * 480 - 1], 0xFF070A0Du);
    EXPECT_EQ(px[28 * 640 + 94], 0xFF2D7CFFu);  // the title's "G" in the accent colour
    std::vector<u32> direct(640 * 480, 0xFF10151Cu);
    recomp_runtime_ui_render_argb8888(ui, direct.data(), 640, 480, 640 * 4);
    EXPECT_TRUE(std::equal(direct.begin(), direct.end(), px));  // the software renderer's picture

    psx_runtime_menu_input(7, 0);
    psx_runtime_menu_input(6, 1);  // a repeated accept does not enter a section
    EXPECT_EQ(ui->in_section, 0u);
    psx_runtime_menu_input(6, 0);
    ASSERT_EQ(ui->in_section, 1u);
    psx_runtime_menu_input(5, 0);  // right: disc 2 -> 3
    EXPECT_EQ(psx_runtime_menu_selected_disc(), 3);
    EXPECT_STREQ(ui->status, "Saved");
    psx_runtime_menu_input(5, 0);  // the last disc is the range's top
    EXPECT_EQ(psx_runtime_menu_selected_disc(), 3);

    EXPECT_EQ(psx_runtime_menu_select_disc(4), 0);
    EXPECT_EQ(psx_runtime_menu_select_disc(3), 1);
    psx_runtime_menu_input(3, 0);
    psx_runtime_menu_input(6, 0);  // Insert disc and resume: disc 3's image is missing
    EXPECT_STREQ(ui->status, "Could not open that disc. Check its image files and try again.");
    EXPECT_EQ(psx_runtime_menu_is_open(), 1);
    EXPECT_STREQ(d->subtitle, "No disc inserted");
    EXPECT_EQ(psx_runtime_menu_select_disc(1), 1);
    EXPECT_EQ(psx_runtime_menu_insert(), 1);
    EXPECT_EQ(psx_runtime_menu_is_open(), 0);
    EXPECT_EQ(psx_host_menu_overlay_image(&px, &w, &h), 0);

    // Reopened with no disc mounted: disc 1 preselected.
    cdrom_disc_roster_set(nullptr, 0, 0);
    roster(3, 0);
    psx_runtime_menu_init();
    ui = psx_runtime_menu_model();
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    EXPECT_STREQ(ui->desc.subtitle, "No disc inserted");
    EXPECT_EQ(psx_runtime_menu_selected_disc(), 1);
    g_netplay = true;
    EXPECT_EQ(psx_runtime_menu_select_disc(2), 0);
    EXPECT_EQ(recomp_runtime_ui_item_enabled(ui, &ui->desc.items[0]), 0);
    EXPECT_EQ(recomp_runtime_ui_item_enabled(ui, &ui->desc.items[2]), 1);
    g_netplay = false;
    // Game > Resume closes.
    psx_runtime_menu_input(3, 0);
    psx_runtime_menu_input(6, 0);
    psx_runtime_menu_input(6, 0);
    EXPECT_EQ(psx_runtime_menu_is_open(), 0);
}

}  // namespace
