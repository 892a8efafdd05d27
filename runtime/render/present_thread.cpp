// The present thread's slots, queue and loop. All slot state, the queue and the statistics
// change under one lock; the present callback runs outside it.
#include "runtime/render/present_thread.h"
#include "runtime/platform/signal_stack.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// A slot goes from current to queued, presenting, free and back to current. While the thread runs,
// the producer owns exactly one current slot.
enum SlotState { k_free = 0, k_current = 1, k_queued = 2, k_presenting = 3 };

struct Slot {
    int state = k_free;
    void* fence = nullptr;   // the producer's, travelling to the present callback
    void* handle = nullptr;  // the present callback's, waiting for the producer
};

struct Present {
    // Written before the thread starts and not changed while it runs, which is why the callbacks
    // can be read without the lock.
    pt_config cfg{};
    std::mutex lock;
    std::condition_variable cv;
    std::thread thread;
    std::atomic<bool> running{false};
    bool stop = false, started = false, start_ok = false;
    Slot slots[k_pt_max_slots];
    // Cannot overflow: a slot is queued only from the current state, so it is in here at most
    // once.
    int queue[k_pt_max_slots] = {};
    int head = 0, len = 0;
    int current = 0;
    pt_stats st{};
};

Present s_pt;

u64 now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
}

void present_main() {
    Present& p = s_pt;
    pthread_setname_np(pthread_self(), "psx-present");
    psx_signal_stack_install();
    // Above normal, so a swap blocked on the display is picked up first; refused without the
    // privilege, which changes nothing but the thread's place in the queue.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -2);
    // Called on this thread, before the start is announced, so that pt_start can report a failure
    // to its caller.
    const bool ok = p.cfg.ctx(p.cfg.user, 1) != 0;
    std::unique_lock<std::mutex> lk(p.lock);
    p.started = true;
    p.start_ok = ok;
    // One condition variable serves start, submit, free slots, stop and drain, so every change
    // wakes all waiters and each tests its own condition.
    p.cv.notify_all();
    if (!ok) return;
    for (;;) {
        // The queue is looked at before the stop flag, so frames already submitted are still
        // presented.
        if (p.len > 0) {
            const int i = p.queue[p.head];
            p.head = (p.head + 1) % k_pt_max_slots;
            --p.len;
            Slot& s = p.slots[i];
            // Set before the lock is released; otherwise pt_drain could see an empty queue and
            // return during the callback.
            s.state = k_presenting;
            void* fence = s.fence;
            s.fence = nullptr;
            lk.unlock();
            const u64 t0 = now_ns();
            void* handle = p.cfg.present(p.cfg.user, i, fence);
            const u64 dt = now_ns() - t0;
            lk.lock();
            ++p.st.presents;
            p.st.present_ns += dt;
            p.st.present_max_ns = std::max(p.st.present_max_ns, dt);
            // A slot is presented again only after the producer collected its last handle.
            if (s.handle && p.cfg.dispose) p.cfg.dispose(p.cfg.user, s.handle);
            s.handle = handle;
            s.state = k_free;
            p.cv.notify_all();
            continue;
        }
        if (p.stop) {
            // Handles the producer never collected are disposed of here, before the context
            // callback is called with 0.
            for (int i = 0; i < k_pt_max_slots; ++i) {
                Slot& s = p.slots[i];
                if (s.handle && p.cfg.dispose) p.cfg.dispose(p.cfg.user, s.handle);
                s.handle = nullptr;
            }
            lk.unlock();
            p.cfg.ctx(p.cfg.user, 0);
            return;
        }
        p.cv.wait(lk);
    }
}

}  // namespace

