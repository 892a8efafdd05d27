// The guest cycle profile: its period switch, the ring's window, and the gcp_ring command's
// summary, CSV export and ranking over the real server.
#include "runtime/debug/guest_cycle_profile.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "runtime/bus/cycles.h"
#include "runtime/common/env.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/test/debug_server_test_util.h"

namespace {

namespace fs = std::filesystem;

gcp_sample gcpt_sample(u32 frame, u32 fn, u32 weight, u32 block = 0) {
    gcp_sample s{};
    s.cycle = 1000ull * frame + fn;
    s.frame = frame;
    s.fn = fn;
    s.block = block;
    s.weight = weight;
    return s;
}

TEST(GuestCycleProfile, ThePeriodSwitchInstallsTheHook) {
    struct Case {
        const char* text;  // null: unset
        u32 period;
    };
    for (const Case c : {Case{nullptr, 4096}, Case{"", 4096}, Case{"0x100", 256}, Case{"300", 300}, Case{"0", 0}}) {
        if (c.text) {
            setenv("PSX_GCP_PERIOD", c.text, 1);
        } else {
            unsetenv("PSX_GCP_PERIOD");
        }
        psx_env_reset_for_tests();
        EXPECT_EQ(guest_cycle_profile_install(), c.period) << (c.text ? c.text : "unset");
        EXPECT_EQ(psx_cycle_sample_period, c.period);
        EXPECT_NE(psx_cycle_sample_hook, nullptr);
    }
    unsetenv("PSX_GCP_PERIOD");
    psx_env_reset_for_tests();
    psx_cycle_sample_hook = nullptr;
    psx_cycle_sample_period = 0;
}

TEST(GuestCycleProfile, AFullRingHoldsTheNewestSamples) {
    guest_cycle_profile_reset_for_tests();
    const u32 cap = guest_cycle_profile_capacity();
    ASSERT_EQ(cap, 524288u);
    for (u32 i = 0; i <= cap; ++i) guest_cycle_profile_put_for_tests(gcpt_sample(i, i, 1));
    EXPECT_EQ(guest_cycle_profile_total(), cap + 1ull);
    EXPECT_EQ(guest_cycle_profile_oldest(), 1u);
    gcp_sample s{};
    EXPECT_EQ(guest_cycle_profile_get(0, &s), 0);
    ASSERT_EQ(guest_cycle_profile_get(1, &s), 1);
    EXPECT_EQ(s.fn, 1u);
    ASSERT_EQ(guest_cycle_profile_get(cap, &s), 1);
    EXPECT_EQ(s.fn, cap);
    EXPECT_EQ(guest_cycle_profile_get(cap + 1ull, &s), 0);
    guest_cycle_profile_reset_for_tests();
}

struct GcpRingTest : DebugServerTest {
    fs::path out;
    void SetUp() override {
        DebugServerTest::SetUp();
        out = halcyne_test::fresh_dir("gcp_ring");
        debug_output_set_folder(out.c_str());
        guest_cycle_profile_reset_for_tests();
    }
    void TearDown() override {
        guest_cycle_profile_reset_for_tests();
        debug_output_set_folder(nullptr);
        DebugServerTest::TearDown();
    }
    cJSON* ring(const std::string& fields) {
        const std::string reply = call("\"cmd\":\"gcp_ring\",\"id\":5" + (fields.empty() ? "" : "," + fields));
        cJSON* j = dbgsrv_json(reply);
        EXPECT_NE(j, nullptr) << reply;
        return j;
    }
};

double gcpt_num(const cJSON* j, const char* key) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(j, key);
    return cJSON_IsNumber(v) ? v->valuedouble : -1;
}

TEST_F(GcpRingTest, SummaryRangesAndKeys) {
    // Frames 0..3; function 0x80010000 twice as heavy; blocks are other addresses.
    guest_cycle_profile_put_for_tests(gcpt_sample(0, 0x80010000u, 4, 0x80020000u));
    guest_cycle_profile_put_for_tests(gcpt_sample(1, 0x80010000u, 4, 0x80020010u));
    guest_cycle_profile_put_for_tests(gcpt_sample(2, 0x80030000u, 2, 0x80020010u));
    guest_cycle_profile_put_for_tests(gcpt_sample(3, 0x80030000u, 2, 0x80020010u));
    cJSON* j = ring("");
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(gcpt_num(j, "total"), 4);
    EXPECT_EQ(gcpt_num(j, "capacity"), 524288);
    EXPECT_EQ(gcpt_num(j, "oldest_frame"), 0);
    EXPECT_EQ(gcpt_num(j, "newest_frame"), 3);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(j, "top"), nullptr);
    cJSON_Delete(j);

    struct Case {
        const char* fields;
        int rows, weight;
        const char* first_addr;
        double first_share;
    };
    for (const Case c : {Case{"\"key\":\"x\",\"frame_lo\":-5", 4, 12, "0x80010000", 0.6667},
                         Case{"\"key\":\"block\",\"frame_hi\":-1", 4, 12, "0x80020010", 0.6667},
                         Case{"\"key\":\"fn\",\"frame_lo\":2,\"frame_hi\":2", 1, 2, "0x80030000", 1.0}}) {
        j = ring(c.fields);
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(gcpt_num(j, "rows"), c.rows) << c.fields;
        EXPECT_EQ(gcpt_num(j, "weight"), c.weight) << c.fields;
        EXPECT_EQ(gcpt_num(j, "drops"), 0);
        const cJSON* top = cJSON_GetObjectItemCaseSensitive(j, "top");
        ASSERT_GT(cJSON_GetArraySize(top), 0) << c.fields;
        const cJSON* first = cJSON_GetArrayItem(top, 0);
        EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(first, "addr")->valuestring, c.first_addr) << c.fields;
        EXPECT_NEAR(gcpt_num(first, "share"), c.first_share, 1e-9) << c.fields;
        cJSON_Delete(j);
    }
}

