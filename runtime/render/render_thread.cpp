// The render thread's ring, consumer loop and context hand-over.
//
// Positions are 64-bit running byte counts, never wrapped; a record's offset is position & mask.
// The producer owns the write position and everything in front of it, the consumer the read
// position. The lock guards only the sleep handshakes; records are never copied under it.
#include "runtime/render/render_thread.h"
#include "runtime/platform/signal_stack.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

using std::memory_order_relaxed;

// Counters the other thread may read (frame generation reads the wait totals on the render
// thread, the frame report reads the busy time on the emulation thread). Each has one writer;
// the producer's and the consumer's live on separate cache lines so that neither side's
// bookkeeping evicts the other's.
struct alignas(64) ProducerSide {
    std::atomic<u64> frames_produced{0};
    std::atomic<u64> records{0}, bytes{0}, acquires{0}, releases{0}, oversize{0};
    std::atomic<u64> frames_ahead_waits{0}, ring_full_waits{0};
    std::atomic<u64> frames_ahead_wait_ns{0}, ring_full_wait_ns{0}, acquire_wait_ns{0};
    std::atomic<u64> high_water{0}, backpressure{0};
    // Producer only.
    u64 read_seen = 0;  // the read position as last looked at: the ring has at least this much room
    bool open = false;
    u64 open_start = 0, open_end = 0;
    u32 seq = 0;
    u32 batch_records = 0;
    u64 batch_bytes = 0;
};

struct alignas(64) ConsumerSide {
    std::atomic<u64> frames_consumed{0};  // also advanced by the producer while it holds the context
    std::atomic<u64> render_busy_ns{0}, render_idle_ns{0};
};

struct Ring {
    rt_config cfg{};
    u8* base = nullptr;
    u64 size = 0, mask = 0;
    i32 max_ahead = 1;
    std::atomic<bool> running{false}, held{false};

    // The two positions, each alone on its line: the other side reads it once per run of records.
    alignas(64) std::atomic<u64> write{0};
    alignas(64) std::atomic<u64> read{0};
    ProducerSide p;
    ConsumerSide c;

    // Handshakes: the flags below are changed under `lock`; the atomic ones are also watched
    // without it (the consumer's spin, the consumer's check for a waiting producer).
    alignas(64) std::mutex lock;
    std::condition_variable consumer_cv, producer_cv;
    bool consumer_sleeping = false;
    bool released = false;
    std::atomic<bool> producer_waiting{false}, release_req{false}, stop_req{false};

    std::atomic<u64> tick_deadline{0};

    rt_acquire_event log[k_rt_acquire_log];
    u64 log_count = 0;

    std::thread thread;
};

Ring s_ring;
thread_local bool t_on_render = false;

// A counter with one writer.
void bump(std::atomic<u64>& c, u64 v) { c.store(c.load(memory_order_relaxed) + v, memory_order_relaxed); }

// Producer: wakes the consumer when it sleeps.
void wake_consumer() {
    std::lock_guard<std::mutex> g(s_ring.lock);
    if (s_ring.consumer_sleeping) s_ring.consumer_cv.notify_one();
}

// Producer: sleeps until `done` holds, waking the consumer first. Every wait of the producer
// (room, frames ahead, drain, the hand-over) goes through here.
template <typename Pred>
void producer_wait(Pred done) {
    Ring& r = s_ring;
    std::unique_lock<std::mutex> lk(r.lock);
    r.producer_waiting.store(true);
    if (r.consumer_sleeping) r.consumer_cv.notify_one();
    r.producer_cv.wait(lk, done);
    r.producer_waiting.store(false);
}

// Producer: waits until `need` bytes past the write position are free. The read position is
// looked at only when the last one seen leaves too little room.
void wait_room(u64 need) {
    Ring& r = s_ring;
    const u64 w = r.write.load(memory_order_relaxed);
    if (w + need - r.p.read_seen <= r.size) return;
    r.p.read_seen = r.read.load();
    if (w + need - r.p.read_seen <= r.size) return;
    bump(r.p.ring_full_waits, 1);
    bump(r.p.backpressure, 1);
    const u64 t0 = rt_now_ns();
    producer_wait([&] { return w + need - r.read.load() <= r.size; });
    r.p.read_seen = r.read.load();
    bump(r.p.ring_full_wait_ns, rt_now_ns() - t0);
}

