// The hotkey table read from config.ini, key matching and labels, and player 1's gamepad
// shortcut codes on a virtual gamepad.
#include "runtime/host/hotkeys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "psx_mod_plugin.h"
#include "runtime/host/test/host_test_util.h"
#include "runtime/host/test/input_test_util.h"

namespace {

// The temporary stream is destroyed at the end of its statement, so the text is flushed and closed
// before the path is returned.
std::string write_ini(const std::filesystem::path& dir, const std::string& text) {
    const auto p = dir / "config.ini";
    std::ofstream(p) << text;
    return p.string();
}

constexpr u32 k_none = 0;

// One file exercises section matching, replaced defaults, unbound actions and the binding limit
// together.
TEST(HostKeymap, FileBindingsDefaultsAndUnbound) {
    const auto dir = host_test::fresh_dir("keymap");
    // The wanted section is indented and in lower case on purpose, and sits between two others
    // whose entries must have no effect.
    const auto path = write_ini(dir,
                                "[Other]\nRewind = F2\n"
                                "  [keymap]\n"
                                "; comment\n# comment\n"
                                "Rewind =\n"
                                "fullscreen = ctrl+shift+F\n"
                                "VolumeUp = A, B, None, (unbound), C, D, E\n"
                                "QuickLoad = Nosuchkey\n"
                                "Unknown = F1\n"
                                "[KeyMapExtra]\nTurbo = F1\n");
    const auto out = host_test::captured([&] { host_keymap_load(path.c_str()); });
    EXPECT_NE(out.err.find("host_keymap: unknown key 'Nosuchkey'\n"), std::string::npos);

    // An empty value leaves Rewind unbound, with no label.
    EXPECT_FALSE(host_keymap_match_event(k_action_rewind, SDLK_F8, SDL_SCANCODE_F8, k_none));
    // F2 was given to Rewind under [Other], so it must not have been read.
    EXPECT_FALSE(host_keymap_match_event(k_action_rewind, SDLK_F2, SDL_SCANCODE_F2, k_none));
    char label[32] = "x";
    host_keymap_label(k_action_rewind, label, sizeof label);
    EXPECT_STREQ(label, "");
    // A missing SaveStateMenu line gives its default; an unknown key leaves the action unbound.
    EXPECT_TRUE(host_keymap_match_event(k_action_save_state_menu, SDLK_F7, SDL_SCANCODE_F7, k_none));
    // Shift+F5 is QuickLoad's default; it must not return just because the file's key was unknown.
    EXPECT_FALSE(host_keymap_match_event(k_action_quick_load, SDLK_F5, SDL_SCANCODE_F5, KMOD_LSHIFT));
    // The section after [KeyMap] that only begins with its name is another section.
    EXPECT_TRUE(host_keymap_match_event(k_action_turbo, SDLK_TAB, SDL_SCANCODE_TAB, k_none));
    // F1 stands under [KeyMapExtra], so Turbo keeps Tab.
    EXPECT_FALSE(host_keymap_match_event(k_action_turbo, SDLK_F1, SDL_SCANCODE_F1, k_none));

    // ctrl+shift+F: both needed, either side, and no Alt; the defaults are gone.
    struct {
        // The rows cover right-hand keys, one modifier missing, one too many, and lock keys, which
        // must not matter.
        u32 mods;
        bool match;
    } const mods[] = {{KMOD_LCTRL | KMOD_LSHIFT, true}, {KMOD_RCTRL | KMOD_RSHIFT, true},
                      {KMOD_LCTRL, false}, {KMOD_LSHIFT, false}, {KMOD_LCTRL | KMOD_LSHIFT | KMOD_LALT, false},
                      {KMOD_LCTRL | KMOD_LSHIFT | KMOD_NUM | KMOD_CAPS, true}};
    for (const auto& m : mods)
        EXPECT_EQ(host_keymap_match_event(k_action_fullscreen, SDLK_f, SDL_SCANCODE_F, m.mods), m.match) << m.mods;
    // Alt+Return was a default, and one line in the file replaces all of an action's defaults.
    EXPECT_FALSE(host_keymap_match_event(k_action_fullscreen, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
    host_keymap_label(k_action_fullscreen, label, sizeof label);
    EXPECT_STREQ(label, "Ctrl+Shift+F");

    // Four bindings at most: E is dropped; skipped tokens do not count.
    for (SDL_Keycode k : {SDLK_a, SDLK_b, SDLK_c, SDLK_d})
        EXPECT_TRUE(host_keymap_match_event(k_action_volume_up, k, 0, k_none)) << k;
    // A, B, C and D fill the four places, since None and (unbound) take none, so E comes fifth.
    EXPECT_FALSE(host_keymap_match_event(k_action_volume_up, SDLK_e, 0, k_none));
    EXPECT_FALSE(host_keymap_match_event(k_action_volume_up, SDLK_KP_PLUS, 0, k_none));
    // k_host_actions is one past the last action and must be refused before the table is indexed.
    EXPECT_FALSE(host_keymap_match_event(k_host_actions, SDLK_a, 0, k_none));
}

// Covers the built-in bindings and the two ways of testing a key: by event and by held state.
TEST(HostKeymap, DefaultsWithoutAFileAndKeyState) {
    // The table is shared by all tests in the process, so this load also clears whatever an
    // earlier one left there.
    host_keymap_load("");
    // The default is stored with left Alt, yet right Alt must satisfy it.
    EXPECT_TRUE(host_keymap_match_event(k_action_fullscreen, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT));
    EXPECT_TRUE(host_keymap_match_event(k_action_fullscreen, SDLK_f, SDL_SCANCODE_F, KMOD_LCTRL));
    EXPECT_TRUE(host_keymap_match_event(k_action_display_perf, SDLK_f, SDL_SCANCODE_F, 0));
    // Ctrl+F belongs to Fullscreen; plain F must not fire along with it.
    EXPECT_FALSE(host_keymap_match_event(k_action_display_perf, SDLK_f, SDL_SCANCODE_F, KMOD_LCTRL));
    EXPECT_TRUE(host_keymap_match_event(k_action_quick_load, SDLK_F5, SDL_SCANCODE_F5, KMOD_LSHIFT));
    EXPECT_FALSE(host_keymap_match_event(k_action_quick_save, SDLK_F5, SDL_SCANCODE_F5, KMOD_LSHIFT));
    // With a scancode, either the keycode or the scancode matches (a remapped layout).
    EXPECT_TRUE(host_keymap_match_event(k_action_turbo, SDLK_q, SDL_SCANCODE_TAB, 0));
    // host_keymap_match passes scancode 0, so the Tab position can't help and only the keycode Q
    // is compared.
    EXPECT_FALSE(host_keymap_match(k_action_turbo, SDLK_q, 0));
    EXPECT_TRUE(host_keymap_match(k_action_turbo, SDLK_TAB, 0));

    // Needs all 512 entries, because host_keymap_down may read any index up to 511.
    u8 keys[512] = {};
    EXPECT_FALSE(host_keymap_down(k_action_turbo, keys, 0));
    keys[SDL_SCANCODE_TAB] = 1;
    EXPECT_TRUE(host_keymap_down(k_action_turbo, keys, 0));
    // The key is held, but Turbo is bound without modifiers, so Shift blocks it.
    EXPECT_FALSE(host_keymap_down(k_action_turbo, keys, KMOD_LSHIFT));
    EXPECT_FALSE(host_keymap_down(k_action_turbo, nullptr, 0));
    EXPECT_FALSE(host_keymap_down(99, keys, 0));
}

// Labels show the first binding in capitals, with punctuation keys spelled as words.
TEST(HostKeymap, Labels) {
    const auto dir = host_test::fresh_dir("keymap");
    // A comma separates bindings, so "Turbo = ," holds two empty tokens and leaves Turbo unbound;
    // the table below has no row for it.
    const auto path = write_ini(dir,
                                "[KeyMap]\nFullscreen = Alt+Keypad +\nTurbo = ,\nVolumeUp = -\n"
                                "VolumeDown = Shift+Ctrl+Alt+[\nScanlines = ;\nCaptureMark = `\n");
    // SDL names some keys by their character (",", ";"), others by words.
    host_test::captured([&] { host_keymap_load(path.c_str()); });
    // VolumeDown is written as Shift+Ctrl+Alt in the file but labelled Ctrl+Alt+Shift, as the
    // label has its own fixed order. Actions not in the file show their defaults.
    struct {
        int action;
        const char* label;
    } const cases[] = {
        {k_action_fullscreen, "Alt+KEYPAD +"}, {k_action_volume_up, "MINUS"},
        {k_action_volume_down, "Ctrl+Alt+Shift+LBRK"}, {k_action_scanlines, "SEMI"},
        {k_action_capture_mark, "GRAVE"},       {k_action_rewind, "F8"},
        {k_action_open_launcher, "Ctrl+L"},     {k_action_analog_mode, "F3"},
    };
    for (const auto& c : cases) {
        char label[32];
        host_keymap_label(c.action, label, sizeof label);
        EXPECT_STREQ(label, c.label) << c.action;
    }
    // Four bytes hold three characters and the terminator, so "Ctrl+Alt+Shift+LBRK" is cut to
    // "Ctr".
    char small[4];
    host_keymap_label(k_action_volume_down, small, sizeof small);
    EXPECT_STREQ(small, "Ctr");
    char untouched[4] = "abc";
    // With size 0 not even a terminator may be written.
    host_keymap_label(k_action_rewind, untouched, 0);
    EXPECT_STREQ(untouched, "abc");
    // An unknown action still empties the buffer, so a caller never shows stale text.
    host_keymap_label(k_host_actions, untouched, sizeof untouched);
    EXPECT_STREQ(untouched, "");
}

// Checks the fallback to the current folder, which relies on no config.ini lying beside the test
// executable.
TEST(HostKeymap, ConfigBesideTheExecutableElseTheCurrentFolder) {
    const auto dir = host_test::fresh_dir("keymap");
    write_ini(dir, "[KeyMap]\nTurbo = F11\n");
    const auto cwd = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back at the end of the test.
    std::filesystem::current_path(dir);
    load_host_keymap("/nonexistent/halcyne");
    EXPECT_TRUE(host_keymap_match_event(k_action_turbo, SDLK_F11, SDL_SCANCODE_F11, 0));
    std::filesystem::remove(dir / "config.ini");
    // A directory of that name exists but fails the regular-file check, so the defaults must come
    // back and replace F11.
    std::filesystem::create_directory(dir / "config.ini");  // not a regular file
    load_host_keymap("/nonexistent/halcyne");
    EXPECT_TRUE(host_keymap_match_event(k_action_turbo, SDLK_TAB, SDL_SCANCODE_TAB, 0));
    std::filesystem::current_path(cwd);
}

// Adds nothing to its base; it gives these tests a suite name of their own.
class Shortcuts : public input_test::SdlInput {};

// Steps through each range of codes on one pad; buttons and axes stay as set until changed, so the
// order of the steps matters.
TEST_F(Shortcuts, CodesOnPlayerOnesGamepad) {
    EXPECT_EQ(hotkey_shortcut_down(2, 1528), 0) << "no gamepad";
    input_test::VirtualPad pad("Virtual Pad");
    set_player_device(0, "auto", 1);
    host_test::captured([] { refresh_player_devices(); });
    // Stops the test here if the pad was not attached, as every later code would read 0.
    ASSERT_NE(g_players[0].gamepad, nullptr);
    g_direct_shortcut_allowed = 0;

    // 1528: Back and the left shoulder.
    pad.button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    // Only one of the chord's two buttons is held so far.
    EXPECT_EQ(hotkey_shortcut_down(2, 1528), 0);
    pad.button(SDL_CONTROLLER_BUTTON_BACK, true);
    EXPECT_EQ(hotkey_shortcut_down(2, 1528), 1);
    // 1..99: Back with button code - 1; 112..1000 never.
    EXPECT_EQ(hotkey_shortcut_down(2, 10), 1);
    EXPECT_EQ(hotkey_shortcut_down(2, 11), 0);
    EXPECT_EQ(hotkey_shortcut_down(2, 500), 0);
    EXPECT_EQ(hotkey_shortcut_down(2, 1000), 0);
    pad.button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    // 100..111: Back and an axis past 16000 (odd: positive, even: negative).
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
    // 101 / 2 - 50 = 0 selects the left stick's X axis, and 20000 is past the limit on the
    // positive side.
    EXPECT_EQ(hotkey_shortcut_down(2, 101), 1);
    EXPECT_EQ(hotkey_shortcut_down(2, 100), 0);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    // Back must be released here, or it would satisfy the single-button codes below by itself.
    pad.button(SDL_CONTROLLER_BUTTON_BACK, false);

    // 1001: button 0 alone needs Back unless the slot's direct shortcut is allowed.
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(hotkey_shortcut_down(1, 1001), 0);
    EXPECT_EQ(psx_mod_allow_direct_shortcut(4), 0);
    EXPECT_EQ(psx_mod_allow_direct_shortcut(1), 1);
    EXPECT_EQ(hotkey_shortcut_down(1, 1001), 1);
    // Permission is kept per slot: the bit set for slot 1 does nothing for slot 2.
    EXPECT_EQ(hotkey_shortcut_down(2, 1001), 0);
    // Slot 0 also needs rewind enabled.
    psx_mod_allow_direct_shortcut(0);
    g_rewind_enabled = 0;
    // The slot's bit is set, but with rewind disabled it doesn't count, and Back is not held.
    EXPECT_EQ(hotkey_shortcut_down(0, 1001), 0);
    g_rewind_enabled = 1;
    EXPECT_EQ(hotkey_shortcut_down(0, 1001), 1);
    // These globals outlive the test, so both return to their starting values.
    g_rewind_enabled = 0;
    g_direct_shortcut_allowed = 0;
    // A chord of two buttons needs nothing else.
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    // 1003 - 1000 = 3 = 1 + 2, buttons 0 and 1; slot 2 has no permission and Back is up, yet the
    // chord counts.
    EXPECT_EQ(hotkey_shortcut_down(2, 1003), 1);
    // Bit 27 lies above the 26 accepted button bits, so the code is refused.
    EXPECT_EQ(hotkey_shortcut_down(2, 1000 + (1 << 27)), 0);
}

}  // namespace
