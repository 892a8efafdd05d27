/*
 * Runs both controllers on a simulated clock, with no real rendering or waiting. VblankRig and
 * RtRig build samples from a chosen load and feed them until a window closes, and the tests then
 * read the level, the reason text and the counters straight from the record. The expected numbers
 * rest on the default parameters, so a change to those defaults has to be carried over here. Some
 * tests also write record fields directly to set up a situation that would take long to reach.
 */
#include "runtime/enhance/dynamic_resolution.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The guest period at 60 Hz; the rigs state loads as a fraction of it.
constexpr double k_period = 1.0 / 60.0;

// Drives the vblank controller with whole windows of a given load on a simulated clock.
struct VblankRig {
    DynresController c{};
    // Starts well above zero, so the deadlines zeroed by init already lie in the past.
    double now = 100.0;

    VblankRig(int floor, int ceiling, int start) { dynres_init(&c, nullptr, floor, ceiling, start); }

    // One frame; returns the level.
    int frame(double load, bool late) {
        // A late frame takes 1.2 periods: above the late factor of 1.1, yet far below the gap
        // factor of 4, which would drop the window.
        const double interval = late ? k_period * 1.2 : k_period;
        now += interval;
        const DynresSample s{k_period, interval, load * k_period, 0};
        return dynres_sample(&c, now, &s);
    }
    // Frames until a window closes (30 at 60 Hz), the first `late` of them late.
    void window(double load, int late) {
        // Watches the window counter instead of counting frames, because a frame that carries out
        // an up step is not added to the window. The cap ends the loop when a hold or a forced
        // level keeps windows from closing.
        const u64 before = c.windows;
        for (int i = 0; c.windows == before && i < 1000; ++i) frame(load, i < late);
    }
    std::string reason() const { return c.last_reason ? c.last_reason : ""; }
};

TEST(DynresController, InitClampsItsRange) {
    // The cases cover a range outside 1..32, a floor above the ceiling, where the ceiling wins,
    // and a start above the ceiling.
    struct Case {
        int floor, ceiling, start, want_floor, want_ceiling, want_level;
    } cases[] = {{0, 40, 0, 1, 32, 1}, {5, 3, 1, 3, 3, 3}, {2, 8, 20, 2, 8, 8}};
    for (const Case& k : cases) {
        DynresController c{};
        EXPECT_STREQ(dynres_init(&c, nullptr, k.floor, k.ceiling, k.start), "start");
        EXPECT_EQ(c.floor, k.want_floor);
        EXPECT_EQ(c.ceiling, k.want_ceiling);
        EXPECT_EQ(c.level, k.want_level);
        EXPECT_DOUBLE_EQ(c.prev_load, -1.0);
        EXPECT_DOUBLE_EQ(c.up_at[5], -1e9);
        EXPECT_DOUBLE_EQ(c.relapse_block[7], 10.0);
        EXPECT_DOUBLE_EQ(c.unbound_block, 30.0);
        EXPECT_DOUBLE_EQ(c.step_cost_s, 0.004);
        DynrtController r{};
        EXPECT_STREQ(dynrt_init(&r, nullptr, k.floor, k.ceiling, k.start), "start");
        EXPECT_EQ(r.floor, k.want_floor);
        EXPECT_EQ(r.ceiling, k.want_ceiling);
        EXPECT_EQ(r.level, k.want_level);
        EXPECT_EQ(r.descent_armed, 1);
        EXPECT_DOUBLE_EQ(r.scaled_share, 0.8);
    }
}

TEST(DynresController, ForcedLevelIgnoresSamples) {
    VblankRig r(1, 8, 6);
    EXPECT_EQ(dynres_force(&r.c, 12), 8);
    EXPECT_STREQ(r.c.last_reason, "forced");
    // A forced controller must return before it writes anything, so the whole record is compared
    // byte by byte after 200 late and nearly full frames.
    DynresController before = r.c;
    for (int i = 0; i < 200; ++i) EXPECT_EQ(r.frame(0.99, true), 8);
    EXPECT_EQ(std::memcmp(&before, &r.c, sizeof before), 0);
    // Release keeps the forced level and does not go back to the 6 from before.
    EXPECT_EQ(dynres_force(&r.c, 0), 8);
    EXPECT_STREQ(r.c.last_reason, "force released");
    EXPECT_EQ(r.c.forced, 0);
}