rt_record_header* header_at(u64 pos) { return reinterpret_cast<rt_record_header*>(s_ring.base + (pos & s_ring.mask)); }

void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

void run_tick(Ring& r) {
    if (!r.cfg.tick) return;
    const u64 due = r.tick_deadline.load(memory_order_relaxed);
    if (due == 0) return;
    const u64 t0 = rt_now_ns();
    if (t0 < due) return;
    r.tick_deadline.store(0, memory_order_relaxed);
    const u64 next = r.cfg.tick(r.cfg.user, t0);
    if (next != 0) {
        // A deadline set meanwhile (rt_tick_at from the callback) wins when it is earlier.
        const u64 cur = r.tick_deadline.load(memory_order_relaxed);
        if (cur == 0 || next < cur) r.tick_deadline.store(next, memory_order_relaxed);
    }
    bump(r.c.render_busy_ns, rt_now_ns() - t0);
}

// Runs every record published so far; false when the ring was empty.
bool consume_run(Ring& r) {
    u64 rd = r.read.load(memory_order_relaxed);
    const u64 w = r.write.load();
    if (rd == w) return false;
    const u64 t0 = rt_now_ns();
    while (rd != w) {
        const rt_record_header* h = header_at(rd);
        const u32 size = h->size;
        if (h->op != 0) {
            r.cfg.exec(r.cfg.user, h, h + 1);
        } else if (h->tag < 0) {
            r.c.frames_consumed.fetch_add(1);
        }
        rd += size;
        r.read.exchange(rd);
        if (r.producer_waiting.load()) {
            std::lock_guard<std::mutex> g(r.lock);
            r.producer_cv.notify_one();
        }
    }
    bump(r.c.render_busy_ns, rt_now_ns() - t0);
    return true;
}

bool ring_empty(const Ring& r) { return r.read.load(memory_order_relaxed) == r.write.load(); }

void consumer_main() {
    Ring& r = s_ring;
    pthread_setname_np(pthread_self(), "psx-render");
    psx_signal_stack_install();
    t_on_render = true;
    r.cfg.ctx(r.cfg.user, 1);
    bool have_ctx = true;
    for (;;) {
        run_tick(r);
        if (consume_run(r)) continue;

        // Empty: spin a little before sleeping, so a steady stream of records is not signalled.
        const u64 idle0 = rt_now_ns();
        const u64 w = r.write.load();
        for (int i = 0; i < 4096 && r.write.load(memory_order_relaxed) == w && !r.release_req.load(memory_order_relaxed) &&
                        !r.stop_req.load(memory_order_relaxed);
             ++i)
            cpu_pause();
        if (!ring_empty(r)) {
            bump(r.c.render_idle_ns, rt_now_ns() - idle0);
            continue;
        }

        std::unique_lock<std::mutex> lk(r.lock);
        if (r.stop_req.load() && ring_empty(r)) {
            bump(r.c.render_idle_ns, rt_now_ns() - idle0);
            break;
        }
        if (r.release_req.load() && ring_empty(r)) {
            lk.unlock();
            r.cfg.ctx(r.cfg.user, 0);
            have_ctx = false;
            lk.lock();
            r.released = true;
            r.producer_cv.notify_one();
            r.consumer_sleeping = true;
            r.consumer_cv.wait(lk, [&] { return !r.release_req.load() || r.stop_req.load(); });
            r.consumer_sleeping = false;
            r.released = false;
            const bool stop = r.stop_req.load();
            lk.unlock();
            bump(r.c.render_idle_ns, rt_now_ns() - idle0);
            if (stop) break;  // the holder keeps the context
            r.cfg.ctx(r.cfg.user, 1);
            have_ctx = true;
            continue;
        }
        r.consumer_sleeping = true;
        auto wake = [&] {
            if (!ring_empty(r) || r.release_req.load() || r.stop_req.load()) return true;
            const u64 due = r.tick_deadline.load(memory_order_relaxed);
            return due != 0 && rt_now_ns() >= due;
        };
        while (!wake()) {
            const u64 due = r.cfg.tick ? r.tick_deadline.load(memory_order_relaxed) : 0;
            if (due == 0) {
                r.consumer_cv.wait(lk);
            } else {
                const u64 now = rt_now_ns();
                const u64 ms = due > now ? std::max<u64>(1, (due - now + 999999) / 1000000) : 1;
                r.consumer_cv.wait_for(lk, std::chrono::milliseconds(ms));
            }
        }
        r.consumer_sleeping = false;
        lk.unlock();
        bump(r.c.render_idle_ns, rt_now_ns() - idle0);
    }
    if (have_ctx) r.cfg.ctx(r.cfg.user, 0);
    t_on_render = false;
}

