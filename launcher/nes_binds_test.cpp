// The third other console's keybinds.ini: the fresh file byte for byte, the reader's section,
// key and value rules, single-key writes, and the launcher's camera operations.
#include "launcher/nes_binds.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/test/console_binds_test_util.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

// The expected bytes in full, written out apart from the tables in the code, so a changed default,
// order or comment line shows up as a difference.
const char k_nes_fresh[] =
    "# NES Controller Keybinds\n"
    "# Edit key names to customize. Use SDL key names.\n"
    "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
    "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
    "\n"
    "[player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\ndown = Down\nleft = Left\nright = Right\n\n"
    "[player2]\na = K\nb = L\nselect = Right Shift\nstart = \\\nup = W\ndown = S\nleft = A\nright = D\n\n"
    "[zapper]\n"
    "# Mouse as the Zapper light gun (default on for Zapper games):\n"
    "# left click = trigger, mouse position = aim.  Set false to disable.\n"
    "mouse = true\n"
    "# Show a crosshair at the aim point (and hide the OS cursor).\n"
    "crosshair = true\n"
    "\n"
    "[camera]\n"
    "# Optional Zorov/3D camera keys. Gamepad look defaults to the right stick.\n"
    "look_up = Keypad 8\nlook_down = Keypad 2\nlook_left = Keypad 4\nlook_right = Keypad 6\n"
    "roll_left = Keypad 7\nroll_right = Keypad 9\nzoom_in = Keypad +\nzoom_out = Keypad -\n"
    "sprite_smaller = Keypad 1\nsprite_larger = Keypad 3\nreset = Keypad 5\ntoggle = Keypad 0\n"
    "\n"
    "# Gamepad bindings (SDL game-controller button names).\n"
    "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
    "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
    "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
    "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
    "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
    "\n"
    "[gamepad1]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
    "right = dpright\ndeadzone = 16000\nanalog = true\n\n"
    "[gamepad2]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
    "right = dpright\ndeadzone = 16000\nanalog = true\n\n";

constexpr int k_nest_up = 0, k_nest_a = 4, k_nest_b = 5;

// Each test works on a keybinds.ini in its scratch folder. The bindings themselves are
// process-wide, so the fixture drops them before and after each test; otherwise nes_ensure would
// take an earlier test's values as loaded and skip the file.
struct NesBinds : ::testing::Test {
    SetupScratch scratch;
    std::string path;
    void SetUp() override {
        rui_nes_binds_forget_for_tests();
        path = (scratch.dir / "keybinds.ini").string();
    }
    void TearDown() override {
        rui_nes_binds_forget_for_tests();
        // The global path is dropped before the fixture's string, which it may point into, goes
        // away.
        g_launcher_keybinds_path = nullptr;
    }
    void load(const std::string& text) {
        scratch.text_file("keybinds.ini", text);
        rui_nes_binds_init(path.c_str());
    }
    std::string file() const { return SetupScratch::read(path); }
};

TEST_F(NesBinds, FreshFileThenAThirdPlayerSection) {
    rui_nes_binds_init(path.c_str());
    EXPECT_EQ(file(), k_nes_fresh);
    // A second start reads it and writes nothing.
    rui_nes_binds_init(path.c_str());
    EXPECT_EQ(file(), k_nes_fresh);
    rui_nes_binds_set(path.c_str(), 2, k_nest_a, SDL_SCANCODE_Q);
    // The fresh file has no [player3], so the write appends the section after everything else, and
    // the rest of the file stays as it was byte for byte.
    EXPECT_EQ(file(), std::string(k_nes_fresh) + "[player3]\na = Q\n");
    // After forgetting, the getter has to reread the file, which shows that the value came from
    // disk and not from the array.
    rui_nes_binds_forget_for_tests();
    EXPECT_EQ(rui_nes_binds_get(path.c_str(), 2, k_nest_a), SDL_SCANCODE_Q);
    EXPECT_EQ(rui_nes_binds_get(path.c_str(), 2, k_nest_b), 0);
    EXPECT_EQ(rui_nes_binds_get(path.c_str(), 4, k_nest_a), 0);
}

