// The present thread with dummy callbacks: fences and handles are tagged pointers, the present
// callback records what it was given and can be held at a gate.
#include "runtime/render/present_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Presented {
    int slot;
    uintptr_t fence;
};

// Passed to the callbacks as their user pointer and used by the test thread and the present thread
// at once: the gate flag, the two lists and the handle counter are touched under m, the atomics
// without it.
struct Fake {
    std::atomic<int> ctx_ok{1};
    std::atomic<int> ctx_up{0}, ctx_down{0};
    std::atomic<bool> ctx_on_present_thread{true};
    std::mutex m;
    std::condition_variable cv;
    bool gate_open = true;
    std::vector<Presented> presented;  // under m
    std::vector<uintptr_t> disposed;   // under m
    uintptr_t next_handle = 0x1000;    // under m
    std::thread::id starter = std::this_thread::get_id();
};

int fake_ctx(void* user, int make_current) {
    Fake& f = *static_cast<Fake*>(user);
    // The flag only ever goes from true to false, so one context call on the starting thread fails
    // the check in TearDown.
    if (std::this_thread::get_id() == f.starter) f.ctx_on_present_thread = false;
    if (!make_current) {
        f.ctx_down.fetch_add(1);
        return 1;
    }
    // Counts attempts, not successes: a start refused because ctx_ok is 0 still adds one.
    f.ctx_up.fetch_add(1);
    return f.ctx_ok.load();
}

void* fake_present(void* user, int slot, void* fence) {
    Fake& f = *static_cast<Fake*>(user);
    std::unique_lock<std::mutex> lk(f.m);
    // The wait gives up m while the gate is closed, so the test can lock it to open the gate; the
    // slot counts as being presented all that time.
    f.cv.wait(lk, [&] { return f.gate_open; });
    f.presented.push_back({slot, reinterpret_cast<uintptr_t>(fence)});
    // Handles follow presentation order: the first slot presented gets 0x1000, the second 0x1001.
    // They are never null, so a null output means no handle.
    return reinterpret_cast<void*>(f.next_handle++);
}

void fake_dispose(void* user, void* handle) {
    Fake& f = *static_cast<Fake*>(user);
    std::lock_guard<std::mutex> g(f.m);
    f.disposed.push_back(reinterpret_cast<uintptr_t>(handle));
}

void* fence(uintptr_t v) { return reinterpret_cast<void*>(v); }

class PresentThread : public ::testing::Test {
protected:
    void TearDown() override {
        // Must come before pt_stop, which presents every queued slot first: with the gate still
        // closed, as after an assertion that ends a test early, it would wait forever.
        open_gate();
        pt_stop();
        EXPECT_TRUE(f.ctx_on_present_thread.load());
    }
    bool start(int slots) {
        pt_config c{slots, fake_ctx, fake_present, fake_dispose, &f};
        return pt_start(&c) == 1;
    }
    void close_gate() {
        std::lock_guard<std::mutex> g(f.m);
        f.gate_open = false;
    }
    void open_gate() {
        std::lock_guard<std::mutex> g(f.m);
        f.gate_open = true;
        f.cv.notify_all();
    }
    pt_stats stats() {
        pt_stats s{};
        pt_get_stats(&s);
        return s;
    }
    Fake f;
};

