// Pass planning arithmetic: phases from the present schedule, the budget, the cost tracker,
// image selection and generation slots.
#include "runtime/enhance/render_pass_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// With no measured cost, no budget limit and the most passes allowed, the result depends on the
// schedule alone. The slots from tick 4,000 on are 4,000, 4,250, 4,500, 4,750 and 5,000, so the
// tests below change one field at a time and compare with the same three phases.
RenderPassPlanInput quarter_steps() {
    // Guest frame of 1,000 ticks from tick 4,000; a present every 250 ticks, the next one due
    // exactly at the frame start.
    return RenderPassPlanInput{4000.0, 250.0, 4000.0, 1000.0, 0.0, -1.0, 16};
}

// The buffer holds the 16 phases a plan can have at most. The returned count cuts it to length, so
// a plan of nothing becomes an empty vector.
std::vector<i32> plan(const RenderPassPlanInput& in, u32* wanted = nullptr) {
    i32 alphas[16] = {};
    const int n = render_pass_plan_phases(&in, alphas, wanted);
    return std::vector<i32>(alphas, alphas + n);
}

TEST(RenderPassPlan, PhasesFollowTheScheduleWithinTheInterval) {
    u32 wanted = 0;
    // Phase 0 (tick 4,000) and phase 1 (tick 5,000) are not counted. Tick 4,250 is 250 / 1,000 of
    // the frame, and 0.25 * 65,536 = 16,384.
    EXPECT_EQ(plan(quarter_steps(), &wanted), (std::vector<i32>{16384, 32768, 49152}));
    EXPECT_EQ(wanted, 3u);

    // A slot long past is moved to the first one after the frame start.
    RenderPassPlanInput late = quarter_steps();
    // Ten whole periods back is tick 1,500, on the same grid of slots, so the phases must come out
    // unchanged.
    late.next_present = 4000.0 - 10 * 250.0;
    EXPECT_EQ(plan(late), (std::vector<i32>{16384, 32768, 49152}));

    // Slots stepped in floating point that land on the frame end belong to the next interval.
    EXPECT_EQ(plan(RenderPassPlanInput{0.0, 1000.0 / 6.0, 0.0, 1000.0, 0.0, -1.0, 16}).size(), 5u);
    // Four present periods fill this frame, so the phases are 0.25, 0.5 and 0.75. The fourth slot
    // may miss the frame end by a rounding error and must still not count as a pass.
    EXPECT_EQ(plan(RenderPassPlanInput{1e6 / 120.0, 1e6 / 120.0, 0.0, 1e6 / 30.0, 0.0, -1.0, 16}).size(), 3u);

    // A slot closer to the start than 1/64 is skipped.
    RenderPassPlanInput near = quarter_steps();
    // Tick 4,010 is phase 0.01, below 1/64 = 0.0156. The next slots are 4,340 and 4,670, and the
    // one after lands on the frame end at 5,000.
    near.next_present = 4010.0;
    near.present_period = 330.0;
    EXPECT_EQ(plan(near), (std::vector<i32>{22282, 43909}));  // 0.34, 0.67

    // Bad inputs plan nothing.
    RenderPassPlanInput bad = quarter_steps();
    bad.present_period = 0.0;
    EXPECT_TRUE(plan(bad, &wanted).empty());
    // The count held 3 from the first plan, so this also shows that refused input overwrites it
    // with 0.
    EXPECT_EQ(wanted, 0u);
    bad = quarter_steps();
    bad.max_passes = 0;
    EXPECT_TRUE(plan(bad).empty());
    bad = quarter_steps();
    // The division gives infinity, which stands for a schedule that is not a finite number.
    bad.next_present = 1.0 / 0.0;
    EXPECT_TRUE(plan(bad).empty());
}

TEST(RenderPassPlan, FewerPassesThanSlotsAreSpreadAndLimitedByTheBudget) {
    // Slots every 200 ticks in a frame of 1,200 give five phases a sixth apart, two more than the
    // three passes allowed.
    RenderPassPlanInput five{0.0, 200.0, 0.0, 1200.0, 0.0, -1.0, 3};
    u32 wanted = 0;
    const std::vector<i32> all = [&] {
        RenderPassPlanInput in = five;
        in.max_passes = 16;
        return plan(in);
    }();
    ASSERT_EQ(all.size(), 5u);
    // Taking slots 0, 2 and 4 keeps the passes spread over the interval, where the first three
    // slots would leave its second half bare. The wanted count still reports all five.
    EXPECT_EQ(plan(five, &wanted), (std::vector<i32>{all[0], all[2], all[4]}));
    EXPECT_EQ(wanted, 5u);

    // The schedule offers three slots in each case, so a smaller result comes from cost and
    // budget. Fractions of a pass are dropped: 250 / 100 gives two passes, and 50 / 100 gives
    // none.
    struct Case {
        double cost, budget;
        size_t passes;
    } cases[] = {
        {100.0, 250.0, 2},  // 2.5 passes of budget
        {100.0, -1.0, 3},   // no limit
        {0.0, 0.0, 0},      // nothing measured and no budget
        {0.0, 10.0, 1},     // nothing measured: one pass to measure
        {100.0, 50.0, 0},
    };
    for (const Case& c : cases) {
        RenderPassPlanInput in = quarter_steps();
        in.pass_cost = c.cost;
        in.budget = c.budget;
        EXPECT_EQ(plan(in, &wanted).size(), c.passes) << c.cost << " " << c.budget;
        EXPECT_EQ(wanted, 3u) << "wanted counts the slots before the budget";
    }
}

