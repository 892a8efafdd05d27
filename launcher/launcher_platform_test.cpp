/*
 * Runs the launcher's window and gamepad functions against a real SDL: the fitting arithmetic by
 * itself, windows under forced bounds and scales, virtual controllers, and an X message that
 * reaches a closed window. PlatformEnv holds the environment switches for one scope, so a window
 * has to be opened inside that scope to see them. SDL and the quit switch are shared by the whole
 * process; a test that passes leaves SDL shut down and the switch on for the next one. The window
 * tests need a display, and the last one needs X11.
 */
#include "launcher/launcher_platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "launcher/recomp_launcher.h"
#include "runtime/common/env.h"
#include "runtime/platform/test/x11_test_util.h"
#include "runtime/platform/x11_errors.h"

namespace {

// Sets (or with null unsets) environment switches for one test and forgets the cached values.
struct PlatformEnv {
    // The name pointers are kept for the destructor, not the text, so the names must outlive the
    // object; string literals do.
    explicit PlatformEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const auto& [name, value] : vars) {
            names.push_back(name);
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        // Without this, code that has already asked for a switch would go on seeing the cached
        // value.
        psx_env_reset_for_tests();
    }
    ~PlatformEnv() {
        // The variables end up unset, whatever they held before the test.
        for (const char* n : names) unsetenv(n);
        psx_env_reset_for_tests();
    }
    std::vector<const char*> names;
};

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t platform_count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(LauncherWindow, CreationSizeFitsTheDesktop) {
    const struct {
        int bw, bh, w, h;
    } cases[] = {{1366, 728, 830, 664}, {1920, 700, 820, 636}, {783, 700, 719, 600}, {800, 600, 670, 536},
                 {1920, 1080, 1100, 880}, {0, 1080, 1100, 880}, {60, 60, 1100, 880}};
    // In order: the height limits, the width is raised to its floor, the height is raised to its
    // floor, the 736x536 room is too small for either floor, the request fits, one bound is
    // unknown, and the margin uses up all the room.
    for (const auto& c : cases) {
        int w = 0, h = 0;
        launcher_platform_fit_size(1100, 880, c.bw, c.bh, &w, &h);
        EXPECT_EQ(w, c.w) << c.bw << "x" << c.bh;
        EXPECT_EQ(h, c.h) << c.bw << "x" << c.bh;
    }
    // A request with an empty side comes back as given instead of being divided by.
    int w = 0, h = 0;
    launcher_platform_fit_size(0, 500, 800, 600, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 500);
}

TEST(LauncherWindow, OpensPlacesAndCloses) {
    launcher_platform_set_quit_sdl(1);
    {
        // These bounds leave 1888x1048 before borders, so the request opens without clamping. The
        // null drops a scale set outside the test, which would change the logical size.
        PlatformEnv env({{"LNG_FORCE_USABLE_BOUNDS", "1920x1080"}, {"LNG_FORCE_SCALE", nullptr}});
        LauncherPlatform p;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(launcher_platform_open(&p, "Launcher test", 1100, 880));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[launcher] SDL runtime 2."), std::string::npos) << err;
        EXPECT_EQ(p.logical_width, 1100);
        EXPECT_EQ(p.logical_height, 880);
        EXPECT_EQ(p.pixel_width, 1100);
        EXPECT_FLOAT_EQ(p.window_units_per_logical, 1.0f);
        EXPECT_FALSE(SDL_GetWindowFlags(p.window) & SDL_WINDOW_HIDDEN);
        EXPECT_FALSE(SDL_GetWindowFlags(p.window) & SDL_WINDOW_MAXIMIZED);
        launcher_platform_present(&p);
        launcher_platform_close(&p);
        EXPECT_EQ(p.window, nullptr);
        EXPECT_EQ(p.gl_context, nullptr);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "SDL is shut down with the window";
    }
    {
        // Too tall for the room left: clamped, then maximised.
        PlatformEnv env({{"LNG_FORCE_USABLE_BOUNDS", "1366x728"}});
        LauncherPlatform p;
        ASSERT_TRUE(launcher_platform_open(&p, nullptr, 1100, 880));
        int w = 0, h = 0;
        SDL_GetWindowSize(p.window, &w, &h);
        const bool maximised = SDL_GetWindowFlags(p.window) & SDL_WINDOW_MAXIMIZED;
        // Without a window manager to maximise it, the window keeps the clamped size: 728 less the
        // 32 unit margin is 696, and the width already fits.
        EXPECT_TRUE(maximised || (w == 1100 && h == 696)) << w << "x" << h;
        EXPECT_STREQ(SDL_GetWindowTitle(p.window), "Launcher");
        launcher_platform_close(&p);
    }
    {
        // Hidden only for a script run that asks for it; the host keeps SDL.
        PlatformEnv env({{"LNG_SCRIPT", "run.txt"}, {"LNG_TEST_HIDDEN", "1"}});
        // With the switch off, closing must leave the video subsystem running; the switch goes
        // back on below for the windows that follow.
        launcher_platform_set_quit_sdl(0);
        LauncherPlatform p;
        ASSERT_TRUE(launcher_platform_open(&p, "Hidden", 640, 480));
        EXPECT_TRUE(SDL_GetWindowFlags(p.window) & SDL_WINDOW_HIDDEN);
        launcher_platform_close(&p);
        EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the host keeps SDL";
        launcher_platform_set_quit_sdl(1);
    }
    // Either switch alone must leave the window visible.
    for (const char* only : {"LNG_SCRIPT", "LNG_TEST_HIDDEN"}) {
        PlatformEnv env({{only, "1"}});
        LauncherPlatform p;
        ASSERT_TRUE(launcher_platform_open(&p, "Visible", 640, 480));
        EXPECT_FALSE(SDL_GetWindowFlags(p.window) & SDL_WINDOW_HIDDEN) << only;
        launcher_platform_close(&p);
    }
    recomp_launcher_set_preserve_sdl(1);
    EXPECT_EQ(recomp_launcher_preserve_sdl(), 1);
    recomp_launcher_set_preserve_sdl(0);
    SDL_Quit();
}

