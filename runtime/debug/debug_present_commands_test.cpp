// The renderer and presentation status commands over the real loopback path, before any GL or
// Vulkan renderer runs: the owners not built yet answer through their stand-ins.
#include <gtest/gtest.h>

#include <string>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/test/debug_server_test_util.h"

namespace {

struct DebugPresentCommandsTest : DebugServerTest {
    cJSON* ask(const std::string& fields, std::string* raw = nullptr) {
        const std::string reply = call(fields);
        if (raw) *raw = reply;
        cJSON* j = dbgsrv_json(reply);
        EXPECT_NE(j, nullptr) << fields << " -> " << reply.substr(0, 400);
        return j ? j : cJSON_CreateObject();
    }
};

TEST_F(DebugPresentCommandsTest, EveryStatusReplyParsesBeforeTheRenderer) {
    for (const char* cmd : {"gl_interp", "batch_sites", "dynres", "frame_gen", "render_thread", "vk_perf",
                            "hd_uploads", "fmv_hd", "render_pass_stats"}) {
        cJSON* j = ask(std::string("\"cmd\":\"") + cmd + "\"");
        EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(j, "ok"))) << cmd;
        cJSON_Delete(j);
    }
    std::string raw;
    cJSON_Delete(ask("\"id\":77,\"cmd\":\"frame_gen\"", &raw));
    while (!raw.empty() && raw.back() == '\n') raw.pop_back();
    EXPECT_EQ(raw, "{\"id\":77,\"ok\":true,\"enabled\":0}");
    cJSON* j = ask("\"cmd\":\"vk_perf\",\"count\":1000");
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(j, "vk_perf")), 0) << "no Vulkan frame yet";
    cJSON_Delete(j);
    j = ask("\"cmd\":\"gl_interp\"");
    EXPECT_STREQ(cJSON_GetObjectItem(j, "source")->valuestring, "vblank");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"hd_uploads\",\"x\":5,\"y\":7");
    EXPECT_EQ(cJSON_GetObjectItem(j, "count")->valueint, 0);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(j, "uploads")), 0);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"batch_sites\"");
    EXPECT_TRUE(cJSON_IsArray(cJSON_GetObjectItem(j, "tex")));
    EXPECT_TRUE(cJSON_IsArray(cJSON_GetObjectItem(j, "flat")));
    cJSON_Delete(j);
}

TEST_F(DebugPresentCommandsTest, RenderPassStatsBeforeAnyPass) {
    std::string raw;
    cJSON* j = ask("\"cmd\":\"render_pass_stats\"", &raw);
    EXPECT_TRUE(cJSON_IsNull(cJSON_GetObjectItem(j, "last_failure")));
    EXPECT_STREQ(cJSON_GetObjectItem(j, "last_abort_detail")->valuestring, "");
    const char* order[] = {"plans", "dropped", "disabled", "promotions", "frame_images", "journaled",
                           "backups_reused", "pass_attempts", "local_status", "admission", "last_failure",
                           "last_abort_detail", "span_fail"};
    size_t at = 0;
    for (const char* key : order) {
        const size_t p = raw.find(std::string("\"") + key + "\":", at);
        ASSERT_NE(p, std::string::npos) << key << " in order";
        at = p;
    }
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(j, "dropped")), 6);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(j, "admission")), 13);
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetObjectItem(j, "span_fail"), "pc")->valuestring, "0x00000000");
    cJSON_Delete(j);
}

}  // namespace
