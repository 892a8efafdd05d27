/* The root counters' count as a load finds it, cycle by cycle: a write of the count or the mode
   then a load of the count n instructions later, on the system clock with and without a reset
   at the target.
   The sequences are written in assembly so the compiler adds or moves nothing between the
   store and the load; the code runs from uncached RAM in the test machine as from the cache on
   the console (one instruction a cycle). Every result goes into RESULTS (the R_ indices below);
   main returns 0. */
#include "psx_hw.h"

enum {
  R_COUNT_WRITE = 0,           /* counter 2: count written 0, read 1..8 instructions later */
  R_MODE_WRITE = R_COUNT_WRITE + 8, /* counter 2: mode written 0, read 1..8 instructions later */
  R_SYNCED = R_MODE_WRITE + 8,      /* counters 2 and 1, sync on: mode written, read after 4 */
  R_TARGET2 = R_SYNCED + 2,         /* counter 2, target 3, reset at target: read 1..11 after */
  R_TARGET0 = R_TARGET2 + 11,       /* the same on counter 0 */
  R_END = R_TARGET0 + 11,
};

/* A store to the register at offset `off` of counter block `base`, `n` - 1 nops, then a load of
   the count: the count the load finds. */
#define STORE_THEN_LOAD(n, off, value, base)                                                  \
  ({                                                                                          \
    hw_u32 v_;                                                                                \
    __asm__ volatile(".set push\n.set noreorder\n"                                           \
                     "sh %1, " #off "(%2)\n"                                                  \
                     ".rept " #n " - 1\nnop\n.endr\n"                                         \
                     "lhu %0, 0(%2)\n"                                                        \
                     "nop\n"                                                                  \
                     ".set pop\n"                                                             \
                     : "=&r"(v_)                                                              \
                     : "r"(value), "r"(base)                                                  \
                     : "memory");                                                             \
    v_;                                                                                       \
  })

int main(void) {
  const hw_u32 c2 = 0xBF801120u;
  RC_MODE(2) = 0;
  RESULTS[R_COUNT_WRITE + 0] = STORE_THEN_LOAD(1, 0, 0, c2);
  RESULTS[R_COUNT_WRITE + 1] = STORE_THEN_LOAD(2, 0, 0, c2);
  RESULTS[R_COUNT_WRITE + 2] = STORE_THEN_LOAD(3, 0, 0, c2);
  RESULTS[R_COUNT_WRITE + 3] = STORE_THEN_LOAD(4, 0, 0, c2);
  RESULTS[R_COUNT_WRITE + 4] = STORE_THEN_LOAD(5, 0, 0, c2);
  RESULTS[R_COUNT_WRITE + 5] = STORE_THEN_LOAD(6, 0, 0, c2);
  RESULTS[R_COUNT_WRITE + 6] = STORE_THEN_LOAD(7, 0, 0, c2);
  RESULTS[R_COUNT_WRITE + 7] = STORE_THEN_LOAD(8, 0, 0, c2);
  RESULTS[R_MODE_WRITE + 0] = STORE_THEN_LOAD(1, 4, 0, c2);
  RESULTS[R_MODE_WRITE + 1] = STORE_THEN_LOAD(2, 4, 0, c2);
  RESULTS[R_MODE_WRITE + 2] = STORE_THEN_LOAD(3, 4, 0, c2);
  RESULTS[R_MODE_WRITE + 3] = STORE_THEN_LOAD(4, 4, 0, c2);
  RESULTS[R_MODE_WRITE + 4] = STORE_THEN_LOAD(5, 4, 0, c2);
  RESULTS[R_MODE_WRITE + 5] = STORE_THEN_LOAD(6, 4, 0, c2);
  RESULTS[R_MODE_WRITE + 6] = STORE_THEN_LOAD(7, 4, 0, c2);
  RESULTS[R_MODE_WRITE + 7] = STORE_THEN_LOAD(8, 4, 0, c2);
  RESULTS[R_SYNCED + 0] = STORE_THEN_LOAD(4, 4, 3, 0xBF801120u);
  RESULTS[R_SYNCED + 1] = STORE_THEN_LOAD(4, 4, 3, 0xBF801110u);
  for (int c = 0; c < 2; ++c) {
    const hw_u32 base = c ? 0xBF801100u : c2;
    const int r = c ? R_TARGET0 : R_TARGET2;
    const hw_u32 m = RC_RESET_AT_TARGET;
    *(volatile hw_u32*)(base + 8) = 3;
    RESULTS[r + 0] = STORE_THEN_LOAD(1, 4, m, base);
    RESULTS[r + 1] = STORE_THEN_LOAD(2, 4, m, base);
    RESULTS[r + 2] = STORE_THEN_LOAD(3, 4, m, base);
    RESULTS[r + 3] = STORE_THEN_LOAD(4, 4, m, base);
    RESULTS[r + 4] = STORE_THEN_LOAD(5, 4, m, base);
    RESULTS[r + 5] = STORE_THEN_LOAD(6, 4, m, base);
    RESULTS[r + 6] = STORE_THEN_LOAD(7, 4, m, base);
    RESULTS[r + 7] = STORE_THEN_LOAD(8, 4, m, base);
    RESULTS[r + 8] = STORE_THEN_LOAD(9, 4, m, base);
    RESULTS[r + 9] = STORE_THEN_LOAD(10, 4, m, base);
    RESULTS[r + 10] = STORE_THEN_LOAD(11, 4, m, base);
  }
  RESULTS[R_END] = 0x600Du;
  return 0;
}
