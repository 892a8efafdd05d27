/*
 * Runs the scan on real folders built afresh for each test, and checks rank and order on plain
 * strings that need no files. The folder tests place pictures that must be left out next to ones
 * that must be found, so a filter that lets too much through fails as surely as one that drops too
 * much.
 */
#include "launcher/launcher_artwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/bus/test/test_support.h"

namespace fs = std::filesystem;

namespace {

void art_touch(const fs::path& path, const char* bytes = "x") {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is closed by the end of the statement and complete
    // before any scan looks at it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The file names of a scan, in its order.
std::vector<std::string> art_names(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const std::string& p : paths) names.push_back(fs::path(p).filename().string());
    return names;
}

TEST(LauncherArtwork, ListsPicturesFrontFirstWithFullPaths) {
    const fs::path root = halcyne_test::fresh_dir("artwork");
    const fs::path game = root / "SLUS-90000";
    // Letter case must not matter for an extension, but near misses such as ".jpe", and a name
    // with no dot, must stay out.
    for (const char* name : {"back.jpg", "Front.PNG", "disc.tga", "spine.png", "notes.txt", "cover.webp", "cover.bmp",
                             "cover.jpe", "COVER.JPEG", "noext", "Back.png"})
        art_touch(game / name);
    art_touch(game / "more" / "front.png");  // sub-folders are not searched
    // A folder with a picture's name passes the extension test and is dropped by its type.
    fs::create_directories(game / "folder.png");
    art_touch(root / "elsewhere" / "front_real.png");
    // The target is a genuine picture, so only the check of the entry's own type keeps the link
    // out.
    fs::create_symlink(root / "elsewhere" / "front_real.png", game / "front_link.png");

    // Relative roots and redundant separators end in the same absolute paths.
    const fs::path cwd = fs::current_path();
    // The relative root needs this working folder. It is put back before the checks, because it is
    // shared by the whole process.
    fs::current_path(root.parent_path());
    const std::string relative = root.filename().string() + "/./";
    const std::vector<std::string> got = launcher_artwork::scan(relative, "SLUS-90000");
    fs::current_path(cwd);

    // Within a rank bytes decide, and capitals sort before small letters: "Back.png" precedes
    // "back.jpg", and "COVER.JPEG" precedes "spine.png".
    const std::vector<std::string> want = {"Front.PNG", "Back.png", "back.jpg", "disc.tga", "COVER.JPEG", "spine.png"};
    EXPECT_EQ(art_names(got), want);
    for (const std::string& p : got) {
        EXPECT_TRUE(fs::path(p).is_absolute()) << p;
        EXPECT_EQ(fs::path(p).parent_path(), game) << p;
    }
}

TEST(LauncherArtwork, RefusedKeysNeverLeaveTheRoot) {
    const fs::path top = halcyne_test::fresh_dir("artwork_keys");
    const fs::path root = top / "art";
    art_touch(top / "front.png");  // what ".." would reach
    // The longest key allowed, and one byte more.
    const std::string k64(64, 'k'), k65(65, 'k');
    struct Case {
        std::string key;
        size_t want;
    };
    // The expected count doubles as the verdict of key_allowed: 1 for an accepted key, 0 for a
    // refused one.
    const Case cases[] = {{k64, 1}, {"a.b_c-D9", 1}, {k65, 0},   {"..", 0},   {".covers", 0}, {"a/b", 0},
                          {"a\\b", 0}, {"a b", 0},   {"C:x", 0},  {"", 0},    {"caf\xC3\xA9", 0}};
    for (const Case& c : cases) {
        // Every refused key's folder exists and holds a picture: only the key check keeps it out.
        if (!c.key.empty() && c.key != "..") art_touch(root / c.key / "front.png");
        EXPECT_EQ(launcher_artwork::scan(root.string(), c.key).size(), c.want) << c.key;
        EXPECT_EQ(launcher_artwork::key_allowed(c.key), c.want == 1) << c.key;
    }
}

TEST(LauncherArtwork, SizeLimitAndMissingFolders) {
    const fs::path root = halcyne_test::fresh_dir("artwork_sizes");
    const fs::path game = root / "GAME";
    fs::create_directories(game);
    // The first size is exactly the limit and still accepted, and one byte more is refused. There
    // is no lower limit, so an empty file is listed.
    for (const auto& [name, size] : {std::pair<const char*, std::uintmax_t>{"at_limit.png", 33554432},
                                     {"over_limit.png", 33554433}, {"empty.png", 0}}) {
        // The file has to exist before resize_file can set its length.
        std::ofstream(game / name, std::ios::binary).close();
        fs::resize_file(game / name, size);  // sparse: no 32 MiB written
    }
    EXPECT_EQ(art_names(launcher_artwork::scan(root.string(), "GAME")),
              (std::vector<std::string>{"at_limit.png", "empty.png"}));

    EXPECT_TRUE(launcher_artwork::scan(root.string(), "NOPE").empty());
    EXPECT_TRUE(launcher_artwork::scan((root / "missing").string(), "GAME").empty());
    // Opening a plain file as a folder fails, and that failure gives an empty list like a missing
    // folder does.
    art_touch(root / "FILE");  // the key names a file, not a folder
    EXPECT_TRUE(launcher_artwork::scan(root.string(), "FILE").empty());
    EXPECT_TRUE(launcher_artwork::scan("", "GAME").empty());
}

TEST(LauncherArtwork, RankByNameThenBytes) {
    struct Case {
        const char* path;
        int rank;
    };
    // Only the file name counts, so a folder called "front" gives 3. The match is on any part of
    // the name, so "discography" counts as a disc.
    const Case cases[] = {{"/a/front_and_back.png", 0}, {"/a/cd_back.png", 1},    {"/a/disc_front.png", 0},
                          {"/a/discography.png", 2},    {"/a/COVER.JPEG", 3},     {"/front/cover.png", 3},
                          {"/a/FrOnT.tga", 0},          {"/a/backdisc.jpg", 1},   {nullptr, 3}};
    for (const Case& c : cases) EXPECT_EQ(launcher_artwork::rank(c.path), c.rank) << (c.path ? c.path : "null");
}

TEST(LauncherArtwork, OrderByRankThenPath) {
    std::vector<std::string> paths = {"art/Label.png", "art/disc.png", "art/Back.jpg", "art/b_front.png",
                                      "art/a_front.png", "art/A_front.png", "Front/cover.png"};
    std::sort(paths.begin(), paths.end(),
              [](const std::string& a, const std::string& b) { return launcher_artwork::before(a.c_str(), b.c_str()); });
    // Both last entries have rank 3, and there the whole path is compared: the "F" of "Front"
    // sorts before the "a" of "art".
    const std::vector<std::string> want = {"art/A_front.png", "art/a_front.png", "art/b_front.png", "art/Back.jpg",
                                           "art/disc.png",    "Front/cover.png", "art/Label.png"};
    EXPECT_EQ(paths, want);
    // A path never comes before itself, and a path that is the beginning of another comes first.
    EXPECT_FALSE(launcher_artwork::before("x.png", "x.png"));
    EXPECT_TRUE(launcher_artwork::before("x.png", "x.png2"));
}

}  // namespace
