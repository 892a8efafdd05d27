// The fifth other console's keys in runtime_prefs.ini: the double-binding rule at load, the set
// that takes a key from every other slot, and the line-keeping writer.
#include "launcher/gb_binds.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>

#include "launcher/test/console_binds_test_util.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

constexpr int k_gbt_up = 0, k_gbt_a = 4, k_gbt_b = 5, k_gbt_start = 6, k_gbt_select = 7;

struct GbBinds : ::testing::Test {
    SetupScratch scratch;
    std::string path;
    void SetUp() override {
        rui_gb_binds_forget_for_tests();
        path = (scratch.dir / "runtime_prefs.ini").string();
    }
    void TearDown() override { rui_gb_binds_forget_for_tests(); }
    void load(const std::string& text) {
        scratch.text_file("runtime_prefs.ini", text);
        rui_gb_binds_init(path.c_str());
    }
    i32 get(int button, int slot) { return rui_gb_binds_get_slot(path.c_str(), button, slot); }
    std::string file() const { return SetupScratch::read(path); }
};

TEST_F(GbBinds, DoubleBindingsAtLoad) {
    struct Case {
        const char* text;
        int keeper_button, keeper_slot, loser_button, loser_slot;
        i32 code;
    } cases[] = {
        // A slot off its own default wins over one on its default.
        {"keyboard.b.0=key:29\n", k_gbt_b, 0, k_gbt_a, 0, SDL_SCANCODE_Z},
        // Two slots off their defaults: the first in button, then slot order.
        {"keyboard.start.1=key:20\nkeyboard.select.1=key:20\n", k_gbt_start, 1, k_gbt_select, 1, SDL_SCANCODE_Q},
        {"keyboard.select.1=key:20\nkeyboard.start.1=key:20\n", k_gbt_start, 1, k_gbt_select, 1, SDL_SCANCODE_Q},
        // Both on their defaults cannot clash; both off: the same button's slot 0 goes first.
        {"keyboard.up.0=key:9\nkeyboard.up.1=key:9\n", k_gbt_up, 0, k_gbt_up, 1, 9},
    };
    for (const Case& c : cases) {
        rui_gb_binds_forget_for_tests();
        const std::string text = std::string("# the game's prefs\nvolume=3\n") + c.text;
        load(text);
        EXPECT_EQ(get(c.keeper_button, c.keeper_slot), c.code) << c.text;
        EXPECT_EQ(get(c.loser_button, c.loser_slot), 0) << c.text;
        EXPECT_EQ(file(), text) << "loading writes nothing";
    }
}

TEST_F(GbBinds, ReaderRules) {
    load("  keyboard.a.0 = key:12\n"
         "keyboard.b.0=none\n"
         "keyboard.up.1=key:\n"
         "keyboard.down.1=bogus\n"
         "Keyboard.left.0=key:5\n"
         "#keyboard.right.0=key:6\n"
         "keyboard.start.1   =   key:17   \r\n");
    EXPECT_EQ(get(k_gbt_a, 0), 12);
    EXPECT_EQ(get(k_gbt_b, 0), 0);
    EXPECT_EQ(get(k_gbt_up, 1), SDL_SCANCODE_W);
    EXPECT_EQ(get(1, 1), SDL_SCANCODE_S);
    EXPECT_EQ(get(2, 0), SDL_SCANCODE_LEFT);
    EXPECT_EQ(get(3, 0), SDL_SCANCODE_RIGHT);
    EXPECT_EQ(get(k_gbt_start, 1), 17);
    EXPECT_EQ(get(8, 0), 0);
    EXPECT_EQ(get(0, 2), 0);
}

TEST_F(GbBinds, ASetTakesTheKeyFromEveryOtherSlotAndKeepsForeignLines) {
    load("# the game's prefs\nvolume=3\nkeyboard.up.0 = key:82\nlast=1");
    rui_gb_binds_set_slot(path.c_str(), k_gbt_a, 0, SDL_SCANCODE_UP);
    EXPECT_EQ(get(k_gbt_a, 0), SDL_SCANCODE_UP);
    EXPECT_EQ(get(k_gbt_up, 0), 0);
    const std::string text = file();
    EXPECT_EQ(text.rfind("# the game's prefs\nvolume=3\nkeyboard.up.0=none\nlast=1\nkeyboard.up.1=key:26\n", 0), 0u)
        << text;
    EXPECT_TRUE(console_binds_has_line(text, "keyboard.a.0=key:82"));
    EXPECT_TRUE(console_binds_has_line(text, "keyboard.start.1=none"));
    // The same button's other slot gives it up too.
    rui_gb_binds_set_slot(path.c_str(), k_gbt_a, 1, SDL_SCANCODE_UP);
    EXPECT_EQ(get(k_gbt_a, 0), 0);
    EXPECT_EQ(get(k_gbt_a, 1), SDL_SCANCODE_UP);
    // Codes of 512 or more and bad arguments change nothing.
    const std::string before = file();
    rui_gb_binds_set_slot(path.c_str(), k_gbt_a, 1, 514);
    rui_gb_binds_set_slot(path.c_str(), 8, 0, 4);
    rui_gb_binds_set_slot(path.c_str(), 0, 2, 4);
    EXPECT_EQ(file(), before);
}

