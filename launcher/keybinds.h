// The generic keyboard store: keybinds.ini for consoles without a binding file of their own,
// sixteen SDL scancodes (0 unbound) for each of up to eight players. Players at this interface:
// 2 is player 2, 3..8 are those players, any other number is player 1. Buttons 0..15 in the
// order of `recompui_keybinds_button_name`. Process-wide; launcher main thread only.
#pragma once

#include "psx_types.h"

inline constexpr int k_generic_kb_players = 8;
inline constexpr int k_generic_kb_buttons = 16;

// The file is "keybinds.ini" in the folder of `path` (a path with a slash or backslash whose
// folder part is at most 498 characters), else "keybinds.ini" in the working folder. Loads it
// over the current codes; a file that cannot be opened is written at once from them.
void recompui_keybinds_init(const char* path);
i32 recompui_keybinds_get_button(int player, int button);  // 0 for a button out of range
void recompui_keybinds_set_button(int player, int button, i32 code);  // no write
void recompui_keybinds_reset_player(int player);                     // the defaults; no write
void recompui_keybinds_save();
// Player 1's sixteen codes.
const i32* recompui_keybinds_get();
int recompui_keybinds_button_count();
const char* recompui_keybinds_button_name(int index);  // "?" out of range
// Held keys (indexed by scancode, non-zero held) as a 12-bit pad word: bit 11 "b", 10 "y",
// 9 "select", 8 "start", 7 "up", 6 "down", 5 "left", 4 "right", 3 "a", 2 "x", 1 "l", 0 "r".
u32 recompui_keybinds_read_player(const u8* key_state, int player);

// Tests: back to the start of the process (defaults, no path, no named players).
void recompui_keybinds_forget_for_tests();
