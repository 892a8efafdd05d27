// The root counters' guest program: each change of a count with the mode and the interrupt line
// it shows, the sync modes, register writes, and the clock rates, checked against the
// console's documented behaviour (the comments name the hardware document's sections: the
// Nocash PSX documentation, "Timers" and "GPU Timings").
#include "runtime/devices/test/device_guest_test_util.h"

#include <vector>

#include "runtime/bus/video_timing.h"

using namespace device_guest;

namespace {

// Result indices of runtime/devices/guest/root_counters.c.
constexpr u32 k_changes = 8;
enum : u32 {
    R_SEQ_RESET = 0,
    R_SEQ_WRAP = R_SEQ_RESET + 3 * k_changes,
    R_SEQ_PULSE = R_SEQ_WRAP + 3 * k_changes,
    R_SEQ_TOGGLE = R_SEQ_PULSE + 3 * k_changes,
    R_SEQ_TOGGLE_ONCE = R_SEQ_TOGGLE + 3 * k_changes,
    R_SEQ_PULSE_ONCE = R_SEQ_TOGGLE_ONCE + 3 * k_changes,
    R_SEQ_WRAP_IRQ = R_SEQ_PULSE_ONCE + 3 * k_changes,
    R_SYNC2 = R_SEQ_WRAP_IRQ + 3 * k_changes,
    R_MODE_WRITE = R_SYNC2 + 5,
    R_MAX_SEEN = R_MODE_WRITE + 4,
    R_DOT = R_MAX_SEEN + 2,
    R_LINE = R_DOT + 10,
    R_READ = R_LINE + 2,
    R_SOURCES = R_READ + 2,
    R_VSYNC = R_SOURCES + 12,
    R_HSYNC = R_VSYNC + 6,
    R_END = R_HSYNC + 4,
};

// Mode bits.
constexpr u32 k_reset = 1u << 3, k_irq_target = 1u << 4, k_irq_ffff = 1u << 5, k_repeat = 1u << 6,
              k_toggle = 1u << 7, k_hblank = 1u << 8, k_no_irq = 1u << 10, k_at_target = 1u << 11,
              k_at_ffff = 1u << 12;
constexpr u32 k_line1 = 1u << 5;  // I_STAT bit of counter 1

struct Change {
    u32 count, mode, istat;
};
struct Sequence {
    const char* what;
    u32 base;
    std::vector<Change> changes;
};

class RootCountersGuest : public GuestMachine {};

TEST_F(RootCountersGuest, CountsFlagsAndInterruptsAsTheConsole) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_DEV_ROOT_COUNTERS_EXE), 0u);
    ASSERT_EQ(result(R_END), 0x600Du);

    // Counter 1 on the hblank clock, every change of its count seen by the poll, with the mode
    // read after it (the read clears bits 11 and 12, so each shows what that change set) and the
    // counter's I_STAT bit.
    const u32 reset = k_hblank | k_reset | k_no_irq;
    const u32 wrap = k_hblank | k_no_irq;
    const u32 pulse = k_hblank | k_reset | k_irq_target | k_repeat | k_no_irq;
    const u32 toggle = k_hblank | k_reset | k_irq_target | k_repeat | k_toggle;
    const u32 toggle_once = k_hblank | k_reset | k_irq_target | k_toggle;
    const u32 pulse_once = k_hblank | k_reset | k_irq_target | k_no_irq;
    const u32 ffff_irq = k_hblank | k_irq_ffff | k_repeat | k_no_irq;
    const Sequence sequences[] = {
        // Counter Mode bit 3 "reset after Counter=Target"; Counter Target Value: "the counter
        // increments up to (including) the selected target value, and does then restart at 0000h";
        // bit 11 "reached target value".
        {"reset at target 3", R_SEQ_RESET,
         {{1, reset, 0}, {2, reset, 0}, {3, reset | k_at_target, 0}, {0, reset, 0},
          {1, reset, 0}, {2, reset, 0}, {3, reset | k_at_target, 0}, {0, reset, 0}}},
        // Counter Mode bit 3 = 0 "reset after Counter=FFFFh"; bit 12 "reached FFFFh value"; the
        // target is still reached on the way.
        {"free from 0xFFFD, target 2", R_SEQ_WRAP,
         {{0xFFFE, wrap, 0}, {0xFFFF, wrap | k_at_ffff, 0}, {0, wrap, 0}, {1, wrap, 0},
          {2, wrap | k_at_target, 0}, {3, wrap, 0}, {4, wrap, 0}, {5, wrap, 0}}},
        // Counter Mode bits 4, 6, 7 and 10: pulse mode interrupts at every target and bit 10
        // reads 1 ("short bit 10 = 0 pulse").
        {"pulse, repeat", R_SEQ_PULSE,
         {{1, pulse | k_at_target, k_line1}, {0, pulse, 0}, {1, pulse | k_at_target, k_line1},
          {0, pulse, 0}, {1, pulse | k_at_target, k_line1}, {0, pulse, 0},
          {1, pulse | k_at_target, k_line1}, {0, pulse, 0}}},
        // Toggle mode: bit 10 inverts at each event; the interrupt comes when it goes to 0.
        {"toggle, repeat", R_SEQ_TOGGLE,
         {{1, toggle | k_at_target, k_line1}, {0, toggle, 0},
          {1, toggle | k_no_irq | k_at_target, 0}, {0, toggle | k_no_irq, 0},
          {1, toggle | k_at_target, k_line1}, {0, toggle, 0},
          {1, toggle | k_no_irq | k_at_target, 0}, {0, toggle | k_no_irq, 0}}},
        // One-shot: "in one-shot mode, it [bit 10] remains zero after the IRQ"; the counter runs
        // on without further interrupts.
        {"toggle, one-shot", R_SEQ_TOGGLE_ONCE,
         {{1, toggle_once | k_at_target, k_line1}, {0, toggle_once, 0}, {1, toggle_once | k_at_target, 0},
          {0, toggle_once, 0}, {1, toggle_once | k_at_target, 0}, {0, toggle_once, 0},
          {1, toggle_once | k_at_target, 0}, {0, toggle_once, 0}}},
        {"pulse, one-shot", R_SEQ_PULSE_ONCE,
         {{1, pulse_once | k_at_target, k_line1}, {0, pulse_once, 0}, {1, pulse_once | k_at_target, 0},
          {0, pulse_once, 0}, {1, pulse_once | k_at_target, 0}, {0, pulse_once, 0},
          {1, pulse_once | k_at_target, 0}, {0, pulse_once, 0}}},
        // Counter Mode bit 5 "IRQ when Counter=FFFFh".
        {"IRQ at 0xFFFF", R_SEQ_WRAP_IRQ,
         {{0xFFFE, ffff_irq, 0}, {0xFFFF, ffff_irq | k_at_ffff, k_line1}, {0, ffff_irq, 0},
          {1, ffff_irq, 0}, {2, ffff_irq, 0}, {3, ffff_irq, 0}, {4, ffff_irq, 0}, {5, ffff_irq, 0}}},
    };
    for (const Sequence& s : sequences) {
        for (u32 k = 0; k < k_changes; ++k) {
            const Change& want = s.changes[k];
            EXPECT_EQ(result(s.base + 3 * k), want.count) << s.what << ", change " << k;
            EXPECT_EQ(result(s.base + 3 * k + 1), want.mode) << s.what << ", change " << k;
            EXPECT_EQ(result(s.base + 3 * k + 2), want.istat) << s.what << ", change " << k;
        }
    }

    // Counter Mode, synchronization modes of counter 2: 0 or 3 stop the counter at its value,
    // 1 or 2 run free as with synchronization off. The count was written 100, then ~2,000 cycles.
    const u32 stopped[5] = {1, 0, 0, 1, 0};
    for (u32 m = 0; m < 5; ++m) {
        if (stopped[m])
            EXPECT_EQ(result(R_SYNC2 + m), 100u) << "sync mode " << m;
        else
            EXPECT_GE(result(R_SYNC2 + m), 100u + 2000u) << "sync mode " << m;
    }

    // Current Counter Value and Counter Target Value: 16 bits written; "forcefully reset to
    // 0000h on any write to the Counter Mode register"; bit 10 "set after writing".
    EXPECT_EQ(result(R_MODE_WRITE), 0x1234u);
    EXPECT_EQ(result(R_MODE_WRITE + 1), 0x2345u);
    EXPECT_EQ(result(R_MODE_WRITE + 2), 0u);
    EXPECT_EQ(result(R_MODE_WRITE + 3), 0x0401u);

    // Reset after target on the system clock (counter 0) and system clock / 8 (counter 2): the
    // polls see the target itself and never more.
    EXPECT_EQ(result(R_MAX_SEEN), 0x30u);
    EXPECT_EQ(result(R_MAX_SEEN + 1), 0x10u);

    // Timers, counter 0 clock source "dotclock"; GPU Timings: the video clock is 11/7 of the
    // system clock and the dot clock the video clock over 10, 8, 5, 4 or 7 for 256, 320, 512,
    // 640 and 368 pixels (GP1(08h) bits 0-1 and 6). Counter 0 starts a few cycles after counter
    // 2 and is read a few before it.
    const u32 cycles_per_11_dots[5] = {70, 56, 35, 28, 49};
    for (u32 m = 0; m < 5; ++m) {
        const u32 dots = result(R_DOT + 2 * m), cycles = result(R_DOT + 2 * m + 1);
        const u32 want = cycles * 11 / cycles_per_11_dots[m];
        EXPECT_LE(dots, want) << "mode " << m;
        EXPECT_GE(dots + 3, want) << "mode " << m;
    }

    // Counter 1 clock source "hblank": one tick per scanline of the video standard.
    EXPECT_EQ(result(R_LINE), g_psx_hblank_cycles);
    EXPECT_EQ(result(R_LINE + 1), g_psx_hblank_cycles);

    // The count a load reads is the one at the load's own cycle: two loads straight after each
    // other differ by the first load's time, the same on every counter on the system clock.
    EXPECT_GT(result(R_READ), 0u);
    EXPECT_LT(result(R_READ), 10u);
    EXPECT_EQ(result(R_READ), result(R_READ + 1));

    // Counter Mode bits 8-9: counter 0 "0 or 2 = system clock, 1 or 3 = dotclock", counter 1
    // "0 or 2 = system clock, 1 or 3 = hblank", counter 2 "0 or 1 = system clock, 2 or 3 =
    // system clock / 8". Each against a counter on the system clock over ~6,000 cycles.
    struct Source {
        u32 index;
        u32 num, den;  // ticks per system cycle
    };
    const Source sources[] = {{R_SOURCES + 0, 1, 1},    {R_SOURCES + 2, 1, 1},
                              {R_SOURCES + 4, 1, 8},    {R_SOURCES + 6, 11, 56},
                              {R_SOURCES + 8, 1, g_psx_hblank_cycles}, {R_SOURCES + 10, 1, 8}};
    for (const Source& s : sources) {
        const u32 ticks = result(s.index), cycles = result(s.index + 1);
        const u32 want = static_cast<u32>(static_cast<u64>(cycles) * s.num / s.den);
        EXPECT_LE(ticks, want) << "slot " << s.index - R_SOURCES;
        EXPECT_GE(ticks + 20 * s.num / s.den + 1, want) << "slot " << s.index - R_SOURCES;
    }

    // Counter Mode, synchronization modes of counter 1 (the vertical blank) on the hblank clock:
    // 1 "reset counter to 0000h at Vblank", 2 "reset at Vblank and pause outside of Vblank", 0
    // "pause counter during Vblank", 3 "pause until Vblank occurs once, then switch to free run".
    // GPU Timings: 263 scanlines per NTSC frame, of which the standard picture shows 240.
    const u32 lines = g_psx_lines_per_frame, shown = 240;
    EXPECT_LE(result(R_VSYNC), 2u) << "sync 1, just after the blank";
    EXPECT_EQ(result(R_VSYNC + 1), lines - shown) << "sync 2: the lines of the blank only";
    EXPECT_EQ(result(R_VSYNC + 2), shown) << "sync 0: a frame's lines outside the blank";
    EXPECT_EQ(result(R_VSYNC + 3), lines) << "free: every line of a frame";
    EXPECT_EQ(result(R_VSYNC + 4), 0u) << "sync 3 before the blank";
    EXPECT_GE(result(R_VSYNC + 5), 20u) << "sync 3, 20 lines after the blank";
    EXPECT_LE(result(R_VSYNC + 5), 22u) << "sync 3, 20 lines after the blank";

    // Counter 0 (system clock), synchronization with the horizontal blank: 1 "reset counter to
    // 0000h at Hblank", 2 "reset at Hblank and pause outside of Hblank". The blank is the part of
    // the line outside the picture's 2,560 video cycles.
    const u32 line = g_psx_hblank_cycles, hblank = line - 2560 * 7 / 11;
    EXPECT_LT(result(R_HSYNC), line) << "sync 1: never a whole line";
    EXPECT_GT(result(R_HSYNC), line - 100) << "sync 1: nearly a line";
    EXPECT_LT(result(R_HSYNC + 1), 50u) << "sync 1: seen just after a reset";
    EXPECT_EQ(result(R_HSYNC + 2), hblank) << "sync 2: the blank's cycles, then paused";
    EXPECT_LT(result(R_HSYNC + 3), 50u) << "sync 2: seen just after a reset";
}

}  // namespace