TEST(RenderPassPlan, BudgetIsTheSpareAndPriorPassTimeWithinTheFrame) {
    // (100 + 50) * 0.8 = 120.
    EXPECT_DOUBLE_EQ(render_pass_budget(100.0, 50.0, 1000.0, 0.8), 120.0);
    // Negative spare time counts as 0 and the fraction is held to 1, so the result is (0 + 50) * 1
    // = 50.
    EXPECT_DOUBLE_EQ(render_pass_budget(-5.0, 50.0, 1000.0, 2.0), 50.0);
    // The 5,000 ticks of spare time are cut to the length of the frame.
    EXPECT_DOUBLE_EQ(render_pass_budget(5000.0, 0.0, 1000.0, 1.0), 1000.0);
    EXPECT_DOUBLE_EQ(render_pass_budget(100.0, 50.0, 0.0, 0.8), 0.0);
    EXPECT_DOUBLE_EQ(render_pass_budget(100.0, 50.0, 1000.0, 0.0), 0.0);
    // PSX_RENDER_PASS_BUDGET: a percentage from 5 to 100, else 80.
    for (long long v : {4ll, 101ll, -1ll, 0ll}) EXPECT_EQ(render_pass_budget_percent(v), 80) << v;
    EXPECT_EQ(render_pass_budget_percent(5), 5);
    EXPECT_EQ(render_pass_budget_percent(100), 100);
}

TEST(RenderPassPlan, CostIsTheMedianOfThreeThenARunningBlend) {
    RenderPassCost c{};
    render_pass_cost_add(&c, 5.0, 0);
    render_pass_cost_add(&c, 9.0, 0);
    // Two samples are not enough for a median, so the estimate stays 0, which the planner takes as
    // not measured.
    EXPECT_EQ(render_pass_cost_estimate(&c), 0.0);
    render_pass_cost_add(&c, 7.0, 0);
    // Sorted, the samples are 5, 7 and 9, and the middle one counts.
    EXPECT_EQ(render_pass_cost_estimate(&c), 7.0);
    render_pass_cost_add(&c, 11.0, 0);
    // 7 + 0.25 * (11 - 7) = 8.
    EXPECT_EQ(render_pass_cost_estimate(&c), 8.0);
    // A negative sample and one that is not a number leave the estimate as it was.
    render_pass_cost_add(&c, -1.0, 0);
    render_pass_cost_add(&c, 0.0 / 0.0, 0);
    EXPECT_EQ(render_pass_cost_estimate(&c), 8.0);

    // Passes that allocated are skipped, eight in a row at most.
    RenderPassCost w{};
    for (int i = 0; i < 8; ++i) render_pass_cost_add(&w, 1000.0, 1);
    EXPECT_EQ(w.sample_count, 0u);
    EXPECT_EQ(w.warm_skips, 8u);
    // The ninth allocating pass in a row is taken as a sample and ends the run of skips, so a pass
    // that allocates every time still gets a cost.
    render_pass_cost_add(&w, 1000.0, 1);
    EXPECT_EQ(w.sample_count, 1u);
    EXPECT_EQ(w.warm_skips, 0u);
}

TEST(RenderPassPlan, ReMeasurementsComeLessOftenWhileTheCostHolds) {
    RenderPassCost c{};
    for (double s : {10.0, 10.0, 10.0}) render_pass_cost_add(&c, s, 0);
    // Counts from 1 so that the plan which reports the re-measurement is included in the interval.
    const auto plans_until_rewarm = [&] {
        int n = 1;
        while (!render_pass_cost_note_plan(&c)) ++n;
        return n;
    };
    std::vector<int> intervals;
    for (int round = 0; round < 7; ++round) {
        intervals.push_back(plans_until_rewarm());
        EXPECT_EQ(render_pass_cost_estimate(&c), 0.0) << "samples cleared";
        // The old estimate is kept as the reference, against which the next three samples decide
        // whether the cost has held.
        EXPECT_EQ(c.reference, 10.0);
        for (int i = 0; i < 3; ++i) render_pass_cost_add(&c, 10.0, 0);
    }
    // Every round measures 10 again, so the interval doubles from 30 and stops growing at 960.
    EXPECT_EQ(intervals, (std::vector<int>{30, 60, 120, 240, 480, 960, 960}));
    // A cost that fell to three quarters goes back to the default interval.
    EXPECT_EQ(plans_until_rewarm(), 960);
    // 7.5 is exactly three quarters of the reference 10, so this also pins the edge of the range.
    for (int i = 0; i < 3; ++i) render_pass_cost_add(&c, 7.5, 0);
    EXPECT_EQ(plans_until_rewarm(), 30);
    // Nothing is due before the first measurement.
    RenderPassCost fresh{};
    EXPECT_EQ(render_pass_cost_note_plan(&fresh), 0);
    EXPECT_EQ(fresh.plans_since_sample, 0u);
}

