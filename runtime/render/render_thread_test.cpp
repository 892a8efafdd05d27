// The render thread with dummy callbacks: no GL, a "context" that is an owner word the
// callbacks check, so a context current on two threads at once fails the test.
#include "runtime/render/render_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr u64 k_mib = 1ull << 20;

// A copy of what the executor saw. The header fields are copied because the ring reuses their
// memory; the address is kept as a number so that tests can compare ring positions.
struct Seen {
    u16 op;
    i16 tag;
    u32 size, length, seq;
    uintptr_t header;
    u64 sum;  // of the payload's bytes
    bool on_render;
};

// The owner starts at 2 because rt_start requires its caller to hold the context. Counters touched
// by both threads are atomic; gate_open is guarded by m instead, so that cv can wait on it.
struct Fake {
    // The context: 0 nobody, 1 the render thread, 2 the test thread.
    std::atomic<int> owner{2};
    std::atomic<int> faults{0};
    std::atomic<int> ctx_calls{0};
    std::vector<Seen> seen;  // render thread only until drained
    // A gate the executor waits at for op k_gate_op.
    std::mutex m;
    std::condition_variable cv;
    bool gate_open = true;
    std::atomic<int> ticks{0};
};

// Ops with special behaviour in fake_exec. A test that wants plain commands has to stay clear of
// them, as StreamAcrossWraps does with ops 1 to 39.
constexpr u16 k_gate_op = 40;
constexpr u16 k_tick_op = 41;
constexpr u16 k_self_op = 42;

Fake* g_fake = nullptr;

// Runs on the render thread for each executed record. Any special behaviour comes first and the
// record is noted last, so a command held at the gate is not yet in seen.
void fake_exec(void* user, const rt_record_header* h, const void* payload) {
    Fake& f = *static_cast<Fake*>(user);
    if (f.owner.load() != 1) f.faults.fetch_add(1);
    if (h->op == k_gate_op) {
        std::unique_lock<std::mutex> lk(f.m);
        // With the gate open the predicate is already true and this falls straight through. With
        // it closed, the render thread stops here and later records and frame ends stay
        // unconsumed, which lets a test build up a known lag.
        f.cv.wait(lk, [&] { return f.gate_open; });
    }
    // Asks for a tick 1 ms from now; rt_tick_at has effect on the render thread, which is why this
    // is done from a command.
    if (h->op == k_tick_op) rt_tick_at(rt_now_ns() + 1000000);
    if (h->op == k_self_op) {
        // What only the emulation thread may do returns at once here instead of waiting for itself.
        rt_drain();
        // AcquireEventsNewestFirst checks the outcome: the acquire count stays 0 and the thread is
        // still running after this command.
        rt_acquire("self");
        rt_stop();
    }
    u64 sum = 0;
    const u8* p = static_cast<const u8*>(payload);
    // Half-ring payloads are not summed: reading 16 MiB byte by byte is slow under the sanitizer.
    for (u32 i = 0; i < h->length && h->op != k_gate_op && h->length <= k_mib; ++i) sum += p[i];
    f.seen.push_back({h->op, h->tag, h->size, h->length, h->seq, reinterpret_cast<uintptr_t>(h), sum,
                      rt_on_render_thread() != 0});
}

// Any thread other than the render thread counts as 2. The render thread must already be
// recognised inside its first context callback, or it would claim the context as 2 and fake_exec
// would then count a fault.
int self_id() { return rt_on_render_thread() ? 1 : 2; }

// Models the hand-over as two strict steps: a holder may go from its own id to 0, and a taker from
// 0 to its own id. If the render thread took the context before the test thread let go, the owner
// would be 2 where 0 is expected, and a fault is counted.
void fake_ctx(void* user, int make_current) {
    Fake& f = *static_cast<Fake*>(user);
    f.ctx_calls.fetch_add(1);
    if (make_current) {
        int expected = 0;
        if (!f.owner.compare_exchange_strong(expected, self_id())) f.faults.fetch_add(1);
    } else {
        int expected = self_id();
        if (!f.owner.compare_exchange_strong(expected, 0)) f.faults.fetch_add(1);
    }
}

