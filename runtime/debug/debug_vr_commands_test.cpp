// The OpenXR commands over the real loopback path: the "off" road of the layer as this build
// has it, and recording stand-ins for the session's calls and snapshots.
#include <gtest/gtest.h>

#include <string>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "psx_mod_plugin.h"
#include "runtime/debug/host_diag_json.h"

namespace {

std::string s_vrtest_calls;
// What vrtest_enable answers: 1 accepts the request, 0 makes the command reply with its refusal
// error.
int s_vrtest_enable_result = 1;
void vrtest_recenter() { s_vrtest_calls += "recenter;"; }
int vrtest_enable(int on) {
    s_vrtest_calls += on ? "enable1;" : "enable0;";
    return s_vrtest_enable_result;
}
u32 s_vrtest_hands_size = 0;
int vrtest_hands(PsxOpenXrHands* out) {
    // Read before anything is written: the caller has to fill in size before the call, and a test
    // checks the value.
    s_vrtest_hands_size = out->size;
    out->sequence = 9;
    // The largest u32 must reach the reply as 4294967295; passing through a signed int would turn
    // it into -1.
    out->age_ms = 0xFFFFFFFFu;
    // The poses are a flat array here but nested by two in the reply: index 3 = 1 * 2 + 1 is read
    // back as pose[1][1].
    out->pose[3].active = 1;
    // Only the fourth component is set. The test expects zeros in the other three, so it relies on
    // the command passing a cleared record.
    out->pose[3].orientation_xyzw[3] = 1.0f;
    return 1;
}
int vrtest_pad_source(PSXModControllerState*) { return 1; }
void vrtest_stats(PsxOpenXrStats* out) {
    *out = PsxOpenXrStats{};
    std::snprintf(out->stage, sizeof out->stage, "local");
    // A quote and a backslash, the two printable characters JSON must escape; unescaped, the reply
    // would not parse.
    std::snprintf(out->last_failure, sizeof out->last_failure, "xrBeginFrame \"lost\"\\");
    out->views[1].rotation_q12[0] = 4096;
    // Negative and outside 16 bits: a reply that narrowed the value to 16 bits would show 0
    // instead of -65536.
    out->views[1].projection_q16[3] = -65536;
    out->views[0].fov_lrud[0] = -0.5f;
}

struct DebugVrCommandsTest : DebugServerTest {
    void TearDown() override {
        // The tables are locals of the test bodies and are gone by now, so the sources must not
        // refer to them any longer.
        debug_openxr_set_sources(nullptr);
        s_vrtest_calls.clear();
        s_vrtest_enable_result = 1;
        DebugServerTest::TearDown();
    }
};

TEST_F(DebugVrCommandsTest, WithoutSessionStatsAreOffAndControlRepliesTheSame) {
    std::string stats, control;
    cJSON* j = ask("\"id\":4,\"cmd\":\"openxr_stats\"", &stats);
    EXPECT_EQ(dbgsrv_str(j, "stage"), "off");
    EXPECT_EQ(dbgsrv_str(j, "last_failure"), "");
    EXPECT_EQ(dbgsrv_num(j, "running"), 0);
    const cJSON* first = j->child;
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->string, "id");
    // Walks the members in reply order: id, then ok, then the first member of the record.
    EXPECT_STREQ(first->next->next->string, "compiled");
    const cJSON* last = first;
    while (last->next) last = last->next;
    EXPECT_STREQ(last->string, "surface_failures");
    EXPECT_EQ(cJSON_GetArraySize(j), 43) << "id, ok and the record's 41 members";
    cJSON_Delete(j);
    cJSON_Delete(ask("\"id\":4,\"cmd\":\"openxr_control\"", &control));
    // Compares the raw text, which includes the id; both requests therefore use id 4.
    EXPECT_EQ(control, stats);
    // The GL renderer's entry arms the module (no frame is open, no pass runs); off again.
    j = ask("\"id\":5,\"cmd\":\"openxr_control\",\"enable\":1");
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(j, "ok")));
    EXPECT_EQ(dbgsrv_num(j, "enabled"), 1);
    EXPECT_EQ(dbgsrv_str(j, "stage"), "requested");
    cJSON_Delete(j);
    j = ask("\"id\":6,\"cmd\":\"openxr_control\",\"enable\":0");
    EXPECT_EQ(dbgsrv_num(j, "enabled"), 0);
    EXPECT_EQ(dbgsrv_str(j, "stage"), "off");
    cJSON_Delete(j);
    // The OpenXR module answers a cleared hand record: nothing sampled, its age unknown.
    j = ask("\"cmd\":\"openxr_hands\"");
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(j, "ok")));
    EXPECT_EQ(dbgsrv_num(j, "focused"), 0);
    EXPECT_EQ(dbgsrv_num(j, "origin_valid"), 0);
    EXPECT_EQ(dbgsrv_num(j, "age_ms"), 4294967295.0);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"openxr_input\"");
    EXPECT_EQ(dbgsrv_num(j, "p1_source"), 0);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(j, "stick")), 2);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetArrayItem(cJSON_GetObjectItem(j, "stick"), 1)), 2);
    cJSON_Delete(j);
    // Player index 0 is the one reported as p1_source. The source is set outside the fixture's own
    // state.
    ASSERT_EQ(psx_mod_set_controller_source(0, vrtest_pad_source), 1);
    j = ask("\"cmd\":\"openxr_input\"");
    EXPECT_EQ(dbgsrv_num(j, "p1_source"), 1) << "a mod supplies the first player's controller";
    cJSON_Delete(j);
    // Removed here because this fixture's TearDown does not reset controller sources.
    psx_mod_set_controller_source(0, nullptr);
}

