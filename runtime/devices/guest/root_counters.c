/* The root counters through their registers: the count at and after the target and 0xFFFF, the
   reached flags and the IRQ bit as each change of the count shows them, the IRQ modes, counter
   2's stop and free-run sync modes, counter 1 synced to the vertical blank and counter 0 to the
   horizontal one, register writes, and the rates of the clock sources measured against a
   counter on the system clock.

   The slow clock (counter 1 on hblank, a tick per scanline) lets a poll loop see every value:
   each change of the count is recorded with the mode read right after it (which clears the
   reached flags, so each record shows the flags set by that change alone) and I_STAT's line.
   Every observation goes into RESULTS (the R_ indices below); main returns 0, or the F_ code of
   the first step that timed out. */
#include "psx_hw.h"

#define RC_IRQ_TOGGLE (1u << 7)

#define CHANGES 8
enum {
  R_SEQ_RESET = 0,                   /* counter 1, target 3, reset at target */
  R_SEQ_WRAP = R_SEQ_RESET + 3 * CHANGES, /* counter 1 from 0xFFFD, target 2, no reset */
  R_SEQ_PULSE = R_SEQ_WRAP + 3 * CHANGES, /* target 1, reset, IRQ at target, repeat, pulse */
  R_SEQ_TOGGLE = R_SEQ_PULSE + 3 * CHANGES,   /* the same in toggle mode */
  R_SEQ_TOGGLE_ONCE = R_SEQ_TOGGLE + 3 * CHANGES, /* toggle, one-shot */
  R_SEQ_PULSE_ONCE = R_SEQ_TOGGLE_ONCE + 3 * CHANGES, /* pulse, one-shot */
  R_SEQ_WRAP_IRQ = R_SEQ_PULSE_ONCE + 3 * CHANGES,    /* IRQ at 0xFFFF, repeat, from 0xFFFD */
  R_SYNC2 = R_SEQ_WRAP_IRQ + 3 * CHANGES, /* counter 2 after a delay in sync modes 0-3, then free */
  R_MODE_WRITE = R_SYNC2 + 5,        /* count written, read, mode written, count and mode read */
  R_MAX_SEEN = R_MODE_WRITE + 4,     /* counters 0 and 2: most seen in polls with reset at target */
  R_DOT = R_MAX_SEEN + 2,            /* per resolution: counter 0 (dot clock), counter 2 (system) */
  R_LINE = R_DOT + 10,               /* counter 2 counts over two scanlines of counter 1 */
  R_READ = R_LINE + 2,               /* back-to-back reads: counter 0 delta, counter 2 delta */
  R_SOURCES = R_READ + 2,            /* bits 8-9 = 2 or 3 per counter, against the system clock */
  R_VSYNC = R_SOURCES + 12,          /* counter 1 on hblank synced to the vertical blank */
  R_HSYNC = R_VSYNC + 6,             /* counter 0 on the system clock synced to the hblank */
  R_END = R_HSYNC + 4,
};

enum { F_OK, F_SEQ_TIMEOUT, F_DELAY_TIMEOUT, F_VBLANK_TIMEOUT };

#define POLL_TRIES 200000u

static hw_u32 count_of(int n) { return RC_COUNT(n) & 0xFFFFu; }

/* Records the next CHANGES values of counter n's count, each with the mode read after it and
   I_STAT's line for the counter (acknowledged after each record). */
static int record_changes(int n, int base) {
  const hw_u32 line = IRQ_TIMER0 << n;
  hw_u32 last = count_of(n);
  (void)RC_MODE(n);
  IRQ_ACK(line);
  for (int k = 0; k < CHANGES; ++k) {
    hw_u32 v = 0;
    if (!HW_WAIT((v = count_of(n)) != last, POLL_TRIES)) return F_SEQ_TIMEOUT;
    const hw_u32 mode = RC_MODE(n) & 0xFFFFu;
    RESULTS[base + 3 * k] = v;
    RESULTS[base + 3 * k + 1] = mode;
    RESULTS[base + 3 * k + 2] = I_STAT & line;
    IRQ_ACK(line);
    last = v;
  }
  return F_OK;
}

static int sequence(int base, hw_u32 mode, hw_u32 target, int set_count, hw_u32 count) {
  RC_TARGET(1) = target;
  RC_MODE(1) = mode;
  if (set_count) RC_COUNT(1) = count;
  return record_changes(1, base);
}

/* A delay of about `cycles` system cycles, measured by counter 0 on the system clock. */
static int delay(hw_u32 cycles) {
  RC_MODE(0) = 0;
  if (!HW_WAIT(count_of(0) >= cycles, POLL_TRIES)) return F_DELAY_TIMEOUT;
  return F_OK;
}

