// keybinds.ini and the keyboard's pad words over a key-state array the test holds.
#include "runtime/host/keybinds.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "runtime/host/test/host_test_util.h"
#include "runtime/host/test/input_test_util.h"

namespace {

using input_test::TestKeys;

// Repeats the row order of the table behind psx_keybinds_button_name, so each name is also the row
// index; a row added there must be added here.
enum Row { UP, DOWN, LEFT, RIGHT, CROSS, CIRCLE, SQUARE, TRIANGLE, L1, R1, L2, R2, L3, R3, START, SELECT,
           LS_UP, LS_DOWN, LS_LEFT, LS_RIGHT, RS_UP, RS_DOWN, RS_LEFT, RS_RIGHT };

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test a fresh folder. The bindings live in statics shared by the whole process, so the
// input state is reset both before and after a test, and the tear-down gives the keyboard and
// mouse back to SDL.
class Keybinds : public ::testing::Test {
protected:
    void SetUp() override {
        input_test::reset_input_globals();
        dir_ = host_test::fresh_dir("keybinds");
    }
    void TearDown() override {
        input_test::reset_input_globals();
        psx_host_input_set_source(nullptr);
    }
    void load(const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the text is
        // written before psx_keybinds_init opens the file. The trailing slash makes the path count
        // as a folder.
        std::ofstream(dir_ / "keybinds.ini", std::ios::binary) << text;
        out_ = host_test::captured([&] { psx_keybinds_init((dir_.string() + "/").c_str()); });
    }
    std::filesystem::path dir_;
    host_test::Output out_;
};

TEST_F(Keybinds, ReadingChangesOnlyTheListedRows) {
    std::string all_none = "[player3]\n";
    for (int r = 0; r < 24; ++r) all_none += std::string(psx_keybinds_button_name(r)) + " = None\n";
    // The spaces and capitals around CROSS test trimming and folding. [player9] follows [player2],
    // so its circle = V would land on player 2 if a header naming no player did not end the
    // section before it.
    load("# comment\n[player2]\n  CROSS = C  \n[player9]\ncircle = V\n[other]\nsquare = V\n" + all_none +
         "[player1]\ncross = X, Mouse1\ncircle = Foo\nbogus = Q\nl1 = lshift\nr1 = Right Ctrl, rmb\n"
         "l2 = mouse x2\nstart = enter\n[player4]\nup = Keypad 8\n");
    EXPECT_NE(out_.out.find("[Keybinds] Loaded " + (dir_ / "keybinds.ini").string() + "\n"), std::string::npos);

    // One row of player 2 changed, the others keep the defaults.
    EXPECT_EQ(psx_keybinds_get_button(2, CROSS), SDL_SCANCODE_C);
    EXPECT_EQ(psx_keybinds_get_button(2, CIRCLE), SDL_SCANCODE_S);
    EXPECT_EQ(psx_keybinds_get_button(2, START), SDL_SCANCODE_RETURN);
    // All "None" gives the defaults back.
    for (int r = 0; r < 24; ++r) EXPECT_EQ(psx_keybinds_get_button(3, r), psx_keybinds_get_button(5, r)) << r;
    // Player 1: two bindings, names SDL knows and the fallbacks; an unknown name is unbound.
    EXPECT_EQ(psx_keybinds_get_button(1, CROSS), SDL_SCANCODE_X);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, CROSS), 513);
    EXPECT_EQ(psx_keybinds_get_button(1, CIRCLE), 0);
    EXPECT_EQ(psx_keybinds_get_button(1, L1), SDL_SCANCODE_LSHIFT);
    EXPECT_EQ(psx_keybinds_get_button(1, R1), SDL_SCANCODE_RCTRL);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, R1), 515);
    EXPECT_EQ(psx_keybinds_get_button(1, L2), 517);
    EXPECT_EQ(psx_keybinds_get_button(1, START), SDL_SCANCODE_RETURN);
    EXPECT_EQ(psx_keybinds_get_button(4, UP), SDL_SCANCODE_KP_8);
    // Sections that name no player 1..5 are ignored.
    EXPECT_EQ(psx_keybinds_get_button(5, CIRCLE), SDL_SCANCODE_S);
    EXPECT_EQ(psx_keybinds_get_button(5, SQUARE), SDL_SCANCODE_Z);

    // Written back: unknown names as "None", second bindings after a comma.
    psx_keybinds_save();
    // Foo became 0 on reading, so circle comes back as None, and the aliases rmb and mouse x2 come
    // back as Mouse3 and Mouse5.
    const std::string text = read_file(dir_ / "keybinds.ini");
    EXPECT_NE(text.find("[player1]\nup        = Up\n"), std::string::npos);
    EXPECT_NE(text.find("\ncross     = X, Mouse1\ncircle    = None\n"), std::string::npos);
    EXPECT_NE(text.find("\nr1        = Right Ctrl, Mouse3\n"), std::string::npos);
    EXPECT_NE(text.find("\nl2        = Mouse5\n"), std::string::npos);
    EXPECT_NE(text.find("\nrs_right  = None\n\n[player2]\n"), std::string::npos);
    EXPECT_NE(text.find("\nselect    = Right Shift\n"), std::string::npos);
}

