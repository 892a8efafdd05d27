// The game window under a real (or virtual) X display: a frame uploaded into VRAM is presented
// through the software path, and the present-time screenshot matches VRAM pixel for pixel.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/common/run_mode.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/frame_pacer.h"
#include "runtime/host/game_window.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/sw_present.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/host/test/host_test_util.h"
#include "runtime/savestate/savestate.h"

namespace fs = std::filesystem;

namespace {

u16 pattern(int x, int y) {
    return static_cast<u16>((x * 31 / 639) | (y * 31 / 479) << 5 | ((x ^ y) & 31) << 10);
}

class HostWindow : public ::testing::Test {
protected:
    fs::path data;
    void SetUp() override {
        const char* tmp = std::getenv("HALCYNE_TEST_TMP");
        data = fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
               ("window_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(data);
        fs::create_directories(data);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        g_headless = 0;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) SKIP_OR_FAIL_UNDER_CI(std::string("no display: ") + SDL_GetError());
        if (psx_host_window_open("halcyne test", 640, 4, 3, 0, nullptr) != 0) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SKIP_OR_FAIL_UNDER_CI(std::string("no window: ") + SDL_GetError());
        }
        gr_set_backend(0);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        present_session_reset();
        gpu_set_vblank_callback(sdl_vblank_present);
    }
    void TearDown() override {
        gpu_set_vblank_callback(nullptr);
        if (g_sdl_window) psx_host_window_close();
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(data);
    }

    // Display mode and range for a w × h picture at VRAM (0, 0), then the picture itself
    // through a GP0 CPU-to-VRAM transfer.
    static void show(int w, int h) {
        gpu_write_gp1(0x03000000u);  // display on
        gpu_write_gp1(0x05000000u);  // display start 0,0
        gpu_write_gp1(0x06000000u | 0x260u | 0xC60u << 12);
        gpu_write_gp1(0x07000000u | 16u | 256u << 10);
        gpu_write_gp1(0x08000000u | (w == 640 ? 0x27u : 0x01u));
        gpu_write_gp0(0xA0000000u);
        gpu_write_gp0(0u);
        gpu_write_gp0(static_cast<u32>(h) << 16 | static_cast<u32>(w));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; x += 2)
                gpu_write_gp0(static_cast<u32>(pattern(x, y)) | static_cast<u32>(pattern(x + 1, y)) << 16);
    }

    // Presents one guest frame with a screenshot armed and returns the decoded RGB image.
    std::vector<u8> present_and_capture(int* w, int* h) {
        const u32 seq = present_shot_seq();
        EXPECT_TRUE(present_shot_request("frame.png"));
        const u64 frames = s_frame_count;
        gpu_vblank_tick();
        EXPECT_EQ(s_frame_count, frames + 1);
        EXPECT_EQ(present_shot_seq(), seq + 1);
        EXPECT_EQ(present_shot_ok(), 1);
        const fs::path file = psx_screenshot_folder() / "frame.png";
        int comp = 0;
        u8* px = stbi_load(file.c_str(), w, h, &comp, 3);
        if (!px) return {};
        std::vector<u8> out(px, px + static_cast<size_t>(*w) * *h * 3);
        stbi_image_free(px);
        return out;
    }
};

TEST_F(HostWindow, PresentedFrameMatchesVramPixelForPixel) {
    show(640, 480);
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    ASSERT_EQ(info.width, 640);
    ASSERT_EQ(info.height, 480);
    int w = 0, h = 0;
    const std::vector<u8> rgb = present_and_capture(&w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    ASSERT_FALSE(rgb.empty());
    int bad = 0;
    for (int y = 0; y < h && bad < 10; ++y) {
        for (int x = 0; x < w && bad < 10; ++x) {
            const u32 want = gpu_display_pixel_argb(&info, static_cast<u32>(x), static_cast<u32>(y));
            const u8* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            const u32 got = 0xFF000000u | static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2];
            if (got != want) {
                ++bad;
                ADD_FAILURE() << "pixel " << x << "," << y << " got " << std::hex << got << " want " << want;
            }
        }
    }
    // A second request for the same name is refused: the first shot is kept.
    EXPECT_FALSE(present_shot_request("frame.png"));
}

