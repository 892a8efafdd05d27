#include "runtime/frame/present_cadence.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/host/game_window.h"
#include "runtime/render/gl_renderer.h"

namespace {

class PresentCadence : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("PSX_HOST_REFRESH_HZ");
        unsetenv("PSX_HOST_REFRESH_MAX_HZ");
        psx_env_reset_for_tests();
        psx_video_timing_set_pal(false);
        present_cadence_reset_for_tests();
        g_video_timing_generation_seen = static_cast<int>(psx_video_timing_generation());
    }
    void TearDown() override {
        unsetenv("PSX_HOST_REFRESH_HZ");
        psx_env_reset_for_tests();
        psx_video_timing_set_pal(false);
        present_cadence_reset_for_tests();
    }
    static void pal(bool on) {
        psx_video_timing_set_pal(on);
        sync_guest_cadence_to_video_standard();
    }
};

TEST_F(PresentCadence, PanelWithinTwoPercentPacesTheFrame) {
    struct Case {
        bool pal;
        double panel;
        double period;
    } cases[] = {
        {false, 60.0, 1000.0 / 60.0},  // NTSC on 60 Hz: panel pacing
        {false, 59.5, 1000.0 / 59.5},  // within 2%
        {false, 58.0, k_ntsc_frame_period_ms},  // 3.2% off: guest pacing
        {false, 144.0, k_ntsc_frame_period_ms},
        {false, 0.0, k_ntsc_frame_period_ms},  // unknown
        {true, 60.0, k_pal_frame_period_ms},
        {true, 50.0, 20.0},
        {true, 51.0, 1000.0 / 51.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.pal ? "PAL " : "NTSC ") << c.panel);
        pal(c.pal);
        host_display_cadence_update(0, c.panel, c.panel, 1);
        EXPECT_NEAR(g_frame_period_ms, c.period, 1e-9);
        EXPECT_DOUBLE_EQ(g_guest_frame_period_ms, c.pal ? k_pal_frame_period_ms : k_ntsc_frame_period_ms);
    }
}

TEST_F(PresentCadence, VideoStandardSwitchResetsBothPeriods) {
    host_display_cadence_update(0, 60.0, 60.0, 1);
    EXPECT_NEAR(g_frame_period_ms, 1000.0 / 60.0, 1e-9);
    pal(true);
    EXPECT_DOUBLE_EQ(g_guest_frame_period_ms, 20.0);
    EXPECT_DOUBLE_EQ(g_frame_period_ms, 20.0);
    pal(false);
    EXPECT_DOUBLE_EQ(g_frame_period_ms, k_ntsc_frame_period_ms);
    // A plugin owning the vblank rate keeps the periods through a switch.
    g_mod_native_vblank_rate = 1;
    g_frame_period_ms = 8.0;
    pal(true);
    EXPECT_DOUBLE_EQ(g_frame_period_ms, 8.0);
    EXPECT_DOUBLE_EQ(g_guest_frame_period_ms, k_ntsc_frame_period_ms);
}

