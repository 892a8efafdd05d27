/*
 * Checks the JSON escape, the menu host fragment, the stack profile and the OpenXR receipt. The
 * menu and stack tests write the globals that the formatters read, parse the text with cJSON and
 * put the globals back. The receipt tests swap its clock, session statistics and savestate status
 * for fakes that read `w`, then drive it one tick at a time and look at stderr and the file on
 * disk. A tick sees what the test last put in `w` and the environment, so the order of assignments
 * and ticks is the scenario.
 */
#include "runtime/debug/host_diag_json.h"

#include <cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/common/text_out.h"
#include "runtime/frame/runtime_diag.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/test/host_test_util.h"
#include "runtime/netplay/netplay.h"
#include "runtime/savestate/savestate.h"

namespace {

namespace fs = std::filesystem;
using host_test::captured;

// The fragment is a run of members without braces, so it becomes a document only once wrapped. The
// result is null when the text does not parse; otherwise the caller deletes it.
cJSON* parse_members(const char* members) { return cJSON_Parse((std::string("{") + members + "}").c_str()); }
// The key must be present: cJSON_GetObjectItem gives null for a missing one, and that is
// dereferenced here.
int int_of(cJSON* j, const char* key) { return cJSON_GetObjectItem(j, key)->valueint; }

TEST(HostDiagJson, EscapesKeepTheTextIntactAndTruncateOnWholeCharacters) {
    // `size` counts the terminating NUL. With size 4, "ab" leaves one free byte, too few for the
    // two-byte escape of the quote, so the output ends at "ab".
    const struct {
        const char* in;
        size_t size;
        const char* out;
    } cases[] = {
        {"plain", 64, "plain"},
        {"a \"quoted\" C:\\path", 64, "a \\\"quoted\\\" C:\\\\path"},
        {"tab\there\nnl", 64, "tab\\u0009here\\u000Anl"},
        {"ab\"", 4, "ab"},       // the escape would not fit whole
        {"x\xC3\xA9y", 3, "x"},  // nor would the two-byte character
        {"x\xC3\xA9y", 4, "x\xC3\xA9"},
        {nullptr, 8, ""},
    };
    for (const auto& c : cases) {
        char buf[64];
        const size_t n = psx_json_escape(c.in, buf, c.size);
        EXPECT_STREQ(buf, c.out) << (c.in ? c.in : "(null)");
        // The return value is the length written, not the length the whole text would have needed.
        EXPECT_EQ(n, std::strlen(c.out));
    }
}

int menu_open(void* user) { return *static_cast<int*>(user); }

TEST(HostDiagJson, MenuHostFragmentParsesWithAnyProviderName) {
    char buf[1024];
    ASSERT_GT(psx_debug_menu_host_json(buf, sizeof buf), 0);
    cJSON* j = parse_members(buf);
    ASSERT_NE(j, nullptr) << buf;
    EXPECT_STREQ(cJSON_GetObjectItem(j, "provider")->valuestring, "");
    EXPECT_EQ(int_of(j, "attached"), 0);
    EXPECT_EQ(int_of(j, "open"), 0);
    cJSON_Delete(j);

    // The provider's callback reads this local through `user`, so the bridge must let go of `mine`
    // before the test returns.
    int open = 1;
    PsxMenuProvider mine{};
    mine.version = 2;
    mine.name = "Menu \"Deluxe\" \\ v2";
    mine.is_open = menu_open;
    mine.user = &open;
    {
        // The lock ends with this block because the formatter takes the same mutex, and a
        // std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(g_menu_bridge.mutex);
        g_menu_bridge.attached = &mine;
        g_menu_bridge.default_selection = 3;
        g_menu_bridge.paused = 1;
        g_menu_bridge.video.internal_resolution = -2;
        g_menu_bridge.video.fullscreen = 2;
        g_menu_bridge.video.render_thread = 1;
    }
    const int n = psx_debug_menu_host_json(buf, sizeof buf);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf));
    j = parse_members(buf);
    ASSERT_NE(j, nullptr) << buf;
    // cJSON has undone the escapes, so equality with the raw name shows that the quotes and the
    // backslash survived the round trip.
    EXPECT_STREQ(cJSON_GetObjectItem(j, "provider")->valuestring, "Menu \"Deluxe\" \\ v2");
    EXPECT_EQ(int_of(j, "attached"), 1);
    EXPECT_EQ(int_of(j, "open"), 1);
    EXPECT_EQ(int_of(j, "default_selection"), 3);
    EXPECT_EQ(int_of(j, "paused"), 1);
    EXPECT_EQ(int_of(j, "internal_resolution"), -2);
    EXPECT_EQ(int_of(j, "fullscreen"), 2);
    EXPECT_EQ(int_of(j, "render_thread"), 1);
    EXPECT_EQ(int_of(j, "frame_generation"), 0);
    EXPECT_NE(cJSON_GetObjectItem(j, "disc_mounted"), nullptr);
    cJSON_Delete(j);
    // The bridge is global: a pointer left in `attached` would outlive `mine` and reach later
    // tests.
    std::lock_guard<std::mutex> lock(g_menu_bridge.mutex);
    g_menu_bridge.attached = nullptr;
    g_menu_bridge.default_selection = g_menu_bridge.paused = 0;
    g_menu_bridge.video = PsxHostVideoSettings{};
}