TEST_F(HostWindow, LowResolutionFrameIsScaledToTheLogicalSize) {
    g_video_aa = 0;  // nearest sampling, so every scaled pixel equals its source pixel
    show(320, 240);
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    ASSERT_EQ(info.width, 320);
    ASSERT_EQ(info.height, 240);
    int w = 0, h = 0;
    const std::vector<u8> rgb = present_and_capture(&w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    ASSERT_FALSE(rgb.empty());
    int bad = 0;
    for (int y = 0; y < h && bad < 10; y += 3) {
        for (int x = 0; x < w && bad < 10; x += 3) {
            const u32 want = gpu_display_pixel_argb(&info, static_cast<u32>(x / 2), static_cast<u32>(y / 2));
            const u8* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            const u32 got = 0xFF000000u | static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2];
            if (got != want) {
                ++bad;
                ADD_FAILURE() << "pixel " << x << "," << y << " got " << std::hex << got << " want " << want;
            }
        }
    }
    // The debug resize refuses sizes outside 64..16384.
    EXPECT_EQ(psx_debug_window_size(63, 480), 0);
    EXPECT_EQ(psx_debug_window_size(800, 600), 1);
}

// A 224-line display is letterboxed by its line count at the software renderer's 2x as at 1x:
// 448 of the window's 480 rows, 16 black rows above and below.
TEST_F(HostWindow, ShortDisplayIsLetterboxedAtEveryScale) {
    g_video_aa = 0;
    for (const int scale : {1, 2}) {
        g_video_scale = scale;
        gr_set_scale(scale);
        show(320, 240);
        gpu_write_gp1(0x07000000u | 24u | 248u << 10);  // 224 lines
        GpuDisplayInfo info{};
        gpu_get_display_info(&info);
        ASSERT_EQ(info.height, 224);
        int w = 0, h = 0;
        const std::vector<u8> rgb = present_and_capture(&w, &h);
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 480);
        ASSERT_FALSE(rgb.empty());
        auto lit = [&](int x, int y) {
            const u8* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            return p[0] | p[1] | p[2];
        };
        for (const int y : {2, 13, 466, 477}) EXPECT_EQ(lit(330, y), 0) << "row " << y << " at " << scale << "x";
        for (const int y : {18, 240, 460}) EXPECT_NE(lit(330, y), 0) << "row " << y << " at " << scale << "x";
        fs::remove(psx_screenshot_folder() / "frame.png");
        sw_present_teardown();  // the next scale's renderer takes its own logical size
    }
    g_video_scale = 1;
    gr_set_scale(1);
}

}  // namespace

namespace {

TEST_F(HostWindow, FullScreenDesktopAndBackRestoresTheWindowedGeometry) {
    SDL_SetWindowSize(g_sdl_window, 700, 525);
    SDL_SetWindowPosition(g_sdl_window, 40, 30);
    int w = 0, h = 0;
    SDL_GetWindowSize(g_sdl_window, &w, &h);
    ASSERT_EQ(psx_window_fullscreen_set(g_sdl_window, 1), 0);
    EXPECT_EQ(s_window_fullscreen.mode, 1);
    // The borderless window covers the display exactly.
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(g_sdl_window), &display), 0);
    int fw = 0, fh = 0, fx = -1, fy = -1;
    SDL_GetWindowSize(g_sdl_window, &fw, &fh);
    SDL_GetWindowPosition(g_sdl_window, &fx, &fy);
    EXPECT_EQ(fw, display.w);
    EXPECT_EQ(fh, display.h);
    EXPECT_EQ(fx, display.x);
    EXPECT_EQ(fy, display.y);
    EXPECT_TRUE(SDL_GetWindowFlags(g_sdl_window) & SDL_WINDOW_BORDERLESS);
    EXPECT_EQ(s_window_fullscreen.saved_w, w);
    EXPECT_EQ(s_window_fullscreen.saved_h, h);
    EXPECT_EQ(psx_window_fullscreen_set(g_sdl_window, 1), 0);  // already in force
    EXPECT_EQ(psx_window_fullscreen_set(g_sdl_window, 3), -1);
    EXPECT_EQ(psx_window_fullscreen_set(nullptr, 0), -1);
    ASSERT_EQ(psx_window_fullscreen_set(g_sdl_window, 0), 0);
    EXPECT_EQ(s_window_fullscreen.mode, 0);
    int w2 = 0, h2 = 0;
    SDL_GetWindowSize(g_sdl_window, &w2, &h2);
    EXPECT_EQ(w2, w);
    EXPECT_EQ(h2, h);
    EXPECT_TRUE(SDL_GetWindowFlags(g_sdl_window) & SDL_WINDOW_RESIZABLE);
    EXPECT_FALSE(SDL_GetWindowFlags(g_sdl_window) & SDL_WINDOW_BORDERLESS);
}

}  // namespace

