// Host hotkeys: the 14 host actions with their keyboard bindings from the [KeyMap] section of
// config.ini (defaults for what the file leaves out), matching of key events and key state,
// the labels shown in menus, and player 1's gamepad shortcut codes.
#pragma once

#include <cstddef>

#include "psx_types.h"

// Pad hotkeys in fixed order: rewind, save-state menu, fast forward, fast-forward toggle.
// 1000 + 2^b is the single gamepad button b; other values are chords.
extern i32 g_hotkey_pad_rewind;
extern i32 g_hotkey_pad_save_state_menu;
extern i32 g_hotkey_pad_fast_forward;
extern i32 g_hotkey_pad_fast_forward_toggle;
extern u32 g_direct_shortcut_allowed;  // bit i: pad hotkey i may claim its button
extern u32 g_p1_claim_latched;
extern u32 g_p1_claimed_buttons;  // hidden from the guest by the pad sampling
extern int g_rewind_enabled;

enum HostAction : int {
    k_action_fullscreen = 0,
    k_action_turbo = 1,  // held: tested every frame
    k_action_volume_up = 2,
    k_action_volume_down = 3,
    k_action_display_perf = 4,
    k_action_rewind = 5,
    k_action_save_state_menu = 6,
    k_action_scanlines = 7,
    k_action_turbo_toggle = 8,
    k_action_capture_mark = 9,
    k_action_open_launcher = 10,
    k_action_quick_save = 11,
    k_action_quick_load = 12,
    k_action_analog_mode = 13,
};
inline constexpr int k_host_actions = 14;
inline constexpr int k_host_action_bindings = 4;

// "config.ini" beside the executable when it is a regular file, else in the current folder,
// else defaults only.
void load_host_keymap(const char* exe_path);
// Clears the table, reads the file (an empty or unreadable path reads nothing), applies defaults.
void host_keymap_load(const char* path);
bool host_keymap_match_event(int action, i32 keycode, i32 scancode, u32 modifiers);
bool host_keymap_match(int action, i32 keycode, u32 modifiers);
// A binding's scancode held in the 512-entry state with matching modifiers.
bool host_keymap_down(int action, const u8* keys, u32 modifiers);
void host_keymap_label(int action, char* buffer, size_t size);

// Whether player 1's gamepad holds the shortcut `code` now (slot 0 rewind, 1 save-state menu,
// 2 fast forward, 3 fast-forward toggle).
int hotkey_shortcut_down(int slot, i32 code);
