/*
 * Drives the pickers end to end against a fake zenity placed in a fresh folder, so the tests
 * choose the dialog's answer and can read back the arguments it was given. PickerDesk sets up that
 * folder and swaps the warning box for a recorder, which fills one shared list. The filter rules
 * are tested on their own as a table, without a dialog. The last test runs the self-test under
 * different values of its environment variable and compares the printed text.
 */
#include "launcher/launcher_file_picker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/platform/test/fake_dialog_tools_test_util.h"

namespace fs = std::filesystem;

namespace {

// Refusals seen so far, as "title|text". PickerDesk empties the list when it is built, so the
// counts in a test start from 0.
std::vector<std::string> g_picker_warnings;

void fp_record_warning(const char* title, const char* text) {
    g_picker_warnings.push_back(std::string(title) + "|" + text);
}

// A stand-in zenity that answers `answer` (exit 0), or cancels (exit 1).
struct PickerDesk {
    // The comma expression creates the bin folder before its path is handed to the fake tools. It
    // relies on `dir` being declared before `tools`, since members are initialised in the order of
    // declaration.
    explicit PickerDesk(const char* tag) : dir(halcyne_test::fresh_dir(tag)), tools((fs::create_directories(dir / "bin"), dir / "bin")) {
        g_picker_warnings.clear();
        launcher_file_picker_set_warning_hook(fp_record_warning);
    }
    // The hook is global, so it is taken out here even when a failed ASSERT ends the test early.
    ~PickerDesk() { launcher_file_picker_set_warning_hook(nullptr); }
    // Creates a one-byte file in the desk's folder and returns its full path, ready to be used as
    // the dialog's answer.
    std::string file(const std::string& name) {
        const fs::path p = dir / name;
        std::ofstream(p) << "x";
        return p.string();
    }
    fs::path dir;
    FakeDialogTools tools;
};

const char* const k_disc_patterns[] = {"*.cue", "*.chd"};

}  // namespace

