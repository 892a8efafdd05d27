/*
 * Runs the autocompile code against real child processes, with /bin/sh scripts standing in for the
 * compiler and printing its line protocol. The fixture swaps the clock for a hand-moved counter
 * and the module loader for fakes that log to a shared event list, and undoes both afterwards. A
 * typical test configures a command, requests a run, polls the main-thread step until the run is
 * judged, then reads the failure count, the status JSON or the event list. The two suites at the
 * end work without the fixture and check how the backend is chosen and which provider is active.
 */
#include "runtime/native/autocompile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/native/shard_loader.h"

namespace {

namespace fs = std::filesystem;

// Milliseconds as the code under test sees them. The value moves only when a test adds to it, so
// retry waits are checked to the millisecond without sleeping. It is not put back between tests,
// so only differences matter.
u64 g_autocompile_now = 1000000;
u64 autocompile_test_clock() { return g_autocompile_now; }

// Loader calls in the order they happened. A failed prepare and a discard leave no entry, so an
// expected list shows just successful prepares, commits and rescans.
std::vector<std::string> g_autocompile_events;
// Hands out a heap object that the fake commit or discard deletes. A path containing "broken"
// fails before it is logged, which gives the tests a module that can never be prepared.
OverlayPublishedShard* autocompile_fake_prepare(const char* path) {
    if (std::string(path).find("broken") != std::string::npos) return nullptr;
    g_autocompile_events.push_back(std::string("prepare ") + path);
    return new OverlayPublishedShard{nullptr, path};
}
int autocompile_fake_commit(OverlayPublishedShard* s) {
    // The path is read from the shard, so this has to come before the delete.
    g_autocompile_events.push_back("commit " + s->path);
    delete s;
    return 1;
}
void autocompile_fake_discard(OverlayPublishedShard* s) { delete s; }
void autocompile_fake_rescan() { g_autocompile_events.push_back("rescan"); }
// Filled by position: the order must stay prepare, commit, discard, rescan, as the struct declares
// it.
const AutocompileLoaderOps k_autocompile_fake_loader = {autocompile_fake_prepare, autocompile_fake_commit,
                                                        autocompile_fake_discard, autocompile_fake_rescan};

// Gives each test a known start: no configuration, no failures, the fake clock and loader, an
// empty event list. Clock and loader are process-wide, so TearDown has to restore the real ones
// for the suites that do not use this fixture.
class AutocompileTest : public ::testing::Test {
protected:
    void SetUp() override {
        autocompile_reset_for_tests();
        autocompile_set_clock_for_tests(autocompile_test_clock);
        autocompile_set_loader_ops_for_tests(&k_autocompile_fake_loader);
        g_autocompile_events.clear();
        dir_ = halcyne_test::fresh_dir("autocompile");
    }
    void TearDown() override {
        // The run has to end first: the reset below requires that none is active, and a test that
        // stopped at a failed assertion may have left its child running.
        autocompile_shutdown();
        autocompile_set_loader_ops_for_tests(nullptr);
        autocompile_set_clock_for_tests(nullptr);
        autocompile_reset_for_tests();
    }
    // A stand-in compile command: a shell script (the runtime itself never runs a shell).
    static void configure_script(const std::string& script, const char* cwd = nullptr) {
        // Configuring prints start-up lines. They are captured and dropped here, so a test that
        // checks them calls autocompile_configure itself.
        testing::internal::CaptureStdout();
        // The whole script is one argument to sh -c, so its quotes and semicolons reach the shell
        // unchanged.
        autocompile_configure({"/bin/sh", "-c", script}, cwd);
        testing::internal::GetCapturedStdout();
    }
    // Polls the main-thread step until the run is judged.
    static void finish_run() {
        // The deadline uses the real clock, because the fake one stands still while a child runs.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (autocompile_busy() && std::chrono::steady_clock::now() < until) {
            autocompile_poll_main();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A fatal assertion in a helper only returns from the helper; the calling test carries on
        // with its own checks.
        ASSERT_FALSE(autocompile_busy()) << "the run did not end";
    }
    static std::string status() {
        // The tests search this text for runs of neighbouring fields, so the order of the JSON
        // fields is part of what they check.
        char buf[8192];
        autocompile_status_json(buf, sizeof buf);
        return buf;
    }
    fs::path dir_;
};

// A run is good only with exit code 0 and a terminated result line that says failed=0. The doubled
// backslashes leave \n and \r in the script, and the child's printf turns them into the real
// bytes.
TEST_F(AutocompileTest, RunVerdictsFollowTheResultLineExitCodeAndParseFailures) {
    struct Case {
        const char* output;  // printf format text of the child
        int exit_code;
        bool good;
    };
    const Case cases[] = {
        {"PSX_SHARD_RESULT ok=1 failed=0 skipped=2\\n", 0, true},
        {"compiling\\n", 0, false},                                           // no result line
        {"PSX_SHARD_RESULT ok=1 failed=0 skipped=0", 0, false},               // unterminated last line
        {"PSX_SHARD_RESULT ok=1 failed=0 skipped=0 secs=12\\n", 0, true},     // a name=digits field
        {"PSX_SHARD_RESULT ok=1 failed=0 skipped=0 fast\\n", 0, false},       // a plain word
        {"PSX_SHARD_RESULT ok=1 failed=0 skipped=0 secs=1.5\\n", 0, false},   // a decimal point
        {"PSX_SHARD_RESULT ok=1 failed=1 skipped=0\\n", 0, false},            // a module failed
        {"PSX_SHARD_RESULT ok=1 failed=0 skipped=0\\r\\n", 3, false},         // the exit code
        {"PSX_SHARD_RESULT ok=1 failed=0 skipped=0\\r\\n", 0, true},          // \r is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // Each case starts from zero failures, so the count at the end is this case's verdict
        // alone: 0 or 1.
        autocompile_reset_for_tests();
        configure_script("printf '" + std::string(c.output) + "'; exit " + std::to_string(c.exit_code));
        ASSERT_EQ(autocompile_request(), 1);
        // Nothing polls between the two requests, so the run still counts as active even if the
        // child has already exited.
        EXPECT_EQ(autocompile_request(), 0) << "a second request while one runs";
        finish_run();
        EXPECT_EQ(autocompile_consecutive_fails(), c.good ? 0u : 1u);
    }
    // The unterminated result line is still read from the tail.
    autocompile_reset_for_tests();
    configure_script("printf 'PSX_SHARD_RESULT ok=4 failed=0 skipped=1'");
    ASSERT_EQ(autocompile_request(), 1);
    finish_run();
    // The counts reach the status even though, as the third case above shows, an unterminated
    // result line does not make a run good.
    EXPECT_NE(status().find("\"shard_ok\":4,\"shard_fail\":0,\"shard_skipped\":1,\"shard_fail_total\":0,"
                            "\"shard_result_seen\":1"),
              std::string::npos)
        << status();
}

// The last module is announced after the result line and must still be committed before the run is
// judged. The rescan comes once, at the end.
TEST_F(AutocompileTest, PublicationsAreCommittedOneAtATimeAndBeforeTheVerdict) {
    configure_script("echo PSX_SHARD_PUBLISHED /c/a.so; echo PSX_SHARD_PUBLISHED /c/b.so; "
                     "echo PSX_SHARD_RESULT ok=2 failed=0 skipped=0; echo PSX_SHARD_PUBLISHED /c/last.so");
    ASSERT_EQ(autocompile_request(), 1);
    finish_run();
    // Each commit comes before the next prepare, so no more than one prepared module ever waits;
    // the high-water mark of 1 below says the same.
    const std::vector<std::string> expect = {"prepare /c/a.so",    "commit /c/a.so", "prepare /c/b.so",
                                             "commit /c/b.so",     "prepare /c/last.so", "commit /c/last.so",
                                             "rescan"};
    EXPECT_EQ(g_autocompile_events, expect);
    EXPECT_EQ(autocompile_consecutive_fails(), 0u);
    EXPECT_NE(status().find("\"publish_ready_highwater\":1,\"publish_preparing\":0,\"publish_prepare_count\":3"),
              std::string::npos);

    // A module that cannot be prepared is tried three times, then the run fails.
    g_autocompile_events.clear();
    configure_script("echo PSX_SHARD_PUBLISHED /c/broken.so; echo PSX_SHARD_RESULT ok=1 failed=0 skipped=0");
    ASSERT_EQ(autocompile_request(), 1);
    finish_run();
    // The fake logs nothing for a failed prepare, so only the rescan remains. The child itself
    // reported success, so the counted failure comes from the module alone: three tries are one
    // first attempt plus two retries, then one give-up.
    EXPECT_EQ(g_autocompile_events, std::vector<std::string>{"rescan"});
    EXPECT_EQ(autocompile_consecutive_fails(), 1u);
    EXPECT_NE(status().find("\"publish_prepare_fail\":1,\"publish_prepare_retry\":2,\"publish_prepare_giveup\":1"),
              std::string::npos)
        << status();

    // An over-long line is a parse failure.
    autocompile_reset_for_tests();
    // The number is zero-padded to 1,100 digits, which with the 21 characters before it makes a
    // line of 1,121. The result line after it is good, so the failure counted below can only come
    // from the long line.
    configure_script("printf 'PSX_SHARD_PUBLISHED /%01100d\\n' 0; echo PSX_SHARD_RESULT ok=0 failed=0 skipped=0");
    ASSERT_EQ(autocompile_request(), 1);
    finish_run();
    EXPECT_EQ(autocompile_consecutive_fails(), 1u);
}

TEST_F(AutocompileTest, FailedRunsBackOffDoublingToFiveMinutesAndWarnOnce) {
    testing::internal::CaptureStdout();
    // Configuring already warns about a command that cannot be found; no run is requested for it.
    autocompile_configure({(dir_ / "no-such-compiler").string()}, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("does not resolve on PATH"), std::string::npos);
    // The first reason found is kept; clear it so the broken report shows.
    autocompile_reset_for_tests();
    // Set again after the reset so that the waits below are measured on the hand-moved clock.
    autocompile_set_clock_for_tests(autocompile_test_clock);
    testing::internal::CaptureStdout();
    autocompile_configure({"/bin/sh", "-c", "echo compiler output; exit 7"}, nullptr);
    testing::internal::GetCapturedStdout();
    // The wait after failure n is 1,000 ms doubled n - 1 times, up to 300,000. The ninth is
    // 256,000; the tenth would be 512,000 and is held at 300,000, as is the eleventh.
    const u64 waits[] = {1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000, 300000, 300000};
    int warnings = 0;
    for (size_t i = 0; i < std::size(waits); ++i) {
        SCOPED_TRACE(i);
        // The capture spans the request and the polling, so the warning is found in the output of
        // the very run that caused it.
        testing::internal::CaptureStdout();
        ASSERT_EQ(autocompile_request(), 1);
        finish_run();
        out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(autocompile_retry_wait_ms(), waits[i]);
        EXPECT_EQ(autocompile_request(), 0) << "refused during the wait";
        // One millisecond before the wait ends a request is still refused. The last millisecond is
        // added after that, and the request at the top of the next round has to succeed, which
        // pins the boundary from both sides.
        g_autocompile_now += waits[i] - 1;
        EXPECT_EQ(autocompile_request(), 0);
        g_autocompile_now += 1;
        if (out.find("WARNING: overlay autocompile has failed 3 consecutive runs (last exit 7)") != std::string::npos) {
            ++warnings;
            // Index 2 is the third failure in a row. The later failures must stay silent, so the
            // total after the loop is 1.
            EXPECT_EQ(i, 2u);
            EXPECT_NE(out.find("  Last compiler output:\ncompiler output\n"), std::string::npos) << out;
        }
    }
    EXPECT_EQ(warnings, 1);
    ASSERT_NE(autocompile_degraded_reason(), nullptr);
    // Finding the text at position 0 makes this a prefix check; what follows the prefix is left
    // open.
    EXPECT_EQ(std::string(autocompile_degraded_reason()).rfind("overlay autocompile failed 3 consecutive runs", 0), 0u);

    // A start that fails counts the same way.
    autocompile_reset_for_tests();
    autocompile_set_clock_for_tests(autocompile_test_clock);
    testing::internal::CaptureStdout();
    autocompile_configure({(dir_ / "missing").string()}, nullptr);
    testing::internal::GetCapturedStdout();
    // The same 0 as a refused request, but here a start was tried, so it adds a failure and a
    // first wait of 1,000 ms. No run became active, so there is nothing to poll.
    EXPECT_EQ(autocompile_request(), 0);
    EXPECT_EQ(autocompile_retry_wait_ms(), 1000u);
    EXPECT_EQ(autocompile_consecutive_fails(), 1u);
}

// A lack of descriptors is not the compiler's fault: the request returns 0 but leaves both the
// failure count and the wait at 0. The soft limit is lowered to 256 so that the dup loop ends
// quickly, and an exit code of 10 or more tells which value was wrong.
TEST_F(AutocompileTest, NoPipeForTheOutputRefusesWithoutCountingAFailure) {
    // This style starts the test program afresh for the child instead of carrying on from a fork,
    // which matters once the process has had threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a process of its own: every descriptor is taken there, so no pipe can be made.
    EXPECT_EXIT(
        {
            configure_script("echo PSX_SHARD_RESULT ok=1 failed=0 skipped=0");
            rlimit lim{};
            ::getrlimit(RLIMIT_NOFILE, &lim);
            lim.rlim_cur = 256;
            ::setrlimit(RLIMIT_NOFILE, &lim);
            while (::dup(2) >= 0) {
            }
            const int started = autocompile_request();
            const u32 fails = autocompile_consecutive_fails();
            const u64 wait = autocompile_retry_wait_ms();
            std::_Exit(started == 0 && fails == 0 && wait == 0 ? 0 : 10 + started * 4 + static_cast<int>(fails));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(AutocompileTest, RunOutlivesTheThreadThatRequestedIt) {
    // Autocapture asks from its short-lived writer thread.
    configure_script("sleep 0.3; echo PSX_SHARD_RESULT ok=1 failed=0 skipped=0");
    int started = 0;
    // The join ends the requesting thread while the child is still in its 0.3 second sleep. A
    // child bound to the life of that thread, as with Linux's parent-death signal, would be killed
    // here and the run would fail.
    std::thread([&] { started = autocompile_request(); }).join();
    ASSERT_EQ(started, 1);
    finish_run();
    EXPECT_EQ(autocompile_consecutive_fails(), 0u) << status();
}

TEST_F(AutocompileTest, CommandLimitCountsTheQuotedText) {
    // "/bin/true " and the argument: 8,191 characters in all.
    const std::string arg(8191 - 10, 'x');
    testing::internal::CaptureStdout();
    autocompile_configure({"/bin/true", arg}, nullptr);
    testing::internal::GetCapturedStdout();
    // Exactly 8,191 is accepted, so the limit itself is allowed.
    EXPECT_EQ(autocompile_configured(), 1);
    // A blank in the argument puts it in quotes: two characters more.
    std::string spaced = arg.substr(0, arg.size() - 1) + " ";
    testing::internal::CaptureStderr();
    // 8,180 letters and a blank are 8,181 characters; two quotes and the 10 before them make
    // 8,193.
    autocompile_configure({"/bin/true", spaced}, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    // A refused command also drops the one accepted before it, so requests do nothing until a new
    // command is configured.
    EXPECT_EQ(autocompile_configured(), 0);
    EXPECT_NE(err.find("is 8193 chars, over the 8191-char limit; autocompile DISABLED"), std::string::npos);
    EXPECT_EQ(autocompile_request(), 0);
    testing::internal::CaptureStderr();
    // One letter more without a blank gives 8,192, the smallest length over the limit.
    autocompile_configure({"/bin/true", arg + "x"}, nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(autocompile_configured(), 0);
}

TEST_F(AutocompileTest, ChildGetsItsOwnTempFolderEnvironmentAndNoInput) {
    const fs::path cache = dir_ / "cache";  // made by the first run
    ::setenv("TMPDIR", "/somewhere/else", 1);
    ::setenv("PSX_OVERLAY_FLAVOR", "9", 1);
    // The cache folder does not exist yet. The run has to create it and the tmp folder inside it.
    autocompile_set_cache_paths(cache.c_str(), "/s/caps.json");
    // The cat ends at once only if the child has no input; with an inherited terminal it would
    // wait and the run would never finish. The echo then reports each variable and the working
    // folder as the child sees them.
    configure_script("cat; echo \"T=$TEMP|$TMP|$TMPDIR|$PSX_OVERLAY_CACHE_DIR|$PSX_OVERLAY_CAPTURES|"
                     "$PSX_OVERLAY_LIVE_AUTOCOMPILE|$PSX_OVERLAY_FLAVOR|$PSX_OVERLAY_ARCH_ABI|$(pwd)\"; "
                     "echo PSX_SHARD_RESULT ok=0 failed=0 skipped=0",
                     dir_.c_str());
    ::unsetenv("TMPDIR");
    ::unsetenv("PSX_OVERLAY_FLAVOR");
    ASSERT_EQ(autocompile_request(), 1);
    finish_run();
    const std::string tmp = (cache / "tmp").string();
    // The flavor is 2 although 9 was set around the configure call. The working folder is compared
    // in its resolved form, since pwd may report it without symbolic links.
    const std::string want = "T=" + tmp + "|" + tmp + "|" + tmp + "|" + cache.string() + "|/s/caps.json|1|2|linux-x64|" +
                             fs::canonical(dir_).string();
    EXPECT_NE(status().find(want), std::string::npos) << status();
    struct stat st {};
    ASSERT_EQ(::stat(tmp.c_str(), &st), 0);
    // Only the owner may enter the temporary folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(autocompile_consecutive_fails(), 0u);

    // The environment is sorted without case and keeps everything else.
    const char* base[] = {"b=1", "TEMP=x", "tmp=y", "A=2", "PSX_OVERLAY_ARCH_ABI=win-x64", nullptr};
    const std::vector<std::string> env = autocompile_child_environment(base, "", "", "/t");
    // Sorting without case puts b between A and PSX; plain byte order would put it last.
    const std::vector<std::string> expect = {"A=2",  "b=1",     "PSX_OVERLAY_ARCH_ABI=linux-x64", "PSX_OVERLAY_FLAVOR=2",
                                             "PSX_OVERLAY_LIVE_AUTOCOMPILE=1", "TEMP=/t", "TMP=/t", "TMPDIR=/t"};
    EXPECT_EQ(env, expect);
}

TEST_F(AutocompileTest, ShutdownEndsTheChildAndWhatItStarted) {
    // The shell prints the id of its background sleep and then waits. Ending only the shell would
    // leave that sleep running, so the id lets the test look for it afterwards.
    configure_script("sleep 60 & echo grandchild=$!; wait");
    ASSERT_EQ(autocompile_request(), 1);
    int pid = 0;
    // Waits up to about 10 seconds without polling, so the child's output has to show in the
    // status while the run is still active.
    for (int i = 0; i < 2000 && !pid; ++i) {
        const std::string s = status();
        const size_t at = s.find("grandchild=");
        // The JSON holds the line's end as a backslash and an n. Waiting for it keeps a half-read
        // number from being taken for the id; 11 is the length of "grandchild=".
        if (at != std::string::npos && s.find("\\n", at) != std::string::npos) pid = std::atoi(s.c_str() + at + 11);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(pid, 0);
    EXPECT_EQ(autocompile_shutdown(), 1);
    EXPECT_FALSE(autocompile_busy());
    bool gone = false;
    for (int i = 0; i < 400 && !gone; ++i) {
        // Killed but not yet reaped by whoever inherited it counts as gone.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // No line means the process entry is gone. Otherwise the state letter follows the closing
        // bracket of the process name, and Z is a process that has ended but is not yet reaped.
        gone = !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(gone) << "the grandchild " << pid << " still runs";
}

TEST_F(AutocompileTest, StartUpChecksRecordTheFirstProblem) {
    // An interpreter found by its quoted path with a space, a relative --recompiler joined to the
    // working folder, an absolute one as it is.
    const fs::path bin = dir_ / "with space";
    fs::create_directories(bin / "tools");
    std::ofstream(bin / "py") << "#!/bin/sh\n";
    fs::permissions(bin / "py", fs::perms::owner_all);
    testing::internal::CaptureStdout();
    // Covers both ways of passing a path: joined with an equals sign, and as the next argument.
    autocompile_configure({(bin / "py").string(), "--recompiler=tools", "--runtime-include", (bin / "tools").string()},
                          bin.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("halcyne: overlay autocompile interpreter: " + (bin / "py").string()), std::string::npos);
    EXPECT_EQ(autocompile_degraded_reason(), nullptr);

    testing::internal::CaptureStdout();
    // Both the interpreter and the recompiler path are wrong here. The interpreter is checked
    // first, so its message becomes the reason.
    autocompile_configure({"no-such-python-here", "--recompiler=tools/missing"}, bin.c_str());
    out = testing::internal::GetCapturedStdout();
    ASSERT_NE(autocompile_degraded_reason(), nullptr);
    EXPECT_EQ(std::string(autocompile_degraded_reason()),
              "overlay autocompile interpreter \"no-such-python-here\" does not resolve on PATH; every compile run "
              "will fail and overlay execution will stay in the interpreter.");
    // Later problems are printed but keep the first reason.
    EXPECT_NE(out.find("WARNING: overlay autocompile --recompiler \"tools/missing\" does not exist (resolved to \"" +
                       (bin / "tools/missing").string() + "\")"),
              std::string::npos)
        << out;

    // A toolchain deep in the file system (a build under a long checkout path): the paths are
    // taken whole, not cut to a folder above them.
    autocompile_reset_for_tests();
    fs::path deep = dir_;
    // Three names of 120 characters add 363 to the path with their separators, while each stays
    // within the usual 255-byte limit for one name.
    for (int i = 0; i < 3; ++i) deep /= std::string(120, static_cast<char>('a' + i));
    fs::create_directories(deep / "python");
    fs::create_directories(deep / "include");
    std::ofstream(deep / "python" / "python") << "#!/bin/sh\n";
    fs::permissions(deep / "python" / "python", fs::perms::owner_all);
    std::ofstream(deep / "halcyne-game") << "";
    testing::internal::CaptureStdout();
    autocompile_configure({(deep / "python" / "python").string(), "--recompiler", (deep / "halcyne-game").string(),
                           "--runtime-include", (deep / "include").string()},
                          dir_.c_str());
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("halcyne: overlay autocompile interpreter: " + (deep / "python" / "python").string() + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    EXPECT_EQ(autocompile_degraded_reason(), nullptr) << autocompile_degraded_reason();

    // The toolchain stamp, decimal or hexadecimal.
    struct Stamp {
        const char* text;
        int usable;
    };
    // 751135963 is 0x2CC56CDB in decimal, so the first two stamps match. Only a readable stamp
    // with another value makes the toolchain unusable; a define without a value, or none at all,
    // is accepted.
    const Stamp stamps[] = {
        {"#define PSX_OVERLAY_CODEGEN_HASH 0x2CC56CDBu\n", 1},
        {"#define PSX_OVERLAY_CODEGEN_HASH 751135963\n", 1},
        {"#define PSX_OVERLAY_CODEGEN_HASH 0x12345678\n", 0},
        {"#define PSX_OVERLAY_CODEGEN_HASH\n", 1},
        {"/* nothing */\n", 1},
    };
    for (const Stamp& s : stamps) {
        SCOPED_TRACE(s.text);
        // The first reason found is kept, so without a reset the mismatch would still show in the
        // cases after it.
        autocompile_reset_for_tests();
        std::ofstream(dir_ / "overlay_codegen_hash.h") << s.text;
        EXPECT_EQ(autocompile_check_toolchain_hash(dir_.c_str(), 0x2CC56CDBu), s.usable);
        EXPECT_EQ(autocompile_degraded_reason() != nullptr, !s.usable);
    }
    // A folder that does not exist counts like a missing stamp.
    EXPECT_EQ(autocompile_check_toolchain_hash((dir_ / "none").c_str(), 0x2CC56CDBu), 1);

    // A compiler on PATH; entries over 479 characters are not searched.
    const char* saved = std::getenv("PATH");
    // Copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string path = saved ? saved : "";
    // An empty file without execute permission is enough: it is looked for, not run.
    std::ofstream(dir_ / "gcc") << "";
    ::setenv("PATH", (std::string(480, 'p') + ":" + dir_.string()).c_str(), 1);
    autocompile_reset_for_tests();
    // The 480-character entry in front must be skipped without ending the search, or the gcc in
    // the second entry would be missed.
    EXPECT_EQ(autocompile_toolchain_available(), 1);
    ::setenv("PATH", (std::string(480, 'p') + ":/" + std::string(479, 'q')).c_str(), 1);
    autocompile_reset_for_tests();
    // Both entries are 480 characters long, counting the slash of the second, so nothing is
    // searched.
    EXPECT_EQ(autocompile_toolchain_available(), 0);
    ::setenv("PATH", path.c_str(), 1);
    autocompile_reset_for_tests();
}

// A recognised environment value wins over the configured one; an empty or unknown value falls
// back to it, so "tcc" with "clang" stays 3. Names match with case: "GCC" is not "gcc" and acts
// like auto, giving 1 or 3 by gcc_ok, while "gcc" gives 1 even when gcc_ok is 0.
TEST(AutocompileBackend, ResolutionTable) {
    struct Case {
        const char* configured;
        const char* env;  // null: unset
        int gcc_ok;
        int tier;
    };
    const Case cases[] = {
        {"tcc", "auto", 1, 1},  {"tcc", "clang", 1, 3},  {"GCC", nullptr, 0, 3},  {"GCC", nullptr, 1, 1},
        {nullptr, nullptr, 0, 3}, {"gcc", nullptr, 0, 1}, {"auto-no-gcc", nullptr, 1, 3}, {"auto", "tcc", 1, 3},
        {"gcc", "", 0, 1},      {"tcc", "gcc", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.configured ? c.configured : "(none)") + " / " + (c.env ? c.env : "(unset)"));
        if (c.env)
            ::setenv("PSX_OVERLAY_BACKEND", c.env, 1);
        else
            ::unsetenv("PSX_OVERLAY_BACKEND");
        psx_env_reset_for_tests();
        EXPECT_EQ(overlay_backend_resolve(c.configured, c.gcc_ok), c.tier);
        // The active tier is the result of the latest resolve.
        EXPECT_EQ(overlay_backend_active(), c.tier);
    }
    ::unsetenv("PSX_OVERLAY_BACKEND");
    psx_env_reset_for_tests();
    EXPECT_STREQ(overlay_backend_name(1), "gcc");
    EXPECT_STREQ(overlay_backend_name(3), "tcc");
    EXPECT_STREQ(overlay_backend_name(4), "auto-no-gcc");
    EXPECT_STREQ(overlay_backend_name(2), "auto");
}

TEST(AutocompileProvider, AutocompileIsTheProviderBeforeInitialisation) {
    autocompile_reset_for_tests();
    const CodeProviderOps* p = code_provider_active();
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "gcc");
    // Stops the test before a missing function pointer could be called below.
    ASSERT_TRUE(p->configured && p->request && p->busy && p->poll_main);
    // With no command configured a request is refused and a poll has nothing to do; both must work
    // before any initialisation.
    EXPECT_EQ(p->configured(), 0);
    EXPECT_EQ(p->request(), 0);
    p->poll_main();
    code_provider_init("tcc", 1);
    // Choosing tcc changes the backend tier to 3 but keeps the same provider object, whose name
    // stays "gcc".
    EXPECT_EQ(code_provider_active(), p);
    EXPECT_EQ(overlay_backend_active(), 3);
}

}  // namespace
