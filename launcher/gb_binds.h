// The fifth other console's bindings (platform ids "gb" and "gbc"): sixteen flat keys
// "keyboard.<button>.<slot>" of the game runtime's runtime_prefs.ini, two keyboard keys for each
// of eight buttons of the one player. A key belongs to at most one slot. The rest of the file is
// the game runtime's and is kept line for line. Buttons 0..7, slots 0 and 1, codes 1..511.
// Process-wide; launcher main thread only.
#pragma once

#include "psx_types.h"

inline constexpr int k_gb_buttons = 8;
inline constexpr int k_gb_slots = 2;

extern const char* const kGbActionName[k_gb_buttons];

// Defaults, then the file at `path` (null or empty: none read), then double bindings resolved;
// nothing is written.
void rui_gb_binds_init(const char* path);
i32 rui_gb_binds_get_slot(const char* path, int button, int slot);  // 0 out of range
i32 rui_gb_binds_get(const char* path, int button);
// Takes a non-zero code from every other slot first; writes the file when a path is given.
void rui_gb_binds_set_slot(const char* path, int button, int slot, i32 code);
void rui_gb_binds_set(const char* path, int button, i32 code);
void rui_gb_binds_reset(const char* path);

// Tests: back to the start of the process (nothing initialised).
void rui_gb_binds_forget_for_tests();
