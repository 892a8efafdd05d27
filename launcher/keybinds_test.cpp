// The generic keyboard store against its file: the default file byte for byte, the section and
// key rules of the reader, the writer's players, and the player-number rule.
#include "launcher/keybinds.h"

#include <SDL_scancode.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "launcher/test/launcher_setup_test_util.h"
#include "runtime/platform/atomic_file.h"

namespace {

// Spells out what a save writes for one player, counted from 1: the section line, sixteen bindings
// and a blank line.
std::string gkt_section(int player, const char* const lines[16]) {
    std::string t = "[player" + std::to_string(player) + "]\n";
    for (int i = 0; i < 16; ++i) t += std::string(lines[i]) + "\n";
    return t + "\n";
}

// Names are padded to seven characters as the writer does, and the order is that of the button
// numbers.
const char* const k_gkt_default_lines[16] = {
    "a       = X",      "b       = Z",    "x       = S",     "y       = A",
    "l       = C",      "r       = V",    "start   = Return", "select  = Right Shift",
    "up      = Up",     "down    = Down", "left    = Left",  "right   = Right",
    "l2      = Q",      "r2      = E",    "l3      = None",  "r3      = None",
};
const char* const k_gkt_none_lines[16] = {
    "a       = None", "b       = None", "x       = None", "y       = None", "l       = None", "r       = None",
    "start   = None", "select  = None", "up      = None", "down    = None", "left    = None", "right   = None",
    "l2      = None", "r2      = None", "l3      = None", "r3      = None",
};

// The writer's header sits in an unnamed namespace and cannot be shared, so a change to its text
// has to be made here as well.
const char k_gkt_header[] =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

// Players 3 to 8 are absent, because nobody named them and they have no keys.
std::string gkt_golden_default() {
    return k_gkt_header + gkt_section(1, k_gkt_default_lines) + gkt_section(2, k_gkt_default_lines);
}

// The store lives in statics that outlast a test, so it is reset on both sides of each one. The
// scratch folder is a member and therefore exists before SetUp and until after TearDown.
struct GenericKeybinds : ::testing::Test {
    SetupScratch scratch;  // also the working folder
    void SetUp() override { recompui_keybinds_forget_for_tests(); }
    void TearDown() override { recompui_keybinds_forget_for_tests(); }
    std::string file() const { return SetupScratch::read(scratch.dir / "keybinds.ini"); }
};

TEST_F(GenericKeybinds, NoFileWritesTheDefaultFileAtOnce) {
    // A null path selects the bare file name, and as the open fails in the empty folder, init
    // saves the defaults.
    recompui_keybinds_init(nullptr);
    EXPECT_EQ(file(), gkt_golden_default());
    // A second start reads that file back to the same codes and writes nothing new.
    recompui_keybinds_init(nullptr);
    EXPECT_EQ(recompui_keybinds_get_button(1, 7), SDL_SCANCODE_RSHIFT);
    EXPECT_EQ(recompui_keybinds_get_button(2, 0), SDL_SCANCODE_X);
    EXPECT_EQ(recompui_keybinds_get_button(3, 0), 0);
    // Saving what was loaded has to give the same bytes, which shows that each default code
    // survives the trip through its name.
    recompui_keybinds_save();
    EXPECT_EQ(file(), gkt_golden_default());
}

TEST_F(GenericKeybinds, FileGoesBesideAFolderPathWithinTheLimit) {
    std::filesystem::create_directories(scratch.dir / "cfg");
    // Only the part up to the last slash is used. The name config.ini is dropped, and no such file
    // has to exist.
    recompui_keybinds_init((scratch.dir / "cfg" / "config.ini").c_str());
    EXPECT_EQ(SetupScratch::read(scratch.dir / "cfg" / "keybinds.ini"), gkt_golden_default());
    EXPECT_EQ(file(), "<missing>");

    // A folder part above 498 characters, and a bare name, fall back to the working folder.
    recompui_keybinds_forget_for_tests();
    // One slash, 498 letters and another slash make a folder part of 500 characters, two above the
    // limit.
    const std::string long_folder = "/" + std::string(498, 'd') + "/config.ini";
    recompui_keybinds_init(long_folder.c_str());
    EXPECT_EQ(file(), gkt_golden_default());
    // Without this removal the next check would pass on the file the previous init wrote.
    std::filesystem::remove(scratch.dir / "keybinds.ini");
    recompui_keybinds_init("config.ini");
    EXPECT_EQ(file(), gkt_golden_default());
}

TEST_F(GenericKeybinds, AnEmptyNamedPlayerSectionSurvivesEverySave) {
    // The section sets the bit for player 5 but binds nothing, so that bit alone makes the writer
    // keep it.
    scratch.text_file("keybinds.ini", "[player5]\n");
    recompui_keybinds_init(nullptr);
    // Players 3 and 4 are skipped, so the fifth section follows the second directly.
    const std::string want = k_gkt_header + gkt_section(1, k_gkt_default_lines) + gkt_section(2, k_gkt_default_lines) +
                             gkt_section(5, k_gkt_none_lines);
    recompui_keybinds_save();
    EXPECT_EQ(file(), want);
    // X is already the default of "a", so this set and save must leave the bytes as they were.
    recompui_keybinds_set_button(1, 0, SDL_SCANCODE_X);
    recompui_keybinds_save();
    EXPECT_EQ(file(), want);
    // A bound player without a section of its own is written too.
    recompui_keybinds_set_button(7, 4, SDL_SCANCODE_K);
    recompui_keybinds_save();
    EXPECT_NE(file().find("[player5]\n"), std::string::npos);
    EXPECT_NE(file().find("[player7]\na       = None\nb       = None\nx       = None\ny       = None\n"
                          "l       = K\n"),
              std::string::npos);
    // Player 6 is neither named nor bound, so the sections may leave gaps in the numbers.
    EXPECT_EQ(file().find("[player6]"), std::string::npos);
}

TEST_F(GenericKeybinds, ReaderTakesOnlyExactSectionsAndKnownNames) {
    // Section names must match exactly, so "[Player1]" and "[player33]" select nobody and their
    // lines are dropped. Binding names and aliases fold case, so "A = LSHIFT" counts. "start" has
    // no "=" and "turbo" is no button, so both are skipped, while an empty or unknown value
    // unbinds.
    scratch.text_file("keybinds.ini",
                      "# comment\n"
                      "a = Q\n"  // before any section
                      "[player9]\n"
                      "a = W\n"
                      "[Player1]\n"
                      "b = W\n"
                      "[player1]\n"
                      "  A = LSHIFT  \n"
                      "B =\n"
                      "x = NoSuchKey\n"
                      "y = Esc\n"
                      "l = space\n"
                      "; r = F1\n"
                      "start\n"
                      "turbo = F2\n"
                      "[player33]\n"
                      "select = F3\n"
                      "[player2]\n"
                      "up = Keypad 8\n");
    recompui_keybinds_init(nullptr);
    // "r" and "start" of player 1 and "select" of player 2 still show their defaults, because no
    // usable line under the right section touched them.
    const struct {
        int player, button;
        i32 code;
    } cases[] = {
        {1, 0, SDL_SCANCODE_LSHIFT}, {1, 1, 0},  {1, 2, 0},  {1, 3, SDL_SCANCODE_ESCAPE}, {1, 4, SDL_SCANCODE_SPACE},
        {1, 5, SDL_SCANCODE_V},      {1, 6, SDL_SCANCODE_RETURN}, {2, 7, SDL_SCANCODE_RSHIFT},
        {2, 8, SDL_SCANCODE_KP_8},   {2, 0, SDL_SCANCODE_X},      {8, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recompui_keybinds_get_button(c.player, c.button), c.code) << c.player << "/" << c.button;
    // Player 9's section named nobody: no section of its own afterwards.
    recompui_keybinds_save();
    EXPECT_EQ(file().find("[player9]"), std::string::npos);
    // The alias comes back under SDL's own name, and the empty value is now spelled "None".
    EXPECT_NE(file().find("a       = Left Shift\nb       = None\n"), std::string::npos);
}

TEST_F(GenericKeybinds, LoadingKeepsWhatTheFileDoesNotMention) {
    recompui_keybinds_init(nullptr);
    // This change stays in memory: button 8 is "up", and no file in this test ever holds W.
    recompui_keybinds_set_button(1, 8, SDL_SCANCODE_W);
    scratch.text_file("keybinds.ini", "[player1]\na = J\n");
    // The second init reads over the table without clearing it. That is why "up" keeps W, and why
    // player 2 keeps X without having a section.
    recompui_keybinds_init(nullptr);
    EXPECT_EQ(recompui_keybinds_get_button(1, 0), SDL_SCANCODE_J);
    EXPECT_EQ(recompui_keybinds_get_button(1, 8), SDL_SCANCODE_W);
    EXPECT_EQ(recompui_keybinds_get_button(2, 0), SDL_SCANCODE_X);
}

TEST_F(GenericKeybinds, SetWithoutSaveLeavesTheFile) {
    recompui_keybinds_init(nullptr);
    recompui_keybinds_set_button(1, 0, SDL_SCANCODE_K);
    // The table is contiguous, so an unchecked index 16 in the first row would land on player 2's
    // "a", which is checked below to be X still.
    recompui_keybinds_set_button(1, 16, SDL_SCANCODE_L);  // no such button
    recompui_keybinds_set_button(1, -1, SDL_SCANCODE_L);
    EXPECT_EQ(file(), gkt_golden_default());
    recompui_keybinds_save();
    EXPECT_NE(file().find("[player1]\na       = K\n"), std::string::npos);
    EXPECT_NE(file().find("[player2]\na       = X\n"), std::string::npos);
    EXPECT_EQ(recompui_keybinds_get_button(1, 16), 0);
}

// Every key the host can report comes back after a fresh start reads the saved file, keys SDL
// has no name for and the second Return included.
TEST_F(GenericKeybinds, EveryScancodeSurvivesARestart) {
    recompui_keybinds_init(nullptr);
    // The inner loop does the counting. SDL_NUM_SCANCODES is 512, so the codes 1 to 511 take
    // fifteen rounds of 32 and a last one of 31.
    for (i32 next = 1; next < SDL_NUM_SCANCODES;) {
        std::vector<std::pair<int, i32>> placed;  // slot: (player - 1) * 16 + button, code
        for (int slot = 0; slot < 2 * k_generic_kb_buttons && next < SDL_NUM_SCANCODES; ++slot, ++next) {
            // Slots 0 to 15 are player 1 and 16 to 31 player 2: slot 17 gives player 2, button 1.
            recompui_keybinds_set_button(slot / k_generic_kb_buttons + 1, slot % k_generic_kb_buttons, next);
            placed.push_back({slot, next});
        }
        recompui_keybinds_save();
        // Back to the defaults first. Init loads over the present codes, so without this a key
        // lost in the file would still be found in memory.
        recompui_keybinds_forget_for_tests();
        recompui_keybinds_init(nullptr);
        // This covers the "=" key too: the reader splits at the first "=" of a line, so a second
        // one is the value.
        for (const auto& [slot, code] : placed)
            EXPECT_EQ(recompui_keybinds_get_button(slot / k_generic_kb_buttons + 1, slot % k_generic_kb_buttons), code)
                << "scancode " << code;
    }
}

// A value holds one key: the comma key is written by its SDL name.
TEST_F(GenericKeybinds, TheCommaKeyIsWrittenByItsName) {
    recompui_keybinds_init(nullptr);
    recompui_keybinds_set_button(1, 0, SDL_SCANCODE_COMMA);
    recompui_keybinds_save();
    // The line break in the expected text shows that the value is the comma and nothing more.
    EXPECT_NE(file().find("[player1]\na       = ,\n"), std::string::npos) << file();
    recompui_keybinds_forget_for_tests();
    recompui_keybinds_init(nullptr);
    EXPECT_EQ(recompui_keybinds_get_button(1, 0), SDL_SCANCODE_COMMA);
}

TEST_F(GenericKeybinds, LoadingSaysLoadedWithThePathAlsoForAFileWithoutBindings) {
    // The first text changes no code at all, yet the message must still appear, since it depends
    // only on the file having been opened.
    for (const char* text : {"# nothing here\n", "[player1]\na = Q\n"}) {
        scratch.text_file("keybinds.ini", text);
        testing::internal::CaptureStdout();
        recompui_keybinds_init(nullptr);
        // The whole output is compared, so a "Wrote" line from an unwanted save would fail here
        // too.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Loaded keybinds.ini\n") << text;
    }
}

TEST_F(GenericKeybinds, PlayerNumbersOutsideTwoToEightArePlayerOne) {
    recompui_keybinds_init(nullptr);
    for (int player : {0, 1, 9, 12, -3}) {
        // The low two bits pick F1, F2, F2, F1, F2 in turn, so every round except the one for 9
        // has to change player 1's code.
        recompui_keybinds_set_button(player, 2, SDL_SCANCODE_F1 + (player & 3));
        EXPECT_EQ(recompui_keybinds_get_button(1, 2), SDL_SCANCODE_F1 + (player & 3)) << player;
        EXPECT_EQ(recompui_keybinds_get_button(player, 2), recompui_keybinds_get()[2]) << player;
    }
    // Player 2 has a row of its own and still holds the default of "x".
    EXPECT_EQ(recompui_keybinds_get_button(2, 2), SDL_SCANCODE_S);
    recompui_keybinds_set_button(3, 0, SDL_SCANCODE_K);
    // A reset of player 3 clears the row, while the reset of 12 lands on player 1 and restores S.
    recompui_keybinds_reset_player(3);
    recompui_keybinds_reset_player(12);
    EXPECT_EQ(recompui_keybinds_get_button(3, 0), 0);
    EXPECT_EQ(recompui_keybinds_get_button(0, 2), SDL_SCANCODE_S);
}

TEST_F(GenericKeybinds, NamesAndCount) {
    EXPECT_EQ(recompui_keybinds_button_count(), 16);
    EXPECT_STREQ(recompui_keybinds_button_name(0), "a");
    EXPECT_STREQ(recompui_keybinds_button_name(7), "select");
    EXPECT_STREQ(recompui_keybinds_button_name(15), "r3");
    // The indexes just past the end and just before the start.
    EXPECT_STREQ(recompui_keybinds_button_name(16), "?");
    EXPECT_STREQ(recompui_keybinds_button_name(-1), "?");
}

TEST_F(GenericKeybinds, HeldKeysBecomeThePadWord) {
    recompui_keybinds_init(nullptr);
    recompui_keybinds_set_button(3, 0, SDL_SCANCODE_K);
    // Expected words come from the bit of each button: start is 8 and select 9, hence 3 shifted by
    // 8, and a, x, l and r fill bits 3 to 0, hence 0xF.
    const struct {
        std::vector<int> held;
        int player;
        u32 word;
    } cases[] = {
        {{}, 1, 0},
        {{SDL_SCANCODE_Z}, 1, 1u << 11},                               // b
        {{SDL_SCANCODE_A}, 1, 1u << 10},                               // y
        {{SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RETURN}, 2, 3u << 8},      // select, start
        {{SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT}, 1, (1u << 7) | (1u << 4)},
        {{SDL_SCANCODE_X, SDL_SCANCODE_S, SDL_SCANCODE_C, SDL_SCANCODE_V}, 1, 0xF},  // a x l r
        {{SDL_SCANCODE_Q, SDL_SCANCODE_E}, 1, 0},                      // l2 and r2 take no part
        {{SDL_SCANCODE_K}, 3, 1u << 3},
        {{SDL_SCANCODE_X}, 3, 0},                                      // player 3 has nothing else
    };
    for (const auto& c : cases) {
        // Full size because the reader indexes it by scancode, and fresh for each case so that no
        // key stays held from the last one.
        u8 keys[SDL_NUM_SCANCODES] = {};
        for (int k : c.held) keys[k] = 1;
        EXPECT_EQ(recompui_keybinds_read_player(keys, c.player), c.word) << c.player;
    }
    EXPECT_EQ(recompui_keybinds_read_player(nullptr, 1), 0u);
}

TEST_F(GenericKeybinds, ACrashDuringTheWriteKeepsTheOldFile) {
    recompui_keybinds_init(nullptr);
    recompui_keybinds_set_button(1, 0, SDL_SCANCODE_K);
    // The child inherits the path and the K that has not been saved. The hook is set only there,
    // so the parent's own save later runs undisturbed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        g_psx_file_call_hook = [](PsxFileCall call) {
            if (call == PsxFileCall::publish) ::_exit(0);  // the power goes out before the rename
        };
        // This call must not return: the hook ends the child with 0, and the exit with 1 below
        // marks a save that never reached the publish step.
        recompui_keybinds_save();
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child must stop between write and rename";
    EXPECT_EQ(file(), gkt_golden_default());
    // The parent still holds K, and the interrupted attempt must not keep a later save from
    // succeeding.
    recompui_keybinds_save();
    EXPECT_NE(file().find("[player1]\na       = K\n"), std::string::npos);
}

}  // namespace