TEST_F(PresentThread, StartRefusalsAndTheStoppedModule) {
    EXPECT_EQ(pt_current(), -1);
    // Both outputs start nonzero, so the checks below show that even a refused submit clears them.
    void* h = fence(1);
    u64 w = 5;
    EXPECT_EQ(pt_submit(fence(7), &h, &w), -1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(pt_stop(), 0);
    for (int slots : {1, 5, 0, -3}) {
        EXPECT_FALSE(start(slots)) << slots << " slots";
    }
    // The dispose callback is optional, so the missing present or context callback is the sole
    // ground for refusal here.
    pt_config no_present{3, fake_ctx, nullptr, nullptr, &f};
    pt_config no_ctx{3, nullptr, fake_present, nullptr, &f};
    EXPECT_EQ(pt_start(&no_present), 0);
    EXPECT_EQ(pt_start(&no_ctx), 0);
    EXPECT_EQ(pt_start(nullptr), 0);
    // All the refusals so far happen before the context is touched.
    EXPECT_EQ(f.ctx_up.load(), 0);

    f.ctx_ok = 0;
    EXPECT_FALSE(start(3)) << "the context cannot be made current";
    EXPECT_EQ(f.ctx_up.load(), 1);
    EXPECT_EQ(pt_running(), 0);
    f.ctx_ok = 1;

    for (int slots : {2, 3, 4}) {
        ASSERT_TRUE(start(slots)) << slots << " slots";
        EXPECT_FALSE(start(slots)) << "already running";
        EXPECT_EQ(pt_running(), 1);
        EXPECT_EQ(pt_current(), 0);
        EXPECT_EQ(stats().slots, static_cast<u32>(slots));
        EXPECT_EQ(pt_stop(), 1);
        EXPECT_EQ(pt_current(), -1);
    }
    // One release for each of the three successful runs; the start whose context failed adds none.
    EXPECT_EQ(f.ctx_down.load(), 3) << "each stop releases the present context";
}

TEST_F(PresentThread, TwoSlotsAndASlowPresenterMakeTheSecondSubmitWait) {
    ASSERT_TRUE(start(2));
    // Closed before the first submit, so slot 0 cannot finish and stays unavailable to the second
    // one.
    close_gate();
    void* h = fence(1);
    u64 w = 9;
    EXPECT_EQ(pt_submit(fence(0xA0), &h, &w), 1);
    EXPECT_EQ(h, nullptr) << "a fresh slot carries no handle";
    EXPECT_EQ(w, 0u);
    // Opens the gate only once a wait has been counted, so the second submit is sure to have found
    // no free slot. This needs the wait to be counted when it begins: counted at its end, both
    // threads would hang.
    std::thread opener([&] {
        while (stats().waits == 0) std::this_thread::yield();
        open_gate();
    });
    EXPECT_EQ(pt_submit(fence(0xA1), &h, &w), 0);
    opener.join();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h), 0x1000u) << "the present handle of slot 0 comes back";
    EXPECT_GT(w, 0u);
    pt_drain();
    pt_stats s = stats();
    EXPECT_EQ(s.submits, 2u);
    EXPECT_EQ(s.presents, 2u);
    EXPECT_EQ(s.waits, 1u);
    EXPECT_EQ(s.wait_ns, w);
    // Only a lower bound, since it depends on timing whether slot 0 has left the queue when slot 1
    // enters it.
    EXPECT_GE(s.queued_high, 1u);
    EXPECT_GE(s.present_ns, s.present_max_ns);
    std::lock_guard<std::mutex> g(f.m);
    ASSERT_EQ(f.presented.size(), 2u);
    EXPECT_EQ(f.presented[0].slot, 0);
    EXPECT_EQ(f.presented[0].fence, 0xA0u);
    EXPECT_EQ(f.presented[1].slot, 1);
    EXPECT_EQ(f.presented[1].fence, 0xA1u);
}

