#include "runtime/common/host_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "runtime/bus/test/test_support.h"
#include "runtime/common/run_mode.h"
#include "runtime/session/test/session_test_util.h"

using namespace HalcyneV4;
namespace fs = std::filesystem;

namespace {

// Runs the body with the working folder changed, restoring it afterwards.
template <typename F>
void in_folder(const fs::path& dir, F body) {
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    body();
    fs::current_path(old);
}

}  // namespace

TEST(HostPaths, AbsoluteForms) {
    EXPECT_TRUE(host_path_is_absolute("/usr/share"));
    EXPECT_TRUE(host_path_is_absolute("//server/share"));
    EXPECT_TRUE(host_path_is_absolute("\\\\server\\share"));
    EXPECT_FALSE(host_path_is_absolute("\\\\\\server"));  // three separators: no network path
    EXPECT_FALSE(host_path_is_absolute("relative/file"));
    EXPECT_FALSE(host_path_is_absolute("C:drive-relative"));
    EXPECT_FALSE(host_path_is_absolute("C:disc.cue"));
    EXPECT_FALSE(host_path_is_absolute(""));
}

TEST(HostPaths, ResolveJoinsOnlyRelativePaths) {
    EXPECT_EQ(host_resolve("/proj", "/abs/file"), fs::path("/abs/file"));
    EXPECT_EQ(host_resolve("/proj", "boot/GAME.EXE"), fs::path("/proj/boot/GAME.EXE"));
    const fs::path made = host_resolve("base", "x");
    EXPECT_TRUE(made.is_absolute());
    EXPECT_EQ(made, fs::current_path() / "base" / "x");
}

TEST(HostPaths, ExecutableFolderFallbacks) {
    struct Fake {
        static std::string none() { return {}; }
        static std::string exe() { return "/opt/halcyne/bin/halcyne"; }
        static const char* appimage(const char* name) {
            return std::string(name) == "APPIMAGE" ? "/home/u/Apps/Halcyne.AppImage" : nullptr;
        }
        static const char* empty_appimage(const char* name) { return std::string(name) == "APPIMAGE" ? "" : nullptr; }
        static const char* unset(const char*) { return nullptr; }
    };
    struct Case {
        PsxExeDirQuery q;
        const char* argv0;
        fs::path want;
    };
    const Case cases[] = {
        {{Fake::exe, Fake::appimage}, "/usr/bin/other", "/opt/halcyne/bin"},
        {{Fake::none, Fake::appimage}, "/usr/bin/other", "/home/u/Apps"},
        {{Fake::none, Fake::empty_appimage}, "/usr/bin/halcyne", "/usr/bin"},
        {{Fake::none, Fake::unset}, "bin/halcyne", fs::current_path() / "bin"},
        {{Fake::none, Fake::unset}, "", "."},
        {{Fake::none, Fake::unset}, nullptr, "."},
        {{nullptr, nullptr}, nullptr, "."},
    };
    for (const auto& c : cases) EXPECT_EQ(exe_dir_from_argv(c.argv0, c.q), c.want) << (c.argv0 ? c.argv0 : "null");
    EXPECT_EQ(exe_dir_from_argv(nullptr), fs::read_symlink("/proc/self/exe").parent_path());
}

TEST(HostPaths, FindUpward) {
    const fs::path root = halcyne_test::fresh_dir("find_upward");
    fs::create_directories(root / "a" / "b" / "c");
    fs::create_directories(root / "a" / "bios");
    std::ofstream(root / "a" / "b" / "c" / "file.txt") << "x";
    std::ofstream(root / "marker.cfg") << "x";

    EXPECT_EQ(find_upward(root / "a" / "b" / "c", "marker.cfg"), root);
    EXPECT_EQ(find_upward(root / "a" / "b" / "c" / "file.txt", "file.txt"), root / "a" / "b" / "c");  // a file starts at its folder
    EXPECT_EQ(find_upward(root / "a" / "b" / "c", "bios"), root / "a");  // a folder counts too
    EXPECT_EQ(find_upward(root / "a" / "b" / "c" / "missing.bin", "bios"), root / "a");
    EXPECT_EQ(find_upward(root / "a" / "b" / "c" / "", "marker.cfg"), root);
    EXPECT_EQ(find_upward("/", "no-such-entry-for-halcyne-tests"), fs::path());
    EXPECT_EQ(find_upward(root / "a", "no-such-entry-for-halcyne-tests"), fs::path());
    in_folder(root / "a" / "b", [&] { EXPECT_EQ(find_upward("c", "marker.cfg"), root); });
}

