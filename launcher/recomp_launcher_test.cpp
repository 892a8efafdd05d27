/*
 * Runs the launcher's window entry point end to end with a scripted function in place of the
 * interactive loop. EntryHost builds a scratch configuration folder, game description and settings
 * block, then points g_entry_loop at its own EntryLoop. Each run passes through
 * recomp_launcher_run_window, and the scripted loop, when reached, records what the model holds,
 * applies the test's edit and returns a chosen outcome. The tests then compare the return code,
 * settings block, media path and files on disk. Environment changes are followed by
 * psx_env_reset_for_tests so that the next run sees them.
 */
#include "launcher/recomp_launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "launcher/launcher_backend.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/recomp_launcher_c.h"
#include "runtime/common/env.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string entry_read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// What the scripted loop saw and does.
struct EntryLoop {
    int runs = 0;
    // With this host, 1 ends as play, 2 as closed, 3 as relaunch and 0 as closed too.
    int outcome = 2;
    int width = 0, height = 0;  // logical size of the open window
    std::string media_seen;
    std::function<void(LauncherPlatform*, LauncherModel*)> act;
};
// The loop's signature has no user argument, so it finds its state here. Only one EntryHost may
// live at a time: a second would redirect this pointer and null it when destroyed.
EntryLoop* g_entry_loop = nullptr;

int entry_scripted_loop(LauncherPlatform* p, LauncherModel* m, const LauncherTheme*) {
    EntryLoop& l = *g_entry_loop;
    ++l.runs;
    // Recorded before act runs, so a size that act changes affects the close but not these values.
    l.width = p->logical_width;
    l.height = p->logical_height;
    l.media_seen = m->media_path;
    if (l.act) l.act(p, m);
    return l.outcome;
}

// A host with a configuration folder of its own and the scripted loop installed.
struct EntryHost {
    EntryHost() {
        // The process id keeps test processes running side by side apart; the removal below clears
        // what an earlier process with the same id left behind.
        dir = fs::temp_directory_path() / ("rl_entry_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "cfg");
        config = (dir / "cfg" / "config.ini").string();
        keybinds = (dir / "cfg" / "keybinds.ini").string();
        disc = (dir / "game.cue").string();
        std::ofstream(disc) << "FILE";
        std::memset(&game, 0, sizeof game);
        std::memset(&settings, 0, sizeof settings);
        game.system_name = "PLAYSTATION";
        game.platform_code = "psx";
        // The game description borrows these pointers, so the strings are members that live as
        // long as it does and must not be reassigned after this.
        game.config_path = config.c_str();
        game.keybinds_path = keybinds.c_str();
        game.requires_bios = 1;
        settings.vsync = 1;
        setenv("LNG_FORCE_USABLE_BOUNDS", "1920x1080", 1);
        psx_env_reset_for_tests();
        g_entry_loop = &loop;
        launcher_backend_set_test_loop(entry_scripted_loop);
    }
    ~EntryHost() {
        // Uninstalled before the pointer is cleared, because the scripted loop dereferences it
        // unchecked.
        launcher_backend_set_test_loop(nullptr);
        g_entry_loop = nullptr;
        unsetenv("LNG_FORCE_USABLE_BOUNDS");
        psx_env_reset_for_tests();
        // The error_code form does not throw on a file system error, which would end the process
        // if it escaped a destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    int run(const char* disc_arg) {
        // A known fill lets a test tell a buffer that was never written from one that received an
        // empty string.
        std::memset(out, 0x5A, sizeof out);
        return recomp_launcher_run_window("Entry test", &settings, &game, "/unused", disc_arg, out, sizeof out);
    }
    fs::path ini() const { return dir / "cfg" / "launcher-window.ini"; }
    fs::path dir;
    std::string config, keybinds, disc;
    RecompLauncherCGameInfo game;
    RecompLauncherCSettings settings;
    EntryLoop loop;
    char out[1024];
};

}  // namespace