// 4 is the top of the accepted range. The last three values are refused, so they expect the
// display's own scale, which has to be 1 where this test runs.
TEST(LauncherWindow, ForcedScale) {
    const struct {
        const char* value;
        float scale;
    } cases[] = {{"4", 4.0f}, {"2.5", 2.5f}, {"4.5", 1.0f}, {"1", 1.0f}, {"lots", 1.0f}};
    for (const auto& c : cases) {
        PlatformEnv env({{"LNG_FORCE_USABLE_BOUNDS", "1920x1080"}, {"LNG_FORCE_SCALE", c.value}});
        LauncherPlatform p;
        ASSERT_TRUE(launcher_platform_open(&p, "Scale", 1000, 800));
        EXPECT_FLOAT_EQ(p.display_scale, c.scale) << c.value;
        // The expectation starts from the real drawable, not from the 1000 asked for: at scale 4
        // the request becomes 4000x3200, which the 1920x1080 bounds clamp.
        if (c.scale > 1.0f) {
            // Window coordinates are pixels here: the logical size is the drawable over the scale.
            EXPECT_EQ(p.logical_width, static_cast<int>(static_cast<float>(p.pixel_width) / c.scale)) << c.value;
            EXPECT_GT(p.window_units_per_logical, 1.0f);
        }
        launcher_platform_close(&p);
    }
    // A record without a window and a null one must both pass through these calls without effect.
    LauncherPlatform none{};
    launcher_platform_refresh_metrics(nullptr);
    launcher_platform_refresh_metrics(&none);
    launcher_platform_present(&none);
    launcher_platform_close(nullptr);
    EXPECT_FALSE(launcher_platform_open(nullptr, "x", 1, 1));
}