namespace {

void push_key(SDL_Keycode key, SDL_Scancode sc, Uint16 mods) {
    for (int down = 1; down >= 0; --down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.windowID = SDL_GetWindowID(g_sdl_window);
        e.key.keysym.sym = key;
        e.key.keysym.scancode = sc;
        e.key.keysym.mod = mods;
        SDL_PushEvent(&e);
    }
}

// Started without config.ini: the default keys work through the host frame's own drain.
TEST_F(HostWindow, DefaultKeysDriveTheHostFrame) {
    const auto cwd = fs::current_path();
    fs::current_path(data);
    load_host_keymap("/nonexistent/halcyne");
    fs::current_path(cwd);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    HostFrameResult r{};

    // Alt+Return: full screen and back.
    push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
    sdl_vblank_present_body(&r);
    // The window's own mode record decides; SDL's flag follows the window manager, which a bare
    // X server does not run.
    EXPECT_EQ(s_window_fullscreen.mode, 1);
    push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
    sdl_vblank_present_body(&r);
    EXPECT_EQ(s_window_fullscreen.mode, 0);

    // Keypad - and +: the volume.
    host_volume_adjust(100);
    push_key(SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0);
    push_key(SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0);
    push_key(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0);
    sdl_vblank_present_body(&r);
    EXPECT_EQ(host_volume_get(), 95);

    // F9 locks fast forward at PSX_FAST_FORWARD_SPEED 2.5: the pacer period is divided by 2.5
    // and one frame in three is presented.
    host_test::Env env;
    env.set("PSX_FAST_FORWARD_SPEED", "2.5");
    host_test::ManualClock clock;
    clock.read_step = 1;  // the pacer spins on the clock before each deadline
    fast_forward_use_clock_for_tests(&clock.clock);
    s_frame_pacer = 0;
    push_key(SDLK_F9, SDL_SCANCODE_F9, 0);
    sdl_vblank_present_body(&r);  // starts the cadence
    ASSERT_EQ(g_manual_turbo_latched, 1);
    int presented = 0;
    for (int i = 0; i < 9; ++i) {
        const u64 before = clock.ticks;
        sdl_vblank_present_body(&r);
        if (!r.skip_pacing) ++presented;
        ASSERT_GT(g_frame_period_ms, 0.0);
        EXPECT_NEAR(static_cast<double>(clock.ticks - before), g_frame_period_ms / 2.5 * 1e6, 2.0) << i;
    }
    EXPECT_EQ(presented, 3);
    EXPECT_EQ(psx_presentation_fast_forward(), 1);
    push_key(SDLK_F9, SDL_SCANCODE_F9, 0);
    sdl_vblank_present_body(&r);
    EXPECT_EQ(g_manual_turbo_latched, 0);
    fast_forward_use_clock_for_tests(nullptr);
    fast_forward_reset_for_tests();
}

using HostWindowDeathTest = HostWindow;

TEST_F(HostWindowDeathTest, ClosingTheWindowEndsTheRunWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            e.window.windowID = SDL_GetWindowID(g_sdl_window);
            SDL_PushEvent(&e);
            gpu_vblank_tick();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