void reset_state(Ring& r) {
    r.write.store(0);
    r.read.store(0);
    r.held.store(false);
    for (std::atomic<u64>* c :
         {&r.p.frames_produced, &r.p.records, &r.p.bytes, &r.p.acquires, &r.p.releases, &r.p.oversize,
          &r.p.frames_ahead_waits, &r.p.ring_full_waits, &r.p.frames_ahead_wait_ns, &r.p.ring_full_wait_ns,
          &r.p.acquire_wait_ns, &r.p.high_water, &r.p.backpressure, &r.c.frames_consumed, &r.c.render_busy_ns,
          &r.c.render_idle_ns})
        c->store(0);
    r.p.read_seen = 0;
    r.p.open = false;
    r.p.open_start = r.p.open_end = 0;
    r.p.seq = 0;
    r.p.batch_records = 0;
    r.p.batch_bytes = 0;
    r.consumer_sleeping = false;
    r.released = false;
    r.producer_waiting.store(false);
    r.release_req.store(false);
    r.stop_req.store(false);
    r.tick_deadline.store(0);
    std::memset(r.log, 0, sizeof r.log);
    r.log_count = 0;
}

void free_ring(Ring& r) {
    std::free(r.base);
    r.base = nullptr;
    r.size = r.mask = 0;
}

// Publishes everything up to `end` and counts it into the wake batch. The last read position
// seen bounds the fill from above, so a fresh look is needed only at a possible new highest
// fill; a full batch takes one too, so the room check rarely finds a stale value too small.
void publish(Ring& r, u64 end, u64 bytes, bool wake_now) {
    // A release store: the record's bytes are visible before the position that covers them.
    // A sleeping consumer checks the position under the lock, which wake_consumer also takes.
    r.write.store(end, std::memory_order_release);
    ++r.p.batch_records;
    r.p.batch_bytes += bytes;
    const bool batch_full = r.p.batch_records >= k_rt_wake_records || r.p.batch_bytes >= k_rt_wake_bytes;
    const u64 fill = end - r.p.read_seen;
    if (fill > r.p.high_water.load(memory_order_relaxed)) {
        r.p.read_seen = r.read.load();
        const u64 now_fill = end - r.p.read_seen;
        if (now_fill > r.p.high_water.load(memory_order_relaxed)) r.p.high_water.store(now_fill, memory_order_relaxed);
    }
    if (wake_now || batch_full) {
        r.p.batch_records = 0;
        r.p.batch_bytes = 0;
        r.p.read_seen = r.read.load();
        wake_consumer();
    }
}

}  // namespace

int rt_start(const rt_config* config) {
    Ring& r = s_ring;
    if (r.running.load() || !config || !config->exec || !config->ctx) return 0;
    const u64 size = config->ring_size;
    if (size < k_rt_min_ring || (size & (size - 1)) != 0) return 0;
    void* mem = std::aligned_alloc(64, size);
    if (!mem) return 0;
    // Touched once here, so recording never takes the page faults of a fresh ring.
    std::memset(mem, 0, size);
    r.base = static_cast<u8*>(mem);
    r.size = size;
    r.mask = size - 1;
    reset_state(r);
    r.cfg = *config;
    r.max_ahead = config->max_frames_ahead <= 0 ? 1 : config->max_frames_ahead;
    r.cfg.ctx(r.cfg.user, 0);
    r.running.store(true);
    try {
        r.thread = std::thread(consumer_main);
    } catch (const std::system_error&) {
        r.running.store(false);
        r.cfg.ctx(r.cfg.user, 1);
        free_ring(r);
        return 0;
    }
    return 1;
}

