/*
 * Drives the pad profile store through its public functions against real files, checking both what
 * the getters answer and the exact text left in input.ini. Tests work through a PadFixture, which
 * gives them a fresh folder and empties the stores before and after, because stores outlive a
 * single call and would carry profiles from one test into the next. A file written by hand must be
 * in place before the first store call, since that call loads it. Changes reach the file within
 * the call that makes them, so the text can be read straight afterwards.
 */
#include "launcher/launcher_pad_binds.h"

#include <SDL_gamecontroller.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/bus/test/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string pb_read_file(const fs::path& p) {
    const auto bytes = halcyne_test::read_bytes(p);
    return std::string(bytes.begin(), bytes.end());
}

// Binary mode keeps "\n" from becoming "\r\n" on Windows, which would break the byte comparisons.
// The temporary stream closes at the end of the statement, so the text is on disk before the store
// loads it.
void pb_put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct PadFixture {
    PadFixture() : dir(halcyne_test::fresh_dir("pad")), path((dir / "input.ini").string()) {
        rui_pad_binds_forget_for_tests();
    }
    ~PadFixture() {
        rui_pad_binds_forget_for_tests();
        // The error_code overload reports a failed removal without throwing, which matters in a
        // destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Room for 31 characters and the terminator; the longest labels expected here, such as
    // "rightshoulder", have 13.
    std::string label(const char* guid, int control) {
        char out[32];
        rui_psx_pad_binds_label(p(), guid, control, out, sizeof out);
        return out;
    }
    const char* p() const { return path.c_str(); }
    // Must stay declared before path: members are initialised in declaration order, and path is
    // built from dir.
    fs::path dir;
    std::string path;
};

const char k_guid[] = "030000005e0400008e02000014010000";
// Has letters among its digits, so that a section written in capitals can show the lower-casing.
const char k_guid2[] = "0300000054040000cc09000011810000";

const char k_new_header[] =
    "; Halcyne input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";
// The same once rewritten: its lines are foreign to the store, copied without the blank ones.
const char k_kept_header[] =
    "; Halcyne input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

// The order of the lines is the control numbering the tests use: up is 0, triangle 4, circle 5,
// cross 6, square 7 and rs_right 23. Keys are padded to nine characters before " = ", so "up" is
// followed by eight spaces in all.
std::string pb_map_lines(const char* cross) {
    return std::string(
               "up        = dpup\n"
               "down      = dpdown\n"
               "left      = dpleft\n"
               "right     = dpright\n"
               "triangle  = y\n"
               "circle    = b\n"
               "cross     = ") +
           cross +
           "\n"
           "square    = x\n"
           "l1        = leftshoulder\n"
           "l2        = lefttrigger\n"
           "r1        = rightshoulder\n"
           "r2        = righttrigger\n"
           "l3        = leftstick\n"
           "r3        = rightstick\n"
           "start     = start\n"
           "select    = back\n"
           "ls_up     = lefty-\n"
           "ls_down   = lefty+\n"
           "ls_left   = leftx-\n"
           "ls_right  = leftx+\n"
           "rs_up     = righty-\n"
           "rs_down   = righty+\n"
           "rs_left   = rightx-\n"
           "rs_right  = rightx+\n"
           "\n";
}

TEST(LauncherPadBinds, NewFileAndAxisProfileByteForByte) {
    PadFixture f;
    // Asking for the count is enough to load the store, and loading from a missing file creates
    // it.
    EXPECT_EQ(rui_psx_pad_binds_known_count(f.p()), 0);
    EXPECT_EQ(pb_read_file(f.path), std::string(k_new_header) + "[mapping]\n" + pb_map_lines("a"));

    // Binding one control creates the whole profile: the other 23 lines are copied from the base
    // mapping and the deadzone starts at 10. No name is known for this pad, so no [gamepads]
    // section appears.
    rui_psx_pad_binds_set(f.p(), k_guid, 6, 2, SDL_CONTROLLER_AXIS_LEFTY, -1);
    EXPECT_EQ(pb_read_file(f.path), std::string(k_kept_header) + "[mapping]\n" + pb_map_lines("a") + "[mapping." +
                                        k_guid + "]\ndeadzone  = 10\nname_custom = 0\n" + pb_map_lines("lefty-"));
    EXPECT_EQ(f.label(k_guid, 6), "lefty-");

    rui_psx_pad_binds_set(f.p(), k_guid, 6, 1, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0);
    EXPECT_EQ(f.label(k_guid, 6), "rightshoulder");
    rui_psx_pad_binds_set(f.p(), k_guid, 6, 1, 99, 0);  // no such button
    EXPECT_EQ(f.label(k_guid, 6), "a") << "an empty entry shows the base mapping";
    // Controls run from 0 to 23, so 24 is the first number out of range.
    rui_psx_pad_binds_set(f.p(), k_guid, 24, 1, 0, 0);  // no such control: nothing
    rui_psx_pad_binds_reset(f.p(), k_guid);
    EXPECT_EQ(f.label(k_guid, 6), "a");

    // Reread from the file, the store gives the same.
    rui_psx_pad_binds_set(f.p(), k_guid, 7, 2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
    // Taken after the last change, so any difference found later comes from the reload alone.
    const std::string before = pb_read_file(f.path);
    // Only init forces a reload here; a getter with the same path would answer from the store
    // already in memory.
    rui_psx_pad_binds_init(f.p());
    EXPECT_EQ(f.label(k_guid, 7), "righttrigger+");
    EXPECT_EQ(rui_psx_pad_binds_deadzone(f.p(), k_guid), 10);
    EXPECT_EQ(pb_read_file(f.path), before) << "a current file is not rewritten on loading";
}

TEST(LauncherPadBinds, FileWithoutStickLinesIsRewritten) {
    // A stick line is one that begins with "ls_" or "rs_" as written: keys in capitals are read,
    // but the file is rewritten with its stick lines as the store writes them.
    for (const char* text : {"[mapping]\ncross = b\n", "[mapping]\ncross = b\nLS_UP = lefty-\n"}) {
        SCOPED_TRACE(text);
        PadFixture f;
        pb_put(f.path, text);
        // This call loads the file and rewrites it, so it has to come before the file is read
        // back.
        EXPECT_EQ(f.label("", 6), "b");
        EXPECT_EQ(pb_read_file(f.path), std::string(k_new_header) + "[mapping]\n" + pb_map_lines("b"));
    }
}

// Up goes back to "dpup" only when it holds down's default while down holds it too, so that one
// source would drive both directions. With down moved to "a", up may keep "dpdown".
TEST(LauncherPadBinds, DpadHeal) {
    struct Case {
        const char* what;
        const char* up;
        const char* down;
        const char* up_after;
        bool rewritten;
    };
    const Case cases[] = {
        {"up on down's default while down has it", "dpdown", "dpdown", "dpup", true},
        {"down moved elsewhere", "dpdown", "a", "dpdown", false},
        {"up on a face button", "a", "dpdown", "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PadFixture f;
        // The ls_up line is needed: without a stick line the file would be rewritten anyway, and
        // the comparison below would not show what the heal did.
        const std::string text = std::string("[mapping]\nup = ") + c.up + "\ndown = " + c.down + "\nls_up = lefty-\n";
        pb_put(f.path, text);
        EXPECT_EQ(f.label("", 0), c.up_after);
        EXPECT_EQ(pb_read_file(f.path) != text, c.rewritten);
    }
}

TEST(LauncherPadBinds, ValuesListsAndNone) {
    PadFixture f;
    // Of the list "A, B" only the first source is kept, in lower case. "None" and "disabled" both
    // leave the entry empty.
    pb_put(f.path, "[mapping]\ncross = A, B\ncircle = None\nsquare = disabled\nls_up = lefty-\n"
                   "[Mapping.0300000054040000CC09000011810000]\nTriangle = DPUP\nname = Pad One\nname = Later\n"
                   "deadzone = 250\nname_custom = 7\n");
    EXPECT_EQ(f.label("", 6), "a");
    EXPECT_EQ(f.label("", 5), "b") << "an empty base entry shows the default";
    EXPECT_EQ(f.label(k_guid2, 4), "dpup") << "section GUIDs are lower-cased";
    EXPECT_EQ(f.label(k_guid2, 6), "a") << "a new profile starts from the base mapping";
    EXPECT_EQ(f.label("", 24), "(unbound)");
    char name[64];
    rui_psx_pad_binds_name(f.p(), k_guid2, name, sizeof name);
    // The first name line wins over the later one.
    EXPECT_STREQ(name, "Pad One");
    // 250 is cut to the top of the percent range, and the custom flag 7 below reads as 1.
    EXPECT_EQ(rui_psx_pad_binds_deadzone(f.p(), k_guid2), 100);
    EXPECT_EQ(rui_psx_pad_binds_name_is_custom(f.p(), k_guid2), 1);
    EXPECT_EQ(rui_psx_pad_binds_deadzone(f.p(), k_guid), 10) << "no profile: the default";

    // Adding a second pad makes the store rewrite the file, which shows how the values read above
    // are written back.
    rui_psx_pad_binds_remember(f.p(), k_guid, "", -1);
    const std::string text = pb_read_file(f.path);
    // The file keeps "none" although the label showed the default "b": the fallback is for display
    // and does not become a binding.
    EXPECT_NE(text.find("\ncircle    = none\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nsquare    = none\n"), std::string::npos);
    EXPECT_NE(text.find("\ncross     = a\n"), std::string::npos);
    EXPECT_NE(text.find("[gamepads]\n0300000054040000cc09000011810000 = Pad One\n\n"), std::string::npos);
}

TEST(LauncherPadBinds, NamesCustomNamesAndDeletion) {
    PadFixture f;
    rui_psx_pad_binds_remember(f.p(), k_guid, "Gamepad", 30);
    char guid[40], name[64];
    ASSERT_EQ(rui_psx_pad_binds_known_at(f.p(), 0, guid, sizeof guid, name, sizeof name), 1);
    EXPECT_STREQ(guid, k_guid);
    // Without a stored name the list shows the GUID's last eight digits after an ellipsis. The
    // literal is split because the digits would otherwise be read as part of the \xA6 escape.
    EXPECT_STREQ(name, "Controller \xE2\x80\xA6" "14010000");
    rui_psx_pad_binds_name(f.p(), k_guid, name, sizeof name);
    EXPECT_STREQ(name, "") << "\"Gamepad\" is not stored";
    EXPECT_EQ(rui_psx_pad_binds_deadzone(f.p(), k_guid), 30);
    // The line breaks in the search text keep it from matching the header comment, which also
    // mentions [gamepads].
    EXPECT_EQ(pb_read_file(f.path).find("\n[gamepads]\n"), std::string::npos);

    rui_psx_pad_binds_rename(f.p(), k_guid, "Left\nhand");
    // The deadzone is still updated, from 150 down to 100, though the name is not.
    rui_psx_pad_binds_remember(f.p(), k_guid, "Xbox 360 Controller", 150);
    rui_psx_pad_binds_name(f.p(), k_guid, name, sizeof name);
    EXPECT_STREQ(name, "Left hand") << "a custom name stays; a line break cannot enter the file";
    EXPECT_EQ(rui_psx_pad_binds_deadzone(f.p(), k_guid), 100);
    // A negative deadzone gives the default of 10 for this new profile.
    rui_psx_pad_binds_save_profile(f.p(), k_guid2, "Other", 0, -5);
    EXPECT_EQ(rui_psx_pad_binds_deadzone(f.p(), k_guid2), 10);
    EXPECT_EQ(rui_psx_pad_binds_known_count(f.p()), 2);
    EXPECT_EQ(rui_psx_pad_binds_known_at(f.p(), 2, guid, sizeof guid, name, sizeof name), 0);
    // Sizes include the terminator: 5 leaves four characters of the GUID and 4 leaves three of the
    // name.
    rui_pad_binds_known_at(&kPsxPadSpec, f.p(), 1, guid, 5, name, 4);
    EXPECT_STREQ(guid, "0300");
    EXPECT_STREQ(name, "Oth");

    EXPECT_NE(pb_read_file(f.path).find("[gamepads]\n" + std::string(k_guid) + " = Left hand\n" + k_guid2 + " = Other\n\n"),
              std::string::npos);
    rui_psx_pad_binds_delete(f.p(), k_guid);
    rui_psx_pad_binds_delete(f.p(), k_guid2);
    const std::string text = pb_read_file(f.path);
    EXPECT_EQ(text.find("\n[gamepads]\n"), std::string::npos);
    EXPECT_EQ(text.find("\n[mapping."), std::string::npos);
    EXPECT_EQ(rui_psx_pad_binds_known_count(f.p()), 0);
}

// Lines the store does not own, here a comment and two sections, are gathered above its own
// sections. Blank lines among them are dropped, but the repeated "x = 1" is kept.
TEST(LauncherPadBinds, ForeignLinesMoveToTheTopOnce) {
    PadFixture f;
    pb_put(f.path, "; mine\n[controller]\nenabled = false\n\n[mapping]\nls_up = lefty-\n\n[extra]\nx = 1\n\nx = 1\n"
                   "[gamepads]\n" + std::string(k_guid) + " = Pad\n[mapping." + k_guid + "]\ncross = b\n");
    rui_psx_pad_binds_remember(f.p(), k_guid, "Pad", -1);
    const std::string once = pb_read_file(f.path);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(once.rfind("; mine\n[controller]\nenabled = false\n[extra]\nx = 1\nx = 1\n\n[gamepads]\n", 0), 0u) << once;
    rui_psx_pad_binds_remember(f.p(), k_guid, "Pad", -1);
    EXPECT_EQ(pb_read_file(f.path), once) << "the file never grows";
}

TEST(LauncherPadBinds, FullStoresAndProfiles) {
    PadFixture f;
    for (int i = 0; i < 17; ++i) {
        char guid[40];
        // GUIDs count from 1 in hexadecimal, so the 17th ends in 00000011, the text searched for
        // below.
        std::snprintf(guid, sizeof guid, "%032x", i + 1);
        rui_psx_pad_binds_remember(f.p(), guid, "Pad", -1);
    }
    EXPECT_EQ(rui_psx_pad_binds_known_count(f.p()), 16);
    EXPECT_EQ(pb_read_file(f.path).find("00000011]"), std::string::npos) << "the 17th GUID gets no profile";

    // Equal copies still take a store each, as a store belongs to a spec's address and not its
    // contents. The PlayStation's and the first three copies fill all four, which leaves none for
    // others[3].
    const RuiPadSpec others[4] = {kPsxPadSpec, kPsxPadSpec, kPsxPadSpec, kPsxPadSpec};
    for (int i = 0; i < 3; ++i) {
        const std::string p = (f.dir / ("other" + std::to_string(i) + ".ini")).string();
        EXPECT_EQ(rui_pad_binds_known_count(&others[i], p.c_str()), 0);
    }
    const std::string fifth = (f.dir / "fifth.ini").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(rui_pad_binds_known_count(&others[3], fifth.c_str()), 0);
    rui_pad_binds_remember(&others[3], fifth.c_str(), k_guid, "Pad", -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[pad_binds] no free store for spec "), std::string::npos);
    EXPECT_NE(err.find(" \xE2\x80\x94 raise RUI_PAD_MAX_STORES\n"), std::string::npos);
    // Without a store neither the count nor the remember touches the disk.
    EXPECT_FALSE(fs::exists(fifth));
    EXPECT_EQ(rui_psx_pad_binds_known_count(f.p()), 16) << "the PlayStation's store stays";
}

TEST(LauncherPadBinds, SiblingPath) {
    struct Case {
        const char* path;
        const char* name;
        int size;
        const char* out;
    };
    // Either kind of slash ends the folder, whichever comes last. A size of 8 leaves seven
    // characters, "/opt/ga".
    const Case cases[] = {
        {"/opt/game/keybinds.ini", "input.ini", 64, "/opt/game/input.ini"},
        {"C:\\game/sub\\keybinds.ini", "input.ini", 64, "C:\\game/sub\\input.ini"},
        {"keybinds.ini", "input.ini", 64, "input.ini"},
        {nullptr, "input.ini", 64, "input.ini"},
        {"/opt/game/keybinds.ini", "input.ini", 8, "/opt/ga"},
        {"/opt/game/keybinds.ini", "", 64, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so a call that wrote nothing would fail the comparison.
        char out[64] = "junk";
        rui_pad_binds_sibling_path(c.path, c.name, out, c.size);
        EXPECT_STREQ(out, c.out) << (c.path ? c.path : "(null)");
    }
}

}  // namespace
