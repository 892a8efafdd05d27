/* A system-clock stopwatch on root counter 2 for the drive's timing programs. The counter is
   16 bits wide; every poll adds the distance since the previous one, so long waits are counted
   whole while two polls lie less than 65,536 cycles apart. */
#ifndef HALCYNE_CD_CLOCK_H
#define HALCYNE_CD_CLOCK_H
#include "../../devices/guest/psx_hw.h"

static hw_u32 s_now;  /* system clock cycles counted since the clock was started */
static hw_u32 s_last; /* counter 2 at the previous poll */

static void clock_start(void) {
  RC_MODE(2) = 0; /* system clock, free running; the write zeroes the counter */
  s_last = RC_COUNT(2) & 0xFFFFu;
  s_now = 0;
}

static hw_u32 clock_now(void) {
  const hw_u32 c = RC_COUNT(2) & 0xFFFFu;
  s_now += (c - s_last) & 0xFFFFu;
  s_last = c;
  return s_now;
}

#endif
