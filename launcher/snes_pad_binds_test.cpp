// The first other console's gamepad bindings in config.ini: orders under "GamepadMap", the
// per-controller profiles, the labels, the per-frame matching of pads to players and the second
// store over the gamepad profile store.
#include "launcher/snes_pad_binds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_bind_text.h"
#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_model.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

// Goes back to the file on each call, so it shows what a write left on disk and not what the test
// passed in. Each 48-byte row of the array turns into a string that ends at its NUL, which lets
// whole orders be compared as vectors.
std::vector<std::string> spt_order(int player) {
    SnesGamepadOrder order;
    snes_gamepad_read_config_order(player, order);
    return std::vector<std::string>(order, order + k_snes_order_names);
}

// The starting point of nearly every expected order: a test copies it and overwrites just the
// positions its file text names, so the expectations follow the default table if that changes.
std::vector<std::string> spt_defaults() {
    return std::vector<std::string>(kSnesGamepadDefaultControls, kSnesGamepadDefaultControls + k_snes_order_names);
}

// Points the launcher at a config.ini in a scratch directory and sets up a two-player model of
// this console. `m` is initialised from `model`, so it has to stay declared after it.
struct SnesPads : ::testing::Test {
    SetupScratch scratch;
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
    LauncherModel* m = model.get();
    std::string config;
    void SetUp() override {
        config = (scratch.dir / "config.ini").string();
        // The global borrows the characters of `config`, so the string must not be assigned again
        // during a test; TearDown clears the pointer before the fixture and its string go away.
        g_launcher_config_path = config.c_str();
        m->profile = &kSystemProfileSnes;
        m->player_count = 2;
    }
    void TearDown() override { g_launcher_config_path = nullptr; }
    void write(const std::string& text) { scratch.text_file("config.ini", text); }
    std::string file() const { return SetupScratch::read(config); }
    // `p` counts from 0, while the `launcher_binds_*` calls count players from 1: `gamepad(1,
    // ...)` goes with `launcher_binds_apply_snes_pad_profile(m, 2)`. Source 2 is the gamepad.
    void gamepad(int p, const char* guid) {
        m->settings.input_source[p] = 2;
        bind_text::copy(m->settings.gamepad_guid[p], guid);
    }
};

// Two names fill positions 0 and 1, and positions 2 to 11 fall back one by one to the defaults.
// Player index 1 reads another key, `ControlsP2`, which is absent here, so its whole order is the
// default one.
TEST_F(SnesPads, AShortOrderChangesOnlyItsPositions) {
    write("[GamepadMap]\nControls = B, A\n");
    std::vector<std::string> want = spt_defaults();
    want[0] = "B";
    want[1] = "A";
    EXPECT_EQ(spt_order(0), want);
    EXPECT_EQ(spt_order(1), spt_defaults());
}

TEST_F(SnesPads, OrderKeysAndSectionInAnyCase) {
    // The commented line and the one in another section must not count. In the `controlsp3` line
    // the blank between two commas is a position of its own and gives an empty name, while the
    // commas after `#` add none. Of the two `Controls` lines in the section the first wins, so
    // `Guide` never shows.
    write("# Controls = X\n"
          "[Other]\nControls = Y\n"
          "[gamePADmap]\n"
          "  controlsp3\t= Start , ,Lb # a comment, with commas\r\n"
          "CONTROLS = " + std::string(60, 'n') + ", A\n"
          "Controls = Guide\n");
    std::vector<std::string> p3 = spt_defaults();
    p3[0] = "Start";
    p3[1] = "";
    p3[2] = "Lb";
    EXPECT_EQ(spt_order(2), p3);
    std::vector<std::string> p1 = spt_defaults();
    p1[0] = std::string(47, 'n');  // a name is cut to 47 characters
    p1[1] = "A";
    EXPECT_EQ(spt_order(0), p1);
    // Index 8 is the first past the last player; reading it still fills the whole order, with
    // defaults.
    EXPECT_EQ(spt_order(8), spt_defaults());
}

