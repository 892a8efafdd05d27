#include "runtime/host/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/frame/present_cadence.h"

namespace {

// Nanosecond ticks. Reading the counter costs a microsecond, so a spin always ends; a sleep
// lands exactly on its target.
struct FakeClock {
    u64 t = 5'000'000'000ull;
    int sleeps = 0;
    std::vector<u64> targets;
    PsxHostClock clock{now, sleep_until, 1'000'000'000ull, this};

    static u64 now(void* ctx) {
        auto* c = static_cast<FakeClock*>(ctx);
        const u64 v = c->t;
        c->t += 1000;
        return v;
    }
    static void sleep_until(void* ctx, u64 tick) {
        auto* c = static_cast<FakeClock*>(ctx);
        ++c->sleeps;
        c->targets.push_back(tick);
        if (tick > c->t) c->t = tick;
    }
    void work_ms(double ms) { t += static_cast<u64>(ms * 1e6); }
};

constexpr u64 kSpin = 1000;  // one counter read

// Runs `frames` frames of `work` ms each and returns the release time of every frame.
std::vector<u64> run(FakeClock& c, u64& deadline, double period_ms, int frames, double work) {
    std::vector<u64> releases;
    for (int i = 0; i < frames; ++i) {
        c.work_ms(work);
        frame_pacer_wait_on(&c.clock, &deadline, period_ms);
        releases.push_back(c.t);
    }
    return releases;
}

TEST(FramePacer, HoldsNtscAndPalPeriodsWithoutDrift) {
    for (double period : {k_ntsc_frame_period_ms, k_pal_frame_period_ms}) {
        SCOPED_TRACE(period);
        FakeClock c;
        u64 deadline = 0;
        const auto rel = run(c, deadline, period, 601, 4.0);
        const u64 ticks = static_cast<u64>(period / 1000.0 * 1e9);
        // Every release after the first lands on the deadline grid, within a couple of counter reads.
        for (size_t k = 1; k < rel.size(); ++k) {
            const u64 want = rel[0] + k * ticks;
            EXPECT_GE(rel[k], want) << k;
            EXPECT_LE(rel[k], want + 3 * kSpin) << k;
        }
        const double avg_ms = static_cast<double>(rel.back() - rel[0]) / 600.0 / 1e6;
        EXPECT_NEAR(avg_ms, period, 1e-5);
    }
}

TEST(FramePacer, FirstCallStartsTheCadenceWithoutWaiting) {
    FakeClock c;
    u64 deadline = 0;
    const u64 before = c.t;
    EXPECT_EQ(frame_pacer_wait_on(&c.clock, &deadline, 20.0), 0u);
    EXPECT_EQ(c.sleeps, 0);
    EXPECT_EQ(deadline, before + 20'000'000ull);
}

TEST(FramePacer, ShortStallIsCaughtUpWithBoundedUnpacedFrames) {
    FakeClock c;
    u64 deadline = 0;
    const double p = k_ntsc_frame_period_ms;
    run(c, deadline, p, 10, 2.0);
    const u64 grid = deadline;
    // One frame runs five periods long.
    c.work_ms(5 * p);
    frame_pacer_wait_on(&c.clock, &deadline, p);
    int unwaited = 0;
    for (int i = 0; i < 20; ++i) {
        c.work_ms(2.0);
        if (frame_pacer_wait_on(&c.clock, &deadline, p) == 0) ++unwaited;
    }
    // The lost time is made up by at most as many early frames as periods were lost, and the
    // cadence stays on the old grid.
    EXPECT_LE(unwaited, 5);
    const u64 ticks = static_cast<u64>(p / 1000.0 * 1e9);
    EXPECT_EQ(deadline, grid + 21 * ticks);
}

TEST(FramePacer, LongStallRestartsTheCadenceWithoutABurst) {
    FakeClock c;
    u64 deadline = 0;
    const double p = k_ntsc_frame_period_ms;
    run(c, deadline, p, 10, 2.0);
    c.work_ms(1000.0);  // a pause or a load: about 60 periods
    const u64 resumed = c.t;
    EXPECT_EQ(frame_pacer_wait_on(&c.clock, &deadline, p), 0u);
    const u64 ticks = static_cast<u64>(p / 1000.0 * 1e9);
    EXPECT_GE(deadline, resumed + ticks);
    EXPECT_LE(deadline, resumed + ticks + kSpin);
    // Every following frame waits: nothing is replayed at full speed.
    for (int i = 0; i < 30; ++i) {
        c.work_ms(2.0);
        EXPECT_GT(frame_pacer_wait_on(&c.clock, &deadline, p), 0u) << i;
    }
    // Twelve periods late exactly also restarts.
    c.work_ms(12 * p + 1.0);
    const u64 late = c.t;
    frame_pacer_wait_on(&c.clock, &deadline, p);
    EXPECT_LE(deadline, late + ticks + kSpin);
}

TEST(FramePacer, ZeroPeriodNeverWaits) {
    FakeClock c;
    u64 deadline = 0;
    for (int i = 0; i < 5; ++i) {
        c.work_ms(1.0);
        EXPECT_EQ(frame_pacer_wait_on(&c.clock, &deadline, 0.0), 0u);
        EXPECT_LE(deadline, c.t);
    }
    EXPECT_EQ(c.sleeps, 0);
}

TEST(FramePacer, WaitSleepsToTwoHundredMicrosecondsEarlyAndSpinsTheRest) {
    {
        FakeClock c;
        const u64 d = c.t + 250'000;  // 250 µs: spun entirely
        EXPECT_GT(psx_host_wait_until_on(&c.clock, d, 1'000'000'000ull, 20'000'000ull), 0u);
        EXPECT_EQ(c.sleeps, 0);
        EXPECT_GE(c.t, d);
    }
    {
        FakeClock c;
        const u64 start = c.t;
        const u64 d = start + 1'200'000;  // 1.2 ms: sleeps 1.0 ms, then spins
        psx_host_wait_until_on(&c.clock, d, 1'000'000'000ull, 20'000'000ull);
        ASSERT_EQ(c.sleeps, 1);
        EXPECT_EQ(c.targets[0], start + kSpin + 1'000'000 - kSpin);
        EXPECT_GE(c.t, d);
        EXPECT_LE(c.t, d + kSpin);
    }
    {
        // One call never waits longer than its longest wait.
        FakeClock c;
        const u64 start = c.t;
        psx_host_wait_until_on(&c.clock, start + 500'000'000ull, 1'000'000'000ull, 10'000'000ull);
        EXPECT_LE(c.t, start + 10'000'000ull + 2 * kSpin);
    }
    FakeClock c;
    EXPECT_EQ(psx_host_wait_until_on(&c.clock, c.t - 1, 1'000'000'000ull, 100), 0u);
    EXPECT_EQ(psx_host_wait_until_on(&c.clock, c.t + 5000, 0, 100), 0u);
    EXPECT_EQ(psx_host_wait_until_on(&c.clock, 0, 1'000'000'000ull, 100), 0u);
}

TEST(FramePacer, SleepPlanners) {
    const u64 f = 1'000'000;  // microsecond ticks
    EXPECT_EQ(psx_host_deadline_sleep_us(0, 1200, f, 100000), 1000u);
    EXPECT_EQ(psx_host_deadline_sleep_us(0, 250, f, 100000), 0u);
    EXPECT_EQ(psx_host_deadline_sleep_us(0, 5'000'000, f, 3'000'000), 999'800u);  // one second at most
    EXPECT_EQ(psx_host_deadline_sleep_us(10, 5, f, 100), 0u);
    EXPECT_EQ(frame_pacing_sleep_ms(0, 16'000, f, 100'000), 15u);
    EXPECT_EQ(frame_pacing_sleep_ms(0, 1'500, f, 100'000), 0u);
    EXPECT_EQ(frame_pacing_sleep_ms(0, 50'000, f, 10'000), 9u);
}

}  // namespace
