/*
 * Drives the schedule and the flip tracker with made-up tick values, so no real clock or display
 * is involved. The schedule tests begin an interval, take slots from it and compare due ticks and
 * weights with hand-computed ones, sometimes reading the record's fields directly. The tracker
 * tests feed rows of vblanks through a shared helper that checks the returned age and phase range.
 * Null records, refused rates and saturated counters are covered as well.
 */
#include "runtime/enhance/frame_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr u64 k_us = 1000000;  // microsecond ticks

// A byte comparison works here because the record holds nothing but doubles, which leaves no
// padding, and a value-initialised double is all zero bits.
bool all_zero(const FrameInterpolationSchedule& s) {
    const FrameInterpolationSchedule z{};
    return std::memcmp(&s, &z, sizeof s) == 0;
}

// Step and interval are both 16666.67 ticks, so the single slot lands on the interval's end, where
// the weight equals phase_hi. The following slot would be a whole interval past it.
TEST(FrameInterpolationSchedule, EqualRatesGiveOneSlotAtTheHighPhase) {
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, 10 * k_us, k_us, 60.0, 60.0, 0.25, 0.75), 1);
    u64 due = 0;
    float w = 0;
    ASSERT_EQ(frame_interpolation_schedule_next(&s, 10 * k_us, &due, &w), 1);
    EXPECT_EQ(due, 10 * k_us + 16667);
    EXPECT_FLOAT_EQ(w, 0.75f);
    // Asking again at the same now fails because the first call already moved next_due on.
    EXPECT_EQ(frame_interpolation_schedule_next(&s, 10 * k_us, &due, &w), 0);
    EXPECT_EQ(frame_interpolation_schedule_end(&s), 10 * k_us + 16667);
}

// Intervals begun on time chain without a gap, so the slots keep the present spacing across
// interval boundaries and the weight rises inside each interval.
TEST(FrameInterpolationSchedule, ChainedIntervalsKeepTheirPresentSpacing) {
    FrameInterpolationSchedule s{};
    u64 now = 5 * k_us;
    std::vector<u64> dues;
    std::vector<int> per_interval;
    for (int frame = 0; frame < 30; ++frame) {
        ASSERT_EQ(frame_interpolation_schedule_begin(&s, now, k_us, 59.94, 144.0), 1);
        int n = 0;
        float last_w = -1.0f;
        u64 due = 0;
        float w = 0;
        // 144 / 59.94 is about 2.4, so an interval holds two or three slots, which the counts
        // below check.
        while (frame_interpolation_schedule_next(&s, now, &due, &w)) {
            EXPECT_GT(w, last_w);
            last_w = w;
            dues.push_back(due);
            // Moves the clock to the slot just taken, as a presenter waiting for each due tick
            // would.
            now = due;
            ++n;
        }
        per_interval.push_back(n);
        // The end is rounded to a whole tick, but the next begin continues from the fractional
        // chain_end, so the rounding does not add up over the 30 frames.
        now = frame_interpolation_schedule_end(&s);
    }
    for (int n : per_interval) {
        EXPECT_GE(n, 2);
        EXPECT_LE(n, 3);
    }
    for (size_t i = 1; i < dues.size(); ++i) {
        const double gap = static_cast<double>(dues[i] - dues[i - 1]);
        // Each due tick is rounded on its own, so neighbouring gaps vary between 6944 and 6945.
        EXPECT_NEAR(gap, 6944.4, 1.0) << "slot " << i;
    }
    // Over 30 intervals the slots come at the present rate with no drift.
    EXPECT_NEAR(static_cast<double>(dues.back() - dues.front()), (dues.size() - 1) * 1e6 / 144.0, 1.0);
}

