// Host spans and frame stamps: the 50 µs floor, saturation, the ring's wrap, four writers at
// once, the stamps' process counters and the two commands.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/debug/host_span_ring.h"
#include "runtime/debug/test/debug_server_test_util.h"

using HostSpanRingTest = DebugServerTest;

TEST_F(HostSpanRingTest, FloorSaturationAndNames) {
    // The rings are global and outlive a test, so sequence numbers are checked relative to the
    // total at the start.
    const u64 before = host_span_total();
    host_span_record(16, 1000, 49, 7);
    EXPECT_EQ(host_span_total(), before) << "under the floor no sequence number is taken";
    host_span_record(16, 1000, 50, 7);
    // 0x100000000 is one more than 32 bits can hold, so the stored duration stops at 0xFFFFFFFF
    // instead of wrapping to 0.
    host_span_record(3, 2000, 0x100000000ull, 8);
    ASSERT_EQ(host_span_total(), before + 2);
    HostSpanInfo s{};
    ASSERT_EQ(host_span_get(before, &s), 1);
    EXPECT_EQ(s.duration_us, 50u);
    EXPECT_EQ(s.kind, 16);
    EXPECT_EQ(s.detail, 7u);
    ASSERT_EQ(host_span_get(before + 1, &s), 1);
    EXPECT_EQ(s.duration_us, 0xFFFFFFFFu);
    EXPECT_EQ(host_span_get(before + 2, &s), 0) << "not recorded yet";
    // A span whose start lies in the future is dropped.
    host_span_end_entry(1, host_clock_us() + 10000000, 0);
    EXPECT_EQ(host_span_total(), before + 2);
    EXPECT_STREQ(host_span_kind_name(16), "disc_read");
    EXPECT_STREQ(host_span_kind_name(0), "none");
    // There are 17 names, 0 to 16, so 17 is the first number outside the table.
    EXPECT_STREQ(host_span_kind_name(17), "?");

    // An event is an array, not an object: the checks read the sequence at index 0, the kind name
    // at 1, the duration at 3 and the detail at 6.
    cJSON* j = ask("\"cmd\":\"host_span_ring\",\"from\":" + std::to_string(before) + ",\"n\":1");
    const cJSON* events = dbgsrv_get(j, "events");
    ASSERT_EQ(cJSON_GetArraySize(events), 1);
    const cJSON* e = cJSON_GetArrayItem(events, 0);
    EXPECT_EQ(cJSON_GetArrayItem(e, 0)->valuedouble, static_cast<double>(before));
    EXPECT_STREQ(cJSON_GetArrayItem(e, 1)->valuestring, "disc_read");
    EXPECT_EQ(cJSON_GetArrayItem(e, 3)->valuedouble, 50);
    EXPECT_EQ(cJSON_GetArrayItem(e, 6)->valuedouble, 7);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"host_span_ring\",\"from\":" + std::to_string(before + 2));
    EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "events")), 0) << "from at the total";
    cJSON_Delete(j);
}

TEST_F(HostSpanRingTest, WrapDropsTheOldestAndCommandStartsAtTheOldestHeld) {
    const u64 base = host_span_total();
    // One span more than the ring holds: the last lands on the entry of `base`, which makes `base
    // + 1`, with detail 1, the oldest left.
    for (u32 i = 0; i < k_host_span_cap + 1; ++i) host_span_record(4, i, 100, i);
    HostSpanInfo s{};
    EXPECT_EQ(host_span_get(base, &s), 0);
    ASSERT_EQ(host_span_get(base + 1, &s), 1);
    EXPECT_EQ(s.detail, 1u);
    // Sequence 0 is long overwritten, so the command moves the start up to the oldest number still
    // in range instead of answering with nothing.
    cJSON* j = ask("\"cmd\":\"host_span_ring\",\"from\":0,\"n\":2");
    const u64 total = host_span_total();
    EXPECT_EQ(dbgsrv_num(j, "oldest"), static_cast<double>(total - k_host_span_cap));
    const cJSON* first = cJSON_GetArrayItem(dbgsrv_get(j, "events"), 0);
    EXPECT_EQ(cJSON_GetArrayItem(first, 0)->valuedouble, static_cast<double>(total - k_host_span_cap));
    cJSON_Delete(j);
}

