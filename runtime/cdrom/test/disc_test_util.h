// Shared helpers of the disc reader tests: a scratch folder per test, small file helpers and
// chdman run as an argument vector.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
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

}  // namespace disc_test
