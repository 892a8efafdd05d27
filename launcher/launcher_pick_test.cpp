/*
 * Checks the pick flow against a fake native layer, temporary files and recorded callbacks, so no
 * desktop dialog is opened. The fixture installs k_pt_layer; a test sets s_pt_result,
 * s_pt_available and s_pt_answer, calls the pick functions, then reads s_pt_calls for what was
 * asked and PtAnswers for what came back. When the fake reports failure or absence, the request
 * goes on into g_picker and can be answered with builtin_picker_finish. The fake's settings and
 * the picker are global, so SetUp restores them before each fixture test.
 */
#include "launcher/launcher_pick.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/test/launcher_setup_test_util.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"

namespace fs = std::filesystem;

namespace {

// A fake desktop layer: answers every pick with `s_pt_result` and records what it was asked.
struct PtCall {
    std::string fn;
    // Null is recorded apart from the text, because the copy in title is empty for both a null and
    // an empty argument.
    bool title_null = false;
    std::string title;
    // Stays -1 for a folder call, which has no pattern list.
    int count = -1;
    bool list_null = false;
    std::vector<std::string> patterns;
    bool label_null = false;
    bool start_null = false;
    std::string start;
    size_t size = 0;
};
int s_pt_result = 1;
int s_pt_available = 1;
std::string s_pt_answer = "/games/disc.cue";
std::vector<PtCall> s_pt_calls;

// Follows the native contract: the buffer is written only for result 1, and other results are
// returned with it untouched.
int pt_write(char* buffer, size_t size) {
    if (s_pt_result == 1) {
        // The terminator needs a place too: with a size of 4096, a path of 4095 characters fits
        // and one of 4096 is reported as a cancel.
        if (s_pt_answer.size() >= size) return 0;
        std::memcpy(buffer, s_pt_answer.c_str(), s_pt_answer.size() + 1);
    }
    return s_pt_result;
}
int pt_available() { return s_pt_available; }
PtCall pt_file_call(const char* fn, const char* title, const char* const* patterns, int count, const char* label,
                    size_t size) {
    PtCall c;
    c.fn = fn;
    c.title_null = !title;
    c.title = title ? title : "";
    c.count = count;
    c.list_null = !patterns;
    for (int i = 0; patterns && i < count; ++i) c.patterns.push_back(patterns[i]);
    c.label_null = !label;
    c.size = size;
    return c;
}
int pt_file(const char* title, const char* const* patterns, int count, const char* label, char* buffer, size_t size) {
    s_pt_calls.push_back(pt_file_call("open", title, patterns, count, label, size));
    return pt_write(buffer, size);
}
int pt_save(const char* title, const char* const* patterns, int count, const char* label, char* buffer, size_t size) {
    s_pt_calls.push_back(pt_file_call("save", title, patterns, count, label, size));
    return pt_write(buffer, size);
}
int pt_folder(const char* title, const char* start, char* buffer, size_t size) {
    PtCall c;
    c.fn = "folder";
    c.title_null = !title;
    c.title = title ? title : "";
    c.start_null = !start;
    c.start = start ? start : "";
    c.size = size;
    s_pt_calls.push_back(c);
    return pt_write(buffer, size);
}
// The order must follow the fields of PickNativeLayer; pt_file and pt_save have the same
// signature, so swapping them would still compile.
constexpr PickNativeLayer k_pt_layer = {pt_available, pt_file, pt_save, pt_folder};

struct PickFixture : ::testing::Test {
    void SetUp() override {
        ui_pick_set_native_layer(&k_pt_layer);
        // The recorded calls and settings outlive a test, so each one starts from a layer that is
        // present and chooses /games/disc.cue.
        s_pt_calls.clear();
        s_pt_result = 1;
        s_pt_available = 1;
        s_pt_answer = "/games/disc.cue";
        g_native_picker_failed = false;
        builtin_picker_finish(nullptr);
        old_cwd = fs::current_path();
        dir = halcyne_test::fresh_dir("pick");
        // Only these two variables are put back afterwards; a test that changes another must have
        // it saved here first.
        save_env("HOME");
        save_env("RECOMP_APPIMAGE_PATH");
    }
    void TearDown() override {
        // Runs after the test body has returned, so a callback that captures locals of the test
        // must have been answered by then; this call would otherwise run it on objects that are
        // gone.
        builtin_picker_finish(nullptr);
        ui_pick_set_native_layer(nullptr);
        g_native_picker_failed = false;
        // A test may have moved into dir, so the old folder is restored before dir is removed.
        fs::current_path(old_cwd);
        for (auto& [name, value] : saved)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        psx_env_reset_for_tests();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void save_env(const char* name) {
        // Copied at once, because a later setenv may invalidate the pointer getenv returned.
        const char* v = std::getenv(name);
        saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    // Pairs each change with psx_env_reset_for_tests, so tests go through here instead of calling
    // setenv themselves.
    static void set_env(const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
        psx_env_reset_for_tests();
    }
    // Creates missing parent folders too, so a name such as discs/Game.cue works in a fresh dir.
    fs::path touch(const std::string& name) {
        const fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        return p;
    }
    fs::path old_cwd, dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

struct PtAnswers {
    int calls = 0;
    std::vector<std::optional<std::string>> paths;
    PickCallback callback() {
        // Holds this, so the object must stay in place until the answer has come. The path is
        // copied because a native answer points to a buffer the next pick overwrites.
        return [this](const char* p) {
            ++calls;
            paths.push_back(p ? std::optional<std::string>(p) : std::nullopt);
        };
    }
};

TEST_F(PickFixture, NativeAnswersReachTheCallbackOnceAndFailureFallsBackToTheBuiltInPicker) {
    struct Case {
        int result;
        bool expect_path;
        bool expect_builtin;
    };
    // Results 1 and 0 end in the callback; -1 and 7 both fall back, which shows that failure is
    // any other value and not just a negative one.
    for (const Case& c : {Case{1, true, false}, Case{0, false, false}, Case{-1, false, true}, Case{7, false, true}}) {
        SCOPED_TRACE(c.result);
        s_pt_result = c.result;
        g_native_picker_failed = false;
        PtAnswers answers;
        PickRequest r;
        r.title = "Select BIOS file";
        r.filters = {"*.bin", "*.rom"};
        r.filter_label = "BIOS image (.bin .rom)";
        r.start_path = dir.string();
        r.embedded = true;
        r.on_pick = answers.callback();
        ui_pick(nullptr, std::move(r));
        if (!c.expect_builtin) {
            EXPECT_FALSE(g_native_picker_failed);
            EXPECT_FALSE(g_picker.open);
            ASSERT_EQ(answers.calls, 1);
            EXPECT_EQ(answers.paths[0].has_value(), c.expect_path);
            if (c.expect_path) {
                EXPECT_EQ(*answers.paths[0], "/games/disc.cue");
            }
            continue;
        }
        // The same request, now answered by the built-in picker.
        EXPECT_TRUE(g_native_picker_failed);
        // The callback has moved into g_picker and still waits; it runs once, when
        // builtin_picker_finish is called below.
        EXPECT_EQ(answers.calls, 0);
        ASSERT_TRUE(g_picker.open);
        EXPECT_TRUE(g_picker.embedded);
        EXPECT_STREQ(g_picker.title, "Select BIOS file");
        EXPECT_EQ(g_picker.filters, (std::vector<std::string>{"*.bin", "*.rom"}));
        EXPECT_EQ(g_picker.filter_label, "BIOS image (.bin .rom)");
        EXPECT_EQ(fs::path(g_picker.dir), dir);
        builtin_picker_finish("/x/bios.bin");
        ASSERT_EQ(answers.calls, 1);
        EXPECT_EQ(*answers.paths[0], "/x/bios.bin");
    }
}

TEST_F(PickFixture, NativeLayerIsAskedByKindWithEmptyTextsAsNone) {
    ui_pick_file(nullptr, nullptr, {}, nullptr, nullptr);  // an empty callback is fine
    ui_pick_file(nullptr, "Select memory card image", {"*.mcd", "*.mcr"}, "Memory card", nullptr);
    PickRequest save;
    save.kind = PickKind::save_file;
    save.filters = {"*.mcd"};
    // The native save dialog takes no start path, so this one goes nowhere; the last folder
    // request below does pass its start on.
    save.start_path = "/ignored";
    ui_pick(nullptr, std::move(save));
    ui_pick_folder(nullptr, "Select folder", nullptr);
    PickRequest folder_in;
    folder_in.kind = PickKind::folder;
    folder_in.start_path = "/start";
    ui_pick(nullptr, std::move(folder_in));

    ASSERT_EQ(s_pt_calls.size(), 5u);
    EXPECT_EQ(s_pt_calls[0].fn, "open");
    EXPECT_TRUE(s_pt_calls[0].title_null);
    EXPECT_TRUE(s_pt_calls[0].list_null);
    EXPECT_EQ(s_pt_calls[0].count, 0);
    EXPECT_TRUE(s_pt_calls[0].label_null);
    EXPECT_EQ(s_pt_calls[0].size, k_pick_buf_size);
    EXPECT_EQ(s_pt_calls[1].title, "Select memory card image");
    EXPECT_EQ(s_pt_calls[1].patterns, (std::vector<std::string>{"*.mcd", "*.mcr"}));
    EXPECT_FALSE(s_pt_calls[1].label_null);
    EXPECT_EQ(s_pt_calls[2].fn, "save");
    EXPECT_EQ(s_pt_calls[2].count, 1);
    EXPECT_EQ(s_pt_calls[3].fn, "folder");
    EXPECT_TRUE(s_pt_calls[3].start_null);
    EXPECT_EQ(s_pt_calls[4].start, "/start");
    EXPECT_FALSE(g_picker.open);
}

TEST_F(PickFixture, LongNativePathArrivesWholeAndAnOversizedOneIsACancel) {
    PtAnswers answers;
    s_pt_answer = "/" + std::string(599, 'a');
    ui_pick_file(nullptr, "t", {}, nullptr, answers.callback());
    // One slash and 4096 letters are 4097 characters, so pt_write returns 0 and the callback gets
    // null.
    s_pt_answer = "/" + std::string(k_pick_buf_size, 'b');
    ui_pick_file(nullptr, "t", {}, nullptr, answers.callback());
    ASSERT_EQ(answers.calls, 2);
    ASSERT_TRUE(answers.paths[0]);
    EXPECT_EQ(answers.paths[0]->size(), 600u);
    EXPECT_FALSE(answers.paths[1]);
}

TEST_F(PickFixture, UnavailableDesktopGoesStraightToTheBuiltInPickerWithoutMarkingAFailure) {
    // With this, ui_pick skips the whole native branch, so no dialog is called and the failure
    // flag, set only inside that branch, stays false.
    s_pt_available = 0;
    ui_pick_folder(nullptr, "Select folder", nullptr);
    EXPECT_TRUE(s_pt_calls.empty());
    EXPECT_TRUE(g_picker.open);
    EXPECT_FALSE(g_native_picker_failed);
    EXPECT_EQ(g_picker.kind, PickKind::folder);
}

TEST_F(PickFixture, BuiltInPickerStartFolderAndName) {
    const fs::path disc = touch("discs/Game.cue");
    const fs::path media = touch("media/Other.bin");
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "cwd");
    fs::current_path(dir / "cwd");
    auto model = std::make_unique<LauncherModel>();
    // Zeroed bytes read as empty text, so media_path, filled next, is the only start the model
    // offers.
    std::memset(model.get(), 0, sizeof *model);
    safe_copy(model->media_path, media.c_str());
    // The bundle's folder ranks above HOME and would hide the home cases below.
    set_env("RECOMP_APPIMAGE_PATH", nullptr);
    set_env("HOME", (dir / "home").c_str());

    struct Case {
        const char* what;
        PickKind kind;
        std::string start;
        bool with_model;
        const char* home;  // null: unset
        fs::path want_dir;
        std::string want_name;
    };
    // The cases cover the search order of pk_start. In the home missing case, pk_start returns the
    // absent HOME, the folder check in open_builtin_picker fails and the current folder is used; a
    // missing start with a model goes to the media folder instead.
    const Case cases[] = {
        {"file start", PickKind::open_file, disc.string(), true, "h", dir / "discs", disc.string()},
        {"a folder request opens in the file's folder, naming nothing", PickKind::folder, disc.string(), true, "h",
         dir / "discs", ""},
        {"folder start", PickKind::save_file, (dir / "discs").string(), true, "h", dir / "discs", ""},
        {"the disc image last set", PickKind::open_file, "", true, "h", dir / "media", media.string()},
        {"a missing start is passed over", PickKind::open_file, (dir / "nope.cue").string(), true, "h", dir / "media",
         media.string()},
        {"a missing start without a model", PickKind::open_file, (dir / "nope.cue").string(), false, "h", dir / "home", ""},
        {"home", PickKind::open_file, "", false, "h", dir / "home", ""},
        {"home missing", PickKind::open_file, "", false, "missing", dir / "cwd", ""},
        {"home unset", PickKind::open_file, "", false, nullptr, dir / "cwd", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The text h stands for the home folder created above; any other text gives a folder that
        // does not exist.
        if (!c.home)
            set_env("HOME", nullptr);
        else
            set_env("HOME", std::string(c.home) == "h" ? (dir / "home").c_str() : (dir / "missing").c_str());
        PickRequest r;
        r.kind = c.kind;
        r.start_path = c.start;
        open_builtin_picker(c.with_model ? model.get() : nullptr, std::move(r));
        ASSERT_TRUE(g_picker.open);
        EXPECT_TRUE(g_picker.focus_name);
        EXPECT_EQ(fs::path(g_picker.dir), c.want_dir);
        EXPECT_EQ(std::string(g_picker.name), c.want_name);
    }
    // A mod package asked for while a disc is loaded: the disc's folder with the disc in the name
    // field, whatever the patterns (confirming a file they do not admit is refused there).
    for (const char* pattern : {"*.psxmod", "*.BIN"}) {
        SCOPED_TRACE(pattern);
        PickRequest r;
        r.kind = PickKind::open_file;
        r.filters = {pattern};
        open_builtin_picker(model.get(), std::move(r));
        EXPECT_EQ(fs::path(g_picker.dir), dir / "media");
        EXPECT_EQ(std::string(g_picker.name), media.string());
    }
    // The bundle's folder comes before HOME; one whose folder is gone is passed over for HOME.
    set_env("HOME", (dir / "home").c_str());
    // The bundle file itself is never created: only its parent folder is looked at.
    set_env("RECOMP_APPIMAGE_PATH", (dir / "discs" / "Game.AppImage").c_str());
    open_builtin_picker(nullptr, PickRequest{});
    EXPECT_EQ(fs::path(g_picker.dir), dir / "discs");
    set_env("RECOMP_APPIMAGE_PATH", (dir / "gone" / "Game.AppImage").c_str());
    open_builtin_picker(nullptr, PickRequest{});
    EXPECT_EQ(fs::path(g_picker.dir), dir / "home");
    set_env("RECOMP_APPIMAGE_PATH", nullptr);
}

TEST_F(PickFixture, BuiltInPickerTitleDefaultsAndCut) {
    const std::pair<PickKind, const char*> defaults[] = {
        {PickKind::open_file, "Select file"}, {PickKind::save_file, "Save file"}, {PickKind::folder, "Select folder"}};
    for (const auto& [kind, title] : defaults) {
        PickRequest r;
        r.kind = kind;
        open_builtin_picker(nullptr, std::move(r));
        EXPECT_STREQ(g_picker.title, title);
    }
    PickRequest r;
    // The title field holds 96 bytes, so 200 letters are cut to 95 and the terminator.
    r.title = std::string(200, 't');
    open_builtin_picker(nullptr, std::move(r));
    EXPECT_EQ(std::strlen(g_picker.title), 95u);
    builtin_picker_finish(nullptr);
    EXPECT_FALSE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Select file");
}

TEST_F(PickFixture, MatchingOfPatterns) {
    struct Case {
        std::vector<std::string> patterns;
        const char* path;
        bool admitted;
    };
    // A leading asterisk compares only the end of the name: *cue takes the last three letters of
    // rescue. A pattern such as disc*.cue has no leading asterisk, so it is compared whole and
    // does not equal disc1.cue. Folder names do not count, which is why /d.cue/readme is refused.
    const Case cases[] = {
        {{"*.cue", "*.bin"}, "/d/DISC.Cue", true},
        {{"*.cue", "*.bin"}, "/d/Track 01.BIN", true},
        {{"*.cue", "*.bin"}, "/d/disc.cue.txt", false},
        {{"*.cue", "*.bin"}, "/d.cue/readme", false},
        {{"*cue"}, "/d/rescue", true},
        {{"*"}, "/d/README", true},
        {{"*.*"}, "/d/README", true},
        {{""}, "/d/README", true},
        {{}, "/d/README", true},
        {{"disc.cue"}, "/d/DISC.CUE", true},
        {{"d?sc.cue"}, "/d/disc.cue", false},
        {{"disc*.cue"}, "/d/disc1.cue", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PickRequest r;
        r.filters = c.patterns;
        // The matcher reads the patterns from g_picker, so a picker has to be opened before it is
        // asked.
        open_builtin_picker(nullptr, std::move(r));
        EXPECT_EQ(builtin_picker_matches(c.path), c.admitted);
    }
}

TEST(PickEntryOrder, FoldersFirstThenFoldedNames) {
    // The last name starts with byte 0xC3, which is 195 unsigned and sorts after b at 98; read as
    // signed it would be -61 and come first.
    std::vector<PickerEntry> entries = {{"/d/b", false}, {"/d/A", false},  {"/d/z", true},
                                        {"/d/Y", true},  {"/d/ab", false}, {"/d/\xc3\xa9", false}};
    std::sort(entries.begin(), entries.end(), picker_entry_less);
    std::vector<std::string> names;
    for (const PickerEntry& e : entries) names.push_back(fs::path(e.path).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"Y", "z", "A", "ab", "b", "\xc3\xa9"}));
    // Parent folders are ignored and the folded names are equal, so neither entry is less than the
    // other, as std::sort requires.
    EXPECT_FALSE(picker_entry_less({"/d/Game", false}, {"/e/GAME", false}));
    EXPECT_FALSE(picker_entry_less({"/e/GAME", false}, {"/d/Game", false}));
}

TEST_F(PickFixture, ReopeningDropsTheFirstCallbackAndACallbackMayReopen) {
    PtAnswers first, second, third;
    PickRequest a;
    a.on_pick = first.callback();
    open_builtin_picker(nullptr, std::move(a));
    PickRequest b;
    b.title = "Disc 2";
    // Runs while builtin_picker_finish is still on the stack; that works because the callback has
    // already been moved out of g_picker, so opening the next picker does not destroy the running
    // function.
    b.on_pick = [&](const char* p) {
        second.callback()(p);
        PickRequest c;
        c.title = "Disc 3";
        c.on_pick = third.callback();
        open_builtin_picker(nullptr, std::move(c));
    };
    open_builtin_picker(nullptr, std::move(b));
    builtin_picker_finish("/d/disc2.cue");
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Disc 3");
    builtin_picker_finish(nullptr);
    ASSERT_EQ(third.calls, 1);
    EXPECT_FALSE(third.paths[0]);
    EXPECT_FALSE(g_picker.open);
}

// The mod system's side of a resource pick.
int s_pt_set_path_result = 1;
// Filled on each provider call; an empty text after a clear proves that the provider was not
// asked.
std::string s_pt_set_path_args;
const char* s_pt_error = "";
int pt_set_path(void*, const char* package, const char* feature, const char* resource, const char* path) {
    s_pt_set_path_args = std::string(package) + "|" + feature + "|" + resource + "|" + path;
    return s_pt_set_path_result;
}
const char* pt_error(void*) { return s_pt_error; }

TEST_F(PickFixture, ModResourceAnswers) {
    auto model = std::make_unique<LauncherModel>();
    std::memset(model.get(), 0, sizeof *model);
    RecompLauncherCModProvider provider{};
    provider.feature_resource_set_path = pt_set_path;
    provider.error = pt_error;
    model->mod_provider = &provider;
    struct Done {
        int calls = 0;
        // Starts true, so a false seen later was written by the callback.
        bool accepted = true;
        bool null_path = false;
    };
    auto make = [&](bool import, Done& d) {
        return mod_resource_pick_callback(model.get(), &provider, "pkg", "feat", "music", "Soundtrack", import,
                                          [&d](const char* p, bool ok) {
                                              ++d.calls;
                                              d.accepted = ok;
                                              d.null_path = !p;
                                          });
    };
    {
        Done d;
        make(false, d)("/m/ost");
        EXPECT_EQ(s_pt_set_path_args, "pkg|feat|music|/m/ost");
        EXPECT_STREQ(model->mod_status_text, "Soundtrack verified. Changes apply on PLAY.");
        EXPECT_EQ(d.calls, 1);
        EXPECT_TRUE(d.accepted);
    }
    // With a refusal the status line shows the provider's text, or a general message when that
    // text is empty.
    for (const char* error : {"Folder has no tracks.", ""}) {
        Done d;
        s_pt_set_path_result = 0;
        s_pt_error = error;
        make(false, d)("/m/empty");
        EXPECT_STREQ(model->mod_status_text, error[0] ? error : "The mod operation failed.");
        EXPECT_EQ(d.calls, 1);
        EXPECT_FALSE(d.accepted);
    }
    {
        Done d;
        // Cleared so that the check below, and the one in the import block, show that no further
        // provider call was made.
        s_pt_set_path_args.clear();
        make(false, d)(nullptr);
        EXPECT_TRUE(s_pt_set_path_args.empty());
        EXPECT_EQ(d.calls, 1);
        EXPECT_TRUE(d.null_path);
        EXPECT_FALSE(d.accepted);
    }
    {
        // Import mode hands the path to the job (none starts here: the host gave no import) and
        // never reports acceptance.
        Done d;
        // With the provider set to accept again, the false below can only come from the import
        // branch.
        s_pt_set_path_result = 1;
        make(true, d)("/m/ost");
        EXPECT_TRUE(s_pt_set_path_args.empty());
        EXPECT_EQ(d.calls, 1);
        EXPECT_FALSE(d.accepted);
        EXPECT_FALSE(d.null_path);
    }
    // An empty `done` is fine.
    mod_resource_pick_callback(model.get(), &provider, "p", "f", "r", "L", false, nullptr)("/m/x");
}

}  // namespace

namespace {

TEST_F(PickFixture, FailedDesktopDiscRequestIsAnsweredByTheBuiltInPickerIntoTheModel) {
    auto m = launcher_test_model("Pick Game");
    const fs::path disc = touch("Dummy Disc.cue");
    s_pt_result = -1;

    PickRequest r;
    r.title = "Select Disc";
    r.filters = {"*.cue", "*.bin"};
    r.on_pick = rom_pick_callback(m.get());
    ui_pick(m.get(), std::move(r));
    ASSERT_TRUE(g_picker.open);
    EXPECT_TRUE(g_native_picker_failed);
    EXPECT_TRUE(builtin_picker_matches(disc.c_str()));
    // The path belongs to the test and not to g_picker, so it survives the reset inside the call
    // and reaches the model.
    builtin_picker_finish(disc.c_str());
    EXPECT_STREQ(m->media_path, disc.c_str());

    // Cancels leave the model alone.
    const std::string bios_before = m->bios_path;
    // Called directly, with no picker in between: null stops each callback before it touches the
    // model.
    bios_pick_callback(m.get())(nullptr);
    rom_pick_callback(m.get())(nullptr);
    disc_slot_pick_callback(m.get(), 0)(nullptr);
    EXPECT_STREQ(m->media_path, disc.c_str());
    EXPECT_EQ(m->bios_path, bios_before);
}

}  // namespace
