// Keyboard (and mouse-button) bindings for up to five pad slots: a primary and a secondary code
// per control, read from keybinds.ini beside the executable, plugin session bindings and
// suppression until release. Players are numbered 1..5.
//
// Control codes: 0 unbound, 1..511 SDL scancodes, 513..517 mouse buttons left, middle, right,
// extra 1, extra 2.
#pragma once

#include "psx_host_input.h"
#include "psx_types.h"

inline constexpr int k_keybinds_players = 5;
inline constexpr int k_keybinds_codes = 518;
// (The record and its row count, k_keybinds_rows, are psx_host_input.h's.)

// Where the host reads the keyboard and mouse buttons: SDL by default; tests install their own.
struct PsxHostInputSource {
    const u8* (*keyboard)();    // 512 scancode states
    u32 (*mouse_buttons)();     // bit n: SDL mouse button n + 1
};
void psx_host_input_set_source(const PsxHostInputSource* source);  // null: SDL's
// (The keyboard state and mouse buttons, the session profiles, the suppressed controls and the
// host keys are declared with the plugin interface: psx_host_input.h.)

void psx_keybinds_init(const char* path);
void psx_keybinds_save();
const char* psx_keybinds_path();
const PsxKeybindRecord* psx_keybinds_get();
int psx_keybinds_button_count();
const char* psx_keybinds_button_name(int row);
const char* psx_keybinds_button_label(int row);
i32 psx_keybinds_get_button(int player, int row);
void psx_keybinds_set_button(int player, int row, i32 code);
i32 psx_keybinds_get_button_alt(int player, int row);
void psx_keybinds_set_button_alt(int player, int row, i32 code);
void psx_keybinds_reset_player(int player);
i32 psx_keybinds_pad_word(const u8* keys, int player);
void psx_keybinds_sticks(const u8* keys, int player, u8 sticks[4]);
int psx_keybinds_dpad_active(const u8* keys, int player);
// The code of a binding name ("X", "Right Shift", "Mouse1", "None", ...), 0 when unknown.
i32 psx_keybinds_code_from_name(const char* name);