TEST_F(Keybinds, DefaultFileWhenMissing) {
    // halcyne is not a folder here, so the path counts as a file and the folder around it is used.
    // With no keybinds.ini there, init writes one from the bindings in memory, which are still the
    // defaults.
    out_ = host_test::captured([&] { psx_keybinds_init((dir_ / "halcyne").c_str()); });
    const std::string text = read_file(dir_ / "keybinds.ini");
    const std::string head =
        "# Halcyne Keyboard Keybinds (keyboard -> DualShock).\n"
        "# Edit values and restart, or rebind live in the launcher's Controls page.\n"
        "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
        "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
        "# Backspace, Escape, Backslash. Use \"None\" to leave an input unbound.\n"
        "# Mouse buttons also bind: Mouse1 (left), Mouse2 (middle), Mouse3 (right),\n"
        "# Mouse4/Mouse5 (side); aliases LMB, MMB, RMB.\n"
        "# Each input accepts an optional SECOND binding after a comma - both\n"
        "# assert the input:  cross = X, Mouse1\n"
        "#\n"
        "# Buttons: up/down/left/right, cross/circle/square/triangle, l1/r1/l2/r2,\n"
        "# l3/r3 (stick clicks), start/select. ls_* / rs_* are the left/right\n"
        "# analog-stick DIRECTIONS driven from the keyboard (analog pad modes).\n"
        "#\n"
        "# Every player slot defaults to the same keyboard map. Rebind per slot\n"
        "# for simultaneous multi-keyboard play (route a port to \"Keyboard\").\n"
        "\n"
        "[player1]\n"
        "up        = Up\ndown      = Down\nleft      = Left\nright     = Right\ncross     = X\n"
        "circle    = S\nsquare    = Z\ntriangle  = A\nl1        = Q\nr1        = W\nl2        = E\n"
        "r2        = R\nl3        = T\nr3        = Y\nstart     = Return\nselect    = Right Shift\n"
        "ls_up     = Up\nls_down   = Down\nls_left   = Left\nls_right  = Right\nrs_up     = None\n"
        "rs_down   = None\nrs_left   = None\nrs_right  = None\n\n[player2]\n";
    // The expected text ends at the header of player 2. The checks below cover the rest by shape:
    // five sections, player 5 last, and a blank line at the end.
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(host_test::count_of(text, "[player"), 5);
    EXPECT_EQ(text.find("[player5]"), text.rfind("[player"));
    EXPECT_TRUE(text.size() > 2 && text.compare(text.size() - 2, 2, "\n\n") == 0);
    EXPECT_STREQ(psx_keybinds_path(), (dir_ / "keybinds.ini").c_str());
}

// X starts on cross and is moved from row to row of player 1, through primary and secondary
// bindings, and the checks confirm that the old place was emptied.
TEST_F(Keybinds, RebindingMovesACodeOffOtherRows) {
    psx_keybinds_set_button(1, CIRCLE, SDL_SCANCODE_X);
    EXPECT_EQ(psx_keybinds_get_button(1, CIRCLE), SDL_SCANCODE_X);
    EXPECT_EQ(psx_keybinds_get_button(1, CROSS), 0) << "X left cross";
    EXPECT_EQ(psx_keybinds_get_button(2, CROSS), SDL_SCANCODE_X) << "other players keep theirs";

    psx_keybinds_set_button_alt(1, SQUARE, SDL_SCANCODE_X);
    EXPECT_EQ(psx_keybinds_get_button(1, CIRCLE), 0);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, SQUARE), SDL_SCANCODE_X);
    psx_keybinds_set_button(1, TRIANGLE, SDL_SCANCODE_X);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, SQUARE), 0);

    // A player outside 1..5 is ignored by every setter and getter.
    psx_keybinds_set_button_alt(1, CROSS, SDL_SCANCODE_M);
    // 0 and 6 are the nearest numbers outside the range. M on player 1's secondary shows
    // afterwards whether a bad number was taken as player 1.
    for (int bad : {0, 6, -1}) {
        psx_keybinds_set_button_alt(bad, CROSS, SDL_SCANCODE_K);
        psx_keybinds_set_button(bad, CROSS, SDL_SCANCODE_K);
        EXPECT_EQ(psx_keybinds_get_button_alt(bad, CROSS), 0) << bad;
        EXPECT_EQ(psx_keybinds_get_button(bad, CROSS), 0) << bad;
    }
    EXPECT_EQ(psx_keybinds_get_button_alt(1, CROSS), SDL_SCANCODE_M);
    // Rows run from 0 to 23, so 24 is the first beyond the end: the set is dropped and the get
    // gives 0.
    psx_keybinds_set_button(1, 24, SDL_SCANCODE_K);
    EXPECT_EQ(psx_keybinds_get_button(1, 24), 0);
    EXPECT_STREQ(psx_keybinds_button_name(24), "?");
    EXPECT_STREQ(psx_keybinds_button_label(4), "Cross (X)");

    // Cross has X as its default but lost it above, and its secondary holds M; the reset must undo
    // both.
    psx_keybinds_reset_player(1);
    EXPECT_EQ(psx_keybinds_get_button(1, CROSS), SDL_SCANCODE_X);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, CROSS), 0);
}

