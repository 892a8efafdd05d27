// Test-only helpers shared by every folder's tests: scratch folders and whole-file reads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "psx_types.h"

namespace halcyne_test {

// A fresh, empty folder for the running test under `in`, else $HALCYNE_TEST_TMP, else the
// system's temp folder. The name carries the tag, the test's own name and the process id, so tests
// that CTest runs in parallel never share one.
inline std::filesystem::path fresh_dir(const std::string& tag, const std::filesystem::path& in = {}) {
    const char* env = std::getenv("HALCYNE_TEST_TMP");
    std::filesystem::path base = !in.empty()         ? in
                                 : env && *env ? std::filesystem::path(env)
                                               : std::filesystem::temp_directory_path();
    std::string name = tag;
    if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name += std::string("_") + info->test_suite_name() + "_" + info->name();
    name += "_" + std::to_string(::getpid());
    for (char& c : name)
        if (c == '/') c = '_';
    std::filesystem::path dir = base / name;
    // A thread of an earlier in-process run (the freeze heartbeat) may still be finishing a file
    // it opened there: its entry can appear while the folder is being removed.
    std::error_code ec;
    for (int tries = 0; tries < 20 && (std::filesystem::remove_all(dir, ec), ec); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return std::filesystem::canonical(dir);
}

inline std::vector<u8> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace halcyne_test
