/*
 * Paces frames against a deadline that moves on by one period a call, so small errors in one wait
 * do not add up. The waits sleep through most of the time and poll the clock for the rest.
 * Functions taking a PsxHostClock can run on any clock; the shorter forms use the platform's.
 */
#include "runtime/host/frame_pacer.h"

#include <algorithm>

#include "runtime/platform/host_clock.h"

u64 s_frame_pacer = 0;

namespace {

u64 platform_now(void*) { return psx_host_perf_counter(); }
void platform_sleep_until(void*, u64 tick) { psx_host_sleep_until_tick(tick); }

// Ticks are nanoseconds here, so a 16 ms period is 16,000,000 ticks.
const PsxHostClock k_platform_clock = {platform_now, platform_sleep_until, 1000000000ull, nullptr};

}  // namespace

const PsxHostClock* psx_host_clock() { return &k_platform_clock; }

u64 psx_host_wait_until_on(const PsxHostClock* clock, u64 deadline, u64 freq, u64 max_wait) {
    if (!clock || freq == 0 || max_wait == 0 || deadline == 0) return 0;
    const u64 start = clock->now(clock->ctx);
    if (start >= deadline) return 0;
    if (deadline - start > max_wait) deadline = start + max_wait;
    // No single sleep is planned for longer than one second of ticks.
    const u64 slice = std::min(max_wait, freq);
    u64 now = start;
    while (now < deadline) {
        const u64 remaining = std::min(deadline - now, slice);
        const u64 us = static_cast<u64>(static_cast<unsigned __int128>(remaining) * 1000000u / freq);
        if (us > 300) {
            // Waking 200 µs early leaves room for a late wake-up: with 16,000 µs left it sleeps
            // 15,800 and polls the rest. The 128-bit product cannot overflow before the division.
            const u64 sleep_ticks =
                static_cast<u64>(static_cast<unsigned __int128>(us - 200) * freq / 1000000u);
            clock->sleep_until(clock->ctx, now + sleep_ticks);
        }
        now = clock->now(clock->ctx);
    }
    return now - start;
}

u64 psx_host_wait_until(u64 deadline, u64 freq, u64 max_wait) {
    return psx_host_wait_until_on(psx_host_clock(), deadline, freq, max_wait);
}

u64 frame_pacer_wait_on(const PsxHostClock* clock, u64* deadline, double period_ms) {
    if (!clock || !deadline) return 0;
    const u64 freq = clock->freq;
    const double ticks = period_ms > 0.0 ? period_ms / 1000.0 * static_cast<double>(freq) : 0.0;
    const u64 period = static_cast<u64>(ticks);
    const u64 now = clock->now(clock->ctx);
    const u64 d = *deadline;
    // A first call, or one 12 periods late, restarts the schedule from now instead of rushing
    // through the missed frames. A smaller delay is caught up: with period 16, deadline 100 and
    // now 130, the next deadline is 116.
    if (d == 0 || now >= d + 12 * period) {
        *deadline = now + period;
        return 0;
    }
    if (now < d) {
        const u64 waited = psx_host_wait_until_on(clock, d, freq, period);
        *deadline = d + period;
        return waited;
    }
    *deadline = d + period;
    return 0;
}

u64 frame_pacer_wait(u64* deadline, double period_ms) {
    return frame_pacer_wait_on(psx_host_clock(), deadline, period_ms);
}

u64 psx_host_deadline_sleep_us(u64 now, u64 deadline, u64 freq, u64 max_wait) {
    if (now >= deadline || freq == 0 || max_wait == 0) return 0;
    const u64 t = std::min({deadline - now, max_wait, freq});
    const u64 us = static_cast<u64>(static_cast<unsigned __int128>(t) * 1000000u / freq);
    return us > 300 ? us - 200 : 0;
}

// Rounds down and gives up one more millisecond, so 16.7 ms yields 15 and anything under 2 ms
// yields 0.
u64 frame_pacing_sleep_ms(u64 now, u64 deadline, u64 freq, u64 max_wait) {
    if (now >= deadline || freq == 0) return 0;
    const u64 t = std::min(max_wait, deadline - now);
    const u64 ms = static_cast<u64>(static_cast<unsigned __int128>(t) * 1000u / freq);
    return ms > 1 ? ms - 1 : 0;
}
