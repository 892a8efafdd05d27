// The fourth other console's player sections of settings.ini: the line-keeping writer, the
// reader's value rules, the pad label, and a failed write.
#include "launcher/genesis_binds.h"

#include <SDL_gamecontroller.h>
#include <gtest/gtest.h>

#include <string>

#include "launcher/test/console_binds_test_util.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

// The 24 lines of a player section with the given keys and the default gamepad.
std::string gbt_section_lines(const int keys[12]) {
    // Spelled out here instead of using kGenKeyName, so a renamed or reordered button makes the
    // tests fail.
    static const char* const names[12] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
    static const int pads[12] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};
    std::string t;
    // All keys come before all pads, as gen_write_player orders them.
    for (int b = 0; b < 12; ++b) t += std::string("key.") + names[b] + " = " + std::to_string(keys[b]) + "\n";
    for (int b = 0; b < 12; ++b) t += std::string("pad.") + names[b] + " = button:" + std::to_string(pads[b]) + "\n";
    return t;
}

// Player 2's default keys, repeated by hand for the same reason as the names above.
const int k_gen_keys_p2[12] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};

// The bindings are process-wide, so they are forgotten both before and after each test; otherwise
// one test's table would answer the next one's gets.
struct GenesisBinds : ::testing::Test {
    SetupScratch scratch;
    std::string path;
    void SetUp() override {
        rui_genesis_binds_forget_for_tests();
        path = (scratch.dir / "settings.ini").string();
    }
    void TearDown() override { rui_genesis_binds_forget_for_tests(); }
    // Goes through init because it reloads every time; a get alone would keep a table that is
    // already loaded.
    void load(const std::string& text) {
        scratch.text_file("settings.ini", text);
        rui_genesis_binds_init(path.c_str());
    }
    std::string file() const { return SetupScratch::read(path); }
};

// Setting a button to the value it already has still writes the whole section, so all 24 lines
// appear. The text ends in a non-empty line, which is why one empty line comes before the new
// header.
TEST_F(GenesisBinds, AMissingSectionIsAppendedAfterAnEmptyLine) {
    const std::string head = "# the game's own settings\n[video]\nscale=3\n[input.p1]\nkey.Up = 5\n";
    load(head);
    rui_genesis_binds_set_key(path.c_str(), 1, 0, 12);  // player 2's default, unchanged
    EXPECT_EQ(file(), head + "\n[input.p2]\n" + gbt_section_lines(k_gen_keys_p2));
    // Player 1's section was read, not rewritten.
    EXPECT_EQ(rui_genesis_binds_get_key(path.c_str(), 0, 0), 5);
}

// Two lines are replaced where they stand, losing their old spacing, and "foo = 1" stays between
// them. The other 22 are inserted after pad.Up, ahead of the two empty lines that close the
// section.
TEST_F(GenesisBinds, LinesKeepTheirPlacesAndMissingOnesGoAfterTheLastNonEmptyLine) {
    load("[input.p1]\nkey.Up=99\nfoo = 1\n  pad.Up=button:3\n\n\n[video]\nx=1\n");
    rui_genesis_binds_set_key(path.c_str(), 0, 0, 44);
    std::string want = "[input.p1]\nkey.Up = 44\nfoo = 1\npad.Up = button:3\n";
    const int p1[12] = {44, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
    const std::string lines = gbt_section_lines(p1);
    // Everything but the two replaced lines, in order, then the closing empty lines.
    size_t pad_up = lines.find("pad.Up");
    // The eleven missing key lines run from key.Down up to pad.Up; the next append takes the
    // eleven pad lines from pad.Down on.
    want += lines.substr(lines.find("key.Down"), pad_up - lines.find("key.Down"));
    want += lines.substr(lines.find("pad.Down"));
    want += "\n\n[video]\nx=1\n";
    EXPECT_EQ(file(), want);
    // Spells out the end of the section by hand, so the place of the empty lines does not rest on
    // the text cut together above.
    EXPECT_NE(file().find("pad.Start = button:6\npad.X = button:3\npad.Y = button:9\npad.Z = button:10\n"
                          "pad.Mode = button:4\n\n\n[video]"),
              std::string::npos);
}

TEST_F(GenesisBinds, ReaderValues) {
    load(std::string("[input.p1]\n"
                     "key.up = 5\n"            // button names are exact
                     "key.Down = Return\n"     // a key name is no number
                     "pad.A = axis:5\n"        // no sign: positive
                     "pad.B = axis:2:-\n"
                     "pad.C = none\n"
                     "pad.X = hat:1\n") +
         console_binds_behind_a_nul(512, "key.Mode = 3\n") +  // a comment to its end, as the writer has it
         "\tkey.Z\t=\t9  \n"
         "[input.p5]\nkey.Mode = 1\n"
         "[input.p2\nkey.Mode = 3\n");  // no "]": still player 1
    // "key.up" matches no button, so Up keeps its default of 82; "Return" turns into 0 for Down.
    EXPECT_EQ(rui_genesis_binds_get_key(path.c_str(), 0, 0), 82);
    EXPECT_EQ(rui_genesis_binds_get_key(path.c_str(), 0, 1), 0);
    EXPECT_EQ(rui_genesis_binds_get_key(path.c_str(), 0, 10), 9);
    // Mode keeps its default of 42 because none of its three lines counts: one is inside a
    // comment, "[input.p5]" names no player, and the unclosed "[input.p2" leaves it at no player.
    EXPECT_EQ(rui_genesis_binds_get_key(path.c_str(), 0, 11), 42);
    // In order: A has no sign and so is positive, B is negative, C is "none", X has an unknown
    // form, and Start is not in the file and keeps its default button 6.
    struct Case {
        int button, kind, value, sign;
    } cases[] = {{4, 2, 5, 1}, {5, 2, 2, -1}, {6, 0, 0, 0}, {8, 0, 0, 0}, {7, 1, 6, 0}};
    for (const Case& c : cases) {
        // Starting values that no case expects, so an output left unwritten would fail.
        int kind = -1, value = -1, sign = -9;
        EXPECT_EQ(rui_genesis_binds_get_pad(path.c_str(), 0, c.button, &kind, &value, &sign), c.sign);
        EXPECT_EQ(kind, c.kind) << c.button;
        EXPECT_EQ(value, c.value) << c.button;
        EXPECT_EQ(sign, c.sign) << c.button;
    }
    // Player 4 and button 12 are each one past the last valid number.
    EXPECT_EQ(rui_genesis_binds_get_key(path.c_str(), 4, 0), 0);
    EXPECT_EQ(rui_genesis_binds_get_key(path.c_str(), 0, 12), 0);
}

TEST_F(GenesisBinds, CarriageReturnsInLineFeedsOut) {
    load("[other]\r\nkeep = 1\r\n[input.p1]\r\nkey.Up = 7\r\n");
    // A sign of -5 is reduced to its direction, so the file gets "axis:1:-".
    rui_genesis_binds_set_pad(path.c_str(), 0, 0, 2, 1, -5);
    const std::string text = file();
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.rfind("[other]\nkeep = 1\n[input.p1]\nkey.Up = 7\n", 0), 0u) << text;
    EXPECT_TRUE(console_binds_has_line(text, "pad.Up = axis:1:-"));
    // The section exists by now, so the reset replaces its lines in place, including the axis just
    // written.
    rui_genesis_binds_reset(path.c_str(), 0);
    EXPECT_TRUE(console_binds_has_line(file(), "key.Up = 82"));
    EXPECT_TRUE(console_binds_has_line(file(), "pad.Up = button:11"));
    rui_genesis_binds_set_pad(path.c_str(), 0, 0, 0, 0, 0);
    EXPECT_TRUE(console_binds_has_line(file(), "pad.Up = none"));
}

