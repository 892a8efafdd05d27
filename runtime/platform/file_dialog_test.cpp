#include "runtime/platform/file_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/bus/test/test_support.h"
#include "runtime/platform/test/fake_dialog_tools_test_util.h"

namespace fs = std::filesystem;
using FakeTools = FakeDialogTools;

namespace {

// The written \0 at the end closes the last pattern text, and the literal's own terminator after
// it is the empty text that ends the list.
const char k_filters[] = "PlayStation BIOS (*.bin)\0*.bin;*.BIN\0All Files (*.*)\0*.*\0";

}  // namespace

TEST(FileDialog, FilterListTranslated) {
    auto f = psx_dialog_parse_filter_list(k_filters);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].label, "PlayStation BIOS (*.bin)");
    EXPECT_EQ(f[0].patterns, (std::vector<std::string>{"*.bin", "*.BIN"}));
    EXPECT_EQ(f[1].patterns, (std::vector<std::string>{"*"}));
    EXPECT_TRUE(psx_dialog_parse_filter_list("").empty());
    EXPECT_TRUE(psx_dialog_parse_filter_list(nullptr).empty());
    // The written \0 and the literal's terminator together put an empty text where the patterns
    // belong, so the parser stops and drops the label.
    EXPECT_TRUE(psx_dialog_parse_filter_list("Label only\0").empty());
}

TEST(FileDialog, ZenityGetsArgumentVectorAndAnswers) {
    auto dir = halcyne_test::fresh_dir("dialog_zenity");
    fs::create_directories(dir / "bin");
    // A shell would split or expand these characters, so the path must come back byte for byte;
    // the quotes in the title below test the same for arguments. The file is created because an
    // open dialog refuses an answer that does not exist.
    fs::path bios = dir / "my bios; $(x).bin";
    std::ofstream(bios) << "x";
    FakeTools tools(dir / "bin");
    tools.add("zenity", bios.string(), 0);
    // Present only to show that it is not run: its answer names no file, so reaching it would give
    // Cancelled instead of Chosen.
    tools.add("kdialog", "/never", 0);

    std::string chosen = "before";
    auto answer = psx_dialog_open_file("Choose 'the' BIOS", psx_dialog_parse_filter_list(k_filters), &chosen);
    EXPECT_EQ(answer, PsxDialogAnswer::Chosen);
    EXPECT_EQ(chosen, bios.string());
    EXPECT_EQ(tools.args("zenity"),
              "--file-selection\n--title=Choose 'the' BIOS\n"
              "--file-filter=PlayStation BIOS (*.bin) | *.bin *.BIN\n--file-filter=All Files (*.*) | *\n");
    EXPECT_EQ(tools.args("kdialog"), "");  // never asked once zenity answered
}

TEST(FileDialog, CancelsFallbacksAndUnavailable) {
    auto dir = halcyne_test::fresh_dir("dialog_fallback");
    fs::path disc = dir / "disc.cue";
    std::ofstream(disc) << "x";
    auto filters = psx_dialog_parse_filter_list(k_filters);
    // -2 is outside the range of exit codes, which leaves 0, 1 and 255 free to mean what a tool
    // returned. Whenever kdialog is present its canned answer is the existing disc file.
    struct Case {
        const char* what;
        int zenity;  // -2: no zenity
        std::string zenity_answer;
        int kdialog;  // -2: no kdialog
        PsxDialogAnswer want;
    };
    // In the first row kdialog would have answered, yet zenity's exit code 1 must end the ask. 255
    // passes the ask on to the next tool. In the last two rows zenity exits with 0, so an unfit
    // path is a cancel and not a reason to look further.
    const Case cases[] = {
        {"zenity cancel", 1, "", 0, PsxDialogAnswer::Cancelled},
        {"zenity cannot open a display, kdialog answers", 255, "", 0, PsxDialogAnswer::Chosen},
        {"only kdialog", -2, "", 0, PsxDialogAnswer::Chosen},
        {"neither tool", -2, "", -2, PsxDialogAnswer::Unavailable},
        {"both fail", 255, "", 255, PsxDialogAnswer::Unavailable},
        {"answer names nothing", 0, (dir / "gone.bin").string(), -2, PsxDialogAnswer::Cancelled},
        {"answer is a folder", 0, dir.string(), -2, PsxDialogAnswer::Cancelled},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new directory for each case keeps the tools of earlier cases out of it.
        fs::path bin = dir / ("bin" + std::to_string(n++));
        fs::create_directories(bin);
        FakeTools tools(bin);
        if (c.zenity != -2) tools.add("zenity", c.zenity_answer, c.zenity);
        if (c.kdialog != -2) tools.add("kdialog", disc.string(), c.kdialog);
        std::string chosen = "untouched";
        EXPECT_EQ(psx_dialog_open_file("T", filters, &chosen), c.want) << c.what;
        EXPECT_EQ(chosen, c.want == PsxDialogAnswer::Chosen ? disc.string() : "untouched") << c.what;
        // Holds for the second and third rows. No start was given, so "." is expected in its
        // place, and both filters form a single argument whose inner newline makes it fill two
        // lines of the record.
        if (c.kdialog == 0 && c.want == PsxDialogAnswer::Chosen) {
            EXPECT_EQ(tools.args("kdialog"),
                      "--title\nT\n--getopenfilename\n.\n*.bin *.BIN|PlayStation BIOS (*.bin)\n*|All Files (*.*)\n")
                << c.what;
        }
    }
}