// Busy windows step down to the highest level predicted under the target, spaced by 2 s unless
// enough frames were late.
TEST(DynresController, BusyWindowsStepDown) {
    {
        VblankRig r(1, 8, 4);
        r.window(0.95, 2);
        EXPECT_EQ(r.c.level, 3);  // 0.95 x (0.6 x 9/16 + 0.4) = 0.70
        EXPECT_EQ(r.reason(), "busy with late frames");
        EXPECT_EQ(r.c.downs, 1u);
    }
    {
        VblankRig r(1, 8, 4);
        // Load 0.93 without late frames is not enough in the first window, as there is no earlier
        // load to pair it with; the second window makes two above 0.92.
        r.window(0.93, 0);
        EXPECT_EQ(r.c.level, 4);
        r.window(0.93, 0);
        EXPECT_EQ(r.c.level, 3);
        EXPECT_EQ(r.reason(), "busy for two windows");
    }
    // One second after the last down step the 2 s spacing holds the level, after 2.5 s it no
    // longer does, and six late frames override it.
    struct Case {
        int late;
        double since_down;
        int want_level;
    } cases[] = {{2, 1.0, 4}, {2, 2.5, 3}, {6, 1.0, 3}};
    for (const Case& k : cases) {
        VblankRig r(1, 8, 4);
        r.c.last_down_s = r.now + 0.5 - k.since_down;  // the window closes 0.5 s later
        r.window(0.95, k.late);
        EXPECT_EQ(r.c.level, k.want_level) << k.late << " late, " << k.since_down << " s";
    }
}

// A down step that did not lower the load is undone after a second and blocks down steps for
// 30 s, doubling while it repeats within 300 s of the last one.
TEST(DynresController, UnboundDownStepsAreUndoneAndBlocked) {
    // The rig reports load 0.95 whatever the level is, which is how a cost that does not depend on
    // resolution looks to the controller.
    VblankRig r(1, 8, 4);
    std::vector<double> blocks;
    int undos_seen = 0;
    for (int w = 0; w < 6000 && blocks.size() < 6; ++w) {
        const std::string was = r.reason();
        r.window(0.95, 2);
        // Comparing with the reason before the window catches each failure once, at the moment it
        // is reported, when the time left on the block equals its full length.
        if (r.reason() == "down step did not lower the load (not resolution-bound)" && was != r.reason()) {
            blocks.push_back(r.c.down_blocked_until - r.now);
            EXPECT_EQ(r.c.level, 3);
            EXPECT_DOUBLE_EQ(r.c.undo_at, r.now + 1.0);
        }
        if (r.reason() == "undo" && was != "undo") {
            ++undos_seen;
            EXPECT_EQ(r.c.level, 4);
        }
    }
    ASSERT_EQ(blocks.size(), 6u);
    const double want[] = {30, 60, 120, 240, 480, 30};  // the 480 s block outlasts the 300 s memory
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(blocks[i], want[i], 1e-6) << i;
    // The loop stops as soon as the sixth block appears, before its undo is due, so five undos are
    // enough.
    EXPECT_GE(undos_seen, 5);
    EXPECT_EQ(r.c.undos, static_cast<u64>(undos_seen));
}