TEST(LauncherGamepads, VirtualPadsOpenRestAndUnplug) {
    // No window is opened here, so the test starts and ends the controller subsystems itself.
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    LauncherGamepadInfo pads[8];
    EXPECT_EQ(launcher_input_poll(nullptr, 8, 0), 0);
    EXPECT_EQ(launcher_input_poll(pads, 0, 0), 0);
    // 6 axes and 21 buttons match SDL's game controller layout, so an index on the joystick is the
    // same index on the controller.
    const int a = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0);
    const int b = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0);
    ASSERT_GE(a, 0) << SDL_GetError();
    ASSERT_GE(b, 0) << SDL_GetError();
    SDL_PumpEvents();
    testing::internal::CaptureStderr();
    ASSERT_EQ(launcher_input_poll(pads, 8, 1), 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(platform_count(err, "[launcher] gamepad opened: id="), 2u) << err;
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(pads[i].id, 0u) << "an id never reads as no pad";
        EXPECT_GT(std::string(pads[i].name).size(), 0u);
        EXPECT_EQ(pads[i].motion_valid, 0) << "no gyroscope on a virtual pad";
    }
    EXPECT_NE(pads[0].id, pads[1].id);
    EXPECT_EQ(launcher_input_poll(pads, 1, 0), 1) << "the capacity bounds the list";
    ASSERT_EQ(launcher_input_poll(pads, 8, 0), 2);
    const u32 first = pads[0].id, second = pads[1].id;

    // Takes the offset of 1 back out of the id. SDL finds only opened joysticks this way, so the
    // poll above must have opened the pad.
    SDL_Joystick* j = SDL_JoystickFromInstanceID(static_cast<SDL_JoystickID>(first - 1));
    ASSERT_NE(j, nullptr);
    // A released trigger is the joystick axis at its low end.
    const auto platform_release = [j] {
        for (int k = 0; k < 4; ++k) SDL_JoystickSetVirtualAxis(j, k, 0);
        SDL_JoystickSetVirtualAxis(j, 4, -32768);
        SDL_JoystickSetVirtualAxis(j, 5, -32768);
    };
    const struct {
        int axis;
        Sint16 value;
        bool rest;
    } axes[] = {{0, -7999, true}, {0, -8000, false}, {3, 7999, true}, {2, 8000, false}, {1, 0, true}, {5, 32767, false}};
    // Each case starts from a released pad, so a single axis decides. The limit is the same in
    // both directions: 7999 is still at rest and 8000 is not.
    for (const auto& c : axes) {
        platform_release();
        SDL_JoystickSetVirtualAxis(j, c.axis, c.value);
        // Setting a virtual axis only stores the value; the update turns it into the state that
        // the controller functions read.
        SDL_JoystickUpdate();
        SDL_GameControllerUpdate();
        EXPECT_EQ(launcher_input_gamepad_at_rest(first), c.rest) << c.axis << " " << c.value;
    }
    platform_release();
    // Button n must show up as bit n alone: 11 gives 0x800. One held button is enough to end the
    // rest.
    for (int button : {0, 11, 14, 19}) {
        SDL_JoystickSetVirtualButton(j, button, 1);
        SDL_JoystickUpdate();
        SDL_GameControllerUpdate();
        EXPECT_EQ(launcher_input_gamepad_button_mask(first), 1u << button) << button;
        EXPECT_FALSE(launcher_input_gamepad_at_rest(first)) << button;
        // This release takes effect at the next update, either in the next round or after the
        // loop, so a button left held would spoil the next mask.
        SDL_JoystickSetVirtualButton(j, button, 0);
    }
    SDL_JoystickUpdate();
    SDL_GameControllerUpdate();
    EXPECT_TRUE(launcher_input_gamepad_at_rest(first));
    EXPECT_TRUE(launcher_input_gamepad_at_rest(9999)) << "an id not open is at rest";
    EXPECT_EQ(launcher_input_gamepad_button_mask(9999), 0u);

    // Unplugging the second pad closes its slot; plugging one in again opens and logs it again.
    ASSERT_EQ(SDL_JoystickDetachVirtual(b), 0) << SDL_GetError();
    SDL_PumpEvents();
    ASSERT_EQ(launcher_input_poll(pads, 8, 0), 1);
    EXPECT_EQ(pads[0].id, first);
    // The unplugged pad's id is now treated like one that was never open.
    EXPECT_TRUE(launcher_input_gamepad_at_rest(second));
    const int again = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0);
    ASSERT_GE(again, 0);
    SDL_PumpEvents();
    testing::internal::CaptureStderr();
    ASSERT_EQ(launcher_input_poll(pads, 8, 0), 2);
    err = testing::internal::GetCapturedStderr();
    // One line, not two: the first pad stayed open while the other was replaced.
    EXPECT_EQ(platform_count(err, "[launcher] gamepad opened: id="), 1u) << err;
    EXPECT_NE(pads[1].id, 0u);

    // Closes the pads while SDL is still running; the id kept from before must then read as not
    // open.
    launcher_input_shutdown();
    EXPECT_EQ(launcher_input_gamepad_button_mask(first), 0u) << "closed";
    // The last index goes first, because removing a device moves the later indices down.
    SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
    SDL_JoystickDetachVirtual(0);
    SDL_Quit();
}

// SDL wakes the loop's wait with a message to the window over a connection of its own; when the
// window closes before the server reads it, the server's BadWindow must not end the program.
TEST(LauncherWindow, AWakeUpThatReachesTheWindowAfterItClosedDoesNotEndTheProgram) {
    launcher_platform_set_quit_sdl(1);
    LauncherPlatform p;
    ASSERT_TRUE(launcher_platform_open(&p, "wake", 320, 240)) << "xvfb-run";
    SDL_SysWMinfo info;
    // SDL fills the structure only for a version it recognises, so this must come before the
    // query.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(p.window, &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    // Copied out before the close, because the id can no longer be asked for once the window is
    // destroyed.
    const Window gone = info.info.x11.window;
    launcher_platform_close(&p);

    // An X error handler serves every connection of the process, so the one installed by the open
    // also receives the errors of this connection.
    Display* waker = XOpenDisplay(nullptr);
    ASSERT_NE(waker, nullptr);
    const unsigned long before = x11_errors_dropped();
    x11_test::send_wake(waker, gone);
    // X errors arrive asynchronously; the round trip makes sure that the server has answered the
    // message before the count is compared.
    XSync(waker, False);
    EXPECT_EQ(x11_errors_dropped(), before + 1);
    XCloseDisplay(waker);
}
