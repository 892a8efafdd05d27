// The debug server started on a free loopback port with its token read back, and a client that
// sends one request per connection while the test pumps the emulation side's poll.
#pragma once

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/debug/debug_io.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/test/debug_client_test_util.h"

// The request from a client thread while this thread pumps the emulation side's poll (or not).
inline std::string dbgsrv_exchange(int port, const std::string& bytes, bool pump = true) {
    auto client = std::async(std::launch::async, dbgsrv_request, port, bytes);
    while (client.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        if (pump) debug_server_poll();
    return client.get();
}

// The server's refusal of a connection it has no room for.
inline const char* const k_dbgsrv_refused = "{\"id\":0,\"ok\":false,\"error\":\"too many connections\"}\n";

// The same from a client that connects again while the server refuses it for want of room, at
// most `attempts` times; "refused every time" when it never got in.
template <typename Request>
std::string dbgsrv_exchange_past_refusals(Request request, bool pump = true, int attempts = 1000000) {
    auto client = std::async(std::launch::async, [request, attempts] {
        for (int i = 0; i < attempts; ++i)
            if (std::string reply = request(); reply != k_dbgsrv_refused) return reply;
        return std::string("refused every time");
    });
    while (client.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        if (pump) debug_server_poll();
    return client.get();
}

inline bool dbgsrv_parses(const std::string& text) {
    cJSON* j = cJSON_Parse(text.c_str());
    const bool ok = j != nullptr;
    cJSON_Delete(j);
    return ok;
}

inline std::string dbgsrv_slurp(const std::string& path) {
    std::ifstream in(path);
    std::string s;
    std::getline(in, s);
    return s;
}

inline unsigned dbgsrv_mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The reply parsed (null when it is not JSON); free with cJSON_Delete.
inline cJSON* dbgsrv_json(const std::string& reply) { return cJSON_Parse(reply.c_str()); }

// A member of a reply. A missing or mistyped number reads as -12345 and a missing or mistyped text as
// "<none>", values no check expects.
inline const cJSON* dbgsrv_get(const cJSON* j, const char* key) { return cJSON_GetObjectItemCaseSensitive(j, key); }
inline double dbgsrv_num(const cJSON* j, const char* key) {
    const cJSON* v = dbgsrv_get(j, key);
    return cJSON_IsNumber(v) ? v->valuedouble : -12345;
}
inline std::string dbgsrv_str(const cJSON* j, const char* key) {
    const cJSON* v = dbgsrv_get(j, key);
    return cJSON_IsString(v) ? v->valuestring : "<none>";
}

// A running server on a free port and its token, for any fixture.
struct DbgsrvSession {
    int port = 0;
    std::string token;
    std::filesystem::path runtime_dir;

    void start_server() {
        runtime_dir = halcyne_test::fresh_dir("dbgsrv");
        setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
        unsetenv("PSX_DEBUG_TOKEN_FILE");
        unsetenv("PSX_DEBUG_SERVER");
        psx_env_reset_for_tests();
        port = dbgsrv_free_port();
        debug_server_init(port);
        int running = 0;
        debug_server_get_status(&running, nullptr, nullptr);
        ASSERT_EQ(running, 1);
        token = dbgsrv_slurp(debug_server_token_path());
    }
    void stop_server() {
        debug_server_shutdown();
        g_debug_server_reply_wait_ms = 30000;
        g_debug_server_idle_ms = 5000;
        g_debug_server_first_byte_ms = 1000;
        g_debug_server_token_ms = 1000;
        g_debug_server_room_floor_ms = 100;
        unsetenv("XDG_RUNTIME_DIR");
        psx_env_reset_for_tests();
    }
    std::string t() const { return "\"token\":\"" + token + "\""; }
    // {FIELDS,"token":...} over loopback; the whole reply.
    std::string call(const std::string& fields) { return dbgsrv_exchange(port, "{" + fields + "," + t() + "}\n"); }
    // The same parsed (the whole reply in *raw); a reply that is not JSON fails the test and reads
    // as an empty object. Free with cJSON_Delete.
    cJSON* ask(const std::string& fields, std::string* raw = nullptr) {
        const std::string reply = call(fields);
        if (raw) *raw = reply;
        cJSON* j = dbgsrv_json(reply);
        EXPECT_NE(j, nullptr) << fields << " -> " << reply.substr(0, 400);
        return j ? j : cJSON_CreateObject();
    }
};

struct DebugServerTest : ::testing::Test, DbgsrvSession {
    void SetUp() override { start_server(); }
    void TearDown() override { stop_server(); }
};
