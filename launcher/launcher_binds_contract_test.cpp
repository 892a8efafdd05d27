// The binding files as a contract: what the launcher's stores write, the game runtime's readers
// read the same way, and the runtime's own default files load in the launcher unchanged. Built
// into the host's tests, which link both sides.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "launcher/gb_binds.h"
#include "launcher/genesis_binds.h"
#include "launcher/keybinds.h"
#include "launcher/launcher_bind_text.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_keybinds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pad_binds.h"
#include "launcher/launcher_platform.h"
#include "launcher/n64_binds.h"
#include "launcher/nes_binds.h"
#include "launcher/test/console_binds_test_util.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/keybinds.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/test/host_test_util.h"
#include "runtime/host/test/input_test_util.h"

namespace binds_contract {

namespace fs = std::filesystem;

// Builds the string from the whole byte range, so NUL and CR bytes survive and two files can be
// compared byte for byte.
std::string file_text(const fs::path& p) {
    const auto bytes = halcyne_test::read_bytes(p);
    return std::string(bytes.begin(), bytes.end());
}

// Replaces the file. Binary mode keeps "\n" a single byte on each platform, and streaming a
// std::string writes its full length, NULs included. The temporary stream closes at the end of the
// statement, so the text is in the file before the caller's next step.
void file_put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The launcher's control index for an ini key name, matched exactly, or -1. The game numbers its
// keyboard rows in its own order, so the tests cross from one side to the other by name and never
// by number.
int launcher_control(const char* key) {
    for (int i = 0; i < k_psx_kb_controls; ++i)
        if (std::strcmp(kPsxKbKeyName[i], key) == 0) return i;
    return -1;
}

// Flattens the sources of a named control into plain pairs, in the map's order, so a mismatch in
// kind, index or order fails one comparison. A name that is not in the map gives an empty list.
std::vector<std::pair<i32, i32>> sources(const PsxButtonMap* map, const char* name) {
    std::vector<std::pair<i32, i32>> out;
    for (size_t i = 0; i < k_controller_map_size; ++i)
        if (std::strcmp(map[i].name, name) == 0)
            for (const PsxMapSource& s : map[i].sources) out.emplace_back(s.kind, s.index);
    return out;
}

// The launcher's stores, the config path and the runtime's maps are process-wide, so one test's
// bindings would show up in the next. The fixture gives each test a fresh folder and clears that
// state on both sides of it.
class BindsContract : public input_test::SdlInput {
protected:
    void SetUp() override {
        SdlInput::SetUp();
        dir = halcyne_test::fresh_dir("binds_contract");
        // Dropped before the test as well as after it, so a store filled by an earlier test in the
        // same process cannot answer in place of the new folder's files.
        rui_psx_binds_forget_for_tests();
        rui_pad_binds_forget_for_tests();
    }
    void TearDown() override {
        rui_psx_binds_forget_for_tests();
        rui_pad_binds_forget_for_tests();
        // The tests point this at the text of a string of their own, which is gone once the test
        // body returns.
        g_launcher_config_path = nullptr;
        host_keymap_load("");
        input_test::apply_default_map();
        SdlInput::TearDown();
        // With an error code, a folder that cannot be removed does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_F(BindsContract, RuntimeReadsWhatTheLauncherWrote) {
    const std::string keybinds = (dir / "keybinds.ini").string();
    const std::string input = (dir / "input.ini").string();
    const std::string config = (dir / "config.ini").string();

    // Keyboard: cross on X and the left mouse button, and a few more per player.
    rui_psx_binds_init(keybinds.c_str());
    // The launcher's stores count players from 0 and the runtime from 1, so this is the player
    // read back as 1 below. Control 6 is cross, and the slots 0 and 1 are its primary and
    // alternate key.
    rui_psx_binds_set_slot(keybinds.c_str(), 0, 6, 0, SDL_SCANCODE_X);
    // Mouse buttons share the number space of the keys: 513 is the left button, and SDL's
    // scancodes end below 512, so the two cannot be confused.
    rui_psx_binds_set_slot(keybinds.c_str(), 0, 6, 1, 513);
    rui_psx_binds_set(keybinds.c_str(), 0, 15, 515);
    rui_psx_binds_set(keybinds.c_str(), 1, 7, SDL_SCANCODE_K);
    rui_psx_binds_set_slot(keybinds.c_str(), 4, 20, 1, SDL_SCANCODE_I);

    // Gamepad: a named profile for the virtual pad's GUID with cross on the left stick's up.
    input_test::VirtualPad vp("Contract Pad");
    // SDL writes a GUID as 32 hex digits and a terminator, 33 bytes, so nothing is cut. A cut GUID
    // would name another profile.
    char guid[40];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(vp.index()), guid, sizeof guid);
    // Kind 2 is an axis and needs a direction; SDL's Y axes are negative upwards, hence -1. The
    // next call binds control 5, circle, to a button (kind 1), where the sign has no meaning and
    // is 0.
    rui_psx_pad_binds_set(input.c_str(), guid, 6, 2, SDL_CONTROLLER_AXIS_LEFTY, -1);
    rui_psx_pad_binds_set(input.c_str(), guid, 5, 1, SDL_CONTROLLER_BUTTON_X, 0);
    rui_psx_pad_binds_rename(input.c_str(), guid, "Left hand");

