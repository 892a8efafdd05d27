/*
 * Tests of the launcher's frame loop, run against a real window and GL context where the tested
 * code needs one. Some tests build single SDL events, send them through SDL's queue into the
 * loop's handler and look at what a recording sink got in ImGui's place. Others call one loop
 * function directly on a model, or run the whole loop for a frame count set in LNG_SMOKE_FRAMES
 * and then inspect the outcome, the model, the pixels or the provider's call counts. Much of the
 * state is global (binding capture, pad navigation, auto-map step, environment, program folder),
 * so tests set what they depend on before acting.
 */
#include "launcher/launcher_imgui.h"

#include <GL/gl.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_backend.h"
#include "launcher/launcher_mod_commit.h"
#include "launcher/launcher_model.h"
#include "launcher/recomp_launcher_c.h"
#include "launcher/recomp_moderation.h"
#include "launcher/launcher_dashboard.h"
#include "launcher/test/launcher_setup_test_util.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/platform/x11_errors.h"

namespace {

// Copies of the events the sink received. It keeps growing, so a test clears it before the step
// whose events it counts.
std::vector<SDL_Event> s_lit_seen;

// Stands in for ImGui's back end. Returning true reports the event as taken, so a true result from
// the loop's handler can be checked against a recorded copy.
bool lit_sink(const SDL_Event* e) {
    s_lit_seen.push_back(*e);
    return true;
}

// Pushes an event through SDL's queue and hands what comes out to the loop's event handling.
bool lit_through_queue(LauncherPlatform* p, LauncherModel* m, SDL_Event e) {
    // SDL_PushEvent gives 1 when the event was queued, 0 when an event filter dropped it and a
    // negative value on error, so comparing with 1 catches both failures.
    EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    SDL_Event got;
    bool any = false, to_imgui = false;
    // Runs until the queue is empty, so leftovers cannot reach the next case. If several events of
    // the wanted type come out, the result is that of the last one.
    while (SDL_PollEvent(&got)) {
        if (got.type != e.type) continue;  // the window's own events
        any = true;
        to_imgui = launcher_loop_handle_event(p, m, &got);
    }
    // Without this check an event lost in the queue would return false and pass for one the loop
    // had swallowed.
    EXPECT_TRUE(any);
    return to_imgui;
}

// SDL_Event is a union whose members begin with the same type field. A nonzero repeat marks a key
// press generated by holding the key down.
SDL_Event lit_key(Uint32 type, SDL_Scancode sc, SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    return e;
}

// The position is in window units, as SDL reports it, before the loop divides it by the units per
// logical point.
SDL_Event lit_button(Uint32 type, Uint8 button, Sint32 x = 0, Sint32 y = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// A positive y is a step up, unless the direction is SDL_MOUSEWHEEL_FLIPPED, which tells the
// receiver to reverse the sign.
SDL_Event lit_wheel(Sint32 y, Uint32 direction) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = direction;
    return e;
}

// Ties the window and the event sink to a scope. A failed ASSERT returns from the test early, and
// the destructor still restores ImGui's back end and closes the window.
struct LitWindow {
    LitWindow() {
        // This setting outlives a single window, and the destroyed-window test changes it to 0, so
        // it is set again before opening.
        launcher_platform_set_quit_sdl(1);
        open = launcher_platform_open(&platform, "loop", 640, 480);
        launcher_loop_set_event_sink(lit_sink);
    }
    ~LitWindow() {
        launcher_loop_set_event_sink(nullptr);
        // A platform that failed to open is not closed.
        if (open) launcher_platform_close(&platform);
    }
    LauncherPlatform platform{};
    bool open = false;
};

std::unique_ptr<LauncherModel> lit_model() { return launcher_test_model("Loop Game", nullptr); }

// A TGA file of w x h pixels (BGR or BGRA in file order, top row first).
void lit_write_tga(const std::string& path, int w, int h, int depth, const std::vector<unsigned char>& bgra) {
    // An uncompressed true-colour TGA header. Width and height are written to their low bytes
    // alone, so neither may exceed 255. The descriptor byte combines 0x20 for top row first with 8
    // alpha bits for 32-bit files, giving 0x28, or 0x20 for 24-bit ones.
    unsigned char header[18] = {};
    header[2] = 2;
    header[12] = static_cast<unsigned char>(w);
    header[14] = static_cast<unsigned char>(h);
    header[16] = static_cast<unsigned char>(depth);
    header[17] = static_cast<unsigned char>(0x20 | (depth == 32 ? 8 : 0));
    FILE* f = std::fopen(path.c_str(), "wb");
    // A failed ASSERT leaves this helper but not the test that called it, which carries on without
    // the file.
    ASSERT_NE(f, nullptr);
    std::fwrite(header, 1, sizeof header, f);
    std::fwrite(bgra.data(), 1, bgra.size(), f);
    std::fclose(f);
}

// Reads a texture back as RGBA, four bytes a pixel, so the alpha of pixel i is at index 4 * i + 3.
// The GL context that owns the texture must be current, and the texture's width and height must
// match its stored image, since they size the buffer.
std::vector<unsigned char> lit_texture_pixels(const LauncherTexture& t) {
    std::vector<unsigned char> px(static_cast<size_t>(t.width) * t.height * 4);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// The provider's callbacks are plain functions, so their call count and the result they should
// give live in globals that each case sets again.
int lit_commits = 0;
int lit_commit_result = 1;
int lit_commit(void*, const char*) {
    ++lit_commits;
    return lit_commit_result;
}
// The text the outcome test searches for in stderr after a failed commit.
const char* lit_error(void*) { return "plan rejected"; }

}  // namespace

TEST(LauncherLoop, ModBindingCaptureTakesKeysButtonsAndWheel) {
    LitWindow win;
    ASSERT_TRUE(win.open) << "the launcher tests run on a display with OpenGL (xvfb-run)";
    auto m = lit_model();
    // An empty token means the event bound nothing, and a widget id of 0 afterwards means the
    // capture was disarmed. The key token holds the scancode in decimal: F1 is scancode 58, hence
    // "key:58". The wheel token holds a direction without a distance, so a step of -2 gives the
    // same "wheel:down" as a flipped step of 1.
    const struct {
        const char* what;
        SDL_Event event;
        bool wheel_allowed;
        const char* token;
        bool to_imgui;
        int widget_after;
    } cases[] = {
        {"escape disarms", lit_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), true, "", false, 0},
        {"F1", lit_key(SDL_KEYDOWN, SDL_SCANCODE_F1, SDLK_F1), false, "key:58", false, 7},
        {"a repeated key goes on", lit_key(SDL_KEYDOWN, SDL_SCANCODE_F1, SDLK_F1, 1), false, "", true, 7},
        {"key release swallowed", lit_key(SDL_KEYUP, SDL_SCANCODE_F1, SDLK_F1), false, "", false, 7},
        {"middle button", lit_button(SDL_MOUSEBUTTONDOWN, 2), false, "mouse:2", false, 7},
        {"button 6 ignored", lit_button(SDL_MOUSEBUTTONDOWN, 6), false, "", false, 7},
        {"button release swallowed", lit_button(SDL_MOUSEBUTTONUP, 2), false, "", false, 7},
        {"wheel up allowed", lit_wheel(1, SDL_MOUSEWHEEL_NORMAL), true, "wheel:up", false, 7},
        {"wheel up not allowed", lit_wheel(1, SDL_MOUSEWHEEL_NORMAL), false, "", false, 7},
        {"flipped wheel", lit_wheel(1, SDL_MOUSEWHEEL_FLIPPED), true, "wheel:down", false, 7},
        {"wheel down", lit_wheel(-2, SDL_MOUSEWHEEL_NORMAL), true, "wheel:down", false, 7},
    };
    for (const auto& c : cases) {
        // Armed afresh for each case, because Escape clears the id and an earlier token would hide
        // a missing one. A filled token leaves id 7 in place: the handler stores the binding
        // without ending the capture.
        s_mod_binding_capture = LauncherModBindingCapture{7, c.wheel_allowed, "", 0, 0};
        s_lit_seen.clear();
        EXPECT_EQ(lit_through_queue(&win.platform, m.get(), c.event), c.to_imgui) << c.what;
        // The sink must agree with the return value: one event when it was passed on, none when
        // the capture kept it.
        EXPECT_EQ(s_lit_seen.size(), c.to_imgui ? 1u : 0u) << c.what;
        EXPECT_STREQ(s_mod_binding_capture.token, c.token) << c.what;
        EXPECT_EQ(s_mod_binding_capture.widget_id, c.widget_after) << c.what;
    }
    // Without an armed capture a key release reaches ImGui.
    s_mod_binding_capture = LauncherModBindingCapture{};
    s_lit_seen.clear();
    EXPECT_TRUE(lit_through_queue(&win.platform, m.get(), lit_key(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a)));
    EXPECT_EQ(s_lit_seen.size(), 1u);
}