// Returning 0 sets no further deadline, so one request yields one tick.
u64 fake_tick(void* user, u64) {
    static_cast<Fake*>(user)->ticks.fetch_add(1);
    return 0;
}

class RenderThread : public ::testing::Test {
protected:
    void TearDown() override {
        // The gate must open before rt_stop, which drains: a test that ended early with the gate
        // closed would otherwise hang here. After a test that stopped the thread itself, the
        // second stop has nothing to do.
        open_gate();
        rt_stop();
        EXPECT_EQ(f.faults.load(), 0);
        EXPECT_EQ(f.owner.load(), 2) << "the caller holds the context after stop";
        g_fake = nullptr;
    }
    bool start(u64 size = 32 * k_mib, int ahead = 2, rt_tick_fn tick = nullptr) {
        g_fake = &f;
        rt_config c{size, ahead, fake_exec, fake_ctx, &f, tick};
        return rt_start(&c) == 1;
    }
    // Call this before recording the gate op; otherwise the executor may pass the gate before it
    // closes.
    void close_gate() {
        std::lock_guard<std::mutex> g(f.m);
        f.gate_open = false;
    }
    void open_gate() {
        std::lock_guard<std::mutex> g(f.m);
        f.gate_open = true;
        f.cv.notify_all();
    }
    // Records one command whose payload bytes are `fill`; its payload address.
    u8* record(u16 op, u32 length, u8 fill = 1) {
        u8* p = static_cast<u8*>(rt_cmd_begin(op, 0, length));
        if (p) {
            // The payload must be filled before the commit, since the render thread may run the
            // record as soon as it is published.
            std::memset(p, fill, length);
            EXPECT_EQ(rt_cmd_commit(), 1);
        }
        // Null tells the caller that the record was refused. After the commit the address serves
        // for that check, not for further writes.
        return p;
    }
    rt_stats stats() {
        rt_stats s{};
        rt_get_stats(&s);
        return s;
    }
    Fake f;
};

TEST(RenderThreadStart, RefusesBadConfigurationsAndLeavesTheContextWithTheCaller) {
    Fake f;
    struct Case {
        const char* what;
        u64 size;
        rt_exec_fn exec;
        rt_ctx_fn ctx;
    };
    // The first four cases each break a single rule: 512 KiB is a power of two but too small,
    // while 3 MiB is large enough but not a power of two.
    const Case cases[] = {
        {"no execute callback", 32 * k_mib, nullptr, fake_ctx},
        {"no context callback", 32 * k_mib, fake_exec, nullptr},
        {"below 1 MiB", k_mib / 2, fake_exec, fake_ctx},
        {"not a power of two", 3 * k_mib, fake_exec, fake_ctx},
        {"zero", 0, fake_exec, fake_ctx},
    };
    for (const Case& c : cases) {
        rt_config cfg{c.size, 1, c.exec, c.ctx, &f, nullptr};
        EXPECT_EQ(rt_start(&cfg), 0) << c.what;
        EXPECT_EQ(rt_running(), 0) << c.what;
    }
    EXPECT_EQ(rt_start(nullptr), 0);
    // A refused start must not have run the context callback at all, not even to release and
    // retake.
    EXPECT_EQ(f.ctx_calls.load(), 0);
    EXPECT_EQ(f.owner.load(), 2);

    // Exactly 1 MiB is the smallest ring accepted.
    rt_config ok{k_mib, 0, fake_exec, fake_ctx, &f, nullptr};
    ASSERT_EQ(rt_start(&ok), 1);
    EXPECT_EQ(rt_start(&ok), 0) << "already running";
    rt_stats s{};
    rt_get_stats(&s);
    EXPECT_EQ(s.max_frames_ahead, 1) << "0 frames ahead means 1";
    EXPECT_EQ(s.running, 1);
    EXPECT_EQ(rt_on_render_thread(), 0);
    rt_stop();
    EXPECT_EQ(rt_running(), 0);
    EXPECT_EQ(f.owner.load(), 2);
    EXPECT_EQ(f.faults.load(), 0);
    // Stopped: recording and frame ends do nothing.
    EXPECT_EQ(rt_cmd_begin(1, 0, 4), nullptr);
    EXPECT_EQ(rt_cmd_commit(), 0);
    rt_frame_end();
    rt_acquire("stopped");
    EXPECT_EQ(rt_held(), 0);
}