TEST(FileDialog, FolderAndSaveDialogs) {
    auto dir = halcyne_test::fresh_dir("dialog_folder_save");
    fs::create_directories(dir / "games dir");
    fs::path file = dir / "plain.txt";
    std::ofstream(file) << "x";
    // Deliberately not created: a save dialog must accept a name that does not exist yet.
    const fs::path fresh = dir / "new save.mcd";
    auto filters = psx_dialog_parse_filter_list("Memory cards\0*.mcd\0");
    struct Case {
        const char* what;
        bool save;  // else folder
        std::string answer;
        PsxDialogAnswer want;
    };
    // The same plain file is refused as a folder but accepted as a save target, and an existing
    // folder is refused as a save target.
    const Case cases[] = {
        {"folder chosen", false, (dir / "games dir").string(), PsxDialogAnswer::Chosen},
        {"folder answer names a file", false, file.string(), PsxDialogAnswer::Cancelled},
        {"folder answer names nothing", false, (dir / "gone").string(), PsxDialogAnswer::Cancelled},
        {"save under a new name", true, fresh.string(), PsxDialogAnswer::Chosen},
        {"save over a file", true, file.string(), PsxDialogAnswer::Chosen},
        {"save answer names a folder", true, dir.string(), PsxDialogAnswer::Cancelled},
    };
    int n = 0;
    for (const auto& c : cases) {
        fs::path bin = dir / ("bin" + std::to_string(n++));
        fs::create_directories(bin);
        FakeTools tools(bin);
        tools.add("zenity", c.answer, 0);
        std::string chosen = "untouched";
        const PsxDialogAnswer got = c.save ? psx_dialog_save_file("Save card", filters, &chosen)
                                           : psx_dialog_open_folder("Pick", (dir / "games dir").string(), &chosen);
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_EQ(chosen, c.want == PsxDialogAnswer::Chosen ? c.answer : "untouched") << c.what;
        // n was already raised for the current case, so 1 means the first row, a folder dialog,
        // and 4 the fourth, the first save dialog. The start folder is passed without a trailing
        // slash, and the one expected here is added for zenity.
        if (n == 1) {
            EXPECT_EQ(tools.args("zenity"),
                      "--file-selection\n--directory\n--title=Pick\n--filename=" + (dir / "games dir").string() + "/\n");
        }
        // The short save call has no start, so no --filename may appear.
        if (n == 4) {
            EXPECT_EQ(tools.args("zenity"), "--file-selection\n--save\n--title=Save card\n--file-filter=Memory cards | *.mcd\n");
        }
    }
    // kdialog's forms: the start folder (or ".") follows the request.
    fs::create_directories(dir / "kd");
    // Only kdialog is added here, so the search passes over zenity and reaches it.
    FakeTools tools(dir / "kd");
    tools.add("kdialog", (dir / "games dir").string(), 0);
    std::string chosen;
    EXPECT_EQ(psx_dialog_open_folder("Pick", "", &chosen), PsxDialogAnswer::Chosen);
    EXPECT_EQ(tools.args("kdialog"), "--title\nPick\n--getexistingdirectory\n.\n");
    // Adding the tool again replaces its answer, so one directory serves all three calls.
    tools.add("kdialog", fresh.string(), 0);
    EXPECT_EQ(psx_dialog_save_file("Save card", filters, &chosen), PsxDialogAnswer::Chosen);
    EXPECT_EQ(tools.args("kdialog"), "--title\nSave card\n--getsavefilename\n.\n*.mcd|Memory cards\n");
    // Exit code 1 is a cancel from kdialog just as it is from zenity.
    tools.add("kdialog", "", 1);
    EXPECT_EQ(psx_dialog_save_file("Save card", filters, &chosen), PsxDialogAnswer::Cancelled);
}