// Every key the host can report, bound as a primary or a second binding, comes back after the
// file is written and read by a fresh start: keys SDL has no name for, and the second Return,
// included.
TEST_F(Keybinds, EveryScancodeSurvivesARestart) {
    out_ = host_test::captured([&] { psx_keybinds_init((dir_.string() + "/").c_str()); });
    // A player has 24 rows with two bindings each, so a round places up to 48 codes. The 511
    // scancodes take ten full rounds and one of 31.
    for (i32 next = 1; next < SDL_NUM_SCANCODES;) {
        std::vector<std::pair<int, i32>> placed;  // row (24 and up: second binding), code
        for (int slot = 0; slot < 2 * k_keybinds_rows && next < SDL_NUM_SCANCODES; ++slot, ++next) {
            // All the primaries are replaced before the secondaries are set. Codes do not repeat
            // within a round, so no setter takes away a code placed earlier.
            if (slot < k_keybinds_rows)
                psx_keybinds_set_button(1, slot, next);
            else
                psx_keybinds_set_button_alt(1, slot - k_keybinds_rows, next);
            placed.push_back({slot, next});
        }
        out_ = host_test::captured([] { psx_keybinds_save(); });
        // Without this reset the bindings still in memory would pass the checks even if nothing
        // was read from the file.
        input_test::reset_input_globals();
        out_ = host_test::captured([&] { psx_keybinds_init((dir_.string() + "/").c_str()); });
        for (const auto& [slot, code] : placed) {
            const i32 got = slot < k_keybinds_rows ? psx_keybinds_get_button(1, slot)
                                                   : psx_keybinds_get_button_alt(1, slot - k_keybinds_rows);
            EXPECT_EQ(got, code) << "scancode " << code << " (\"" << SDL_GetScancodeName(static_cast<SDL_Scancode>(code))
                                 << "\")";
        }
    }
}

// Takes the readings in turn: no key, several keys, opposite directions, a mouse binding and
// session bindings. The order matters because bindings and held keys carry over from step to step.
TEST_F(Keybinds, PadWordSticksAndDpad) {
    const u8* k = TestKeys::keys;
    EXPECT_EQ(psx_keybinds_pad_word(k, 1), 0xFFFF);
    EXPECT_EQ(psx_keybinds_pad_word(nullptr, 1), -1);
    EXPECT_EQ(psx_keybinds_pad_word(k, 6), -1);

    TestKeys::hold(SDL_SCANCODE_X);
    TestKeys::hold(SDL_SCANCODE_RETURN);
    TestKeys::hold(SDL_SCANCODE_UP);
    // Cross, start and up clear their bits, which leaves 0xBFE7.
    EXPECT_EQ(psx_keybinds_pad_word(k, 1), 0xFFFF & ~0x4000 & ~0x0008 & ~0x0010);
    EXPECT_EQ(psx_keybinds_dpad_active(k, 1), 1);
    // None of the values is 0 or 255, so an axis that psx_keybinds_sticks writes can be told from
    // one it leaves alone.
    u8 sticks[4] = {0x80, 0x80, 0x11, 0x22};
    psx_keybinds_sticks(k, 1, sticks);
    EXPECT_EQ(sticks[0], 0x80);
    EXPECT_EQ(sticks[1], 0) << "the left stick shares the arrow keys";
    EXPECT_EQ(sticks[2], 0x11) << "unheld directions are left as they were";
    // Right beats left, down beats up.
    TestKeys::hold(SDL_SCANCODE_DOWN);
    TestKeys::hold(SDL_SCANCODE_LEFT);
    TestKeys::hold(SDL_SCANCODE_RIGHT);
    psx_keybinds_sticks(k, 1, sticks);
    EXPECT_EQ(sticks[0], 255);
    EXPECT_EQ(sticks[1], 255);

    // A second binding on a mouse button.
    TestKeys::clear();
    psx_keybinds_set_button_alt(1, CROSS, 513);
    EXPECT_EQ(psx_keybinds_dpad_active(k, 1), 0);
    // Bit 0 is the left button, code 513. X is up here, so the cleared cross bit comes from the
    // secondary alone.
    TestKeys::mouse = 1u << 0;
    EXPECT_EQ(psx_keybinds_pad_word(k, 1), 0xBFFF);
    TestKeys::mouse = 0;
    TestKeys::hold(SDL_SCANCODE_X);
    EXPECT_EQ(psx_keybinds_pad_word(k, 1), 0xBFFF);

    // Session bindings replace both.
    PsxKeybindRecord rec{};
    // The record binds X to circle and nothing else. Bit 0x2000 therefore clears and cross stays
    // up, although player 1's own binding for cross is X; that binding is back once the session
    // ends.
    rec.code[CIRCLE] = SDL_SCANCODE_X;
    EXPECT_EQ(psx_keybinds_set_session_player(1, &rec), 1);
    EXPECT_EQ(psx_keybinds_set_session_player(0, &rec), 0);
    EXPECT_EQ(psx_keybinds_pad_word(k, 1), 0xDFFF);
    psx_keybinds_clear_session_players();
    EXPECT_EQ(psx_keybinds_pad_word(k, 1), 0xBFFF);
}