TEST(LauncherLoop, PixelRatioPadNavigationAndClose) {
    LitWindow win;
    ASSERT_TRUE(win.open) << "the launcher tests run on a display with OpenGL (xvfb-run)";
    auto m = lit_model();
    // An armed capture would take the click below as a binding instead of letting it through.
    s_mod_binding_capture = LauncherModBindingCapture{};

    // With two window units per logical point, the click at 200, 100 must arrive as 100, 50. The
    // ratio goes back to 1 before the later events.
    win.platform.window_units_per_logical = 2.0f;
    s_lit_seen.clear();
    EXPECT_TRUE(lit_through_queue(&win.platform, m.get(), lit_button(SDL_MOUSEBUTTONDOWN, 1, 200, 100)));
    ASSERT_EQ(s_lit_seen.size(), 1u);
    EXPECT_EQ(s_lit_seen[0].button.x, 100);
    EXPECT_EQ(s_lit_seen[0].button.y, 50);
    win.platform.window_units_per_logical = 1.0f;

    s_pad_nav_armed = false;
    EXPECT_TRUE(lit_through_queue(&win.platform, m.get(), lit_key(SDL_KEYDOWN, SDL_SCANCODE_DOWN, SDLK_DOWN)));
    EXPECT_FALSE(s_pad_nav_armed) << "a key leaves gamepad navigation off";
    SDL_Event pad{};
    pad.type = SDL_CONTROLLERBUTTONDOWN;
    pad.cbutton.type = SDL_CONTROLLERBUTTONDOWN;
    pad.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    // The button that arms navigation is itself passed on, not used up by the arming.
    EXPECT_TRUE(lit_through_queue(&win.platform, m.get(), pad));
    EXPECT_TRUE(s_pad_nav_armed) << "the first pad button arms it";

    win.platform.quit_requested = false;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    quit.quit.type = SDL_QUIT;
    // Closing does two things: it sets the platform's quit flag, and the event still goes on to
    // the sink.
    EXPECT_TRUE(lit_through_queue(&win.platform, m.get(), quit));
    EXPECT_TRUE(win.platform.quit_requested);
}

