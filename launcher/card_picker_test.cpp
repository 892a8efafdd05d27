#include "launcher/card_picker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runtime/bus/test/test_support.h"
#include "runtime/platform/test/fake_dialog_tools_test_util.h"

namespace fs = std::filesystem;

namespace {

// The dialog stand-in: remembers what it was asked and answers with `s_cpt_answer`.
cardpicker::DialogAsk s_cpt_ask;
cardpicker::DialogAnswer s_cpt_answer;
int s_cpt_calls = 0;

cardpicker::DialogAnswer cpt_dialog(const cardpicker::DialogAsk& ask) {
    s_cpt_ask = ask;
    ++s_cpt_calls;
    return s_cpt_answer;
}

// Unconfirmed unless the caller says otherwise, which is the state that makes an existing save
// target be refused.
cardpicker::DialogAnswer cpt_chosen(const fs::path& path, bool confirmed = false) {
    cardpicker::DialogAnswer a;
    a.status = cardpicker::DialogStatus::chosen;
    a.path = path;
    a.overwrite_confirmed = confirmed;
    return a;
}

}  // namespace

// Each kind's title, filter, existence and overwrite rules; a kind outside the four opens a card.
TEST(CardPicker, KindsAskForTheirDialogs) {
    struct Case {
        // Held as an int so that the table can carry 7 and -1, values outside the enum's names;
        // the cast happens at the call.
        int kind;
        const char* title;
        const char* first_filter;
        size_t patterns;
        bool must_exist, confirm_overwrite;
    };
    const Case cases[] = {
        {0, "Open Card", "PS1 memory cards", 4, true, false},
        {1, "Save Card As", "PS1 memory cards", 4, false, true},
        {2, "Export PS1 save", "PS1 single saves", 1, false, true},
        {3, "Import PS1 save", "PS1 single saves", 1, true, false},
        {7, "Open Card", "PS1 memory cards", 4, true, false},
        {-1, "Open Card", "PS1 memory cards", 4, true, false},
    };
    for (const Case& c : cases) {
        // Cancels every case, so the result must stay empty and only the recorded question differs
        // between kinds.
        s_cpt_answer = cardpicker::DialogAnswer{};
        const cardpicker::Result r =
            cardpicker::choose({static_cast<cardpicker::Kind>(c.kind), "/nowhere/x"}, cpt_dialog);
        EXPECT_TRUE(r.path.empty() && r.error.empty()) << "a cancel changes nothing";
        EXPECT_EQ(s_cpt_ask.title, c.title) << c.kind;
        // Stops the test here on a wrong count, because the checks below index both filters.
        ASSERT_EQ(s_cpt_ask.filters.size(), 2u) << c.kind;
        EXPECT_EQ(s_cpt_ask.filters[0].label, c.first_filter) << c.kind;
        EXPECT_EQ(s_cpt_ask.filters[0].patterns.size(), c.patterns) << c.kind;
        EXPECT_EQ(s_cpt_ask.filters[1].label, "All files");
        EXPECT_EQ(s_cpt_ask.filters[1].patterns, std::vector<std::string>{"*"});
        EXPECT_EQ(s_cpt_ask.must_exist, c.must_exist) << c.kind;
        EXPECT_EQ(s_cpt_ask.confirm_overwrite, c.confirm_overwrite) << c.kind;
    }
    // The record still holds the last case, kind -1, so this compares the full pattern list of the
    // card filter as reached through the fallback.
    EXPECT_EQ(s_cpt_ask.filters[0].patterns, (std::vector<std::string>{"*.mcd", "*.mcr", "*.mc", "*.srm"}));
}

