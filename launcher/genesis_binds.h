// The fourth other console's bindings (platform id "genesis"): the player sections
// "[input.p1]".."[input.p4]" of the game runtime's settings.ini, one keyboard key and one gamepad
// input for each of twelve buttons. The rest of the file is the game runtime's and is kept line
// for line. Players 0..3, buttons 0..11; out-of-range arguments give zeros or change nothing.
// Process-wide; launcher main thread only.
#pragma once

#include "psx_types.h"

inline constexpr int k_genesis_players = 4;
inline constexpr int k_genesis_buttons = 12;

extern const char* const kGenKeyName[k_genesis_buttons];

// Path null or empty: "settings.ini". Defaults, then the file.
void rui_genesis_binds_init(const char* path);
i32 rui_genesis_binds_get_key(const char* path, int player, int button);
// Kind 0 none, 1 SDL gamepad button, 2 SDL gamepad axis; returns the sign (-1/1 for an axis, else 0).
int rui_genesis_binds_get_pad(const char* path, int player, int button, int* kind, int* value, int* sign);
void rui_genesis_binds_set_key(const char* path, int player, int button, i32 code);
void rui_genesis_binds_set_pad(const char* path, int player, int button, int kind, int value, int sign);
void rui_genesis_binds_reset(const char* path, int player);

// A gamepad binding's label: SDL's mapping name of the button, or of the axis with "+"/"-".
void genesis_pad_label(int kind, int value, int sign, char* out, int size);

// Tests: back to the start of the process (nothing loaded).
void rui_genesis_binds_forget_for_tests();
