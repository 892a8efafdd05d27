/*
 * Reads CLOCK_MONOTONIC as one nanosecond count and sleeps against it; the relative sleeps turn
 * their length into a deadline on that count and share one wait loop.
 */
#include "runtime/platform/host_clock.h"

#include <cerrno>
#include <ctime>

namespace {

constexpr u64 kNsPerSecond = 1000000000ull;

u64 now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * kNsPerSecond + static_cast<u64>(ts.tv_nsec);
}

}  // namespace

u64 psx_host_perf_counter() { return now_ns(); }

u64 psx_host_perf_frequency() { return kNsPerSecond; }

u64 psx_host_mono_ms() { return now_ns() / 1000000ull; }

void psx_host_sleep_until_tick(u64 deadline) {
    // Splits the tick into whole seconds and the rest: 2,500,000,000 becomes 2 s and 500,000,000
    // ns.
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline / kNsPerSecond);
    ts.tv_nsec = static_cast<long>(deadline % kNsPerSecond);
    // clock_nanosleep returns its error number instead of setting errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void psx_host_sleep_micros(u32 us) {
    if (us == 0) return;
    // Widened before multiplying, since 32 bits would overflow above 4,294,967 microseconds.
    psx_host_sleep_until_tick(now_ns() + static_cast<u64>(us) * 1000ull);
}

void psx_host_sleep_ms(u32 ms) {
    if (ms == 0) return;
    if (ms > 1000000u) ms = 1000000u;
    psx_host_sleep_until_tick(now_ns() + static_cast<u64>(ms) * 1000000ull);
}