// Accepts 200 to 16384 inclusive and answers 0 for anything else, overflow and null included.
// Spaces, tabs, CR and LF around the number are dropped and a leading plus is allowed, but a
// vertical tab or form feed makes the text invalid.
TEST(LauncherEntry, WindowDimensionText) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"199", 0},    {"200", 200},     {"16384", 16384}, {"16385", 0},    {"800x", 0},  {"800\v", 0},
                 {"800\f", 0},  {" 800 \r\n", 800}, {"+800\t", 800},  {"-800", 0},     {"", 0},      {"  ", 0},
                 {"99999999999999999999", 0}};
    for (const auto& c : cases) EXPECT_EQ(launcher_window_dimension(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(launcher_window_dimension(nullptr), 0);
}

TEST(LauncherEntry, WindowIniSizesAndPlaces) {
    EntryHost h;
    // No file: 1100 x 880; the close writes the window's size.
    EXPECT_EQ(h.run(nullptr), k_launcher_closed);
    EXPECT_EQ(h.loop.width, 1100);
    EXPECT_EQ(h.loop.height, 880);
    EXPECT_EQ(entry_read(h.ini()), "# Launcher dimensions in logical UI units.\nlogical_width=1100\nlogical_height=880\n");

    // The temporary stream truncates the file and closes it at the end of the statement, so the
    // run reads exactly this text and not what the previous close saved.
    std::ofstream(h.ini()) << "logical_width=900\nlogical_height= 700 \r\nlogical_width=950\n";
    h.run(nullptr);
    EXPECT_EQ(h.loop.width, 950) << "a later line wins";
    EXPECT_EQ(h.loop.height, 700);

    std::ofstream(h.ini()) << "logical_width=800\n";
    h.run(nullptr);
    EXPECT_EQ(h.loop.width, 1100) << "the width alone is not enough";
    EXPECT_EQ(h.loop.height, 880);

    // A close at 150 wide keeps the old file.
    const std::string old = "logical_width=901\nlogical_height=702\n";
    std::ofstream(h.ini()) << old;
    // 150 is under the 200 that the reader accepts, so a saved file would be unusable. The old
    // text uses 901 and 702, which differ from the defaults, so any rewrite would be noticed.
    h.loop.act = [](LauncherPlatform* p, LauncherModel*) { p->logical_width = 150; };
    h.run(nullptr);
    EXPECT_EQ(entry_read(h.ini()), old);
    // Left in place, this would make the next close 150 wide as well, and the file expected below
    // would not be written.
    h.loop.act = nullptr;

    // Mixed separators: the file goes after the later one.
    const std::string mixed = (h.dir / "cfg").string() + "\\sub/config.ini";
    // A backslash is an ordinary character in a POSIX file name, so "cfg\sub" is a single folder
    // beside "cfg" and the final slash is the later separator.
    fs::create_directories(h.dir / "cfg\\sub");
    h.game.config_path = mixed.c_str();
    h.run(nullptr);
    EXPECT_TRUE(fs::exists(h.dir / "cfg\\sub" / "launcher-window.ini"));
}

TEST(LauncherEntry, OutcomesAndTheSettingsBlock) {
    EntryHost h;
    // Play: the media path, committed settings, code 0.
    h.loop.outcome = 1;
    // The edit touches only the model's copy; the caller's block shows 1600 only if play commits
    // it.
    h.loop.act = [](LauncherPlatform*, LauncherModel* m) { m->settings.window_width = 1600; };
    EXPECT_EQ(h.run(h.disc.c_str()), k_launcher_play);
    EXPECT_EQ(h.loop.media_seen, h.disc);
    EXPECT_STREQ(h.out, h.disc.c_str());
    EXPECT_EQ(h.settings.window_width, 1600);
    char buf[64] = "untouched";
    EXPECT_EQ(recomp_launcher_relaunch_exe(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "untouched");

    // Relaunch: the rebuilt executable is kept for the pipeline.
    h.loop.outcome = 3;
    h.loop.act = [](LauncherPlatform*, LauncherModel* m) { std::strcpy(m->relaunch_exe, "/build/halcyne-new"); };
    EXPECT_EQ(h.run(h.disc.c_str()), k_launcher_relaunch);
    // A null buffer or zero capacity answers 0 and leaves the kept path available for the reads
    // that follow.
    EXPECT_EQ(recomp_launcher_relaunch_exe(nullptr, 8), 0);
    EXPECT_EQ(recomp_launcher_relaunch_exe(buf, 0), 0);
    // Eight bytes hold seven characters and the terminator, so the path is cut to "/build/" and
    // the call still answers 1. Reading does not consume it: the next call gets the whole path.
    EXPECT_EQ(recomp_launcher_relaunch_exe(buf, 8), 1);
    EXPECT_STREQ(buf, "/build/");
    EXPECT_EQ(recomp_launcher_relaunch_exe(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "/build/halcyne-new");

    // Closed: the netplay area is cleared even when it held a record; the relaunch path is gone.
    h.loop.outcome = 2;
    h.loop.act = nullptr;
    h.settings.netplay_launch.valid = 1;
    h.settings.netplay_launch.session = 9;
    EXPECT_EQ(h.run(h.disc.c_str()), k_launcher_closed);
    EXPECT_EQ(h.settings.netplay_launch.valid, 0);
    EXPECT_EQ(h.settings.netplay_launch.session, 0u);
    EXPECT_EQ(recomp_launcher_relaunch_exe(buf, sizeof buf), 0);

    // A running set-up job at the close counts as closed too.
    h.loop.outcome = 0;
    EXPECT_EQ(h.run(nullptr), k_launcher_closed);

    // Regional hand-off: the edits are discarded, the block is left as the host gave it.
    h.loop.outcome = 1;
    // The loop ends with the same outcome as play; the flag alone turns the result into the
    // regional code.
    h.loop.act = [](LauncherPlatform*, LauncherModel* m) {
        m->regional_handoff = true;
        m->settings.window_width = 1920;
        m->settings.netplay_launch.valid = 1;
    };
    h.settings.window_width = 1280;
    // Taken after the width is set to 1280, so a committed 1920 or a touched netplay record would
    // both break the byte comparison.
    const RecompLauncherCSettings before = h.settings;
    EXPECT_EQ(h.run(h.disc.c_str()), k_launcher_regional);
    EXPECT_EQ(std::memcmp(&before, &h.settings, sizeof before), 0);
    EXPECT_EQ(static_cast<unsigned char>(h.out[0]), 0x5A) << "no media path is written";
}

TEST(LauncherEntry, NullGameInfoRunsWithDefaults) {
    EntryHost h;
    // Without a game description the fallback profile's keyboard store opens keybinds.ini in the
    // working folder: the scratch folder here, not the build tree.
    struct InDir {
        // Initialised before the constructor body changes folder, so it holds the original one.
        // The guard is declared after the host and destroyed first, which leaves the scratch
        // folder before it is deleted.
        fs::path old = fs::current_path();
        explicit InDir(const fs::path& d) { fs::current_path(d); }
        ~InDir() { fs::current_path(old); }
    } in_dir(h.dir);
    h.loop.outcome = 1;
    const LauncherTheme* seen = nullptr;
    // A lambda that converts to a plain function pointer cannot capture, but it can use a static
    // local.
    static const LauncherTheme* s_seen_theme;
    launcher_backend_set_test_loop([](LauncherPlatform* p, LauncherModel* m, const LauncherTheme* t) {
        s_seen_theme = t;
        return entry_scripted_loop(p, m, t);
    });
    std::memset(h.out, 0x5A, sizeof h.out);
    EXPECT_EQ(recomp_launcher_run_window(nullptr, nullptr, nullptr, nullptr, nullptr, h.out, sizeof h.out),
              k_launcher_play);
    seen = s_seen_theme;
    ASSERT_NE(seen, nullptr);
    EXPECT_FLOAT_EQ(seen->accent.r, 0.604f);
    EXPECT_EQ(seen->scanlines, 1);
    EXPECT_STREQ(h.out, "");
}

TEST(LauncherEntry, NetplayHandoffWithoutATableFailsWithoutAWindow) {
    EntryHost h;
    const fs::path record = h.dir / "match.json";
    std::ofstream(record) << "{}";
    setenv("RECOMP_NETPLAY_LAUNCH", record.c_str(), 1);
    psx_env_reset_for_tests();
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.run(h.disc.c_str()), k_launcher_closed);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(h.loop.runs, 0) << "no window";
    // The answer goes beside the record, with the suffix added to the full name:
    // match.json.status.
    EXPECT_EQ(entry_read(record.string() + ".status"),
              "{\"ok\":false,\"why\":\"this build of the game cannot start a match it did not negotiate itself; "
              "update the game\"}\n");
    EXPECT_NE(err.find("netplay handoff: this build of the game cannot"), std::string::npos) << err;
    // The variable must be gone from both the process environment and the psx_env view, so a later
    // run does not take the same hand-off again.
    EXPECT_EQ(std::getenv("RECOMP_NETPLAY_LAUNCH"), nullptr);
    EXPECT_EQ(psx_env_str("RECOMP_NETPLAY_LAUNCH"), nullptr);
}

TEST(LauncherEntry, PickerSelfTestEndsBeforeTheWindowAndTheHandoff) {
    EntryHost h;
    const fs::path record = h.dir / "match.json";
    std::ofstream(record) << "{}";
    setenv("RECOMP_NETPLAY_LAUNCH", record.c_str(), 1);
    setenv("RECOMP_UI_PICKER_SELFTEST", "1", 1);
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", h.dir.c_str(), 1);  // no dialog tool: the self-test reports the built-in fallback
    psx_env_reset_for_tests();
    testing::internal::CaptureStdout();
    EXPECT_EQ(h.run(h.disc.c_str()), k_launcher_window_failed);
    const std::string out = testing::internal::GetCapturedStdout();
    // Restored before the checks, so a failing one cannot leak the changed environment into later
    // tests. The hand-off variable needs removing here because this run ends without consuming it.
    setenv("PATH", old_path.c_str(), 1);
    unsetenv("RECOMP_UI_PICKER_SELFTEST");
    unsetenv("RECOMP_NETPLAY_LAUNCH");
    psx_env_reset_for_tests();
    EXPECT_EQ(h.loop.runs, 0) << "no window";
    EXPECT_FALSE(fs::exists(record.string() + ".status")) << "the hand-off was not taken";
    EXPECT_NE(out.find("[picker-selftest] builtin_fallback=yes\n"), std::string::npos) << out;
}

