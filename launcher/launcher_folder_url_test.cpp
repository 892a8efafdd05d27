/*
 * Checks the URL builder with a table of path texts that need not exist, and the checking function
 * with real files under the temporary folder. The second test covers one good folder, then paths
 * that must fail, and looks at both output strings each time.
 */
#include "launcher/launcher_folder_url.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

TEST(FolderUrl, PathUrlEncodesAndPrefixes) {
    struct Case {
        const char* path;
        const char* url;
    };
    // The cases cover each prefix, the drive colon with and without a slash after it, mixed
    // leading separators, "." and ".." parts, and the empty path.
    const Case cases[] = {
        {"/tmp/a b/\xC3\xA9", "file:///tmp/a%20b/%C3%A9"},
        {"C:/Games/My Game", "file:///C:/Games/My%20Game"},
        {"C:\\Games\\x%y", "file:///C:/Games/x%25y"},
        {"C:", "file:///C%3A"},
        {"/data/x:y", "file:///data/x%3Ay"},
        {"\\\\server\\share", "file://server/share"},
        {"//server/share", "file://server/share"},
        {"/\\server/share", "file://server/share"},
        {"/a/./b/../c", "file:///a/c"},
        {"rel/dir", "file:///rel/dir"},
        {"", "file:///"},
        {"/keep-._~/ok", "file:///keep-._~/ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher_directory_path_url(fs::path(c.path)), c.url) << c.path;
}

TEST(FolderUrl, DirectoryUrlChecksTheFolder) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const fs::path root = fs::temp_directory_path() / ("folder_url_" + std::to_string(getpid()));
    // The space and the two-byte character make sure that encoding is exercised on a real folder.
    const fs::path folder = root / "My Mods \xC3\xA9";
    fs::create_directories(folder);
    std::ofstream(root / "file.bin") << "x";

    // Both strings start with old text, so the checks below also show that the call replaced or
    // cleared it.
    std::string url = "stale", error = "stale";
    ASSERT_TRUE(launcher_directory_url(folder.string().c_str(), url, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(url, launcher_directory_path_url(folder));
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;
    EXPECT_NE(url.find("/My%20Mods%20%C3%A9"), std::string::npos) << url;

    struct Bad {
        std::string path;
        const char* error_prefix;
    };
    // The first entry exists but is a file. The last three are not valid UTF-8: bytes that never
    // occur in it, a lead byte without its continuation, and an overlong form.
    const Bad bad[] = {
        {(root / "file.bin").string(), "The selected folder does not exist."},
        {(root / "missing").string(), "The selected folder does not exist."},
        {"", "No folder selected."},
        {(root / "\xFF\xFE").string(), "Invalid folder path: "},
        {(root / "cut\xC3").string(), "Invalid folder path: "},
        {(root / "\xC0\xAF").string(), "Invalid folder path: "},  // overlong "/"
    };
    for (const Bad& b : bad) {
        url = "stale";
        error.clear();
        EXPECT_FALSE(launcher_directory_url(b.path.c_str(), url, error)) << b.path;
        EXPECT_EQ(url, "");
        EXPECT_EQ(error.rfind(b.error_prefix, 0), 0u) << b.path << ": " << error;
        // The conversion's own reason follows the prefix.
        if (std::string(b.error_prefix) == "Invalid folder path: ") {
            // A message longer than its prefix shows that a reason was appended.
            EXPECT_GT(error.size(), std::string(b.error_prefix).size());
        }
    }
    // Null is tested apart from the table, whose std::string paths cannot hold it.
    EXPECT_FALSE(launcher_directory_url(nullptr, url, error));
    EXPECT_EQ(error, "No folder selected.");
    fs::remove_all(root);
}
