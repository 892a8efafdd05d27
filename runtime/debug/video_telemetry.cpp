/*
 * Measures the time between presents and keeps the last composition's values, so that another
 * thread can read both without a lock. A present that did not fail adds the interval since the one
 * before to a ring; a cadence read copies the ring newest first, then sorts the copy to derive its
 * figures. Ring and composition have a sequence counter each, and a reader gives up after three
 * disturbed attempts. Resets run the other way: the reader raises a flag and the next counted
 * present acts on it.
 */
#include "runtime/debug/video_telemetry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include "runtime/debug/debug_server.h"

namespace {

std::atomic<u32> s_intervals[k_cadence_ring];
// Intervals recorded since the last reset, not capped at the ring size: the next one goes to slot
// count % k_cadence_ring.
std::atomic<u64> s_cadence_count{0};
std::atomic<u64> s_cadence_version{0};
std::atomic<u8> s_cadence_reset{0};
std::atomic<u8> s_have_last_present{0};
std::atomic<u64> s_last_present_us{0};
std::atomic<u64> s_presents{0};
std::atomic<u64> s_errors{0};
std::atomic<u32> s_status_available{1};
// Indexed in the order of compose's parameters; the snapshot unpacks by the same positions, so
// change both together.
std::atomic<i32> s_fields[8];
std::atomic<u32> s_generation{0};

u64 steady_us() {
    return static_cast<u64>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

void psx_video_telemetry_compose(int backend, int scale, int src_w, int src_h, int out_w, int out_h, int dst_a,
                                 int dst_b) {
    // The values are stored with release and read with acquire: a reader that sees one new value
    // also sees the odd generation before it, and so retries.
    s_generation.fetch_add(1, std::memory_order_relaxed);
    const int values[8] = {backend, scale, src_w, src_h, out_w, out_h, dst_a, dst_b};
    for (int i = 0; i < 8; ++i) s_fields[i].store(values[i], std::memory_order_release);
    s_generation.fetch_add(1, std::memory_order_release);
}

void psx_video_telemetry_present(int outcome) { psx_video_telemetry_present_at(outcome, steady_us()); }

void psx_video_telemetry_present_at(int outcome, u64 now_us) {
    s_status_available.store(outcome >= 0 ? 1 : 0, std::memory_order_relaxed);
    // Returning here leaves the last present time alone, so the next interval spans the failure. A
    // negative outcome still counts as a present.
    if (outcome == 0) {
        s_errors.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    s_presents.fetch_add(1, std::memory_order_relaxed);
    // Odd while the ring changes. The slots and the count are stored with release and read with
    // acquire, so a reader that sees a new one also sees the odd version and retries.
    s_cadence_version.fetch_add(1, std::memory_order_relaxed);
    // Consuming the flag here keeps this thread the only writer of the count. This present records
    // no interval; it only starts the next one.
    if (s_cadence_reset.exchange(0, std::memory_order_acq_rel) != 0) {
        s_cadence_count.store(0, std::memory_order_release);
    } else if (s_have_last_present.load(std::memory_order_relaxed) != 0) {
        const u64 last = s_last_present_us.load(std::memory_order_relaxed);
        // Unsigned subtraction would wrap to a huge interval if the stamp were earlier.
        if (last < now_us) {
            const u64 d = now_us - last;
            const u64 n = s_cadence_count.load(std::memory_order_relaxed);
            s_intervals[n % k_cadence_ring].store(d > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(d),
                                                  std::memory_order_release);
            s_cadence_count.store(n + 1, std::memory_order_release);
        }
    }
    s_last_present_us.store(now_us, std::memory_order_relaxed);
    s_have_last_present.store(1, std::memory_order_relaxed);
    s_cadence_version.fetch_add(1, std::memory_order_release);  // even again
}

void psx_video_telemetry_cadence(int window_ms, int reset, video_cadence_stats* out) {
    if (!out) return;
    *out = video_cadence_stats{};
    u32 copy[k_cadence_ring];
    u32 n = 0;
    u64 sum = 0;
    bool ok = false;
    for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
        const u64 version = s_cadence_version.load(std::memory_order_acquire);
        if (version & 1) continue;
        n = 0;
        sum = 0;
        // A pending reset skips the copy but still passes the version check, so the result is
        // valid with zero swaps.
        if (s_cadence_reset.load(std::memory_order_acquire) == 0) {
            const u64 count = s_cadence_count.load(std::memory_order_acquire);
            const u64 held = std::min<u64>(count, k_cadence_ring);
            const u64 limit = window_ms >= 1 ? static_cast<u64>(window_ms) * 1000u : ~u64{0};
            for (u64 i = 0; i < held; ++i) {
                const u32 v = s_intervals[(count - 1 - i) % k_cadence_ring].load(std::memory_order_acquire);
                // The interval that would cross the window is left out whole: at 16,667 µs and
                // 1,000 ms, 59 sum to 983,353 and a 60th would make 1,000,020.
                if (window_ms >= 1 && sum + v > limit) break;
                copy[n++] = v;
                sum += v;
            }
        }
        ok = s_cadence_version.load(std::memory_order_relaxed) == version;
    }
    // Raised after the copy, or this call would see its own request and return nothing.
    if (reset) s_cadence_reset.store(1, std::memory_order_release);
    if (!ok) return;
    out->valid = 1;
    if (n == 0) return;
    std::sort(copy, copy + n);
    out->swaps = n;
    out->mean_us = static_cast<u32>(sum / n);
    out->p50_us = copy[n / 2];
    // Indices round down: 11 samples give 9 for both p95 and p99, one below the maximum at 10.
    out->p95_us = copy[(n - 1) * 95 / 100];
    out->p99_us = copy[(n - 1) * 99 / 100];
    out->max_us = copy[n - 1];
    // A hitch is longer than 1.5 medians, tested in integers: with a median of 16,667, 25,000 is
    // not one and 25,001 is.
    for (u32 i = 0; i < n; ++i)
        if (2ull * copy[i] > 3ull * out->p50_us) ++out->hitches;
    out->span_ms = static_cast<double>(sum) / 1000.0;
    out->fps = sum ? static_cast<double>(n) * 1000000.0 / static_cast<double>(sum) : 0.0;
}

int psx_video_telemetry_cadence_json(int window_ms, int reset, char* buf, int size) {
    video_cadence_stats c{};
    psx_video_telemetry_cadence(window_ms, reset, &c);
    // With size 0 snprintf writes nothing and returns the length needed; a result of size or more
    // means the text was cut.
    return std::snprintf(buf, size > 0 ? static_cast<size_t>(size) : 0,
                         "\"valid\":%s,\"measurement\":\"host_api_completion\",\"swaps\":%u,\"span_ms\":%.1f,"
                         "\"fps\":%.2f,\"mean_us\":%u,\"p50_us\":%u,\"p95_us\":%u,\"p99_us\":%u,\"max_us\":%u,"
                         "\"hitches\":%u",
                         c.valid ? "true" : "false", c.swaps, c.span_ms, c.fps, c.mean_us, c.p50_us, c.p95_us,
                         c.p99_us, c.max_us, c.hitches);
}

void psx_video_telemetry_snapshot(VideoTelemetrySnapshot* out) {
    if (!out) return;
    *out = VideoTelemetrySnapshot{};
    // These three are read outside the generation check, so they may belong to a different moment
    // than the composition.
    out->presents = s_presents.load(std::memory_order_relaxed);
    out->errors = s_errors.load(std::memory_order_relaxed);
    out->status_available = s_status_available.load(std::memory_order_relaxed);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const u32 g = s_generation.load(std::memory_order_acquire);
        // Zero means nothing was composed yet; composed then stays 0.
        if (g == 0 || (g & 1)) continue;
        i32 v[8];
        for (int i = 0; i < 8; ++i) v[i] = s_fields[i].load(std::memory_order_acquire);
        if (s_generation.load(std::memory_order_relaxed) != g) continue;
        out->composed = 1;
        out->backend = v[0];
        out->scale = v[1];
        out->src_w = v[2];
        out->src_h = v[3];
        out->out_w = v[4];
        out->out_h = v[5];
        out->dst_a = v[6];
        out->dst_b = v[7];
        break;
    }
}
