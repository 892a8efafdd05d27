#include <gtest/gtest.h>

#include <vector>

#include "runtime/bus/irq.h"
#include "runtime/bus/video_timing.h"
#include "runtime/devices/timers.h"
#include "runtime/gpu/gpu.h"

namespace {

u32 reg(u32 counter, u32 off) { return TIMERS_REG_BASE + 16 * counter + off; }
u32 line_bit(u32 counter) { return 1u << (4 + counter); }

class Timers : public ::testing::Test {
protected:
    void SetUp() override {
        gpu_write_gp1(0x08000000u);
        psx_video_timing_set_pal(false);
        timers_init();
        i_stat = 0;
    }
    void TearDown() override {
        gpu_write_gp1(0x08000000u);
        psx_video_timing_set_pal(false);
    }

    // Cycles until the counter's line is raised, stepping one cycle at a time.
    static u32 cycles_until_irq(u32 counter, u32 limit) {
        for (u32 c = 1; c <= limit; ++c) {
            timers_advance(1);
            if (i_stat & line_bit(counter)) {
                i_stat = 0;
                return c;
            }
        }
        return 0;
    }
};

// Reset on target: the count shows the target for a whole tick, then 0: it runs 0..target, an
// interrupt every target + 1 ticks. Counter 2 on the system clock reads 0 for two ticks (the
// console's counter 2 with target 10 shows 0 twice as often as each of 1..10): target + 2.
TEST_F(Timers, ResetAtTargetCountsUpToTheTarget) {
    struct Case {
        u32 counter, mode;
        std::vector<u32> after_target;
        u32 period;
    };
    const Case cases[] = {
        {0, 0x0058, {0, 1, 2}, 101},
        {1, 0x0058, {0, 1, 2}, 101},
        {2, 0x0058, {0, 0, 1}, 102},
    };
    for (const Case& k : cases) {
        const u32 c = k.counter;
        timers_write(reg(c, 8), 100);
        timers_write(reg(c, 4), k.mode);  // reset on target, IRQ on target, repeat
        EXPECT_EQ(timers_cycles_to_irq(line_bit(c)), 100u) << c;
        EXPECT_EQ(cycles_until_irq(c, 1000), 100u) << c;
        EXPECT_TRUE(timers_read(reg(c, 4)) & (1u << 11)) << c;
        EXPECT_EQ(timers_read(reg(c, 0)), 100u) << c;
        EXPECT_EQ(timers_cycles_to_irq(line_bit(c)), k.period) << c;
        std::vector<u32> counts;
        for (int i = 0; i < 3; ++i) {
            timers_advance(1);
            counts.push_back(timers_read(reg(c, 0)));
            EXPECT_EQ(timers_cycles_to_irq(line_bit(c)), k.period - 1 - i) << c;
        }
        EXPECT_EQ(counts, k.after_target) << c;
        EXPECT_FALSE(timers_read(reg(c, 4)) & (1u << 11)) << c << ": not reached again at 0";
        EXPECT_EQ(cycles_until_irq(c, 1000), k.period - 3) << c;  // a period after the first
        timers_write(reg(c, 4), 0);
    }
    // Counter 2 on system clock / 8 resets at once, as counters 0 and 1.
    timers_write(reg(2, 8), 3);
    timers_write(reg(2, 4), 0x0258);
    EXPECT_EQ(cycles_until_irq(2, 1000), 24u);
    EXPECT_EQ(cycles_until_irq(2, 1000), 32u);
}

// A target of 0 with reset holds the count at 0, reaching the target at every tick; a state
// saved during counter 2's ticks at 0 after its target resumes there.
TEST_F(Timers, TargetZeroAndAHeldStateRestored) {
    timers_write(reg(0, 8), 0);
    timers_write(reg(0, 4), 0x0058);
    EXPECT_EQ(timers_cycles_to_irq(0x10), 1u);
    EXPECT_EQ(cycles_until_irq(0, 10), 1u);
    EXPECT_EQ(cycles_until_irq(0, 10), 1u);
    timers_write(reg(0, 4), 0x00D8);  // toggle: every second event interrupts
    timers_advance(5);
    EXPECT_FALSE(timers_read(reg(0, 4)) & (1u << 10)) << "an odd number of events";
    timers_advance(1);
    EXPECT_TRUE(timers_read(reg(0, 4)) & (1u << 10));
    EXPECT_EQ(timers_read(reg(0, 0)), 0u);

    // Taken one tick after the target: the second tick at 0 is still to come.
    timers_write(reg(2, 8), 100);
    timers_write(reg(2, 4), 0x0058);
    timers_advance(101);
    u16 count[3], target[3];
    u32 mode[3], toggle[3], frac[3];
    timers_get_snapshot(count, mode, target, toggle, frac);
    EXPECT_EQ((mode[2] >> 17) & 3u, 1u);
    timers_advance(50);
    ASSERT_EQ(timers_set_snapshot(count, mode, target, toggle, frac), 1);
    EXPECT_EQ(timers_read(reg(2, 0)), 0u);
    EXPECT_EQ(timers_cycles_to_irq(0x40), 101u);
    timers_advance(1);
    EXPECT_EQ(timers_read(reg(2, 0)), 0u);
    timers_advance(1);
    EXPECT_EQ(timers_read(reg(2, 0)), 1u);

    // An older state's hold of 2 resumes with the one tick left.
    const u16 count_old[3] = {0, 0, 100};
    const u32 mode_old[3] = {0, 0, 0x0058u | 2u << 17};
    const u16 target_old[3] = {0, 0, 100};
    const u32 zero[3] = {0, 0, 0};
    ASSERT_EQ(timers_set_snapshot(count_old, mode_old, target_old, zero, zero), 1);
    EXPECT_EQ(timers_read(reg(2, 0)), 0u);
    EXPECT_EQ(timers_cycles_to_irq(0x40), 101u);
}

TEST_F(Timers, ScanlineClockCarriesItsRemainder) {
    timers_write(reg(1, 4), 0x0100);
    timers_advance(1000);
    timers_advance(1145);
    EXPECT_EQ(timers_read(reg(1, 0)), 0u);
    timers_advance(1);
    EXPECT_EQ(timers_read(reg(1, 0)), 1u);  // 2,146 cycles a line (NTSC)
    psx_video_timing_set_pal(true);
    timers_write(reg(1, 4), 0x0100);
    timers_advance(2156);
    EXPECT_EQ(timers_read(reg(1, 0)), 0u);
    timers_advance(1);
    EXPECT_EQ(timers_read(reg(1, 0)), 1u);
}

TEST_F(Timers, DividedClocks) {
    gpu_write_gp1(0x08000001u);       // 320 pixels: the dot clock is 11/56 of the system clock
    timers_write(reg(0, 4), 0x0100);
    timers_write(reg(2, 4), 0x0200);  // system / 8
    timers_advance(39);
    EXPECT_EQ(timers_read(reg(0, 0)), 7u);
    EXPECT_EQ(timers_read(reg(2, 0)), 4u);
    timers_advance(1);
    EXPECT_EQ(timers_read(reg(0, 0)), 7u);
    EXPECT_EQ(timers_read(reg(2, 0)), 5u);
    timers_advance(1);
    EXPECT_EQ(timers_read(reg(0, 0)), 8u);  // 41 x 11 / 56
}

// The dot clock follows the horizontal resolution; cycles counted before a change keep the old
// rate, also when the counter has not been read since.
TEST_F(Timers, DotClockFollowsTheResolution) {
    struct Case {
        u32 gp1;
        u32 cycles_per_11_dots;  // 7 x the divider
    };
    const Case cases[] = {{0x08000000u, 70}, {0x08000001u, 56}, {0x08000040u, 49}, {0x08000002u, 35},
                          {0x08000003u, 28}};
    for (const Case& c : cases) {
        gpu_write_gp1(c.gp1);
        timers_write(reg(0, 4), 0x0100);
        timers_advance(7000);
        EXPECT_EQ(timers_read(reg(0, 0)), 7000u * 11u / c.cycles_per_11_dots) << std::hex << c.gp1;
    }
    gpu_write_gp1(0x08000003u);  // 640: 28/11 cycles a dot
    timers_write(reg(0, 8), 2210);
    timers_write(reg(0, 4), 0x0150);  // dot clock, IRQ on target, repeat
    timers_advance(2800);             // 1,100 dots
    gpu_write_gp1(0x08000000u);       // 256: 70/11
    timers_advance(7000);             // 1,100 more
    EXPECT_EQ(timers_read(reg(0, 0)), 2200u);
    EXPECT_EQ(timers_cycles_to_irq(0x10), (10u * 70u + 10u) / 11u);
}

TEST_F(Timers, OneShotAndToggleModes) {
    // One-shot: one interrupt until the next mode write.
    timers_write(reg(0, 8), 10);
    timers_write(reg(0, 4), 0x0018);
    EXPECT_EQ(cycles_until_irq(0, 100), 10u);
    EXPECT_EQ(cycles_until_irq(0, 100), 0u);
    EXPECT_EQ(timers_cycles_to_irq(0x10), 0xFFFFFFFFu);
    timers_write(reg(0, 4), 0x0018);
    EXPECT_EQ(cycles_until_irq(0, 100), 10u);

    // Toggle: every second event interrupts; bit 10 follows the toggle.
    timers_write(reg(0, 4), 0x00D8);
    EXPECT_EQ(cycles_until_irq(0, 100), 10u);
    EXPECT_FALSE(timers_read(reg(0, 4)) & (1u << 10));
    EXPECT_EQ(cycles_until_irq(0, 100), 22u);  // two periods of 0..10
    u64 fired = 0;
    timers_get_debug(0, nullptr, nullptr, nullptr, &fired);
    EXPECT_GE(fired, 5u);
}

TEST_F(Timers, WrapInterruptAndModeBits) {
    timers_write(reg(0, 4), 0x0060);  // IRQ on wrap, repeat
    timers_write(reg(0, 0), 0xFFF0);
    EXPECT_EQ(timers_cycles_to_irq(0x10), 0xFu);  // when the count becomes 0xFFFF
    timers_advance(0xF);
    EXPECT_EQ(timers_read(reg(0, 0)), 0xFFFFu);
    EXPECT_TRUE(i_stat & line_bit(0));
    const u32 mode = timers_read(reg(0, 4));
    EXPECT_TRUE(mode & (1u << 12));
    EXPECT_TRUE(mode & (1u << 10));  // pulse mode leaves it high
    EXPECT_FALSE(timers_read(reg(0, 4)) & (1u << 12));  // cleared by the read

    // Reset on a target before the wrap: the wrap never comes.
    timers_write(reg(0, 8), 5);
    timers_write(reg(0, 4), 0x0068);
    EXPECT_EQ(timers_cycles_to_irq(0x10), 0xFFFFFFFFu);

    timers_write(reg(0, 0), 1234);
    timers_write(reg(0, 4), 0x0003);
    EXPECT_EQ(timers_read(reg(0, 0)), 0u);  // a mode write resets the count
    EXPECT_EQ(timers_read(reg(0, 4)), 0x0403u);
}

TEST_F(Timers, Counter2StoppedBySyncModeThree) {
    timers_write(reg(2, 8), 4);
    timers_write(reg(2, 4), 0x0057);  // sync on, mode 3, IRQ on target, repeat
    timers_advance(100);
    EXPECT_EQ(timers_read(reg(2, 0)), 0u);
    EXPECT_EQ(timers_cycles_to_irq(0x40), 0xFFFFFFFFu);
    EXPECT_EQ(i_stat, 0u);
}

TEST_F(Timers, CyclesToIrqAccountsForTheFraction) {
    gpu_write_gp1(0x08000001u);       // 320 pixels: 56/11 cycles a dot
    timers_write(reg(0, 4), 0x0110);  // IRQ on target, dot clock
    timers_advance(3);
    timers_write(reg(0, 0), 10);
    timers_write(reg(0, 8), 20);
    EXPECT_EQ(timers_cycles_to_irq(0x10), (10u * 56u - 3u * 11u + 10u) / 11u);
    EXPECT_EQ(timers_cycles_to_irq(0x20), 0xFFFFFFFFu);  // counter 0 not selected
    EXPECT_EQ(cycles_until_irq(0, 100), 48u);
}

TEST_F(Timers, RegistersOutsideTheCountersReadZero) {
    EXPECT_EQ(timers_read(0x1F801130u), 0u);
    EXPECT_EQ(timers_read(reg(0, 0xC)), 0u);
    timers_write(0x1F801130u, 5);
    timers_write(reg(0, 0xC), 5);
    EXPECT_EQ(timers_read(reg(0, 0)), 0u);
}

TEST_F(Timers, SnapshotOf48Bytes) {
    timers_write(reg(2, 8), 100);
    timers_write(reg(2, 4), 0x0258);
    timers_advance(805);  // 100 ticks at / 8, remainder 5
    timers_write(reg(0, 4), 0x00D8);
    timers_write(reg(0, 8), 2);
    timers_advance(2);
    u8 blob[TIMERS_SNAPSHOT_BYTES];
    timers_snapshot_write(blob);

    timers_init();
    EXPECT_EQ(timers_snapshot_read(blob, 47), 0);
    EXPECT_EQ(timers_snapshot_read(blob, 49), 0);
    std::vector<u8> bad(blob, blob + 48);
    bad[36 + 8] = 8;  // counter 2's fraction of its eighth at the divisor
    EXPECT_EQ(timers_snapshot_read(bad.data(), 48), 0);
    EXPECT_EQ(timers_read(reg(2, 8)), 0u);  // nothing applied
    // Mode words and toggles are taken as they stand: mode bits above 12 other than irq_done and
    // the hold are dropped, a toggle of 2 kept.
    std::vector<u8> odd(blob, blob + 48);
    odd[24] = 2;
    odd[6 + 2] |= 0x08;  // mode word bit 19
    ASSERT_EQ(timers_snapshot_read(odd.data(), 48), 1);
    EXPECT_EQ(timers[0].toggle, 2u);
    EXPECT_EQ(timers[0].mode & ~0x1FFFu, 0u);
    timers_init();

    ASSERT_EQ(timers_snapshot_read(blob, 48), 1);
    u8 again[TIMERS_SNAPSHOT_BYTES];
    timers_snapshot_write(again);
    EXPECT_EQ(std::vector<u8>(again, again + 48), std::vector<u8>(blob, blob + 48));
    EXPECT_EQ(timer_frac[2], 7u);
    EXPECT_EQ(timers[0].toggle, 1u);
    EXPECT_EQ(timers[2].irq_done, 1u);
}

// What the randomised traces below compare between lazy counting and counting at every step.
void append_snapshot(std::vector<u32>& out) {
    u8 blob[TIMERS_SNAPSHOT_BYTES];
    timers_snapshot_write(blob);
    out.insert(out.end(), blob, blob + TIMERS_SNAPSHOT_BYTES);
}
void record_answers(std::vector<u32>& out) {
    out.push_back(timers_cycles_to_irq(0xFFFFFFFFu));
    out.push_back(i_stat);
    i_stat = 0;
}
template <class Trace>
void expect_lazy_as_eager(Trace trace) {
    const std::vector<u32> eager = trace(false);
    const std::vector<u32> lazy = trace(true);
    ASSERT_EQ(lazy.size(), eager.size());
    for (size_t i = 0; i < lazy.size(); ++i) ASSERT_EQ(lazy[i], eager[i]) << "entry " << i;
}

// The lazy count against counting at every step: the same random stream of steps (up to the next
// interrupt, as the cycle core steps, or past it), register reads and writes, interrupt queries,
// snapshots and video standard changes gives the same answers and the same interrupts.
TEST_F(Timers, LazyCountAnswersAsCountingEveryStep) {
    auto trace = [](bool lazy) {
        timers_init();
        psx_video_timing_set_pal(false);
        timers_set_lazy_for_tests(lazy);
        i_stat = 0;
        std::vector<u32> out;
        u32 seed = 0x1234567u;
        auto rnd = [&seed](u32 n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        constexpr u32 k_modes[] = {0x0058, 0x0158, 0x0258, 0x0078, 0x00D8, 0x0030, 0x0010, 0x0118, 0x0007, 0x0248};
        for (u32 i = 0; i < 3; ++i) {
            timers_write(reg(i, 8), 40 + 37 * i);
            timers_write(reg(i, 4), k_modes[i]);
        }
        for (int step = 0; step < 20000; ++step) {
            const u32 op = rnd(100);
            const u32 c = rnd(3);
            if (op < 60) {
                const u32 d = timers_cycles_to_irq(0xFFFFFFFFu);
                timers_advance(d != 0 && d != 0xFFFFFFFFu && rnd(4) ? 1 + rnd(d) : 1 + rnd(3000));
            } else if (op < 75) {
                out.push_back(timers_read(reg(c, rnd(3) * 4)));
            } else if (op < 80) {
                timers_write(reg(c, 4), k_modes[rnd(10)]);
            } else if (op < 84) {
                timers_write(reg(c, 8), rnd(300));
            } else if (op < 86) {
                timers_write(reg(c, 0), rnd(300));
            } else if (op < 92) {
                out.push_back(timers_cycles_to_irq(line_bit(c)));
            } else if (op < 95) {
                append_snapshot(out);
            } else if (op < 96) {
                psx_video_timing_set_pal(rnd(2) != 0);
            } else {
                timers_tick(static_cast<i32>(rnd(500)));
            }
            record_answers(out);
        }
        timers_set_lazy_for_tests(true);
        return out;
    };
    expect_lazy_as_eager(trace);
}


// The same comparison with counter 0 on the dot clock while the horizontal resolution changes
// between the steps: the lazy count takes each rate for the cycles stepped under it.
TEST(TimersLazy, DotClockAcrossResolutionChangesAnswersAsCountingEveryStep) {
    auto trace = [](bool lazy) {
        gpu_write_gp1(0x08000000u);
        psx_video_timing_set_pal(false);
        timers_init();
        timers_set_lazy_for_tests(lazy);
        i_stat = 0;
        std::vector<u32> out;
        u32 seed = 0x2468ACEu;
        auto rnd = [&seed](u32 n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        constexpr u32 k_modes[] = {0x0158, 0x0178, 0x01D8, 0x0150, 0x0100};
        constexpr u32 k_gp1[] = {0x08000000u, 0x08000001u, 0x08000002u, 0x08000003u, 0x08000040u};
        timers_write(reg(0, 8), 300);
        timers_write(reg(0, 4), k_modes[0]);
        for (int step = 0; step < 5000; ++step) {
            const u32 op = rnd(100);
            if (op < 60) {
                const u32 d = timers_cycles_to_irq(0xFFFFFFFFu);
                timers_advance(d != 0 && d != 0xFFFFFFFFu && rnd(4) ? 1 + rnd(d) : 1 + rnd(3000));
            } else if (op < 75) {
                out.push_back(timers_read(reg(0, rnd(3) * 4)));
            } else if (op < 80) {
                timers_write(reg(0, 4), k_modes[rnd(5)]);
            } else if (op < 85) {
                timers_write(reg(0, 8), rnd(600));
            } else if (op < 95) {
                gpu_write_gp1(k_gp1[rnd(5)]);
            } else {
                append_snapshot(out);
            }
            record_answers(out);
        }
        timers_set_lazy_for_tests(true);
        gpu_write_gp1(0x08000000u);
        return out;
    };
    expect_lazy_as_eager(trace);
}

// Counters 0 and 1 with sync on, stepped as the device service steps them: the counters, then
// the interrupt controller, which raises the vertical blanks.
class TimersSync : public Timers {
protected:
    void SetUp() override {
        Timers::SetUp();
        interrupts_init();
        timers_init();
    }
    static void step(u32 n) {
        timers_advance(n);
        interrupts_advance_cycles(n);
    }
    // Steps until the vertical blank is raised (the counters see it at their next entry).
    static void to_vblank() {
        i_stat = 0;
        while (!(i_stat & 1u)) step(interrupts_cycles_to_vblank() ? interrupts_cycles_to_vblank() : 1);
    }
};

// Counter 1 on the hblank clock: a line begins with its horizontal blank, the first 23 lines of
// an NTSC frame (263 less the 240 shown) lie in the vertical blank, which begins with line 0.
// Written (and set to 1,000) half a line after one blank; read at the next, on the frame's last
// cycle before the one after, and at that one.
TEST_F(TimersSync, Counter1OnTheVerticalBlank) {
    struct Case {
        u32 mode;
        u32 at_blank, before, after;
        const char* what;
    };
    const Case cases[] = {
        {0x0100, 1262, 1525, 1525, "free: a line every 2,146 cycles from the write"},
        {0x0101, 1240, 1480, 1480, "sync 0: paused in the vertical blank"},
        {0x0103, 1, 263, 1, "sync 1: reset at the blank"},
        {0x0105, 1, 23, 1, "sync 2: reset at the blank, paused outside it"},
        {0x0107, 1001, 1263, 1264, "sync 3: paused until the first blank"},
    };
    for (const Case& c : cases) {
        to_vblank();
        step(g_psx_hblank_cycles / 2);
        timers_write(reg(1, 4), c.mode);
        timers_write(reg(1, 0), 1000);
        to_vblank();
        EXPECT_EQ(timers_read(reg(1, 0)), c.at_blank) << c.what;
        step(interrupts_cycles_to_vblank() - 1);
        EXPECT_EQ(timers_read(reg(1, 0)), c.before) << c.what;
        step(1);
        ASSERT_TRUE(i_stat & 1u);
        EXPECT_EQ(timers_read(reg(1, 0)), c.after) << c.what;
    }
}

// Counter 0 on the system clock with sync on the horizontal blank, the first 517 cycles of each
// 2,146-cycle line (the line less the 2,560 video cycles of the picture). Written half a line
// after a vertical blank, read 100 and 600 cycles into line 3.
TEST_F(TimersSync, Counter0OnTheHorizontalBlank) {
    const u32 h = g_psx_hblank_cycles, hb = h - 2560 * 7 / 11;
    ASSERT_EQ(hb, 517u);
    struct Case {
        u32 mode;
        u32 at_100, at_600;
        const char* what;
    };
    const Case cases[] = {
        {0x0000, 3 * h + 100 - h / 2, 3 * h + 600 - h / 2, "free"},
        {0x0001, (h - h / 2) + 2 * (h - hb), (h - h / 2) + 2 * (h - hb) + 600 - hb, "sync 0: paused in the blank"},
        {0x0003, 100, 600, "sync 1: reset at the blank"},
        {0x0005, 100, hb, "sync 2: reset at the blank, paused outside it"},
        {0x0007, 2 * h + 100, 2 * h + 600, "sync 3: paused until the first blank"},
    };
    for (const Case& c : cases) {
        to_vblank();
        step(h / 2);
        timers_write(reg(0, 4), c.mode);
        step(3 * h + 100 - h / 2);
        EXPECT_EQ(timers_read(reg(0, 0)), c.at_100) << c.what;
        step(500);
        EXPECT_EQ(timers_read(reg(0, 0)), c.at_600) << c.what;
    }
}

// The lazy count against counting at every step with sync modes, interrupts and vertical blanks.
TEST_F(TimersSync, LazyCountWithSyncModesAnswersAsCountingEveryStep) {
    auto trace = [](bool lazy) {
        interrupts_init();
        timers_init();
        timers_set_lazy_for_tests(lazy);
        i_stat = 0;
        std::vector<u32> out;
        u32 seed = 0x13579BDu;
        auto rnd = [&seed](u32 n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        constexpr u32 k_modes[] = {0x0059, 0x005B, 0x005D, 0x005F, 0x0159, 0x015B, 0x015D, 0x015F,
                                   0x0079, 0x00DB, 0x0003, 0x0105, 0x0058, 0x0150};
        for (u32 i = 0; i < 2; ++i) {
            timers_write(reg(i, 8), 5 + 300 * i);
            timers_write(reg(i, 4), k_modes[5 * i]);
        }
        for (int step_no = 0; step_no < 20000; ++step_no) {
            const u32 op = rnd(100);
            const u32 c = rnd(2);
            if (op < 70) {
                u32 d = std::min(timers_cycles_to_irq(0xFFFFFFFFu), interrupts_cycles_to_vblank());
                if (d == 0) d = 1;
                step(d != 0xFFFFFFFFu && rnd(4) ? 1 + rnd(d) : 1 + rnd(20000));
            } else if (op < 85) {
                out.push_back(timers_read(reg(c, rnd(3) * 4)));
            } else if (op < 90) {
                timers_write(reg(c, 4), k_modes[rnd(14)]);
            } else if (op < 94) {
                timers_write(reg(c, 8), rnd(400));
            } else if (op < 96) {
                timers_write(reg(c, 0), rnd(400));
            } else {
                append_snapshot(out);
            }
            record_answers(out);
        }
        timers_set_lazy_for_tests(true);
        return out;
    };
    expect_lazy_as_eager(trace);
}

}  // namespace