// Leaving a level soon after stepping up to it blocks re-entry 10, 20, 40 ... 160 s; a minute
// spent there clears that memory.
TEST(DynresController, RelapsesBlockReentry) {
    VblankRig r(1, 3, 2);
    auto climb = [&] {
        // Goes frame by frame, since the up step lands inside a window. The generous limit leaves
        // room to wait out a 160 s block and then gather headroom.
        for (int i = 0; i < 200000 && r.c.level < 3; ++i) r.frame(0.1, false);
        ASSERT_EQ(r.c.level, 3);
        EXPECT_EQ(r.reason(), "headroom");
    };
    auto leave = [&] {
        // The up step has to be judged first, so the down step comes about two windows after
        // arrival, well within the 10 s that make it a relapse.
        for (int w = 0; w < 20 && r.c.level == 3; ++w) r.window(0.95, 2);
        EXPECT_LT(r.c.level, 3);
        return dynres_up_blocked_s(&r.c, 3, r.now);
    };
    // Doubling stops at the 160 s maximum, so the last value repeats.
    const double want[] = {10, 20, 40, 80, 160, 160};
    for (int i = 0; i < 6; ++i) {
        climb();
        EXPECT_NEAR(leave(), want[i], 1e-6) << i;
        EXPECT_EQ(r.c.relapses, static_cast<u64>(i + 1));
    }
    climb();
    for (int w = 0; w < 130; ++w) r.window(0.1, 0);  // 65 s at the ceiling
    EXPECT_EQ(r.c.level, 3);
    EXPECT_DOUBLE_EQ(r.c.relapse_block[3], 10.0);
    EXPECT_DOUBLE_EQ(leave(), 0.0);  // left after a minute: not a relapse
    climb();
    // The minute at the ceiling also reset the block length, so the next relapse starts from 10 s
    // again, not from 160.
    EXPECT_NEAR(leave(), 10.0, 1e-6);
}

TEST(DynresController, HoldsGapsAndStepCost) {
    VblankRig r(1, 8, 4);
    // Leaves a partial window behind, so that the hold has something to drop and count.
    for (int i = 0; i < 10; ++i) r.frame(0.5, false);
    dynres_hold(&r.c, r.now, 2.0);
    EXPECT_EQ(r.c.held_windows, 1u);
    EXPECT_EQ(r.c.win_frames, 0);
    EXPECT_DOUBLE_EQ(r.c.hold_until, r.now + 2.0);
    dynres_hold(&r.c, r.now, -5.0);  // never shortens
    EXPECT_DOUBLE_EQ(r.c.hold_until, r.now + 2.0);

    const DynresSample gap{k_period, k_period * 5.0, 0.001, 0};
    // Moves past the 2 s hold; a sample inside it would be dropped before the gap test is reached.
    r.now += 3.0;
    dynres_sample(&r.c, r.now, &gap);
    EXPECT_EQ(r.reason(), "gap");
    EXPECT_DOUBLE_EQ(r.c.hold_until, r.now + 1.0);

    dynres_note_step_cost(&r.c, 0.0);
    EXPECT_DOUBLE_EQ(r.c.step_cost_s, 0.004);
    dynres_note_step_cost(&r.c, 0.014);
    EXPECT_NEAR(r.c.step_cost_s, 0.007, 1e-12);
    // Level 32 is the last valid index, while 33 and -1 lie just outside the arrays and must read
    // as not blocked.
    r.c.up_blocked_until[32] = r.now + 4.0;
    EXPECT_DOUBLE_EQ(dynres_up_blocked_s(&r.c, 32, r.now), 4.0);
    EXPECT_DOUBLE_EQ(dynres_up_blocked_s(&r.c, 33, r.now), 0.0);
    EXPECT_DOUBLE_EQ(dynres_up_blocked_s(&r.c, -1, r.now), 0.0);
    EXPECT_DOUBLE_EQ(dynres_predict(0.5, 2, 4, 0.6), 0.5 * (0.6 * 4 + 0.4));
    EXPECT_DOUBLE_EQ(dynres_predict(0.5, 0, 4, 0.6), 0.5);
}

// Drives the render-thread controller with windows of fixed cost and backpressure.
struct RtRig {
    DynrtController c{};
    double now = 50.0;

