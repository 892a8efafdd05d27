#include "runtime/platform/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/bus/test/test_support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

unsigned mode_of(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<PsxFileCall> s_calls;

}  // namespace

TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporary) {
    auto dir = halcyne_test::fresh_dir("atomic_replace");
    auto target = dir / "card1.mcd";
    std::string err;
    ASSERT_TRUE(psx_atomic_write_file(target, "old", 3, &err)) << err;
    ASSERT_TRUE(psx_atomic_write_file(target, "new contents", 12, &err)) << err;
    EXPECT_EQ(slurp(target), "new contents");
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, FailureKeepsTheOldFile) {
    auto dir = halcyne_test::fresh_dir("atomic_fail");
    std::string err;
    // A missing folder: nothing can be created, the error says so.
    EXPECT_FALSE(psx_atomic_write_file(dir / "nope" / "x.bin", "a", 1, &err));
    EXPECT_NE(err.find("temporary"), std::string::npos);
    // The target is a folder: the rename fails and the folder stays as it was.
    std::filesystem::create_directories(dir / "busy" / "inner");
    EXPECT_FALSE(psx_atomic_write_file(dir / "busy", "a", 1, &err));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "busy" / "inner"));
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1);  // no temporary file left beside it
}

TEST(AtomicFile, FixedFailureTexts) {
    auto dir = halcyne_test::fresh_dir("atomic_texts");
    std::filesystem::create_directories(dir / "busy" / "inner");
    std::filesystem::path with_slash = dir.string() + "/";
    struct Case {
        std::filesystem::path dest;
        const char* want;
    };
    const Case cases[] = {
        {"", "destination has no filename"},
        {with_slash, "destination has no filename"},
        {dir / "missing" / "status.json", "temporary write failed"},
        {dir / "busy", "atomic replace failed"},
    };
    for (const auto& c : cases) {
        std::string err = "untouched";
        EXPECT_FALSE(psx::atomic_write_file(c.dest, "bytes", &err)) << c.dest;
        EXPECT_EQ(err, c.want) << c.dest;
        EXPECT_FALSE(psx::atomic_write_file(c.dest, "bytes", nullptr));
    }
    // Only the folder made above remains: no temporary file, nothing created for the failures.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "busy" / "inner"));

    std::string err;
    ASSERT_TRUE(psx::atomic_write_file(dir / "status.json", std::string_view("{}\n"), &err));
    EXPECT_EQ(slurp(dir / "status.json"), "{}\n");
}

TEST(AtomicFile, GivenModeReplacesTheOldMode) {
    auto dir = halcyne_test::fresh_dir("atomic_mode");
    auto target = dir / "secret";
    std::string err;
    ASSERT_TRUE(psx_atomic_write_file(target, "old", 3, &err)) << err;
    std::filesystem::permissions(target, std::filesystem::perms(0644));
    ASSERT_TRUE(psx_atomic_write_file_mode(target, "new", 3, 0600, &err)) << err;
    EXPECT_EQ(slurp(target), "new");
    EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(target).permissions()) & 0777u, 0600u);
}

// A run killed moments before the next one starts (well within the second the boot time is cut
// to): its temporary is older than the new process and is removed; one the new process made
// itself stays.
TEST(AtomicFile, ARestartRightAfterAKillRemovesTheKilledRunsTemporary) {
    const auto dir = halcyne_test::fresh_dir("atomic_restart");
    const std::filesystem::path theirs = dir / ".card1.mcd.tmp.abc123", ours = dir / ".card2.mcd.tmp.xyz789";
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        std::ofstream(theirs) << "half";
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(std::filesystem::exists(theirs));
    const pid_t next = ::fork();
    ASSERT_GE(next, 0);
    if (next == 0) {
        // A program writes nothing in its first ticks (its start-up alone takes longer); the
        // child stands in for that before its own write.
        ::usleep(50000);
        std::ofstream(ours) << "in flight";
        ::_exit(psx_atomic_remove_stale_in(dir));
    }
    ASSERT_EQ(::waitpid(next, &status, 0), next);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(std::filesystem::exists(theirs));
    EXPECT_TRUE(std::filesystem::exists(ours));
}

