/*
 * Exercises host path handling end to end: which forms count as absolute, how the executable's
 * folder is found, upward search, the one-line cfg files that remember a path, and the file
 * prompt. Most tests build a real tree with fresh_dir and pass its folder to the `_in` functions
 * in place of the executable's own folder; calls with a null argv0 use the real test binary. The
 * cfg writer and reader are checked as a pair, so a change to the stored form must be made in
 * both. Working folder, PATH, run-mode globals and stderr are process-wide, so these tests cannot
 * share a process in parallel.
 */
#include "runtime/session/host_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "runtime/bus/test/test_support.h"
#include "runtime/session/session_flags.h"
#include "runtime/session/test/session_test_util.h"

using namespace HalcyneV4;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps every byte for exact comparison. A file that cannot be opened also gives an
// empty string, but the contents expected in this file hold at least a line feed, so a missing
// file still fails.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Counts direct children only; the iterator skips "." and "..".
int entries(const fs::path& dir) {
    int n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

// Runs the body with the working folder changed, restoring it afterwards.
template <typename F>
void in_folder(const fs::path& dir, F body) {
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    body();
    // Still reached after a failed EXPECT, which records the failure and carries on.
    fs::current_path(old);
}

}  // namespace

TEST(HostPaths, AbsoluteForms) {
    EXPECT_TRUE(host_path_is_absolute("/usr/share"));
    EXPECT_TRUE(host_path_is_absolute("//server/share"));
    // Two backslashes, then a name: accepted by the separator rule alone, since std::filesystem
    // sees no root here without a leading slash.
    EXPECT_TRUE(host_path_is_absolute("\\\\server\\share"));
    EXPECT_FALSE(host_path_is_absolute("\\\\\\server"));  // three separators: no network path
    EXPECT_FALSE(host_path_is_absolute("relative/file"));
    // A colon is an ordinary file-name character on this host, so both "C:" forms are plain
    // relative names.
    EXPECT_FALSE(host_path_is_absolute("C:drive-relative"));
    EXPECT_FALSE(host_path_is_absolute("C:disc.cue"));
    EXPECT_FALSE(host_path_is_absolute(""));
}

TEST(HostPaths, ResolveJoinsOnlyRelativePaths) {
    EXPECT_EQ(host_resolve("/proj", "/abs/file"), fs::path("/abs/file"));
    EXPECT_EQ(host_resolve("/proj", "boot/GAME.EXE"), fs::path("/proj/boot/GAME.EXE"));
    // Joining two relative parts gives "base/x", which is still relative, so the last step anchors
    // it on the current folder.
    const fs::path made = host_resolve("base", "x");
    EXPECT_TRUE(made.is_absolute());
    EXPECT_EQ(made, fs::current_path() / "base" / "x");
}

TEST(HostPaths, ExecutableFolderFallbacks) {
    struct Fake {
        static std::string none() { return {}; }
        static std::string exe() { return "/opt/halcyne/bin/halcyne"; }
        static const char* appimage(const char* name) {
            // Answers to one variable name only; a lookup under another name gets null and the
            // second row of the table fails.
            return std::string(name) == "APPIMAGE" ? "/home/u/Apps/Halcyne.AppImage" : nullptr;
        }
        // A variable that is set but empty must count as unset, so the search moves on to argv0.
        static const char* empty_appimage(const char* name) { return std::string(name) == "APPIMAGE" ? "" : nullptr; }
        static const char* unset(const char*) { return nullptr; }
    };
    struct Case {
        PsxExeDirQuery q;
        const char* argv0;
        fs::path want;
    };
    // The rows fix the order of sources: the executable query, then the folder of APPIMAGE, then
    // the folder of argv0, then ".". A relative argv0 such as "bin/halcyne" is anchored on the
    // current folder, and null query functions are skipped rather than called.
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
    // Without a query argument the real system is asked, so the answer is the folder of the
    // running test binary.
    EXPECT_EQ(exe_dir_from_argv(nullptr), fs::read_symlink("/proc/self/exe").parent_path());
}