// A hands source that has no snapshot to give makes the reply an error.
TEST_F(DebugVrCommandsTest, HandsSourceWithoutSnapshotIsAnError) {
    // Only the hands entry fails. A lambda without captures converts to the plain function pointer
    // the table holds.
    const DebugOpenXrSources none = {vrtest_stats, psx_openxr_input_snapshot, [](PsxOpenXrHands*) { return 0; },
                                     vrtest_recenter, vrtest_enable};
    debug_openxr_set_sources(&none);
    cJSON* j = ask("\"cmd\":\"openxr_hands\"");
    EXPECT_FALSE(cJSON_IsTrue(cJSON_GetObjectItem(j, "ok")));
    EXPECT_EQ(dbgsrv_str(j, "error"), "hand snapshot unavailable");
    cJSON_Delete(j);
}

TEST_F(DebugVrCommandsTest, ControlRecentresBeforeTheEnableRequest) {
    const DebugOpenXrSources rec = {vrtest_stats, psx_openxr_input_snapshot, vrtest_hands, vrtest_recenter,
                                    vrtest_enable};
    debug_openxr_set_sources(&rec);
    // Both requests travel in one command, so the log shows the order in which the handler carries
    // them out.
    cJSON* j = ask("\"cmd\":\"openxr_control\",\"recenter\":1,\"enable\":0");
    EXPECT_EQ(s_vrtest_calls, "recenter;enable0;");
    EXPECT_EQ(dbgsrv_str(j, "stage"), "local");
    EXPECT_EQ(dbgsrv_str(j, "last_failure"), "xrBeginFrame \"lost\"\\") << "escaped and parsed back";
    cJSON_Delete(j);
    // Emptied so that the next comparison sees the calls of the second request alone.
    s_vrtest_calls.clear();
    s_vrtest_enable_result = 0;
    j = ask("\"cmd\":\"openxr_control\",\"enable\":1");
    EXPECT_EQ(s_vrtest_calls, "enable1;") << "no recentre unless asked";
    EXPECT_EQ(dbgsrv_str(j, "error"), "OpenXR enable refused (not compiled or rendering)");
    cJSON_Delete(j);
}

TEST_F(DebugVrCommandsTest, HandsAndViewsFromTheirSnapshots) {
    const DebugOpenXrSources rec = {vrtest_stats, psx_openxr_input_snapshot, vrtest_hands, vrtest_recenter,
                                    vrtest_enable};
    debug_openxr_set_sources(&rec);
    std::string raw;
    cJSON* j = ask("\"cmd\":\"openxr_hands\"", &raw);
    // Captured by vrtest_hands: the command must have put the record's size, 240, in place before
    // calling its source.
    EXPECT_EQ(s_vrtest_hands_size, 240u);
    EXPECT_EQ(dbgsrv_num(j, "age_ms"), 4294967295.0);
    EXPECT_EQ(dbgsrv_num(j, "sequence"), 9);
    const cJSON* pose = cJSON_GetArrayItem(cJSON_GetArrayItem(cJSON_GetObjectItem(j, "pose"), 1), 1);
    EXPECT_EQ(dbgsrv_num(pose, "active"), 1);
    // Searched in the raw text because parsing would lose the nine fixed decimals.
    EXPECT_NE(raw.find("\"orientation_xyzw\":[0.000000000,0.000000000,0.000000000,1.000000000]"), std::string::npos);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"openxr_views\"", &raw);
    EXPECT_GE(std::count(raw.begin(), raw.end(), '\n'), 3) << "head, eyes and close on their own lines";
    const cJSON* eyes = cJSON_GetObjectItem(j, "eyes");
    ASSERT_EQ(cJSON_GetArraySize(eyes), 2);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(eyes, 0), "eye"), 0);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(eyes, 1), "eye"), 1);
    EXPECT_EQ(cJSON_GetArrayItem(cJSON_GetObjectItem(cJSON_GetArrayItem(eyes, 1), "rotation_q12"), 0)->valueint, 4096);
    EXPECT_EQ(cJSON_GetArrayItem(cJSON_GetObjectItem(cJSON_GetArrayItem(eyes, 1), "projection_q16"), 3)->valueint,
              -65536);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(cJSON_GetArrayItem(eyes, 0), "fov_lrud")), 4);
    cJSON_Delete(j);
}

}  // namespace