TEST(LauncherFilePicker, FilterRules) {
    const char* const star[] = {"*"};
    const char* const star_dot_star[] = {"*.*"};
    // The order matters: the first five entries match nothing and the sixth matches, so counts 5
    // and 6 over the same list give opposite results.
    const char* const odd[] = {nullptr, "", "cue", "*.", "*cue", "*.CUE"};
    const struct {
        const char* path;
        const char* const* patterns;
        int count;
        bool accepted;
    } cases[] = {
        {"/games/GAME.CUE", k_disc_patterns, 2, true},
        {"/games/game.chd", k_disc_patterns, 2, true},
        {"/games/game.bin", k_disc_patterns, 2, false},
        {"/games/README", k_disc_patterns, 2, false},
        {"/games/README", star, 1, true},
        {"/games/README", star_dot_star, 1, true},
        {"C:\\games.d\\disc", k_disc_patterns, 2, false},  // the dot is the folder's
        {"C:\\games.d\\disc", star, 1, true},
        {"/a.b\\c/game.cue", k_disc_patterns, 2, true},
        {"/games/game.cue.bak", k_disc_patterns, 2, false},
        {"/games/game.cue", odd, 5, false},  // absent, empty, no star, bare dot, no dot
        {"/games/game.cue", odd, 6, true},
        {"/games/game.cue", k_disc_patterns, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launcher_file_filter_accepts(c.path, c.patterns, c.count), c.accepted) << c.path << " " << c.count;
}

TEST(LauncherFilePicker, DesktopDialogAnswers) {
    PickerDesk desk("picker_answers");
    const std::string cue = desk.file("GAME.CUE");
    const std::string bin = desk.file("game.bin");
    // The backslash is an ordinary character in a POSIX file name, so this is one file directly in
    // the desk's folder. The filter still treats it as a separator.
    const std::string bare = desk.file("dotted.dir\\README");
    char buf[512];

    desk.tools.add("zenity", cue, 0);
    // The upper-case "GAME.CUE" has to pass "*.cue", so this also covers matching in any case
    // through the whole path of the pick.
    EXPECT_EQ(launcher_try_pick_file("Select disc", k_disc_patterns, 2, "Discs", buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), cue);
    // The recorded arguments come back one per line and cover the latest run only, which is why
    // later checks need no reset.
    EXPECT_EQ(desk.tools.args("zenity"), "--file-selection\n--title=Select disc\n--file-filter=Discs | *.cue *.chd\n");
    EXPECT_TRUE(g_picker_warnings.empty());

    // A refused type: the warning box with the picker's title (or "Select file"), and nothing chosen.
    desk.tools.add("zenity", bin, 0);
    EXPECT_EQ(launcher_try_pick_file("Select disc", k_disc_patterns, 2, "Discs", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    // The null title and null description exercise both fallbacks: "Select file" for the title and
    // the joined patterns for the filter's label.
    EXPECT_EQ(launcher_pick_file(nullptr, k_disc_patterns, 2, nullptr, buf, sizeof buf), 0);
    // ASSERT rather than EXPECT, because the next checks index into the list.
    ASSERT_EQ(g_picker_warnings.size(), 2u);
    EXPECT_EQ(g_picker_warnings[0],
              "Select disc|That file type is not allowed for this picker.\nPlease choose a file matching the filter "
              "(for PlayStation discs, select the .cue sheet).");
    // The 12 characters are "Select file" (11) and the separator.
    EXPECT_EQ(g_picker_warnings[1].substr(0, 12), "Select file|");
    EXPECT_EQ(desk.tools.args("zenity"), "--file-selection\n--title=Select file\n--file-filter=*.cue *.chd | *.cue *.chd\n");

    // A backslash in the name with a dot before it: no extension, so only a lone star takes it.
    desk.tools.add("zenity", bare, 0);
    EXPECT_EQ(launcher_try_pick_file("T", k_disc_patterns, 2, "Discs", buf, sizeof buf), 0);
    EXPECT_EQ(g_picker_warnings.size(), 3u);
    const char* const any[] = {"*"};
    EXPECT_EQ(launcher_try_pick_file("T", any, 1, "All", buf, sizeof buf), 1);
    // No patterns (or a negative count): no filter, no check.
    EXPECT_EQ(launcher_try_pick_file("T", k_disc_patterns, -3, "Discs", buf, sizeof buf), 1);
    // The arguments have no --file-filter line, so the count of -3 removed the filter from the
    // dialog too.
    EXPECT_EQ(desk.tools.args("zenity"), "--file-selection\n--title=T\n");

    // A path that does not fit is not cut into another file's name.
    char small[16];
    // Filled with a non-zero byte, so the empty string found below must have been written by the
    // picker.
    std::memset(small, 'z', sizeof small);
    // The fake still answers the "dotted.dir\README" path. That name alone has 17 characters, more
    // than the 15 that fit beside the terminator.
    EXPECT_EQ(launcher_try_pick_file("T", nullptr, 0, nullptr, small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(launcher_pick_rom(small, sizeof small), 0);
    EXPECT_EQ(launcher_try_pick_file("T", nullptr, 0, nullptr, nullptr, 10), -1);
    EXPECT_EQ(launcher_try_pick_file("T", nullptr, 0, nullptr, buf, 0), -1);
    // The same null buffer that gives -1 from the `try` form gives 0 here.
    EXPECT_EQ(launcher_pick_file("T", nullptr, 0, nullptr, nullptr, 10), 0);

    // The path refused for the small buffer is delivered once there is room, so length was the
    // only obstacle.
    EXPECT_EQ(launcher_pick_rom(buf, sizeof buf), 1);
    EXPECT_EQ(desk.tools.args("zenity"), "--file-selection\n--title=Select game file\n");

    // Folders and save names.
    fs::create_directories(desk.dir / "cards");
    desk.tools.add("zenity", (desk.dir / "cards").string(), 0);
    EXPECT_EQ(launcher_try_pick_folder_in(nullptr, desk.dir.c_str(), buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), (desk.dir / "cards").string());
    // The start folder reaches zenity as --filename with a slash at its end, although it is passed
    // in without one.
    EXPECT_EQ(desk.tools.args("zenity"),
              "--file-selection\n--directory\n--title=Select folder\n--filename=" + desk.dir.string() + "/\n");
    EXPECT_EQ(launcher_pick_folder("Memory cards", buf, sizeof buf), 1);
    // Without a start folder there is no --filename argument at all.
    EXPECT_EQ(desk.tools.args("zenity"), "--file-selection\n--directory\n--title=Memory cards\n");
    // This file is not created: a save name need not exist yet.
    const std::string save = (desk.dir / "cards" / "new.mcd").string();
    desk.tools.add("zenity", save, 0);
    const char* const cards[] = {"*.mcd"};
    EXPECT_EQ(launcher_try_pick_save_file(nullptr, cards, 1, "Cards", buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), save);
    EXPECT_EQ(desk.tools.args("zenity"), "--file-selection\n--save\n--title=Save file\n--file-filter=Cards | *.mcd\n");

    // Cancelled.
    desk.tools.add("zenity", "", 1);
    for (int r : {launcher_try_pick_file("T", k_disc_patterns, 2, "Discs", buf, sizeof buf),
                  launcher_try_pick_folder("T", buf, sizeof buf), launcher_pick_save_file("T", cards, 1, "C", buf, sizeof buf),
                  launcher_pick_rom(buf, sizeof buf)}) {
        EXPECT_EQ(r, 0);
        EXPECT_STREQ(buf, "");
    }
    // The three warnings are those of the refusals above.
    EXPECT_EQ(g_picker_warnings.size(), 3u) << "a cancel shows no warning";
}

TEST(LauncherFilePicker, AvailabilityAndSelfTest) {
    // Availability depends on a display as well as a dialog tool, so without one the checks for 1
    // below could not hold.
    ASSERT_TRUE(std::getenv("DISPLAY")) << "the launcher tests run on a display (xvfb-run)";
    PickerDesk desk("picker_selftest");
    const std::string cue = desk.file("game.cue");
    const auto selftest = [](const char* value) {
        if (value)
            ::setenv("RECOMP_UI_PICKER_SELFTEST", value, 1);
        else
            ::unsetenv("RECOMP_UI_PICKER_SELFTEST");
        psx_env_reset_for_tests();
        // The capture surrounds only the self-test call, so the text can be compared whole.
        testing::internal::CaptureStdout();
        const int ran = launcher_file_picker_selftest();
        const std::string out = testing::internal::GetCapturedStdout();
        return std::make_pair(ran, out);
    };
    // The bin folder is still empty at this point; the fake zenity is added further down.
    EXPECT_EQ(launcher_native_file_picker_available(), 0) << "no dialog tool";
    auto r = selftest("yes");
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.second, "[picker-selftest] native_available=0\n[picker-selftest] result=0 path=[]\n"
                        "[picker-selftest] builtin_fallback=yes\n");

    desk.tools.add("zenity", cue, 0);
    EXPECT_EQ(launcher_native_file_picker_available(), 1);
    // The cast gives the braced list a single element type; a plain nullptr beside string literals
    // would not compile.
    for (const char* inert : {static_cast<const char*>(nullptr), "", "0", "false"}) {
        r = selftest(inert);
        EXPECT_EQ(r.first, 0) << (inert ? inert : "(unset)");
        EXPECT_EQ(r.second, "");
    }
    // "no" is listed on purpose: it is not one of the values that switch the self-test off.
    for (const char* on : {"1", "yes", "no"}) {
        r = selftest(on);
        EXPECT_EQ(r.first, 1) << on;
        EXPECT_EQ(r.second, "[picker-selftest] native_available=1\n[picker-selftest] result=1 path=[" + cue +
                                "]\n[picker-selftest] builtin_fallback=no\n")
            << on;
    }
    EXPECT_EQ(desk.tools.args("zenity"), "--file-selection\n--title=Select game file\n");
    desk.tools.add("zenity", "", 1);
    // A cancelled dialog also gives result 0, but the fallback line stays "no" because it reports
    // availability, not the outcome of the pick.
    r = selftest("1");
    EXPECT_EQ(r.second, "[picker-selftest] native_available=1\n[picker-selftest] result=0 path=[]\n"
                        "[picker-selftest] builtin_fallback=no\n");
    // Unsets the variable, so tests that run later in this process do not inherit it.
    selftest(nullptr);
}
