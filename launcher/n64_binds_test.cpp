// The second other console's input.cfg: the reader's line rules, the whole-file writer byte for
// byte, labels, and the launcher's profile operations over the gamepad profile store.
#include "launcher/n64_binds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/launcher_bind_text.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/n64_pad_binds.h"
#include "launcher/test/console_binds_test_util.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

// A separate copy of the writer's header, since that constant is private to its own source file.
// Any change to the written text has to be made here too, or the golden comparison fails.
const char k_n64_header[] =
    "# FenwoldPort input bindings - managed by the launcher's\n"
    "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
    "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
    "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";

// The keyboard half of a default file, in the order the writer uses: inputs in table order, slot 0
// before slot 1, with empty slots spelled "none".
const char k_n64_default_kb[] =
    "kb.A.0=key:27\nkb.A.1=none\nkb.B.0=key:29\nkb.B.1=none\nkb.Z.0=key:225\nkb.Z.1=key:44\n"
    "kb.START.0=key:40\nkb.START.1=key:88\nkb.DPAD_UP.0=key:82\nkb.DPAD_UP.1=none\n"
    "kb.DPAD_DOWN.0=key:81\nkb.DPAD_DOWN.1=none\nkb.DPAD_LEFT.0=key:80\nkb.DPAD_LEFT.1=none\n"
    "kb.DPAD_RIGHT.0=key:79\nkb.DPAD_RIGHT.1=none\nkb.L.0=key:20\nkb.L.1=none\nkb.R.0=key:8\nkb.R.1=none\n"
    "kb.C_UP.0=key:12\nkb.C_UP.1=none\nkb.C_DOWN.0=key:14\nkb.C_DOWN.1=none\nkb.C_LEFT.0=key:13\n"
    "kb.C_LEFT.1=none\nkb.C_RIGHT.0=key:15\nkb.C_RIGHT.1=none\nkb.STICK_UP.0=key:26\nkb.STICK_UP.1=none\n"
    "kb.STICK_DOWN.0=key:22\nkb.STICK_DOWN.1=none\nkb.STICK_LEFT.0=key:4\nkb.STICK_LEFT.1=none\n"
    "kb.STICK_RIGHT.0=key:7\nkb.STICK_RIGHT.1=none\n";
// The gamepad half, which follows the keyboard half directly; header, keyboard and gamepad text
// together make the complete file.
const char k_n64_default_pad[] =
    "pad.A.0=button:0\npad.A.1=none\npad.B.0=button:1\npad.B.1=none\npad.Z.0=axis+:4\npad.Z.1=axis+:5\n"
    "pad.START.0=button:6\npad.START.1=none\npad.DPAD_UP.0=button:11\npad.DPAD_UP.1=none\n"
    "pad.DPAD_DOWN.0=button:12\npad.DPAD_DOWN.1=none\npad.DPAD_LEFT.0=button:13\npad.DPAD_LEFT.1=none\n"
    "pad.DPAD_RIGHT.0=button:14\npad.DPAD_RIGHT.1=none\npad.L.0=button:9\npad.L.1=none\npad.R.0=button:10\n"
    "pad.R.1=none\npad.C_UP.0=axis-:3\npad.C_UP.1=none\npad.C_DOWN.0=axis+:3\npad.C_DOWN.1=none\n"
    "pad.C_LEFT.0=axis-:2\npad.C_LEFT.1=none\npad.C_RIGHT.0=axis+:2\npad.C_RIGHT.1=none\n"
    "pad.STICK_UP.0=axis-:1\npad.STICK_UP.1=none\npad.STICK_DOWN.0=axis+:1\npad.STICK_DOWN.1=none\n"
    "pad.STICK_LEFT.0=axis-:0\npad.STICK_LEFT.1=none\npad.STICK_RIGHT.0=axis+:0\npad.STICK_RIGHT.1=none\n";

