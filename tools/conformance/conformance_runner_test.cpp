// The runner on the whole program: a small suite of our own guest programs booted through the
// BIOS, judged and checked against a list as the outside suite is.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/bus/test/test_support.h"

extern char** environ;

namespace conformance {
namespace {

namespace fs = std::filesystem;

struct Ran {
    int status = -1;
    std::string out, err;
};

std::string read_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

Ran run(const std::vector<std::string>& args, const fs::path& dir) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Ran r;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = read_text(out);
    r.err = read_text(err);
    return r;
}

// The suite's folder: tests.tsv, the programs and what the console printed.
fs::path make_suite(const fs::path& dir) {
    const fs::path suite = dir / "suite";
    fs::create_directories(suite / "exe");
    fs::create_directories(suite / "expected");
    fs::copy_file(HALCYNE_GUEST_RUNNER_PRINTS_EXE, suite / "exe" / "prints.exe");
    fs::copy_file(HALCYNE_GUEST_RUNNER_NO_CALL_EXE, suite / "exe" / "no-call.exe");
    std::ofstream(suite / "tests.tsv") << "# name\tfolder\texe\thas_log\thas_vram\n"
                                       << "prints\tx\tprints.exe\tyes\tno\n"
                                       << "no-call\tx\tno-call.exe\tyes\tno\n";
    std::ofstream(suite / "expected" / "prints.log") << "runner check\r\nfigure 1011\r\n";
    std::ofstream(suite / "expected" / "no-call.log") << "before the call\r\nafter the call\r\n";
    return suite;
}

TEST(ConformanceRunner, JudgesTheProgramsAndHoldsTheList) {
    const fs::path dir = halcyne_test::fresh_dir("conformance_runner");
    const fs::path suite = make_suite(dir);
    const fs::path list = dir / "list.txt";
    Ran r = run({HALCYNE_CONFORMANCE_EXE, "--suite", suite.string(), "--out", (dir / "out").string(), "--jobs", "2",
                 "--write-list", list.string()},
                dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The program that ends in a loop of its own prints the console's text and runs; the one that
    // calls an empty kernel slot stops in the BIOS's report, which is no run of its own.
    EXPECT_NE(r.out.find("prints                     equal  2/2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("no-call                    differ 1/2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("stopped in the BIOS's fatal report (no function: a0 20, called from 8001"),
              std::string::npos)
        << r.out;
    const std::string written = read_text(list);
    EXPECT_NE(written.find("runs prints\ntext prints\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("runs no-call"), std::string::npos) << written;
    EXPECT_NE(written.find("lines no-call 1\n"), std::string::npos) << written;

    // The list holds: the run keeps it. A figure the run does not reach, or a program the run
    // lacks, breaks it; a run of chosen programs judges only those.
    r = run({HALCYNE_CONFORMANCE_EXE, "--suite", suite.string(), "--out", (dir / "out").string(), "--check",
             list.string()},
            dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::ofstream(list, std::ios::app) << "runs no-call\nlines gone 3\n";
    r = run({HALCYNE_CONFORMANCE_EXE, "--suite", suite.string(), "--out", (dir / "out").string(), "--check",
             list.string()},
            dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no-call no longer runs: stopped in the BIOS's fatal report"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("gone is in the list but not in the run"), std::string::npos) << r.err;
    r = run({HALCYNE_CONFORMANCE_EXE, "--suite", suite.string(), "--out", (dir / "out").string(), "--only", "prints",
             "--check", list.string()},
            dir);
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace conformance