// The gamepad drives ImGui only after its first button, and not while a capture listens for a
// pad button (ImGui would move the focus with the button being bound).
TEST(LauncherLoop, PadNavigationStaysOffWhileBusyCapturingOrAutoMapping) {
    auto m = lit_model();
    // The first row is the one combination that allows navigation. The others each change a single
    // condition from it, so a failing row names the condition that was missed. Auto-map step 0
    // counts as running, so idle must be tested as -1 and not as zero.
    const struct {
        const char* what;
        bool armed, busy, active, hotkey, camera;
        int automap;
        bool want;
    } cases[] = {
        {"armed", true, false, false, false, false, -1, true},
        {"not armed", false, false, false, false, false, -1, false},
        {"busy", true, true, false, false, false, -1, false},
        {"button capture", true, false, true, false, false, -1, false},
        {"hotkey capture", true, false, false, true, false, -1, false},
        {"camera capture", true, false, false, false, true, -1, false},
        {"auto-map runs", true, false, false, false, false, 0, false},
    };
    for (const auto& c : cases) {
        s_pad_nav_armed = c.armed;
        s_automap_i = c.automap;
        // Clears the whole capture state, so a flag set by the previous row cannot be what turns
        // navigation off in this one.
        m->capture = LauncherCaptureState{};
        m->capture.active = c.active;
        m->capture.hotkey = c.hotkey;
        m->capture.camera = c.camera;
        EXPECT_EQ(launcher_loop_pad_nav(m.get(), c.busy), c.want) << c.what;
    }
    // Both are globals shared with the other tests, so they go back to unarmed and idle.
    s_pad_nav_armed = false;
    s_automap_i = -1;
}