TEST(HostPaths, RuntimeFilesNeverFromTheWorkingFolder) {
    const fs::path root = halcyne_test::fresh_dir("runtime_path");
    const fs::path exe = root / "install" / "bin";
    fs::create_directories(exe / "bios");
    fs::create_directories(root / "cwd");
    std::ofstream(exe / "bios" / "dazedude.bin") << "x";
    std::ofstream(root / "install" / "shared.dat") << "x";
    std::ofstream(root / "cwd" / "only_here.bin") << "x";

    in_folder(root / "cwd", [&] {
        EXPECT_EQ(resolve_existing_runtime_path_in(exe, "bios/dazedude.bin"), exe / "bios" / "dazedude.bin");
        EXPECT_EQ(resolve_existing_runtime_path_in(exe, "shared.dat"), root / "install" / "shared.dat");
        EXPECT_EQ(resolve_existing_runtime_path_in(exe, "only_here.bin"), fs::path());
        const std::string abs = (root / "cwd" / "only_here.bin").string();
        EXPECT_EQ(resolve_existing_runtime_path_in(exe, abs.c_str()), fs::path(abs));
        EXPECT_EQ(resolve_existing_runtime_path_in(exe, (root / "gone").c_str()), fs::path());
        EXPECT_EQ(resolve_existing_runtime_path_in(exe, ""), fs::path());
        EXPECT_EQ(resolve_existing_runtime_path_in(exe, nullptr), fs::path());
        EXPECT_EQ(resolve_existing_runtime_path("only_here.bin", nullptr), fs::path());
    });
    EXPECT_EQ(anchor_on_exe_dir(nullptr, ""), fs::path());
    EXPECT_EQ(anchor_on_exe_dir(nullptr, "bios.cfg"), exe_dir_from_argv(nullptr) / "bios.cfg");
    EXPECT_EQ(sidecar_cfg_path(nullptr, "disc.cfg"), exe_dir_from_argv(nullptr) / "disc.cfg");
}

TEST(HostPaths, RememberedPathReader) {
    const fs::path exe = halcyne_test::fresh_dir("cfg_reader");
    struct Case {
        const char* what;
        std::string content;
        fs::path want;
    };
    const Case cases[] = {
        {"only CR LF", "\r\n", {}},
        {"only LF", "\n", {}},
        {"empty file", "", {}},
        {"relative with CR LF", "bios/x.bin\r\n", exe / "bios/x.bin"},
        {"no final line feed", "bios/x.bin", exe / "bios/x.bin"},
        {"leading blank kept", " bios/x.bin\n", exe / " bios/x.bin"},
        {"three lines: the first", "disc1.cue\ndisc2.cue\ndisc3.cue\n", exe / "disc1.cue"},
        {"absolute", "/games/disc.cue\n", "/games/disc.cue"},
        {"trailing CRs", "a.bin\r\r\n", exe / "a.bin"},
        {"network path", "//server/share/x.bin\n", "//server/share/x.bin"},
    };
    for (const auto& c : cases) {
        std::ofstream(exe / "bios.cfg", std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(read_cached_path_in(exe, "bios.cfg"), c.want) << c.what;
    }
    EXPECT_EQ(read_cached_path_in(exe, "rom.cfg"), fs::path());  // missing
    fs::create_directories(exe / "disc.cfg");
    EXPECT_EQ(read_cached_path_in(exe, "disc.cfg"), fs::path());  // unreadable
}
