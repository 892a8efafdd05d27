// The environment's overrides reach the run through the real start-up steps: the machine's
// scheduler from the game.toml step (with and without a game.toml), the 60 fps smoothing from the
// settings.toml step.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/hle/threads.h"
#include "runtime/host/settings.h"
#include "runtime/host/sw_present.h"
#include "runtime/session/command_line.h"
#include "runtime/session/startup.h"
#include "runtime/session/test/startup_test_util.h"

namespace {

using halcyne_test::ProgramDir;

class StartupEnvironment : public ::testing::Test {
protected:
    void TearDown() override {
        psx_hle_scheduler_set_default(1);
        g_smooth_60fps = 0;
        settings_reset();
    }

    // Parses an empty command line, so a changed value can come just from game.toml or the
    // environment. The captured output is kept for the failure messages.
    PsxStepResult game_step() {
        PsxStartupRequest req;
        halcyne_test::parse({}, &req);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const PsxStepResult rc = psx_startup_game_config(req, p.exe.c_str(), v);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return rc;
    }

    ProgramDir p{"startup_env"};
    PsxStartupValues v;
    halcyne_test::EnvScope env;
    std::string out, err;
};

TEST_F(StartupEnvironment, TheSchedulerTheEnvironmentNamesReachesTheMachine) {
    // The environment beats the title in both directions, an empty variable counts as unset, and
    // the nullptr titles take the step's early return for a run without game.toml.
    struct Case {
        const char* title;  // game.toml's [runtime] hle_scheduler, nullptr: no game.toml
        const char* text;   // PSX_HLE_SCHEDULER, nullptr: unset
        int want;
    } const cases[] = {
        {"false", nullptr, 0}, {"false", "1", 1}, {"true", "0", 0}, {"false", "", 0},
        {nullptr, "0", 0},     {nullptr, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title ? c.title : "(no game.toml)") + " / " + (c.text ? c.text : "(unset)"));
        std::error_code ec;
        // The cases share one folder; a file left by the case before would be loaded by those that
        // want none.
        std::filesystem::remove(p.dir / "game.toml", ec);
        if (c.title) p.game_toml(std::string("[runtime]\nhle_scheduler = ") + c.title + "\n");
        // Undoes the previous case: the last one expects 1 right after a case that left 0.
        psx_hle_scheduler_set_default(1);
        env.set("PSX_HLE_SCHEDULER", c.text ? std::optional<std::string>(c.text) : std::nullopt);
        ASSERT_FALSE(game_step().has_value()) << err;
        EXPECT_EQ(psx_hle_scheduler_enabled(), c.want) << out << err;
    }
}

TEST_F(StartupEnvironment, SmoothingIsTheSettingsStepsVariable) {
    struct Case {
        const char* text;
        int want;
        const char* err;
    } const cases[] = {
        {"1", 1, ""},
        {"0", 0, ""},
        {"on", 0, "halcyne: PSX_SMOOTH_60FPS=\"on\" not understood; ignored\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        env.set("PSX_SMOOTH_60FPS", c.text);
        ASSERT_FALSE(game_step().has_value());
        EXPECT_EQ(g_smooth_60fps, 0) << "not read by the game.toml step";
        PsxStartupRequest req;
        halcyne_test::parse({}, &req);
        g_headless = 1;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const PsxStepResult rc = psx_startup_user_settings(req, p.exe.c_str(), v);
        testing::internal::GetCapturedStdout();
        const std::string e = testing::internal::GetCapturedStderr();
        // Restored before the assertion, which leaves the test at once when it fails.
        g_headless = 0;
        ASSERT_FALSE(rc.has_value());
        EXPECT_EQ(g_smooth_60fps, c.want);
        EXPECT_NE(e.find(c.err), std::string::npos) << e;
        // Searching for an empty text always succeeds, so accepted values need this opposite check
        // that the variable was not complained about.
        if (!*c.err) {
            EXPECT_EQ(e.find("PSX_SMOOTH_60FPS"), std::string::npos) << e;
        }
        // The next case first expects 0 after its game.toml step.
        g_smooth_60fps = 0;
    }
}

}  // namespace
