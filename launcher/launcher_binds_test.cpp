/*
 * Runs the launcher's binding code over real ini files in a scratch folder, mostly with a
 * PlayStation profile, and checks both the labels it puts in the model and what reaches the disk.
 * Each test builds a fixture, adjusts the model if needed, and calls load before any capture, sync
 * or reset, because load hands over the file paths. Gamepad players then get their pads from a
 * list passed in by the test, so no hardware is involved. The stores keep state between tests, so
 * the fixture makes them forget it at both ends.
 */
#include "launcher/launcher_binds.h"

#include <SDL_gamecontroller.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/keybinds.h"
#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_keybinds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pad_binds.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

// The two GUIDs also differ in their last eight characters, the part a placeholder name shows, so
// the tests can tell which pad was named.
const char k_binds_guid_a[] = "030000005e040000ea02000001000000";
const char k_binds_guid_b[] = "030000004c050000cc09000011010000";

// Real stores over a scratch folder; the model is a PlayStation one with two players.
struct BindsFixture {
    // Stores are forgotten first so that nothing cached by an earlier test is used with this
    // folder. config.ini exists from the start, while keybinds.ini is only a path, so load has to
    // create it.
    BindsFixture() {
        rui_psx_binds_forget_for_tests();
        rui_pad_binds_forget_for_tests();
        keybinds = (scratch.dir / "keybinds.ini").string();
        config = scratch.text_file("config.ini", "[Video]\nscale = 2\n");
        m = std::make_unique<LauncherModel>();
        m->profile = &kSystemProfilePsx;
        m->player_count = 2;
    }
    // The body runs before the members are destroyed, so the path globals are cleared while the
    // strings and the folder still exist.
    ~BindsFixture() {
        g_launcher_keybinds_path = nullptr;
        g_launcher_config_path = nullptr;
        rui_psx_binds_forget_for_tests();
        rui_pad_binds_forget_for_tests();
    }
    void load() { launcher_binds_load(m.get(), config.c_str(), keybinds.c_str()); }
    std::string ini() const { return (scratch.dir / "input.ini").string(); }
    // A new inode number shows that a file was replaced even when its text is the same, which
    // comparing contents would miss. Gives 0 when the file can't be read by stat.
    static ino_t inode(const std::string& path) {
        struct stat st{};
        return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // The copies are unbounded: name and guid must be non-null and fit their fields with the
    // terminator.
    static LauncherGamepadInfo pad(u32 id, const char* name, const char* guid) {
        LauncherGamepadInfo p{};
        p.id = id;
        std::strcpy(p.name, name);
        std::strcpy(p.guid, guid);
        return p;
    }
    // Declared first, so destroyed last: the model and the path strings go before the folder does.
    SetupScratch scratch;
    std::string keybinds, config;
    std::unique_ptr<LauncherModel> m;
};

TEST(LauncherBinds, LoadWritesDefaultsAndFillsEveryLabel) {
    BindsFixture f;
    f.load();
    EXPECT_STREQ(launcher_binds_input_ini_path(), f.ini().c_str());
    EXPECT_TRUE(std::filesystem::exists(f.keybinds));
    EXPECT_TRUE(std::filesystem::exists(f.ini()));
    EXPECT_EQ(SetupScratch::read(f.config), "[Video]\nscale = 2\n");
    char want[32];
    launcher_binds_key_label(kPsxDefaults[6], want, sizeof want);
    EXPECT_STREQ(f.m->key_labels[0][6], want);
    EXPECT_STREQ(f.m->key_alt_labels[0][6], "(unbound)");
    // Labels are filled past player_count, which is 2 here: the seventh player has no default key,
    // yet the eighth still shows a default pad button.
    EXPECT_STREQ(f.m->key_labels[6][6], "(unbound)");
    EXPECT_STREQ(f.m->pad_labels[7][6], "a");
    EXPECT_STRNE(f.m->hotkey_labels[0], "");

    char label[32];
    launcher_binds_key_label(0, label, sizeof label);
    EXPECT_STREQ(label, "(unbound)");
    // Codes just above the keyboard's are mouse buttons: 515 is Mouse3, and 514 gives Mouse2 in a
    // later test. Both 0 and the out-of-range 9999 read as unbound.
    launcher_binds_key_label(515, label, sizeof label);
    EXPECT_STREQ(label, "Mouse3");
    launcher_binds_key_label(9999, label, sizeof label);
    EXPECT_STREQ(label, "(unbound)");
    char name[64];
    launcher_binds_placeholder_name(k_binds_guid_a, name, sizeof name);
    // The literal is split because a hex escape takes in every hex digit after it, and would
    // swallow the 01000000. A GUID shorter than eight characters is shown whole, and an empty one
    // drops the space too.
    EXPECT_STREQ(name, "Controller \xE2\x80\xA6" "01000000");
    launcher_binds_placeholder_name("ab12", name, sizeof name);
    EXPECT_STREQ(name, "Controller ab12");
    launcher_binds_placeholder_name("", name, sizeof name);
    EXPECT_STREQ(name, "Controller");
}

TEST(LauncherBinds, OtherConsoleLoadsOnlyItsOwnStore) {
    BindsFixture f;
    // The fixture doesn't reset this generic store, so the test does it here and again at the end.
    // EXPECT checks don't stop the test, so the last reset is reached even after one fails.
    recompui_keybinds_forget_for_tests();
    f.m->profile = &kSystemProfileSnes;
    f.load();
    // The generic store's keybinds.ini in the working folder (here the scratch folder), never
    // the PlayStation's layout or its gamepad profiles.
    EXPECT_NE(SetupScratch::read(f.keybinds).find("[player1]\na       = X\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(f.ini()));
    EXPECT_STREQ(launcher_binds_keybinds_path(), f.keybinds.c_str());
    EXPECT_STREQ(launcher_binds_config_path(), f.config.c_str());
    recompui_keybinds_forget_for_tests();
}

TEST(LauncherBinds, KeyboardCaptureResetAndFivePlayers) {
    BindsFixture f;
    f.load();
    // Players count from 1 in this call but from 0 in the model's arrays and in
    // launcher_model_set_source, so player 1 is row 0.
    launcher_binds_set_button(f.m.get(), 1, 6, SDL_SCANCODE_J);
    EXPECT_STREQ(f.m->key_labels[0][6], "J");
    EXPECT_NE(SetupScratch::read(f.keybinds).find("J"), std::string::npos);
    launcher_binds_set_button_slot(f.m.get(), 1, 6, 1, 514);
    EXPECT_STREQ(f.m->key_alt_labels[0][6], "Mouse2");

    const std::string before = SetupScratch::read(f.keybinds);
    // Player 7 has a row to show but can't be edited: neither the file nor the label changes.
    launcher_binds_set_button(f.m.get(), 7, 6, SDL_SCANCODE_K);
    EXPECT_EQ(SetupScratch::read(f.keybinds), before);
    EXPECT_STREQ(f.m->key_labels[6][6], "(unbound)");

    // Resetting a gamepad player resets its gamepad mapping, not the keys.
    launcher_model_set_source(f.m.get(), 0, 2, 1, "Pad", k_binds_guid_a);
    launcher_binds_set_pad_button(f.m.get(), 1, 6, 1, SDL_CONTROLLER_BUTTON_Y, 0);
    EXPECT_STREQ(f.m->pad_labels[0][6], "y");
    launcher_binds_reset_player(f.m.get(), 1);
    EXPECT_STREQ(f.m->pad_labels[0][6], "a");
    EXPECT_STREQ(f.m->key_labels[0][6], "J");
    // With source 1, the keyboard, the same reset call now restores the keys, and J gives way to
    // the default.
    launcher_model_set_source(f.m.get(), 0, 1, 0, nullptr, nullptr);
    launcher_binds_reset_player(f.m.get(), 1);
    char want[32];
    launcher_binds_key_label(kPsxDefaults[6], want, sizeof want);
    EXPECT_STREQ(f.m->key_labels[0][6], want);
}

TEST(LauncherBinds, FrameMatchingAttachesAndFollowsPads) {
    BindsFixture f;
    f.load();
    const LauncherGamepadInfo pads[2] = {BindsFixture::pad(1, "Pad A", k_binds_guid_a),
                                         BindsFixture::pad(2, "Pad B", k_binds_guid_b)};
    // Player 2 already has the first pad: player 1 takes the second.
    launcher_model_set_source(f.m.get(), 1, 2, 1, "Pad A", k_binds_guid_a);
    launcher_model_set_source(f.m.get(), 0, 2, 0, nullptr, nullptr);
    // Pad A is skipped because player 2 holds its GUID, so player 1 gets the next entry, id 2.
    launcher_binds_sync_psx_pad_sources(f.m.get(), pads, 2);
    EXPECT_STREQ(f.m->settings.gamepad_guid[0], k_binds_guid_b);
    EXPECT_EQ(f.m->gamepad_id[0], 2);
    EXPECT_STREQ(f.m->gamepad_name[0], "Pad B");

    // Unplugged: GUID and name stay, the id goes; plugged back, it returns.
    launcher_binds_sync_psx_pad_sources(f.m.get(), pads, 1);
    // A count of 1 leaves Pad B out of the list. Id 0 means not connected, and the kept GUID is
    // what lets the next sync find the pad again.
    EXPECT_EQ(f.m->gamepad_id[0], 0);
    EXPECT_STREQ(f.m->settings.gamepad_guid[0], k_binds_guid_b);
    EXPECT_STREQ(f.m->gamepad_name[0], "Pad B");
    launcher_binds_sync_psx_pad_sources(f.m.get(), pads, 2);
    EXPECT_EQ(f.m->gamepad_id[0], 2);

    // An unchanged list writes input.ini never; a changed reported name once.
    const ino_t node = BindsFixture::inode(f.ini());
    for (int frame = 0; frame < 1000; ++frame) launcher_binds_sync_psx_pad_sources(f.m.get(), pads, 2);
    EXPECT_EQ(BindsFixture::inode(f.ini()), node);
    LauncherGamepadInfo renamed[2] = {pads[0], pads[1]};
    std::strcpy(renamed[1].name, "Pad B v2");
    for (int frame = 0; frame < 10; ++frame) launcher_binds_sync_psx_pad_sources(f.m.get(), renamed, 2);
    const ino_t after = BindsFixture::inode(f.ini());
    EXPECT_NE(after, node);
    // By now the new name is stored, so ten more frames with the same list must not replace the
    // file.
    for (int frame = 0; frame < 10; ++frame) launcher_binds_sync_psx_pad_sources(f.m.get(), renamed, 2);
    EXPECT_EQ(BindsFixture::inode(f.ini()), after);
    EXPECT_NE(SetupScratch::read(f.ini()).find("Pad B v2"), std::string::npos);

    // A custom name wins over what SDL reports.
    launcher_binds_rename_psx_gamepad(f.m.get(), 1, "My Stick");
    launcher_binds_sync_psx_pad_sources(f.m.get(), renamed, 2);
    EXPECT_STREQ(f.m->gamepad_name[0], "My Stick");
    // The custom mark is looked up by GUID, not by player, and an empty GUID has none.
    EXPECT_EQ(launcher_binds_psx_name_is_custom(k_binds_guid_b), 1);
    EXPECT_EQ(launcher_binds_psx_name_is_custom(""), 0);
}

TEST(LauncherBinds, NoPadConnectedTakesARememberedOne) {
    BindsFixture f;
    f.load();
    rui_psx_pad_binds_remember(f.ini().c_str(), k_binds_guid_a, "First", -1);
    rui_psx_pad_binds_remember(f.ini().c_str(), k_binds_guid_b, "", -1);
    // ASSERT ends the test here, since the choice below needs both remembered profiles.
    ASSERT_EQ(launcher_binds_psx_known_count(), 2);
    launcher_model_set_source(f.m.get(), 1, 2, 0, "First", k_binds_guid_a);
    launcher_model_set_source(f.m.get(), 0, 2, 0, nullptr, nullptr);
    // A null list is fine with a count of 0. Player 2 holds the first remembered GUID, so player 1
    // takes the second, with id 0 because it isn't connected, and a placeholder because its stored
    // name is empty.
    launcher_binds_sync_psx_pad_sources(f.m.get(), nullptr, 0);
    EXPECT_STREQ(f.m->settings.gamepad_guid[0], k_binds_guid_b);
    EXPECT_EQ(f.m->gamepad_id[0], 0);
    EXPECT_STREQ(f.m->gamepad_name[0], "Controller \xE2\x80\xA6" "11010000");

    // A pad that SDL calls "Gamepad" with no profile name shows the placeholder.
    BindsFixture g;
    // Building g made the shared stores forget f's files, so f must not be used from here on.
    g.load();
    const LauncherGamepadInfo plain = BindsFixture::pad(5, "Gamepad", k_binds_guid_a);
    launcher_model_set_source(g.m.get(), 0, 2, 0, nullptr, nullptr);
    launcher_binds_sync_psx_pad_sources(g.m.get(), &plain, 1);
    EXPECT_STREQ(g.m->gamepad_name[0], "Controller \xE2\x80\xA6" "01000000");
    EXPECT_STREQ(launcher_model_player_src_label(g.m.get(), 0), "Controller \xE2\x80\xA6" "01000000");
}

TEST(LauncherBinds, DeleteSwitchesEveryPlayerOfThatPadToKeyboard) {
    BindsFixture f;
    f.m->player_count = 4;
    f.load();
    launcher_model_set_source(f.m.get(), 1, 2, 1, "Pad", k_binds_guid_a);
    launcher_model_set_source(f.m.get(), 3, 2, 1, "Pad", k_binds_guid_a);
    launcher_model_set_source(f.m.get(), 2, 2, 2, "Other", k_binds_guid_b);
    // Setting a source doesn't remember a pad; saving does. Three players have pads by now, but
    // only player 2's GUID is counted.
    launcher_binds_save_psx_gamepad(f.m.get(), 2);
    ASSERT_EQ(launcher_binds_psx_known_count(), 1);
    // The delete names player 4 but works on the GUID, so player 2, who shares it, also goes to
    // keyboard. Player 3 has another pad and keeps it.
    launcher_binds_delete_psx_gamepad(f.m.get(), 4);
    EXPECT_EQ(launcher_binds_psx_known_count(), 0);
    EXPECT_EQ(f.m->settings.input_source[1], 1);
    EXPECT_EQ(f.m->settings.input_source[3], 1);
    EXPECT_STREQ(f.m->settings.gamepad_guid[1], "");
    EXPECT_EQ(f.m->settings.input_source[2], 2);
}

TEST(LauncherBinds, PlayWritesAProfileForEveryGamepadPlayer) {
    BindsFixture f;
    f.m->player_count = 4;
    f.load();
    const LauncherGamepadInfo pads[2] = {BindsFixture::pad(1, "Pad A", k_binds_guid_a),
                                         BindsFixture::pad(2, "Pad B", k_binds_guid_b)};
    launcher_model_set_source(f.m.get(), 0, 2, 0, nullptr, nullptr);
    launcher_model_set_source(f.m.get(), 3, 2, 0, nullptr, nullptr);  // beyond the visible rows
    // 140 is over the limit: the stored profile holds 100, and applying it later gives 100 back.
    f.m->settings.deadzone[3] = 140;
    const std::string keys = SetupScratch::read(f.keybinds);
    // No sync ran before this, so the call itself hands out the pads in player order: player 1
    // gets Pad A and player 4 gets Pad B. Only then is there a GUID to file each profile under.
    launcher_binds_prepare_psx_launch(f.m.get(), pads, 2);
    EXPECT_STREQ(f.m->settings.gamepad_guid[0], k_binds_guid_a);
    EXPECT_STREQ(f.m->settings.gamepad_guid[3], k_binds_guid_b);
    const std::string text = SetupScratch::read(f.ini());
    EXPECT_NE(text.find(std::string("[mapping.") + k_binds_guid_a + "]"), std::string::npos);
    EXPECT_NE(text.find(std::string("[mapping.") + k_binds_guid_b + "]"), std::string::npos);
    EXPECT_EQ(rui_psx_pad_binds_deadzone(f.ini().c_str(), k_binds_guid_b), 100);
    char name[64];
    rui_psx_pad_binds_name(f.ini().c_str(), k_binds_guid_a, name, sizeof name);
    EXPECT_STREQ(name, "Pad A");
    EXPECT_EQ(SetupScratch::read(f.keybinds), keys);
    EXPECT_EQ(SetupScratch::read(f.config), "[Video]\nscale = 2\n");

    // The profile comes back with its deadzone.
    f.m->settings.deadzone[3] = 0;
    // This call counts players from 0, unlike the capture and reset calls, so 3 is player 4.
    launcher_binds_apply_psx_pad_profile(f.m.get(), 3);
    EXPECT_EQ(f.m->settings.deadzone[3], 100);
}

}  // namespace