TEST(HostDiagJson, StackProfileHoldsTheNewestSamplesOldestFirst) {
    runtime_diag_reset_for_tests();
    char buf[65536];
    stack_profile_json(buf, sizeof buf);
    cJSON* j = cJSON_Parse(buf);
    ASSERT_NE(j, nullptr) << buf;
    EXPECT_EQ(int_of(j, "count"), 0);
    EXPECT_EQ(int_of(j, "stride"), 128);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(j, "samples")), 0);
    cJSON_Delete(j);

    // 600 samples go into 512 places, so i = 0..87 are overwritten and i = 88..599 remain. The
    // oldest one left has f = 128 * 89 and the newest 128 * 600, as checked below.
    for (int i = 0; i < 600; ++i) g_stack_prof[i % 512] = {static_cast<u32>(128 * (i + 1)), static_cast<u32>(i % 50)};
    // The sequence is the count of samples ever written, not an index; past 512 it tells the
    // formatter that the ring has wrapped.
    g_stack_prof_seq = 600;
    g_stack_used_max_kb = 77;
    stack_profile_json(buf, sizeof buf);
    j = cJSON_Parse(buf);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(int_of(j, "count"), 512);
    EXPECT_EQ(int_of(j, "max_kb"), 77);
    cJSON* samples = cJSON_GetObjectItem(j, "samples");
    ASSERT_EQ(cJSON_GetArraySize(samples), 512);
    EXPECT_EQ(int_of(cJSON_GetArrayItem(samples, 0), "f"), 128 * 89);
    EXPECT_EQ(int_of(cJSON_GetArrayItem(samples, 511), "f"), 128 * 600);
    cJSON_Delete(j);

    // A small buffer stops early and stays valid.
    char small[300];
    const int n = stack_profile_json(small, sizeof small);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(small));
    j = cJSON_Parse(small);
    ASSERT_NE(j, nullptr) << small;
    EXPECT_LT(cJSON_GetArraySize(cJSON_GetObjectItem(j, "samples")), 512);
    cJSON_Delete(j);
    runtime_diag_reset_for_tests();
}

// ---- OpenXR readiness receipt ----

struct FakeWorld {
    PsxOpenXrStats xr{};
    // The last value is last_slot, with -1 before any load; the first is the generation, which the
    // tests raise to show a finished load.
    SavestateStatus state{0, 0, 0, 0, -1};
    u64 ms = 10000;
} w;

void fake_xr(PsxOpenXrStats* out) { *out = w.xr; }
void fake_state(SavestateStatus* out) { *out = w.state; }
int fake_state_json(char* buf, size_t size) {
    // Members without braces; the receipt places them inside its own "savestate" object.
    return std::snprintf(buf, size, "\"generation\":%u,\"last_slot\":%d", w.state.generation, w.state.last_slot);
}
u64 fake_ms() { return w.ms; }
const OpenxrReadySources k_fake = {fake_xr, fake_state, fake_state_json, fake_ms};