TEST_F(GenesisBinds, ForeignLinesComeBackByteForByte) {
    for (const std::string& before : console_binds_awkward_files("[video]\nscale=3\n")) {
        SCOPED_TRACE(::testing::PrintToString(before));
        rui_genesis_binds_forget_for_tests();
        load(before);
        // For these files player 1 has no section, so this takes the path that appends one; the
        // second loop below takes the path that edits an existing section.
        rui_genesis_binds_set_key(path.c_str(), 0, 0, 44);
        const std::string once = file();
        EXPECT_TRUE(console_binds_keeps_lines(before, once)) << ::testing::PrintToString(once);
        EXPECT_TRUE(console_binds_has_line(once, "key.Up = 44"));
        // The same set again finds all its lines in place, so the file must not grow or gain
        // another empty line.
        rui_genesis_binds_set_key(path.c_str(), 0, 0, 44);
        EXPECT_EQ(file(), once);
        // Forgetting makes the next get load from the file, which shows what a new start would
        // read.
        rui_genesis_binds_forget_for_tests();
        EXPECT_EQ(rui_genesis_binds_get_key(path.c_str(), 0, 0), 44);
    }
    // Inside the player's own section too.
    for (const std::string& before : console_binds_awkward_files("[input.p1]\nkey.Up = 7\n")) {
        SCOPED_TRACE(::testing::PrintToString(before));
        rui_genesis_binds_forget_for_tests();
        load(before);
        // Changes Down and not Up, so "key.Up = 7" is written back with the same text and every
        // line of the original can be expected again.
        rui_genesis_binds_set_key(path.c_str(), 0, 1, 45);
        EXPECT_TRUE(console_binds_keeps_lines(before, file())) << ::testing::PrintToString(file());
    }
}

// The setter stores the code before it writes, so the get inside the lambda gives 9 while the file
// still holds 7.
TEST_F(GenesisBinds, AFailedWriteKeepsTheOldFileAndTheChange) {
    load("[input.p1]\nkey.Up = 7\n");
    EXPECT_TRUE(console_binds_run_with_failing_writes([&] {
        rui_genesis_binds_set_key(path.c_str(), 0, 0, 9);
        return rui_genesis_binds_get_key(path.c_str(), 0, 0) == 9;
    }));
    EXPECT_EQ(file(), "[input.p1]\nkey.Up = 7\n");
}

// SDL has no name for 99, which shows the two fallbacks: "(unbound)" for a button, "axis" with its
// sign for an axis. Kinds other than 1 and 2 are unbound whatever their value.
TEST(GenesisPadLabel, ButtonsAndAxes) {
    struct Case {
        int kind, value, sign;
        const char* text;
    } cases[] = {
        {1, SDL_CONTROLLER_BUTTON_A, 0, "a"},
        {1, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, "dpleft"},
        {1, 99, 0, "(unbound)"},
        {2, SDL_CONTROLLER_AXIS_LEFTX, -1, "leftx-"},
        {2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0, "lefttrigger+"},
        {2, 99, 1, "axis+"},
        {0, 3, 0, "(unbound)"},
        {7, 3, 0, "(unbound)"},
    };
    for (const Case& c : cases) {
        char out[32];
        genesis_pad_label(c.kind, c.value, c.sign, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.kind << " " << c.value;
    }
}

}  // namespace