// A failed preparation shows at most 255 characters of its message on the mods view.
TEST(LauncherLoop, FailureMessageKeepsTheStatusLineLimit) {
    auto m = lit_model();
    auto prep = std::make_unique<LauncherModPreparation>();
    // 400 characters are well over the limit, and the terminator is written by hand because memset
    // leaves none.
    std::memset(prep->prep_error, 'e', 400);
    prep->prep_error[400] = '\0';
    launcher_loop_show_failure(m.get(), *prep);
    EXPECT_EQ(std::strlen(m->mod_status_text), 255u);
    EXPECT_EQ(m->view, 4);
    // An empty preparation message makes the job's failure text the one shown, which the second
    // call checks.
    prep->prep_error[0] = '\0';
    std::snprintf(prep->job.failure, sizeof prep->job.failure, "%s", "commit refused");
    launcher_loop_show_failure(m.get(), *prep);
    EXPECT_STREQ(m->mod_status_text, "commit refused") << "the job's failure text";
}

TEST(LauncherLoop, OutcomeRulesAfterTeardown) {
    auto m = lit_model();
    RecompLauncherCModProvider provider{};
    provider.commit = lit_commit;
    provider.error = lit_error;
    // This platform is not opened; the cases set just its quit flag.
    LauncherPlatform p{};
    // Wanted results: 2 is closed, 1 plays or returns to the game, 3 relaunches and 0 starts
    // nothing. Quitting with a game running gives 1 after one commit, even if that commit fails. A
    // set-up job still running gives 0, whether the user quit or chose play (outcome 1).
    const struct {
        const char* what;
        bool quit, game_running, job_running;
        int outcome, commit_result, want, commits;
    } cases[] = {
        {"closed", true, false, false, 0, 1, 2, 0},
        {"back to the running game", true, true, false, 0, 1, 1, 1},
        {"back to the game after a failed commit", true, true, false, 0, 0, 1, 1},
        {"a set-up job still runs", true, false, true, 0, 1, 0, 0},
        {"play", false, false, false, 1, 1, 1, 0},
        {"relaunch", false, false, false, 3, 1, 3, 0},
        {"play with a set-up job", false, false, true, 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        p.quit_requested = c.quit;
        m->game_running = c.game_running;
        m->job_running = c.job_running;
        m->outcome = c.outcome;
        m->mod_provider = &provider;
        lit_commits = 0;
        lit_commit_result = c.commit_result;
        // Capturing must start before the call and be ended by GetCapturedStderr in the same pass,
        // as gtest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        EXPECT_EQ(launcher_loop_final_outcome(&p, m.get()), c.want) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lit_commits, c.commits) << c.what;
        // Checks both directions: the provider's error is printed when the commit fails and is
        // absent in the other cases.
        EXPECT_EQ(err.find("halcyne: plan rejected") != std::string::npos, c.commit_result == 0) << c.what << err;
    }
    // The last row leaves the job flag set although no job exists, and the provider, declared
    // after the model, is destroyed before it. Both are cleared before the model goes.
    m->job_running = false;
    m->mod_provider = nullptr;
}

TEST(LauncherLoop, PadPicturesKeyed24BitKeepAlpha32Bit) {
    LitWindow win;
    ASSERT_TRUE(win.open) << "the launcher tests run on a display with OpenGL (xvfb-run)";
    const std::filesystem::path dir = halcyne_test::fresh_dir("launcher_pad_pictures");
    // 2 x 1: a magenta key, then a pixel 24 levels off it; 2 x 2 adds one 25 levels off and a blue one.
    const std::vector<unsigned char> bgr = {255, 0, 255, 231, 24, 255, 230, 0, 255, 255, 0, 0};
    // The tolerance applies to each channel separately. Against the key 255, 0, 255 the second
    // pixel 231, 24, 255 differs by 24 in two channels and still turns transparent, though the sum
    // is 48. The third, 230, 0, 255, differs by 25 in one channel and stays opaque.
    lit_write_tga((dir / "pad24.tga").string(), 2, 2, 24, bgr);
    LauncherTexture t24{};
    launcher_load_pad_picture(&t24, (dir / "pad24.tga").c_str());
    // Stops here if loading failed, since reading back texture 0 would say nothing about the
    // picture.
    ASSERT_NE(t24.id, 0u);
    auto px = lit_texture_pixels(t24);
    EXPECT_EQ(px[3], 0) << "the key colour";
    EXPECT_EQ(px[7], 0) << "within tolerance 24";
    EXPECT_EQ(px[11], 255) << "25 levels off";
    EXPECT_EQ(px[15], 255);
    launcher_texture_free(&t24);

    // Both pixels have the same magenta, so keying on the top-left colour would make both
    // transparent. Getting 128 and 255 back shows that the file's own alpha was used.
    const std::vector<unsigned char> bgra = {255, 0, 255, 128, 255, 0, 255, 255};
    lit_write_tga((dir / "pad32.tga").string(), 2, 1, 32, bgra);
    LauncherTexture t32{};
    launcher_load_pad_picture(&t32, (dir / "pad32.tga").c_str());
    ASSERT_NE(t32.id, 0u);
    px = lit_texture_pixels(t32);
    EXPECT_EQ(px[3], 128) << "its own alpha, no key";
    EXPECT_EQ(px[7], 255);
    launcher_texture_free(&t32);

    // A file that cannot be opened leaves the id at 0, the value that marks a texture as not
    // loaded.
    LauncherTexture missing{};
    launcher_load_pad_picture(&missing, (dir / "none.tga").c_str());
    EXPECT_EQ(missing.id, 0u);
}

TEST(LauncherLoop, SmokeFramesDrawThreeAndClose) {
    launcher_platform_set_quit_sdl(1);
    LauncherPlatform p{};
    ASSERT_TRUE(launcher_platform_open(&p, "smoke", 640, 480)) << "xvfb-run";
    LauncherTheme theme;
    launcher_theme_by_name(&theme, "psx");
    // The count is read like SDL_atoi: the number at the front, whatever follows it.
    for (const char* text : {"2 frames", "3"}) {
        // In these tests each change of the variable is followed by psx_env_reset_for_tests,
        // before the next run reads it.
        setenv("LNG_SMOKE_FRAMES", text, 1);
        psx_env_reset_for_tests();
        auto m = lit_model();
        // Both runs use the same open platform, so a quit request left by the first would carry
        // over into the second.
        p.quit_requested = false;
        EXPECT_EQ(launcher_backend_run(&p, m.get(), &theme), 2) << text;
        // The count belongs to one run: the second must report 3, not 2 + 3. Comparing with the
        // first character works because both texts start with a single digit.
        EXPECT_EQ(launcher_loop_frames_presented(), text[0] - '0') << text;
    }
    unsetenv("LNG_SMOKE_FRAMES");
    psx_env_reset_for_tests();
    // Mesa's software rasteriser keeps the back buffer across the swap.
    glReadBuffer(GL_BACK);
    const int w = p.pixel_width, h = p.pixel_height;
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // glReadPixels delivers the bottom row first, so the row is turned round: with a height of
    // 480, y_from_top 0 reads row 479. c picks red, green or blue as 0, 1 or 2.
    auto at = [&](int x, int y_from_top, int c) { return px[(static_cast<size_t>(h - 1 - y_from_top) * w + x) * 4 + c]; };
    // The backdrop: the background at the bottom; at the top the background under the accent
    // band's tenth.
    const LauncherColor top = {theme.bg.r + 0.1f * (theme.accent.r - theme.bg.r),
                               theme.bg.g + 0.1f * (theme.accent.g - theme.bg.g),
                               theme.bg.b + 0.1f * (theme.accent.b - theme.bg.b), 1};
    // Samples the left edge, middle and right edge, allowing 3 of 255 levels for rounding. For
    // example, a background channel of 0.1 under an accent of 0.6 gives 0.15 at the top, about 38.
    for (int x : {0, w / 2, w - 1}) {
        EXPECT_NEAR(at(x, 0, 0), top.r * 255, 3) << x;
        EXPECT_NEAR(at(x, 0, 1), top.g * 255, 3) << x;
        EXPECT_NEAR(at(x, 0, 2), top.b * 255, 3) << x;
        EXPECT_NEAR(at(x, h - 1, 0), theme.bg.r * 255, 3) << x;
        EXPECT_NEAR(at(x, h - 1, 1), theme.bg.g * 255, 3) << x;
        EXPECT_NEAR(at(x, h - 1, 2), theme.bg.b * 255, 3) << x;
    }
    launcher_platform_close(&p);
}

// Another program destroys the window (xdotool windowclose): the loop's next requests on it fail,
// which must not end the process; the launcher ends as closed, as with its close box, and the
// window watched before it is watched again. Moved just before, the window's move is still queued
// when the loop reads its events: SDL asks the gone window for its parent, and translates the
// move with the parent it was never given.
class LauncherLoopDestroyed : public ::testing::TestWithParam<bool> {};

TEST_P(LauncherLoopDestroyed, AWindowAnotherProgramDestroysClosesTheLauncher) {
    const bool moved_first = GetParam();
    // An upper bound that ends the run even if the loop misses the loss of its window; the frame
    // check below then fails.
    setenv("LNG_SMOKE_FRAMES", "200", 1);
    psx_env_reset_for_tests();
    // A second connection to the X server plays the part of the other program.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr) << "needs an X display (cmake/own_display.sh)";
    // The window watched before the launcher opens its own; the end of the test expects the watch
    // to return to it.
    const Window outer = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 8, 8, 0, 0, 0);
    // Waits until the server has created the window before it is handed to the watch.
    XSync(other, False);
    x11_errors_watch_window(other, outer);
    launcher_platform_set_quit_sdl(0);  // SDL's display stays open after the close: its last replies are read
    LauncherPlatform p{};
    ASSERT_TRUE(launcher_platform_open(&p, "closed by another", 640, 480));
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo reads the version in the structure to know its layout, so it must be
    // filled in first.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(p.window, &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    // Kept for the XSync after the platform is closed, when the window can no longer be asked for
    // it.
    Display* own = info.info.x11.display;
    if (moved_first) XMoveWindow(other, info.info.x11.window, 7, 9);
    XDestroyWindow(other, info.info.x11.window);
    // Requests on one connection are handled in order, so the move comes before the destroy. After
    // this call the server has carried out both, and the loop starts with its window already gone.
    XSync(other, False);

    auto m = lit_model();
    LauncherTheme theme;
    launcher_theme_by_name(&theme, "psx");
    EXPECT_EQ(launcher_backend_run(&p, m.get(), &theme), 2);
    // A run that uses up its smoke frames also returns 2, so the quit flag and the frame count are
    // what show that the lost window ended this one.
    EXPECT_TRUE(p.quit_requested);
    EXPECT_LT(launcher_loop_frames_presented(), 200) << "the loop did not see the window go";
    launcher_platform_close(&p);
    XSync(own, False);  // the destroy of the window already gone is answered here, and dropped
    // The close was told to leave SDL running, so the test shuts it down itself, after the last
    // use of SDL's display.
    SDL_Quit();
    launcher_platform_set_quit_sdl(1);
    // Start values that differ from the expected ones, so a call that filled in nothing would fail
    // the comparisons.
    void* display = nullptr;
    unsigned long watched = 0;
    x11_errors_watched(&display, &watched);
    EXPECT_EQ(display, other);
    EXPECT_EQ(watched, outer);
    EXPECT_FALSE(x11_errors_watched_window_gone());
    // The watch is dropped before its window is destroyed and its display closed, so it does not
    // keep a dead display pointer.
    x11_errors_watch_window(nullptr, 0);
    unsetenv("LNG_SMOKE_FRAMES");
    psx_env_reset_for_tests();
    XDestroyWindow(other, outer);
    XCloseDisplay(other);
}