// Gives each test an empty directory, a receipt path inside it and a receipt module that has
// forgotten earlier runs. The helpers change `w` or run one tick; they never wait on real time.
class OpenxrReceipt : public ::testing::Test {
protected:
    host_test::Env env;
    fs::path dir, path;
    // SetUp leaves this alone, so it keeps counting when a table test calls SetUp again between
    // cases.
    u64 frame = 0;
    void SetUp() override {
        w = FakeWorld{};
        // The receipt decision lasts for a whole run, so without this reset a file published or
        // refused by one test would silence the next.
        openxr_ready_reset_for_tests();
        openxr_ready_set_sources(&k_fake);
        dir = host_test::fresh_dir("openxr");
        path = dir / "ready.json";
        env.set("PSX_OPENXR_READY_FILE", path.c_str());
        // No load request by default, so a value inherited from the shell cannot make the plain
        // session tests wait for a load.
        env.set("PSX_LOAD_SLOT", nullptr);
    }
    void TearDown() override {
        openxr_ready_set_sources(nullptr);
        openxr_ready_reset_for_tests();
    }
    // Runs one frame, the first being frame 1, and returns just what it wrote to stderr.
    std::string tick() {
        return captured([&] { openxr_ready_report_tick(++frame); }).err;
    }
    // Both generations are set alike, so the submitted frames count for the current session.
    // `frames_submitted` is left to the test, since its rise is what the receipt waits for.
    void session(u64 generation) {
        w.xr.enabled = w.xr.running = w.xr.tracking = 1;
        w.xr.session_generation = w.xr.submitted_session_generation = generation;
    }
    // A missing file reads as empty text, which cJSON rejects, so null also means that nothing was
    // published.
    cJSON* receipt() {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return cJSON_Parse(s.str().c_str());
    }
};

TEST_F(OpenxrReceipt, ExistingPathIsRefusedForTheWholeRun) {
    std::ofstream(path) << "keep";
    // The refusal comes on the first tick, before a session runs.
    EXPECT_EQ(tick(), "halcyne: refusing existing OpenXR readiness path '" + path.string() + "'\n");
    session(1);
    // These ticks have a running session and rising frames, which would otherwise publish; silence
    // shows that the refusal is neither reconsidered nor reported again.
    for (int i = 0; i < 5; ++i) {
        ++w.xr.frames_submitted;
        EXPECT_EQ(tick(), "");
    }
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep");
}

TEST_F(OpenxrReceipt, PublishedOncePerSessionAfterAFreshSubmission) {
    tick();
    EXPECT_FALSE(fs::exists(path));
    session(1);
    w.xr.frames_submitted = 10;
    tick();  // the session's first sight: 10 is its floor
    EXPECT_FALSE(fs::exists(path));
    w.xr.frames_submitted = 11;
    tick();
    cJSON* j = receipt();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(int_of(j, "schema"), 2);
    EXPECT_EQ(int_of(j, "ready"), 1);
    EXPECT_STREQ(cJSON_GetObjectItem(j, "error")->valuestring, "");
    // Three ticks so far: one without a session, one that set the floor at 10, one that saw 11.
    EXPECT_EQ(int_of(j, "frame"), 3);
    EXPECT_EQ(int_of(cJSON_GetObjectItem(j, "openxr"), "submitted"), 11);
    EXPECT_NE(cJSON_GetObjectItem(cJSON_GetObjectItem(j, "savestate"), "generation"), nullptr);
    cJSON_Delete(j);
    // Not again for the same session; a new session re-arms it.
    fs::remove(path);
    w.xr.frames_submitted = 20;
    tick();
    EXPECT_FALSE(fs::exists(path));
    // The new session takes 20 as its own floor, so frames counted under session 1 do not make it
    // ready; 21 does.
    session(2);
    tick();
    EXPECT_FALSE(fs::exists(path));
    w.xr.frames_submitted = 21;
    tick();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(dir) == false);
    // Nothing but the receipt may remain in the directory, so a leftover temporary file would fail
    // here.
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "ready.json");
}

