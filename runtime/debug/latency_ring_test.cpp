// The latency ring's summary and raw dump: unmarked swaps, the wrap, the statistics' indices and
// the backend name's length.
#include <gtest/gtest.h>
#include <cjson/cJSON.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/debug/debug_server.h"
#include "runtime/debug/latency_ring.h"

namespace {

cJSON* latency_summary(int window) {
    std::string buf(2048, '\0');
    const int n = latency_ring_summary_json(buf.data(), 2048, window);
    EXPECT_LT(n, 2048);
    cJSON* j = cJSON_Parse(buf.c_str());
    EXPECT_NE(j, nullptr) << buf.c_str();
    return j;
}
double latency_num(const cJSON* j, const char* stat, const char* key) {
    const cJSON* v = cJSON_GetObjectItem(cJSON_GetObjectItem(j, stat), key);
    return cJSON_IsNumber(v) ? v->valuedouble : -12345;
}

}  // namespace

// The ring runs from the first frame of the process and is never cleared: the cases run in order.
TEST(LatencyRingTest, EmptyRingThenMarkedAndUnmarkedFrames) {
    cJSON* j = latency_summary(0);
    EXPECT_EQ(cJSON_GetObjectItem(j, "frames")->valuedouble, 0);
    EXPECT_STREQ(cJSON_GetObjectItem(j, "backend")->valuestring, "?");
    for (const char* stat : {"frame_period", "input_to_swap", "swap_block", "input_to_paced"})
        EXPECT_EQ(latency_num(j, stat, "n"), 0) << stat;
    cJSON_Delete(j);
    char buf[256];
    latency_ring_dump_json(buf, sizeof buf, 0);
    EXPECT_STREQ(buf, "[]");
    latency_ring_mark(1);  // before the first frame: ignored
    latency_ring_restamp_input();

    // A frame whose swap is never marked counts only for input-to-paced.
    latency_ring_frame_begin();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    latency_ring_mark(1);
    latency_ring_mark(4);
    j = latency_summary(0);
    EXPECT_EQ(latency_num(j, "input_to_paced", "n"), 1);
    EXPECT_GT(latency_num(j, "input_to_paced", "mean_us"), 0);
    EXPECT_EQ(latency_num(j, "input_to_swap", "n"), 0);
    EXPECT_EQ(latency_num(j, "swap_block", "n"), 0);
    EXPECT_EQ(latency_num(j, "frame_period", "n"), 0) << "frame 0 has no predecessor";
    cJSON_Delete(j);
    latency_ring_dump_json(buf, sizeof buf, 0);
    EXPECT_NE(std::string(buf).find("\"f\":0,\"input\":0.0,"), std::string::npos) << buf;
    EXPECT_NE(std::string(buf).find("\"swap_begin\":-1.0,\"swap_end\":-1.0}"), std::string::npos) << buf;

    // A frame presented from another thread is marked on the newest entry.
    latency_ring_frame_begin();
    std::thread([] {
        latency_ring_mark(2);
        latency_ring_mark(3);
    }).join();
    j = latency_summary(0);
    EXPECT_EQ(latency_num(j, "input_to_swap", "n"), 1);
    EXPECT_EQ(latency_num(j, "swap_block", "n"), 1);
    EXPECT_EQ(latency_num(j, "frame_period", "n"), 1);
    EXPECT_EQ(cJSON_GetObjectItem(j, "frames")->valuedouble, 2);
    cJSON_Delete(j);

    // Backend names keep 15 characters; a null name changes nothing.
    latency_ring_set_backend("opengl-with-a-long-name");
    latency_ring_set_backend(nullptr);
    latency_ring_set_present_mode(2);
    j = latency_summary(1);
    EXPECT_STREQ(cJSON_GetObjectItem(j, "backend")->valuestring, "opengl-with-a-l");
    EXPECT_EQ(cJSON_GetObjectItem(j, "present_mode")->valuedouble, 2);
    cJSON_Delete(j);

    // 5,000 frames: the dump of 5,000 starts at the oldest held, 904, without a leading comma.
    while (true) {
        j = latency_summary(1);
        const double frames = cJSON_GetObjectItem(j, "frames")->valuedouble;
        cJSON_Delete(j);
        if (frames >= 5000) break;
        latency_ring_frame_begin();
    }
    std::vector<char> big(1 << 20);
    const int n = latency_ring_dump_json(big.data(), static_cast<int>(big.size()), 5000);
    const std::string dump(big.data(), static_cast<size_t>(n));
    EXPECT_EQ(dump.rfind("[{\"f\":904,\"input\":0.0,", 0), 0u) << dump.substr(0, 80);
    EXPECT_EQ(dump.back(), ']');
    cJSON* arr = cJSON_Parse(dump.c_str());
    ASSERT_TRUE(cJSON_IsArray(arr));
    EXPECT_EQ(cJSON_GetArraySize(arr), 4096);
    cJSON_Delete(arr);
    // A small buffer stops early and still closes the array.
    std::vector<char> small(300);
    latency_ring_dump_json(small.data(), 300, 50);
    arr = cJSON_Parse(small.data());
    ASSERT_TRUE(cJSON_IsArray(arr)) << small.data();
    EXPECT_GE(cJSON_GetArraySize(arr), 1);
    cJSON_Delete(arr);

    // Four frames paced 10, 20, 30 and 40 µs after their input.
    static u64 s_fake_ns = 1000000000ull;
    latency_ring_set_counter_for_tests([] { return s_fake_ns; });
    for (u64 us : {10, 20, 30, 40}) {
        s_fake_ns += 1000000;
        latency_ring_frame_begin();
        s_fake_ns += us * 1000;
        latency_ring_mark(1);
    }
    latency_ring_set_counter_for_tests(nullptr);
    j = latency_summary(4);
    EXPECT_EQ(latency_num(j, "input_to_paced", "n"), 4);
    EXPECT_EQ(latency_num(j, "input_to_paced", "mean_us"), 25.0);
    EXPECT_EQ(latency_num(j, "input_to_paced", "p50_us"), 30.0);
    EXPECT_EQ(latency_num(j, "input_to_paced", "p95_us"), 40.0);
    EXPECT_EQ(latency_num(j, "input_to_paced", "min_us"), 10.0);
    cJSON_Delete(j);
}