TEST_F(NesBinds, AFileWithoutCameraGainsItsTwelveKeys) {
    // The text has no [camera], so loading it also writes all twelve defaults under a new section,
    // set off by a blank line; the player's own lines stay at the front.
    load("[player1]\na = Q\n");
    const std::string text = file();
    EXPECT_EQ(text.rfind("[player1]\na = Q\n\n[camera]\nlook_up = Keypad 8\nlook_down = Keypad 2\n", 0), 0u) << text;
    EXPECT_TRUE(console_binds_has_line(text, "toggle = Keypad 0"));
    EXPECT_EQ(rui_nes_binds_get(path.c_str(), 0, k_nest_a), SDL_SCANCODE_Q);
    EXPECT_EQ(rui_nes_camera_bind_get(path.c_str(), 11), SDL_SCANCODE_KP_0);
    // Only the missing ones are added.
    load("[camera]\nLOOK_UP = W\n");
    // The reader takes LOOK_UP as look_up, marks it seen and adds the other eleven. The search for
    // lower-case "look_up" finds nothing because the user's spelling was left alone.
    EXPECT_EQ(rui_nes_camera_bind_get(path.c_str(), 0), SDL_SCANCODE_W);
    EXPECT_EQ(file().find("look_up"), std::string::npos);
    EXPECT_TRUE(console_binds_has_line(file(), "look_down = Keypad 2"));
}

// Each text sets or fails to set one button. A result of Z for player 1's a means the line was
// ignored, since Z is the default; a result of 0 means the line was taken but its value named no
// key.
TEST_F(NesBinds, ReaderRules) {
    struct Case {
        const char* text;
        int player, button;
        i32 code;
    } cases[] = {
        {"[player1]\na = LSHIFT\n", 0, k_nest_a, SDL_SCANCODE_LSHIFT},
        {"[player1]\n  A=Space  \r\n", 0, k_nest_a, SDL_SCANCODE_SPACE},
        {"[player1]\nb = None\n", 0, k_nest_b, 0},
        {"[player1]\nb = nonsense\n", 0, k_nest_b, 0},
        {"[player2]\nup = esc\n", 1, k_nest_up, SDL_SCANCODE_ESCAPE},
        {"[Player1]\na = Q\n", 0, k_nest_a, SDL_SCANCODE_Q},       // section names in any case, as the writer
        {"[ZAPPER]\na = Q\n", 0, k_nest_a, SDL_SCANCODE_Z},        // finds them
        {"a = Q\n[player1]\n", 0, k_nest_a, SDL_SCANCODE_Z},       // before any section
        {"[gamepad1]\na = Q\n", 0, k_nest_a, SDL_SCANCODE_Z},      // the gamepad sections are not read
        {"[player1]\n; a = Q\n# a = Q\n", 0, k_nest_a, SDL_SCANCODE_Z},
        {"[player4]\nselect = Right Shift\n", 3, 7, SDL_SCANCODE_RSHIFT},
    };
    for (const Case& c : cases) {
        rui_nes_binds_forget_for_tests();
        load(c.text);
        EXPECT_EQ(rui_nes_binds_get(path.c_str(), c.player, c.button), c.code) << c.text;
    }
    // Three rules for the switches: "on" is not an accepted spelling and reads as false, a switch
    // left out keeps its default of true, and a mouse key outside [zapper] is ignored.
    struct Zap {
        const char* text;
        int mouse, crosshair;
    } zaps[] = {
        {"[zapper]\nMOUSE = YES\ncrosshair = on\n", 1, 0},
        {"[zapper]\nmouse = 0\ncrosshair = TRUE\n", 0, 1},
        {"[zapper]\nmouse = 1\n", 1, 1},
        {"[camera]\nmouse = false\n", 1, 1},
    };
    for (const Zap& z : zaps) {
        rui_nes_binds_forget_for_tests();
        load(z.text);
        int mouse = -1, crosshair = -1;
        rui_nes_zapper_get(path.c_str(), &mouse, &crosshair);
        EXPECT_EQ(mouse, z.mouse) << z.text;
        EXPECT_EQ(crosshair, z.crosshair) << z.text;
    }
}

