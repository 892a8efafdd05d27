// Frame generation's control entries and diagnostic fragment, on the emulation thread without a
// render thread: the rates, the hold with its reprojection rules, the method switch that resets
// the lists only when it changes something, the forced mode read at every switch-on, and the
// fragment with nothing planned as one exact string.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/common/env.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/gpu_gl_rt_control.h"
#include "runtime/render/render_thread.h"

namespace {

// Only SetUp and the tests move this time, so a hold's end can be checked to the exact nanosecond.
// It needs no atomic because it is read and written on one thread here.
u64 s_fgc_now = 0;
u64 fgc_clock() { return s_fgc_now; }
// Starts well above zero because a hold deadline of 0 stands for "nothing held": any end computed
// from this clock stays distinct from it.
constexpr u64 kFgcStart = 500'000'000'000ull;
constexpr u64 kMs = 1'000'000ull;

// The settings under test are globals that outlive a test, so the fixture puts them back around
// each one: generation on, method 0, guest rate 59.94, refresh rate 0, empty lists and a stopped
// clock.
class FrameGenControl : public ::testing::Test {
protected:
    void SetUp() override {
        // Both variables go before the switch-on at the end of SetUp, which reads the force
        // variable; a value left in the environment would otherwise set the forced mode.
        unsetenv("PSX_FRAME_GEN_FORCE");
        unsetenv("PSX_FRAME_GEN_CLOCK");
        s_fgc_now = kFgcStart;
        gl_rth_fg_set_clock_for_tests(fgc_clock);
        gl_rth_fg_forget_for_tests();
        s_fg_guest_hz = 59.94;
        s_fg_refresh_hz = 0.0;
        gl_renderer_set_frame_generation_method(0);
        gl_renderer_set_frame_generation(1);
    }
    void TearDown() override {
        gl_renderer_set_frame_generation_method(0);
        gl_renderer_set_frame_generation(0);
        unsetenv("PSX_FRAME_GEN_FORCE");
        gl_rth_fg_set_clock_for_tests(nullptr);
        gl_rth_fg_forget_for_tests();
    }
    // One captured command in the list being recorded (a mask-bits op), as the executor hands it.
    static void capture_one() {
        const i32 payload[2] = {0, 0};
        // The header's length counts the payload's bytes alone, here 2 x 4 = 8.
        rt_record_header h{};
        h.op = RTOP_SET_MASK_BITS;
        h.length = sizeof payload;
        gl_rth_fg_capture(&h, payload);
    }
    // Measured from the fixed start, not from the current test time. The subtraction is unsigned
    // and wraps when the deadline is 0, so checks for "nothing held" read s_fg_hold_until
    // directly.
    static u64 held_ns() { return s_fg_hold_until.load() - kFgcStart; }
};

TEST_F(FrameGenControl, ConfigureKeepsTheGuestRateUnlessAboveOne) {
    // A guest rate of 0 leaves SetUp's 59.94 in place while the refresh rate of the same call is
    // still taken.
    gl_renderer_frame_gen_configure(144, 0);
    EXPECT_DOUBLE_EQ(s_fg_refresh_hz.load(), 144.0);
    EXPECT_DOUBLE_EQ(s_fg_guest_hz.load(), 59.94);
    gl_renderer_frame_gen_configure(120, 1.0);
    EXPECT_DOUBLE_EQ(s_fg_guest_hz.load(), 59.94) << "1 Hz is no guest rate";
    gl_renderer_frame_gen_configure(165, 50.0);
    EXPECT_DOUBLE_EQ(s_fg_refresh_hz.load(), 165.0);
    EXPECT_DOUBLE_EQ(s_fg_guest_hz.load(), 50.0);
}

TEST_F(FrameGenControl, HoldsByKindMethodAndLength) {
    struct Case {
        int reproject, kind;
        double seconds;
        u64 want_ns;  // 0: nothing held
        const char* reason;
    };
    // With method 0 a length of zero or less becomes 100 ms, and the kind only picks the reason.
    // With method 1 kind 0 is capped at 50 ms, so 0.25 s gives 50 and 0.03 s stays 30, yet the 100
    // ms for a zero length is not capped; kind 1 is ignored.
    const Case cases[] = {
        {0, 0, 0.0, 100 * kMs, "dynres stepped down"},  {0, 0, -1.0, 100 * kMs, "dynres stepped down"},
        {0, 0, 0.25, 250 * kMs, "dynres stepped down"}, {0, 1, 0.5, 500 * kMs, "dynres over budget"},
        {1, 0, 0.25, 50 * kMs, "dynres stepped down"},  {1, 0, 0.03, 30 * kMs, "dynres stepped down"},
        {1, 0, 0.0, 100 * kMs, "dynres stepped down"},  {1, 1, 0.5, 0, nullptr},
    };
    for (const Case& c : cases) {
        gl_renderer_set_frame_generation_method(c.reproject);
        // Cleared for each case because a hold only ever moves the deadline later and the clock
        // stands still: after the 500 ms case, the 50 ms one would still read 500.
        s_fg_hold_until = 0;
        s_fg_hold_reason = nullptr;
        gl_renderer_frame_gen_hold(c.kind, c.seconds);
        const std::string what = "method " + std::to_string(c.reproject) + " kind " + std::to_string(c.kind) +
                                 " " + std::to_string(c.seconds) + " s";
        if (!c.want_ns) {
            EXPECT_EQ(s_fg_hold_until.load(), 0u) << what << ": ignored";
            EXPECT_EQ(s_fg_hold_reason.load(), nullptr) << what;
            continue;
        }
        EXPECT_EQ(held_ns(), c.want_ns) << what;
        ASSERT_NE(s_fg_hold_reason.load(), nullptr) << what;
        EXPECT_STREQ(s_fg_hold_reason.load(), c.reason) << what;
    }
}

TEST_F(FrameGenControl, AShorterHoldNeverShortensALongerOneAndOffHoldsNothing) {
    gl_renderer_frame_gen_hold(0, 1.0);
    s_fgc_now += 100 * kMs;
    // Asked for at 100 ms, this would end at 300 ms, before the 1000 ms already set, so the
    // deadline stays.
    gl_renderer_frame_gen_hold(0, 0.2);
    EXPECT_EQ(held_ns(), 1000 * kMs);
    s_fgc_now += 900 * kMs;
    // The clock is now at 1000 ms, so this hold ends at 1000 + 500 = 1500 ms.
    gl_renderer_frame_gen_hold(0, 0.5);
    EXPECT_EQ(held_ns(), 1500 * kMs) << "a later end moves the deadline forward";
    gl_renderer_set_frame_generation(0);
    // Zeroed by hand so that the check below depends only on the next call, not on what switching
    // off does to a deadline.
    s_fg_hold_until = 0;
    gl_renderer_frame_gen_hold(0, 2.0);
    EXPECT_EQ(s_fg_hold_until.load(), 0u) << "frame generation off: no hold";
}

TEST_F(FrameGenControl, TheSameMethodTwiceResetsTheListsOnce) {
    capture_one();
    // Without a command in the list first, the zero after the method change would prove nothing.
    ASSERT_EQ(gl_rth_fg_test_view().commands, 1u);
    gl_renderer_set_frame_generation_method(1);
    EXPECT_EQ(gl_renderer_frame_generation_method(), 1);
    EXPECT_EQ(gl_rth_fg_test_view().commands, 0u) << "a new method starts with empty lists";
    capture_one();
    gl_renderer_set_frame_generation_method(1);
    EXPECT_EQ(gl_rth_fg_test_view().commands, 1u) << "no change: the lists stay";
    // 7 is taken as 0, which differs from the current 1, so this counts as a change and drops the
    // command captured above.
    gl_renderer_set_frame_generation_method(7);
    EXPECT_EQ(gl_renderer_frame_generation_method(), 0) << "anything but 1 is redraw";
    EXPECT_EQ(gl_rth_fg_test_view().commands, 0u);
}

TEST_F(FrameGenControl, ForcedModeFollowsTheEnvironmentAtEverySwitchOn) {
    EXPECT_EQ(gl_renderer_frame_generation(), 1);
    EXPECT_EQ(s_fg_force, 0);
    // Changing the variable has no effect by itself; the forced mode follows at the next call of
    // the switch.
    setenv("PSX_FRAME_GEN_FORCE", "1", 1);
    gl_renderer_set_frame_generation(1);
    EXPECT_EQ(s_fg_force, 1);
    setenv("PSX_FRAME_GEN_FORCE", "0", 1);
    gl_renderer_set_frame_generation(1);
    EXPECT_EQ(s_fg_force, 0) << "read again, not the first reading";
    setenv("PSX_FRAME_GEN_FORCE", "10", 1);
    // The variable is read on switching off too, so the forced mode can be 1 while generation is
    // 0.
    gl_renderer_set_frame_generation(0);
    EXPECT_EQ(s_fg_force, 1) << "a value beginning with 1";
    EXPECT_EQ(gl_renderer_frame_generation(), 0);
}

TEST_F(FrameGenControl, TheSourceRecordNeedsTheRenderThread) {
    const u32 ids[3] = {1, 2, 3};
    // One triangle: three view-space coordinates per vertex, and one h, x and y for each.
    const i32 view[9] = {}, h[3] = {};
    const int x[3] = {}, y[3] = {};
    ASSERT_EQ(rt_running(), 0);
    gl_renderer_fg_source(ids, view, h, x, y);  // nothing to record into, nothing recorded
    EXPECT_EQ(gl_rth_fg_test_view().commands, 0u);
}

TEST_F(FrameGenControl, TheRealShareIsWholeWithNothingPlanned) {
    EXPECT_DOUBLE_EQ(gl_renderer_frame_gen_real_share(), 1.0);
}

TEST_F(FrameGenControl, TheFragmentWithNothingPlanned) {
    // The fragment prints this running total as "swaps", and the exact string expects 0.
    s_swaps_total = 0;
    gl_renderer_frame_gen_configure(144, 0);
    char buf[4096];
    const int n = gl_renderer_frame_gen_json(buf, sizeof buf);
    // Key order and the number of decimals are part of the check, so a field added or reformatted
    // has to be changed here as well. The text has no enclosing braces: it is meant to sit inside
    // a larger object.
    const std::string want =
        "\"enabled\":1,\"active\":0,\"forced\":0,\"generated\":0,\"real\":0,\"flips\":0,\"dups\":0,\"flushed\":0,"
        "\"not_planned\":0,\"last_n\":0,\"slots\":0,\"flip_vblanks\":1,\"refresh_hz\":144.0,\"real_ms\":0.000,"
        "\"gen_ms\":0.000,\"gen_cpu_ms\":0.000,\"gen_gpu_ms\":0.000,\"swap_ms\":0.000,\"match_ms\":0.000,\"prims\":0,"
        "\"views\":0,\"pairs\":0,\"inliers\":0,\"src_triangles\":0,\"breaker_s\":0.00,\"trips\":0,\"last_trip\":\"\","
        "\"held_s\":0.00,\"last_hold\":\"\",\"swaps\":0,\"gen_samples\":0,\"gen_cold\":0,\"gen_probes\":0,"
        "\"ignored_late\":0,\"ignored_bp\":0,\"real_cpu_ms\":0.000,\"real_gpu_ms\":0.000,\"ceiling\":15,"
        "\"trips_late\":0,\"trips_backed_up\":0,\"trips_behind\":0,\"place_camera\":0,\"place_object\":0,"
        "\"place_neighbour\":0,\"place_unchanged\":0,\"skip_unplaced\":0,\"rp_older\":0,\"pz_scale\":1.0000,"
        "\"cam_angle_deg\":180.000,\"cam_shift\":0.0,\"clamped\":0,\"guessed\":0,\"verdict_ok\":0,\"rejected\":0,"
        "\"reject_why\":\"\",\"noplan_why\":\"\",\"rp_ms\":[0.000,0.000,0.000],\"rp_zn\":0,\"reprojected\":0,"
        "\"reproject_fallback\":0,\"reproject\":0,\"np\":[0,0,0,0],\"end_ahead\":0,\"end_bp\":0,\"end_phase\":0";
    EXPECT_EQ(std::string(buf), want);
    EXPECT_EQ(n, static_cast<int>(want.size()));
    char small[16];
    // The return value is the count written without the terminator, 16 - 1 = 15, and not the full
    // length that snprintf would report.
    EXPECT_EQ(gl_renderer_frame_gen_json(small, sizeof small), 15) << "cut to the buffer";
    EXPECT_EQ(std::string(small), want.substr(0, 15));
}

}  // namespace
