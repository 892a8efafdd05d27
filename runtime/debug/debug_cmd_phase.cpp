// The phase sampler and the profile commands: phase shares over recent seconds, the hottest
// native and generated-code addresses, and the host stack and call-entry profile reports.
#include "runtime/debug/debug_phase.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "runtime/common/text_out.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/interp.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_recorders.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/host_diag_json.h"
#include "runtime/native/native_dispatch.h"

namespace {

using ull = unsigned long long;
// One bucket holds one second. The report reads at most the 62 full seconds before the current
// one, so 64 buckets keep the second being written apart from those being read.
constexpr u32 k_phase_buckets = 64;
constexpr u32 k_phase_hot_slots = 4096;
// Caps the work of one sample: an address that finds neither its own slot nor a free one in 16
// steps is counted as a drop.
constexpr u32 k_phase_hot_probes = 16;

// The sampler thread is the only writer: a relaxed load and store counts without a locked add.
template <typename T>
void phase_bump(std::atomic<T>& a) {
    // Load and store are two separate steps, so two concurrent writers would lose counts. The
    // callers keep to one writer at a time by holding s_phase_mutex.
    a.store(a.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
template <typename T>
T phase_rd(const std::atomic<T>& a) {
    return a.load(std::memory_order_relaxed);
}

struct PhaseBucket {
    // The second these counts belong to. All ones means never filled, since zero is a real second
    // and would make an empty bucket look valid.
    std::atomic<u64> sec{~u64{0}};
    std::atomic<u32> total{0}, interp{0}, native{0}, stat{0}, gpu{0}, exc{0};
};
PhaseBucket s_phase[k_phase_buckets];
// Running totals outside the bucket ring: they do not age with the window and go back to zero only
// when the sources are swapped.
std::atomic<u64> s_phase_samples_all{0}, s_phase_interp_all{0};

// Open-addressed counters in two parallel arrays, where address 0 marks a free slot. Entries are
// never removed one by one, so a free slot proves that the address is not further along.
struct PhaseHotTable {
    std::atomic<u32> addr[k_phase_hot_slots];
    std::atomic<u64> cnt[k_phase_hot_slots];
    std::atomic<u64> phase_total{0}, drops{0};
};
PhaseHotTable s_phot, s_phots;  // native blocks, generated-code functions

void phase_hot_count(PhaseHotTable& t, u32 a) {
    // The shift drops the two low bits, which are zero for word-aligned addresses. The multiplier
    // is odd, so neighbouring words start in different slots: 0x80010000 starts at slot 0 and
    // 0x80010004 at slot 2481.
    const u32 h = (a >> 2) * 0x9E3779B1u;
    for (u32 i = 0; i < k_phase_hot_probes; ++i) {
        const u32 slot = (h + i) % k_phase_hot_slots;
        const u32 key = phase_rd(t.addr[slot]);
        if (key == a) {
            phase_bump(t.cnt[slot]);
            return;
        }
        if (key == 0) {
            t.cnt[slot].store(1, std::memory_order_relaxed);
            t.addr[slot].store(a, std::memory_order_relaxed);
            return;
        }
    }
    // The caller has already raised phase_total, so a dropped sample still weighs in the shares
    // and the listed addresses are not overstated.
    phase_bump(t.drops);
}

// Milliseconds on the monotonic clock, which wall-clock changes do not move: 12 s and 345678901 ns
// give 12345.
u64 phase_own_now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000u + static_cast<u64>(ts.tv_nsec) / 1000000u;
}
int phase_own_phase() { return static_cast<int>(u32{g_exec_phase}); }
int phase_own_in_exception() { return u32{in_exception} != 0; }
u32 phase_own_native_block() { return overlay_loader_native_inprogress(); }
// The recorders store it with a relaxed atomic store on the emulation thread.
u32 phase_own_static_fn() { return std::atomic_ref<u32>(s_last_entry_fn).load(std::memory_order_relaxed); }

// The live sources. They also fill in any function that a replacement set leaves null.
const PhaseSamplerSources k_phase_own_sources{phase_own_now_ms, phase_own_phase, phase_own_in_exception,
                                              phase_own_native_block, phase_own_static_fn};
PhaseSamplerSources s_phase_src = k_phase_own_sources;
bool s_phase_test_sources = false;
// Held by the thread for each sample and by a test while it swaps sources.
std::mutex s_phase_mutex;

void phase_zero_table(PhaseHotTable& t) {
    for (u32 i = 0; i < k_phase_hot_slots; ++i) {
        t.addr[i].store(0, std::memory_order_relaxed);
        t.cnt[i].store(0, std::memory_order_relaxed);
    }
    t.phase_total.store(0, std::memory_order_relaxed);
    t.drops.store(0, std::memory_order_relaxed);
}

// Takes one sample; s_phase_mutex must be held, because both the sources and the counters change
// under it.
void phase_sample_locked() {
    const u64 second = s_phase_src.now_ms() / 1000u;
    PhaseBucket& b = s_phase[second % k_phase_buckets];
    // The bucket still holds a second from an earlier lap: second 130 lands in bucket 2, last used
    // for second 66. It is zeroed before it gets its new stamp, so old counts do not pass as new
    // ones.
    if (phase_rd(b.sec) != second) {
        for (std::atomic<u32>* c : {&b.total, &b.interp, &b.native, &b.stat, &b.gpu, &b.exc})
            c->store(0, std::memory_order_relaxed);
        b.sec.store(second, std::memory_order_relaxed);
    }
    phase_bump(b.total);
    phase_bump(s_phase_samples_all);
    // A phase outside 1 to 4 raises just the totals, and the profile reply later derives it as
    // "other".
    switch (s_phase_src.phase()) {
        case 1:
            phase_bump(b.interp);
            phase_bump(s_phase_interp_all);
            break;
        case 2: {
            phase_bump(b.native);
            // Counted even when no block address is known, so the shares in the hot list may add
            // up to less than 1.
            phase_bump(s_phot.phase_total);
            // Zero means no address here and must not reach the table, where it marks a free slot.
            if (const u32 a = s_phase_src.native_block()) phase_hot_count(s_phot, a);
            break;
        }
        case 3: {
            phase_bump(b.stat);
            phase_bump(s_phots.phase_total);
            if (const u32 a = s_phase_src.static_fn()) phase_hot_count(s_phots, a);
            break;
        }
        case 4:
            phase_bump(b.gpu);
            break;
        default:
            break;
    }
    // Counted on top of the phase, so exception samples overlap the other shares instead of adding
    // to them.
    if (s_phase_src.in_exception()) phase_bump(b.exc);
}

double phase_share(u64 part, u64 whole) { return whole ? static_cast<double>(part) / static_cast<double>(whole) : 0.0; }

}  // namespace

// Takes a sample on the caller's thread. Unlike the background loop it waits for the lock and also
// runs while replacement sources are in place.
void phase_sampler_sample() {
    std::lock_guard<std::mutex> lock(s_phase_mutex);
    phase_sample_locked();
}

// Null brings the live sources back. Either way all counters are wiped, so samples taken with
// different clocks or sources do not mix in one report.
void phase_sampler_set_sources_for_tests(const PhaseSamplerSources* sources) {
    std::lock_guard<std::mutex> lock(s_phase_mutex);
    s_phase_test_sources = sources != nullptr;
    s_phase_src = sources ? *sources : k_phase_own_sources;
    if (!s_phase_src.now_ms) s_phase_src.now_ms = k_phase_own_sources.now_ms;
    if (!s_phase_src.phase) s_phase_src.phase = k_phase_own_sources.phase;
    if (!s_phase_src.in_exception) s_phase_src.in_exception = k_phase_own_sources.in_exception;
    if (!s_phase_src.native_block) s_phase_src.native_block = k_phase_own_sources.native_block;
    if (!s_phase_src.static_fn) s_phase_src.static_fn = k_phase_own_sources.static_fn;
    for (PhaseBucket& b : s_phase) {
        b.sec.store(~u64{0}, std::memory_order_relaxed);
        for (std::atomic<u32>* c : {&b.total, &b.interp, &b.native, &b.stat, &b.gpu, &b.exc})
            c->store(0, std::memory_order_relaxed);
    }
    s_phase_samples_all.store(0, std::memory_order_relaxed);
    s_phase_interp_all.store(0, std::memory_order_relaxed);
    phase_zero_table(s_phot);
    phase_zero_table(s_phots);
}

void phase_sampler_main() {
    pthread_setname_np(pthread_self(), "psx-dbg-phase");
    const timespec period{0, 1000000};
    for (;;) {
        // A relative sleep of 1 ms, so the work and wake-up delay add to the period and a second
        // holds somewhat fewer than 1000 samples. Shares are therefore taken from the counted
        // samples, not from elapsed time.
        clock_nanosleep(CLOCK_MONOTONIC, 0, &period, nullptr);
        // If the lock is taken, this tick is skipped rather than waited for.
        std::unique_lock<std::mutex> lock(s_phase_mutex, std::try_to_lock);
        // The flag is read after ownership is confirmed, as it changes under the same lock. While
        // it is set the thread adds nothing, and samples come from phase_sampler_sample alone.
        if (lock.owns_lock() && !s_phase_test_sources) phase_sample_locked();
    }
}

void phase_sampler_start_once() {
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        try {
            // Detached because the loop never returns and could not be joined.
            std::thread(phase_sampler_main).detach();
        } catch (const std::system_error&) {
            // The exception is handled inside the call_once body, so the call counts as done and a
            // later start does not try again.
            std::printf("halcyne: debug phase sampler thread FAILED\n");
        }
    });
}