// Gives each test a scratch input.cfg and clean binding tables. The tables are process-wide, so
// they are reset on both sides of a test and nothing leaks in or out.
struct N64Binds : ::testing::Test {
    SetupScratch scratch;
    std::string cfg;
    void SetUp() override {
        rui_n64_binds_forget_for_tests();
        rui_pad_binds_forget_for_tests();
        cfg = (scratch.dir / "input.cfg").string();
    }
    void TearDown() override {
        rui_n64_binds_forget_for_tests();
        rui_pad_binds_forget_for_tests();
        // The profile test points this global at the buffer of cfg, which dies with the fixture,
        // so it must not outlive the test.
        g_launcher_keybinds_path = nullptr;
    }
    // Init reads again even when a table is already loaded, and it starts from the defaults, so
    // one test can load several texts in turn.
    void load(const std::string& text) {
        scratch.text_file("input.cfg", text);
        rui_n64_binds_init(cfg.c_str());
    }
    std::pair<int, int> get(int device, int input, int slot) {
        // Values the getter would not return here, so an output it failed to write cannot pass for
        // an empty binding {0, -1}.
        int kind = -9, value = -9;
        rui_n64_binds_get(cfg.c_str(), device, input, slot, &kind, &value);
        return {kind, value};
    }
    std::string file() const { return SetupScratch::read(cfg); }
};

// Indexes into kN64InputKey; Z is useful because both its slots are filled by default.
constexpr int k_n64t_z = 2, k_n64t_a = 0;

TEST_F(N64Binds, ASlotOneLineCountsOnlyAfterItsSlotZeroLine) {
    // The slot-1 line is stored first as {4, 3}, then the slot-0 line stores {2, 4} and clears
    // slot 1. In the second text the order is reversed and both bindings stay.
    load("pad.Z.1=axis-:3\npad.Z.0=button:4\n");
    EXPECT_EQ(get(1, k_n64t_z, 0), std::make_pair(2, 4));
    EXPECT_EQ(get(1, k_n64t_z, 1), std::make_pair(0, -1));
    load("pad.Z.0=button:4\npad.Z.1=axis-:3\n");
    EXPECT_EQ(get(1, k_n64t_z, 0), std::make_pair(2, 4));
    EXPECT_EQ(get(1, k_n64t_z, 1), std::make_pair(4, 3));
}

TEST_F(N64Binds, MalformedLinesLeaveTheDefault) {
    const char* const lines[] = {
        "kb.a.0=key:5",    // input names are exact
        "kb.A.2=key:5",    // slots are 0 and 1
        "kbA.0=key:5",     // one dot only
        "kb.A.0=key:",     // no number
        "kb.A.0=key:5x",   // not a whole number
        "joy.A.0=key:5",   // no such device
        "kb.A.0=keys:5",   // no such field word
        "kb.A.0",          // no "="
        "# kb.A.0=key:5",  // a comment
    };
    for (const char* line : lines) {
        // The load restores A to {1, 27} before the bad line is read, so a change can only come
        // from that line and not from an earlier round.
        load(std::string(line) + "\r\n");
        EXPECT_EQ(get(0, k_n64t_a, 0), std::make_pair(1, 27)) << line;
    }
    // Windows line ends and an empty line between entries are accepted. The first 7 expected below
    // is the kind of "joyaxis-", the second is the axis number.
    load("kb.A.0=joyaxis-:7\r\n\nkb.A.1=none\n");
    EXPECT_EQ(get(0, k_n64t_a, 0), std::make_pair(7, 7));
    // An input and then a device past the end read as unbound instead of reaching outside the
    // table.
    EXPECT_EQ(get(0, 40, 0), std::make_pair(0, -1));
    EXPECT_EQ(get(2, 0, 0), std::make_pair(0, -1));
}