// Values are SDL key names, the comma key's "," included (a player key holds one key).
TEST_F(NesBinds, TheCommaKeyIsWrittenByItsName) {
    rui_nes_binds_init(path.c_str());
    // nes_key_name asks psx_key_text for the comma_ok form, so the value is the bare "," and the
    // reader has to turn that one character back into the comma key.
    rui_nes_binds_set(path.c_str(), 0, k_nest_a, SDL_SCANCODE_COMMA);
    rui_nes_camera_bind_set(path.c_str(), 0, SDL_SCANCODE_COMMA);
    EXPECT_TRUE(console_binds_has_line(file(), "a = ,")) << file();
    EXPECT_TRUE(console_binds_has_line(file(), "look_up = ,")) << file();
    rui_nes_binds_forget_for_tests();
    EXPECT_EQ(rui_nes_binds_get(path.c_str(), 0, k_nest_a), SDL_SCANCODE_COMMA);
    EXPECT_EQ(rui_nes_camera_bind_get(path.c_str(), 0), SDL_SCANCODE_COMMA);
}

// Reader and writer have to agree on letter case. A writer that looked for exactly "player2" would
// append a second section beside [Player2], and the search for "[player2]" below would then find
// it.
TEST_F(NesBinds, KeysWrittenIntoASectionOfAnotherCaseReadBack) {
    load("[Player2]\na = W\n\n[CAMERA]\nLook_Up = W\n");
    EXPECT_EQ(rui_nes_binds_get(path.c_str(), 1, k_nest_a), SDL_SCANCODE_W);
    rui_nes_binds_set(path.c_str(), 1, k_nest_b, SDL_SCANCODE_Q);
    rui_nes_camera_bind_set(path.c_str(), 1, SDL_SCANCODE_E);
    EXPECT_EQ(file().find("[player2]"), std::string::npos) << file();
    rui_nes_binds_forget_for_tests();
    rui_nes_binds_init(path.c_str());
    EXPECT_EQ(rui_nes_binds_get(path.c_str(), 1, k_nest_a), SDL_SCANCODE_W);
    EXPECT_EQ(rui_nes_binds_get(path.c_str(), 1, k_nest_b), SDL_SCANCODE_Q);
    EXPECT_EQ(rui_nes_camera_bind_get(path.c_str(), 0), SDL_SCANCODE_W);
    EXPECT_EQ(rui_nes_camera_bind_get(path.c_str(), 1), SDL_SCANCODE_E);
}

// A key on two lines, in one section or in two of the same name: the change is what the next
// start reads, the key is left on one line, and a section behind a CR (a line the reader trims)
// keeps its own key.
TEST_F(NesBinds, AKeyOnTwoLinesChangedIsWhatTheNextStartReads) {
    // nes_read lets the last line win. A writer that changed just the first "a" would leave W in
    // force at the next start, so in each of these texts the later line has to go too.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"twice in the section", "[player2]\na = Q\nb = L\nA = W\n"},
        {"again behind a NUL in a comment that fills the reader's line",
         "[player2]\na = Q\n" + console_binds_behind_a_nul(256, "a = W\n")},
        {"again in a second section of the name", "[player2]\na = Q\n[zapper]\nmouse = true\n[Player2]\na = W\n"},
        {"again under a section line without its ]", "[player2]\na = Q\n[player2 \na = W\n"},
        {"again with a CR before the equals sign", "[player2]\na = Q\na\r= W\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rui_nes_binds_forget_for_tests();
        // The appended header starts with a CR that the reader trims, so it opens player 1. A
        // writer that missed it would count the E line as player 2's and remove it with the
        // duplicates.
        load(c.text + "\r[player1]\na = E\n");
        rui_nes_binds_set(path.c_str(), 1, k_nest_a, SDL_SCANCODE_M);
        const std::string text = file();
        size_t lines = 0;
        // The old lines of all five cases, each searched with a newline on both sides so that just
        // a whole line counts; after the write none may remain.
        for (const char* line : {"a = Q", "A = W", "a = W", "a\r= W"})
            lines += text.find("\n" + std::string(line) + "\n") != std::string::npos;
        EXPECT_EQ(lines, 0u) << ::testing::PrintToString(text);
        rui_nes_binds_forget_for_tests();
        rui_nes_binds_init(path.c_str());
        EXPECT_EQ(rui_nes_binds_get(path.c_str(), 1, k_nest_a), SDL_SCANCODE_M);
        EXPECT_EQ(rui_nes_binds_get(path.c_str(), 0, k_nest_a), SDL_SCANCODE_E) << ::testing::PrintToString(text);
    }
}