    RtRig(int floor, int ceiling, int start, bool armed) {
        dynrt_init(&c, nullptr, floor, ceiling, start);
        // Init arms the fast descent by default; clearing it lets a test see the one-level steps
        // alone.
        if (!armed) c.descent_armed = 0;
    }
    // A window of 15 vblanks (0.25 s): render cost `load` per frame, backpressure share `bp`.
    void window(double load, double bp, int frames_per_15 = 15, double interval_factor = 1.0) {
        const u64 before = c.windows;
        for (int i = 0; c.windows == before && i < 1000; ++i) {
            const double interval = k_period * interval_factor;
            now += interval;
            // The first frames_per_15 vblanks draw one frame and the rest draw none, which is how
            // a thin window is made.
            const int frames = i < frames_per_15 ? 1 : 0;
            // The stall is a fraction of the interval, so the controller's bp_share comes out
            // equal to `bp`.
            const DynrtSample s{k_period, interval, frames, frames ? load * k_period : 0.0, bp * interval, 0, 0.0};
            dynrt_sample(&c, now, &s);
        }
    }
    std::string reason() const { return c.last_reason ? c.last_reason : ""; }
};

TEST(DynrtController, OverBudgetSteps) {
    struct Case {
        const char* what;
        bool armed;
        double load, bp;
        int windows, want_level;
        const char* want_reason;
    } cases[] = {
        {"queue full", false, 0.5, 0.2, 1, 2, "queue full (render thread behind)"},
        {"queue full while armed, first window", true, 0.5, 0.2, 1, 2, "queue full (render thread behind)"},
        {"over the interval", false, 2.5, 0.0, 1, 2, "render cost over the interval"},
        {"armed 1.2 fits one level", true, 1.2, 0.0, 1, 2, "render cost over the interval"},
        {"armed 2.5 descends to the floor", true, 2.5, 0.0, 1, 1, "fast descent (predicted from area)"},
        {"over budget, one window", false, 0.9, 0.0, 1, 3, "start"},
        {"over budget, two windows", false, 0.9, 0.0, 2, 2, "render cost over budget"},
    };
    for (const Case& k : cases) {
        RtRig r(1, 8, 3, k.armed);
        // Stops once the level moves; a further window would only wait for the verdict on that
        // step.
        for (int w = 0; w < k.windows && r.c.level == 3; ++w) r.window(k.load, k.bp);
        EXPECT_EQ(r.c.level, k.want_level) << k.what;
        EXPECT_EQ(r.reason(), k.want_reason) << k.what;
        EXPECT_EQ(r.c.over, 1) << k.what;
    }
    RtRig floor(3, 8, 3, false);
    floor.window(2.0, 0.0);
    EXPECT_EQ(floor.reason(), "over budget at the floor");
    EXPECT_EQ(floor.c.level, 3);
}

TEST(DynrtController, DescentTargetSearch) {
    RtRig r(1, 8, 3, true);
    EXPECT_EQ(dynrt_descent_target(&r.c, 1.2, 3), 2);
    EXPECT_EQ(dynrt_descent_target(&r.c, 2.5, 3), 1);
    // At level 7 the load is 49/64 = 0.77, just under the 0.78 target, so one level is enough.
    EXPECT_EQ(dynrt_descent_target(&r.c, 1.0, 8), 7);
    EXPECT_EQ(dynrt_descent_target(&r.c, 4.0, 8), 3);  // 9/64 x 4 = 0.56
    EXPECT_EQ(dynrt_descent_target(&r.c, 9.0, 1), 1);
    dynrt_arm_descent(&r.c);
    EXPECT_EQ(r.c.descent_armed, 1);
    EXPECT_DOUBLE_EQ(r.c.descent_deadline, 0.0);
    // With a descent window of zero, arming must leave the flag as it was.
    r.c.params.descent_window_s = 0.0;
    r.c.descent_armed = 0;
    dynrt_arm_descent(&r.c);
    EXPECT_EQ(r.c.descent_armed, 0);
}

