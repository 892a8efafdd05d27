/*
 * Checks the name rule and the capped file reader that mod_files.h declares. The name test runs a
 * table of accepted and refused names through one loop. The reader tests make real files in a
 * fresh folder, read them back and compare bytes and error text, reusing one buffer so that
 * content kept from an earlier read would show.
 */
#include "mod_system/mod_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "runtime/bus/test/test_support.h"

namespace HalcyneV4 {
namespace {

namespace fs = std::filesystem;

// The separator counts towards the 512-byte limit: 255 + 1 + 256 bytes pass, 256 + 1 + 256 do not.
// The last name needs its explicit length of 10, because a plain literal would end at the NUL.
TEST(ModFiles, SafeArchiveNames) {
    const struct {
        std::string name;
        bool safe;
    } cases[] = {
        {"../x", false},
        {"..\\x", false},
        {"/x", false},
        {"\\x", false},
        {"C:x", false},
        {"C:/x", false},
        {"z:", false},
        {"a/../../x", false},
        {"a\\..\\..\\x", false},
        {"a/", false},
        {"a\\", false},
        {".", false},
        {"a/..", false},  // normalises to "."
        {"..", false},
        {"", false},
        {"a/../x", true},
        {"./x", true},
        {"a//b", true},
        {"a\\b", true},
        {"1:x", true},  // a drive is a letter
        {"x:", false},
        {std::string(512, 'a'), true},
        {std::string(513, 'a'), false},
        {std::string(255, 'a') + "/" + std::string(256, 'b'), true},
        {std::string(256, 'a') + "/" + std::string(256, 'b'), false},
        {"textures/caf\xC3\xA9.png", true},
        {"textures/caf\xE9.png", false},        // Latin-1, not UTF-8
        {"a/\xC0\xAE\xC0\xAE/x", false},        // overlong ".."
        {"a/\xED\xA0\x80", false},              // a surrogate
        {std::string("a\0/../../x", 10), false},  // the system would see "a"
    };
    for (const auto& c : cases) EXPECT_EQ(safe_archive_name(c.name), c.safe) << "'" << c.name << "'";
}

TEST(ModFiles, ReadFile) {
    const fs::path dir = halcyne_test::fresh_dir("mod_read_file");
    std::string error;
    // Starts non-empty so that reading the empty file has to clear it.
    std::vector<std::uint8_t> bytes = {1, 2, 3};

    std::ofstream(dir / "empty").close();
    ASSERT_TRUE(read_file(dir / "empty", bytes, &error)) << error;
    EXPECT_TRUE(bytes.empty());

    {
        // The inner scope closes the stream, so the five bytes are in the file before it is read.
        // Binary mode keeps CR LF as it is.
        std::ofstream out(dir / "small", std::ios::binary);
        out.write("a\0\r\nb", 5);
    }
    ASSERT_TRUE(read_file(dir / "small", bytes, nullptr));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'a', 0, '\r', '\n', 'b'}));

    EXPECT_FALSE(read_file(dir / "missing", bytes, &error));
    EXPECT_EQ(error, "cannot open " + (dir / "missing").string());
    // A null error pointer has to work on failure as well as on success.
    EXPECT_FALSE(read_file(dir / "missing", bytes, nullptr));
}

TEST(ModFiles, ReadFileCap) {
    // Sparse files: the refused one is never read, and the largest one read costs no disk.
    const fs::path dir = halcyne_test::fresh_dir("mod_read_file_cap");
    const fs::path over = dir / "over.zip";
    std::ofstream(over).close();
    // One byte over the cap; with the exact-size file below it pins the limit as inclusive.
    fs::resize_file(over, k_read_file_limit + 1);
    std::string error;
    std::vector<std::uint8_t> bytes = {7};
    EXPECT_FALSE(read_file(over, bytes, &error));
    EXPECT_EQ(error, "archive is too large");
    EXPECT_EQ(bytes.size(), 1u) << "refused before the buffer is sized";

    const fs::path limit = dir / "limit.zip";
    std::ofstream(limit).close();
    fs::resize_file(limit, k_read_file_limit);
    ASSERT_TRUE(read_file(limit, bytes, &error)) << error;
    EXPECT_EQ(bytes.size(), k_read_file_limit);
}

}  // namespace
}  // namespace HalcyneV4