TEST_F(NesBinds, ResetsAndLightGunWrites) {
    load("[player3]\nup = Q\n");
    rui_nes_binds_reset(path.c_str(), 2);
    const std::string text = file();
    // Up is replaced where it stood, and the other seven follow in the order of the reset loop,
    // which is why this differs from the a-first order of a fresh file. Player 3 has no defaults,
    // so each value is None.
    EXPECT_NE(text.find("[player3]\nup = None\ndown = None\nleft = None\nright = None\na = None\nb = None\n"
                        "start = None\nselect = None\n"),
              std::string::npos)
        << text;
    rui_nes_binds_set(path.c_str(), 0, k_nest_a, SDL_SCANCODE_Q);
    rui_nes_binds_reset(path.c_str(), 0);
    EXPECT_EQ(rui_nes_binds_get(path.c_str(), 0, k_nest_a), SDL_SCANCODE_Z);
    EXPECT_TRUE(console_binds_has_line(file(), "a = Z"));

    // Key 3 is look_right, whose default is Keypad 6; the reset has to restore the file as well as
    // memory.
    rui_nes_camera_bind_set(path.c_str(), 3, SDL_SCANCODE_H);
    EXPECT_TRUE(console_binds_has_line(file(), "look_right = H"));
    rui_nes_camera_bind_reset(path.c_str());
    EXPECT_TRUE(console_binds_has_line(file(), "look_right = Keypad 6"));

    rui_nes_zapper_set(path.c_str(), 0, 1);
    // The loaded text had no [zapper], so both lines are new and stand in the order they are
    // written, mouse first.
    EXPECT_NE(file().find("[zapper]\nmouse = false\ncrosshair = true\n"), std::string::npos);
    rui_nes_binds_forget_for_tests();
    int mouse = -1, crosshair = -1;
    rui_nes_zapper_get(path.c_str(), &mouse, &crosshair);
    EXPECT_EQ(mouse, 0);
    EXPECT_EQ(crosshair, 1);
}

// The camera keys through the launcher: a captured key lands in the file and its label; a
// mouse button, which the file could only hold as "None", is refused and the old key kept.
TEST_F(NesBinds, CameraCaptureRefusesAMouseButton) {
    // The launcher's camera calls do nothing without a profile whose id is "nes".
    LauncherSystemProfile profile{};
    profile.id = "nes";
    auto m = std::make_unique<LauncherModel>();
    m->profile = &profile;
    launcher_binds_load(m.get(), nullptr, path.c_str());
    EXPECT_STREQ(m->camera_key_labels[0], "Keypad 8");
    launcher_binds_set_camera(m.get(), 0, SDL_SCANCODE_G);
    EXPECT_STREQ(m->camera_key_labels[0], "G");
    EXPECT_TRUE(console_binds_has_line(file(), "look_up = G"));
    const std::string before = file();
    // Both codes lie above the SDL scancode range, which ends at 511, so launcher_binds_set_camera
    // returns before it touches array, file or label.
    for (i32 code : {513, 517}) {
        launcher_binds_set_camera(m.get(), 0, code);
        EXPECT_STREQ(m->camera_key_labels[0], "G");
        EXPECT_EQ(file(), before);
    }
    // Keys run from 0 to 11, so 12 is one past the end and must change nothing.
    launcher_binds_set_camera(m.get(), 12, SDL_SCANCODE_H);
    EXPECT_EQ(file(), before);
    launcher_binds_reset_camera(m.get());
    EXPECT_STREQ(m->camera_key_labels[0], "Keypad 8");
    EXPECT_TRUE(console_binds_has_line(file(), "look_up = Keypad 8"));

    // With the host keeping the bindings, the file is left alone.
    m->bindings_per_game = true;
    const std::string kept = file();
    launcher_binds_set_camera(m.get(), 1, SDL_SCANCODE_H);
    launcher_binds_reset_camera(m.get());
    EXPECT_EQ(file(), kept);
}

TEST_F(NesBinds, AFailedWriteKeepsTheOldFileAndTheChange) {
    rui_nes_binds_init(path.c_str());
    // rui_nes_binds_set stores the key in the array before it writes, so the getter still returns
    // Q when the write fails. The lambda's result is that check; the file is compared afterwards.
    EXPECT_TRUE(console_binds_run_with_failing_writes([&] {
        rui_nes_binds_set(path.c_str(), 0, k_nest_a, SDL_SCANCODE_Q);
        return rui_nes_binds_get(path.c_str(), 0, k_nest_a) == SDL_SCANCODE_Q;
    }));
    EXPECT_EQ(file(), k_nes_fresh);
}

}  // namespace
