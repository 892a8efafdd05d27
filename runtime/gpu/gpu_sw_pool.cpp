// The rasterizer's worker threads: a ring of command slots written by the emulation thread and
// read by every worker in order. Workers spin briefly when the ring runs dry (commands come a
// few microseconds apart within a frame), then sleep. The caller wakes sleeping workers once a
// batch of commands is waiting, or when it waits for them itself: a worker that keeps up with
// the caller then sleeps through a batch instead of costing a wake-up per command.
#include "runtime/gpu/gpu_sw_pool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr u32 kSlots = 1024;
constexpr int kMaxThreads = 8;
constexpr int kSpins = 4000;
constexpr u64 kWakeBatch = 32;

struct alignas(64) Slot {
    SwPoolRun run;
    alignas(16) unsigned char bytes[kSwPoolSlotBytes];
};

struct alignas(64) Counter {
    std::atomic<u32> v{0};
};

std::unique_ptr<Slot[]> s_ring;
int s_threads = 1;
int s_running = 0;  // workers started (threads 1 .. s_running)
u64 s_count = 0;    // commands published
u64 s_woken = 0;    // s_count when sleeping workers were last woken
alignas(64) std::atomic<u32> s_published{0};
alignas(64) std::atomic<u32> s_wake{0};
alignas(64) std::atomic<int> s_sleepers{0};
alignas(64) std::atomic<int> s_caller_waiting{0};
std::atomic<bool> s_stop{false};
Counter s_done[kMaxThreads];
u8 s_owner[kSwBandCycle];
std::thread s_workers[kMaxThreads];

inline void relax() { __builtin_ia32_pause(); }

// True when count `have` has reached `want` (both counted modulo 2^32, less than 2^31 apart).
inline bool reached(u32 have, u32 want) { return static_cast<i32>(have - want) >= 0; }

void worker_main(int index, int count, u32 next) {
    pthread_setname_np(pthread_self(), "halcyne-swr");
    for (;;) {
        u32 pub = s_published.load(std::memory_order_acquire);
        for (int i = 0; pub == next && i < kSpins; ++i) {
            relax();
            pub = s_published.load(std::memory_order_acquire);
        }
        if (pub == next) {
            s_sleepers.fetch_add(1);
            for (;;) {
                const u32 wake = s_wake.load();
                pub = s_published.load();
                if (pub != next || s_stop.load()) break;
                s_wake.wait(wake);
            }
            s_sleepers.fetch_sub(1);
            if (pub == next) return;  // stopped with nothing left to do
        }
        const Slot& slot = s_ring[next % kSlots];
        slot.run(slot.bytes, SwRowSplit{index, count, s_owner});
        ++next;
        s_done[index].v.store(next);
        if (s_caller_waiting.load()) s_done[index].v.notify_one();
    }
}

void wake_workers() {
    s_woken = s_count;
    s_wake.fetch_add(1);
    s_wake.notify_all();
}

void wait_worker(int index, u32 want) {
    if (s_woken != s_count) wake_workers();
    std::atomic<u32>& done = s_done[index].v;
    u32 have = done.load(std::memory_order_acquire);
    for (int i = 0; !reached(have, want) && i < kSpins; ++i) {
        relax();
        have = done.load(std::memory_order_acquire);
    }
    if (reached(have, want)) return;
    s_caller_waiting.fetch_add(1);
    while (!reached(have = done.load(), want)) done.wait(have);
    s_caller_waiting.fetch_sub(1);
}

void stop_workers() {
    if (s_running == 0) return;
    sw_pool_join();
    s_stop.store(true);
    wake_workers();
    for (int i = 1; i <= s_running; ++i) s_workers[i].join();
    s_running = 0;
    s_stop.store(false);
}

void start_workers() {
    if (!s_ring) s_ring.reset(new Slot[kSlots]);
    const u32 from = static_cast<u32>(s_count);
    for (int i = 1; i < s_threads; ++i) {
        s_done[i].v.store(from);
        s_workers[i] = std::thread(worker_main, i, s_threads, from);
    }
    s_running = s_threads - 1;
}

// Stops the workers before the ring and the thread objects go away at exit.
struct Stopper {
    ~Stopper() { stop_workers(); }
} s_stopper;

}  // namespace

// The caller's own work (VRAM at 1x, setting up and queueing every command) is taken as a
// seventh of the scaled drawing at 4x; it gets as many bands as keep it level with the
// workers, which take the rest in turn.
void deal_bands(int n) {
    const int caller = n <= 1 ? kSwBandCycle : std::max(0, kSwBandCycle * (8 - n) / (7 * n));
    int worker = 0;
    for (int b = 0; b < kSwBandCycle; ++b) {
        if ((b + 1) * caller / kSwBandCycle > b * caller / kSwBandCycle) {
            s_owner[b] = 0;
        } else {
            s_owner[b] = static_cast<u8>(1 + worker);
            worker = (worker + 1) % std::max(n - 1, 1);
        }
    }
}

void sw_pool_set_threads(int n) {
    n = std::clamp(n, 1, kMaxThreads);
    if (n == s_threads) return;
    stop_workers();
    s_threads = n;
    deal_bands(n);
}

SwRowSplit sw_pool_split(int index) { return SwRowSplit{index, s_threads, s_owner}; }

int sw_pool_threads() { return s_threads; }

void* sw_pool_slot() {
    if (s_running != s_threads - 1) start_workers();
    // The slot last held command s_count + 1 - kSlots.
    if (s_count >= kSlots) {
        const u32 want = static_cast<u32>(s_count + 1 - kSlots);
        for (int i = 1; i <= s_running; ++i) wait_worker(i, want);
    }
    return s_ring[s_count % kSlots].bytes;
}

u64 sw_pool_publish(SwPoolRun run) {
    s_ring[s_count % kSlots].run = run;
    ++s_count;
    s_published.store(static_cast<u32>(s_count));
    if (s_sleepers.load() && s_count - s_woken >= kWakeBatch) wake_workers();
    return s_count;
}

bool sw_pool_finished(u64 seq) {
    if (seq == 0) return true;
    const u32 want = static_cast<u32>(seq);
    for (int i = 1; i <= s_running; ++i)
        if (!reached(s_done[i].v.load(std::memory_order_acquire), want)) return false;
    return true;
}

void sw_pool_wait(u64 seq) {
    if (seq == 0) return;
    for (int i = 1; i <= s_running; ++i) wait_worker(i, static_cast<u32>(seq));
}

void sw_pool_join() { sw_pool_wait(s_count); }