TEST_F(RenderThread, RecordsAreHeaderPlusPayloadRoundedTo16) {
    ASSERT_TRUE(start());
    // The size is (length + 31) & ~15. For 17 bytes that is 48 & ~15 = 48; for 15 bytes it is 46 &
    // ~15 = 32; an empty payload still takes the 16-byte header.
    struct Case {
        u32 length, size;
    } const cases[] = {{40, 64}, {0, 16}, {16, 32}, {1, 32}, {17, 48}, {15, 32}};
    for (const Case& c : cases) record(7, c.length, 3);
    rt_drain();
    ASSERT_EQ(f.seen.size(), std::size(cases));
    // Numbering is checked relative to the first record, so the test does not depend on the
    // starting value.
    u32 seq = f.seen[0].seq;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Seen& s = f.seen[i];
        EXPECT_EQ(s.size, cases[i].size) << "payload " << cases[i].length;
        EXPECT_EQ(s.length, cases[i].length);
        EXPECT_EQ(s.sum, 3ull * cases[i].length) << "payload bytes arrive intact";
        EXPECT_EQ(s.seq, seq + i);
        EXPECT_EQ(s.header % 16, 0u);
        EXPECT_TRUE(s.on_render);
    }
    EXPECT_EQ(rt_record_size(40), 64u);
    const rt_stats st = stats();
    EXPECT_EQ(st.records, std::size(cases));
    // The byte count covers whole records, headers and rounding included.
    EXPECT_EQ(st.bytes, 64u + 16 + 32 + 32 + 48 + 32);
}

TEST_F(RenderThread, RecordingRefusals) {
    ASSERT_TRUE(start());
    EXPECT_EQ(rt_cmd_begin(0, 0, 4), nullptr) << "op 0 is the ring's own";
    ASSERT_NE(rt_cmd_begin(3, 0, 4), nullptr);
    EXPECT_EQ(rt_cmd_begin(3, 0, 4), nullptr) << "a record is already open";
    // The refused second begin left the first record open, so this commit still succeeds.
    EXPECT_EQ(rt_cmd_commit(), 1);
    EXPECT_EQ(rt_cmd_commit(), 0) << "nothing open";
}

TEST_F(RenderThread, HalfTheRingIsTheLargestRecord) {
    ASSERT_TRUE(start(32 * k_mib));
    // One byte over the limit: the length plus 31, rounded down to 16, gives 16 MiB + 16, above
    // half of the 32 MiB ring. The largest accepted length, 16 MiB - 16, gives exactly 16 MiB.
    EXPECT_EQ(rt_cmd_begin(19, 0, 16 * k_mib - 15), nullptr);
    EXPECT_EQ(stats().oversize, 1u);
    // In 32 bits, 0xFFFFFFFF + 31 would wrap to 30 and round to a 16-byte record; the size is
    // computed in 64 bits, so the request is seen as oversize.
    EXPECT_EQ(rt_cmd_begin(19, 0, 0xFFFFFFFFu), nullptr) << "the largest length does not wrap";
    EXPECT_EQ(stats().oversize, 2u);
    // Three of them: the third waits for the room the first frees.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(rt_cmd_begin(19, 0, 16 * k_mib - 16), nullptr);
        EXPECT_EQ(rt_cmd_commit(), 1);
    }
    rt_drain();
    ASSERT_EQ(f.seen.size(), 3u);
    EXPECT_EQ(f.seen[0].size, 16 * k_mib);
    // Two 16 MiB records fill the ring exactly, so the third lands at offset 0 without padding.
    EXPECT_EQ(f.seen[2].header, f.seen[0].header);
    const rt_stats s = stats();
    EXPECT_EQ(s.oversize, 2u);
    EXPECT_LE(s.high_water, 32 * k_mib);
    EXPECT_EQ(s.ring_full_waits + s.frames_ahead_waits, rt_backpressure_events());
}

