#include "runtime/session/host_paths.h"

#include <gtest/gtest.h>

using namespace HalcyneV4;
namespace fs = std::filesystem;

TEST(HostPaths, AbsoluteForms) {
    EXPECT_TRUE(host_path_is_absolute("/usr/share"));
    EXPECT_TRUE(host_path_is_absolute("//server/share"));
    EXPECT_TRUE(host_path_is_absolute("\\\\server\\share"));
    EXPECT_FALSE(host_path_is_absolute("relative/file"));
    EXPECT_FALSE(host_path_is_absolute("C:drive-relative"));
    EXPECT_FALSE(host_path_is_absolute(""));
}

TEST(HostPaths, ResolveJoinsOnlyRelativePaths) {
    EXPECT_EQ(host_resolve("/proj", "/abs/file"), fs::path("/abs/file"));
    EXPECT_EQ(host_resolve("/proj", "boot/GAME.EXE"), fs::path("/proj/boot/GAME.EXE"));
    const fs::path made = host_resolve("base", "x");
    EXPECT_TRUE(made.is_absolute());
    EXPECT_EQ(made, fs::current_path() / "base" / "x");
}
