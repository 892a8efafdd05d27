/*
 * Drives both readouts with a hand-moved clock and checks the exact text they print, so every
 * expected rate follows from the frame count and the simulated time. The fixture's run() plays
 * frames at a chosen rate and returns what went to stderr. Settings and baselines are cached in
 * globals, so a test that changes an environment setting resets the state before ticking again.
 */
#include "runtime/frame/frame_stats.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "runtime/bus/video_timing.h"
#include "runtime/common/run_mode.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/host/game_window.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/host/test/host_test_util.h"
#include "runtime/savestate/savestate.h"

namespace {

using host_test::captured;
using host_test::count_of;

// The readouts live in globals, so both SetUp and TearDown put them back, and TearDown also
// returns the display, timing and OSD settings that the tests change.
class FrameStats : public ::testing::Test {
protected:
    host_test::Env env;
    host_test::ManualClock clock;
    void SetUp() override {
        frame_stats_reset_for_tests();
        frame_stats_use_clock_for_tests(&clock.clock);
        // Starts at 1, so the totals in the expected lines are one higher than the number of
        // frames played.
        s_frame_count = 1;
        g_headless = 1;
        host_osd_set_status(nullptr);
    }
    void TearDown() override {
        frame_stats_use_clock_for_tests(nullptr);
        frame_stats_reset_for_tests();
        s_frame_count = 0;
        g_headless = 0;
        g_gl_active = 0;
        g_frame_interpolation = 0;
        g_frame_interpolation_fps = 0;
        psx_video_timing_set_pal(false);
        host_osd_set_status(nullptr);
    }
    // Frames at `fps` for `seconds`, each followed by `tick`.
    template <typename F>
    std::string run(double fps, double seconds, F tick) {
        // Rounds to the nearest frame: 60 fps for 1.02 s is 61.2, so 61 frames. The tick before
        // the loop takes the baseline, which makes n + 1 ticks in all.
        const int n = static_cast<int>(fps * seconds + 0.5);
        return captured([&] {
                   tick();
                   for (int i = 0; i < n; ++i) {
                       clock.advance_ms(1000.0 / fps);
                       ++s_frame_count;
                       tick();
                   }
               })
            .err;
    }
};

TEST_F(FrameStats, FrameReportIntervalAndLine) {
    // Values that must leave the report off, including text that isn't wholly a number.
    for (const char* off : {(const char*)nullptr, "", "-5", "0", "12x"}) {
        // The interval is cached by the first tick, so each new setting needs a reset to be seen.
        frame_stats_reset_for_tests();
        env.set("PSX_FRAME_REPORT_MS", off);
        const auto o = captured([&] {
            for (int i = 0; i < 200; ++i, clock.advance_ms(20)) frame_report_tick();
        });
        EXPECT_EQ(o.out, "") << (off ? off : "(unset)");
    }
    frame_stats_reset_for_tests();
    env.set("PSX_FRAME_REPORT_MS", "1000");
    const auto o = captured([&] {
        frame_report_tick();
        for (int i = 0; i < 210; ++i) {  // 3.5 s at 60 frames per second
            clock.advance_ms(1000.0 / 60.0);
            ++s_frame_count;
            frame_report_tick();
        }
    });
    EXPECT_EQ(o.out.rfind("halcyne: frame report every 1000 ms\n", 0), 0u) << o.out;
    EXPECT_EQ(count_of(o.out, "halcyne: frames="), 3);
    // The first report covers 61 frames in 1016 ms: 61 / 1.016 gives fps=60.0. avg_fps divides the
    // whole count, 62, by the same time and gives 61.0. Nothing waits here, so emu_busy is 100%.
    EXPECT_NE(o.out.find("halcyne: frames=62 elapsed_ms=1016 fps=60.0 avg_fps=61.0 emu_busy=100.0% "
                         "render_busy=0.0% dynres=0 load=0.00 gen_fps=0.0 real_fps=0.0\n"),
              std::string::npos)
        << o.out;
}

TEST_F(FrameStats, HeadlessTelemetryPrintsSpeedAgainstTheStandardAndTouchesNoOsd) {
    env.set("PSX_FPS_TELEMETRY", "1");
    // 61 frames last 1016.7 ms, just enough to close one interval. The speed is 60 / 59.94 =
    // 1.001, printed as 1.00x.
    const std::string ntsc = run(60, 1.02, [] { fps_telemetry_tick(); });
    EXPECT_EQ(ntsc, "[FPS] game: 60.0 fps (1.00x) | frames: 61\n");
    frame_stats_reset_for_tests();
    psx_video_timing_set_pal(true);
    // 50 frames of 20 ms make exactly one second, which already closes an interval. The 101 frames
    // played give two lines and leave one frame over.
    const std::string pal = run(50, 2.01, [] { fps_telemetry_tick(); });
    EXPECT_EQ(pal, "[FPS] game: 50.0 fps (1.00x) | frames: 50\n[FPS] game: 50.0 fps (1.00x) | frames: 50\n");
    EXPECT_STREQ(host_osd_status_text(), "");
    // Off unless the first character says otherwise.
    frame_stats_reset_for_tests();
    env.set("PSX_FPS_TELEMETRY", "0");
    EXPECT_EQ(run(60, 2, [] { fps_telemetry_tick(); }), "");
}

TEST_F(FrameStats, InteractiveTelemetryShowsTheInterpolationTargetAsTheDisplayRate) {
    env.set("PSX_FPS_TELEMETRY", "1");
    g_headless = 0;
    // The run ends on the frame that closes its interval, so the next run begins a new interval
    // without a reset and closes exactly one more.
    run(60, 1.02, [] { fps_telemetry_tick(); });
    EXPECT_STREQ(host_osd_status_text(), "Game 60 FPS  1.00x");
    g_gl_active = 1;
    g_frame_interpolation = 1;
    g_frame_interpolation_fps = 120;
    // Differs from the target of 120, so the text shows which of the two rates was used.
    g_host_refresh_hz.store(144.0);
    run(60, 1.02, [] { fps_telemetry_tick(); });
    EXPECT_STREQ(host_osd_status_text(), "Game 60 FPS  1.00x | Display 120 FPS");
    g_frame_interpolation_fps = 0;  // the panel's rate then
    run(60, 1.02, [] { fps_telemetry_tick(); });
    EXPECT_STREQ(host_osd_status_text(), "Game 60 FPS  1.00x | Display 144 FPS");
    g_host_refresh_hz.store(0.0);

    // With a window the title keeps its base and gains the readout and the present cadence (none
    // counted here).
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) SKIP_OR_FAIL_UNDER_CI(std::string("no display: ") + SDL_GetError());
    SDL_Window* w = SDL_CreateWindow("Base", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    g_sdl_window = w;
    g_frame_interpolation_fps = 120;
    // Without this the interval from the runs above would still be going, and the title is
    // captured only on the tick that starts one.
    frame_stats_reset();
    run(60, 1.02, [] { fps_telemetry_tick(); });
    const char* want = "Base  [Game 60 fps 1.00x | Display 120 fps] [Present 0.0 fps, 0 hitch, max 0 ms]";
    EXPECT_STREQ(SDL_GetWindowTitle(w), want);
    // A second update must give the same title, not a readout appended to the earlier readout.
    run(60, 1.02, [] { fps_telemetry_tick(); });
    EXPECT_STREQ(SDL_GetWindowTitle(w), want);
    // Cleared before the window is destroyed so that no later tick uses the dead pointer.
    g_sdl_window = nullptr;
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(FrameStats, PresentGapPercentile) {
    const struct {
        std::vector<u32> gaps;
        u32 p95, max;
    } cases[] = {
        {{}, 0, 0},
        {{17}, 17, 17},
        {{20, 16, 17, 33, 16, 18, 17, 16, 50, 17}, 33, 50},  // index 8 of the sorted ten
        {{5, 9}, 5, 9},
    };
    for (const auto& c : cases) {
        auto g = c.gaps;
        // A nonzero start value shows that max is written even when there are no gaps.
        u32 max = 99;
        EXPECT_EQ(present_gaps_p95(g.data(), static_cast<u32>(g.size()), &max), c.p95);
        EXPECT_EQ(max, c.max);
    }
}

TEST_F(FrameStats, NetplayTimingLineReportsPerFrameCostsAndResets) {
    env.set("PSX_FPS_TELEMETRY", "1");
    env.set("PSX_NETPLAY_TIMING", "1");
    const std::string err = run(60, 1.02, [] {
        // Reached once, in the middle of the interval, so the figures are in place when the
        // interval closes.
        if (s_frame_count == 30) {
            s_np_timing_frames = 10;
            s_np_guest_ticks = 50000000;  // 50 ms over 10 frames
            s_np_admit_ticks = 10000000;
            const u32 gaps[10] = {20, 16, 17, 33, 16, 18, 17, 16, 50, 17};
            // The same ten gaps as in the percentile test, hence a p95 of 33 and a maximum of 50.
            for (u32 i = 0; i < 10; ++i) s_present_gaps_ms[i] = gaps[i];
            s_present_gaps_n = 10;
        }
        fps_telemetry_tick();
    });
    EXPECT_EQ(err,
              "[FPS] game: 60.0 fps (1.00x) | frames: 61 | guest=5.00 ms/f admit=1.00 ms/f replay=0% "
              "present_gap_p95=33 ms max=50 ms (n=10)\n");
    EXPECT_EQ(s_present_gaps_n, 0u);
    EXPECT_EQ(s_np_timing_frames, 0u);
}

}  // namespace
