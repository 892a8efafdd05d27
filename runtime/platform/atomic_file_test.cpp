#include "runtime/platform/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/bus/test/test_support.h"

#include <fstream>
#include <sstream>

namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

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