// A start that is a folder opens there with no name; any other start proposes its file name in
// its parent folder.
TEST(CardPicker, StartFolderAndName) {
    const fs::path dir = halcyne_test::fresh_dir("card_picker_start");
    struct Case {
        fs::path start, folder;
        std::string name;
    };
    // Only the first start exists as a folder. The "not yet" folder is missing on disk and is
    // still proposed, since the parent comes from the path's text. The 4100 character name exceeds
    // the limit of 4095, so the name is dropped while the folder is kept.
    const Case cases[] = {
        {dir, dir, ""},
        {dir / "card.mcd", dir, "card.mcd"},
        {dir / "not yet" / "BASLUS.mcs", dir / "not yet", "BASLUS.mcs"},
        {"", "", ""},
        {dir / std::string(4100, 'x'), dir, ""},
    };
    for (const Case& c : cases) {
        cardpicker::choose({cardpicker::export_save, c.start}, cpt_dialog);
        EXPECT_EQ(s_cpt_ask.start_folder, c.folder) << c.start;
        EXPECT_EQ(s_cpt_ask.start_name, c.name) << c.start;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// What the dialog answers becomes the result: the path (with the default extension only for a
// saved name without one), a notice for no dialog or a failure, and a refusal of an existing
// save target the dialog did not confirm.
TEST(CardPicker, AnswersBecomeResults) {
    const fs::path dir = halcyne_test::fresh_dir("card_picker_answers");
    // These files must exist before the cases run. "old.mcs" is picked by its full name,
    // "old_ext.mcs" is met only once ".mcs" has been added to "old_ext", and "card" has no
    // extension, to show that opening adds none.
    std::ofstream(dir / "old.mcs") << "x";
    std::ofstream(dir / "old_ext.mcs") << "x";
    std::ofstream(dir / "card") << "x";
    const std::string refused = "That file already exists and replacing it was not confirmed. No card was changed.";
    struct Case {
        const char* what;
        cardpicker::Kind kind;
        cardpicker::DialogAnswer answer;
        fs::path path;
        std::string error;
    };
    cardpicker::DialogAnswer unavailable, failed;
    unavailable.status = cardpicker::DialogStatus::unavailable;
    failed.status = cardpicker::DialogStatus::failed;
    failed.code = 7;
    // In the "old_ext" case the dialog did confirm, but for "old_ext"; the final path is
    // "old_ext.mcs", a name it never asked about, so the confirmation does not count and the save
    // is refused.
    const Case cases[] = {
        {"new name without extension", cardpicker::export_save, cpt_chosen(dir / "new"), dir / "new.mcs", ""},
        {"own extension kept", cardpicker::export_save, cpt_chosen(dir / "new.bin"), dir / "new.bin", ""},
        {"card gets .mcd", cardpicker::save_card_as, cpt_chosen(dir / "fresh"), dir / "fresh.mcd", ""},
        {"open keeps the name", cardpicker::open_card, cpt_chosen(dir / "card"), dir / "card", ""},
        {"existing, confirmed", cardpicker::export_save, cpt_chosen(dir / "old.mcs", true), dir / "old.mcs", ""},
        {"existing, not confirmed", cardpicker::export_save, cpt_chosen(dir / "old.mcs"), "", refused},
        {"extension added names an existing file", cardpicker::export_save, cpt_chosen(dir / "old_ext", true), "",
         refused},
        {"no dialog here", cardpicker::import_save, unavailable, "",
         "No file dialog is available here. No card was changed."},
        {"dialog failure", cardpicker::open_card, failed, "", "The file dialog failed (code 7). No card was changed."},
    };
    for (const Case& c : cases) {
        s_cpt_answer = c.answer;
        // The start is the same folder each time and has no influence on the result, which depends
        // on the kind and the answer alone.
        const cardpicker::Result r = cardpicker::choose({c.kind, dir}, cpt_dialog);
        EXPECT_EQ(r.path, c.path) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Without a dialog function the desktop's dialog runs: a stand-in zenity first on PATH is asked
// with the start and answers the export target.
TEST(CardPicker, DesktopDialogThroughZenity) {
    const fs::path dir = halcyne_test::fresh_dir("card_picker_zenity");
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "cards");
    FakeDialogTools tools(dir / "bin");
    // The picked name has no extension, so the result is expected as "picked.mcs". No such file
    // exists, so the overwrite refusal does not come into play.
    tools.add("zenity", (dir / "cards" / "picked").string(), 0);
    const cardpicker::Result r = cardpicker::choose({cardpicker::export_save, dir / "cards" / "BASLUS.mcs"}, nullptr);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.path, dir / "cards" / "picked.mcs");
    // The whole argument list is compared as one text, so the order counts too: the save flag, the
    // title, the start path, the overwrite flag, then the filters with the preselected one first.
    EXPECT_EQ(tools.args("zenity"), "--file-selection\n--save\n--title=Export PS1 save\n--filename=" +
                                        (dir / "cards" / "BASLUS.mcs").string() +
                                        "\n--confirm-overwrite\n--file-filter=PS1 single saves | *.mcs\n"
                                        "--file-filter=All files | *\n");
    // No tool is added to this second set, so choose has to end in the notice instead of a path.
    FakeDialogTools none(dir / "cards");
    const cardpicker::Result missing = cardpicker::choose({cardpicker::open_card, dir}, nullptr);
    EXPECT_EQ(missing.error, "No file dialog is available here. No card was changed.");
    // Cleanup uses the overload that does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}