void rt_stop() {
    Ring& r = s_ring;
    // From the render thread itself it would wait for its own end.
    if (!r.running.load() || t_on_render) return;
    const bool held = r.held.load();
    if (!held) rt_drain();
    {
        std::lock_guard<std::mutex> g(r.lock);
        r.release_req.store(false);
        r.stop_req.store(true);
        r.consumer_cv.notify_one();
    }
    r.thread.join();
    r.running.store(false);
    r.held.store(false);
    r.p.open = false;
    if (!held) r.cfg.ctx(r.cfg.user, 1);
    free_ring(r);
}

int rt_running() { return s_ring.running.load() ? 1 : 0; }
int rt_on_render_thread() { return t_on_render ? 1 : 0; }
int rt_held() { return s_ring.held.load() ? 1 : 0; }

void* rt_cmd_begin(u16 op, i16 tag, u32 length) {
    Ring& r = s_ring;
    if (!r.running.load(memory_order_relaxed) || r.p.open || op == 0) return nullptr;
    // In 64 bits: a length near 4 GiB must not wrap to a small record. The size field is 32-bit.
    const u64 size = rt_record_size(length);
    if (size > r.size / 2 || size > 0xFFFFFFFFu) {
        bump(r.p.oversize, 1);
        return nullptr;
    }
    const u64 w = r.write.load(memory_order_relaxed);
    const u64 off = w & r.mask;
    const u64 pad = off + size > r.size ? r.size - off : 0;
    wait_room(pad + size);
    if (pad) *header_at(w) = rt_record_header{static_cast<u32>(pad), 0, 0, 0, 0};
    const u64 start = w + pad;
    rt_record_header* h = header_at(start);
    *h = rt_record_header{static_cast<u32>(size), op, tag, length, r.p.seq++};
    r.p.open = true;
    r.p.open_start = start;
    r.p.open_end = start + size;
    return h + 1;
}

int rt_cmd_commit() {
    Ring& r = s_ring;
    if (!r.p.open) return 0;
    r.p.open = false;
    const u64 bytes = r.p.open_end - r.p.open_start;
    bump(r.p.records, 1);
    bump(r.p.bytes, bytes);
    publish(r, r.p.open_end, bytes, false);
    return 1;
}

void rt_frame_end() {
    Ring& r = s_ring;
    if (!r.running.load(memory_order_relaxed)) return;
    if (r.held.load(memory_order_relaxed)) {
        r.p.frames_produced.fetch_add(1);
        r.c.frames_consumed.fetch_add(1);
        return;
    }
    r.p.frames_produced.fetch_add(1);
    wait_room(sizeof(rt_record_header));
    const u64 w = r.write.load(memory_order_relaxed);
    *header_at(w) = rt_record_header{16, 0, k_rt_tag_frame_end, 0, r.p.seq++};
    publish(r, w + 16, 16, true);
    auto within = [&] {
        return r.p.frames_produced.load(memory_order_relaxed) - r.c.frames_consumed.load() <=
               static_cast<u64>(r.max_ahead);
    };
    if (within()) return;
    bump(r.p.frames_ahead_waits, 1);
    bump(r.p.backpressure, 1);
    const u64 t0 = rt_now_ns();
    producer_wait(within);
    bump(r.p.frames_ahead_wait_ns, rt_now_ns() - t0);
}

void rt_drain() {
    Ring& r = s_ring;
    // The render thread would wait for itself; what it runs is in order anyway.
    if (!r.running.load(memory_order_relaxed) || r.held.load(memory_order_relaxed) || t_on_render) return;
    const u64 w = r.write.load(memory_order_relaxed);
    if (r.read.load() != w) producer_wait([&] { return r.read.load() == w; });
    r.p.read_seen = w;
}