TEST(FrameInterpolationSchedule, RefusedInputsLeaveAnIdleSchedule) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        u64 tps;
        double source, present;
    } cases[] = {
        {"source above present", k_us, 120.0, 60.0}, {"source above 1000", k_us, 1200.0, 1200.0},
        {"present above 1000", k_us, 60.0, 1440.0},  {"source below 1", k_us, 0.5, 60.0},
        {"infinite present", k_us, 60.0, inf},       {"NaN source", k_us, nan, 60.0},
        {"zero tick rate", 0, 60.0, 60.0},           {"tick rate below the rate", 100, 60.0, 144.0},
    };
    for (const Case& c : cases) {
        FrameInterpolationSchedule s{};
        // An accepted begin comes first, so the refusal has live state to clear and the zero check
        // means something.
        ASSERT_EQ(frame_interpolation_schedule_begin(&s, 3 * k_us, k_us, 60.0, 144.0), 1);
        EXPECT_EQ(frame_interpolation_schedule_begin_phase(&s, 3 * k_us, c.tps, c.source, c.present, 0, 1), 0)
            << c.what;
        EXPECT_TRUE(all_zero(s)) << c.what;
        // A marker value: it must survive, since a call that returns 0 leaves out_due unwritten.
        u64 due = 7;
        EXPECT_EQ(frame_interpolation_schedule_next(&s, 4 * k_us, &due, nullptr), 0) << c.what;
        EXPECT_EQ(frame_interpolation_schedule_due(&s, 4 * k_us, 1e18, &due), 0) << c.what;
        EXPECT_EQ(due, 7u) << c.what;
        EXPECT_EQ(frame_interpolation_schedule_end(&s), 0u) << c.what;
    }
}

// Covers null output pointers too, and the two void calls pass simply by returning.
TEST(FrameInterpolationSchedule, NullScheduleDoesNothing) {
    frame_interpolation_schedule_reset(nullptr);
    EXPECT_EQ(frame_interpolation_schedule_begin(nullptr, 1, k_us, 60, 60), 0);
    EXPECT_EQ(frame_interpolation_schedule_next(nullptr, 1, nullptr, nullptr), 0);
    EXPECT_EQ(frame_interpolation_schedule_due(nullptr, 1, 1e9, nullptr), 0);
    frame_interpolation_schedule_consume(nullptr);
    EXPECT_EQ(frame_interpolation_schedule_end(nullptr), 0u);
}

// Begun far behind or far ahead of its chain, an interval restarts at now; a presenter that
// fell behind gets one slot due at once, weighted for now.
TEST(FrameInterpolationSchedule, RestartsAndCatchUp) {
    const double interval = 1e6 / 60.0;
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, k_us, k_us, 60.0, 120.0), 1);
    // Six intervals past the chain's end, beyond the four within which begin still follows on.
    const u64 late = frame_interpolation_schedule_end(&s) + static_cast<u64>(6 * interval);
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, late, k_us, 60.0, 120.0), 1);
    EXPECT_DOUBLE_EQ(s.interval_start, static_cast<double>(late));
    EXPECT_DOUBLE_EQ(s.next_due, late + 1e6 / 120.0);

    // Ahead of now by more than one interval: restart too.
    FrameInterpolationSchedule a{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&a, 10 * k_us, k_us, 60.0, 120.0), 1);
    // The chain ends near 10016667 while now plus one interval is only about 9016667, so the old
    // chain is dropped.
    ASSERT_EQ(frame_interpolation_schedule_begin(&a, 9 * k_us, k_us, 60.0, 120.0), 1);
    EXPECT_DOUBLE_EQ(a.interval_start, 9.0 * k_us);

    // Begun late within the chain with no slot taken before: the stale slots collapse into one
    // due at once, weighted for now.
    FrameInterpolationSchedule c{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&c, k_us, k_us, 60.0, 240.0), 1);
    const double chain = c.chain_end;
    // The chain ends at about 1016667, which puts now at 1023333. Slots are 4166.67 apart starting
    // from 1004166.67, so four are skipped and next_due becomes 1020833.33, the last one not after
    // now.
    const u64 now = static_cast<u64>(chain + 0.4 * interval);
    ASSERT_EQ(frame_interpolation_schedule_begin(&c, now, k_us, 60.0, 240.0), 1);
    EXPECT_DOUBLE_EQ(c.interval_start, chain);
    EXPECT_LE(c.next_due, static_cast<double>(now));
    EXPECT_GT(c.next_due + c.present_step, static_cast<double>(now));
    u64 due = 0;
    float w = 0;
    ASSERT_EQ(frame_interpolation_schedule_next(&c, now, &due, &w), 1);
    // The slot was planned for about 1020833, but a late slot is reported and weighted at now:
    // 6667 of 16667 ticks is 0.4.
    EXPECT_EQ(due, now);
    EXPECT_NEAR(w, 0.4, 1e-4);
    // The same now is passed again, yet the slot at 1025000 is handed out, since next returns
    // upcoming slots of the interval as well as overdue ones.
    ASSERT_EQ(frame_interpolation_schedule_next(&c, now, &due, &w), 1);
    EXPECT_NEAR(static_cast<double>(due), k_us + 25000.0, 1.0);  // back on the present grid
    EXPECT_NEAR(w, 0.5, 1e-4);

    // Begun well after the whole interval: the interval has no slot left.
    FrameInterpolationSchedule d{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&d, k_us, k_us, 60.0, 240.0), 1);
    // Three intervals late is still within the chain, so the interval runs from about 1016667 to
    // 1033333. Catching up moves next_due to 1062500, past that end.
    const u64 behind = static_cast<u64>(d.chain_end + 3 * interval);
    ASSERT_EQ(frame_interpolation_schedule_begin(&d, behind, k_us, 60.0, 240.0), 1);
    EXPECT_EQ(frame_interpolation_schedule_next(&d, behind, &due, &w), 0);
}

