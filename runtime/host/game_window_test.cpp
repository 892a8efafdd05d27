#include "runtime/host/game_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/bus/test/test_support.h"
#include "runtime/common/host_paths.h"

namespace fs = std::filesystem;

namespace {

fs::path s_exe;
std::string fake_self_exe() { return s_exe.string(); }
const char* no_env(const char*) { return nullptr; }

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << "x";
}

// The icon is found beside the running executable whatever the length of its path (a folder
// far past 259 characters here), in the candidates' order.
TEST(GameWindowIcon, FoundBesideTheExecutableInCandidateOrder) {
    const fs::path root = halcyne_test::fresh_dir("window_icon");
    fs::path deep = root;
    for (int i = 0; i < 6; ++i) deep /= std::string(60, static_cast<char>('a' + i));
    const fs::path bin = deep / "bin";
    s_exe = bin / "halcyne";
    ASSERT_GT(s_exe.string().size(), 300u);
    touch(s_exe);
    const PsxExeDirQuery query = {fake_self_exe, no_env};
    psx_exe_dir_query_override(&query);

    touch(deep / "assets" / "halcyne.png");
    psx_window_icon_path_reset_for_tests();
    EXPECT_EQ(psx_window_icon_path(nullptr), (bin / ".." / "assets" / "halcyne.png").string());
    touch(bin / "halcyne.png");
    psx_window_icon_path_reset_for_tests();
    EXPECT_EQ(psx_window_icon_path(nullptr), (bin / "halcyne.png").string());
    touch(bin / "assets" / "halcyne.png");
    psx_window_icon_path_reset_for_tests();
    EXPECT_EQ(psx_window_icon_path(nullptr), (bin / "assets" / "halcyne.png").string());
    // Resolved once a run: a file added later is not seen.
    fs::remove(bin / "assets" / "halcyne.png");
    EXPECT_EQ(psx_window_icon_path(nullptr), (bin / "assets" / "halcyne.png").string());

    psx_exe_dir_query_override(nullptr);
    psx_window_icon_path_reset_for_tests();
    fs::remove_all(root);
}

}  // namespace
