/*
 * Tests the pause stack, video-setting masks, command-line quoting, draw callbacks, input sink,
 * menu registration and relaunch through their public functions. These work on process-wide state,
 * so tests that install a callback, sink or provider take it out again before their locals go
 * away. Quoting is checked both against fixed strings and by reading random joined lists back
 * through a separate parser. The relaunch test spans two processes: a forked child execs this same
 * program, which then registers and runs one extra check.
 */
#include "runtime/host/host_overlay.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/host_video_settings.h"

namespace {

struct PauseStack : ::testing::Test {
    // Clearing both before and after each test keeps a leftover reason or probe from reaching the
    // next one.
    void SetUp() override {
        psx_host_pause_clear();
        psx_host_pause_set_refuse_probe(nullptr);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(PauseStack, HoldsEightRefusesMoreAndPopsSafely) {
    psx_host_pause_pop();
    EXPECT_EQ(psx_host_pause_depth(), 0);
    EXPECT_EQ(psx_host_pause_reason(), nullptr);
    EXPECT_EQ(psx_host_pause_push(nullptr), 1);
    EXPECT_STREQ(psx_host_pause_reason(), "host");
    // Seven more after the first push fill the stack to its limit of 8.
    for (int i = 1; i < 8; ++i) EXPECT_EQ(psx_host_pause_push("debug"), 1);
    EXPECT_EQ(psx_host_pause_push("ninth"), 0);
    EXPECT_EQ(psx_host_pause_depth(), 8);
    EXPECT_STREQ(psx_host_pause_reason(), "debug");
    // Two pops more than there are entries: the extra ones must leave the depth at 0, not below.
    for (int i = 0; i < 10; ++i) psx_host_pause_pop();
    EXPECT_EQ(psx_host_pause_depth(), 0);
}

TEST_F(PauseStack, ProbeRefusesEveryPush) {
    // Static, so the lambda needs no capture and converts to a plain function pointer.
    static bool netplay = true;
    psx_host_pause_set_refuse_probe([](const char*) { return netplay ? 1 : 0; });
    EXPECT_EQ(psx_host_pause_push("overlay"), 0);
    EXPECT_EQ(psx_host_pause_push(nullptr), 0);
    EXPECT_EQ(psx_host_pause_depth(), 0);
    netplay = false;
    EXPECT_EQ(psx_host_pause_push("overlay"), 1);
}

// The live-change and restart masks of two video records, field by field.
TEST(VideoSettingsMasks, LiveChangesAndRestartBits) {
    // The reference record, in field order: renderer 1, resolution 720, scale 2, supersample 1000,
    // vsync 1 and zeros elsewhere. Each case value below must differ from it, or no bit would be
    // set.
    const PsxHostVideoSettings a{0, 0, 1, 720, 2, 0, 0, 1000, 1};
    struct Case {
        const char* what;
        // A pointer to member lets one loop change a single field per case, so a bit set by the
        // wrong field shows up.
        i32 PsxHostVideoSettings::*field;
        i32 value;
        int live, restart, backend_fixed, backend_live;
    };
    const Case cases[] = {
        {"fullscreen", &PsxHostVideoSettings::fullscreen, 1, 0x001, 0, 0, 0},
        {"frame generation", &PsxHostVideoSettings::frame_generation, 1, 0x040, 0, 0, 0},
        {"renderer", &PsxHostVideoSettings::renderer, 2, 0, 1, 1, 1},
        {"internal resolution", &PsxHostVideoSettings::internal_resolution, 1080, 0x080, 0, 2, 0},
        {"scale", &PsxHostVideoSettings::scale, 3, 0, 2, 2, 2},
        {"render thread", &PsxHostVideoSettings::render_thread, 1, 0, 4, 4, 4},
        {"present thread", &PsxHostVideoSettings::present_thread, 1, 0, 4, 4, 4},
        {"supersample", &PsxHostVideoSettings::supersample, 2000, 0x080, 0, 2, 0},
        {"vsync", &PsxHostVideoSettings::vsync, -1, 0x100, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PsxHostVideoSettings b = a;
        b.*c.field = c.value;
        EXPECT_EQ(psx_host_video_live_changes(&a, &b), c.live) << c.what;
        EXPECT_EQ(psx_host_video_restart_bits(&a, &b), c.restart) << c.what;
        // With 0 the resolution cannot change live, so 720 to 1080 gives scale bit 2; with 1 in
        // the next call it gives 0.
        EXPECT_EQ(psx_host_video_restart_bits_backend(&a, &b, 0), c.backend_fixed) << c.what;
        EXPECT_EQ(psx_host_video_restart_bits_backend(&a, &b, 1), c.backend_live) << c.what;
    }
    PsxHostVideoSettings b = a;
    b.fullscreen = 2;
    b.vsync = 0;
    // Two differences combine: 0x001 for fullscreen and 0x100 for vsync.
    EXPECT_EQ(psx_host_video_live_changes(&a, &b), 0x101);
    EXPECT_EQ(psx_host_video_live_changes(&a, &a), 0);
    EXPECT_EQ(psx_host_video_live_changes(nullptr, &b), 0);
    EXPECT_EQ(psx_host_video_restart_bits(&a, nullptr), 0);
    EXPECT_EQ(psx_host_video_restart_bits_backend(nullptr, &b, 0), 0);
}

// Measures first, then writes into a buffer of exactly that length plus the terminator; both calls
// must report the same length, and a character left unwritten would show as '?'.
std::string quote(const char* arg) {
    const size_t n = psx_win_cmdline_quote(arg, nullptr, 0);
    std::string out(n + 1, '?');
    EXPECT_EQ(psx_win_cmdline_quote(arg, out.data(), out.size()), n);
    out.resize(n);
    return out;
}

TEST(CmdlineQuote, Examples) {
    EXPECT_EQ(quote("abc"), "abc");
    EXPECT_EQ(quote(""), "\"\"");
    EXPECT_EQ(quote(nullptr), "\"\"");
    EXPECT_EQ(quote("a b"), "\"a b\"");
    EXPECT_EQ(quote("a\"b"), "\"a\\\"b\"");
    // The inner backslash stays single, while the trailing one is doubled so that it does not
    // escape the closing quote.
    EXPECT_EQ(quote("C:\\my dir\\"), "\"C:\\my dir\\\\\"");
    EXPECT_EQ(quote("x\\\\\"y"), "\"x\\\\\\\\\\\"y\"");
    // A backslash alone does not call for quotes, so the text passes unchanged.
    EXPECT_EQ(quote("a\\b"), "a\\b");
    EXPECT_EQ(quote("tab\there"), "\"tab\there\"");
}

TEST(CmdlineQuote, TruncatesButReportsTheFullLength) {
    char buf[4] = {'x', 'x', 'x', 'x'};
    // The full text has 5 characters; 4 bytes hold the first three and the terminator.
    EXPECT_EQ(psx_win_cmdline_quote("a b", buf, sizeof buf), 5u);
    EXPECT_EQ(std::string(buf), "\"a ");
    char one[1] = {'x'};
    EXPECT_EQ(psx_win_cmdline_quote("abc", one, 1), 3u);
    EXPECT_EQ(one[0], '\0');
    char none[1] = {'x'};
    // With capacity 0 not even the terminator is written, so the byte keeps its 'x'.
    EXPECT_EQ(psx_win_cmdline_quote("abc", none, 0), 3u);
    EXPECT_EQ(none[0], 'x');
}

TEST(CmdlineJoin, JoinsWithSingleSpaces) {
    const char* args[] = {"prog", "a b", ""};
    char* joined = psx_win_cmdline_join(3, args);
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, "prog \"a b\" \"\"");
    std::free(joined);
    // No arguments still yield an allocated empty string, distinct from the null of a failed
    // allocation.
    char* empty = psx_win_cmdline_join(0, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    std::free(empty);
}

// A parser of the documented Windows rules, used to check that joined lists read back unchanged.
std::vector<std::string> parse_cmdline(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (true) {
        while (i < s.size() && space(s[i])) ++i;
        if (i >= s.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < s.size() && (quoted || !space(s[i]))) {
            size_t bs = 0;
            while (i < s.size() && s[i] == '\\') ++bs, ++i;
            if (i < s.size() && s[i] == '"') {
                // Before a quote each pair of backslashes stands for one. An odd one left over
                // makes the quote literal; otherwise the quote opens or closes a quoted part. Five
                // backslashes and a quote read as two backslashes and a quote.
                arg.append(bs / 2, '\\');
                if (bs % 2) {
                    arg += '"';
                } else if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                    // A doubled quote inside a quoted part reads as one literal quote. The quoting
                    // function escapes with backslashes instead.
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(bs, '\\');
                // Checked again because the backslash run may have ended at the end of the text or
                // at a space that closes the argument.
                if (i < s.size() && (quoted || !space(s[i]))) arg += s[i++];
            }
        }
        // Added even when empty, so a bare pair of quotes counts as an argument.
        out.push_back(arg);
    }
    return out;
}

TEST(CmdlineJoin, RandomListsReadBack) {
    // A fixed seed gives the same lists on every run.
    std::mt19937 rng(66);
    // The backslash is listed twice to make runs of them, also before quotes, more frequent.
    const char alphabet[] = {'a', 'b', ' ', '\t', '"', '\\', '\\', 'x', ':'};
    for (int round = 0; round < 500; ++round) {
        std::vector<std::string> args(1 + rng() % 5);
        for (std::string& a : args) {
            // Lengths run from 0 to 7, so empty arguments occur too.
            const size_t n = rng() % 8;
            for (size_t k = 0; k < n; ++k) a += alphabet[rng() % sizeof alphabet];
        }
        std::vector<const char*> ptrs;
        for (const std::string& a : args) ptrs.push_back(a.c_str());
        char* joined = psx_win_cmdline_join(static_cast<int>(ptrs.size()), ptrs.data());
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(parse_cmdline(joined), args) << joined;
        std::free(joined);
    }
}

// ---- Draw callbacks ----
std::atomic<int> g_calls{0};
void count_draw(int, int, void* ctx) {
    g_calls.fetch_add(1);
    // A non-null context makes the draw last longer, so setters are more likely to meet one in
    // progress.
    if (ctx) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

TEST(DrawCallbacks, SetterWaitsOnlyForRunningDrawsAndNothingLeaks) {
    std::atomic<bool> stop{false};
    int ctx = 0;
    psx_host_overlay_set_draw_cb(count_draw, &ctx);
    psx_host_set_hud_draw_cb(count_draw, &ctx);
    std::thread drawer([&] {
        while (!stop.load()) {
            psx_host_overlay_draw(640, 480);
            psx_host_hud_draw(640, 480);
        }
    });
    for (int i = 0; i < 300; ++i) {
        // Alternates slow and quick draws here, while the HUD slot below alternates between a
        // callback and none.
        psx_host_overlay_set_draw_cb(count_draw, (i & 1) ? &ctx : nullptr);
        EXPECT_EQ(psx_host_set_hud_draw_cb((i & 1) ? count_draw : nullptr, &ctx), 0);
    }
    stop = true;
    drawer.join();
    psx_host_overlay_set_draw_cb(nullptr, nullptr);
    psx_host_set_hud_draw_cb(nullptr, nullptr);
    EXPECT_EQ(psx_host_overlay_has_draw(), 0);
    // The drawing thread has ended and both slots are empty, so the count must not move any more.
    const int before = g_calls.load();
    psx_host_overlay_draw(640, 480);
    psx_host_hud_draw(640, 480);
    EXPECT_EQ(g_calls.load(), before);
}

int g_self_calls = 0;
void self_replacing(int w, int, void*);
void replacement(int, int, void*) { ++g_self_calls; }
void self_replacing(int w, int, void*) {
    ++g_self_calls;
    // The setter must return although this very draw is still running; the lines after it run with
    // the record already replaced.
    psx_host_overlay_set_draw_cb(replacement, nullptr);
    EXPECT_EQ(w, 320);
}
int g_hud_inside = -1;
void hud_self(int, int, void*) { g_hud_inside = psx_host_set_hud_draw_cb(nullptr, nullptr); }

TEST(DrawCallbacks, ACallbackReplacesItselfAndReturnsAtOnce) {
    g_self_calls = 0;
    psx_host_overlay_set_draw_cb(self_replacing, nullptr);
    psx_host_overlay_draw(0, 240);  // too small: nothing runs
    EXPECT_EQ(g_self_calls, 0);
    psx_host_overlay_draw(320, 240);
    psx_host_overlay_draw(320, 240);
    // The first draw ran the original and the second its replacement, one count each.
    EXPECT_EQ(g_self_calls, 2);
    psx_host_overlay_set_draw_cb(nullptr, nullptr);

    psx_host_set_hud_draw_cb(hud_self, nullptr);
    psx_host_hud_draw(10, 10);
    EXPECT_EQ(g_hud_inside, 1);
}

TEST(InputSink, DispatchAndCapture) {
    EXPECT_EQ(psx_host_input_sink_dispatch(nullptr), 0);
    static int seven = 7;
    // The sink returns 7, which the dispatcher turns into 1. It never reads the event, so zeroed
    // bytes are enough below.
    psx_host_set_input_sink([](const SDL_Event*, void* ctx) { return *static_cast<int*>(ctx); }, &seven);
    const char fake[64] = {};
    EXPECT_EQ(psx_host_input_sink_dispatch(reinterpret_cast<const SDL_Event*>(fake)), 1);
    EXPECT_EQ(psx_host_input_sink_dispatch(nullptr), 0);
    psx_host_set_input_sink(nullptr, nullptr);
    EXPECT_EQ(psx_host_input_sink_dispatch(reinterpret_cast<const SDL_Event*>(fake)), 0);
    psx_host_set_ui_capture(5);
    EXPECT_EQ(psx_host_ui_capture_active(), 1);
    psx_host_set_ui_capture(0);
    EXPECT_EQ(psx_host_ui_capture_active(), 0);
}

TEST(MenuRegistration, VersionTwoOnly) {
    PsxMenuProvider good{};
    good.version = 2;
    PsxMenuProvider bad{};
    bad.version = 1;
    EXPECT_EQ(psx_menu_set_provider(&good), 1);
    EXPECT_EQ(psx_menu_set_provider(&bad), 0);
    // The refused version 1 provider has not displaced the registered one.
    EXPECT_EQ(psx_menu_provider(), &good);
    EXPECT_EQ(psx_menu_set_provider(nullptr), 1);
    EXPECT_EQ(psx_menu_provider(), nullptr);
}

TEST(Relaunch, ExecsThisProgramWithItsArgumentsAndLeaksNoDescriptor) {
    // The exec replaces the calling process, so it happens in a child and the test runner
    // survives.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = dup(1);  // an inherited descriptor without close-on-exec
        (void)fd;
        char a0[] = "runtime_session_tests";
        char a1[] = "--gtest_filter=RelaunchChild.*";
        char* argv[] = {a0, a1, nullptr};
        // The environment passes through execv, and this variable makes the new image register its
        // check.
        setenv("HALCYNE_RELAUNCH_CHILD", "1", 1);
        psx_relaunch_self(2, argv);
        // Reached only when the relaunch returned; status 42 then fails the parent's check.
        _exit(42);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The relaunched image's half of the test above: registered only in that image, so the suite
// itself lists no test that would skip.
class RelaunchChildCheck : public ::testing::Test {
public:
    void TestBody() override {
        // Only the standard streams (and gtest's own later files) may be open in the new image.
        for (int fd = 3; fd < 64; ++fd) EXPECT_EQ(fcntl(fd, F_GETFD), -1) << fd;
    }
};

// Without the variable the && stops before RegisterTest, so a normal run gains no test.
[[maybe_unused]] const bool relaunch_child_registered = std::getenv("HALCYNE_RELAUNCH_CHILD") &&
    ::testing::RegisterTest("RelaunchChild", "NoStrayDescriptors", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new RelaunchChildCheck; });

}  // namespace