// A second program started while the first is still writing (its temporary older than the
// second's start) leaves that temporary alone: the first one's rename still publishes the file.
TEST(AtomicFile, AStartUpSweepLeavesAnotherProgramsWriteInFlight) {
    const auto dir = halcyne_test::fresh_dir("atomic_two_programs");
    const std::filesystem::path target = dir / "save.dat";
    int to_writer[2], from_writer[2];
    ASSERT_EQ(::pipe(to_writer), 0);
    ASSERT_EQ(::pipe(from_writer), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        PsxAtomicStream st;
        bool ok = psx_atomic_stream_open(&st, target, nullptr) && psx_atomic_stream_write(&st, "first half, ", 12);
        char c = ok ? 'w' : 'x';
        ok = ::write(from_writer[1], &c, 1) == 1 && ok;
        ok = ::read(to_writer[0], &c, 1) == 1 && ok;  // the other program has swept meanwhile
        ok = psx_atomic_stream_write(&st, "second half", 11) && ok;
        ok = psx_atomic_stream_commit(&st, nullptr) && ok;
        ::_exit(ok ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(from_writer[0], &c, 1), 1);
    ASSERT_EQ(c, 'w');
    const std::vector<std::string> during = names_in(dir);
    ASSERT_EQ(during.size(), 1u);
    // The second program starts after the temporary was last written, then sweeps the folder.
    ::usleep(20000);
    const pid_t second = ::fork();
    ASSERT_GE(second, 0);
    if (second == 0) ::_exit(psx_atomic_remove_stale_in(dir) + psx_atomic_remove_stale(target));
    int status = 0;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the sweep removed the write in flight";
    EXPECT_EQ(names_in(dir), during);
    ASSERT_EQ(::write(to_writer[1], "g", 1), 1);
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp(target), "first half, second half");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"save.dat"});
    // Once its writer is gone (killed mid-write), the same temporary goes at the next start.
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        PsxAtomicStream st;
        psx_atomic_stream_open(&st, target, nullptr);
        psx_atomic_stream_write(&st, "half", 4);
        ::kill(::getpid(), SIGKILL);
    }
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_EQ(names_in(dir).size(), 2u);
    ::usleep(20000);
    const pid_t third = ::fork();
    ASSERT_GE(third, 0);
    if (third == 0) ::_exit(psx_atomic_remove_stale_in(dir));
    ASSERT_EQ(::waitpid(third, &status, 0), third);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"save.dat"});
    for (int fd : {to_writer[0], to_writer[1], from_writer[0], from_writer[1]}) ::close(fd);
}

namespace {

std::filesystem::path s_swept_dir;
int s_swept = -1;

// Another program's start-up sweep, run while the writer stands between making its temporary and
// locking it; whatever temporary has a name by then is made older than any program's start.
void sweep_before_the_lock(PsxFileCall c) {
    if (c != PsxFileCall::lock || s_swept >= 0) return;
    const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& e : std::filesystem::directory_iterator(s_swept_dir))
        std::filesystem::last_write_time(e.path(), long_ago);
    const pid_t other = ::fork();
    if (other == 0) ::_exit(psx_atomic_remove_stale_in(s_swept_dir));
    int status = 0;
    s_swept = other > 0 && ::waitpid(other, &status, 0) == other && WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

}  // namespace