// The first case has its bounds reversed, and the high one is raised to the low one; the second
// exceeds the range on both sides.
TEST(FrameInterpolationSchedule, PhaseBoundsAreClampedAndOrdered) {
    struct Case {
        double lo, hi, want_lo, want_hi;
    } cases[] = {{0.7, 0.4, 0.7, 0.7}, {-1.0, 2.0, 0.0, 1.0}, {0.25, 0.5, 0.25, 0.5}};
    for (const Case& c : cases) {
        FrameInterpolationSchedule s{};
        ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, k_us, k_us, 60.0, 120.0, c.lo, c.hi), 1);
        EXPECT_DOUBLE_EQ(s.phase_lo, c.want_lo);
        EXPECT_DOUBLE_EQ(s.phase_hi, c.want_hi);
    }
}

TEST(FrameInterpolationSchedule, DueTestsWithoutTakingAndHonoursItsLimit) {
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, k_us, k_us, 50.0, 200.0), 1);  // steps of 5000
    const double first = s.next_due;
    u64 due = 0;
    // The slot at 1005000 is due by the clock but lies one tick beyond the limit, so it is neither
    // reported nor moved.
    EXPECT_EQ(frame_interpolation_schedule_due(&s, k_us + 6000, first - 1.0, &due), 0);
    EXPECT_DOUBLE_EQ(s.next_due, first);
    EXPECT_EQ(frame_interpolation_schedule_due(&s, k_us + 4000, 1e18, &due), 0);  // not yet
    // Two slots late: the skipped one is dropped and the latest is reported, not taken.
    ASSERT_EQ(frame_interpolation_schedule_due(&s, k_us + 11000, 1e18, &due), 1);
    EXPECT_EQ(due, k_us + 10000);
    // Repeating the call gives the same answer, because only consume takes the slot.
    ASSERT_EQ(frame_interpolation_schedule_due(&s, k_us + 11000, 1e18, &due), 1);
    frame_interpolation_schedule_consume(&s);
    EXPECT_EQ(frame_interpolation_schedule_due(&s, k_us + 11000, 1e18, &due), 0);
    EXPECT_DOUBLE_EQ(s.next_due, k_us + 15000.0);
}

// One expected step of the tracker: the flip input, then the returned age and the phase range.
struct Vblank {
    int flip;
    u32 returned;
    double lo, hi;
};