TEST_F(N64Binds, WriterGoldenResetAndClearedSlotSurvivesReload) {
    rui_n64_binds_init(cfg.c_str());  // no file: the defaults
    // Init writes nothing, so a reset is used to put the unchanged defaults on disk.
    rui_n64_binds_reset_device(cfg.c_str(), 0);
    EXPECT_EQ(file(), std::string(k_n64_header) + k_n64_default_kb + k_n64_default_pad);

    // A keyboard change and a gamepad change; a reset of the gamepad keeps the keyboard's.
    rui_n64_binds_set(cfg.c_str(), 0, k_n64t_a, 0, 1, 4);
    rui_n64_binds_set(cfg.c_str(), 1, k_n64t_a, 0, 2, 3);
    rui_n64_binds_set(cfg.c_str(), 1, k_n64t_a, 1, 9, 3);  // an unknown kind is written as "none"
    EXPECT_TRUE(console_binds_has_line(file(), "pad.A.0=button:3"));
    EXPECT_TRUE(console_binds_has_line(file(), "pad.A.1=none"));
    rui_n64_binds_reset_device(cfg.c_str(), 1);
    std::string kb = k_n64_default_kb;
    // 13 is the length of "kb.A.0=key:27"; the rest of the keyboard text has to match the defaults
    // byte for byte.
    kb.replace(kb.find("kb.A.0=key:27"), 13, "kb.A.0=key:4");
    EXPECT_EQ(file(), std::string(k_n64_header) + kb + k_n64_default_pad);

    // The default second key of "Z" cleared stays cleared after a restart.
    rui_n64_binds_set(cfg.c_str(), 0, k_n64t_z, 1, 0, 0);
    EXPECT_TRUE(console_binds_has_line(file(), "kb.Z.1=none"));
    // Drops the table from memory, so the next reads have to load the file. The defaults hold key
    // 44 in Z's second slot, and only the saved lines make it {0, -1}.
    rui_n64_binds_forget_for_tests();
    EXPECT_EQ(get(0, k_n64t_z, 1), std::make_pair(0, -1));
    EXPECT_EQ(get(0, k_n64t_z, 0), std::make_pair(1, 225));
    EXPECT_EQ(get(0, k_n64t_a, 0), std::make_pair(1, 4));

    // Device 2 and input 18 are the first values past the end; these calls must leave A at the key
    // set earlier.
    rui_n64_binds_set(cfg.c_str(), 2, 0, 0, 1, 4);
    rui_n64_binds_set(cfg.c_str(), 0, 18, 0, 1, 4);
    rui_n64_binds_reset_device(cfg.c_str(), 2);
    EXPECT_EQ(get(0, k_n64t_a, 0), std::make_pair(1, 4));
}

TEST_F(N64Binds, AFailedWriteKeepsTheOldFileAndTheChange) {
    rui_n64_binds_init(cfg.c_str());
    rui_n64_binds_reset_device(cfg.c_str(), 0);
    // Taken after a good save, so there is an existing file for the failing write to damage.
    const std::string before = file();
    EXPECT_TRUE(console_binds_run_with_failing_writes([&] {
        rui_n64_binds_set(cfg.c_str(), 0, k_n64t_a, 0, 1, 5);
        // Compared inside the callback, while writes still fail: the new key is live in memory
        // although it did not reach the disk.
        return get(0, k_n64t_a, 0) == std::make_pair(1, 5);
    }));
    EXPECT_EQ(file(), before);
}