TEST_F(PresentThread, UncollectedHandlesAreDisposed) {
    ASSERT_TRUE(start(3));
    EXPECT_EQ(pt_submit(fence(1), nullptr, nullptr), 1);
    EXPECT_EQ(pt_submit(fence(2), nullptr, nullptr), 2);
    // After this, slot 0 holds handle 0x1000 and slot 1 holds 0x1001; the next submit queues slot
    // 2, which gets 0x1002.
    pt_drain();
    // Slot 0 comes back: without a handle output its present handle is disposed of here.
    EXPECT_EQ(pt_submit(fence(3), nullptr, nullptr), 0);
    {
        // Slot 2 may be in presentation now, hence the lock. It has to be released before pt_stop,
        // whose remaining callbacks take the same mutex.
        std::lock_guard<std::mutex> g(f.m);
        ASSERT_EQ(f.disposed.size(), 1u);
        EXPECT_EQ(f.disposed[0], 0x1000u);
    }
    // Stopping presents what is queued and disposes of the handles nobody collected: slots 1, 2.
    ASSERT_EQ(pt_stop(), 1);
    std::lock_guard<std::mutex> g(f.m);
    EXPECT_EQ(f.presented.size(), 3u);
    ASSERT_EQ(f.disposed.size(), 3u);
    // Comparing the sum accepts either order of disposal for the last two handles.
    EXPECT_EQ(f.disposed[1] + f.disposed[2], 0x1001u + 0x1002u);
}

// A producer that runs far ahead of the presenter: every slot is presented in submission order
// with its own fence, and the producer never gets a slot that is queued or being presented.
TEST_F(PresentThread, RotationUnderLoad) {
    for (int slots : {2, 3, 4}) {
        {
            // The fixture serves all three passes, so the lists are emptied; the handle counter
            // runs on.
            std::lock_guard<std::mutex> g(f.m);
            f.presented.clear();
            f.disposed.clear();
        }
        ASSERT_TRUE(start(slots));
        std::vector<int> order;
        int cur = pt_current();
        for (int i = 0; i < 500; ++i) {
            order.push_back(cur);
            void* h = nullptr;
            const int next = pt_submit(fence(0x10000 + i), &h, nullptr);
            ASSERT_GE(next, 0);
            ASSERT_LT(next, slots);
            ASSERT_NE(next, cur);
            cur = next;
        }
        pt_drain();
        ASSERT_EQ(pt_stop(), 1);
        // The counters outlive the stop, and a new start begins them again: each pass sees 500,
        // not a running total.
        const pt_stats s = stats();
        EXPECT_EQ(s.submits, 500u);
        EXPECT_EQ(s.presents, 500u);
        // The submitted slot is queued before the producer looks for the next one.
        EXPECT_LE(s.queued_high, static_cast<u32>(slots));
        std::lock_guard<std::mutex> g(f.m);
        ASSERT_EQ(f.presented.size(), order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(f.presented[i].slot, order[i]);
            // Each frame has its own fence value, so a swapped, lost or repeated frame shows up;
            // the last, i = 499, carries 0x101F3.
            EXPECT_EQ(f.presented[i].fence, 0x10000u + i);
        }
    }
}

TEST(PresentSlot, AResizeRecreatesTheSlot) {
    // Starts at 0x0, which no clamped size can equal, so the first fit always recreates.
    pt_slot_size s{};
    struct Step {
        int w, h;
        int recreate;
        int want_w, want_h;
        u32 gen;
    } const steps[] = {
        {640, 480, 1, 640, 480, 1}, {640, 480, 0, 640, 480, 1}, {1280, 960, 1, 1280, 960, 2},
        {1280, 720, 1, 1280, 720, 3}, {0, -5, 1, 1, 1, 4},      {1, 1, 0, 1, 1, 4},
    };
    // The steps share one slot, so each builds on the last: 1280x960 to 1280x720 recreates though
    // it only shrinks, 0x-5 becomes 1x1 with generation 4, and a real 1x1 then fits and leaves the
    // generation alone.
    for (const Step& st : steps) {
        EXPECT_EQ(pt_slot_fit(&s, st.w, st.h), st.recreate) << st.w << "x" << st.h;
        EXPECT_EQ(s.w, st.want_w);
        EXPECT_EQ(s.h, st.want_h);
        EXPECT_EQ(s.gen, st.gen);
    }
    EXPECT_EQ(pt_slot_fit(nullptr, 2, 2), 0);
}

}  // namespace
