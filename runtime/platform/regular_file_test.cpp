#include "runtime/platform/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/bus/test/test_support.h"

namespace {

namespace fs = std::filesystem;

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// What a path names decides whether it is read: a regular file up to the bound, through a link
// too; nothing else is opened for reading, so no pipe waits for a writer and no device is read.
TEST(RegularFile, ReadsOnlyARegularFileUpToTheBound) {
    const fs::path dir = halcyne_test::fresh_dir("regular_file");
    put(dir / "five", "12345");
    put(dir / "empty", "");
    fs::create_symlink(dir / "five", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_directories(dir / "folder");
    const struct Case {
        const char* name;
        u64 max;
        PsxFileRead want;
        std::string bytes;
    } cases[] = {
        {"five", 5, PsxFileRead::ok, "12345"},       {"five", 4, PsxFileRead::too_large, ""},
        {"link", 100, PsxFileRead::ok, "12345"},     {"empty", 0, PsxFileRead::ok, ""},
        {"pipe", 100, PsxFileRead::not_a_file, ""},  {"zero", 100, PsxFileRead::not_a_file, ""},
        {"folder", 100, PsxFileRead::not_a_file, ""}, {"missing", 100, PsxFileRead::cannot_open, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " up to " + std::to_string(c.max));
        std::string text = "left over";
        EXPECT_EQ(psx_read_regular_file((dir / c.name).c_str(), c.max, &text), c.want);
        EXPECT_EQ(text, c.bytes);
        std::vector<u8> bytes = {1, 2};
        EXPECT_EQ(psx_read_regular_file((dir / c.name).c_str(), c.max, &bytes), c.want);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
    }
}

}  // namespace