void handle_phase_profile(int id, const char* line) {
    int window = json_get_int(line, "window", 10);
    window = window < 1 ? 1 : window > 62 ? 62 : window;
    u64 samples = 0, interp = 0, native = 0, stat = 0, gpu = 0, exc = 0;
    const u64 now = s_phase_src.now_ms() / 1000u;
    // Starts one second back because the current second is still filling. With now at 100 and a
    // window of 10 it reads seconds 99 down to 90.
    for (int back = 1; back <= window; ++back) {
        // Early after boot the clock may be smaller than the window; stopping here keeps the
        // unsigned subtraction from wrapping.
        if (now < static_cast<u64>(back)) break;
        const u64 second = now - static_cast<u64>(back);
        const PhaseBucket& b = s_phase[second % k_phase_buckets];
        // A different stamp means that no sample was taken in that second, so it adds nothing.
        if (phase_rd(b.sec) != second) continue;
        samples += phase_rd(b.total);
        interp += phase_rd(b.interp);
        native += phase_rd(b.native);
        stat += phase_rd(b.stat);
        gpu += phase_rd(b.gpu);
        exc += phase_rd(b.exc);
    }
    const u64 known = interp + native + stat + gpu;
    // The counters are read one by one while the sampler may be running, so the parts can briefly
    // exceed the total; the test keeps the difference from wrapping.
    const u64 other = samples > known ? samples - known : 0;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"window_s\":%d,\"samples\":%u,\"interp_samples\":%u,\"interp_share\":%.4f,"
        "\"native_samples\":%u,\"native_share\":%.4f,\"static_samples\":%u,\"static_share\":%.4f,\"gpu_samples\":%u,"
        "\"gpu_share\":%.4f,\"other_samples\":%u,\"other_share\":%.4f,\"exc_samples\":%u,\"exc_share\":%.4f,"
        "\"samples_total\":%llu,\"interp_total\":%llu}",
        id, window, static_cast<u32>(samples), static_cast<u32>(interp), phase_share(interp, samples),
        static_cast<u32>(native), phase_share(native, samples), static_cast<u32>(stat), phase_share(stat, samples),
        static_cast<u32>(gpu), phase_share(gpu, samples), static_cast<u32>(other), phase_share(other, samples),
        static_cast<u32>(exc), phase_share(exc, samples), static_cast<ull>(phase_rd(s_phase_samples_all)),
        static_cast<ull>(phase_rd(s_phase_interp_all)));
}