TEST_F(OpenxrReceipt, InvalidLoadSlotIsReportedAtOnce) {
    // The texts the session stages (a slot 0..11, leading zeros too) wait for their load.
    const struct {
        const char* value;
        bool invalid;
    } cases[] = {{"12", true}, {"3x", true}, {"-1", true}, {"+1", true}, {"011", false}, {"03", false}, {"0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The table shares one fixture, so each case needs its own reset and fresh directory.
        TearDown();
        SetUp();
        env.set("PSX_LOAD_SLOT", c.value);
        session(1);
        // The two ticks, with 5 and then 6 frames, are enough to publish when no load is asked
        // for. A missing file therefore means that the request is being waited for.
        w.xr.frames_submitted = 5;
        tick();
        ++w.xr.frames_submitted;
        tick();
        if (!c.invalid) {
            EXPECT_FALSE(fs::exists(path));
            continue;
        }
        cJSON* j = receipt();
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(int_of(j, "ready"), 0);
        EXPECT_STREQ(cJSON_GetObjectItem(j, "error")->valuestring, "state_load_request_invalid");
        cJSON_Delete(j);
    }
}

TEST_F(OpenxrReceipt, SuccessfulLoadWaitsForOneMoreSubmittedFrame) {
    env.set("PSX_LOAD_SLOT", "3");
    // Set before the request is recorded, so that generation 6 below stands for a load that
    // finished after it.
    w.state.generation = 5;
    openxr_ready_record_load_request(3, nullptr);
    session(1);
    w.xr.frames_submitted = 40;
    tick();
    w.xr.frames_submitted = 50;
    tick();
    EXPECT_FALSE(fs::exists(path));  // the load has not finished
    // Generation 6, a success and slot 3, the slot that was asked for.
    w.state = SavestateStatus{6, 0, 1, 1, 3};
    tick();  // finished now: its floor is 50
    EXPECT_FALSE(fs::exists(path));
    // The 50 frames submitted before the load finished may show the old state, so the first to
    // count is number 51.
    w.xr.frames_submitted = 51;
    tick();
    cJSON* j = receipt();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(int_of(j, "ready"), 1);
    EXPECT_EQ(int_of(cJSON_GetObjectItem(j, "savestate"), "last_slot"), 3);
    cJSON_Delete(j);
}

TEST_F(OpenxrReceipt, FailedLoadAndRefusedRequestPublishNotReady) {
    // `after` is the savestate status once the request is recorded. The refusal leaves generation
    // 5 in place; the other two rows move to 6, one as a failure of slot 3 and one as a success of
    // slot 4.
    const struct {
        const char* error;
        SavestateStatus after;
        const char* published;
    } cases[] = {
        {"state_load_request_refused", {5, 0, 0, 0, -1}, "state_load_request_refused"},
        {nullptr, {6, 0, 0, 1, 3}, "state_load_failed"},
        {nullptr, {6, 0, 1, 1, 4}, nullptr},  // another slot's load: still waiting
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.published ? c.published : "waiting");
        TearDown();
        SetUp();
        // No session is started in this test, so it also shows that an error is published without
        // waiting for submitted frames.
        env.set("PSX_LOAD_SLOT", "3");
        w.state.generation = 5;
        tick();
        openxr_ready_record_load_request(3, c.error);
        w.state = c.after;
        tick();
        if (!c.published) {
            EXPECT_FALSE(fs::exists(path));
            continue;
        }
        cJSON* j = receipt();
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(int_of(j, "ready"), 0);
        EXPECT_STREQ(cJSON_GetObjectItem(j, "error")->valuestring, c.published);
        cJSON_Delete(j);
    }
}

TEST_F(OpenxrReceipt, WriteFailuresRetryAfterASecond) {
    // The parent directory does not exist, so the write fails until it is created below.
    path = dir / "missing" / "ready.json";
    env.set("PSX_OPENXR_READY_FILE", path.c_str());
    session(1);
    tick();
    ++w.xr.frames_submitted;
    const std::string first = tick();
    // rfind from position 0 is a prefix test; the system's reason after the colon is left open.
    EXPECT_EQ(first.rfind("halcyne: cannot publish OpenXR startup receipt '" + path.string() + "': ", 0), 0u) << first;
    // 999 ms after the failure there is no new attempt and so no message; one more millisecond
    // makes it 1000 and the write is tried again.
    w.ms += 999;
    EXPECT_EQ(tick(), "");
    w.ms += 1;
    EXPECT_NE(tick(), "");
    fs::create_directories(path.parent_path());
    // The frame count has not moved since the first attempt, so a failed write does not use up the
    // session's readiness.
    w.ms += 1000;
    EXPECT_EQ(tick(), "");
    EXPECT_TRUE(fs::exists(path));
}

}  // namespace