TEST_F(GbBinds, ForeignLinesComeBackByteForByte) {
    for (const std::string& before : console_binds_awkward_files("# the game's prefs\nvolume=3\n")) {
        SCOPED_TRACE(::testing::PrintToString(before));
        rui_gb_binds_forget_for_tests();
        load(before);
        rui_gb_binds_set_slot(path.c_str(), k_gbt_a, 0, SDL_SCANCODE_Q);
        const std::string once = file();
        EXPECT_TRUE(console_binds_keeps_lines(before, once)) << ::testing::PrintToString(once);
        EXPECT_TRUE(console_binds_has_line(once, "keyboard.a.0=key:20"));
        // Written again, nothing moves.
        rui_gb_binds_set_slot(path.c_str(), k_gbt_a, 0, SDL_SCANCODE_Q);
        EXPECT_EQ(file(), once);
        rui_gb_binds_forget_for_tests();
        EXPECT_EQ(get(k_gbt_a, 0), SDL_SCANCODE_Q);
    }
}

// A key on two lines (the reader keeps the last): the change is what the next start reads, and the
// key is left on one line, the first.
TEST_F(GbBinds, AKeyOnTwoLinesChangedIsWhatTheNextStartReads) {
    for (const char* twice : {"keyboard.a.0=key:20\nvolume=3\nkeyboard.a.0 = key:21\n",
                              "keyboard.a.0=key:20\nkeyboard.a.0\r=key:21\nkeyboard.a.0\t=none\n"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(twice)));
        rui_gb_binds_forget_for_tests();
        load(twice);
        rui_gb_binds_set_slot(path.c_str(), k_gbt_a, 0, SDL_SCANCODE_M);
        const std::string text = file();
        EXPECT_EQ(text.rfind("keyboard.a.0=key:16\n", 0), 0u) << ::testing::PrintToString(text);
        EXPECT_EQ(text.find("keyboard.a.0", 1), std::string::npos) << ::testing::PrintToString(text);
        rui_gb_binds_forget_for_tests();
        EXPECT_EQ(get(k_gbt_a, 0), SDL_SCANCODE_M);
    }
}

// A line behind a NUL in a comment is part of that comment, as the writer finds it.
TEST_F(GbBinds, ALineBehindANulIsPartOfItsComment) {
    const std::string text = "keyboard.a.0=key:20\n" + console_binds_behind_a_nul(256, "keyboard.a.0=key:21\n");
    load(text);
    EXPECT_EQ(get(k_gbt_a, 0), 20);
    rui_gb_binds_set_slot(path.c_str(), k_gbt_a, 0, SDL_SCANCODE_M);
    EXPECT_EQ(file().rfind("keyboard.a.0=key:16\n", 0), 0u) << ::testing::PrintToString(file());
    rui_gb_binds_forget_for_tests();
    EXPECT_EQ(get(k_gbt_a, 0), SDL_SCANCODE_M);
}

TEST_F(GbBinds, AResetWritesAllSixteenKeys) {
    rui_gb_binds_reset(path.c_str());
    EXPECT_EQ(file(),
              "keyboard.up.0=key:82\nkeyboard.up.1=key:26\nkeyboard.down.0=key:81\nkeyboard.down.1=key:22\n"
              "keyboard.left.0=key:80\nkeyboard.left.1=key:4\nkeyboard.right.0=key:79\nkeyboard.right.1=key:7\n"
              "keyboard.a.0=key:29\nkeyboard.a.1=key:13\nkeyboard.b.0=key:27\nkeyboard.b.1=key:14\n"
              "keyboard.start.0=key:40\nkeyboard.start.1=none\nkeyboard.select.0=key:42\n"
              "keyboard.select.1=key:229\n");
}

TEST_F(GbBinds, AFailedWriteKeepsTheOldFileAndTheChange) {
    load("volume=3\n");
    EXPECT_TRUE(console_binds_run_with_failing_writes([&] {
        rui_gb_binds_set_slot(path.c_str(), k_gbt_a, 0, SDL_SCANCODE_Q);
        return get(k_gbt_a, 0) == SDL_SCANCODE_Q;
    }));
    EXPECT_EQ(file(), "volume=3\n");
}

}  // namespace
