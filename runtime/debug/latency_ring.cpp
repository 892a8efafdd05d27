/*
 * Stamps the newest 4096 frames at four points and turns the stamps into JSON, either as
 * statistics or as a raw dump. latency_ring_frame_begin opens an entry for the next frame number,
 * and every later mark goes to whichever entry is newest at that moment. Readers walk frame
 * numbers up to the head and skip a slot that holds another frame. A stamp of 0 means the point
 * was not reached, so intervals that need it are left out of the statistics.
 */
#include "runtime/debug/latency_ring.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/debug/debug_server.h"
#include "runtime/debug/host_span_ring.h"

namespace {

// Slot f % 4096 serves frames f, f + 4096 and so on; seq tells which of them the stamps belong to.
struct LatencyEntry {
    std::atomic<u64> stamp[4];  // input, paced, swap_begin, swap_end; 0 = not marked
    std::atomic<u64> seq;
};

LatencyEntry s_ring[k_latency_ring];
std::atomic<u64> s_head{0};
// Set by the session and the presenter set-up, read by the emulation thread's summary.
std::atomic<char> s_backend[16] = {'?'};
std::atomic<int> s_present_mode{1};
// Holds one statistic at a time: collect fills it and put_stat sorts it in place, so each collect
// must be printed before the next one runs.
double s_scratch[k_latency_ring];
u64 (*s_counter)() = host_counter_now;

// Microseconds per counter tick: a frequency of 10,000,000 gives 0.1. A frequency of 0 is treated
// as one tick per second, which avoids the division by zero.
double tick_us() {
    const u64 f = host_counter_frequency();
    return f > 0 ? 1000000.0 / static_cast<double>(f) : 1000000.0;
}

// The entry of frame `f` while it still holds that frame.
const LatencyEntry* held(u64 f) {
    const LatencyEntry& e = s_ring[f % k_latency_ring];
    return e.seq.load(std::memory_order_acquire) == f ? &e : nullptr;
}

u64 stamp(const LatencyEntry* e, int mark) { return e->stamp[mark].load(std::memory_order_relaxed); }

// Samples of one statistic over the window: a plain interval, or the frame period (from < 0).
u32 collect(int window, int from, int to) {
    const u64 end = s_head.load(std::memory_order_acquire);
    if (end == 0) return 0;
    // Clipping to the head keeps end - w from wrapping: with 10 frames and a window of 240 the
    // walk starts at frame 0.
    const u64 w = std::min<u64>(static_cast<u64>(window), end);
    const double tick = tick_us();
    u32 n = 0;
    // The bound on n keeps a window above 4096 from running past s_scratch.
    for (u64 f = end - w; f < end && n < k_latency_ring; ++f) {
        const LatencyEntry* e = held(f);
        if (!e) continue;
        if (from < 0) {
            // Frame 0 has no predecessor, and f - 1 would wrap.
            if (f == 0) continue;
            const LatencyEntry* p = held(f - 1);
            if (!p) continue;
            const u64 a = stamp(p, 0), b = stamp(e, 0);
            // An unmarked b needs no test of its own: a is nonzero here, so a <= 0 already fails.
            if (a != 0 && a <= b) s_scratch[n++] = static_cast<double>(b - a) * tick;
        } else {
            const u64 a = stamp(e, from), b = stamp(e, to);
            if (a != 0 && b != 0 && b >= a) s_scratch[n++] = static_cast<double>(b - a) * tick;
        }
    }
    return n;
}

// Appends formatted pieces to the caller's buffer. len stays at the end of the last whole piece,
// so the text remains terminated there after an overflow.
struct Out {
    char* buf;
    int size;
    int len = 0;
    bool full = false;
    void put(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (full || size <= 0) return;
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(buf + len, static_cast<size_t>(size - len), fmt, ap);
        va_end(ap);
        // vsnprintf returns the length it wanted without the NUL, so n equal to the space left is
        // already too long: 10 bytes hold 9 characters.
        if (n < 0 || n >= size - len) {
            buf[len] = '\0';  // a piece that does not fit is dropped whole, and so is the rest
            full = true;
            return;
        }
        len += n;
    }
};

void put_stat(Out& o, const char* name, u32 n) {
    double mean = 0, lo = 0, hi = 0, p50 = 0, p95 = 0;
    if (n > 0) {
        std::sort(s_scratch, s_scratch + n);
        lo = s_scratch[0];
        hi = s_scratch[n - 1];
        if (n == 1) {
            mean = p50 = p95 = s_scratch[0];
        } else {
            double sum = 0;
            for (u32 i = 0; i < n; ++i) sum += s_scratch[i];
            mean = sum / n;
            // The index is cut down to a whole number: of the sorted samples 10, 20, 30, 40, p50
            // takes index 2 (30) and p95 takes index 3 (40).
            p50 = s_scratch[static_cast<u32>(0.5 * n)];
            p95 = s_scratch[static_cast<u32>(0.95 * n)];
        }
    }
    o.put("\"%s\":{\"mean_us\":%.1f,\"min_us\":%.1f,\"max_us\":%.1f,\"p50_us\":%.1f,\"p95_us\":%.1f,\"n\":%d}", name,
          mean, lo, hi, p50, p95, static_cast<int>(n));
}

}  // namespace