TEST_F(Keybinds, SuppressedControlReadsReleasedUntilLetGo) {
    const u8* k = TestKeys::keys;
    TestKeys::hold(SDL_SCANCODE_X);
    psx_keybinds_suppress_control(1, SDL_SCANCODE_X);
    EXPECT_EQ(psx_keybinds_control_suppressed(1, SDL_SCANCODE_X), 1);
    EXPECT_EQ(psx_keybinds_pad_word(k, 1), 0xFFFF);
    EXPECT_EQ(psx_keybinds_pad_word(k, 1), 0xFFFF) << "still held: still suppressed";
    EXPECT_EQ(psx_keybinds_pad_word(k, 2), 0xBFFF) << "per player";
    TestKeys::hold(SDL_SCANCODE_X, false);
    // The word is the same as before, but this reading finds X up and lifts the suppression, which
    // the next check confirms. Without a reading between release and press, X would stay
    // suppressed.
    EXPECT_EQ(psx_keybinds_pad_word(k, 1), 0xFFFF);
    EXPECT_EQ(psx_keybinds_control_suppressed(1, SDL_SCANCODE_X), 0);
    TestKeys::hold(SDL_SCANCODE_X);
    EXPECT_EQ(psx_keybinds_pad_word(k, 1), 0xBFFF);

    // The host's copy of the keyboard hides player 1's suppressed keys.
    psx_keybinds_suppress_control(1, SDL_SCANCODE_Z);
    TestKeys::hold(SDL_SCANCODE_Z);
    u8 copy[512];
    EXPECT_EQ(psx_keybinds_host_keys(k, copy), copy);
    EXPECT_EQ(copy[SDL_SCANCODE_Z], 0);
    EXPECT_EQ(copy[SDL_SCANCODE_X], 1);
    // A null destination hands back the source itself, and a null source clears the copy, so X
    // reads 0 although it is held.
    EXPECT_EQ(psx_keybinds_host_keys(k, nullptr), k);
    EXPECT_EQ(psx_keybinds_host_keys(nullptr, copy), copy);
    EXPECT_EQ(copy[SDL_SCANCODE_X], 0);

    // Codes outside 1..517 are not controls.
    psx_keybinds_suppress_control(1, 518);
    psx_keybinds_suppress_control(6, SDL_SCANCODE_X);
    EXPECT_EQ(psx_keybinds_control_suppressed(1, 518), 0);
    EXPECT_EQ(psx_keybinds_control_suppressed(6, SDL_SCANCODE_X), 0);
}

// Several spellings may share a code: Right Shift and rshift both give 229. Mouse6 is no control
// and gives 0, the same as None and the empty name.
TEST(KeybindsNames, CodesFromNames) {
    struct Case {
        const char* name;
        i32 code;
    } cases[] = {
        {"X", SDL_SCANCODE_X},   {"x", SDL_SCANCODE_X},       {"Right Shift", 229}, {"rshift", 229},
        {"ENTER", 40},           {"Esc", 41},                 {"space", 44},        {"Mouse1", 513},
        {"LMB", 513},            {"mouse middle", 514},       {"mouse x2", 517},    {"None", 0},
        {"", 0},                 {"Mouse6", 0},               {"F12", SDL_SCANCODE_F12},
    };
    for (const Case& c : cases) EXPECT_EQ(psx_keybinds_code_from_name(c.name), c.code) << c.name;
    EXPECT_EQ(psx_keybinds_code_from_name(nullptr), 0);
}

}  // namespace