// The name function makes the two runs readable in the test list: MovedFirst for true, Still for
// false.
INSTANTIATE_TEST_SUITE_P(LauncherLoop, LauncherLoopDestroyed, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "MovedFirst" : "Still"; });

namespace {

// What the background provider was asked to do, and the commit result it should give. The counts
// are compared after launcher_backend_run has returned.
struct LitPrepProvider {
    int prepares = 0, commits = 0, revisions = 0;
    int commit_result = 1;
};
LitPrepProvider s_lit_prep;

int lit_prep_prepare(void*, const char*) {
    ++s_lit_prep.prepares;
    return 0;  // work needed
}
// The revision stays at 9, so later idle checks find nothing changed and must not prepare the disc
// again.
uint64_t lit_prep_revision(void*) {
    ++s_lit_prep.revisions;
    return 9;
}
// Also checks that the path reaching the commit is the model's media path.
int lit_prep_commit(void*, const char* path) {
    ++s_lit_prep.commits;
    EXPECT_STREQ(path, "/discs/prep.cue");
    return s_lit_prep.commit_result;
}
const char* lit_prep_error(void*) { return "content check failed"; }

}  // namespace

// A provider that prepares in the background: the idle check queues one commit for the disc, the
// loop starts its worker, and its result reaches the status line once it finished.
TEST(LauncherLoop, IdlePreparationCommitsOnceInTheBackground) {
    // Runs the sequence once with a commit that succeeds and once with one that fails.
    for (int result : {1, 0}) {
        setenv("LNG_SMOKE_FRAMES", "8", 1);
        psx_env_reset_for_tests();
        launcher_platform_set_quit_sdl(1);
        LauncherPlatform p{};
        ASSERT_TRUE(launcher_platform_open(&p, "prep", 640, 480)) << "xvfb-run";
        auto m = lit_model();
        RecompLauncherCModProvider provider{};
        provider.commit = lit_prep_commit;
        provider.error = lit_prep_error;
        provider.preparation_supported = 1;
        // The prepare and revision callbacks travel in these two untyped slots, whatever the slots
        // are called. The compiler cannot check their signatures, so the functions must match the
        // types the loop casts them back to.
        provider.unused_31 = reinterpret_cast<const void*>(&lit_prep_prepare);
        provider.unused_32 = reinterpret_cast<const void*>(&lit_prep_revision);
        m->mod_provider = &provider;
        m->media_loaded = true;
        std::snprintf(m->media_path, sizeof m->media_path, "%s", "/discs/prep.cue");
        // Old text in the status line shows that a successful commit clears it, rather than just
        // leaving it empty.
        std::snprintf(m->mod_status_text, sizeof m->mod_status_text, "%s", "old");
        s_lit_prep = LitPrepProvider{};
        // Set after the counters are reset, because that assignment also puts commit_result back
        // to 1.
        s_lit_prep.commit_result = result;
        LauncherTheme theme;
        launcher_theme_by_name(&theme, "psx");
        EXPECT_EQ(launcher_backend_run(&p, m.get(), &theme), 2);
        EXPECT_EQ(s_lit_prep.commits, 1) << result;
        EXPECT_EQ(s_lit_prep.prepares, 1) << "the same revision is not prepared again";
        // How often the idle check asks for the revision depends on the frames drawn, so just a
        // lower limit is tested.
        EXPECT_GE(s_lit_prep.revisions, 1);
        if (result) {
            EXPECT_STREQ(m->mod_status_text, "");
        } else {
            EXPECT_STREQ(m->mod_status_text, "content check failed");
            EXPECT_EQ(m->view, 4) << "failures show on the mods view";
        }
        unsetenv("LNG_SMOKE_FRAMES");
        psx_env_reset_for_tests();
        launcher_platform_close(&p);
    }
}

