// Frame generation's timing arithmetic on a clock of the tests' own: the slot search and the
// plan at their edges, the due-time cadence, the phase's end, the breaker's doubling and reset,
// the ceiling's climb, the estimator's cold samples and probes, the guest cadence, and the
// planning step's brakes and no-plan verdicts.
#include "runtime/enhance/frame_gen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the pure timing functions, which keep no state between calls. The tables build on one
// another: the slot count fixes the planning rate, and that rate fixes how many frames a plan can
// hold.
TEST(FrameGenTiming, SlotsPlanStepDueAndPhase) {
    struct SlotCase {
        double flip_s, hz;
        int slots;
    };
    // The product of interval and rate goes to the nearest whole slot and stops at 64: 1/30 s at
    // 144 Hz is 4.8 and gives 5, while 10000 Hz would give 333. A zero or negative input gives no
    // slots.
    const SlotCase slots[] = {
        {1.0 / 30, 60, 2},      {1.0 / 60, 60, 1},         {1.0 / 30, 0, 0},  {0, 144, 0},
        {1.0 / 30, 10000, 64},  {2 / 59.94, 144, 5},       {1.0 / 30, 144, 5}, {-1, 60, 0},
    };
    for (const SlotCase& c : slots) EXPECT_EQ(fg_slots(c.flip_s, c.hz), c.slots) << c.flip_s << " s at " << c.hz;
    // Five slots in 1/30 s make 150 Hz, slightly above the panel, so that whole slots fill the
    // interval.
    EXPECT_DOUBLE_EQ(fg_plan_hz(1.0 / 30, 144), 150.0);
    EXPECT_DOUBLE_EQ(fg_plan_hz(0, 144), 144.0) << "an unusable interval plans at the panel's rate";
    EXPECT_DOUBLE_EQ(fg_plan_hz(1.0 / 30, 10000), 64 * 30.0);

    struct PlanCase {
        double flip_s, plan_hz, real_s, gen_s;
        int cap, n;
        const char* what;
    };
    const double f = 1.0 / 30;
    // The share of 0.85 leaves 28.3 ms of a 33.3 ms interval. After a 1 ms real frame, 27.3 ms
    // holds two frames of 10 ms, while frames of 1 ms are limited by the five slots less one. A
    // real frame of 30 ms leaves nothing. Without an estimate, a real frame taking 0.7 of the
    // share leaves 0.3, below the third a probe needs.
    const PlanCase plans[] = {
        {f, 150, 0.001, 0.001, 15, 4, "a cheap frame: every slot but the real one"},
        {f, 150, 0.001, 0.001, 2, 2, "the ceiling caps"},
        {1.0 / 60, 60, 0.001, 0.001, 15, 0, "one slot: nothing to generate"},
        {f, 150, 0.03, 0.001, 15, 0, "no room after the real frame"},
        {f, 150, 0.001, 0.0, 15, 1, "no estimate, room for a probe"},
        {f, 150, 0.85 * f * 0.7, 0.0, 15, 0, "no estimate, under a third of the share free"},
        {f, 150, 0.001, 0.01, 15, 2, "the room holds two"},
        {f, 0, 0.001, 0.001, 15, 0, "no rate"},
        {f, 150, 0.001, 0.001, 0, 0, "no cap"},
        {0, 150, 0.001, 0.001, 15, 0, "no interval"},
    };
    for (const PlanCase& c : plans)
        EXPECT_EQ(fg_plan(c.flip_s, c.plan_hz, c.real_s, c.gen_s, 0.85, c.cap), c.n) << c.what;

    // A known rate sets the step directly. At rate 0 the interval is split among the generated
    // frames and the real one, so four generated frames give f / 5.
    EXPECT_DOUBLE_EQ(fg_step_s(f, 144, 4), 1.0 / 144);
    EXPECT_DOUBLE_EQ(fg_step_s(f, 0, 4), f / 5);
    EXPECT_DOUBLE_EQ(fg_step_s(f, 0, 0), f);
    EXPECT_DOUBLE_EQ(fg_step_s(-1, 0, 0), 0.0);

    // Arguments are the previous due time, now and the step. From 4800 the lateness is 200, under
    // half of 1000, so the step is added to the old due time; from 4500 it is 500 and the cadence
    // restarts.
    EXPECT_EQ(fg_next_due(0, 5000, 1000), 6000u) << "no due time yet";
    EXPECT_EQ(fg_next_due(4800, 5000, 1000), 5800u) << "a little late keeps the cadence";
    EXPECT_EQ(fg_next_due(4500, 5000, 1000), 6000u) << "exactly half a step late restarts from now";
    EXPECT_EQ(fg_next_due(6000, 5000, 1000), 6000u) << "early: from now";

    EXPECT_DOUBLE_EQ(fg_clock_phase(0, 25, 100), 0.25);
    // The first two values are added and divided by the third: 985 / 1000 is close enough to the
    // end to count as finished. A zero interval gives 0 instead of dividing by it.
    EXPECT_EQ(fg_clock_phase(960, 25, 1000), 0.0) << "phase 0.985 ends the interval";
    EXPECT_EQ(fg_clock_phase(10, 10, 0), 0.0);
    EXPECT_NEAR(fg_clock_phase(1ull << 63, 0, ~0ull), 0.5, 1e-12) << "values above 2^63 are unsigned";
}