static int counter2_sync(void) {
  for (hw_u32 sync = 0; sync < 5; ++sync) {
    /* sync modes 0-3 with sync enabled, then sync disabled */
    RC_MODE(2) = sync < 4 ? 1u | sync << 1 : 0u;
    RC_COUNT(2) = 100;
    int r = delay(2000);
    if (r != F_OK) return r;
    RESULTS[R_SYNC2 + sync] = count_of(2);
  }
  return F_OK;
}

static void mode_write(void) {
  RC_MODE(2) = 1; /* stopped: sync mode 0 */
  RC_COUNT(2) = 0x11234u;
  RC_TARGET(2) = 0x12345u;
  RESULTS[R_MODE_WRITE] = count_of(2);
  RESULTS[R_MODE_WRITE + 1] = RC_TARGET(2) & 0xFFFFu;
  RC_MODE(2) = 1;
  RESULTS[R_MODE_WRITE + 2] = count_of(2);
  RESULTS[R_MODE_WRITE + 3] = RC_MODE(2) & 0xFFFFu;
}

static void max_seen(void) {
  RC_TARGET(0) = 0x30;
  RC_MODE(0) = RC_RESET_AT_TARGET;
  RC_TARGET(2) = 0x10;
  RC_MODE(2) = RC_DIV8 | RC_RESET_AT_TARGET;
  hw_u32 m0 = 0, m2 = 0;
  for (int i = 0; i < 3000; ++i) {
    const hw_u32 a = count_of(0), b = count_of(2);
    if (a > m0) m0 = a;
    if (b > m2) m2 = b;
  }
  RESULTS[R_MAX_SEEN] = m0;
  RESULTS[R_MAX_SEEN + 1] = m2;
}

static int dot_rates(void) {
  static const hw_u32 k_gp1_mode[5] = {0, 1, 2, 3, 0x40};
  for (int m = 0; m < 5; ++m) {
    GPU_GP1 = 0x08000000u | k_gp1_mode[m];
    RC_MODE(2) = 0;
    RC_MODE(0) = RC_CLOCK_SRC;
    if (!HW_WAIT(count_of(2) >= 7000, POLL_TRIES)) return F_DELAY_TIMEOUT;
    const hw_u32 c0 = count_of(0);
    const hw_u32 c2 = count_of(2);
    RESULTS[R_DOT + 2 * m] = c0;
    RESULTS[R_DOT + 2 * m + 1] = c2;
  }
  GPU_GP1 = 0x08000001u;
  return F_OK;
}

static int line_length(void) {
  RC_MODE(1) = RC_CLOCK_SRC;
  RC_MODE(2) = 0;
  hw_u32 at[3];
  for (int k = 0; k < 3; ++k) {
    const hw_u32 v = count_of(1);
    if (!HW_WAIT(count_of(1) != v, POLL_TRIES)) return F_SEQ_TIMEOUT;
    at[k] = count_of(2);
  }
  RESULTS[R_LINE] = at[1] - at[0];
  RESULTS[R_LINE + 1] = at[2] - at[1];
  return F_OK;
}

/* Two loads of a count, one straight after the other. */
static hw_u32 read_twice(int n) {
  hw_u32 a, b;
  volatile hw_u32* p = &RC_COUNT(n);
  __asm__ volatile(".set noreorder\n lw %0, 0(%2)\n lw %1, 0(%2)\n nop\n .set reorder"
                   : "=&r"(a), "=&r"(b)
                   : "r"(p)
                   : "memory");
  return ((b - a) & 0xFFFFu);
}

static void read_timing(void) {
  RC_MODE(0) = 0;
  RC_MODE(2) = 0;
  RESULTS[R_READ] = read_twice(0);
  RESULTS[R_READ + 1] = read_twice(2);
}

/* Each counter with clock-source bits 2 and 3, counting while counter 2 or 0 counts the system
   clock over the same span. */
static int sources(void) {
  static const hw_u32 k_src[2] = {0x200u, 0x300u};
  for (int s = 0; s < 2; ++s) {
    for (int n = 0; n < 3; ++n) {
      const int ref = n == 2 ? 0 : 2;
      RC_MODE(ref) = 0;
      RC_MODE(n) = k_src[s];
      if (!HW_WAIT(count_of(ref) >= 6000, POLL_TRIES)) return F_DELAY_TIMEOUT;
      const hw_u32 c = count_of(n);
      RESULTS[R_SOURCES + 6 * s + 2 * n] = c;
      RESULTS[R_SOURCES + 6 * s + 2 * n + 1] = count_of(ref);
    }
  }
  return F_OK;
}

/* Waits for the next vertical blank (I_STAT bit 0, acknowledged first). */
static int to_vblank(void) {
  IRQ_ACK(IRQ_VBLANK);
  if (!HW_WAIT(I_STAT & IRQ_VBLANK, 2000000u)) return F_VBLANK_TIMEOUT;
  return F_OK;
}

/* A delay of `lines` scanlines, counted by counter 2 at the system clock / 8. */
static int delay_lines(hw_u32 lines) {
  RC_MODE(2) = RC_DIV8;
  if (!HW_WAIT(count_of(2) >= lines * 2146u / 8u, POLL_TRIES)) return F_DELAY_TIMEOUT;
  return F_OK;
}