// The pictures come from the program's assets folder: the box art by the model's name, the
// wordmark only when the profile names one.
TEST(LauncherLoop, PicturesLoadFromTheAssetsFolder) {
    LitWindow win;
    ASSERT_TRUE(win.open) << "the launcher tests run on a display with OpenGL (xvfb-run)";
    const std::filesystem::path dir = halcyne_test::fresh_dir("launcher_loop_pictures");
    std::filesystem::create_directories(dir / "assets" / "img");
    const std::vector<unsigned char> px = {10, 20, 30, 255};
    // The cover sits directly in the program folder and the rest under assets/img. Pictures not
    // written here, such as the pads, are missing, and loading has to get past them.
    for (const char* name : {"cover.tga", "assets/img/wm.tga", "assets/img/brand_game.tga", "assets/img/memcard.tga"})
        lit_write_tga((dir / name).string(), 1, 1, 32, px);
    lm_sidecar_set_exe_dir(dir.c_str());
    LauncherSystemProfile marked = kSystemProfilePsx;
    marked.wordmark_picture = "wm.tga";
    // wm.tga exists in both passes, so the pass with the stock profile shows that the profile's
    // entry decides whether the wordmark loads, not the presence of the file.
    for (const LauncherSystemProfile* prof : {&kSystemProfilePsx, static_cast<const LauncherSystemProfile*>(&marked)}) {
        auto m = lit_model();
        m->profile = prof;
        m->boxart_path = "cover.tga";
        launcher_loop_load_pictures(m.get());
        EXPECT_NE(g_boxart.id, 0u) << "the model's box-art name";
        EXPECT_NE(g_brand.id, 0u);
        EXPECT_NE(g_memcard.id, 0u);
        EXPECT_EQ(g_wordmark.id != 0, prof == &marked);
        // Frees before the next pass loads into the same globals, and the ids must return to 0 so
        // that no freed texture looks loaded.
        launcher_loop_free_pictures();
        EXPECT_EQ(g_boxart.id, 0u);
        EXPECT_EQ(g_wordmark.id, 0u);
    }
    lm_sidecar_set_exe_dir(nullptr);
}