// Starts without a `[GamepadMap]` section, so the first write has to add it after a blank line and
// leave the other section as it was. The keys then stand in the order they were written, player
// index 3 before player index 0. A reset writes the twelve defaults out and does not remove the
// key.
TEST_F(SnesPads, WrittenOrderReadsBackThroughTheUpsert) {
    write("[Graphics]\nWindowScale = 3\n");
    SnesGamepadOrder order;
    snes_gamepad_read_config_order(3, order);
    // An emptied last name leaves the line ending in a comma and a space. That tail matters on the
    // way back: it makes position 11 an empty name, where a list of eleven would bring the default
    // `Rb` back.
    bind_text::copy(order[11], "");
    snes_gamepad_write_config_order(3, order);
    snes_gamepad_reset_player(0);
    EXPECT_EQ(file(),
              "[Graphics]\nWindowScale = 3\n\n[GamepadMap]\n"
              "ControlsP4 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, \n"
              "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n");
    std::vector<std::string> want = spt_defaults();
    want[11] = "";
    EXPECT_EQ(spt_order(3), want);
}

// Known names are matched without regard to case and shown in one fixed spelling, and the two
// names of a shoulder button share a label. A null name counts as an empty one.
TEST_F(SnesPads, Labels) {
    const struct {
        const char* name;
        const char* label;
    } cases[] = {
        {"Lb", "L1"},         {"lb", "L1"},          {"L1", "L1"},           {"rB", "R1"},       {"r1", "R1"},
        {"l2", "L2"},         {"R3", "R3"},          {"back", "Back"},       {"GUIDE", "Guide"}, {"Start", "Start"},
        {"DpadUp", "D-Pad Up"}, {"dpaddown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"}, {"DPADRIGHT", "D-Pad Right"},
        {"", "(unbound)"},    {nullptr, "(unbound)"}, {"Paddle1", "Paddle1"}, {"A", "A"},
    };
    for (const auto& c : cases) {
        char out[32];
        snes_gamepad_label(c.name, out, sizeof out);
        EXPECT_STREQ(out, c.label) << (c.name ? c.name : "null");
    }
    char out[32];
    // Forty characters into a 32-byte buffer leave 31 and the NUL.
    snes_gamepad_label(std::string(40, 'q').c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(31, 'q'));
}

// The cases run in sequence on one file and one player, so each starts from the order the case
// before it left. Adding or moving a case changes what the later ones begin with.
TEST_F(SnesPads, CapturedInputsTakeTheirPositions) {
    write("[GamepadMap]\n");
    const struct {
        int row, kind, value, sign;
        const char* name;   // at the row's order position afterwards; null: unchanged
        const char* label;
    } cases[] = {
        {0, 1, 0, 0, "A", "A"},            // up
        {4, 1, 9, 0, "Lb", "L1"},          // row a is position 6
        {11, 1, 14, 0, "DpadRight", "D-Pad Right"},  // select is position 4
        {9, 2, 5, -1, nullptr, nullptr},   // right trigger pulled the wrong way
        {9, 2, 5, 1, "R2", "R2"},
        {8, 2, 4, 0, "L2", "L2"},
        {7, 2, 0, 1, nullptr, nullptr},    // a stick axis
        {6, 1, 15, 0, nullptr, nullptr},   // past the last button
        {5, 3, 1, 0, nullptr, nullptr},    // no such kind
        {1, 0, 0, 0, "", "(unbound)"},
    };
    for (const auto& c : cases) {
        const std::string before = file();
        std::vector<std::string> want = spt_order(1);
        // A marker no binding produces: it tells a label that was left alone from one that was
        // written again with the same text.
        bind_text::copy(m->pad_labels[1][c.row], "old");
        snes_gamepad_set_button(m, 1, c.row, c.kind, c.value, c.sign);
        if (!c.name) {
            EXPECT_EQ(file(), before) << c.row;
            EXPECT_STREQ(m->pad_labels[1][c.row], "old");
            continue;
        }
        // The row goes through the map before it reaches the file. Row 4 with button 9 becomes
        // `Lb` at position 6, and the other eleven positions must read as they did before the
        // call.
        want[kSnesUiToGamepadConfig[c.row]] = c.name;
        EXPECT_EQ(spt_order(1), want) << c.row;
        EXPECT_STREQ(m->pad_labels[1][c.row], c.label);
    }
    // All cases wrote for player index 1, so `Controls`, the key of player index 0, must still be
    // missing and read as the defaults.
    EXPECT_EQ(spt_order(0), spt_defaults());

    // Another console, a player or a row out of range: nothing.
    const std::string before = file();
    // Player and row both count from 0 here, which makes 8 and 12 the first values out of range.
    // The last of the three calls has a good player, row and button, so nothing but the changed
    // profile can stop it.
    snes_gamepad_set_button(m, 8, 0, 1, 0, 0);
    snes_gamepad_set_button(m, 0, 12, 1, 0, 0);
    m->profile = &kSystemProfilePsx;
    snes_gamepad_set_button(m, 0, 0, 1, 3, 0);
    EXPECT_EQ(file(), before);
}