TEST(FileDialog, AvailableNeedsAToolAndADisplay) {
    auto dir = halcyne_test::fresh_dir("dialog_available");
    // `had` tells an unset variable from an empty one, so that the end of the test can unset it
    // again instead of leaving it empty.
    struct SavedEnv {
        const char* name;
        bool had;
        std::string value;
    } saved[] = {{"DISPLAY", false, ""}, {"WAYLAND_DISPLAY", false, ""}};
    for (auto& s : saved)
        if (const char* v = std::getenv(s.name)) s.had = true, s.value = v;
    // Null removes a variable while "" sets it to nothing; the availability check must treat both
    // as no display.
    const auto display = [](const char* x, const char* w) {
        x ? ::setenv("DISPLAY", x, 1) : ::unsetenv("DISPLAY");
        w ? ::setenv("WAYLAND_DISPLAY", w, 1) : ::unsetenv("WAYLAND_DISPLAY");
    };
    {
        FakeTools none(dir);
        display(":0", nullptr);
        EXPECT_FALSE(psx_dialog_available()) << "no tool";
        // One tool is enough, and either display variable will do: the checks below try X11 first,
        // then Wayland alone.
        none.add("kdialog", "", 0);
        EXPECT_TRUE(psx_dialog_available());
        display(nullptr, "wayland-0");
        EXPECT_TRUE(psx_dialog_available());
        display("", nullptr);
        EXPECT_FALSE(psx_dialog_available()) << "no display";
    }
    // The environment belongs to the whole process, so tests that run later would otherwise see
    // the values set here.
    for (auto& s : saved) s.had ? ::setenv(s.name, s.value.c_str(), 1) : ::unsetenv(s.name);
}

// A start proposes a file in a folder: zenity takes it as --filename and asks before replacing
// (which is all it vouches for); kdialog takes it as its start path and vouches for nothing.
TEST(FileDialog, StartFolderAndNameReachTheTools) {
    auto dir = halcyne_test::fresh_dir("dialog_start");
    const fs::path cards = dir / "my cards";
    fs::create_directories(cards);
    const fs::path existing = cards / "slot 1.mcd";
    std::ofstream(existing) << "x";
    auto filters = psx_dialog_parse_filter_list("Memory cards\0*.mcd\0");
    {
        fs::create_directories(dir / "z");
        FakeTools tools(dir / "z");
        // The tool answers with a different file from the proposed BASLUS.mcs, so the check on
        // `chosen` shows that the tool's answer is returned and not the proposal.
        tools.add("zenity", existing.string(), 0);
        std::string chosen;
        bool confirmed = false;
        EXPECT_EQ(psx_dialog_save_file("Save", filters, cards.string(), "BASLUS.mcs", true, &chosen, &confirmed),
                  PsxDialogAnswer::Chosen);
        EXPECT_EQ(chosen, existing.string());
        EXPECT_TRUE(confirmed);
        EXPECT_EQ(tools.args("zenity"), "--file-selection\n--save\n--title=Save\n--filename=" + cards.string() +
                                            "/BASLUS.mcs\n--confirm-overwrite\n--file-filter=Memory cards | *.mcd\n");
        // `confirmed` is still true from the call before, so the false expected next shows that
        // the call resets it, even though zenity could have confirmed had it been asked to. With
        // no name proposed, --filename is the folder with a slash added.
        EXPECT_EQ(psx_dialog_save_file("Save", filters, cards.string(), "", false, &chosen, &confirmed),
                  PsxDialogAnswer::Chosen);
        EXPECT_FALSE(confirmed) << "not asked to confirm";
        EXPECT_EQ(tools.args("zenity"), "--file-selection\n--save\n--title=Save\n--filename=" + cards.string() +
                                            "/\n--file-filter=Memory cards | *.mcd\n");
        // An open dialog joins folder and name with one slash, which gives exactly the path of the
        // existing file.
        EXPECT_EQ(psx_dialog_open_file("Open", filters, cards.string(), "slot 1.mcd", &chosen),
                  PsxDialogAnswer::Chosen);
        EXPECT_EQ(tools.args("zenity"), "--file-selection\n--title=Open\n--filename=" + existing.string() +
                                            "\n--file-filter=Memory cards | *.mcd\n");
    }
    {
        fs::create_directories(dir / "k");
        FakeTools tools(dir / "k");
        tools.add("kdialog", existing.string(), 0);
        std::string chosen;
        // Starts as true so that the false checked below can only come from the call.
        bool confirmed = true;
        EXPECT_EQ(psx_dialog_save_file("Save", filters, cards.string(), "a.mcs", true, &chosen, &confirmed),
                  PsxDialogAnswer::Chosen);
        EXPECT_FALSE(confirmed) << "kdialog gives no overwrite promise";
        EXPECT_EQ(tools.args("kdialog"),
                  "--title\nSave\n--getsavefilename\n" + (cards / "a.mcs").string() + "\n*.mcd|Memory cards\n");
        // Without a name kdialog gets the folder as it stands, with no slash added, unlike zenity.
        EXPECT_EQ(psx_dialog_open_file("Open", filters, cards.string(), "", &chosen), PsxDialogAnswer::Chosen);
        EXPECT_EQ(tools.args("kdialog"), "--title\nOpen\n--getopenfilename\n" + cards.string() + "\n*.mcd|Memory cards\n");
    }
    // With an error_code a failed clean-up does not throw, so it cannot fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}
