/*
 * Checks that remembered paths are written to one-line files and read back unchanged, and that
 * asking for a file behaves rightly with and without a dialog program. The writer tests work in a
 * fresh folder and compare raw bytes as well as the reader's result. The prompt test points PATH
 * at a folder of its own, so it decides whether a zenity exists, and swaps in a message-box
 * handler that records the text. Run modes are global and are therefore reset before each prompt.
 */
#include "runtime/session/remembered_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "runtime/bus/test/test_support.h"
#include "runtime/common/run_mode.h"
#include "runtime/host/message_box.h"
#include "runtime/session/test/session_test_util.h"

using namespace HalcyneV4;
namespace fs = std::filesystem;

namespace {

// Reads in binary so that line ends are compared as written. A missing file gives an empty string,
// which differs from the lone line feed of a remembered empty path.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Counts direct children only, so a subfolder is one entry whatever it holds. That is enough to
// notice a leftover temporary.
int entries(const fs::path& dir) {
    int n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

}  // namespace

TEST(RememberedPaths, RememberedPathWriter) {
    const fs::path root = halcyne_test::fresh_dir("cfg_writer");
    const fs::path exe = root / "game";
    fs::create_directories(exe / "bios");
    std::ofstream(exe / "bios" / "scph1001.bin") << "x";
    struct Case {
        const char* what;
        fs::path path;
        std::string want;
    };
    // game2 shares its first letters with game but is not inside it: the relative form would be
    // ../game2/x.bin, and a leading \"..\" keeps the path absolute. The new.cue case shows that a
    // path need not exist to be shortened, and that its \"..\" step is resolved first.
    const Case cases[] = {
        {"inside the folder", exe / "bios" / "scph1001.bin", "bios/scph1001.bin\n"},
        {"inside, not yet existing", exe / "discs" / ".." / "discs" / "new.cue", "discs/new.cue\n"},
        {"empty path", {}, "\n"},
        {"outside: absolute", root / "other" / "disc.cue", (root / "other" / "disc.cue").string() + "\n"},
        {"backslashes are file-name bytes", "/mnt/d/games\\psx\\disc.cue", "/mnt/d/games\\psx\\disc.cue\n"},
        {"beside but not inside", root / "game2" / "x.bin", (root / "game2" / "x.bin").string() + "\n"},
        {"relative stays as given", "bios\\x.bin", "bios\\x.bin\n"},
    };
    for (const auto& c : cases) {
        // The cases share one file, so a short line after a longer one, such as the empty path
        // after new.cue, also shows that the old content is replaced whole.
        write_cached_path_in(exe, "disc.cfg", c.path);
        EXPECT_EQ(slurp(exe / "disc.cfg"), c.want) << c.what;
    }
    write_cached_path_in(exe, "bios.cfg", exe / "bios" / "scph1001.bin");
    // The file holds just bios/scph1001.bin; the reader puts the folder back in front.
    EXPECT_EQ(read_cached_path_in(exe, "bios.cfg"), exe / "bios" / "scph1001.bin");
    // What is written reads back as the same path, byte for byte; a path with a line break is
    // refused and the file keeps what it had.
    for (const fs::path& same : {exe / "back\\slash.cue", fs::path("/games/tab\there.cue"), exe / "d\\" / "x y.bin"}) {
        write_cached_path_in(exe, "disc.cfg", same);
        EXPECT_EQ(read_cached_path_in(exe, "disc.cfg"), same) << same;
    }
    // A name inside the folder that begins like a network path is read back inside the folder.
    for (const char* lead : {"\\\\lead.cue", "\\/lead.cue"}) {
        write_cached_path_in(exe, "disc.cfg", exe / lead);
        // Such a name is stored with \"./\" in front, so the path read back may hold an extra
        // \".\" step; both sides are normalised before they are compared.
        EXPECT_EQ(read_cached_path_in(exe, "disc.cfg").lexically_normal(), (exe / lead).lexically_normal()) << lead;
    }
    // Sets a known content, d\\/x y.bin, that each refused write below must leave in place.
    write_cached_path_in(exe, "disc.cfg", exe / "d\\" / "x y.bin");
    for (const char* broken : {"/games/two\nlines.cue", "/games/cr\r", "/games/\r\nx.cue"}) {
        testing::internal::CaptureStderr();
        write_cached_path_in(exe, "disc.cfg", broken);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("halcyne: disc.cfg not updated: the path holds a line break"),
                  std::string::npos);
        EXPECT_EQ(slurp(exe / "disc.cfg"), "d\\/x y.bin\n") << "kept: " << broken;
    }
    write_cached_path_in(exe, "bios.cfg", {});
    EXPECT_EQ(slurp(exe / "bios.cfg"), "\n");
    EXPECT_EQ(read_cached_path_in(exe, "bios.cfg"), fs::path());
    EXPECT_EQ(entries(exe), 3);  // bios/, bios.cfg, disc.cfg: no temporary left behind