TEST(FrameGenTiming, BreakerCeilingEstimatorAndPace) {
    FgBreaker b;
    fg_breaker_init(&b, 0.5, 8, 2);
    EXPECT_TRUE(fg_breaker_open(&b, 0));
    EXPECT_DOUBLE_EQ(fg_breaker_trip(&b, 0.0, "a"), 0.5);
    EXPECT_FALSE(fg_breaker_open(&b, 0.49));
    EXPECT_DOUBLE_EQ(fg_breaker_trip(&b, 0.2, "b"), 0.5) << "while blocked: only counted, returns the end";
    EXPECT_DOUBLE_EQ(b.backoff, 0.5);
    // The block from the first trip ended at 0.5, so this one counts in full and doubles the
    // back-off. The trip at 0.2 fell inside the block and left it alone.
    EXPECT_DOUBLE_EQ(fg_breaker_trip(&b, 0.6, "c"), 1.0);
    EXPECT_DOUBLE_EQ(fg_breaker_trip(&b, 3.0, "d"), 2.0);
    EXPECT_DOUBLE_EQ(fg_breaker_trip(&b, 20.0, "e"), 0.5) << "a quiet window resets the back-off";
    // Five trips include the one made while blocked, and the reason is that of the latest.
    EXPECT_EQ(b.trips, 5u);
    EXPECT_STREQ(b.reason, "e");
    for (double t = 21; t < 40; t += 1.0) fg_breaker_trip(&b, t, "x");
    EXPECT_LE(b.backoff, 8.0) << "the back-off stops at its maximum";

    FgCeiling c;
    fg_ceiling_init(&c, 15, 2);
    EXPECT_EQ(fg_ceiling_get(&c, 0), 15);
    fg_ceiling_trip(&c, 0, 1);
    EXPECT_EQ(fg_ceiling_get(&c, 1), 15) << "a count of 0 failed nothing";
    // One below a failed count of 1 would be 0, but the ceiling stops at 1 so that it can climb
    // again. Seven seconds later three full steps of 2 s have passed, giving 1 + 3 = 4.
    fg_ceiling_trip(&c, 1, 10);
    EXPECT_EQ(fg_ceiling_get(&c, 10), 1);
    EXPECT_EQ(fg_ceiling_get(&c, 11.9), 1);
    EXPECT_EQ(fg_ceiling_get(&c, 12), 2);
    EXPECT_EQ(fg_ceiling_get(&c, 17), 4) << "one step per 2 s of quiet";
    EXPECT_EQ(fg_ceiling_get(&c, 1000), 15);
    fg_ceiling_trip(&c, 5, 1000);
    EXPECT_EQ(fg_ceiling_get(&c, 1000), 4) << "one below the count that failed";

    FgCostEstimator e;
    fg_cost_init(&e, 2, 16);
    // Cold requests do not add up: 3 followed by 1 still skips three samples, and the smaller
    // request does not shorten the larger.
    fg_cost_cold(&e, 3);
    fg_cost_cold(&e, 1);
    for (int i = 0; i < 3; ++i) fg_cost_add(&e, 0.004, 0.01);
    EXPECT_EQ(e.skipped, 3u);
    EXPECT_EQ(e.samples, 0u);
    EXPECT_EQ(fg_cost_estimate(&e, 0, 0.01), 0.0);
    fg_cost_add(&e, 0.0, 0.01);
    EXPECT_EQ(e.samples, 0u) << "a sample of 0 is no sample";
    fg_cost_add(&e, 0.02, 0.01);
    // This first query over budget starts the probe clock. A later result of 0 means no estimate,
    // which fg_plan answers with a single probe frame if there is room.
    EXPECT_DOUBLE_EQ(fg_cost_estimate(&e, 0, 0.01), 0.02) << "over budget from 0 s";
    EXPECT_DOUBLE_EQ(fg_cost_estimate(&e, 1.9, 0.01), 0.02);
    EXPECT_EQ(fg_cost_estimate(&e, 2.0, 0.01), 0.0) << "a probe after 2 s";
    EXPECT_EQ(e.probes, 1u);
    fg_cost_add(&e, 0.03, 0.01);
    EXPECT_DOUBLE_EQ(e.estimate, 0.03) << "the probe's sample replaces the estimate";
    // The probe was still over the 0.01 budget, so the wait before the next one doubles from 2 s
    // to 4 s.
    EXPECT_DOUBLE_EQ(e.probe_s, 4.0);
    EXPECT_DOUBLE_EQ(fg_cost_estimate(&e, 5.9, 0.01), 0.03);
    EXPECT_EQ(fg_cost_estimate(&e, 6.0, 0.01), 0.0) << "the next probe 4 s after the first";
    fg_cost_add(&e, 0.005, 0.01);
    EXPECT_DOUBLE_EQ(e.probe_s, 2.0) << "a probe within budget resets the interval";
    EXPECT_DOUBLE_EQ(fg_cost_estimate(&e, 7, 0.01), 0.005);
    e.clamp_outliers = 1;
    fg_cost_add(&e, 1.0, 0.01);
    // The sample of 1.0 is cut to 4 * 0.005 = 0.02 before it is blended in, so the estimate rises
    // to 0.008 and not to about 0.2.
    EXPECT_DOUBLE_EQ(e.estimate, 0.8 * 0.005 + 0.2 * 0.02) << "an outlier counts as four times the estimate";

    FgPace p{};
    const double period = 1.0 / 30;
    EXPECT_FALSE(fg_pace_note(&p, 0, 0, 0)) << "no period";
    EXPECT_FALSE(fg_pace_note(&p, 1.0, period, 2 * period));
    EXPECT_FALSE(fg_pace_note(&p, 1.0 + period, period, 2 * period));
    // Two arrivals on time set the expectation to 1.0 plus two periods. This one comes 2.5 periods
    // after that, beyond the tolerance of 2.
    EXPECT_TRUE(fg_pace_note(&p, 1.0 + 2 * period + 2.5 * period, period, 2 * period)) << "2.5 periods late";
    const double next = p.next_expected;
    EXPECT_FALSE(fg_pace_note(&p, next - 1.5 * period, period, 2 * period)) << "early by more than a period";
    // Now is next - 1.5 periods, and one period added to it gives next - 0.5.
    EXPECT_DOUBLE_EQ(p.next_expected, next - 0.5 * period) << "restarts the cadence from now";
}