// The moderation list is read from the program's own folder at launcher start.
TEST(LauncherLoop, ModerationListLoadsFromTheProgramFolder) {
    const std::filesystem::path dir = halcyne_test::fresh_dir("launcher_loop_moderation");
    {
        FILE* f = std::fopen((dir / "moderation.ini").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // One entry in each section: the count below must be 2, and the key under the blocked
        // section must read back as level 2.
        std::fputs("[ignored]\nabc = Alice\n[blocked]\ndef = Bob\n", f);
        std::fclose(f);
    }
    // Must come before the run, which reads the list as it starts; a single frame is then enough.
    lm_sidecar_set_exe_dir(dir.c_str());
    setenv("LNG_SMOKE_FRAMES", "1", 1);
    psx_env_reset_for_tests();
    launcher_platform_set_quit_sdl(1);
    LauncherPlatform p{};
    ASSERT_TRUE(launcher_platform_open(&p, "moderation", 640, 480)) << "xvfb-run";
    auto m = lit_model();
    LauncherTheme theme;
    launcher_theme_by_name(&theme, "psx");
    EXPECT_EQ(launcher_backend_run(&p, m.get(), &theme), 2);
    EXPECT_EQ(recomp_moderation_count(), 2);
    EXPECT_EQ(recomp_moderation_level("def"), 2);
    unsetenv("LNG_SMOKE_FRAMES");
    psx_env_reset_for_tests();
    launcher_platform_close(&p);
    lm_sidecar_set_exe_dir(nullptr);
}