    // Hotkeys: captured into a config.ini that holds other settings.
    const std::string before = "; settings\n[Video]\nScale = 2\n\n[KeyMap]\nScanlines = F6\n\n[Audio]\nVolume = 80\n";
    file_put(config, before);
    g_launcher_config_path = config.c_str();
    auto model = std::make_unique<LauncherModel>();
    std::memset(model.get(), 0, sizeof *model);
    // Set after the clearing, which would wipe it. The binding code picks its stores by the
    // platform id of this profile.
    model->profile = &kSystemProfilePsx;
    model->assist_count = 4;
    // Pairs the two sides' numbering of one hotkey: `index` is the launcher's row, `action` the
    // runtime's. The launcher is given the keycode and modifiers; the scancode is needed only for
    // the event that the runtime matches.
    struct Hotkey {
        int index;
        int action;
        SDL_Keycode key;
        SDL_Scancode sc;
        u32 mods;
    };
    // Covers plain keys and one or two modifiers. The keypad plus under Ctrl is a hard case: SDL's
    // name for it holds a '+', the character that also joins modifiers to a key, as in
    // "Ctrl+Shift+F5".
    const Hotkey hotkeys[] = {
        {0, k_action_fullscreen, SDLK_g, SDL_SCANCODE_G, KMOD_LALT},
        {4, k_action_turbo, SDLK_SPACE, SDL_SCANCODE_SPACE, 0},
        {7, k_action_volume_up, SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_LCTRL},
        {8, k_action_volume_down, SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0},
        {9, k_action_display_perf, SDLK_F11, SDL_SCANCODE_F11, KMOD_LSHIFT},
        {14, k_action_rewind, SDLK_F2, SDL_SCANCODE_F2, 0},
        {15, k_action_save_state_menu, SDLK_F3, SDL_SCANCODE_F3, KMOD_LCTRL | KMOD_LALT},
        {16, k_action_open_launcher, SDLK_o, SDL_SCANCODE_O, KMOD_LCTRL},
        {17, k_action_turbo_toggle, SDLK_F4, SDL_SCANCODE_F4, 0},
        {18, k_action_quick_save, SDLK_F12, SDL_SCANCODE_F12, 0},
        {19, k_action_quick_load, SDLK_F5, SDL_SCANCODE_F5, KMOD_LCTRL | KMOD_LSHIFT},
    };
    for (const Hotkey& h : hotkeys) launcher_binds_set_hotkey(model.get(), h.index, h.key, h.mods);
    // Assist key 0 drives rewind, the action hotkey 14 has just put on F2. Both name the same key,
    // so the hotkey loop at the end holds whichever was written last.
    launcher_binds_set_assist_key(model.get(), 0, SDL_SCANCODE_F2);
    const std::string after = file_text(config);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the old text up to the section's last old line must be untouched.
    EXPECT_EQ(after.rfind("; settings\n[Video]\nScale = 2\n\n[KeyMap]\nScanlines = F6\n", 0), 0u) << after;
    // QuickLoad is the last new key of the table, so its line must close the section, ahead of the
    // blank line and [Audio]. New lines added after the blank line would fail here.
    EXPECT_NE(after.find("\nQuickLoad = Ctrl+Shift+F5\n\n[Audio]\nVolume = 80\n"), std::string::npos) << after;

    // The runtime starts on these files.
    host_test::captured([&] { load_input_config_in(dir.string()); });
    host_keymap_load(config.c_str());

    for (int p = 0; p < k_keybinds_players; ++p)
        for (int row = 0; row < k_keybinds_rows; ++row) {
            const int c = launcher_control(psx_keybinds_button_name(row));
            // Fatal, because c is used as an index right below and -1 is no control.
            ASSERT_GE(c, 0);
            EXPECT_EQ(psx_keybinds_get_button(p + 1, row), rui_psx_binds_get_slot(keybinds.c_str(), p, c, 0)) << p << row;
            EXPECT_EQ(psx_keybinds_get_button_alt(p + 1, row), rui_psx_binds_get_slot(keybinds.c_str(), p, c, 1));
        }
    using input_test::TestKeys;
    // The pad word is active low, as on the console: a bit is 1 while its button is up and 0 while
    // it is pressed. Cross is 0x4000, so the idle word must have it set, or the pressed checks
    // below would prove nothing.
    const i32 idle = psx_keybinds_pad_word(TestKeys::keys, 1);
    EXPECT_EQ(idle & 0x4000, 0x4000);
    TestKeys::hold(SDL_SCANCODE_X);
    EXPECT_EQ(psx_keybinds_pad_word(TestKeys::keys, 1) & 0x4000, 0) << "cross on X";
    // Everything is released between the two presses, so the second one can come only from the
    // mouse binding and not from X still being held.
    TestKeys::clear();
    TestKeys::mouse = 1;  // left button
    EXPECT_EQ(psx_keybinds_pad_word(TestKeys::keys, 1) & 0x4000, 0) << "cross on the left mouse button";
    TestKeys::clear();