TEST(AtomicFile, AWriterBetweenCreateAndLockKeepsItsFileThroughAnotherProgramsSweep) {
    struct Case {
        bool named;  // a file system without unnamed files
        bool stream;
        int swept;
    } cases[] = {{false, false, 0}, {false, true, 0}, {true, false, 1}, {true, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "named " << c.named << " stream " << c.stream);
        s_swept_dir = halcyne_test::fresh_dir("atomic_sweep_gap");
        s_swept = -1;
        g_psx_atomic_named_temporaries = c.named;
        g_psx_file_call_hook = sweep_before_the_lock;
        const auto target = s_swept_dir / "card1.mcd";
        std::string err;
        bool ok = false;
        if (c.stream) {
            PsxAtomicStream st;
            ok = psx_atomic_stream_open(&st, target, &err) && psx_atomic_stream_write(&st, "whole card", 10) &&
                 psx_atomic_stream_commit(&st, &err);
        } else {
            ok = psx_atomic_write_file(target, "whole card", 10, &err);
        }
        g_psx_file_call_hook = nullptr;
        g_psx_atomic_named_temporaries = false;
        EXPECT_TRUE(ok) << err;
        EXPECT_EQ(s_swept, c.swept) << "what the sweep found unmarked";
        EXPECT_EQ(slurp(target), "whole card");
        EXPECT_EQ(names_in(s_swept_dir), std::vector<std::string>{"card1.mcd"});
    }
}

// A file written in pieces, straight and through stdio, appears whole under the umask's mode (not
// the temporary's owner-only one) or, replacing a file, under that file's mode; the hook sees the
// same calls in the same order as a whole-buffer write.
TEST(AtomicFile, StreamPublishesThePiecesWithTheUsualModeAndCalls) {
    const auto dir = halcyne_test::fresh_dir("atomic_stream");
    const mode_t old_mask = ::umask(027);
    g_psx_file_call_hook = [](PsxFileCall c) { s_calls.push_back(c); };
    std::string err;
    PsxAtomicStream s;
    ASSERT_TRUE(psx_atomic_stream_open(&s, dir / "shot.png", &err)) << err;
    EXPECT_EQ(names_in(dir).size(), 1u);
    EXPECT_EQ(names_in(dir)[0].rfind(".shot.png.tmp.", 0), 0u) << "the writers' one temporary name";
    ASSERT_TRUE(psx_atomic_stream_write(&s, "head,", 5));
    std::FILE* f = psx_atomic_stream_stdio(&s);
    ASSERT_NE(f, nullptr);
    std::fputs("buffered,", f);
    const std::string big(600000, 'x');  // past the write-back stride
    ASSERT_EQ(std::fwrite(big.data(), 1, big.size(), f), big.size());
    std::fputs("tail", f);
    ASSERT_TRUE(psx_atomic_stream_commit(&s, &err)) << err;
    const std::vector<PsxFileCall> stream_calls = s_calls;
    s_calls.clear();
    ASSERT_TRUE(psx_atomic_write_file(dir / "whole.bin", "x", 1, &err)) << err;
    const std::vector<PsxFileCall> whole_calls = s_calls;
    g_psx_file_call_hook = nullptr;
    s_calls.clear();

    EXPECT_EQ(slurp(dir / "shot.png"), "head,buffered," + big + "tail");
    EXPECT_EQ(mode_of(dir / "shot.png"), 0640u);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"shot.png", "whole.bin"}));
    ASSERT_GE(stream_calls.size(), 7u);
    EXPECT_EQ(stream_calls[0], PsxFileCall::create);
    EXPECT_EQ(stream_calls[1], PsxFileCall::lock);
    for (size_t i = 2; i + 4 < stream_calls.size(); ++i) EXPECT_EQ(stream_calls[i], PsxFileCall::write) << i;
    const std::vector<PsxFileCall> closing(stream_calls.end() - 4, stream_calls.end());
    EXPECT_EQ(closing, (std::vector<PsxFileCall>{PsxFileCall::sync, PsxFileCall::close, PsxFileCall::publish,
                                                  PsxFileCall::sync_folder}));
    EXPECT_EQ(whole_calls, (std::vector<PsxFileCall>{PsxFileCall::create, PsxFileCall::lock, PsxFileCall::write, PsxFileCall::sync,
                                                      PsxFileCall::close, PsxFileCall::publish,
                                                      PsxFileCall::sync_folder}));

    // Replacing keeps the replaced file's mode, and a reader of the old file still reads it whole.
    std::filesystem::permissions(dir / "shot.png", std::filesystem::perms(0604));
    std::ifstream before(dir / "shot.png", std::ios::binary);
    ASSERT_TRUE(psx_atomic_stream_open(&s, dir / "shot.png", &err)) << err;
    ASSERT_TRUE(psx_atomic_stream_write(&s, "second", 6));
    ASSERT_TRUE(psx_atomic_stream_commit(&s, &err)) << err;
    EXPECT_EQ(slurp(dir / "shot.png"), "second");
    EXPECT_EQ(mode_of(dir / "shot.png"), 0604u);
    std::stringstream old;
    old << before.rdbuf();
    EXPECT_EQ(old.str().size(), big.size() + 18);
    ::umask(old_mask);
}