// Twelve different names make a mixed-up row visible. Row 4 reads position 6 (`Lb`, shown as L1),
// and the last two rows cross over: row 10 reads position 5 (`Start`) and row 11 reads position 4
// (`Back`).
TEST_F(SnesPads, PadLabelRowsFollowTheRowMap) {
    write("[GamepadMap]\nControlsP2 = A, B, X, Y, Back, Start, Lb, Rb, L2, R2, L3, R3\n");
    snes_gamepad_fill_pad_labels(m, 1);
    const char* want[12] = {"A", "B", "X", "Y", "L1", "R1", "L2", "R2", "L3", "R3", "Start", "Back"};
    for (int r = 0; r < 12; ++r) EXPECT_STREQ(m->pad_labels[1][r], want[r]) << r;
}

// An empty value is reported like a missing one, with `out` emptied. `Controls` stands in the next
// section, which shows that the search ends with the section of the GUID asked for. A size of 5
// leaves room for four characters, so "Blue Pad" comes back as "Blue" and still counts as found.
TEST_F(SnesPads, ProfileLookupIgnoresCase) {
    write("[controller.ABCdef0123]\n"
          "; Name = comment\n"
          "NAME =   Blue Pad  \n"
          "Deadzone =\n"
          "[Controller.other]\nControls = A\n");
    char out[64];
    EXPECT_TRUE(snes_profile_get("abcDEF0123", "name", out, sizeof out));
    EXPECT_STREQ(out, "Blue Pad");
    EXPECT_FALSE(snes_profile_get("abcdef0123", "Deadzone", out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(snes_profile_get("abcdef0123", "Controls", out, sizeof out));
    EXPECT_FALSE(snes_profile_get("", "Name", out, sizeof out));
    EXPECT_TRUE(snes_profile_get("abcdef0123", "Name", out, 5));
    EXPECT_STREQ(out, "Blue");
}

TEST_F(SnesPads, ApplyingAProfile) {
    // The three profiles each lack something: g1 has no deadzone and gets 10, while g2 and g3 have
    // no name and keep the pad's. The deadzone is held to 0..100, so 250 becomes 100 and -4
    // becomes 0.
    write("[Controller.g1]\nControls = Rb, Lb\nName = Stick One\n"
          "[Controller.g2]\nDeadzone = 250\n"
          "[Controller.g3]\nDeadzone = -4\n");
    const struct {
        const char* guid;
        int deadzone;
        const char* name;
    } cases[] = {{"g1", 10, "Stick One"}, {"g2", 100, "Pad"}, {"g3", 0, "Pad"}, {"none", 10, "Pad"}};
    for (const auto& c : cases) {
        gamepad(1, c.guid);
        bind_text::copy(m->gamepad_name[1], "Pad");
        // None of the cases expects 55, so a deadzone the call did not set would show.
        m->settings.deadzone[1] = 55;
        launcher_binds_apply_snes_pad_profile(m, 2);
        EXPECT_EQ(m->settings.deadzone[1], c.deadzone) << c.guid;
        EXPECT_STREQ(m->gamepad_name[1], c.name) << c.guid;
    }
    // g1's order went to player 2's key unchanged, and shows in its labels.
    std::vector<std::string> want = spt_defaults();
    // Still true after g2, g3 and "none" were applied to the same player: a profile without
    // `Controls` leaves the player's order alone.
    want[0] = "Rb";
    want[1] = "Lb";
    EXPECT_EQ(spt_order(1), want);
    // The list is copied as the text it is, two names long; it is not filled up to twelve on the
    // way.
    EXPECT_NE(file().find("ControlsP2 = Rb, Lb\n"), std::string::npos);
    EXPECT_STREQ(m->pad_labels[1][0], "R1");
    // No GUID: nothing.
    m->settings.gamepad_guid[1][0] = '\0';
    // With the GUID emptied the deadzone must stay at 55 and not fall back to 10, the value a GUID
    // without a profile gets.
    m->settings.deadzone[1] = 55;
    launcher_binds_apply_snes_pad_profile(m, 2);
    EXPECT_EQ(m->settings.deadzone[1], 55);
}

TEST_F(SnesPads, ApplyingAProfileWritesItsOrderEvenWhenTheFileHoldsIt) {
    // The order key goes through the upsert unchanged, as written by hand or not.
    write("[GamepadMap]\r\nControls=Rb, Lb\r\n[Controller.g1]\r\nControls = Rb, Lb\r\n");
    // The order is the same before and after, so the rewrite shows in the text alone:
    // `Controls=Rb, Lb` gains its spaces, and the carriage returns are gone from every line, those
    // of the profile section included.
    gamepad(0, "g1");
    launcher_binds_apply_snes_pad_profile(m, 1);
    EXPECT_EQ(file(), "[GamepadMap]\nControls = Rb, Lb\n[Controller.g1]\nControls = Rb, Lb\n");
    EXPECT_STREQ(m->pad_labels[0][0], "R1");
}

// Follows one profile through rename, save, delete and a second save, comparing the whole file at
// each step. Renaming sets `NameCustom` to 1; a save leaves that key as it finds it, so after the
// delete has put 0 there, the second save brings the name back but not the 1.
TEST_F(SnesPads, ForgetThenSaveKeepsNameCustomZero) {
    write("[GamepadMap]\nControls = B, A\n");
    gamepad(0, "0300abcd");
    bind_text::copy(m->gamepad_name[0], "Pad");
    // Above the range on purpose: the save writes 100.
    m->settings.deadzone[0] = 140;
    launcher_binds_rename_snes_gamepad(m, 1, "Mine");
    EXPECT_STREQ(m->gamepad_name[0], "Mine");
    launcher_binds_save_snes_gamepad(m, 1);
    // The profile gets all twelve names, the two from the file followed by ten defaults, while the
    // player's own `Controls` line keeps its two.
    const std::string saved =
        "[GamepadMap]\nControls = B, A\n\n[Controller.0300abcd]\nName = Mine\nNameCustom = 1\n"
        "Controls = B, A, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\nDeadzone = 100\n";
    EXPECT_EQ(file(), saved);
    EXPECT_TRUE(launcher_binds_snes_profile_exists(m, 1));

    launcher_binds_delete_snes_gamepad(m, 1);
    EXPECT_EQ(file(), "[GamepadMap]\nControls = B, A\n\n[Controller.0300abcd]\nName = \nNameCustom = 0\n"
                      "Controls = \nDeadzone = \n");
    // The section and its keys are still in the file, and `NameCustom` even has a value, so
    // neither is enough for a profile to count as existing.
    EXPECT_FALSE(launcher_binds_snes_profile_exists(m, 1));
    EXPECT_STREQ(m->gamepad_name[0], "Mine");  // the model and the order stay
    EXPECT_EQ(spt_order(0)[0], "B");

    launcher_binds_save_snes_gamepad(m, 1);
    EXPECT_EQ(file(), "[GamepadMap]\nControls = B, A\n\n[Controller.0300abcd]\nName = Mine\nNameCustom = 0\n"
                      "Controls = B, A, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\nDeadzone = 100\n");
}

// Each call lacks one thing it needs, and the file must not change by a byte. The first three have
// no GUID; once that is set, the next ones fail on an empty name, on player 9 and on the other
// console.
TEST_F(SnesPads, ProfileCallsNeedAGuidAndThisConsole) {
    write("[GamepadMap]\n");
    const std::string before = file();
    m->settings.input_source[0] = 2;
    launcher_binds_save_snes_gamepad(m, 1);
    launcher_binds_rename_snes_gamepad(m, 1, "X");
    launcher_binds_delete_snes_gamepad(m, 1);
    gamepad(0, "g");
    launcher_binds_rename_snes_gamepad(m, 1, "");
    launcher_binds_save_snes_gamepad(m, 9);
    m->profile = &kSystemProfilePsx;
    launcher_binds_save_snes_gamepad(m, 1);
    EXPECT_EQ(file(), before);
    EXPECT_FALSE(launcher_binds_snes_profile_exists(m, 1));
}

// The braces zero every field first, so what a test does not set is the same in each pad.
LauncherGamepadInfo spt_pad(u32 id, const char* name, const char* guid) {
    LauncherGamepadInfo pad{};
    pad.id = id;
    bind_text::copy(pad.name, name);
    bind_text::copy(pad.guid, guid);
    return pad;
}

// One model goes through all the frames, so each row of the table depends on those before it. A
// handle is the pad's id plus one, which leaves 0 free to mean no pad: id 4 gives handle 5. When a
// pad goes, the handle drops to 0 but the id stays, as 6 does for player 2 in the third frame.
TEST_F(SnesPads, MatchingPadsToPlayersFrameByFrame) {
    write("[Controller.beef]\nName = Saved Beef\nDeadzone = 30\n");
    // The sources are set without a GUID, since only a player without one is given a free pad. The
    // pad with an empty GUID comes first in the second frame and must be passed over.
    m->settings.input_source[0] = 2;
    m->settings.input_source[1] = 2;
    const LauncherGamepadInfo twin_a = spt_pad(4, "Twin A", "aaaa"), twin_b = spt_pad(6, "Twin B", "aaaa"),
                              beef = spt_pad(9, "Beef Pad", "beef"), bare = spt_pad(2, "No GUID", "");
    struct Frame {
        std::vector<LauncherGamepadInfo> pads;
        // Per player 1 and 2 afterwards: GUID, handle, pad id, name.
        const char* guid[2];
        int handle[2];
        int id[2];
        const char* name[2];
    };
    const Frame frames[] = {
        // Nothing connected: nobody gets a pad.
        {{}, {"", ""}, {0, 0}, {0, 0}, {"", ""}},
        // Two pads of one kind: each player takes one of them.
        {{bare, twin_a, twin_b}, {"aaaa", "aaaa"}, {5, 7}, {4, 6}, {"Twin A", "Twin B"}},
        // Player 2's pad goes away: its handle is let go, its GUID and name stay.
        {{twin_a}, {"aaaa", "aaaa"}, {5, 0}, {4, 6}, {"Twin A", "Twin B"}},
        // It comes back under a new id: taken back.
        {{twin_a, spt_pad(11, "Twin B", "aaaa")}, {"aaaa", "aaaa"}, {5, 12}, {4, 11}, {"Twin A", "Twin B"}},
        // Everything goes: both handles cleared.
        {{}, {"aaaa", "aaaa"}, {0, 0}, {4, 11}, {"Twin A", "Twin B"}},
        // Player 1's kind returns first: the first pad of that GUID goes to player 1.
        {{spt_pad(20, "Twin A", "aaaa")}, {"aaaa", "aaaa"}, {21, 0}, {20, 11}, {"Twin A", "Twin B"}},
    };
    for (size_t f = 0; f < std::size(frames); ++f) {
        const Frame& fr = frames[f];
        // The loop always hands in its list, empty or not.
        const LauncherGamepadInfo none{};
        // A pointer with a count of 0 means that no pad is connected and clears the handles. Null
        // means that there is no list and leaves them, so an empty vector, whose data may be null,
        // needs the stand-alone `none`.
        launcher_binds_hydrate_snes_pad_names(m, fr.pads.empty() ? &none : fr.pads.data(),
                                              static_cast<int>(fr.pads.size()));
        for (int p = 0; p < 2; ++p) {
            EXPECT_STREQ(m->settings.gamepad_guid[p], fr.guid[p]) << "frame " << f << " player " << p + 1;
            EXPECT_EQ(m->settings.gamepad_slot[p], fr.handle[p]) << "frame " << f << " player " << p + 1;
            EXPECT_EQ(m->gamepad_id[p], fr.id[p]) << "frame " << f << " player " << p + 1;
            if (fr.guid[p][0]) {
                EXPECT_STREQ(m->gamepad_name[p], fr.name[p]) << "frame " << f << " player " << p + 1;
            }
        }
    }

    // A pad with a saved profile: its name wins over the pad's, and its deadzone is applied.
    m->player_count = 3;
    // Player 1 holds pad 20, which leaves the "beef" pad as the free one for the third player. Its
    // id 9 gives handle 10, and its deadzone of 30 comes from the section written at the top of
    // the test.
    m->settings.input_source[2] = 2;
    const LauncherGamepadInfo with_beef[] = {spt_pad(20, "Twin A", "aaaa"), beef};
    launcher_binds_hydrate_snes_pad_names(m, with_beef, 2);
    EXPECT_STREQ(m->settings.gamepad_guid[2], "beef");
    EXPECT_EQ(m->settings.gamepad_slot[2], 10);
    EXPECT_EQ(m->settings.deadzone[2], 30);
    EXPECT_STREQ(m->gamepad_name[2], "Saved Beef");
    launcher_binds_hydrate_snes_pad_names(m, nullptr, 0);  // no list: names from profiles only
    EXPECT_STREQ(m->gamepad_name[2], "Saved Beef");
    EXPECT_EQ(m->settings.gamepad_slot[2], 10);

    // Players past the player count, and keyboard players, are left alone.
    m->player_count = 1;
    m->settings.input_source[1] = 1;
    launcher_binds_hydrate_snes_pad_names(m, nullptr, 0);
    // A marker: the list holds this player's pad, so matching the player would set the handle back
    // to 10.
    m->settings.gamepad_slot[2] = 77;
    launcher_binds_hydrate_snes_pad_names(m, with_beef, 2);
    EXPECT_EQ(m->settings.gamepad_slot[2], 77);
}

// The pad has a GUID and the player has none, so it would be taken at once if the console matched.
// The second half puts the right console back and stops the matching with a player count of 0
// instead.
TEST_F(SnesPads, MatchingIsForThisConsoleOnly) {
    m->profile = &kSystemProfilePsx;
    m->settings.input_source[0] = 2;
    const LauncherGamepadInfo pads[] = {spt_pad(3, "Pad", "cafe")};
    launcher_binds_hydrate_snes_pad_names(m, pads, 1);
    EXPECT_STREQ(m->settings.gamepad_guid[0], "");
    m->profile = &kSystemProfileSnes;
    m->player_count = 0;
    launcher_binds_hydrate_snes_pad_names(m, pads, 1);
    EXPECT_STREQ(m->settings.gamepad_guid[0], "");
}

// The token table is matched without regard to case, and `L1` and `Lb` lead to the same token.
// Names it does not know, the empty name and null give null.
TEST_F(SnesPads, LegacyTokensAndRowIndex) {
    const struct {
        const char* name;
        const char* token;
    } cases[] = {
        {"DpadUp", "dpup"},    {"DpadDown", "dpdown"},      {"DpadLeft", "dpleft"},     {"DpadRight", "dpright"},
        {"A", "a"},            {"B", "b"},                  {"X", "x"},                 {"Y", "y"},
        {"Back", "back"},      {"Start", "start"},          {"Guide", "guide"},         {"L1", "leftshoulder"},
        {"Lb", "leftshoulder"}, {"R1", "rightshoulder"},    {"Rb", "rightshoulder"},    {"L2", "lefttrigger"},
        {"R2", "righttrigger"}, {"L3", "leftstick"},        {"R3", "rightstick"},       {"LB", "leftshoulder"},
        {"Paddle1", nullptr},  {"", nullptr},               {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const char* got = rui_snes_pad_binds_legacy_token(c.name);
        if (c.token)
            EXPECT_STREQ(got, c.token) << c.name;
        else
            EXPECT_EQ(got, nullptr) << (c.name ? c.name : "null");
    }
    EXPECT_EQ(rui_snes_pad_binds_legacy_token(("dpadup" + std::string(17, ' ')).c_str()), nullptr);  // 23: looked up
    EXPECT_EQ(rui_snes_pad_binds_legacy_token(("dpadup" + std::string(18, ' ')).c_str()), nullptr);  // 24: none
    EXPECT_EQ(rui_snes_pad_binds_legacy_token(std::string(24, 'a').c_str()), nullptr);
    // The same crossing as in the label rows: start and select are the launcher's last two rows
    // but positions 5 and 4 of the store.
    const int want[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
    for (int r = 0; r < 12; ++r) EXPECT_EQ(rui_snes_pad_binds_index_from_ui(r), want[r]);
    EXPECT_EQ(rui_snes_pad_binds_index_from_ui(12), -1);
    EXPECT_EQ(rui_snes_pad_binds_index_from_ui(-1), -1);
}

TEST_F(SnesPads, SecondStoreForwardsWithItsSpec) {
    rui_pad_binds_forget_for_tests();
    const std::string ini = (scratch.dir / "input.ini").string();
    rui_snes_pad_binds_init(ini.c_str());
    const std::string seed = SetupScratch::read(ini);
    const std::string head =
        "; quillrun input mapping. A SNES button is active when any listed\n"
        "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
        "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
        "; [gamepads] lists previously used pads (guid = display name).\n\n";
    // Just the heading is compared; the lines the store writes after it are left open.
    EXPECT_EQ(seed.substr(0, head.size()), head);
    char out[48];
    const char* defaults[12] = {"dpup", "dpdown", "dpleft", "dpright", "back", "start",
                                "b",    "a",      "y",      "x",       "leftshoulder", "rightshoulder"};
    // `i` is an input of the store, not a launcher row: 6 is A, whose default source is `b`.
    for (int i = 0; i < 12; ++i) {
        rui_snes_pad_binds_label(ini.c_str(), "feed", i, out, sizeof out);
        EXPECT_STREQ(out, defaults[i]) << i;
    }
    EXPECT_EQ(rui_snes_pad_binds_deadzone(ini.c_str(), "feed"), 10);
    // Row 4 becomes input 6, and button 2 is read back as `x`. The reset further down has to bring
    // `b` back for the same input.
    rui_snes_pad_binds_set(ini.c_str(), "feed", rui_snes_pad_binds_index_from_ui(4), 1, 2, 0);
    rui_snes_pad_binds_remember(ini.c_str(), "feed", "Feed Pad", -1);
    rui_snes_pad_binds_label(ini.c_str(), "feed", 6, out, sizeof out);
    EXPECT_STREQ(out, "x");
    EXPECT_EQ(rui_snes_pad_binds_known_count(ini.c_str()), 1);
    rui_snes_pad_binds_rename(ini.c_str(), "feed", "Mine");
    EXPECT_EQ(rui_snes_pad_binds_name_is_custom(ini.c_str(), "feed"), 1);
    rui_snes_pad_binds_name(ini.c_str(), "feed", out, sizeof out);
    EXPECT_STREQ(out, "Mine");
    rui_snes_pad_binds_reset(ini.c_str(), "feed");
    rui_snes_pad_binds_label(ini.c_str(), "feed", 6, out, sizeof out);
    EXPECT_STREQ(out, "b");
    rui_pad_binds_forget_for_tests();
}

}  // namespace
