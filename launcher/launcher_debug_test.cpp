/*
 * Checks the script runner at three levels. The fixture tests load a script through the
 * environment, step it by hand and look at the model or at the events left in SDL's queue. The
 * capture test draws a known picture in a real window and reads the PNG back, and the last test
 * lets the launcher's own loop play a script to its end. Script state is global, so the tests that
 * load a script clear it again afterwards.
 */
#include "launcher/launcher_debug.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_backend.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/test/launcher_setup_test_util.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"

namespace fs = std::filesystem;

namespace {

// The environment reset comes between setting the variable and the init, so that the init reads
// the new value. Null removes the variable, which leaves the script inactive.
void dbt_script(const char* text) {
    if (text)
        ::setenv("LNG_SCRIPT", text, 1);
    else
        ::unsetenv("LNG_SCRIPT");
    psx_env_reset_for_tests();
    launcher_debug_init();
}

std::unique_ptr<LauncherModel> dbt_model() { return launcher_test_model("Script Game"); }

// The platform is zeroed and has no window, so events carry window id 0 and the real cursor is not
// warped.
struct DebugFixture : ::testing::Test {
    // Video gives the keyboard its key map (scancodes of key codes).
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError() << " (xvfb-run)"; }
    void TearDown() override {
        // Switches the script off, and the flush below removes events a test did not drain; both
        // would otherwise reach the next test.
        dbt_script(nullptr);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Empties the queue and returns the events in the order they were pushed.
    std::vector<SDL_Event> drain() {
        std::vector<SDL_Event> out;
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) out.push_back(e);
        return out;
    }
    LauncherPlatform platform{};
};

