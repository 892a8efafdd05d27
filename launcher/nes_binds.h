// The third other console's binding file (platform id "nes"), the game runtime's keybinds.ini in
// its own layout: keyboard keys of up to four players, twelve camera keys and the two light-gun
// switches; its two gamepad sections are written once and never read. Values are SDL key names
// ("Scancode <n>" for a key whose name does not read back). Every change is one key upserted into the file. Process-wide; launcher main thread only.
#pragma once

#include "psx_types.h"

struct LauncherModel;

inline constexpr int k_nes_players = 4;
inline constexpr int k_nes_buttons = 8;
inline constexpr int k_nes_camera_keys = 12;

extern const char* const kNesKbKeyName[k_nes_buttons];      // up down left right a b start select
extern const char* const kNesCameraKeyName[k_nes_camera_keys];

// Path null or empty: "keybinds.ini". Defaults, then the file; a missing file is created with
// the defaults, a read one gains the camera keys it lacked.
void rui_nes_binds_init(const char* path);
i32 rui_nes_binds_get(const char* path, int player, int button);  // players 0..3; 0 out of range
void rui_nes_binds_set(const char* path, int player, int button, i32 code);
void rui_nes_binds_reset(const char* path, int player);
void rui_nes_zapper_get(const char* path, int* mouse, int* crosshair);
void rui_nes_zapper_set(const char* path, int mouse, int crosshair);
i32 rui_nes_camera_bind_get(const char* path, int key);
void rui_nes_camera_bind_set(const char* path, int key, i32 code);
void rui_nes_camera_bind_reset(const char* path);

// A key name of the file as a scancode: SDL's names and "Scancode <n>", then a few aliases; 0
// for anything else.
i32 nes_kb_name_to_scancode(const char* name);

// The launcher's camera operations: platform "nes" with the host-kept bindings flag clear.
void launcher_binds_refresh_camera(LauncherModel* m);
// Keys 0..11. A mouse button is refused: the file holds key names only.
void launcher_binds_set_camera(LauncherModel* m, int key, i32 code);
void launcher_binds_reset_camera(LauncherModel* m);

// Both light-gun switches into the file; the model's toggles call it when the host-kept
// bindings flag is clear.
void launcher_binds_set_zapper(int mouse, int crosshair);

// Tests: back to the start of the process (nothing initialised).
void rui_nes_binds_forget_for_tests();
