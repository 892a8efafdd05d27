// The host's monotonic clock and its sleeps. Ticks are nanoseconds of CLOCK_MONOTONIC, so the
// frequency is fixed at 1,000,000,000 per second. Sleeps wait for absolute deadlines, which a
// signal cannot stretch: an interrupted wait resumes towards the same deadline.
#pragma once

#include "psx_types.h"

// Current tick of the monotonic clock.
u64 psx_host_perf_counter();
// Ticks per second (1e9).
u64 psx_host_perf_frequency();

// Monotonic milliseconds.
u64 psx_host_mono_ms();

// Sleeps until the monotonic tick `deadline` (returns at once when it has passed).
void psx_host_sleep_until_tick(u64 deadline);
// High-resolution sleeps; 0 returns at once. Milliseconds are clamped to 1,000,000.
void psx_host_sleep_micros(u32 us);
void psx_host_sleep_ms(u32 ms);