// Whatever stops a stream before its commit (a piece the disk refuses, an abort, the stream
// dropped, a commit that cannot take the name) leaves no temporary and the older file as it was.
TEST(AtomicFile, StreamFailuresLeaveNoFileAndKeepTheOldOne) {
    const auto dir = halcyne_test::fresh_dir("atomic_stream_fail");
    std::string err;
    ASSERT_TRUE(psx_atomic_write_file(dir / "keep.png", "old", 3, &err)) << err;
    std::filesystem::create_directories(dir / "busy" / "inner");

    // A file size limit stands in for a full disk.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = limit;
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(300000, 'x');
    std::vector<bool> written, committed;
    for (const char* name : {"keep.png", "new.png"}) {
        for (bool through_stdio : {false, true}) {
            PsxAtomicStream s;
            ASSERT_TRUE(psx_atomic_stream_open(&s, dir / name, &err)) << err;
            if (through_stdio) {
                std::FILE* f = psx_atomic_stream_stdio(&s);
                ASSERT_NE(f, nullptr);
                written.push_back(std::fwrite(big.data(), 1, big.size(), f) == big.size() && std::fflush(f) == 0);
            } else {
                written.push_back(psx_atomic_stream_write(&s, big.data(), big.size()));
            }
            EXPECT_FALSE(psx_atomic_stream_write(&s, "x", 1)) << "a failed piece fails every later one";
            err.clear();
            committed.push_back(psx_atomic_stream_commit(&s, &err));
            EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(written, std::vector<bool>(4, false));
    EXPECT_EQ(committed, std::vector<bool>(4, false));

    {
        PsxAtomicStream aborted;
        ASSERT_TRUE(psx_atomic_stream_open(&aborted, dir / "keep.png", &err));
        ASSERT_TRUE(psx_atomic_stream_write(&aborted, "new", 3));
        psx_atomic_stream_abort(&aborted);
        EXPECT_FALSE(psx_atomic_stream_commit(&aborted, &err));
        PsxAtomicStream dropped;
        ASSERT_TRUE(psx_atomic_stream_open(&dropped, dir / "keep.png", &err));
        std::fputs("new", psx_atomic_stream_stdio(&dropped));
    }
    PsxAtomicStream onto_folder;
    ASSERT_TRUE(psx_atomic_stream_open(&onto_folder, dir / "busy", &err));
    ASSERT_TRUE(psx_atomic_stream_write(&onto_folder, "new", 3));
    EXPECT_FALSE(psx_atomic_stream_commit(&onto_folder, &err));
    EXPECT_NE(err.find("cannot replace"), std::string::npos) << err;
    PsxAtomicStream nowhere;
    EXPECT_FALSE(psx_atomic_stream_open(&nowhere, dir / "missing" / "x.png", &err));
    EXPECT_FALSE(psx_atomic_stream_write(&nowhere, "x", 1));
    EXPECT_FALSE(psx_atomic_stream_commit(&nowhere, &err));

    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"busy", "keep.png"}));
    EXPECT_EQ(slurp(dir / "keep.png"), "old");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "busy" / "inner"));
}