    PlayerInput pl{};
    std::snprintf(pl.guid, sizeof pl.guid, "%s", guid);
    const PsxButtonMap* map = controller_map_for(&pl);
    // Compares addresses. The shared default map coming back would mean that the launcher's
    // profile was not found under this GUID.
    ASSERT_NE(map, controller_map) << "the GUID's own map";
    for (int c = 0; c < k_rui_pad_controls; ++c) {
        char label[48];
        rui_psx_pad_binds_label(input.c_str(), guid, c, label, sizeof label);
        std::vector<std::pair<i32, i32>> want;
        // The label the launcher shows is parsed with the runtime's own source list parser. Its
        // result is the expected value, so what the launcher displays and what the game applies
        // are held together without a second table.
        for (const PsxMapSource& s : parse_source_list(label)) want.emplace_back(s.kind, s.index);
        EXPECT_EQ(sources(map, kPsxKbKeyName[c]), want) << kPsxKbKeyName[c] << " = " << label;
    }
    SDL_GameController* pad = SDL_GameControllerOpen(vp.index());
    ASSERT_NE(pad, nullptr);
    vp.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    // A stick source presses its control in digital mode (in analog mode the stick is a stick).
    EXPECT_EQ(controller_pad_buttons(map, pad, 0, 0, 0) & 0x4000, 0) << "cross on the stick's up";
    // Centred again, so the stick plays no part in the button check that follows.
    vp.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    vp.button(SDL_CONTROLLER_BUTTON_X, true);
    // Here the mode argument is 1, analog: a button source presses its control in that mode too.
    // Circle is bit 0x2000, again 0 when pressed.
    EXPECT_EQ(controller_pad_buttons(map, pad, 1, 0, 0) & 0x2000, 0) << "circle on x";
    vp.button(SDL_CONTROLLER_BUTTON_X, false);
    SDL_GameControllerClose(pad);