u64 latency_ring_frame_begin() {
    const u64 f = s_head.load(std::memory_order_relaxed);
    LatencyEntry& e = s_ring[f % k_latency_ring];
    // The marks of the frame 4096 earlier are wiped before the new number is published, so a
    // reader that acquires the number does not see them.
    for (auto& s : e.stamp) s.store(0, std::memory_order_relaxed);
    e.seq.store(f, std::memory_order_release);
    const u64 now = s_counter();
    // From here marks go to this frame. The input stamp follows, so a reader in between finds 0
    // there and collect drops the sample.
    s_head.store(f + 1, std::memory_order_release);
    e.stamp[0].store(now, std::memory_order_relaxed);
    return now;
}

void latency_ring_mark(int mark) {
    // Mark 0, the input, is written only by latency_ring_frame_begin and
    // latency_ring_restamp_input; other values would index outside stamp.
    if (mark < 1 || mark > 3) return;
    const u64 head = s_head.load(std::memory_order_acquire);
    if (head == 0) return;
    s_ring[(head - 1) % k_latency_ring].stamp[mark].store(s_counter(), std::memory_order_relaxed);
}

void latency_ring_restamp_input() {
    const u64 head = s_head.load(std::memory_order_acquire);
    // Before the first frame there is no entry to stamp, and head - 1 would wrap.
    if (head == 0) return;
    s_ring[(head - 1) % k_latency_ring].stamp[0].store(s_counter(), std::memory_order_relaxed);
}

void latency_ring_set_backend(const char* name) {
    if (!name) return;
    size_t i = 0;
    for (; i < 15 && name[i]; ++i) s_backend[i].store(name[i], std::memory_order_relaxed);
    // Clears the rest of the array, so a shorter name keeps no tail of a longer one and index 15
    // is always the terminator.
    for (; i < 16; ++i) s_backend[i].store('\0', std::memory_order_relaxed);
}

void latency_ring_set_present_mode(int mode) { s_present_mode.store(mode, std::memory_order_relaxed); }

int latency_ring_summary_json(char* buf, int size, int window) {
    if (!buf || size <= 0) return 0;
    buf[0] = '\0';
    if (window <= 0) window = 240;
    Out o{buf, size};
    char backend[16];
    for (size_t i = 0; i < 16; ++i) backend[i] = s_backend[i].load(std::memory_order_relaxed);
    backend[15] = '\0';
    o.put("{\"backend\":\"%s\",\"present_mode\":%d,\"frames\":%llu,", backend,
          s_present_mode.load(std::memory_order_relaxed),
          static_cast<unsigned long long>(s_head.load(std::memory_order_acquire)));
    // A negative from selects the input-to-input period of neighbouring frames; the calls below
    // pass stamp indices, such as 0 to 2 for input to swap_begin.
    put_stat(o, "frame_period", collect(window, -1, 0));
    o.put(",");
    put_stat(o, "input_to_swap", collect(window, 0, 2));
    o.put(",");
    put_stat(o, "swap_block", collect(window, 2, 3));
    o.put(",");
    put_stat(o, "input_to_paced", collect(window, 0, 1));
    o.put("}");
    return o.len;
}

int latency_ring_dump_json(char* buf, int size, int count) {
    if (!buf || size <= 0) return 0;
    buf[0] = '\0';
    if (count <= 0) count = 120;
    Out o{buf, size};
    o.put("[");
    const u64 end = s_head.load(std::memory_order_acquire);
    const u64 c = std::min<u64>(static_cast<u64>(count), end);
    const double tick = tick_us();
    bool first = true;
    u64 base = 0;
    for (u64 f = end - c; f < end; ++f) {
        const LatencyEntry* e = held(f);
        if (!e) continue;
        u64 s[4];
        for (int k = 0; k < 4; ++k) s[k] = stamp(e, k);
        // Times count from the input of the first frame still held, which can be later than end -
        // c.
        if (first) base = s[0];
        double rel[4];
        // Both values become doubles before the subtraction, so a stamp earlier than base gives a
        // negative time instead of wrapping. Unmarked points print as -1.0.
        for (int k = 0; k < 4; ++k)
            rel[k] = s[k] == 0 ? -1.0 : (static_cast<double>(s[k]) - static_cast<double>(base)) * tick;
        o.put("%s{\"f\":%llu,\"input\":%.1f,\"paced\":%.1f,\"swap_begin\":%.1f,\"swap_end\":%.1f}", first ? "" : ",",
              static_cast<unsigned long long>(f), rel[0], rel[1], rel[2], rel[3]);
        first = false;
        if (size - o.len < 128) break;
    }
    // The closing bracket always fits: the loop stops while 128 bytes remain.
    if (o.full) o.full = false;
    o.put("]");
    return o.len;
}

void latency_ring_set_counter_for_tests(u64 (*counter)()) { s_counter = counter ? counter : host_counter_now; }