TEST_F(RenderThread, ARecordCrossingTheEndIsPrecededByPadding) {
    ASSERT_TRUE(start(k_mib));
    // 1 MiB - 64 bytes used, then a 128-byte record: 64 bytes of padding, the record at offset 0.
    ASSERT_NE(record(5, 512 * 1024 - 16), nullptr);
    // Record sizes are 512 KiB and 512 KiB - 64, leaving 64 bytes at the end. The third needs (112
    // + 31) & ~15 = 128 and cannot fit there.
    ASSERT_NE(record(5, 512 * 1024 - 16 - 64), nullptr);
    u8* third = record(6, 112, 9);
    ASSERT_NE(third, nullptr);
    rt_drain();
    ASSERT_EQ(f.seen.size(), 3u) << "padding is not executed";
    EXPECT_EQ(f.seen[0].size, 512u * 1024);
    EXPECT_EQ(f.seen[2].size, 128u);
    EXPECT_EQ(f.seen[2].header, f.seen[0].header) << "the record starts again at the ring's start";
    EXPECT_EQ(f.seen[2].sum, 9u * 112);
    EXPECT_EQ(f.seen[2].seq, f.seen[1].seq + 1) << "padding takes no sequence number";
    // The padding header sits right behind the second record. It can still be read because the
    // third record covers just the first 128 bytes of the ring, and the ring is not freed until
    // rt_stop.
    const rt_record_header* pad =
        reinterpret_cast<const rt_record_header*>(f.seen[1].header + f.seen[1].size);
    EXPECT_EQ(pad->size, 64u);
    EXPECT_EQ(pad->op, 0);
    EXPECT_EQ(pad->tag, 0);
    EXPECT_EQ(pad->length, 0u);
    EXPECT_EQ(pad->seq, 0u);
}

TEST_F(RenderThread, OneFrameAheadMakesTheSecondFrameEndWait) {
    ASSERT_TRUE(start(k_mib, 1));
    close_gate();
    record(k_gate_op, 0);
    rt_frame_end();
    EXPECT_EQ(rt_frames_ahead(), 0) << "one frame produced, none consumed";
    // The test thread will be blocked in rt_frame_end, so another thread has to open the gate. It
    // waits until the wait has been counted, which proves that the second frame end really
    // blocked.
    std::thread opener([&] {
        rt_stats s{};
        do {
            std::this_thread::yield();
            rt_get_stats(&s);
        } while (s.frames_ahead_waits == 0);
        open_gate();
    });
    record(3, 4);
    rt_frame_end();  // returns only after the render thread has passed the gate and the first frame end
    opener.join();
    const rt_stats s = stats();
    EXPECT_EQ(s.frames_ahead_waits, 1u);
    EXPECT_GT(s.frames_ahead_wait_ns, 0u);
    EXPECT_EQ(s.frames_produced, 2u);
    // The wait ends once one frame is consumed; the second may or may not be done by now, hence at
    // least 1.
    EXPECT_GE(s.frames_consumed, 1u);
    EXPECT_EQ(rt_backpressure_events(), 1u);
    rt_drain();
    EXPECT_EQ(stats().frames_consumed, 2u);
    EXPECT_EQ(rt_frames_ahead(), 0);
}

