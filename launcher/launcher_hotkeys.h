// The host hotkeys and the PlayStation assist keys, kept as text in the "KeyMap" section of
// config.ini, which the game runtime reads at its start. Launcher main thread only.
#pragma once

#include "psx_types.h"

struct LauncherModel;

inline constexpr int k_launcher_hotkeys = 20;
inline constexpr int k_launcher_assist_keys = 4;

extern const char* const kHotkeyKey[k_launcher_hotkeys];    // the file keys
extern const char* const kHotkeyDef[k_launcher_hotkeys];    // the labels before the file is read
extern const char* const kHotkeyNames[k_launcher_hotkeys];  // the display names
extern const char* const kPsxAssistKey[k_launcher_assist_keys];
extern const i32 kPsxAssistDefault[k_launcher_assist_keys];  // SDL scancodes

// The config.ini path given to the binding layer (the caller's text); "config.ini" when unset.
extern const char* g_launcher_config_path;
const char* launcher_binds_config_path();

// Writes hotkey `index` (0..19) as "Ctrl+", "Alt+", "Shift+" as held, then SDL's name of
// `keycode`; 0 clears it ("None"). Its label follows.
void launcher_binds_set_hotkey(LauncherModel* m, int index, i32 keycode, u32 modifiers);
// PlayStation only: assist key `index` (below the host's assist count) as SDL's scancode name,
// or "Scancode <n>" for a key whose name does not read back.
void launcher_binds_set_assist_key(LauncherModel* m, int index, i32 scancode);
// The default labels and assist keys, then the "KeyMap" section of the config file over them.
void launcher_binds_load_keymap(LauncherModel* m);