// The planning step with its inputs at a 30 Hz guest on a 144 Hz panel.
struct PlanFixture {
    FgPlanner p{};
    FgPlanInput in{};
    PlanFixture() {
        fg_planner_init(&p);
        in.now_ns = 10'000'000'000ull;
        in.flip_vb = 2;
        in.guest_hz = 59.94;
        in.refresh_hz = 144;
        in.real_cost_s = 0.002;
        in.swap_cost_s = 0.0005;
        in.list_why = "";
    }
    FgPlanResult step() { return fg_plan_step(&p, &in); }
};

TEST(FrameGenTiming, PlanningStepBrakesAndVerdicts) {
    PlanFixture f;
    FgPlanResult r = f.step();
    EXPECT_EQ(r.n, 1) << "no estimate yet: one probe frame";
    EXPECT_EQ(f.p.slots, 5);
    // One sample is a pair of times in nanoseconds, so a count of 1 covers both numbers. The
    // larger, 1.5 ms, is what gets published and totalled.
    const u64 samples[] = {1'000'000, 1'500'000};
    f.in.gpu_samples = samples;
    f.in.gpu_sample_count = 1;
    r = f.step();
    EXPECT_EQ(r.n, 4) << "a measured cheap frame: every slot but the real one";
    EXPECT_NEAR(fg_cost_published(), 0.0015, 1e-12) << "the larger of CPU and GPU time";
    u64 count = 0, total = 0;
    fg_cost_measured(&count, &total);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(total, 1'500'000u);
    // No new sample from here on; the estimate already learned keeps serving the later steps.
    f.in.gpu_sample_count = 0;

    f.in.list_why = "older list invalid";
    r = f.step();
    EXPECT_EQ(r.n, 0);
    EXPECT_EQ(r.np_kind, -1);
    f.in.list_why = "";
    EXPECT_EQ(f.step().n, 4);

    // A late guest while generating trips the breaker: the next flip is the breaker's.
    f.in.late = 1;
    f.in.recently_generated = 1;
    r = f.step();
    EXPECT_EQ(r.n, 0);
    EXPECT_EQ(r.np_kind, k_fg_np_breaker);
    EXPECT_EQ(f.p.trips_late, 1u);
    EXPECT_STREQ(f.p.brk.reason, "guest late");
    EXPECT_EQ(f.p.ceil.current, 3) << "one below the count that ran";
    f.in.late = 0;
    // The block is over, but the ceiling has not yet climbed, so the next plan gives 3 instead of
    // 4.
    f.in.now_ns += 600'000'000;  // past the 0.5 s back-off

    // A late guest with nothing generated recently is ignored.
    f.in.late = 1;
    f.in.recently_generated = 0;
    r = f.step();
    EXPECT_EQ(f.p.ignored_late, 1u);
    EXPECT_EQ(r.n, 3);
    f.in.late = 0;

    // Waits of the emulation thread: more than a quarter of the interval trips when generating.
    f.in.wait_total_ns += 1'000'000;
    f.step();
    EXPECT_EQ(f.p.ignored_bp, 1u) << "a small wait only counts";
    f.in.wait_total_ns += 20'000'000;
    f.in.recently_generated = 1;
    f.in.now_ns += 10'000'000'000ull;
    r = f.step();
    EXPECT_EQ(f.p.trips_backed_up, 1u);
    EXPECT_EQ(r.np_kind, k_fg_np_breaker);
    // Moves past the block just set, so that the next verdict is the stale present and not the
    // breaker's.
    f.in.now_ns += 10'000'000'000ull;

    // Behind: the present is stale; while generating the ceiling drops too.
    f.in.behind = 1;
    r = f.step();
    EXPECT_EQ(r.np_kind, k_fg_np_stale);
    EXPECT_EQ(r.stale, 1);
    EXPECT_EQ(f.p.trips_behind, 1u);
    f.in.behind = 0;

    // A hold in place: held; the reason becomes the last hold.
    f.in.hold_reason = "dynres stepped down";
    // One nanosecond ahead is enough, since the clock does not move between these steps.
    f.in.hold_deadline_ns = f.in.now_ns + 1;
    r = f.step();
    EXPECT_EQ(r.np_kind, k_fg_np_held);
    EXPECT_EQ(r.stale, 0);
    EXPECT_STREQ(f.p.last_hold, "dynres stepped down");
    f.in.hold_reason = nullptr;

    // Forced: every slot but one, whatever the brakes say.
    f.in.forced = 1;
    f.in.behind = 1;
    EXPECT_EQ(f.step().n, 4);
    f.in.forced = 0;
    f.in.behind = 0;
    f.in.hold_deadline_ns = 0;

    // No room after an expensive real frame.
    f.in.real_cost_s = 0.02;
    r = f.step();
    EXPECT_EQ(r.np_kind, k_fg_np_room);
    // The 1 stands for the earlier step refused over its older list, whose kind was -1.
    EXPECT_EQ(f.p.np[k_fg_np_breaker] + f.p.np[k_fg_np_stale] + f.p.np[k_fg_np_held] + f.p.np[k_fg_np_room] + 1,
              f.p.not_planned) << "every no-plan but the list's has its counter";

    // A method change sets the breaker up for reprojection, which clears its trips.
    f.in.method = 1;
    // The real frame is cheap again, so the step is not refused for lack of room while the new
    // method takes effect.
    f.in.real_cost_s = 0.002;
    f.step();
    EXPECT_EQ(f.p.brk.trips, 0u);
    EXPECT_DOUBLE_EQ(f.p.brk.initial_s, 0.1);
    EXPECT_EQ(f.p.cost.clamp_outliers, 1);
}

}  // namespace