TEST_F(HostSpanRingTest, FourWritersLoseOnlyBusyCollisions) {
    const u64 base = host_span_total();
    constexpr int k_per_thread = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < k_per_thread; ++i) host_span_record(9, 1, 60, static_cast<u32>(t));
        });
    for (auto& th : threads) th.join();
    // The total is exact even when writers collide, because a number is claimed before the busy
    // flag is tried.
    ASSERT_EQ(host_span_total(), base + 4u * k_per_thread);
    // Every claimed number whose entry was not busy holds a whole span of this test.
    u64 held = 0;
    // 4 * 20000 = 80000 claims exceed the 65536 entries, so the whole range scanned was claimed by
    // this test and earlier spans cannot appear in it.
    for (u64 seq = host_span_total() - k_host_span_cap; seq < host_span_total(); ++seq) {
        HostSpanInfo s{};
        // A writer that found its entry busy left no span under this number, which is a permitted
        // loss and not a failure.
        if (!host_span_get(seq, &s)) continue;
        ++held;
        // All threads write the same kind and duration and differ just in detail, so any other
        // value would mean a torn or foreign entry.
        ASSERT_EQ(s.kind, 9);
        ASSERT_EQ(s.duration_us, 60u);
        ASSERT_LT(s.detail, 4u);
    }
    // How many writers collide depends on timing, so only loose bounds can be checked.
    EXPECT_GT(held, 0u);
    EXPECT_LE(held, static_cast<u64>(k_host_span_cap));
}

TEST_F(HostSpanRingTest, FrameStampsCarryFrameAndProcessCounters) {
    // Spans take the frame last stamped; the on-emulation-thread flag follows the stamper.
    host_frame_stamp(41, 1000, 0);
    const u64 seq = host_frame_stamp_total() - 1;
    // `b` starts at 9 so that the 0 expected below proves it was written.
    u32 frame = 0, a = 0, b = 9, faults = 0, kib = 0;
    u64 t = 0;
    ASSERT_EQ(host_frame_stamp_get(seq, &frame, &t, &a, &b, &faults, &kib), 1);
    EXPECT_EQ(frame, 41u);
    EXPECT_EQ(a, 1000u);
    EXPECT_EQ(b, 0u);
    EXPECT_GT(faults, 0u) << "a running process has taken page faults";
    // The next number is not claimed yet; the null outputs also show that a caller may leave out
    // values it does not want.
    EXPECT_EQ(host_frame_stamp_get(seq + 1, &frame, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    host_span_record(2, 5, 70, 0);
    HostSpanInfo s{};
    ASSERT_EQ(host_span_get(host_span_total() - 1, &s), 1);
    EXPECT_EQ(s.frame, 41u);
    EXPECT_EQ(s.on_emulation_thread, 1);
    // The new thread has another tag address, so its span is marked as off the emulation thread
    // though the frame is still 41. The join makes sure that the record is complete before it is
    // read.
    std::thread([] { host_span_record(2, 5, 70, 1); }).join();
    ASSERT_EQ(host_span_get(host_span_total() - 1, &s), 1);
    EXPECT_EQ(s.on_emulation_thread, 0);
    const u64 c1 = host_clock_us(), c2 = host_clock_us();
    EXPECT_LE(c1, c2);
}

TEST_F(HostSpanRingTest, ProfileIsStubbedForAnyRequest) {
    // No fields, a zero limit and a full set of filters must all give the same empty answer.
    for (const char* fields : {"", ",\"top\":0", ",\"since\":5,\"frames\":3,\"pass\":1,\"top\":900"}) {
        std::string raw;
        cJSON_Delete(ask(std::string("\"cmd\":\"host_profile\"") + fields, &raw));
        // The raw text is compared, so the order and spelling of the fields are fixed as well as
        // their values.
        EXPECT_NE(raw.find("\"supported\":0,\"seq\":0,\"image_base\":\"0x0\",\"samples\":0,\"unbinned\":0,"
                           "\"top\":[],\"modules\":[]}"),
                  std::string::npos)
            << raw;
    }
}
