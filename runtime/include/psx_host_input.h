// The host's keyboard and mouse as a plugin reads them, and the session key profile a plugin may
// lay over a player's keyboard bindings (the owner: runtime/host/keybinds.h). Players are
// numbered 1..5. Control codes: 0 unbound, 1..511 SDL scancodes, 513..517 mouse buttons left,
// middle, right, extra 1, extra 2.
#pragma once

#include "psx_types.h"

inline constexpr int k_keybinds_rows = 24;

struct PsxKeybindRecord {
    i32 code[k_keybinds_rows];
};

// 512 scancode states; bit n: mouse button n + 1.
const u8* psx_host_keyboard_state();
u32 psx_host_mouse_buttons();

// A session profile: the record's codes stand in for the player's primary and secondary
// bindings until the profiles are cleared.
int psx_keybinds_set_session_player(int player, const PsxKeybindRecord* record);
void psx_keybinds_clear_session_players();
// A suppressed control reads released until let go.
void psx_keybinds_suppress_control(int player, i32 code);
void psx_keybinds_release_control(int player, i32 code);
int psx_keybinds_control_suppressed(int player, i32 code);
// The 512 key states of `source` copied into `destination` with player 1's suppressed keys
// released (a null source: all released; a null destination: `source` itself).
const u8* psx_keybinds_host_keys(const u8* source, u8* destination);

// Non-zero while a local mouse policy is installed.
int psx_local_mouse_installed();