TEST_F(RenderThread, FramesAheadBoundsTheLagAndFrameEndsAreNotExecuted) {
    ASSERT_TRUE(start(k_mib, 3));
    close_gate();
    record(k_gate_op, 0);
    for (int i = 0; i < 3; ++i) rt_frame_end();
    // Three produced and none consumed gives 3 - 0 - 1 = 2. A lag of three does not exceed the
    // maximum of three, so no frame end has waited.
    EXPECT_EQ(rt_frames_ahead(), 2);
    EXPECT_EQ(stats().frames_ahead_waits, 0u);
    open_gate();
    rt_drain();
    EXPECT_EQ(f.seen.size(), 1u);
    EXPECT_EQ(stats().frames_consumed, 3u);
}

TEST_F(RenderThread, AcquireAndRelease) {
    ASSERT_TRUE(start());
    // The first 256 can wake the consumer by count; the remaining 44 are below a batch, so the
    // acquire has to push them through itself.
    for (int i = 0; i < 300; ++i) record(2, 8);  // more than one wake batch
    rt_acquire("vram_read");
    EXPECT_EQ(f.seen.size(), 300u) << "acquire drains first";
    EXPECT_EQ(f.owner.load(), 2);
    EXPECT_EQ(rt_held(), 1);
    rt_acquire("again");
    rt_stats s = stats();
    EXPECT_EQ(s.acquires, 1u) << "acquire while held returns at once";
    EXPECT_EQ(s.held, 1);
    // While held a frame end advances both counters and records nothing.
    rt_frame_end();
    s = stats();
    EXPECT_EQ(s.frames_produced, 1u);
    EXPECT_EQ(s.frames_consumed, 1u);
    // One produced and one consumed would give -1; the result is held at 0.
    EXPECT_EQ(rt_frames_ahead(), 0);
    rt_release();
    EXPECT_EQ(rt_held(), 0);
    rt_release();
    s = stats();
    EXPECT_EQ(s.releases, 1u) << "release while not held does nothing";
    record(2, 8);
    rt_drain();
    EXPECT_EQ(f.seen.size(), 301u);
    EXPECT_EQ(f.owner.load(), 1);
    rt_acquire(nullptr);
    rt_acquire_event e{};
    ASSERT_EQ(rt_acquire_events(&e, 1), 1);
    EXPECT_STREQ(e.reason, "?");
    // The event carries the number of frames produced so far, here the one ended while held.
    EXPECT_EQ(e.frame, 1u);
    rt_release();
}

TEST_F(RenderThread, AcquireEventsNewestFirst) {
    ASSERT_TRUE(start());
    rt_acquire_event out[k_rt_acquire_log + 8];
    EXPECT_EQ(rt_acquire_events(out, 16), 0);
    record(k_self_op, 0);
    rt_drain();
    EXPECT_EQ(stats().acquires, 0u);
    EXPECT_EQ(rt_running(), 1);
    for (int i = 0; i < 100; ++i) {
        // The string dies at the end of each pass, so the reasons read back later must be the
        // log's own copies.
        const std::string reason = "r" + std::to_string(i);
        rt_acquire(reason.c_str());
        rt_release();
        rt_frame_end();
    }
    ASSERT_EQ(rt_acquire_events(out, 16), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(std::string(out[i].reason), "r" + std::to_string(99 - i));
        // Acquire number i comes after i frame ends, so its frame number equals i.
        EXPECT_EQ(out[i].frame, static_cast<u64>(99 - i));
    }
    EXPECT_EQ(rt_acquire_events(out, static_cast<int>(std::size(out))), k_rt_acquire_log);
    // The log keeps 64 of the 100 events: index 0 is r99 and index 63 is r(99 - 63) = r36.
    EXPECT_EQ(std::string(out[k_rt_acquire_log - 1].reason), "r36");
    EXPECT_EQ(rt_acquire_events(out, 0), 0);
    EXPECT_EQ(stats().acquires, 100u);
    EXPECT_EQ(stats().releases, 100u);
}

