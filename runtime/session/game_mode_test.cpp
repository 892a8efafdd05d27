/*
 * Checks game mode at three levels: the choice made from the inputs, the change to the flags with
 * its printed line, and the whole start-up step on the real globals. The first two run tables of
 * cases through functions that depend only on their arguments. The last needs a prepared
 * environment and globals, and its stages build on each other, so their order matters.
 */
#include "runtime/session/game_mode.h"

#include <gtest/gtest.h>

#include <fstream>

#include "runtime/bus/test/test_support.h"
#include "runtime/host/game_window.h"
#include "runtime/session/command_line.h"
#include "runtime/session/session_state.h"
#include "runtime/session/test/session_test_util.h"

TEST(GameMode, Detection) {
    struct Case {
        PsxGameModeInput in;
        int want;
        const char* reason;
    };
    // Each row lists the variables in the struct's order, then the command-line choice, the result
    // and the reason. The first row has all the variables asking for game mode and the choice 0
    // still winning; the second is the reverse, with "0" in the variable and the choice 1.
    const Case cases[] = {
        {{"1", "gamescope", "wl-0", "1", 0}, 0, "--no-game-mode"},
        {{"0", nullptr, nullptr, nullptr, 1}, 1, "--game-mode"},
        {{"1", nullptr, nullptr, nullptr, -1}, 1, "PSX_GAME_MODE"},
        {{"0", "gamescope", nullptr, nullptr, -1}, 0, "PSX_GAME_MODE"},
        {{"00", nullptr, nullptr, nullptr, -1}, 1, "PSX_GAME_MODE"},
        {{"off", nullptr, nullptr, nullptr, -1}, 1, "PSX_GAME_MODE"},
        {{"", "gamescope", nullptr, nullptr, -1}, 1, "gamescope session"},  // empty counts as unset
        {{nullptr, "KDE:gamescope", nullptr, nullptr, -1}, 1, "gamescope session"},
        {{nullptr, "KDE", "gamescope-0", nullptr, -1}, 1, "gamescope session"},
        {{nullptr, "KDE", "", "1", -1}, 1, "Steam gamepad session"},
        {{nullptr, nullptr, nullptr, "1 ", -1}, 0, "desktop"},
        {{nullptr, "GNOME", nullptr, "0", -1}, 0, "desktop"},
        {{nullptr, nullptr, nullptr, nullptr, -1}, 0, "desktop"},
    };
    for (const auto& c : cases) {
        const char* reason = nullptr;
        EXPECT_EQ(psx_game_mode_detect(&c.in, &reason), c.want) << c.reason;
        EXPECT_STREQ(reason, c.reason);
        // Runs the same input again without a reason pointer, which callers may leave null.
        EXPECT_EQ(psx_game_mode_detect(&c.in, nullptr), c.want);
    }
    const char* reason = nullptr;
    EXPECT_EQ(psx_game_mode_detect(nullptr, &reason), 0);
    EXPECT_STREQ(reason, "no environment");
}

TEST(GameMode, Reaction) {
    struct Case {
        const char* what;
        int detected;
        PsxGameModeFlags in;
        bool launcher_off;
        int fullscreen;
        const char* line;
    };
    //                                 headless hidden forced off    disc   fullscreen
    const Case cases[] = {
        {"disc known, launcher not forced", 1, {false, false, false, false, true, 0}, true, 1,
         "halcyne: game mode (gamescope session): fullscreen, no launcher\n"},
        {"no disc yet", 1, {false, false, false, false, false, 0}, false, 0,
         "halcyne: game mode (gamescope session): fullscreen, launcher first (no disc set up yet)\n"},
        {"launcher forced", 1, {false, false, true, false, true, 2}, false, 2,
         "halcyne: game mode (gamescope session): fullscreen, launcher first (no disc set up yet)\n"},
        {"launcher already off", 1, {false, false, false, true, false, 0}, true, 1,
         "halcyne: game mode (gamescope session): fullscreen, no launcher\n"},
        {"headless", 1, {true, false, false, true, true, 0}, true, 0, ""},
        {"hidden window", 1, {false, true, false, false, true, 0}, false, 0, ""},
        {"no game mode", 0, {false, false, false, false, true, 0}, false, 0, ""},
    };
    for (const auto& c : cases) {
        // The reason is the same for each row, even with detection 0, where it must not appear
        // because the line stays empty.
        const PsxGameModeReaction r = psx_game_mode_react(c.detected, "gamescope session", c.in);
        EXPECT_EQ(r.flags.launcher_off, c.launcher_off) << c.what;
        EXPECT_EQ(r.flags.fullscreen, c.fullscreen) << c.what;
        EXPECT_EQ(r.line, c.line) << c.what;
    }
}

TEST(GameMode, SessionStep) {
    const auto dir = halcyne_test::fresh_dir("game_mode");
    std::ofstream(dir / "disc.cue") << "x";
    halcyne_test::EnvScope env;
    // The variable outranks the desktop hints, so the outcome does not depend on the session the
    // test is run from.
    env.set("PSX_GAME_MODE", "1");
    halcyne_test::reset_run_modes();
    g_fullscreen = 0;

    PsxStartupRequest given;
    given.disc_path = "elsewhere.cue";  // a "--disc" counts whether or not it exists
    testing::internal::CaptureStdout();
    // The empty current path leaves the request's own disc as the only one that can count.
    psx_session_game_mode(&given, {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "halcyne: game mode (PSX_GAME_MODE): fullscreen, no launcher\n");
    EXPECT_TRUE(given.launcher_off);
    EXPECT_EQ(g_fullscreen, 1);

    // The stage above left this at 1; without the reset, the check for 0 further down would fail.
    g_fullscreen = 0;
    PsxStartupRequest remembered;
    // Three answers for a request that names no disc: an existing file, a missing one and an empty
    // path.
    EXPECT_TRUE(psx_game_mode_disc_known(remembered, dir / "disc.cue"));
    EXPECT_FALSE(psx_game_mode_disc_known(remembered, dir / "gone.cue"));
    EXPECT_FALSE(psx_game_mode_disc_known(remembered, {}));
    testing::internal::CaptureStdout();
    psx_session_game_mode(&remembered, dir / "gone.cue");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "halcyne: game mode (PSX_GAME_MODE): fullscreen, launcher first (no disc set up yet)\n");
    EXPECT_FALSE(remembered.launcher_off);
    EXPECT_EQ(g_fullscreen, 0);

    // This request names a disc, which was enough to skip the launcher in the first stage, so
    // headless alone explains why nothing changes now.
    g_headless = 1;
    PsxStartupRequest headless;
    headless.disc_path = "x.cue";
    testing::internal::CaptureStdout();
    psx_session_game_mode(&headless, {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(headless.launcher_off);
    EXPECT_EQ(g_fullscreen, 0);
    // Globals outlive the test, so the headless flag must not be left set for whichever test runs
    // next.
    halcyne_test::reset_run_modes();
}