static int vertical_sync(void) {
  int r;
  /* Sync 1: reset at the vertical blank, read just after it. */
  if ((r = to_vblank()) != F_OK) return r;
  RC_MODE(1) = RC_CLOCK_SRC | 3u;
  RC_COUNT(1) = 1000;
  if ((r = to_vblank()) != F_OK) return r;
  RESULTS[R_VSYNC] = count_of(1);
  /* Sync 2: counts only in the vertical blank: read 40 lines after it. */
  RC_MODE(1) = RC_CLOCK_SRC | 5u;
  if ((r = to_vblank()) != F_OK) return r;
  if ((r = delay_lines(40)) != F_OK) return r;
  RESULTS[R_VSYNC + 1] = count_of(1);
  /* Sync 0: paused in the vertical blank: the lines of a whole frame, blank to blank. */
  RC_MODE(1) = RC_CLOCK_SRC | 1u;
  if ((r = to_vblank()) != F_OK) return r;
  const hw_u32 a = count_of(1);
  if ((r = to_vblank()) != F_OK) return r;
  RESULTS[R_VSYNC + 2] = count_of(1) - a;
  /* Free, the same. */
  RC_MODE(1) = RC_CLOCK_SRC;
  if ((r = to_vblank()) != F_OK) return r;
  const hw_u32 b = count_of(1);
  if ((r = to_vblank()) != F_OK) return r;
  RESULTS[R_VSYNC + 3] = count_of(1) - b;
  /* Sync 3: paused until a vertical blank, then free. */
  if ((r = delay_lines(40)) != F_OK) return r;
  RC_MODE(1) = RC_CLOCK_SRC | 7u;
  if ((r = delay_lines(20)) != F_OK) return r;
  RESULTS[R_VSYNC + 4] = count_of(1);
  if ((r = to_vblank()) != F_OK) return r;
  if ((r = delay_lines(20)) != F_OK) return r;
  RESULTS[R_VSYNC + 5] = count_of(1);
  RC_MODE(1) = 0;
  return F_OK;
}

/* Counter 0 on the system clock, reset at each horizontal blank (sync 1) or counting only in it
   (sync 2): the most a poll sees over some lines, and the least in sync 1 once a line has passed. */
static int horizontal_sync(void) {
  static const hw_u32 k_modes[2] = {3u, 5u};
  for (int m = 0; m < 2; ++m) {
    RC_MODE(0) = k_modes[m];
    RC_MODE(2) = RC_DIV8;
    hw_u32 most = 0, least = 0xFFFFu;
    while (count_of(2) < 5u * 2146u / 8u) {
      const hw_u32 v = count_of(0);
      if (v > most) most = v;
      if (v < least) least = v;
    }
    RESULTS[R_HSYNC + 2 * m] = most;
    RESULTS[R_HSYNC + 2 * m + 1] = least;
  }
  RC_MODE(0) = 0;
  return F_OK;
}

int main(void) {
  I_MASK = 0;
  IRQ_ACK(0x7FFu);
  GPU_GP1 = 0x08000001u; /* 320 pixels */
  int r = sequence(R_SEQ_RESET, RC_CLOCK_SRC | RC_RESET_AT_TARGET, 3, 0, 0);
  if (r == F_OK) r = sequence(R_SEQ_WRAP, RC_CLOCK_SRC, 2, 1, 0xFFFD);
  if (r == F_OK)
    r = sequence(R_SEQ_PULSE, RC_CLOCK_SRC | RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT, 1, 0, 0);
  if (r == F_OK)
    r = sequence(R_SEQ_TOGGLE, RC_CLOCK_SRC | RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_REPEAT | RC_IRQ_TOGGLE,
                 1, 0, 0);
  if (r == F_OK)
    r = sequence(R_SEQ_TOGGLE_ONCE, RC_CLOCK_SRC | RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET | RC_IRQ_TOGGLE, 1, 0, 0);
  if (r == F_OK) r = sequence(R_SEQ_PULSE_ONCE, RC_CLOCK_SRC | RC_RESET_AT_TARGET | RC_IRQ_AT_TARGET, 1, 0, 0);
  if (r == F_OK) r = sequence(R_SEQ_WRAP_IRQ, RC_CLOCK_SRC | RC_IRQ_AT_WRAP | RC_IRQ_REPEAT, 0x8000, 1, 0xFFFD);
  RC_MODE(1) = 0;
  if (r == F_OK) r = counter2_sync();
  if (r == F_OK) {
    mode_write();
    max_seen();
    r = dot_rates();
  }
  if (r == F_OK) r = line_length();
  if (r == F_OK) {
    read_timing();
    r = sources();
  }
  if (r == F_OK) r = vertical_sync();
  if (r == F_OK) r = horizontal_sync();
  RESULTS[R_END] = 0x600D;
  return r;
}