TEST(HostPaths, FindUpward) {
    const fs::path root = halcyne_test::fresh_dir("find_upward");
    fs::create_directories(root / "a" / "b" / "c");
    fs::create_directories(root / "a" / "bios");
    std::ofstream(root / "a" / "b" / "c" / "file.txt") << "x";
    std::ofstream(root / "marker.cfg") << "x";

    // The result is the folder that holds the entry, not the entry itself.
    EXPECT_EQ(find_upward(root / "a" / "b" / "c", "marker.cfg"), root);
    EXPECT_EQ(find_upward(root / "a" / "b" / "c" / "file.txt", "file.txt"), root / "a" / "b" / "c");  // a file starts at its folder
    EXPECT_EQ(find_upward(root / "a" / "b" / "c", "bios"), root / "a");  // a folder counts too
    // The start need not exist: the search still climbs from c through b to a, where bios is
    // found.
    EXPECT_EQ(find_upward(root / "a" / "b" / "c" / "missing.bin", "bios"), root / "a");
    // Appending "" leaves a trailing separator and an empty last element, which must not upset the
    // climb.
    EXPECT_EQ(find_upward(root / "a" / "b" / "c" / "", "marker.cfg"), root);
    // The parent of "/" is "/" again, so the climb has to stop there and return an empty path.
    EXPECT_EQ(find_upward("/", "no-such-entry-for-halcyne-tests"), fs::path());
    EXPECT_EQ(find_upward(root / "a", "no-such-entry-for-halcyne-tests"), fs::path());
    // "c" has no parent in its own text; it must be anchored on the current folder before
    // climbing.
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
        // Found one level above the executable's folder: bin has no shared.dat, but install does.
        EXPECT_EQ(resolve_existing_runtime_path_in(exe, "shared.dat"), root / "install" / "shared.dat");
        EXPECT_EQ(resolve_existing_runtime_path_in(exe, "only_here.bin"), fs::path());
        const std::string abs = (root / "cwd" / "only_here.bin").string();
        // An absolute path is taken from anywhere as long as it exists; the next check shows that
        // a missing one gives an empty path.
        EXPECT_EQ(resolve_existing_runtime_path_in(exe, abs.c_str()), fs::path(abs));
        EXPECT_EQ(resolve_existing_runtime_path_in(exe, (root / "gone").c_str()), fs::path());
        EXPECT_EQ(resolve_existing_runtime_path_in(exe, ""), fs::path());
        EXPECT_EQ(resolve_existing_runtime_path_in(exe, nullptr), fs::path());
        EXPECT_EQ(resolve_existing_runtime_path("only_here.bin", nullptr), fs::path());
    });
    // An empty name stays empty instead of turning into the executable's folder.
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
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the reader opens it. Binary mode passes the CR and LF bytes through as written.
        std::ofstream(exe / "bios.cfg", std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(read_cached_path_in(exe, "bios.cfg"), c.want) << c.what;
    }
    EXPECT_EQ(read_cached_path_in(exe, "rom.cfg"), fs::path());  // missing
    // A folder under the cfg name exists but yields no line, and unlike a permission bit this also
    // holds for root.
    fs::create_directories(exe / "disc.cfg");
    EXPECT_EQ(read_cached_path_in(exe, "disc.cfg"), fs::path());  // unreadable
}