    // A folder that cannot be written is skipped silently and keeps what it had.
    ::chmod(exe.c_str(), 0555);
    // Root may write despite mode 0555, so these checks run only where the folder really refuses
    // writing.
    if (::access(exe.c_str(), W_OK) != 0) {
        write_cached_path_in(exe, "bios.cfg", "somewhere.bin");
        EXPECT_EQ(slurp(exe / "bios.cfg"), "\n");
        EXPECT_EQ(entries(exe), 3);
    }
    ::chmod(exe.c_str(), 0755);
    // The writer does not create a missing folder.
    write_cached_path_in(root / "missing", "bios.cfg", "x.bin");
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST(RememberedPaths, PromptRefusedWithoutADialog) {
    // Labels and patterns alternate, each closed by a NUL. The literal's own terminator follows
    // the last written one, so the list ends with two NULs in a row.
    const char filters[] = "PlayStation BIOS (*.bin)\0*.bin\0All Files (*.*)\0*.*\0";
    const std::string hint =
        "halcyne: headless \xE2\x80\x94 cannot prompt for 'Select BIOS'.\n"
        "  Supply it on the command line:  --bios <path>   (or set it in game.toml).\n";
    const fs::path tools = halcyne_test::fresh_dir("prompt_tools");
    halcyne_test::EnvScope env;
    env.set("PATH", tools.string());  // no zenity, no kdialog
    env.set("HALCYNE_UNATTENDED", std::nullopt);  // the stand-in below answers at once

    // Static because the handler is a plain function pointer: its lambda can capture nothing, but
    // it can reach a static.
    static std::string s_box;
    const PsxMessageBoxFn held = psx_host_set_message_box_handler(
        [](PsxMessageBoxKind, const char* title, const char* text) { s_box = std::string(title) + ": " + text; });
    // One flag per pass, after a reset, so each mode is shown to refuse the prompt by itself.
    for (int mode = 0; mode < 2; ++mode) {
        halcyne_test::reset_run_modes();
        if (mode == 0) g_headless = 1;
        if (mode == 1) g_hidden_window = 1;
        fs::path out = "untouched";
        s_box.clear();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(pick_runtime_file("Select BIOS", filters, out, "--bios")) << mode;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), hint) << mode;
        EXPECT_EQ(out, fs::path("untouched"));
        // No box either: in these modes standard error is the only place that is told.
        EXPECT_EQ(s_box, "") << mode;
    }
    // A windowed run with no dialog program is no headless run: a box says why nothing asks, and
    // the same goes to standard error.
    const std::string no_dialog =
        "No File Dialog: No desktop file dialog (zenity or kdialog) can be shown to ask for:\nSelect BIOS\n\n"
        "Supply it on the command line:  --bios <path>   (or set it in game.toml).";
    {
        halcyne_test::reset_run_modes();
        fs::path out = "untouched";
        s_box.clear();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(pick_runtime_file("Select BIOS", filters, out, "--bios"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), no_dialog + "\n");
        EXPECT_EQ(s_box, no_dialog);
        EXPECT_EQ(out, fs::path("untouched"));
    }
    // Puts the former handler back, as it is global and this lambda should not serve later tests.
    psx_host_set_message_box_handler(held);

    // With a dialog program the choice comes back.
    std::ofstream(tools / "bios.bin") << "x";
    // Prints the same path whatever arguments it gets. It names /bin/sh in full and uses the
    // shell's printf, so it works although PATH holds nothing but this folder.
    std::ofstream(tools / "zenity") << "#!/bin/sh\nprintf '%s\\n' '" << (tools / "bios.bin").string() << "'\n";
    ::chmod((tools / "zenity").c_str(), 0755);
    halcyne_test::reset_run_modes();
    fs::path out;
    EXPECT_TRUE(pick_runtime_file("Select BIOS", filters, out, "--bios"));
    EXPECT_EQ(out, tools / "bios.bin");
}
