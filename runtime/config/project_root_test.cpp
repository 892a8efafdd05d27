/*
 * Tests the root search on real folder trees in fresh directories, and the output stem on plain
 * strings. The search cases place markers at chosen depths and check which folder wins.
 */
#include "runtime/config/project_root.h"

#include <gtest/gtest.h>

#include "runtime/config/test/config_test_util.h"

using namespace HalcyneV4;
namespace fs = std::filesystem;

TEST(ProjectRoot, NearestMarkerAboveTheConfigFolder) {
    const fs::path root = config_test::fresh_dir();
    fs::create_directories(root / ".git");
    fs::create_directories(root / "games" / "x");
    EXPECT_EQ(find_project_root(root / "games" / "x" / "game.toml"), root);

    // Markers are looked for in order in each folder, nearest folder first.
    config_test::write_file(root / "games" / "CMakeLists.txt", "");
    // Distance beats marker order: .git comes earlier in the marker list, but games is nearer than
    // root.
    EXPECT_EQ(find_project_root(root / "games" / "x" / "game.toml"), root / "games");
}

TEST(ProjectRoot, ShippedFolderIsItsOwnRoot) {
    const fs::path root = config_test::fresh_dir();
    config_test::write_file(root / ".gitignore", "");
    config_test::write_file(root / "dist" / "licenses" / "halcyne-LICENSE", "");
    // Without the licence file the climb would go on to the .gitignore in root.
    EXPECT_EQ(find_project_root(root / "dist" / "game.toml"), root / "dist");
}

TEST(ProjectRoot, WalkTestsEightFolders) {
    const fs::path root = config_test::fresh_dir();
    fs::path deep = root;
    for (int i = 1; i <= 8; ++i) deep /= "d" + std::to_string(i);
    fs::create_directories(deep);
    fs::create_directories(root / ".git");  // the eighth folder above d8
    // The walk tests d8 up to d1 and stops short of root, so the result falls back to the start
    // folder.
    EXPECT_EQ(find_project_root(deep / "game.toml"), deep);
    config_test::write_file(root / "d1" / ".gitignore", "");  // the seventh above
    EXPECT_EQ(find_project_root(deep / "game.toml"), root / "d1");
}

TEST(ProjectRoot, RelativeConfigPathIsMadeAbsolute) {
    const fs::path root = config_test::fresh_dir();
    config_test::write_file(root / ".gitignore", "");
    fs::create_directories(root / "sub");
    const fs::path old = fs::current_path();
    fs::current_path(root / "sub");
    const fs::path found = find_project_root("game.toml");
    // The current folder belongs to the whole process, so it is restored before the check.
    fs::current_path(old);
    EXPECT_EQ(found, root);
}

TEST(ProjectRoot, OutputStem) {
    EXPECT_EQ(derive_out_stem("SLUS_900.00"), "SLUS_900.00");
    EXPECT_EQ(derive_out_stem("GAME.EXE"), "GAME");
    EXPECT_EQ(derive_out_stem("game.Bin"), "game");
    EXPECT_EQ(derive_out_stem("game.exe"), "game");
    EXPECT_EQ(derive_out_stem("game.elf"), "game.elf");
    // Exactly four characters still count as a suffix, which leaves an empty stem.
    EXPECT_EQ(derive_out_stem(".bin"), "");
    EXPECT_EQ(derive_out_stem("bin"), "bin");
    EXPECT_EQ(derive_out_stem(""), "");
}