TEST(HostPaths, RememberedPathWriter) {
    const fs::path root = halcyne_test::fresh_dir("cfg_writer");
    const fs::path exe = root / "game";
    fs::create_directories(exe / "bios");
    std::ofstream(exe / "bios" / "scph1001.bin") << "x";
    struct Case {
        const char* what;
        fs::path path;
        std::string want;
    };
    // Paths inside the folder are stored relative and normalised, so "discs/../discs/new.cue"
    // becomes "discs/new.cue" without discs existing. "game2" begins with the same text as "game",
    // so the inside test must compare whole path elements, not string prefixes.
    const Case cases[] = {
        {"inside the folder", exe / "bios" / "scph1001.bin", "bios/scph1001.bin\n"},
        {"inside, not yet existing", exe / "discs" / ".." / "discs" / "new.cue", "discs/new.cue\n"},
        {"empty path", {}, "\n"},
        {"outside: absolute", root / "other" / "disc.cue", (root / "other" / "disc.cue").string() + "\n"},
        {"backslashes are file-name bytes", "/mnt/d/games\\psx\\disc.cue", "/mnt/d/games\\psx\\disc.cue\n"},
        {"beside but not inside", root / "game2" / "x.bin", (root / "game2" / "x.bin").string() + "\n"},
        {"relative stays as given", "bios\\x.bin", "bios\\x.bin\n"},
    };
    // Each row overwrites the same file, so a short path after a long one also shows that no old
    // tail remains.
    for (const auto& c : cases) {
        write_cached_path_in(exe, "disc.cfg", c.path);
        EXPECT_EQ(slurp(exe / "disc.cfg"), c.want) << c.what;
    }
    write_cached_path_in(exe, "bios.cfg", exe / "bios" / "scph1001.bin");
    EXPECT_EQ(read_cached_path_in(exe, "bios.cfg"), exe / "bios" / "scph1001.bin");
    // What is written reads back as the same path, byte for byte; a path with a line break is
    // refused and the file keeps what it had.
    for (const fs::path& same : {exe / "back\\slash.cue", fs::path("/games/tab\there.cue"), exe / "d\\" / "x y.bin"}) {
        write_cached_path_in(exe, "disc.cfg", same);
        EXPECT_EQ(read_cached_path_in(exe, "disc.cfg"), same) << same;
    }
    // A name inside the folder that begins like a network path is read back inside the folder.
    for (const char* lead : {"\\\\lead.cue", "\\/lead.cue"}) {
        // Relative to the folder, these names start with two separators and a letter, which
        // host_path_is_absolute takes for a network path. Normal form is compared so that an extra
        // "." element does not matter.
        write_cached_path_in(exe, "disc.cfg", exe / lead);
        EXPECT_EQ(read_cached_path_in(exe, "disc.cfg").lexically_normal(), (exe / lead).lexically_normal()) << lead;
    }
    // Puts known content in place, so that each refused write below can be shown to leave it
    // alone.
    write_cached_path_in(exe, "disc.cfg", exe / "d\\" / "x y.bin");
    for (const char* broken : {"/games/two\nlines.cue", "/games/cr\r", "/games/\r\nx.cue"}) {
        testing::internal::CaptureStderr();
        // The reader takes the first line and drops trailing CRs, so "/games/cr\r" would come back
        // as "/games/cr".
        write_cached_path_in(exe, "disc.cfg", broken);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("halcyne: disc.cfg not updated: the path holds a line break"),
                  std::string::npos);
        EXPECT_EQ(slurp(exe / "disc.cfg"), "d\\/x y.bin\n") << "kept: " << broken;
    }
    // Storing an empty path clears the remembered one: a bare line feed reads back as empty.
    write_cached_path_in(exe, "bios.cfg", {});
    EXPECT_EQ(slurp(exe / "bios.cfg"), "\n");
    EXPECT_EQ(read_cached_path_in(exe, "bios.cfg"), fs::path());
    EXPECT_EQ(entries(exe), 3);  // bios/, bios.cfg, disc.cfg: no temporary left behind

    // A folder that cannot be written is skipped silently and keeps what it had.
    ::chmod(exe.c_str(), 0555);
    // Root may write despite mode 0555, so the checks run only where the folder is really
    // read-only.
    if (::access(exe.c_str(), W_OK) != 0) {
        write_cached_path_in(exe, "bios.cfg", "somewhere.bin");
        EXPECT_EQ(slurp(exe / "bios.cfg"), "\n");
        EXPECT_EQ(entries(exe), 3);
    }
    ::chmod(exe.c_str(), 0755);
    // The writer must not create a missing folder.
    write_cached_path_in(root / "missing", "bios.cfg", "x.bin");
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST(HostPaths, PromptRefusedWithoutADialog) {
    // Label and pattern pairs, each ended by a null; the literal's own terminator adds the empty
    // string that closes the list. Turning this into a std::string from the pointer would cut it
    // at the first null.
    const char filters[] = "PlayStation BIOS (*.bin)\0*.bin\0All Files (*.*)\0*.*\0";
    const std::string hint =
        "halcyne: headless \xE2\x80\x94 cannot prompt for 'Select BIOS'.\n"
        "  Supply it on the command line:  --bios <path>   (or set it in game.toml).\n";
    const fs::path tools = halcyne_test::fresh_dir("prompt_tools");
    halcyne_test::EnvScope env;
    env.set("PATH", tools.string());  // no zenity, no kdialog

    // Modes 0 and 1 set one flag each; mode 2 sets neither, so there the refusal comes from
    // finding no dialog program on PATH. All three must print the same hint.
    for (int mode = 0; mode < 3; ++mode) {
        halcyne_test::reset_run_modes();
        if (mode == 0) g_headless = 1;
        if (mode == 1) g_hidden_window = 1;
        // A preset value shows that a refusal leaves the output path alone.
        fs::path out = "untouched";
        testing::internal::CaptureStderr();
        EXPECT_FALSE(pick_runtime_file("Select BIOS", filters, out, "--bios")) << mode;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), hint) << mode;
        EXPECT_EQ(out, fs::path("untouched"));
    }

    // With a dialog program the choice comes back.
    std::ofstream(tools / "bios.bin") << "x";
    std::ofstream(tools / "zenity") << "#!/bin/sh\nprintf '%s\\n' '" << (tools / "bios.bin").string() << "'\n";
    ::chmod((tools / "zenity").c_str(), 0755);
    halcyne_test::reset_run_modes();
    fs::path out;
    EXPECT_TRUE(pick_runtime_file("Select BIOS", filters, out, "--bios"));
    EXPECT_EQ(out, tools / "bios.bin");
}