void rt_acquire(const char* reason) {
    Ring& r = s_ring;
    // The render thread has the context already.
    if (!r.running.load(memory_order_relaxed) || r.held.load(memory_order_relaxed) || t_on_render) return;
    const u64 t0 = rt_now_ns();
    rt_drain();
    {
        std::unique_lock<std::mutex> lk(r.lock);
        r.release_req.store(true);
        r.consumer_cv.notify_one();
        r.producer_cv.wait(lk, [&] { return r.released; });
    }
    r.cfg.ctx(r.cfg.user, 1);
    r.held.store(true);
    const u64 wait = rt_now_ns() - t0;
    bump(r.p.acquires, 1);
    bump(r.p.acquire_wait_ns, wait);
    rt_acquire_event& e = r.log[r.log_count % k_rt_acquire_log];
    e.frame = r.p.frames_produced.load(memory_order_relaxed);
    e.wait_ns = wait;
    std::snprintf(e.reason, sizeof e.reason, "%s", reason ? reason : "?");
    ++r.log_count;
}

void rt_release() {
    Ring& r = s_ring;
    if (!r.running.load(memory_order_relaxed) || !r.held.load(memory_order_relaxed)) return;
    r.cfg.ctx(r.cfg.user, 0);
    {
        std::lock_guard<std::mutex> g(r.lock);
        r.release_req.store(false);
        r.consumer_cv.notify_one();
    }
    bump(r.p.releases, 1);
    r.held.store(false);
}

int rt_frames_ahead() {
    const u64 consumed = s_ring.c.frames_consumed.load();
    const u64 produced = s_ring.p.frames_produced.load();
    const i64 ahead = static_cast<i64>(produced - consumed) - 1;
    return ahead > 0 ? static_cast<int>(std::min<i64>(ahead, 0x7FFFFFFF)) : 0;
}

void rt_tick_at(u64 deadline_ns) {
    if (!t_on_render || deadline_ns == 0) return;
    const u64 cur = s_ring.tick_deadline.load(memory_order_relaxed);
    if (cur == 0 || deadline_ns < cur) s_ring.tick_deadline.store(deadline_ns, memory_order_relaxed);
}

u64 rt_now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
}

void rt_get_stats(rt_stats* out) {
    if (!out) return;
    const Ring& r = s_ring;
    auto v = [](const std::atomic<u64>& a) { return a.load(memory_order_relaxed); };
    *out = rt_stats{};
    out->records = v(r.p.records);
    out->bytes = v(r.p.bytes);
    out->frames_produced = v(r.p.frames_produced);
    out->frames_consumed = v(r.c.frames_consumed);
    out->acquires = v(r.p.acquires);
    out->releases = v(r.p.releases);
    out->oversize = v(r.p.oversize);
    out->frames_ahead_waits = v(r.p.frames_ahead_waits);
    out->ring_full_waits = v(r.p.ring_full_waits);
    out->frames_ahead_wait_ns = v(r.p.frames_ahead_wait_ns);
    out->ring_full_wait_ns = v(r.p.ring_full_wait_ns);
    out->acquire_wait_ns = v(r.p.acquire_wait_ns);
    out->render_busy_ns = v(r.c.render_busy_ns);
    out->render_idle_ns = v(r.c.render_idle_ns);
    out->high_water = v(r.p.high_water);
    out->max_frames_ahead = r.max_ahead;
    out->running = r.running.load() ? 1 : 0;
    out->held = r.held.load() ? 1 : 0;
}

int rt_acquire_events(rt_acquire_event* out, int capacity) {
    const Ring& r = s_ring;
    if (!out || capacity <= 0) return 0;
    const u64 n = std::min<u64>({static_cast<u64>(capacity), static_cast<u64>(k_rt_acquire_log), r.log_count});
    for (u64 i = 0; i < n; ++i) out[i] = r.log[(r.log_count - 1 - i) % k_rt_acquire_log];
    return static_cast<int>(n);
}

u64 rt_render_idle_ns() { return s_ring.c.render_idle_ns.load(memory_order_relaxed); }
u64 rt_backpressure_events() { return s_ring.p.backpressure.load(memory_order_relaxed); }