void handle_phase_hot(int id, const char* line) {
    int top = json_get_int(line, "top", 20);
    top = top < 1 ? 1 : top > 64 ? 64 : top;
    char set[16] = "native";
    json_get_str(line, "set", set, sizeof set);
    // The first letter alone decides: a set starting with "s" picks the generated-code table,
    // anything else the native one.
    const bool is_static = set[0] == 's';
    const PhaseHotTable& t = is_static ? s_phots : s_phot;
    struct Hot {
        u32 addr;
        u64 count;
    };
    Hot list[64];
    int n = 0;
    for (u32 slot = 0; slot < k_phase_hot_slots; ++slot) {
        const u32 a = phase_rd(t.addr[slot]);
        if (a == 0) continue;
        const u64 c = phase_rd(t.cnt[slot]);
        // With a full list a count must beat the last entry to get in, so on a tie the earlier
        // slot stays.
        if (n == top && c <= list[n - 1].count) continue;
        // Appends while there is room, otherwise takes over the last place. With top 3 and counts
        // 9, 5, 2, a new 7 pushes out the 2, moves the 5 down and leaves 9, 7, 5.
        int at = n < top ? n++ : n - 1;
        // Earlier slots keep their place among equal counts.
        while (at > 0 && list[at - 1].count < c) {
            list[at] = list[at - 1];
            --at;
        }
        list[at] = {a, c};
    }
    const u64 total = phase_rd(t.phase_total);
    char buf[4096];
    TextOut o{buf, static_cast<int>(sizeof buf)};
    o.put("{\"id\":%d,\"ok\":true,\"set\":\"%s\",\"phase_samples_total\":%llu,\"hash_drops\":%llu,\"top\":[", id,
          is_static ? "static" : "native", static_cast<ull>(total), static_cast<ull>(phase_rd(t.drops)));
    // An entry takes at most about 70 characters, so one begun below 4000 still leaves room in the
    // 4096 bytes for the closing brackets.
    for (int i = 0; i < n && o.len < 4000; ++i)
        o.put("%s{\"addr\":\"0x%08X\",\"samples\":%llu,\"share\":%.4f}", i ? "," : "", list[i].addr,
              static_cast<ull>(list[i].count), phase_share(list[i].count, total));
    o.put("]}");
    debug_server_send_line(buf);
}

void handle_stack_profile(int id, const char*) {
    constexpr size_t k_size = 24576;
    char* report = static_cast<char*>(std::malloc(k_size));
    if (!report) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"alloc failed\"}", id);
        return;
    }
    // An empty object keeps the reply valid JSON when the report writes nothing, because the text
    // goes in unquoted after "sp".
    if (stack_profile_json(report, k_size) <= 0) std::snprintf(report, k_size, "{}");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"sp\":%s}", id, report);
    std::free(report);
}

void handle_ce_profile(int id, const char*) {
    constexpr size_t k_size = 49152;
    char* report = static_cast<char*>(std::malloc(k_size));
    if (!report) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"alloc failed\"}", id);
        return;
    }
    // As with the stack report, an empty object stands in so that "ce" always has a value.
    if (ce_profile_json(report, k_size) <= 0) std::snprintf(report, k_size, "{}");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"ce\":%s}", id, report);
    std::free(report);
}