int pt_start(const pt_config* config) {
    Present& p = s_pt;
    if (p.running.load() || !config || !config->ctx || !config->present) return 0;
    if (config->slots < k_pt_min_slots || config->slots > k_pt_max_slots) return 0;
    {
        std::lock_guard<std::mutex> g(p.lock);
        p.cfg = *config;
        for (Slot& s : p.slots) s = Slot{};
        // The producer begins with slot 0 and can draw before its first submit.
        p.slots[0].state = k_current;
        p.current = 0;
        p.head = p.len = 0;
        p.st = pt_stats{};
        p.st.slots = static_cast<u32>(config->slots);
        p.stop = p.started = p.start_ok = false;
    }
    try {
        p.thread = std::thread(present_main);
    } catch (const std::system_error&) {
        return 0;
    }
    bool ok;
    {
        std::unique_lock<std::mutex> lk(p.lock);
        // The predicate also covers a thread that reported before this wait began.
        p.cv.wait(lk, [&] { return p.started; });
        ok = p.start_ok;
    }
    if (!ok) {
        // A thread that has returned must still be joined, because assigning to a joinable
        // std::thread ends the program.
        p.thread.join();
        return 0;
    }
    p.running.store(true);
    return 1;
}

int pt_stop() {
    Present& p = s_pt;
    if (!p.running.load()) return 0;
    {
        std::lock_guard<std::mutex> g(p.lock);
        p.stop = true;
        p.cv.notify_all();
    }
    // Joined outside the lock, which the thread needs in order to finish.
    p.thread.join();
    p.running.store(false);
    return 1;
}

int pt_running() { return s_pt.running.load() ? 1 : 0; }

int pt_current() {
    Present& p = s_pt;
    if (!p.running.load()) return -1;
    std::lock_guard<std::mutex> g(p.lock);
    return p.current;
}

// Queues the current slot and returns the next one to draw into, waiting if none is free. The
// handle left by that slot's last present passes to the caller.
int pt_submit(void* producer_fence, void** out_handle, u64* out_wait_ns) {
    Present& p = s_pt;
    if (out_handle) *out_handle = nullptr;
    if (out_wait_ns) *out_wait_ns = 0;
    if (!p.running.load()) return -1;
    void* handle;
    int found = -1;
    {
        std::unique_lock<std::mutex> lk(p.lock);
        const int n = p.cfg.slots;
        const int cur = p.current;
        ++p.st.submits;
        p.slots[cur].fence = producer_fence;
        p.slots[cur].state = k_queued;
        p.queue[(p.head + p.len) % k_pt_max_slots] = cur;
        ++p.len;
        p.st.queued_high = std::max(p.st.queued_high, static_cast<u32>(p.len));
        p.cv.notify_all();
        bool waited = false;
        u64 t0 = 0;
        for (;;) {
            // The search starts after the submitted slot and never returns it: with 3 slots and
            // slot 1 submitted, it tries 2, then 0.
            for (int k = 1; k < n && found < 0; ++k) {
                const int i = (cur + k) % n;
                if (p.slots[i].state == k_free) found = i;
            }
            if (found >= 0) break;
            // Counted once per submit, however often the thread wakes without finding a free slot.
            if (!waited) {
                waited = true;
                ++p.st.waits;
                t0 = now_ns();
            }
            p.cv.wait(lk);
        }
        if (waited) {
            const u64 w = now_ns() - t0;
            p.st.wait_ns += w;
            if (out_wait_ns) *out_wait_ns = w;
        }
        Slot& s = p.slots[found];
        s.state = k_current;
        p.current = found;
        handle = s.handle;
        s.handle = nullptr;
    }
    // A caller that takes no handle has it disposed of here, on its own thread and outside the
    // lock.
    if (out_handle) {
        *out_handle = handle;
    } else if (handle && p.cfg.dispose) {
        p.cfg.dispose(p.cfg.user, handle);
    }
    return found;
}

void pt_drain() {
    Present& p = s_pt;
    std::unique_lock<std::mutex> lk(p.lock);
    // An empty queue is not enough, since the last slot has left it while its callback still runs.
    p.cv.wait(lk, [&] {
        if (p.len > 0) return false;
        for (const Slot& s : p.slots)
            if (s.state == k_presenting) return false;
        return true;
    });
}

void pt_get_stats(pt_stats* out) {
    if (!out) return;
    std::lock_guard<std::mutex> g(s_pt.lock);
    *out = s_pt.st;
}

// Sizes below 1 count as 1. The generation rises only on a real change, so a holder of an older
// number can tell that the slot was resized.
int pt_slot_fit(pt_slot_size* slot, int w, int h) {
    if (!slot) return 0;
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (slot->w == w && slot->h == h) return 0;
    slot->w = w;
    slot->h = h;
    ++slot->gen;
    return 1;
}