// Rows share the caller's tracker, so their order matters and successive calls continue from one
// another.
void run_vblanks(FrameFlipTracker* t, const std::vector<Vblank>& rows, const char* what) {
    for (size_t i = 0; i < rows.size(); ++i) {
        // Starting at -1, which is no valid phase, shows that both outputs were written.
        double lo = -1, hi = -1;
        EXPECT_EQ(frame_flip_tracker_vblank(t, rows[i].flip, &lo, &hi), rows[i].returned) << what << " vblank " << i;
        EXPECT_DOUBLE_EQ(lo, rows[i].lo) << what << " vblank " << i;
        EXPECT_DOUBLE_EQ(hi, rows[i].hi) << what << " vblank " << i;
    }
}

TEST(FrameFlipTracker, LearnsThePeriodFromTheFlips) {
    FrameFlipTracker t{};
    frame_flip_tracker_reset(&t);
    EXPECT_EQ(t.period, 1u);
    // Every second vblank: the first flip leaves the period at 1, the second makes it 2.
    run_vblanks(&t, {{1, 0, 0, 1}, {0, 1, 1, 1}, {1, 0, 0, 0.5}, {0, 1, 0.5, 1}, {1, 0, 0, 0.5}, {0, 1, 0.5, 1}},
                "every 2nd");
    EXPECT_EQ(t.period, 2u);
    EXPECT_EQ(t.flips, 3u);

    // Six vblanks apart: period 4, the fifth and sixth vblanks hold at 1..1.
    frame_flip_tracker_reset(&t);
    // After a reset the period is 1, so vblanks without a flip already sit at 1..1. The sixth
    // leaves the age at 6, which the next flip clamps to a period of 4.
    std::vector<Vblank> six = {{1, 0, 0, 1}, {0, 1, 1, 1}, {0, 2, 1, 1}, {0, 3, 1, 1}, {0, 4, 1, 1}, {0, 5, 1, 1}};
    run_vblanks(&t, six, "first of 6");
    run_vblanks(&t, {{1, 0, 0, 0.25}, {0, 1, 0.25, 0.5}, {0, 2, 0.5, 0.75}, {0, 3, 0.75, 1}, {0, 4, 1, 1}, {0, 5, 1, 1}},
                "6 apart");
    EXPECT_EQ(t.period, 4u);

    // No flip seen since the reset: the first vblank opens at 0.
    frame_flip_tracker_reset(&t);
    run_vblanks(&t, {{0, 0, 0, 1}, {0, 1, 1, 1}}, "no flip");
}

TEST(FrameFlipTracker, SaturatesAndToleratesNull) {
    // In field order this is the age at its cap, a period of 0 and the flip count at its maximum.
    FrameFlipTracker t{65535, 0, 0xFFFFFFFFu};
    EXPECT_EQ(frame_flip_tracker_vblank(&t, 0, nullptr, nullptr), 65535u);
    EXPECT_EQ(t.age, 65535u);
    EXPECT_EQ(t.period, 1u);  // a period of 0 is repaired first
    // The saturated count is not zero, so this flip learns from the age: 65535 is clamped to 4.
    frame_flip_tracker_vblank(&t, 1, nullptr, nullptr);
    EXPECT_EQ(t.flips, 0xFFFFFFFFu);
    EXPECT_EQ(t.period, 4u);

    double lo = -1, hi = -1;
    // Without a tracker the flip argument is ignored and the whole range 0..1 comes back.
    EXPECT_EQ(frame_flip_tracker_vblank(nullptr, 1, &lo, &hi), 0u);
    EXPECT_DOUBLE_EQ(lo, 0.0);
    EXPECT_DOUBLE_EQ(hi, 1.0);
    frame_flip_tracker_reset(nullptr);
}

// Each case that expects 1 changes a single input, so every condition is shown to be enough by
// itself.
TEST(FrameFlipTracker, NewFrameOnAnyFlagOrOriginChange) {
    struct Case {
        int size, none, content, ox, oy, lx, ly, want;
    } cases[] = {
        {0, 0, 0, 0, 240, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 1},
        {0, 1, 0, 0, 0, 0, 0, 1},   {0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0, 320, 0, 0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_flip_is_new_frame(c.size, c.none, c.content, c.ox, c.oy, c.lx, c.ly), c.want);
}

}  // namespace