// Blending is handed its rates again only when the guest changes standard; the session gave
// them when the context was made.
TEST_F(PresentCadence, BlendingHearsOnlyOfAChangeOfStandard) {
    g_frame_interpolation = 1;
    g_frame_interpolation_source = 1;
    g_gl_active = 1;
    testing::internal::CaptureStdout();
    sync_guest_cadence_to_video_standard();
    sync_guest_cadence_to_video_standard();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    pal(true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("halcyne: GL temporal frame blending enabled: 50.0 presents/s from 50.000 guest frames/s"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("flip-aware"), std::string::npos) << out;
    testing::internal::CaptureStdout();
    pal(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    g_frame_interpolation = 0;
    g_gl_active = 0;
    testing::internal::CaptureStdout();
    gl_renderer_set_interpolation(0, 0.0, 0.0, 59.94, 0);
    testing::internal::GetCapturedStdout();
}

TEST_F(PresentCadence, SmallDriftOnTheSameDisplayChangesNothing) {
    host_display_cadence_update(3, 58.0, 58.0, 1);
    EXPECT_DOUBLE_EQ(g_host_refresh_hz.load(), 58.0);
    g_frame_period_ms = 12.5;  // would be reset by any re-decision
    host_display_cadence_update(3, 58.04, 58.04, 0);
    EXPECT_DOUBLE_EQ(g_host_refresh_hz.load(), 58.0);
    EXPECT_DOUBLE_EQ(g_frame_period_ms, 12.5);
    host_display_cadence_update(3, 60.0, 60.0, 0);
    EXPECT_NEAR(g_frame_period_ms, 1000.0 / 60.0, 1e-9);
    // Another display re-decides even at the same rate.
    g_frame_period_ms = 12.5;
    host_display_cadence_update(4, 60.0, 60.0, 0);
    EXPECT_NEAR(g_frame_period_ms, 1000.0 / 60.0, 1e-9);
}

TEST_F(PresentCadence, RefreshOverrideMustBeAPositiveNumber) {
    for (const char* bad : {"0", "-60", "sixty", "60hz", ""}) {
        SCOPED_TRACE(bad);
        setenv("PSX_HOST_REFRESH_HZ", bad, 1);
        psx_env_reset_for_tests();
        host_display_cadence_update(0, 144.0, 144.0, 1);
        EXPECT_DOUBLE_EQ(g_host_refresh_hz.load(), 144.0);
    }
    setenv("PSX_HOST_REFRESH_HZ", "60", 1);
    psx_env_reset_for_tests();
    host_display_cadence_update(0, 144.0, 144.0, 1);
    EXPECT_DOUBLE_EQ(g_host_refresh_hz.load(), 60.0);
    EXPECT_DOUBLE_EQ(g_host_refresh_max_hz.load(), 144.0);
    EXPECT_NEAR(g_frame_period_ms, 1000.0 / 60.0, 1e-9);
}

TEST_F(PresentCadence, SwapIntervalAndVsyncOwnership) {
    // Vsync on, panel at 97% of the pacing rate: no synchronized swaps.
    host_display_cadence_update(0, 58.0, 58.0, 1);
    g_video_vsync = 1;
    EXPECT_EQ(present_effective_swap_interval(), 0);
    EXPECT_EQ(psx_present_vsync_owns_cadence(), 0);
    host_display_cadence_update(0, 60.0, 60.0, 1);
    EXPECT_EQ(present_effective_swap_interval(), 1);
    EXPECT_EQ(psx_present_vsync_owns_cadence(), 1);
    g_video_vsync = -1;
    EXPECT_EQ(present_effective_swap_interval(), -1);
    // Variable refresh and vsync off never request an interval.
    for (int mode : {0, 2}) {
        g_video_vsync = mode;
        EXPECT_EQ(present_effective_swap_interval(), 0);
        EXPECT_EQ(psx_present_vsync_owns_cadence(), 0);
    }
    g_video_vsync = 1;
    g_present_vsync_disabled = 1;
    EXPECT_EQ(present_effective_swap_interval(), 0);
    g_present_vsync_disabled = 0;
    // A 144 Hz panel with vsync on swaps synchronized but does not own the clock.
    host_display_cadence_update(0, 144.0, 144.0, 1);
    EXPECT_EQ(present_effective_swap_interval(), 1);
    EXPECT_EQ(psx_present_vsync_owns_cadence(), 0);
    EXPECT_EQ(present_should_wall_pace(), 1);
    g_frame_period_ms = 0.0;
    EXPECT_EQ(present_effective_swap_interval(), 0);
    EXPECT_EQ(present_should_wall_pace(), 0);
}

}  // namespace

namespace {

TEST_F(PresentCadence, DisplayTimingJson) {
    host_display_cadence_update(0, 60.0, 60.0, 1);
    char buf[1024];
    const int n = psx_display_timing_json(buf, sizeof buf);
    ASSERT_GT(n, 0);
    const std::string s(buf, static_cast<size_t>(n));
    EXPECT_EQ(s.rfind("\"pal\":0,\"guest_hz\":59.940000,\"pacer_hz\":60.000000,\"host_hz\":60.000,"
                      "\"vsync_requested\":1,\"swap_requested\":1,\"vsync_owns_clock\":1,",
                      0),
              0u)
        << s;
    // The renderer's swap-gap members, unmeasured while PSX_PRESENT_TIMING is off.
    EXPECT_NE(s.find(",\"swaps\":{\"measured\":0,\"gap_ms\":[0,"), std::string::npos) << s;
}

}  // namespace
