// Session control over the loopback client: save-state requests queued with the save-state
// subsystem (the slot read as a decimal number), the turbo flag, plugin command replies and the
// capture mark's freeze and release.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "psx_mod_plugin.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_recorders.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/gpu/gpu.h"
#include "runtime/render/present_image_ring.h"
#include "runtime/savestate/savestate.h"
#include "runtime/savestate/slots.h"

namespace {

// Sends session commands to a running debug server and checks the reply text, the parsed fields
// and the state behind them. call() gives the reply as text, while ask() gives a parsed tree that
// the test frees with cJSON_Delete. The turbo flag, frame counter, capture freeze and save-state
// setup are shared globals, so a test first sets what it relies on. session_fail() builds a
// refusal with id 1 fixed, so a request compared with it has to send id 1.
std::string session_fail(const std::string& error) { return "{\"id\":1,\"ok\":false,\"error\":\"" + error + "\"}\n"; }

// The returned 3 comes back as "result", and the text mixes a tab, line feeds, quotes and a
// backslash to exercise the reply's escaping.
int controls_reply(const char*, char* reply, u32 capacity) {
    std::snprintf(reply, capacity, "%s", "tab\there\nline \"two\"\\\n");
    return 3;
}

// Fills whatever capacity it is given, so the length of the reply shows the buffer size: 1,023
// line feeds mean a capacity of 1,024.
int long_reply(const char*, char* reply, u32 capacity) {
    std::memset(reply, '\n', capacity - 1);
    reply[capacity - 1] = '\0';
    return 0;
}

TEST_F(DebugServerTest, SaveStateRequestsNameTheirSlot) {
    // Slot 12 is the first past the end. A slot of -1 is also reported as out of range, not as
    // missing.
    EXPECT_EQ(call("\"cmd\":\"savestate\",\"id\":1,\"slot\":12,\"op\":\"save\""),
              session_fail("slot 12 out of range (0..11)"));
    EXPECT_EQ(call("\"cmd\":\"savestate\",\"id\":1,\"slot\":-1,\"op\":\"save\""),
              session_fail("slot -1 out of range (0..11)"));
    EXPECT_EQ(call("\"cmd\":\"savestate\",\"id\":1,\"op\":\"save\""), session_fail("missing slot"));
    EXPECT_EQ(call("\"cmd\":\"savestate\",\"id\":1,\"slot\":3"), session_fail("missing op"));
    // The op is matched with its case, so "Save" is refused.
    EXPECT_EQ(call("\"cmd\":\"savestate\",\"id\":1,\"slot\":3,\"op\":\"Save\""), session_fail("op must be save|load"));
    // Applies only while nothing in this process has configured save states yet. Slot and op are
    // valid here, so the request gets past the argument checks before it is refused.
    if (!savestate_configured()) {
        EXPECT_EQ(call("\"cmd\":\"savestate\",\"id\":1,\"slot\":3,\"op\":\"save\""),
                  session_fail("savestate request refused (LLE run cannot load states; check slot / configuration / "
                               "netplay host)"));
    }
    const auto dir = halcyne_test::fresh_dir("debug_savestate");
    savestate_configure(dir.c_str(), 0x1234u, 0x80010000u, "dazedude", 0);
    // "08" is slot 8, not an octal 0 that would save over slot 0.
    EXPECT_EQ(call("\"cmd\":\"savestate\",\"id\":1,\"slot\":\"08\",\"op\":\"save\""),
              "{\"id\":1,\"ok\":true,\"op\":\"save\",\"slot\":8}\n");
    char status[512];
    // The reply shows how the slot was parsed; the subsystem's own status shows that slot 8 is
    // also what reached it.
    savestate_status_json(status, sizeof status);
    EXPECT_NE(std::strstr(status, "\"last_slot\":8"), nullptr) << status;
    EXPECT_EQ(call("\"cmd\":\"savestate\",\"id\":1,\"slot\":11,\"op\":\"save\""),
              "{\"id\":1,\"ok\":true,\"op\":\"save\",\"slot\":11}\n");
    savestate_set_content_scope(nullptr);  // cancels what is queued
}

TEST_F(DebugServerTest, TurboFlagAndPluginReplies) {
    EXPECT_EQ(call("\"cmd\":\"turbo\",\"id\":1,\"on\":1"), "{\"id\":1,\"ok\":true,\"enabled\":1}\n");
    EXPECT_EQ(call("\"cmd\":\"turbo_state\",\"id\":1"), "{\"id\":1,\"ok\":true,\"enabled\":1}\n");
    // With both fields present "enabled" wins over "on", so the flag goes to 0.
    EXPECT_EQ(call("\"cmd\":\"turbo\",\"id\":1,\"enabled\":0,\"on\":1"), "{\"id\":1,\"ok\":true,\"enabled\":0}\n");
    EXPECT_EQ(call("\"cmd\":\"turbo\",\"id\":1"), session_fail("missing enabled"));
    // A negative value is answered like a missing one, and the flag keeps the 0 set two requests
    // earlier.
    EXPECT_EQ(call("\"cmd\":\"turbo\",\"id\":1,\"enabled\":-2"), session_fail("missing enabled"));
    EXPECT_EQ(s_turbo_enabled, 0);

    psx_mod_register_command("test.dbg.controls", controls_reply);
    psx_mod_register_command("test.dbg.long", long_reply);
    // A tab is dropped; quotes and backslashes escaped, line feeds kept as escapes.
    EXPECT_EQ(call("\"cmd\":\"mod_cmd\",\"id\":1,\"name\":\"test.dbg.controls\""),
              "{\"id\":1,\"ok\":true,\"result\":3,\"reply\":\"tabhere\\nline \\\"two\\\"\\\\\\n\"}\n\n");
    cJSON* j = ask("\"cmd\":\"mod_cmd\",\"id\":1,\"name\":\"test.dbg.long\"");
    const std::string reply = dbgsrv_str(j, "reply");
    // Parsing has undone the escapes. Comparing with a string of the reply's own length checks the
    // content alone; the length has its own check.
    EXPECT_EQ(reply, std::string(reply.size(), '\n'));
    // The reply buffer's 1,023 line feeds escape to 2,046 characters: the 2,045 limit is reached
    // with the last one, so none is lost.
    EXPECT_EQ(reply.size(), 1023u);
    cJSON_Delete(j);
}

TEST_F(DebugServerTest, CaptureMarkFreezesOnceAndReleases) {
    s_capture_frozen = 0;
    s_frame_count = 40;
    // Without an op the command only reports the status and freezes nothing.
    cJSON* j = ask("\"cmd\":\"capture_mark\",\"id\":1");
    EXPECT_EQ(dbgsrv_num(j, "frozen"), 0);
    EXPECT_EQ(dbgsrv_num(j, "frame"), 40);
    cJSON_Delete(j);
    // Earlier marks in the same process may have raised the count, so later checks are relative to
    // this value.
    const double count = s_capture_mark_count;
    j = ask("\"cmd\":\"capture_mark\",\"id\":1,\"op\":\"mark\"");
    EXPECT_EQ(dbgsrv_num(j, "frozen"), 1);
    EXPECT_EQ(dbgsrv_num(j, "mark_frame"), 40);
    EXPECT_EQ(dbgsrv_num(j, "count"), count + 1);
    EXPECT_EQ(dbgsrv_str(j, "wide_path"), "capture_mark_40_wide.png");
    cJSON_Delete(j);
    EXPECT_EQ(present_image_ring_frozen(), 1);
    // Moving the frame counter on tells the two fields apart: "frame" follows it to 55 while
    // "mark_frame" stays at 40.
    s_frame_count = 55;
    j = ask("\"cmd\":\"capture_mark\",\"id\":1,\"op\":\"mark\"");
    EXPECT_EQ(dbgsrv_num(j, "mark_frame"), 40) << "marks do not nest";
    EXPECT_EQ(dbgsrv_num(j, "count"), count + 1);
    EXPECT_EQ(dbgsrv_num(j, "frame"), 55);
    cJSON_Delete(j);
    EXPECT_EQ(debug_server_capture_mark(), 1) << "frozen: the flag, no new mark";
    EXPECT_EQ(call("\"cmd\":\"capture_mark\",\"id\":1,\"op\":\"Mark\""), session_fail("op must be status|mark|release"));
    // The release has to clear both the flag in the reply and the freeze of the present image
    // ring, which is read directly below.
    j = ask("\"cmd\":\"capture_mark\",\"id\":1,\"op\":\"release\"");
    EXPECT_EQ(dbgsrv_num(j, "frozen"), 0);
    cJSON_Delete(j);
    EXPECT_EQ(present_image_ring_frozen(), 0);
    s_frame_count = 0;
}

}  // namespace
