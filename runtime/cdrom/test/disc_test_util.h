// Shared helpers of the disc reader tests: a scratch folder per test, small file helpers and
// chdman run as an argument vector.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "psx_types.h"

extern char** environ;

namespace disc_test {

namespace fs = std::filesystem;

inline fs::path scratch_dir(const std::string& name) {
    const char* env = std::getenv("HALCYNE_TEST_TMP");
    fs::path base = env && *env ? fs::path(env) : fs::temp_directory_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = base / "cdrom" / (std::string(info->test_suite_name()) + "." + info->name() + "." + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

inline void write_bytes(const fs::path& p, const std::vector<u8>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<u8> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline const char* chdman_path() {
    for (const char* p : {"/usr/bin/chdman", "/usr/local/bin/chdman"}) {
        if (fs::exists(p)) return p;
    }
    return nullptr;
}

// chdman createcd -i cue -o chd -c codec; true on exit status 0. Output goes to a log file.
inline bool make_chd(const fs::path& cue, const fs::path& chd, const std::string& codec) {
    const char* tool = chdman_path();
    if (!tool) return false;
    std::string in = cue.string(), out = chd.string(), log = (chd.string() + ".log");
    std::vector<std::string> args = {tool, "createcd", "-f", "-i", in, "-o", out, "-c", codec};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, tool, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `body` (which returns what went wrong, empty when nothing did) in a child process whose
// address space may grow by no more than 1 GiB, so a reader that never stops fails there instead
// of taking the machine's memory. What the child said, or how it ended when it said nothing.
template <typename Body>
std::string in_bounded_child(Body body) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no child";
    if (child == 0) {
        ::close(out[0]);
        long pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
        const struct rlimit rl{cap, cap};
        ::setrlimit(RLIMIT_AS, &rl);
        std::string said;
        try {
            said = body();
        } catch (const std::exception& e) {
            said = std::string("threw: ") + e.what();
        }
        const std::string line = said.empty() ? "ok" : said;
        if (::write(out[1], line.data(), line.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (said.empty()) return "the child ended " + std::string(WIFSIGNALED(status) ? "by signal " + std::to_string(WTERMSIG(status))
                                                                                   : "with status " + std::to_string(WEXITSTATUS(status)));
    return said == "ok" ? std::string() : said;
}

}  // namespace disc_test