TEST(DynrtController, GuestBoundAndThinWindowsTakeNoStep) {
    RtRig g(1, 8, 4, false);
    // Intervals 10% too long exceed the 3% allowed, and the render thread uses only 0.3 of a
    // period with no backpressure.
    g.window(0.3, 0.0, 15, 1.1);  // the guest is slower than the vblank; the render thread idles
    EXPECT_EQ(g.reason(), "guest-bound (no step)");
    EXPECT_EQ(g.c.guest_bound, 1);
    EXPECT_EQ(g.c.level, 4);
    // Being guest-bound rules out a down step but still lets headroom grow.
    EXPECT_GT(g.c.headroom_s, 0.0);

    RtRig t(1, 8, 4, false);
    t.window(0.9, 0.0);
    t.window(0.9, 0.0);
    ASSERT_EQ(t.c.level, 3);
    ASSERT_EQ(t.c.pending, 1);
    const u64 windows = t.c.windows;
    // Five frames are fewer than half of 15 vblanks, so the window is counted as thin and the
    // verdict on the earlier down step is abandoned.
    t.window(0.9, 0.0, 5);  // 5 frames over 15 vblanks
    EXPECT_EQ(t.c.windows, windows + 1);
    EXPECT_EQ(t.c.thin_windows, 1u);
    EXPECT_EQ(t.c.pending, 0);
    EXPECT_EQ(t.c.level, 3);
}

// Two down steps in a row that did not lower the cost: the level goes back up and down steps
// are blocked; a single strike expires.
TEST(DynrtController, StrikesUndoDownSteps) {
    RtRig r(1, 8, 4, false);
    std::vector<std::string> reasons;
    // At a constant 0.95 the step comes in the second window and its verdict in the fourth. The
    // fourth window is over budget too, so the next step follows in the fifth and fails in the
    // seventh, well before the 2 s strike expiry.
    for (int w = 0; w < 12 && reasons.size() < 4; ++w) {
        r.window(0.95, 0.0);
        if (r.reason() != "start" && (reasons.empty() || reasons.back() != r.reason())) reasons.push_back(r.reason());
    }
    ASSERT_EQ(reasons.size(), 4u);
    EXPECT_EQ(reasons[0], "render cost over budget");
    EXPECT_EQ(reasons[1], "down step removed less than predicted (one strike)");
    EXPECT_EQ(reasons[2], "render cost over budget");
    EXPECT_EQ(reasons[3], "two down steps did not lower the cost: undone, down steps blocked");
    EXPECT_EQ(r.c.level, 4);
    EXPECT_EQ(r.c.undos, 1u);
    EXPECT_NEAR(r.c.down_blocked_until - r.now, 20.0, 1e-9);
    // Two such windows caused a step at the start of this test, so an unchanged level shows that
    // the block works.
    r.window(0.95, 0.0);
    r.window(0.95, 0.0);
    EXPECT_EQ(r.c.level, 4);  // blocked

    RtRig e(1, 8, 4, false);
    e.c.strike = 1;
    e.c.strike_s = e.now;
    e.window(0.5, 0.0);  // no over-budget
    EXPECT_EQ(e.c.strike, 1);
    // Together with the window before, this makes 2.25 s, just past the 2 s after which a strike
    // expires. Load 0.5 at level 4 is too low for a down step and predicts 0.725 at level 5, too
    // much for an up step.
    for (int w = 0; w < 8; ++w) e.window(0.5, 0.0);
    EXPECT_EQ(e.c.strike, 0);
}

TEST(DynrtController, HeadroomStepsUp) {
    RtRig r(1, 8, 2, true);
    int w = 0;
    for (; w < 100 && r.c.level == 2; ++w) r.window(0.2, 0.0);
    EXPECT_EQ(r.c.level, 3);
    EXPECT_EQ(r.reason(), "headroom");
    EXPECT_EQ(w, 12);  // 3 s of headroom in 0.25 s windows
    // Only 3 s of the 6 s descent window have passed, so it is the up step itself that ended the
    // arming.
    EXPECT_EQ(r.c.descent_armed, 0);
    EXPECT_DOUBLE_EQ(r.c.up_at[3], r.c.last_change_s);
}

}  // namespace