    for (const Hotkey& h : hotkeys) {
        EXPECT_TRUE(host_keymap_match_event(h.action, h.key, h.sc, h.mods)) << kHotkeyKey[h.index];
        // Flipping left Ctrl gives a near miss for each row: plain F2 becomes Ctrl+F2, and
        // Ctrl+Shift+F5 becomes Shift+F5. Neither may trigger the action, so modifiers must match
        // exactly and not merely be included.
        EXPECT_FALSE(host_keymap_match_event(h.action, h.key, h.sc, h.mods ^ KMOD_LCTRL)) << kHotkeyKey[h.index];
    }
}

TEST_F(BindsContract, RuntimeDefaultFilesLoadInTheLauncherUnchanged) {
    // The folder is empty at this point, so the runtime's start has to create both files with its
    // defaults.
    host_test::captured([&] { load_input_config_in(dir.string()); });
    const std::string keybinds = (dir / "keybinds.ini").string();
    const std::string input = (dir / "input.ini").string();
    const std::string kb_before = file_text(keybinds);
    const std::string in_before = file_text(input);
    // Two empty texts would also compare equal, and the unchanged checks below would then pass
    // without showing anything.
    ASSERT_FALSE(kb_before.empty());
    ASSERT_FALSE(in_before.empty());

    rui_psx_binds_init(keybinds.c_str());
    rui_psx_pad_binds_init(input.c_str());
    // Compared right after loading and before any binding is set, so a difference can come only
    // from the launcher rewriting a file it merely opened.
    EXPECT_EQ(file_text(keybinds), kb_before);
    EXPECT_EQ(file_text(input), in_before);
    for (int p = 0; p < k_keybinds_players; ++p)
        for (int row = 0; row < k_keybinds_rows; ++row) {
            const int c = launcher_control(psx_keybinds_button_name(row));
            EXPECT_EQ(rui_psx_binds_get_slot(keybinds.c_str(), p, c, 0), psx_keybinds_get_button(p + 1, row));
            EXPECT_EQ(rui_psx_binds_get_slot(keybinds.c_str(), p, c, 1), psx_keybinds_get_button_alt(p + 1, row));
        }
    for (int c = 0; c < k_rui_pad_controls; ++c) {
        char label[48];
        rui_psx_pad_binds_label(input.c_str(), "", c, label, sizeof label);
        std::vector<std::pair<i32, i32>> have;
        for (const PsxMapSource& s : parse_source_list(label)) have.emplace_back(s.kind, s.index);
        // No per-GUID profile is involved here: the default map of the runtime is compared with
        // the launcher's labels, parsed back by the runtime's parser.
        EXPECT_EQ(sources(controller_map, kPsxKbKeyName[c]), have) << kPsxKbKeyName[c];
    }
}

// Play's steps with a virtual pad as player 1: its profile reaches input.ini under its name and
// the runtime applies it; the other files stay as they were; the pad survives an unplug.
TEST_F(BindsContract, PlayWithAVirtualPadHandsItsMappingToTheRuntime) {
    const std::string keybinds = (dir / "keybinds.ini").string();
    const std::string config = (dir / "config.ini").string();
    const std::string input = (dir / "input.ini").string();
    file_put(config, "[Video]\nScale = 2\n");
    auto model = std::make_unique<LauncherModel>();
    std::memset(model.get(), 0, sizeof *model);
    model->profile = &kSystemProfilePsx;
    model->player_count = 2;
    launcher_binds_load(model.get(), config.c_str(), keybinds.c_str());
    // Both snapshots are taken after the load, so whatever loading itself writes is not counted.
    // From here to the commit these two files must not change.
    const std::string kb_before = file_text(keybinds);
    const std::string config_before = file_text(config);

    // Held by pointer so that the pad can be unplugged by destroying it and plugged in again
    // further down.
    auto vp = std::make_unique<input_test::VirtualPad>("Play Pad");
    LauncherGamepadInfo pads[8];
    int count = launcher_input_poll(pads, 8, 0);
    ASSERT_EQ(count, 1);
    // Copied, because later polls fill the same array again.
    const std::string guid = pads[0].guid;
    const std::string name = pads[0].name;
    // Player 0 here is player 1 in the next call: the model's arrays count from 0, the binding
    // layer from 1. Source 2 is a gamepad. It has to come first, because the binding call takes no
    // GUID and can find the pad only through the player's source.
    launcher_model_set_source(model.get(), 0, 2, static_cast<int>(pads[0].id), pads[0].name, pads[0].guid);
    launcher_binds_set_pad_button(model.get(), 1, 6, 1, SDL_CONTROLLER_BUTTON_Y, 0);
    // Same order as when Play is pressed: the profile is written while the model is still in
    // charge, then the model's choices are committed to the settings.
    launcher_binds_prepare_psx_launch(model.get(), pads, count);
    RecompLauncherCSettings settings;
    // Cleared first, so the source and GUID checked below can come only from the commit.
    std::memset(&settings, 0, sizeof settings);
    launcher_model_commit(model.get(), &settings);
    EXPECT_EQ(settings.input_source[0], 2);
    EXPECT_STREQ(settings.gamepad_guid[0], guid.c_str());

    const std::string text = file_text(input);
    const size_t section = text.find("[mapping." + guid + "]");
    ASSERT_NE(section, std::string::npos) << text;
    // The line breaks on both sides pin this to a whole line, the GUID's name entry, which is
    // separate from its mapping section.
    EXPECT_NE(text.find("\n" + guid + " = " + name + "\n"), std::string::npos) << text;
    EXPECT_EQ(file_text(keybinds), kb_before);
    EXPECT_EQ(file_text(config), config_before);

    host_test::captured([&] { load_input_config_in(dir.string()); });
    PlayerInput pl{};
    std::snprintf(pl.guid, sizeof pl.guid, "%s", guid.c_str());
    const PsxButtonMap* map = controller_map_for(&pl);
    ASSERT_NE(map, controller_map);
    SDL_GameController* pad = SDL_GameControllerOpen(vp->index());
    ASSERT_NE(pad, nullptr);
    vp->button(SDL_CONTROLLER_BUTTON_Y, true);
    EXPECT_EQ(controller_pad_buttons(map, pad, 1, 0, 0) & 0x4000, 0) << "cross on y";
    vp->button(SDL_CONTROLLER_BUTTON_Y, false);
    SDL_GameControllerClose(pad);

    // Unplugged: player 1 keeps the pad without an id; plugged back, it is the same pad.
    vp.reset();
    count = launcher_input_poll(pads, 8, 0);
    EXPECT_EQ(count, 0);
    launcher_binds_sync_psx_pad_sources(model.get(), pads, count);
    // Id 0 marks a player whose pad is not connected. The GUID stays, and it is what ties the
    // returning pad to this player again.
    EXPECT_EQ(model->gamepad_id[0], 0);
    EXPECT_STREQ(model->settings.gamepad_guid[0], guid.c_str());
    vp = std::make_unique<input_test::VirtualPad>("Play Pad");
    count = launcher_input_poll(pads, 8, 0);
    ASSERT_EQ(count, 1);
    launcher_binds_sync_psx_pad_sources(model.get(), pads, count);
    EXPECT_EQ(model->gamepad_id[0], static_cast<int>(pads[0].id));
    // Needed beside the check above it, which would also pass if the poll itself reported id 0.
    EXPECT_NE(model->gamepad_id[0], 0);
    EXPECT_STREQ(model->settings.gamepad_guid[0], guid.c_str());
    EXPECT_EQ(model->settings.input_source[0], 2);
    launcher_input_shutdown();
    // Holds the text of this test's own string, as launcher_binds_load keeps the caller's pointer.
    // The fixture's teardown does not clear this one.
    g_launcher_keybinds_path = nullptr;
}

// A key on two lines of config.ini, as hand edits or another tool leave it: the launcher's change
// is what both the launcher and the game read at their next start, and the key is left on one line.
TEST_F(BindsContract, AKeyOnTwoLinesChangedInTheLauncherIsWhatBothReadNext) {
    struct TwoLines {
        const char* what;
        // A std::string and not a C string, because the last case holds NUL bytes, at which a C
        // string would end.
        std::string config;
    } const cases[] = {
        {"twice in the section", "[KeyMap]\nTurboToggle = F9\nRewind = F6\nturbotoggle=F10\nRewind = F7\n"},
        {"again in a second section of the name",
         "[KeyMap]\nTurboToggle = F9\nRewind = F6\n\n[Video]\nScale = 2\n[keymap]\nTurboToggle = F10\nRewind = F7\n"},
        {"again under a section line without its ]",
         "[KeyMap]\nTurboToggle = F9\nRewind = F6\n[KeyMap\nTurboToggle = F10\nRewind = F7\n"},
        {"again with a CR before the equals sign", "[KeyMap]\nTurboToggle = F9\nRewind = F6\nTurboToggle\r= F10\nRewind\r= F7\n"},
        {"only in a second section of the name", "[KeyMap]\nTurbo = Tab\n[Audio]\n[KEYMAP]\nTurboToggle = F10\nRewind = F7\n"},
        {"again behind a NUL in a comment that fills the game's line",
         "[KeyMap]\nTurboToggle = F9\nRewind = F6\n" + console_binds_behind_a_nul(512, "TurboToggle = F10\n") +
             console_binds_behind_a_nul(512, "Rewind = F7\n")},
    };
    const std::string config = (dir / "config.ini").string();
    g_launcher_config_path = config.c_str();
    for (const TwoLines& c : cases) {
        SCOPED_TRACE(c.what);
        file_put(config, c.config);
        auto model = std::make_unique<LauncherModel>();
        std::memset(model.get(), 0, sizeof *model);
        model->profile = &kSystemProfilePsx;
        model->assist_count = 4;
        // Loaded before the change, as in a real start, so the launcher has already met the
        // doubled lines when it writes.
        launcher_binds_load_keymap(model.get());
        launcher_binds_set_hotkey(model.get(), 17, SDLK_F11, 0);            // TurboToggle
        launcher_binds_set_assist_key(model.get(), 0, SDL_SCANCODE_F2);    // Rewind

        const std::string text = file_text(config);
        for (const char* key : {"turbotoggle", "rewind"}) {
            int lines = 0;
            for (std::string line : bind_text::split_lines(text)) {
                // Keeps what stands before the equals sign. On a line without one, find gives npos
                // and the whole line is kept, which as a section or blank line equals neither key.
                line = bind_text::trim(line.substr(0, line.find('=')));
                // Lowered because the files spell the keys in different cases. The unsigned char
                // parameter matters: std::tolower is undefined for negative values, which a plain
                // char above 127 can have.
                std::transform(line.begin(), line.end(), line.begin(), [](unsigned char ch) { return std::tolower(ch); });
                lines += line == key;
            }
            EXPECT_EQ(lines, 1) << key << " in " << ::testing::PrintToString(text);
        }

        // The launcher's next start.
        std::memset(model.get(), 0, sizeof *model);
        // The model was cleared again, so the labels below can come only from the file and not
        // from what was set before.
        model->profile = &kSystemProfilePsx;
        model->assist_count = 4;
        launcher_binds_load_keymap(model.get());
        EXPECT_STREQ(model->hotkey_labels[17], "F11");
        // Rewind is read twice from one line, as hotkey row 14 and as assist key 0, and both must
        // show the new key.
        EXPECT_STREQ(model->hotkey_labels[14], "F2");
        EXPECT_EQ(model->settings.assist_keys[0], SDL_SCANCODE_F2);

        // The game's.
        host_keymap_load(config.c_str());
        EXPECT_TRUE(host_keymap_match_event(k_action_turbo_toggle, SDLK_F11, SDL_SCANCODE_F11, 0));
        EXPECT_TRUE(host_keymap_match_event(k_action_rewind, SDLK_F2, SDL_SCANCODE_F2, 0));
        // F9 and F10 are the old values from the doubled lines. Either one still working would
        // mean that a stale line is still being read.
        for (const auto& [key, sc] : {std::pair{SDLK_F9, SDL_SCANCODE_F9}, {SDLK_F10, SDL_SCANCODE_F10}}) {
            EXPECT_FALSE(host_keymap_match_event(k_action_turbo_toggle, key, sc, 0)) << SDL_GetKeyName(key);
        }
        for (const auto& [key, sc] : {std::pair{SDLK_F6, SDL_SCANCODE_F6}, {SDLK_F7, SDL_SCANCODE_F7}}) {
            EXPECT_FALSE(host_keymap_match_event(k_action_rewind, key, sc, 0)) << SDL_GetKeyName(key);
        }
    }
}

// A line behind a NUL in a comment of keybinds.ini is part of that comment for the launcher's
// reader and writer and for the game's reader alike.
TEST_F(BindsContract, ALineBehindANulInKeybindsIsItsCommentForBothSides) {
    const std::string keybinds = (dir / "keybinds.ini").string();
    file_put(keybinds, "[player1]\ncross = X\n" + console_binds_behind_a_nul(256, "cross = K\n"));
    const int cross = launcher_control("cross");
    // The same button has two numbers: `cross` is the launcher's control and `row` the game's.
    // Without a match the loop stops at k_keybinds_rows, which the assertion below catches.
    int row = 0;
    while (row < k_keybinds_rows && std::strcmp(psx_keybinds_button_name(row), "cross") != 0) ++row;
    ASSERT_LT(row, k_keybinds_rows);
    auto game_reads = [&] {
        // Resetting first makes each call a real restart of the game's side, answered from the
        // file. Player 1 here is the launcher's player 0.
        input_test::reset_input_globals();
        host_test::captured([&] { psx_keybinds_init((dir.string() + "/").c_str()); });
        return psx_keybinds_get_button(1, row);
    };
    rui_psx_binds_init(keybinds.c_str());
    // X comes from the visible line. K would mean that the text behind the NUL had been read as a
    // line of its own.
    EXPECT_EQ(rui_psx_binds_get_slot(keybinds.c_str(), 0, cross, 0), SDL_SCANCODE_X);
    EXPECT_EQ(game_reads(), SDL_SCANCODE_X);
    // Changed in the launcher, it is what both read next.
    rui_psx_binds_set_slot(keybinds.c_str(), 0, cross, 0, SDL_SCANCODE_M);
    // Without this the store could answer with the value just set, and the file would not be
    // proven.
    rui_psx_binds_forget_for_tests();
    rui_psx_binds_init(keybinds.c_str());
    EXPECT_EQ(rui_psx_binds_get_slot(keybinds.c_str(), 0, cross, 0), SDL_SCANCODE_M);
    EXPECT_EQ(game_reads(), SDL_SCANCODE_M);
}

// ---- Every key in every store ----

// A keyboard store as the program uses it: a fresh start of the side that writes, bindings set
// (each written at once, or saved by `restart`), then a fresh start of the side that reads and
// what it reads for a slot. Files lie in the store's own folder.
struct KeyStore {
    const char* name;
    // How many bindings fit between two restarts. A small store only needs more rounds: with four
    // slots, the codes 1 to 511 take 128.
    int slots;
    // Plain function pointers, so the table's lambdas capture nothing; what a store has to
    // remember between calls lives in globals.
    void (*start)(const fs::path& dir);
    void (*set)(const fs::path& dir, int slot, i32 code);
    void (*restart)(const fs::path& dir);
    bool (*reads)(const fs::path& dir, int slot, i32 code);
};

// Callers pass c_str() of the returned temporary, which lasts only until the end of that
// statement. A path that is kept for longer needs a string of its own, as in assist_start.
std::string in_dir(const fs::path& dir, const char* name) { return (dir / name).string(); }

// A store's fresh start, which also reads back what was saved before it.
void nes_reopen(const fs::path& dir) {
    // Serves as both start and restart. Forgetting has to come first, or the values read back
    // could come from memory instead of the file; the three functions below work the same way.
    rui_nes_binds_forget_for_tests();
    rui_nes_binds_init(in_dir(dir, "keybinds.ini").c_str());
}
void gb_reopen(const fs::path& dir) {
    rui_gb_binds_forget_for_tests();
    rui_gb_binds_init(in_dir(dir, "runtime_prefs.ini").c_str());
}
void genesis_reopen(const fs::path& dir) {
    rui_genesis_binds_forget_for_tests();
    rui_genesis_binds_init(in_dir(dir, "settings.ini").c_str());
}
void n64_reopen(const fs::path& dir) {
    rui_n64_binds_forget_for_tests();
    rui_n64_binds_init(in_dir(dir, "input.cfg").c_str());
}

// PlayStation keyboard slots: player, then control in the game's row order, then primary or
// alternate.
int psx_row(int slot) { return slot / 2 % k_keybinds_rows; }
// One player takes two slots per row. Slot 5, for example, is player 0, row 2 (5 / 2), and the
// alternate key (5 % 2 = 1).
int psx_player(int slot) { return slot / (2 * k_keybinds_rows); }
// Goes from the game's row through the button's name to the launcher's control, since the two
// orders are independent.
int psx_control(int slot) { return launcher_control(psx_keybinds_button_name(psx_row(slot))); }

// The assist keys live in a launcher model; the game reads them as the actions they drive.
std::unique_ptr<LauncherModel> s_assist_model;
// Lives outside assist_start because g_launcher_config_path keeps pointing into its text after
// that function returns.
std::string s_assist_config;
// Indexed by assist slot, so the order must follow the launcher's numbering of the assist keys,
// with rewind at 0.
const int k_assist_action[k_launcher_assist_keys] = {k_action_rewind, k_action_save_state_menu, k_action_turbo,
                                                     k_action_turbo_toggle};

// The order matters: the path and the profile have to be in place before the load, which takes no
// path and finds its file through the global one.
void assist_start(const fs::path& dir) {
    s_assist_config = in_dir(dir, "config.ini");
    g_launcher_config_path = s_assist_config.c_str();
    s_assist_model = std::make_unique<LauncherModel>();
    std::memset(s_assist_model.get(), 0, sizeof *s_assist_model);
    s_assist_model->profile = &kSystemProfilePsx;
    s_assist_model->assist_count = k_launcher_assist_keys;
    launcher_binds_load_keymap(s_assist_model.get());
}

void game_keys_start(const fs::path& dir) {
    input_test::reset_input_globals();
    host_test::captured([&] { psx_keybinds_init((dir.string() + "/").c_str()); });
}

// The PlayStation keybinds.ini appears three times because each side has its own code for it, and
// a key may survive one pairing of writer and reader but not another. Where a store has players, a
// slot is split by division into player and button; the game's and the generic store count players
// from 1.
const KeyStore k_key_stores[] = {
    {"keybinds.ini from the launcher to the launcher", 2 * k_keybinds_rows * k_keybinds_players,
     [](const fs::path& dir) {
         rui_psx_binds_forget_for_tests();
         rui_psx_binds_init(in_dir(dir, "keybinds.ini").c_str());
     },
     [](const fs::path& dir, int slot, i32 code) {
         rui_psx_binds_set_slot(in_dir(dir, "keybinds.ini").c_str(), psx_player(slot), psx_control(slot), slot % 2, code);
     },
     [](const fs::path& dir) {
         rui_psx_binds_forget_for_tests();
         rui_psx_binds_init(in_dir(dir, "keybinds.ini").c_str());
     },
     [](const fs::path& dir, int slot, i32 code) {
         return rui_psx_binds_get_slot(in_dir(dir, "keybinds.ini").c_str(), psx_player(slot), psx_control(slot), slot % 2) ==
                code;
     }},
    {"keybinds.ini from the launcher to the game", 2 * k_keybinds_rows * k_keybinds_players,
     [](const fs::path& dir) {
         rui_psx_binds_forget_for_tests();
         rui_psx_binds_init(in_dir(dir, "keybinds.ini").c_str());
     },
     [](const fs::path& dir, int slot, i32 code) {
         rui_psx_binds_set_slot(in_dir(dir, "keybinds.ini").c_str(), psx_player(slot), psx_control(slot), slot % 2, code);
     },
     [](const fs::path& dir) {
         input_test::reset_input_globals();
         host_test::captured([&] { load_input_config_in(dir.string()); });
     },
     [](const fs::path&, int slot, i32 code) {
         const int p = psx_player(slot) + 1;
         return (slot % 2 ? psx_keybinds_get_button_alt(p, psx_row(slot)) : psx_keybinds_get_button(p, psx_row(slot))) == code;
     }},
    {"keybinds.ini from the game to the game", 2 * k_keybinds_rows * k_keybinds_players, game_keys_start,
     [](const fs::path&, int slot, i32 code) {
         const int p = psx_player(slot) + 1;
         if (slot % 2)
             psx_keybinds_set_button_alt(p, psx_row(slot), code);
         else
             psx_keybinds_set_button(p, psx_row(slot), code);
     },
     [](const fs::path& dir) {
         // The game's setters change memory only. Saving must come before the fresh start, whose
         // reset would otherwise drop the bindings.
         host_test::captured([] { psx_keybinds_save(); });
         game_keys_start(dir);
     },
     [](const fs::path&, int slot, i32 code) {
         const int p = psx_player(slot) + 1;
         return (slot % 2 ? psx_keybinds_get_button_alt(p, psx_row(slot)) : psx_keybinds_get_button(p, psx_row(slot))) == code;
     }},
    {"the other consoles' generic keybinds.ini", k_generic_kb_buttons * k_generic_kb_players,
     [](const fs::path& dir) {
         recompui_keybinds_forget_for_tests();
         recompui_keybinds_init(in_dir(dir, "x").c_str());
     },
     [](const fs::path&, int slot, i32 code) {
         recompui_keybinds_set_button(slot / k_generic_kb_buttons + 1, slot % k_generic_kb_buttons, code);
     },
     [](const fs::path& dir) {
         // Saved before forgetting, for the same reason as the game's store above.
         recompui_keybinds_save();
         recompui_keybinds_forget_for_tests();
         recompui_keybinds_init(in_dir(dir, "x").c_str());
     },
     [](const fs::path&, int slot, i32 code) {
         return recompui_keybinds_get_button(slot / k_generic_kb_buttons + 1, slot % k_generic_kb_buttons) == code;
     }},
    {"config.ini assist keys from the launcher to the launcher", k_launcher_assist_keys, assist_start,
     [](const fs::path&, int slot, i32 code) { launcher_binds_set_assist_key(s_assist_model.get(), slot, code); },
     [](const fs::path&) { launcher_binds_load_keymap(s_assist_model.get()); },
     [](const fs::path&, int slot, i32 code) { return s_assist_model->settings.assist_keys[slot] == code; }},
    {"config.ini assist keys from the launcher to the game", k_launcher_assist_keys, assist_start,
     [](const fs::path&, int slot, i32 code) { launcher_binds_set_assist_key(s_assist_model.get(), slot, code); },
     [](const fs::path&) { host_keymap_load(s_assist_config.c_str()); },
     [](const fs::path&, int slot, i32 code) {
         u8 keys[SDL_NUM_SCANCODES] = {};
         // With no key held the action must be up. An action that always reports down would
         // otherwise pass for each code.
         if (host_keymap_down(k_assist_action[slot], keys, 0)) return false;
         keys[code] = 1;
         return host_keymap_down(k_assist_action[slot], keys, 0);
     }},
    {"the NES players' keys", k_nes_players * k_nes_buttons,
     nes_reopen,
     [](const fs::path& dir, int slot, i32 code) {
         rui_nes_binds_set(in_dir(dir, "keybinds.ini").c_str(), slot / k_nes_buttons, slot % k_nes_buttons, code);
     },
     nes_reopen,
     [](const fs::path& dir, int slot, i32 code) {
         return rui_nes_binds_get(in_dir(dir, "keybinds.ini").c_str(), slot / k_nes_buttons, slot % k_nes_buttons) == code;
     }},
    {"the NES camera keys", k_nes_camera_keys,
     nes_reopen,
     [](const fs::path& dir, int slot, i32 code) { rui_nes_camera_bind_set(in_dir(dir, "keybinds.ini").c_str(), slot, code); },
     nes_reopen,
     [](const fs::path& dir, int slot, i32 code) {
         return rui_nes_camera_bind_get(in_dir(dir, "keybinds.ini").c_str(), slot) == code;
     }},
    {"the Game Boy's runtime_prefs.ini", k_gb_buttons * k_gb_slots,
     gb_reopen,
     [](const fs::path& dir, int slot, i32 code) {
         // Here the button is the major part and the binding slot the minor one: neighbouring
         // slots are bindings of the same button.
         rui_gb_binds_set_slot(in_dir(dir, "runtime_prefs.ini").c_str(), slot / k_gb_slots, slot % k_gb_slots, code);
     },
     gb_reopen,
     [](const fs::path& dir, int slot, i32 code) {
         return rui_gb_binds_get_slot(in_dir(dir, "runtime_prefs.ini").c_str(), slot / k_gb_slots, slot % k_gb_slots) == code;
     }},
    {"the Genesis settings.ini", k_genesis_players * k_genesis_buttons,
     genesis_reopen,
     [](const fs::path& dir, int slot, i32 code) {
         rui_genesis_binds_set_key(in_dir(dir, "settings.ini").c_str(), slot / k_genesis_buttons, slot % k_genesis_buttons,
                                   code);
     },
     genesis_reopen,
     [](const fs::path& dir, int slot, i32 code) {
         return rui_genesis_binds_get_key(in_dir(dir, "settings.ini").c_str(), slot / k_genesis_buttons,
                                          slot % k_genesis_buttons) == code;
     }},
    {"the N64 input.cfg keyboard", k_n64_inputs * k_n64_slots,
     n64_reopen,
     [](const fs::path& dir, int slot, i32 code) {
         rui_n64_binds_set(in_dir(dir, "input.cfg").c_str(), 0, slot / k_n64_slots, slot % k_n64_slots, 1, code);
     },
     n64_reopen,
     [](const fs::path& dir, int slot, i32 code) {
         int kind = 0, value = 0;
         rui_n64_binds_get(in_dir(dir, "input.cfg").c_str(), 0, slot / k_n64_slots, slot % k_n64_slots, &kind, &value);
         // The kind is checked as well, because a field can hold other inputs than keys and the
         // same number would then mean something else. The zeros above match no code, as those
         // start at 1.
         return kind == 1 && value == code;
     }},
};

// Every key the host can report, keys SDL has no name for and keys whose names a reader splits,
// cuts or reads as another key included, comes back after a restart in every store.
TEST_F(BindsContract, EveryScancodeSurvivesARestartInEveryStore) {
    for (size_t i = 0; i < std::size(k_key_stores); ++i) {
        const KeyStore& store = k_key_stores[i];
        // A folder for each store, since several of them use the name keybinds.ini with different
        // contents.
        const fs::path d = dir / std::to_string(i);
        fs::create_directories(d);
        store.start(d);
        // Collects all failing codes, so one run lists them together instead of stopping at the
        // first.
        std::string lost;
        // Starts at 1 because 0 is SDL's unknown scancode. The header has no step: the inner loop
        // advances `next`, one code per slot. With four slots the rounds hold 1 to 4, 5 to 8 and
        // so on, and the last one only 509 to 511.
        for (i32 next = 1; next < SDL_NUM_SCANCODES;) {
            std::vector<std::pair<int, i32>> placed;
            for (int slot = 0; slot < store.slots && next < SDL_NUM_SCANCODES; ++slot, ++next) {
                store.set(d, slot, next);
                // Remembers what this round placed. The last round may not fill the store, and its
                // remaining slots still hold codes of the round before, which must not be checked
                // again.
                placed.emplace_back(slot, next);
            }
            store.restart(d);
            for (const auto& [slot, code] : placed)
                if (!store.reads(d, slot, code)) lost += " " + std::to_string(code);
        }
        EXPECT_EQ(lost, "") << store.name << ": scancodes that came back otherwise";
    }
    // The fixture's teardown forgets only the PlayStation stores, so the others opened here are
    // dropped by hand.
    rui_nes_binds_forget_for_tests();
    rui_gb_binds_forget_for_tests();
    rui_genesis_binds_forget_for_tests();
    rui_n64_binds_forget_for_tests();
    recompui_keybinds_forget_for_tests();
    s_assist_model.reset();
}

}  // namespace binds_contract