TEST(N64BindsLabel, EveryKind) {
    // Besides ordinary values, the cases sit on the table edges: button 14 is the last with a name
    // and 15 falls back to "Button", axis 6 and -1 do the same for axes, and kinds 0 and 8 give
    // the dash.
    struct Case {
        int kind, value;
        const char* text;
    } cases[] = {
        {1, 4, "A"},         {1, 0, "Key 0"},           {1, 600, "Key 600"},       {2, 0, "A"},
        {2, 9, "LB"},        {2, 14, "D-Pad Right"},    {2, 15, "Button"},         {3, 0, "L-Stick Right"},
        {3, 5, "RT"},        {3, 6, "Axis+"},           {4, 1, "L-Stick Up"},      {4, 4, "LT"},
        {4, -1, "Axis-"},    {5, 3, "Btn 3"},           {6, 2, "Axis 2+"},         {7, 1, "Axis 1-"},
        {0, -1, "\xE2\x80\x94"}, {8, 0, "\xE2\x80\x94"},
    };
    for (const Case& c : cases) {
        char out[32];
        rui_n64_binds_label(c.kind, c.value, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.kind << " " << c.value;
    }
    // Four bytes hold three characters and the terminator, so "L-Stick Right" is cut to "L-S".
    char small[4];
    rui_n64_binds_label(3, 0, small, sizeof small);
    EXPECT_STREQ(small, "L-S");
}

// The launcher's profile operations: the placeholder names, and forgetting a pad.
TEST_F(N64Binds, ProfileNamesAndForgetting) {
    // The model keeps a pointer to this profile, so it is declared first and destroyed last.
    LauncherSystemProfile profile{};
    profile.id = "n64";
    auto m = std::make_unique<LauncherModel>();
    m->profile = &profile;
    m->player_count = 2;
    // Must be set before the gamepad operations, which find their store, input.ini, beside this
    // file.
    g_launcher_keybinds_path = cfg.c_str();
    launcher_binds_load(m.get(), nullptr, cfg.c_str());
    const std::string store = (scratch.dir / "input.ini").string();
    const std::string seed = SetupScratch::read(store);
    const std::string head =
        "; tarvik input mapping. An N64 input is active when its listed source is\n"
        "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
        "; joystick GUID so each controller keeps its own layout.\n"
        "; [gamepads] lists previously used pads (guid = display name).\n"
        "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n\n";
    // Only the opening comment block is compared; whatever the store holds after it is left open.
    EXPECT_EQ(seed.substr(0, head.size()), head);
    // A long guid is shortened to an ellipsis and its last eight characters, a short one is shown
    // whole. The expected text is split into two literals because the hex escape would otherwise
    // take in the digits after it.
    struct Case {
        const char* guid;
        const char* name;
    } cases[] = {
        {"030000005e040000ea02000001000000", "Controller \xE2\x80\xA6" "01000000"},
        {"abc123", "Controller abc123"},
    };
    for (const Case& c : cases) {
        // The name "Gamepad" counts as missing, which is why a placeholder is stored. Players
        // count from 0 in this call but from 1 in the save below.
        launcher_model_set_source(m.get(), 0, 2, 0, "Gamepad", c.guid);
        // Above the limit on purpose: the save clamps it, so the store reports 100.
        m->settings.deadzone[0] = 140;
        launcher_binds_save_n64_gamepad(m.get(), 1);
        char name[64];
        rui_n64_pad_binds_name(store.c_str(), c.guid, name, sizeof name);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(m->gamepad_name[0], c.name);
        EXPECT_EQ(rui_n64_pad_binds_deadzone(store.c_str(), c.guid), 100);
    }
    // Player 1 still holds the pad of the last case, abc123, so that profile gets the name and is
    // marked as custom.
    launcher_binds_rename_n64_gamepad(m.get(), 1, "Blue pad");
    char name[64];
    rui_n64_pad_binds_name(store.c_str(), "abc123", name, sizeof name);
    EXPECT_STREQ(name, "Blue pad");
    EXPECT_TRUE(rui_n64_pad_binds_name_is_custom(store.c_str(), "abc123"));

    // Both players on the same pad go to the keyboard when it is forgotten.
    launcher_model_set_source(m.get(), 1, 2, 0, "Blue pad", "abc123");
    // Asked for player 1 only, yet player 2 has to lose the pad too because the guid is the same.
    launcher_binds_delete_n64_gamepad(m.get(), 1);
    EXPECT_NE(m->settings.input_source[0], 2);
    EXPECT_NE(m->settings.input_source[1], 2);
    EXPECT_STREQ(m->settings.gamepad_guid[1], "");
    // Searching the whole file shows that no trace of the guid is left in any section.
    EXPECT_EQ(SetupScratch::read(store).find("abc123"), std::string::npos);

    // Another console's model changes nothing.
    profile.id = "n64x";
    // The id was changed through the profile the model points to. "n64x" begins like the accepted
    // id, so a comparison of the prefix alone would let this save through.
    launcher_model_set_source(m.get(), 0, 2, 0, "Gamepad", "def456");
    launcher_binds_save_n64_gamepad(m.get(), 1);
    EXPECT_EQ(SetupScratch::read(store).find("def456"), std::string::npos);
}

}  // namespace
