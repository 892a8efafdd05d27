// Present cadence: the statistics over the interval ring, the reset handshake, the window, the
// wrap, failed presents and a reader racing a present thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/debug/video_telemetry.h"
#include "runtime/debug/debug_server.h"

namespace {

u64 s_now = 1000000;

}  // namespace

struct VideoTelemetryTest : ::testing::Test {
    void SetUp() override {
        // A reset empties the ring at the next present.
        video_cadence_stats c{};
        psx_video_telemetry_cadence(0, 1, &c);
        present(0);
    }
    static void present(u64 after_us, int outcome = 1) {
        s_now += after_us;
        psx_video_telemetry_present_at(outcome, s_now);
    }
    static video_cadence_stats read(int window_ms = 0, int reset = 0) {
        video_cadence_stats c{};
        psx_video_telemetry_cadence(window_ms, reset, &c);
        return c;
    }
};


TEST_F(VideoTelemetryTest, StatisticsOfTheIntervals) {
    video_cadence_stats c = read();
    EXPECT_EQ(c.valid, 1u);
    EXPECT_EQ(c.swaps, 0u);
    EXPECT_EQ(c.fps, 0.0);
    present(16667);
    c = read();
    EXPECT_EQ(c.swaps, 1u);
    for (u32 v : {c.mean_us, c.p50_us, c.p95_us, c.p99_us, c.max_us}) EXPECT_EQ(v, 16667u);
    EXPECT_NEAR(c.fps, 59.998, 0.001);
    EXPECT_EQ(c.hitches, 0u);
    for (int i = 0; i < 9; ++i) present(16667);
    present(30000);
    c = read();
    EXPECT_EQ(c.swaps, 11u);
    EXPECT_EQ(c.p50_us, 16667u);
    EXPECT_EQ(c.max_us, 30000u);
    EXPECT_EQ(c.hitches, 1u);
    EXPECT_NEAR(c.span_ms, (10 * 16667 + 30000) / 1000.0, 1e-9);
    char buf[512];
    const int n = psx_video_telemetry_cadence_json(0, 0, buf, sizeof buf);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
    EXPECT_EQ(std::string(buf).rfind("\"valid\":true,\"measurement\":\"host_api_completion\",\"swaps\":11,", 0), 0u) << buf;
    EXPECT_NE(std::string(buf).find("\"hitches\":1"), std::string::npos) << buf;
}

TEST_F(VideoTelemetryTest, WindowWrapFailuresAndTimeGoingBack) {
    for (int i = 0; i < 4097; ++i) present(16667);
    EXPECT_EQ(read(1000).swaps, 59u) << "60 would sum past one second";
    EXPECT_EQ(read(0).swaps, 4096u);
    // A failed present leaves the ring alone: the next interval spans it.
    VideoTelemetrySnapshot before{};
    psx_video_telemetry_snapshot(&before);
    present(10000, 0);
    present(10000);
    EXPECT_EQ(read(0).max_us, 20000u);
    VideoTelemetrySnapshot after{};
    psx_video_telemetry_snapshot(&after);
    EXPECT_EQ(after.errors, before.errors + 1);
    EXPECT_EQ(after.presents, before.presents + 1);
    // A stamp not after the previous one records nothing but becomes the previous time.
    s_now -= 5000;
    psx_video_telemetry_present_at(1, s_now);
    present(1000);
    video_cadence_stats c = read(0);
    EXPECT_EQ(c.swaps, 4096u);
    EXPECT_EQ(c.p50_us, 16667u);
    EXPECT_EQ(c.max_us, 20000u);
    present(0, -1);
    psx_video_telemetry_snapshot(&after);
    EXPECT_EQ(after.status_available, 0u) << "presented without a completion status";
}

TEST_F(VideoTelemetryTest, ResetReturnsTheOldStatisticsThenStartsAfresh) {
    for (int i = 0; i < 5; ++i) present(20000);
    EXPECT_EQ(read(0, 1).swaps, 5u);
    EXPECT_EQ(read(0).swaps, 0u) << "a pending reset reads as empty";
    present(20000);
    EXPECT_EQ(read(0).swaps, 0u) << "the present after the reset records no interval";
    present(25000);
    const video_cadence_stats c = read(0);
    EXPECT_EQ(c.swaps, 1u);
    EXPECT_EQ(c.max_us, 25000u);
}

TEST_F(VideoTelemetryTest, CompositionIsPublishedWhole) {
    psx_video_telemetry_compose(2, 3, 320, 240, 1280, 960, 1200, 900);
    VideoTelemetrySnapshot s{};
    psx_video_telemetry_snapshot(&s);
    EXPECT_EQ(s.composed, 1u);
    EXPECT_EQ(s.backend, 2);
    EXPECT_EQ(s.scale, 3);
    EXPECT_EQ(s.out_w, 1280);
    EXPECT_EQ(s.dst_b, 900);
    psx_video_telemetry_snapshot(nullptr);
    psx_video_telemetry_cadence(0, 0, nullptr);
}

// The present thread writes interval k as 1,000 + (k mod 4,097) µs, so 4,096 consecutive
// intervals hold every residue but one, m; the sum names m and m fixes the median, the 95th
// percentile and the maximum. A read that mixed intervals of two moments breaks the relation.
// Now and then the present thread stands still until two more reads have ended: the second began
// on a quiet ring and must be valid however fast the writer runs; all the others race it.
TEST_F(VideoTelemetryTest, ReaderRacingAPresentThreadNeverSeesATornSet) {
    std::atomic<bool> stop{false};
    std::atomic<u64> written{0}, reads{0};
    std::thread presenter([&] {
        u64 t = 5000000000ull;
        psx_video_telemetry_present_at(1, t);
        for (u64 k = 0; !stop.load(std::memory_order_relaxed); ++k) {
            psx_video_telemetry_present_at(1, t += 1000 + k % 4097);
            written.store(k + 1, std::memory_order_relaxed);
            if (k >= 8192 && k % 5003 == 0) {  // past the fill the reader waits for
                const u64 r = reads.load();
                while (!stop.load(std::memory_order_relaxed) && reads.load() < r + 2) std::this_thread::yield();
            }
        }
    });
    while (written.load() < 8192) std::this_thread::yield();
    const u64 all = 4097ull * 1000 + 4096ull * 4097 / 2;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    u64 valid = 0;
    while (std::chrono::steady_clock::now() < end) {
        video_cadence_stats c{};
        psx_video_telemetry_cadence(0, 0, &c);
        reads.fetch_add(1);
        if (!c.valid) {
            ASSERT_EQ(c.swaps, 0u);
            continue;
        }
        ++valid;
        ASSERT_EQ(c.swaps, 4096u);
        const u64 sum = static_cast<u64>(c.span_ms * 1000.0 + 0.5);
        ASSERT_GE(all - sum, 1000u);
        const u64 m = all - sum - 1000;
        ASSERT_LE(m, 4096u);
        ASSERT_EQ(c.max_us, m == 4096 ? 5095u : 5096u) << m;
        ASSERT_EQ(c.p50_us, m > 2048 ? 3048u : 3049u) << m;
        ASSERT_EQ(c.p95_us, m > 3890 ? 4890u : 4891u) << m;
    }
    stop = true;
    presenter.join();
    EXPECT_GT(valid, 0u);
}