TEST_F(RenderThread, LongReasonsAreCut) {
    ASSERT_TRUE(start());
    const std::string longer(100, 'x');
    rt_acquire(longer.c_str());
    rt_acquire_event e{};
    ASSERT_EQ(rt_acquire_events(&e, 1), 1);
    // 32 bytes per reason leave 31 characters and the terminating NUL.
    EXPECT_EQ(std::string(e.reason), std::string(k_rt_reason_max - 1, 'x'));
}

TEST_F(RenderThread, StopRunsWhatWasRecorded) {
    ASSERT_TRUE(start());
    // Ten small records are below both wake thresholds, so rt_stop must get them run rather than
    // rely on an earlier wake.
    for (int i = 0; i < 10; ++i) record(4, 20);
    rt_stop();
    EXPECT_EQ(f.seen.size(), 10u);
    EXPECT_EQ(rt_running(), 0);
    EXPECT_EQ(rt_on_render_thread(), 0);
}

TEST_F(RenderThread, StopWhileHeldKeepsTheContextWithTheHolder) {
    ASSERT_TRUE(start());
    record(4, 20);
    rt_acquire("hold");
    const int calls = f.ctx_calls.load();
    rt_stop();
    EXPECT_EQ(f.ctx_calls.load(), calls) << "neither side touches the context";
    EXPECT_EQ(rt_held(), 0);
    EXPECT_EQ(stats().running, 0);
}

TEST_F(RenderThread, TickDeadlinesSetOnTheRenderThread) {
    ASSERT_TRUE(start(k_mib, 1, fake_tick));
    rt_tick_at(rt_now_ns());  // not the render thread: ignored
    record(k_tick_op, 0);
    rt_frame_end();
    rt_drain();
    const u64 t0 = rt_now_ns();
    while (f.ticks.load() == 0 && rt_now_ns() - t0 < 5000000000ull) std::this_thread::yield();
    EXPECT_EQ(f.ticks.load(), 1) << "the sleeping render thread wakes for its deadline once";
}

// Many records of changing sizes across many wraps of a small ring, with frame ends and
// acquires between them: every payload arrives whole and in order.
TEST_F(RenderThread, StreamAcrossWraps) {
    ASSERT_TRUE(start(k_mib, 2));
    const u32 lengths[] = {0, 4, 40, 100, 1000, 6000, 20000, 90000};
    u64 expect_sum = 0;
    int n = 0;
    for (int i = 0; i < 2000; ++i) {
        // 7 and 8 share no factor, so each run of eight records uses all eight lengths. That is
        // 117144 payload bytes per run and about 29 million in total, enough to go round the 1 MiB
        // ring more than 27 times.
        const u32 len = lengths[(i * 7) % std::size(lengths)];
        const u8 fill = static_cast<u8>(i);
        ASSERT_NE(record(static_cast<u16>(1 + i % 39), len, fill), nullptr);
        expect_sum += static_cast<u64>(fill) * len;
        ++n;
        if (i % 37 == 0) rt_frame_end();
        if (i % 401 == 0) {
            rt_acquire("stream");
            // Ending a frame while held moves both counters without a record, mixing that path
            // with the recorded frame ends above.
            rt_frame_end();
            rt_release();
        }
    }
    rt_drain();
    ASSERT_EQ(f.seen.size(), static_cast<size_t>(n));
    u64 sum = 0;
    for (size_t i = 0; i < f.seen.size(); ++i) {
        sum += f.seen[i].sum;
        // The op follows from the record's position, so a lost, repeated or swapped neighbour
        // shows up here; the byte total below covers the contents.
        EXPECT_EQ(f.seen[i].op, static_cast<u16>(1 + i % 39));
    }
    EXPECT_EQ(sum, expect_sum);
    const rt_stats s = stats();
    EXPECT_LE(s.high_water, k_mib);
    EXPECT_GT(s.render_busy_ns, 0u);
}

}  // namespace
