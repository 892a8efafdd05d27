// The SPU commands over the real loopback path on the real sound processor's state and event ring.
#include <gtest/gtest.h>

#include <string>

#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/devices/spu.h"

namespace {

const cJSON* spucmd_get(const cJSON* j, const char* key) { return cJSON_GetObjectItemCaseSensitive(j, key); }
double spucmd_num(const cJSON* j, const char* key) {
    const cJSON* v = spucmd_get(j, key);
    return cJSON_IsNumber(v) ? v->valuedouble : -12345;
}
std::string spucmd_str(const cJSON* j, const char* key) {
    const cJSON* v = spucmd_get(j, key);
    return cJSON_IsString(v) ? v->valuestring : std::string("<none>");
}

}  // namespace

struct DebugSpuCommandsTest : DebugServerTest {
    cJSON* ask(const std::string& fields, std::string* raw = nullptr) {
        const std::string reply = call(fields);
        if (raw) *raw = reply;
        cJSON* j = dbgsrv_json(reply);
        EXPECT_NE(j, nullptr) << fields << " -> " << reply.substr(0, 400);
        return j ? j : cJSON_CreateObject();
    }
};

TEST_F(DebugSpuCommandsTest, RamWindowEventsAndVoices) {
    struct Case {
        const char* fields;
        int len;
    };
    const Case cases[] = {{"\"addr\":524280,\"len\":64", 8}, {"\"addr\":524288,\"len\":64", 0}, {"\"addr\":-1", 0},
                          {"\"len\":0", 1},                  {"\"len\":99999", 4096},           {"", 16}};
    for (const Case& c : cases) {
        cJSON* j = ask(std::string("\"cmd\":\"spu_ram\"") + (c.fields[0] ? "," : "") + c.fields);
        EXPECT_EQ(spucmd_num(j, "len"), c.len) << c.fields;
        EXPECT_EQ(spucmd_str(j, "hex").size(), 2u * c.len) << c.fields;
        cJSON_Delete(j);
    }

    std::string raw;
    cJSON_Delete(ask("\"cmd\":\"spu_events_reset\",\"id\":6", &raw));
    EXPECT_EQ(raw, "{\"id\":6,\"ok\":true}\n\n");
    cJSON* j = ask("\"cmd\":\"spu_events\"");
    EXPECT_EQ(spucmd_num(j, "total"), 0);
    EXPECT_EQ(spucmd_num(j, "count"), 0);
    EXPECT_EQ(cJSON_GetArraySize(spucmd_get(j, "events")), 0);
    cJSON_Delete(j);
    for (u8 k = 1; k <= 6; ++k) spu_event_record(k, k, 0);
    j = ask("\"cmd\":\"spu_events\",\"count\":0");
    ASSERT_EQ(spucmd_num(j, "count"), 1) << "count 0 asks for one";
    EXPECT_EQ(spucmd_str(cJSON_GetArrayItem(spucmd_get(j, "events"), 0), "kind"), "?") << "kind 6";
    cJSON_Delete(j);
    j = ask("\"cmd\":\"spu_events\"");
    EXPECT_EQ(spucmd_num(j, "total"), 6);
    const char* kinds[] = {"KEYON", "KEYOFF", "END_STOP", "END_LOOP", "IRQ"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(spucmd_str(cJSON_GetArrayItem(spucmd_get(j, "events"), i), "kind"), kinds[i]);
    cJSON_Delete(j);
    cJSON_Delete(ask("\"cmd\":\"spu_events_reset\""));

    j = ask("\"cmd\":\"spu_voices\"");
    ASSERT_EQ(cJSON_GetArraySize(spucmd_get(j, "voices")), 24);
    EXPECT_EQ(spucmd_num(cJSON_GetArrayItem(spucmd_get(j, "voices"), 23), "v"), 23);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"spu_status\"");
    EXPECT_EQ(spucmd_str(j, "capture_pos").size(), 5u) << "three hex digits";
    cJSON_Delete(j);
}