TEST(RenderPassPlan, RunningAverageIgnoresBadSamples) {
    EXPECT_DOUBLE_EQ(render_pass_ema(0.0, 8.0), 8.0);
    // 8 + 0.25 * (4 - 8) = 7. An old value of 0, as in the line above, means no average yet and
    // takes the sample whole.
    EXPECT_DOUBLE_EQ(render_pass_ema(8.0, 4.0), 7.0);
    EXPECT_DOUBLE_EQ(render_pass_ema(8.0, -1.0), 8.0);
    EXPECT_DOUBLE_EQ(render_pass_ema(8.0, 1.0 / 0.0), 8.0);
}

TEST(RenderPassPlan, SelectionPicksTheImagesAroundThePhase) {
    // The two images stand at phases 0.25 and 0.75. Phase 0.5 lies halfway, weight 0.5. Phases
    // 0.251 and 0.749 are so near an image that it is shown alone, and phases outside the pair
    // take the nearest end.
    const u32 two[] = {16384, 49152};
    struct Case {
        double phase;
        int hold;
        u32 lo, hi;
        float weight;
    } cases[] = {
        {0.5, 0, 0, 1, 0.5f},   {0.251, 0, 0, 0, 0.0f}, {0.749, 0, 1, 1, 0.0f}, {0.1, 0, 0, 0, 0.0f},
        {0.9, 0, 1, 1, 0.0f},   {0.5, 1, 0, 0, 0.0f},   {3.99, 0, 1, 1, 0.0f},
    };
    for (const Case& c : cases) {
        // Start values that no case expects, so an output left unwritten fails the comparison.
        u32 lo = 9, hi = 9;
        float w = -1.0f;
        ASSERT_EQ(render_pass_gen_select_mode(two, 2, c.phase, c.hold, &lo, &hi, &w), 1) << c.phase;
        EXPECT_EQ(lo, c.lo) << c.phase;
        EXPECT_EQ(hi, c.hi) << c.phase;
        EXPECT_FLOAT_EQ(w, c.weight) << c.phase;
    }
    u32 lo = 0, hi = 0;
    float w = 0.0f;
    EXPECT_EQ(render_pass_gen_select(two, 2, 4.01, &lo, &hi, &w), 0);
    EXPECT_EQ(render_pass_gen_select(two, 0, 0.5, &lo, &hi, &w), 0);
    // Without the phase limit, 4.01 falls back to the last image, just as 3.99 does with it.
    EXPECT_EQ(render_pass_select(two, 2, 4.01, &lo, &hi, &w), 1);
    EXPECT_EQ(lo, 1u);
}

TEST(RenderPassPlan, GenerationSlots) {
    // Slot 1 is the oldest with age 3, then slot 2, then slot 0. Bit i of a mask stands for slot
    // i, so 0b101 compares ages 7 and 5 and gives slot 2.
    const u64 ages[3] = {7, 3, 5};
    EXPECT_EQ(render_pass_generation_oldest(0b101, ages, 3), 2);
    EXPECT_EQ(render_pass_generation_oldest(0b111, ages, 3), 1);
    EXPECT_EQ(render_pass_generation_oldest(0, ages, 3), -1);
    // Bit 3 lies beyond the three slots and is ignored.
    EXPECT_EQ(render_pass_generation_oldest(0b1000, ages, 3), -1);

    EXPECT_EQ(render_pass_generation_write(0, 0b010, ages, 3), 2);   // first neither current nor set
    EXPECT_EQ(render_pass_generation_write(1, 0b111, ages, 3), 2);   // oldest other than current
    // With slot 2 current, ages 7 and 3 remain, so slot 1 is written.
    EXPECT_EQ(render_pass_generation_write(2, 0b111, ages, 3), 1);
    EXPECT_EQ(render_pass_generation_write(0, 0, ages, 0), -1);

    EXPECT_EQ(render_pass_gen_flip_matches(0, 0, 240, 0, 640, 480, 0, 240, 0, 640, 480), 1);
    // Inverted, an equal origin is a mismatch, and the next line's different origin a match. Size
    // and path must agree in both modes, as the last two checks show.
    EXPECT_EQ(render_pass_gen_flip_matches(1, 0, 240, 0, 640, 480, 0, 240, 0, 640, 480), 0);
    EXPECT_EQ(render_pass_gen_flip_matches(1, 0, 240, 0, 640, 480, 0, 0, 0, 640, 480), 1);
    EXPECT_EQ(render_pass_gen_flip_matches(0, 0, 240, 0, 640, 480, 0, 240, 1, 640, 480), 0);
    EXPECT_EQ(render_pass_gen_flip_matches(1, 0, 240, 0, 640, 480, 0, 0, 0, 640, 240), 0);
}

}  // namespace
