// A plugin command through the debug server: the request comes from a client thread, the command
// runs on the thread that pumps the server's poll (the emulation thread) and its reply comes back
// escaped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "psx_mod_plugin.h"
#include "runtime/debug/test/debug_server_test_util.h"

namespace {

std::thread::id s_ran_on;
std::string s_argument;

int thread_probe_command(const char* argument, char* reply, u32 capacity) {
    s_ran_on = std::this_thread::get_id();
    s_argument = argument;
    std::snprintf(reply, capacity, "seen \"%s\"\n", argument);
    return 7;
}

int failing_command(const char*, char* reply, u32 capacity) {
    std::snprintf(reply, capacity, "%s", "not available");
    return -1;
}

struct DebugModCommandTest : DebugServerTest {
    static void SetUpTestSuite() {
        psx_mod_register_command("test.dbg.thread_probe", thread_probe_command);
        psx_mod_register_command("test.dbg.failing", failing_command);
    }
};

TEST_F(DebugModCommandTest, APostedCommandRunsOnThePollingThreadAndRepliesEscaped) {
    s_ran_on = {};
    s_argument.clear();
    EXPECT_EQ(call("\"cmd\":\"mod_cmd\",\"id\":5,\"name\":\"test.dbg.thread_probe\",\"args\":\"a b\""),
              "{\"id\":5,\"ok\":true,\"result\":7,\"reply\":\"seen \\\"a b\\\"\\n\"}\n\n");
    EXPECT_EQ(s_ran_on, std::this_thread::get_id()) << "the command ran on the client's side";
    EXPECT_EQ(s_argument, "a b");
    // Without "args" the command gets the empty text.
    EXPECT_EQ(call("\"cmd\":\"mod_cmd\",\"id\":6,\"name\":\"test.dbg.thread_probe\""),
              "{\"id\":6,\"ok\":true,\"result\":7,\"reply\":\"seen \\\"\\\"\\n\"}\n\n");
    EXPECT_EQ(s_argument, "");
}

TEST_F(DebugModCommandTest, RefusalsNameWhatIsWrong) {
    struct Case {
        const char* fields;
        const char* error;
    } const cases[] = {
        {"\"cmd\":\"mod_cmd\",\"id\":1", "name required"},
        {"\"cmd\":\"mod_cmd\",\"id\":1,\"name\":\"\"", "name required"},
        {"\"cmd\":\"mod_cmd\",\"id\":1,\"name\":\"test.dbg.nobody\"", "unknown mod command"},
        {"\"cmd\":\"mod_cmd\",\"id\":1,\"name\":\"test.dbg.failing\"", "unknown mod command"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call(c.fields), std::string("{\"id\":1,\"ok\":false,\"error\":\"") + c.error + "\"}\n") << c.fields;
}

}  // namespace
