// The keyboard binding store of the five PlayStation players and its file, keybinds.ini, which
// the game runtime reads at its start. Per control a primary and an alternate code: 0 unbound,
// 1..512 an SDL scancode, 513..517 mouse buttons 1..5. Players 0..4, controls 0..23 here.
// Launcher main thread only.
#pragma once

#include "psx_types.h"

inline constexpr int k_psx_kb_players = 5;
inline constexpr int k_psx_kb_controls = 24;

extern const char* const kPsxKbKeyName[k_psx_kb_controls];  // the file keys, in file order
extern const i32 kPsxDefaults[k_psx_kb_controls];           // the default primaries
extern const char* const kMouseNames[5];                    // codes 513..517

// Loads the store from `path` (null: "keybinds.ini") and marks it loaded; a missing file, or one
// binding none of the PlayStation's own controls, is written with the defaults.
void rui_psx_binds_init(const char* path);
// Every operation below loads the store on first use; once loaded, another path reads nothing
// but receives the writes.
i32 rui_psx_binds_get(const char* path, int player, int button);
i32 rui_psx_binds_get_slot(const char* path, int player, int button, int slot);  // slot 1: alternate
void rui_psx_binds_set(const char* path, int player, int button, i32 code);
void rui_psx_binds_set_slot(const char* path, int player, int button, int slot, i32 code);
void rui_psx_binds_save(const char* path);
void rui_psx_binds_reset(const char* path, int player);
// Writes the store to `path`; a failed write keeps the old file and says nothing.
void psx_kb_write_ini(const char* path);
// The names SDL does not know: "enter", "rmb", "mouse1", ... (case-insensitive); 0 otherwise.
i32 psx_kb_name_to_scancode(const char* name);

// Tests: forgets the loaded store, so that the next operation loads again.
void rui_psx_binds_forget_for_tests();