TEST_F(DebugFixture, ScriptSplitting) {
    ::testing::internal::CaptureStderr();
    // Two separators in a row enclose an empty piece, which is not counted, so three commands
    // remain.
    dbt_script(" view:settings;;shot:a.png ;  quit");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[dbg] script: 3 commands\n");
    ASSERT_TRUE(launcher_debug_active());
    ASSERT_EQ(g_cmd_count, 3);
    EXPECT_STREQ(g_cmds[0], "view:settings");
    EXPECT_STREQ(g_cmds[1], "shot:a.png ");  // a trailing space is part of the command
    EXPECT_STREQ(g_cmds[2], "quit");

    std::string many;
    // The 70 pieces take 550 characters and fit the script buffer, so it is the command limit that
    // stops the split, after "wait:63".
    for (int i = 0; i < 70; ++i) many += "wait:" + std::to_string(i) + ";";
    ::testing::internal::CaptureStderr();
    dbt_script(many.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[dbg] script: 64 commands\n");
    EXPECT_EQ(g_cmd_count, 64);
    EXPECT_STREQ(g_cmds[63], "wait:63");

    // Longer than the buffer: 2047 characters and the terminator remain.
    const std::string huge(5000, 'x');
    dbt_script(huge.c_str());
    EXPECT_EQ(std::strlen(g_script), 2047u);
    // Three ways to have no commands: an empty value, separators only, and no variable.
    for (const char* none : {"", ";; ;", static_cast<const char*>(nullptr)}) {
        dbt_script(none);
        EXPECT_FALSE(launcher_debug_active());
    }
}

TEST_F(DebugFixture, ModelCommandsAndTheEndOfTheRun) {
    auto m = dbt_model();
    // Seven commands, one for each step below; the eighth step finds none left.
    dbt_script("view:settings;view:nowhere;player:12;player:-1;mod-select:3;view:netplay;view:mods");
    launcher_debug_step(&platform, m.get());
    EXPECT_EQ(m->view, 1);
    launcher_debug_step(&platform, m.get());
    EXPECT_EQ(m->view, 1) << "unknown view names do nothing";
    launcher_debug_step(&platform, m.get());
    // The script asked for player 12, and the range ends at 7.
    EXPECT_EQ(m->config_player, 7);
    launcher_debug_step(&platform, m.get());
    // Likewise -1 is raised to 0.
    EXPECT_EQ(m->config_player, 0);
    launcher_debug_step(&platform, m.get());
    EXPECT_EQ(m->mod_feature_index, 3);
    // Set by hand, so that the check after "view:netplay" shows the command clearing it.
    m->netplay_entry_pending = true;
    launcher_debug_step(&platform, m.get());
    EXPECT_EQ(m->view, 3);
    EXPECT_FALSE(m->netplay_entry_pending);
    launcher_debug_step(&platform, m.get());
    EXPECT_EQ(m->view, 4);
    EXPECT_EQ(m->outcome, 0);
    // The script ran out: the next frame closes the launcher.
    launcher_debug_step(&platform, m.get());
    EXPECT_EQ(m->outcome, 2);
    // The step that ended the run read no command, so the index stays at the count.
    EXPECT_EQ(g_cmd_index, 7);
    // Nothing more once an outcome is set.
    m->outcome = 1;
    // The script is still active and used up, so without the early return on a set outcome this
    // step would write 2 over the 1.
    launcher_debug_step(&platform, m.get());
    EXPECT_EQ(m->outcome, 1);
}

TEST_F(DebugFixture, WaitSkipsFramesAndUnknownsAreReported) {
    auto m = dbt_model();
    // The two faulty commands stand between valid ones to show that they are reported and passed
    // over, and "player:6" stands after "quit" to show that it is not reached.
    dbt_script("wait:3;player:5;bogus;key:NoSuchKey;quit;player:6");
    launcher_debug_step(&platform, m.get());  // the wait itself
    // These steps only count the wait down from 3 to 0; "player:5" runs on the step after them.
    for (int i = 0; i < 3; ++i) {
        launcher_debug_step(&platform, m.get());
        EXPECT_EQ(m->config_player, 0) << "frame " << i;
    }
    launcher_debug_step(&platform, m.get());
    EXPECT_EQ(m->config_player, 5);
    ::testing::internal::CaptureStderr();
    // One step for each faulty command, hence the two messages in script order.
    launcher_debug_step(&platform, m.get());
    launcher_debug_step(&platform, m.get());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[dbg] unknown command: bogus\n[dbg] unknown key: NoSuchKey\n");
    EXPECT_EQ(m->outcome, 0);
    launcher_debug_step(&platform, m.get());
    EXPECT_EQ(m->outcome, 2) << "quit ends the run";
    // Still 5: the command after "quit" did not run.
    EXPECT_EQ(m->config_player, 5);
}

TEST_F(DebugFixture, WaitReadyAndPendingCommandsDuringAJob) {
    auto m = dbt_model();
    dbt_script("wait-ready;player:2");
    m->job_running = true;
    // Each step moves the index forward and back again, so it still points at "wait-ready".
    for (int i = 0; i < 3; ++i) launcher_debug_step(&platform, m.get());
    EXPECT_EQ(g_cmd_index, 0);
    m->job_running = false;
    // The first of these steps gets past "wait-ready", the second runs "player:2".
    launcher_debug_step(&platform, m.get());
    launcher_debug_step(&platform, m.get());
    EXPECT_EQ(m->config_player, 2);

    // While a job runs the loop steps without the model: view waits, key and quit run at once.
    dbt_script("key:escape;view:mods;quit");
    // The key command needs no model, so it runs and the index moves on.
    EXPECT_FALSE(launcher_debug_step_pending(&platform));
    EXPECT_EQ(g_cmd_index, 1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(launcher_debug_step_pending(&platform));
    EXPECT_EQ(g_cmd_index, 1) << "view: waits for the model";
    // With a model the held command runs at last, and the next pending step finds "quit".
    launcher_debug_step(&platform, m.get());
    EXPECT_EQ(m->view, 4);
    EXPECT_TRUE(launcher_debug_step_pending(&platform)) << "quit ends the run through the caller";
    const std::vector<SDL_Event> events = drain();
    // Of the three commands only the key pushed events, one press and one release.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, SDL_KEYDOWN);
    EXPECT_EQ(events[0].key.keysym.sym, SDLK_ESCAPE);
    // The scancode comes from SDL's key map, which is why the fixture starts the video subsystem.
    EXPECT_EQ(events[0].key.keysym.scancode, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(events[0].key.state, SDL_PRESSED);
    EXPECT_EQ(events[1].type, SDL_KEYUP);
    EXPECT_EQ(events[1].key.state, SDL_RELEASED);
    dbt_script(nullptr);
    // An inactive script must not end a modal wait, although its command list is empty too.
    EXPECT_FALSE(launcher_debug_step_pending(&platform));
}

TEST_F(DebugFixture, SyntheticInputEvents) {
    auto m = dbt_model();
    // 48 bytes: five for the accented name, 40 letters and a three-byte character. That is more
    // than the 31 of one event, so the text needs two, with 31 and 17 bytes.
    const std::string long_text = "Ren\xC3\xA9" + std::string(40, 'e') + "\xE6\x97\xA5";
    // The first four commands are each just out of range and must push nothing, and so must
    // "size:0x100" near the end. The limits that are still accepted are tried by the axis value
    // -32768.
    dbt_script(("padbutton:32;padbutton:-1;padaxis:6,100;padaxis:0,40000;padbutton:3;padaxis:0,-32768;"
                "click:10.5,20;text:" +
                long_text + ";size:0x100;key:Return")
                   .c_str());
    // The script holds ten commands.
    for (int i = 0; i < 10; ++i) launcher_debug_step(&platform, m.get());
    const std::vector<SDL_Event> e = drain();
    std::vector<Uint32> types;
    for (const SDL_Event& x : e) types.push_back(x.type);
    // Two events from the button, one from the axis, three from the click, two from the text and
    // two from the key.
    const std::vector<Uint32> want = {SDL_CONTROLLERBUTTONDOWN,
                                      SDL_CONTROLLERBUTTONUP,
                                      SDL_CONTROLLERAXISMOTION,
                                      SDL_MOUSEMOTION,
                                      SDL_MOUSEBUTTONDOWN,
                                      SDL_MOUSEBUTTONUP,
                                      SDL_TEXTINPUT,
                                      SDL_TEXTINPUT,
                                      SDL_KEYDOWN,
                                      SDL_KEYUP};
    ASSERT_EQ(types, want);
    EXPECT_EQ(e[0].cbutton.which, 42);
    EXPECT_EQ(e[0].cbutton.button, 3);
    EXPECT_EQ(e[2].caxis.which, 42);
    EXPECT_EQ(e[2].caxis.axis, 0);
    EXPECT_EQ(e[2].caxis.value, -32768);
    EXPECT_EQ(e[4].button.button, SDL_BUTTON_LEFT);
    EXPECT_EQ(e[4].button.clicks, 1);
    // The click was at 10.5, and the event holds whole pixels.
    EXPECT_EQ(e[4].button.x, 10);
    EXPECT_EQ(e[5].button.y, 20);
    // The text arrives whole, in pieces cut between characters.
    EXPECT_EQ(std::string(e[6].text.text) + e[7].text.text, long_text);
    // The buffer keeps the uncut text, not just the last piece.
    EXPECT_STREQ(s_text, long_text.c_str());
    EXPECT_EQ(e[8].key.keysym.sym, SDLK_RETURN);
}

// -1 means that the provider has not been asked.
int s_dbt_feature_index = -1;
// Records which feature was asked for and fills in fixed ids; the nonzero result tells the caller
// that the feature exists.
int dbt_feature_get(void*, int index, RecompLauncherCModFeature* out) {
    s_dbt_feature_index = index;
    std::snprintf(out->package_id, sizeof out->package_id, "%s", "pkg");
    std::snprintf(out->feature_id, sizeof out->feature_id, "%s", "feat");
    return 1;
}
// Gives the model an import function to hold. The test expects the message about the game image,
// not a result from here.
int dbt_import(void*, const char*, const char*, const char*, const char*, const char*, RecompLauncherCProgress, void*,
               char*, size_t) {
    return 1;
}

TEST_F(DebugFixture, ResourceImportAsksTheSelectedFeature) {
    auto m = dbt_model();
    RecompLauncherCModProvider provider{};
    provider.feature_get = dbt_feature_get;
    m->mod_provider = &provider;
    m->mod_resource_import = dbt_import;
    // One character over the limit of 95.
    const std::string long_id(96, 'r');
    dbt_script(("mod-select:2;resource-import:" + long_id + ":/x;resource-import:nocolon;resource-import:music:/m/ost")
                   .c_str());
    // Runs "mod-select:2" and the two malformed imports, which are turned down before the provider
    // is asked.
    for (int i = 0; i < 3; ++i) launcher_debug_step(&platform, m.get());
    EXPECT_EQ(s_dbt_feature_index, -1) << "a resource id over 95 characters or without its path does nothing";
    // Without a game image the import stops at once with its message: the call reached the model.
    launcher_debug_step(&platform, m.get());
    // The index set by "mod-select:2" was handed to the provider.
    EXPECT_EQ(s_dbt_feature_index, 2);
    EXPECT_STREQ(m->mod_status_text, "Select your game image before importing content.");
    EXPECT_FALSE(m->job_running);
}

// A real frame: the top half red, the bottom half blue, captured as a PNG.
TEST(LauncherCapture, PngIsTopRowFirstWithThreeChannels) {
    launcher_platform_set_quit_sdl(1);
    LauncherPlatform p{};
    ASSERT_TRUE(launcher_platform_open(&p, "capture", 320, 240)) << "the launcher tests run under xvfb-run";
    // The window may still be settling to the size it was fitted to.
    for (int i = 0; i < 3; ++i) {
        SDL_PumpEvents();
        launcher_platform_refresh_metrics(&p);
        launcher_platform_present(&p);
    }
    // The drawable's real pixel size is used throughout, since it may differ from the 320x240
    // asked for.
    const int w = p.pixel_width, h = p.pixel_height;
    ASSERT_GT(w, 0);
    glViewport(0, 0, w, h);
    // The first clear must cover the whole frame, so the scissor is off for it and limits only the
    // second one.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, h / 2, w, h - h / 2);  // GL counts rows from the bottom: this is the top half
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // The frame is not presented, so its pixels are still in the back buffer.
    glReadBuffer(GL_BACK);
    const fs::path dir = halcyne_test::fresh_dir("capture");
    const std::string png = (dir / "frame.png").string();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(launcher_capture_png(png.c_str(), w, h));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[dbg] shot -> " + png + " (" + std::to_string(w) + "x" + std::to_string(h) + ")\n");
    int iw = 0, ih = 0, channels = 0;
    // Asking for 0 channels keeps what the file has; another number would convert the pixels.
    unsigned char* px = stbi_load(png.c_str(), &iw, &ih, &channels, 0);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(iw, w);
    EXPECT_EQ(ih, h);
    EXPECT_EQ(channels, 3);
    // Three bytes for a pixel, rows from the top; c is 0 for red and 2 for blue.
    auto at = [&](int x, int y, int c) { return px[(static_cast<size_t>(y) * iw + x) * 3 + c]; };
    // Red in the first pixel and blue in the last prove that the rows were turned over; GL's own
    // order would give the opposite.
    EXPECT_EQ(at(0, 0, 0), 255);
    EXPECT_EQ(at(0, 0, 2), 0);
    EXPECT_EQ(at(w - 1, h - 1, 0), 0);
    EXPECT_EQ(at(w - 1, h - 1, 2), 255);
    stbi_image_free(px);

    // Turned down before any pixel is read, and without a message.
    EXPECT_FALSE(launcher_capture_png(png.c_str(), 0, h));
    ::testing::internal::CaptureStderr();
    // The folder does not exist, so opening the file fails after the encoding has worked.
    const std::string bad = (dir / "missing" / "x.png").string();
    EXPECT_FALSE(launcher_capture_png(bad.c_str(), 4, 4));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[dbg] shot FAILED -> " + bad + "\n");
    // Closed only after the last capture, which still reads pixels through this window's context.
    launcher_platform_close(&p);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The whole launcher driven by a script in a hidden window.
TEST(LauncherScriptedRun, ViewsShotsAndQuit) {
    const fs::path dir = halcyne_test::fresh_dir("scripted");
    const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
    // The paths become part of the script, so they may not contain a ";". Each view is set a step
    // before its shot.
    const std::string script = "view:settings;shot:" + a + ";view:controller;shot:" + b + ";quit";
    ::setenv("LNG_SCRIPT", script.c_str(), 1);
    ::setenv("LNG_TEST_HIDDEN", "1", 1);
    psx_env_reset_for_tests();
    launcher_platform_set_quit_sdl(1);
    LauncherPlatform p{};
    ASSERT_TRUE(launcher_platform_open(&p, "scripted", 640, 480)) << "xvfb-run";
    EXPECT_TRUE(SDL_GetWindowFlags(p.window) & SDL_WINDOW_HIDDEN);
    auto m = dbt_model();
    LauncherTheme theme = launcher_theme_for_platform("psx");
    // 2 is the outcome that "quit" sets.
    EXPECT_EQ(launcher_backend_run(&p, m.get(), &theme), 2);
    // The last view the script chose, "controller".
    EXPECT_EQ(m->view, 2);
    for (const std::string& shot : {a, b}) {
        int iw = 0, ih = 0, channels = 0;
        // Size and channels come from the header of the file, so the pixels are not decoded.
        ASSERT_TRUE(stbi_info(shot.c_str(), &iw, &ih, &channels)) << shot;
        EXPECT_EQ(iw, p.pixel_width);
        EXPECT_EQ(ih, p.pixel_height);
        EXPECT_EQ(channels, 3);
    }
    launcher_platform_close(&p);
    ::unsetenv("LNG_SCRIPT");
    ::unsetenv("LNG_TEST_HIDDEN");
    // Loads the now missing script once more, so the global state is inactive for later tests.
    psx_env_reset_for_tests();
    launcher_debug_init();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