namespace {

constexpr size_t k_version_bytes = 64 * 1024;

// Version `v` of writer `w`: its name at both ends, a fill of its own between.
std::string version_text(int w, int v) {
    const std::string mark = "writer " + std::to_string(w) + " version " + std::to_string(v) + "\n";
    std::string text(k_version_bytes, static_cast<char>('a' + (w * 7 + v) % 26));
    text.replace(0, mark.size(), mark);
    text.replace(text.size() - mark.size(), mark.size(), mark);
    return text;
}

bool is_a_version(const std::string& text) {
    int w = -1, v = -1;
    if (text.size() != k_version_bytes || std::sscanf(text.c_str(), "writer %d version %d", &w, &v) != 2) return false;
    return text == version_text(w, v);
}

// Two programs in one folder writing the same file through the signal-safe writer (the heartbeat
// of two runs), `named` on a file system without unnamed files.
void two_writers_of_one_target(bool named) {
    SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
    g_psx_atomic_named_temporaries = named;
    const auto dir = halcyne_test::fresh_dir(named ? "signal_two_writers_named" : "signal_two_writers");
    const std::string target = (dir / "psx_freeze_heartbeat.json").string();
    const std::string first = version_text(9, 0);
    ASSERT_TRUE(psx_atomic_write_file_signal_safe(target.c_str(), first.data(), first.size()));
    constexpr int k_versions = 400;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            ::close(go[1]);
            char c;
            if (::read(go[0], &c, 1) != 0) ::_exit(254);  // both start when the pipe closes
            int failed = 0;
            for (int v = 1; v <= k_versions; ++v) {
                const std::string text = version_text(w, v);
                failed += !psx_atomic_write_file_signal_safe(target.c_str(), text.data(), text.size());
            }
            ::_exit(std::min(failed, 250));
        }
    }
    ::close(go[0]);
    ::close(go[1]);
    int reads = 0, torn = 0, running = 2, failed[2] = {-1, -1};
    while (running > 0) {
        torn += !is_a_version(slurp(target));
        ++reads;
        for (int w = 0; w < 2; ++w) {
            int status = 0;
            if (failed[w] < 0 && ::waitpid(writers[w], &status, WNOHANG) == writers[w]) {
                failed[w] = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
                --running;
            }
        }
    }
    EXPECT_EQ(failed[0], 0) << "writes that failed";
    EXPECT_EQ(failed[1], 0) << "writes that failed";
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    const std::string last = slurp(target);
    EXPECT_TRUE(last == version_text(0, k_versions) || last == version_text(1, k_versions));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"psx_freeze_heartbeat.json"});
    g_psx_atomic_named_temporaries = false;
}

}  // namespace

// Each uses a temporary of its own, so neither removes or publishes the other's: no write fails
// and every read finds one version whole.
TEST(SignalSafeFile, TwoProcessesWritingOneTargetLoseNoWriteAndTearNoRead) {
    two_writers_of_one_target(false);
    two_writers_of_one_target(true);
}

// A file that must not replace anything (a freeze dump) is refused where its name is taken: the
// file there stays, and no temporary is left.
TEST(SignalSafeFile, ANewFileNeverReplacesOne) {
    const auto dir = halcyne_test::fresh_dir("signal_new");
    const std::string target = (dir / "psx_freeze_dump_x_1_2_3.json").string();
    for (const char* text : {"first", "second"}) {
        PsxSignalFile f;
        ASSERT_TRUE(psx_signal_file_open_new(&f, target.c_str()));
        EXPECT_TRUE(psx_signal_file_write(&f, text, std::strlen(text)));
        EXPECT_EQ(psx_signal_file_commit(&f), std::strcmp(text, "first") == 0) << text;
    }
    EXPECT_EQ(slurp(target), "first");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"psx_freeze_dump_x_1_2_3.json"});
}