TEST_F(GcpRingTest, CollidingAddressesPastTheProbeLimitAreDropped) {
    // 65 addresses starting their probe at the same slot: the 65th finds all 64 taken.
    // The probe starts at the 32-bit product modulo the 16,384 slots: word addresses 64 KiB apart
    // start at the same slot.
    const auto start = [](u32 a) { return ((a / 4) * 0x9E3779B1u) % 16384u; };
    std::vector<u32> same;
    for (u32 a = 0x80000000u; same.size() < 65; a += 0x10000u) same.push_back(a);
    for (u32 a : same) EXPECT_EQ(start(a), start(0x80000000u));
    for (u32 a : same) guest_cycle_profile_put_for_tests(gcpt_sample(1, a, 3));
    cJSON* j = ring("\"key\":\"fn\",\"top\":256");
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(gcpt_num(j, "rows"), 65);
    EXPECT_EQ(gcpt_num(j, "drops"), 3);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(j, "top")), 64);
    cJSON_Delete(j);
}

TEST_F(GcpRingTest, ZeroWeightsGiveZeroShares) {
    guest_cycle_profile_put_for_tests(gcpt_sample(1, 0x80010000u, 0));
    guest_cycle_profile_put_for_tests(gcpt_sample(1, 0x80010004u, 0));
    cJSON* j = ring("\"key\":\"fn\"");
    ASSERT_NE(j, nullptr);
    const cJSON* top = cJSON_GetObjectItemCaseSensitive(j, "top");
    ASSERT_EQ(cJSON_GetArraySize(top), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(gcpt_num(cJSON_GetArrayItem(top, i), "share"), 0);
    cJSON_Delete(j);
}

TEST_F(GcpRingTest, TheCsvHasItsExactBytesAndRefusesEscapingPaths) {
    gcp_sample a = gcpt_sample(7, 0x8001ABCDu, 1, 0x80020000u);
    a.ra = 0x80012345u;
    a.phase = 1;
    a.flags = 1;
    guest_cycle_profile_put_for_tests(a);
    guest_cycle_profile_put_for_tests(gcpt_sample(8, 0x80030000u, 2));
    guest_cycle_profile_put_for_tests(gcpt_sample(9, 0x80030004u, 3));
    cJSON* j = ring("\"path\":\"gcp.csv\",\"frame_lo\":8");
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(gcpt_num(j, "rows"), 2);
    EXPECT_EQ(gcpt_num(j, "weight"), 5);
    cJSON_Delete(j);
    j = ring("\"path\":\"all.csv\"");
    cJSON_Delete(j);
    std::ifstream in(out / "all.csv", std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(),
              "seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n"
              "0,2147600165,7,1,1,1,80020000,8001ABCD,80012345,00000000,00000000\n"
              "1,2147688256,8,2,0,0,00000000,80030000,00000000,00000000,00000000\n"
              "2,2147689260,9,3,0,0,00000000,80030004,00000000,00000000,00000000\n");
    const std::string refused = call("\"cmd\":\"gcp_ring\",\"id\":6,\"path\":\"../up.csv\"");
    EXPECT_EQ(refused, "{\"id\":6,\"ok\":false,\"error\":\"cannot open path\"}\n");
    EXPECT_FALSE(fs::exists(out.parent_path() / "up.csv"));
}

TEST_F(GcpRingTest, TheEchoedKeyStaysOneString) {
    guest_cycle_profile_put_for_tests(gcpt_sample(1, 0x80010000u, 2));
    // The request's bytes (the field reader takes them as they stand, up to the next quote) and
    // the text the reply must give back: an unescaped echo ended the string early or broke it.
    const struct {
        const char* spelled;
        std::string text;
    } cases[] = {{"f\\\",\\\"ok\\\":false", "f\\"},
                 {"b\\\\", "b\\\\"},
                 {"f\\n\\u0001x", "f\\n\\u0001x"},
                 {"f\x01\x1f\t", "f\x01\x1f\t"},
                 {"fn", "fn"}};
    for (const auto& c : cases) {
        cJSON* j = ring(std::string("\"key\":\"") + c.spelled + "\"");
        ASSERT_NE(j, nullptr) << c.spelled;
        EXPECT_EQ(dbgsrv_str(j, "key"), c.text) << c.spelled;
        EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(j, "ok"))) << c.spelled;
        EXPECT_EQ(gcpt_num(j, "rows"), 1) << c.spelled;
        cJSON_Delete(j);
    }
}

TEST_F(DebugServerTest, TheStarvationRingIsAlwaysEmpty) {
    EXPECT_EQ(call("\"cmd\":\"starv_ring\",\"id\":9,\"count\":50"),
              "{\"id\":9,\"ok\":true,\"total\":0,\"returned\":0,\"entries\":[]}\n");
}

}  // namespace
