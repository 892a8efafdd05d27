// Frame pacer: holds each host frame to a fixed period with an absolute deadline that advances
// one period per frame, so a long frame is followed by shorter waits until the cadence is back.
// More than twelve periods behind (a pause, a load, a debugger stop) restarts the cadence.
#pragma once

#include "psx_types.h"

// A monotonic tick source with an absolute-deadline sleep. The host uses the platform clock;
// tests drive the pacer with a clock of their own.
struct PsxHostClock {
    u64 (*now)(void* ctx);
    void (*sleep_until)(void* ctx, u64 tick);
    u64 freq;  // ticks per second
    void* ctx;
};

// The platform's monotonic clock.
const PsxHostClock* psx_host_clock();

// Waits for `*deadline` and advances it by one period; returns the ticks waited.
u64 frame_pacer_wait(u64* deadline, double period_ms);
u64 frame_pacer_wait_on(const PsxHostClock* clock, u64* deadline, double period_ms);

// Waits until `deadline`, at most `max_wait` ticks in one call; sleeps while more than 300 µs
// remain (waking 200 µs early) and spins the rest. Returns the ticks waited, 0 when none.
u64 psx_host_wait_until(u64 deadline, u64 freq, u64 max_wait);
u64 psx_host_wait_until_on(const PsxHostClock* clock, u64 deadline, u64 freq, u64 max_wait);

// Sleep planners: microseconds (or milliseconds) to sleep for one slice towards `deadline`.
u64 psx_host_deadline_sleep_us(u64 now, u64 deadline, u64 freq, u64 max_wait);
u64 frame_pacing_sleep_ms(u64 now, u64 deadline, u64 freq, u64 max_wait);

// The host frame's deadline (0: no cadence yet).
extern u64 s_frame_pacer;
