// The binding layer between the controller screens and the binding files: where the files lie,
// loading them for the console, applying captured inputs, the model's binding labels, matching the
// connected gamepads to the players every frame and writing every gamepad player's profile before
// the game starts. Players are 1..8 here (1..5 have PlayStation keyboard bindings), controls
// 0..23. The stores opened follow the platform id of the model's system profile; this edition's
// host always describes the PlayStation. Launcher main thread only.
#pragma once

#include "launcher/launcher_pad_binds.h"
#include "launcher/launcher_platform.h"
#include "psx_types.h"

struct LauncherModel;

// The branches of the binding code, by exact platform id: "psx", "snes", "n64", "nes",
// "genesis", "gb" and "gbc" (one branch), "gba"; every other id, and none, is `generic`.
enum class LauncherBindsPlatform { psx, snes, n64, nes, genesis, gb, gba, generic };
LauncherBindsPlatform launcher_binds_platform(const LauncherModel* m);

// Launcher rows to the generic keyboard store's buttons: twelve rows (up, down, left, right, a,
// b, x, y, l, r, start, select) and the ten rows without x and y.
extern const int kKbIndexSnes[12];
extern const int kGbaKbIndex[10];
// Twenty inputs, the ten of the d-pad and buttons then their second bindings (input i + 10).
extern const RuiPadSpec kRuiGbaPadSpec;

// The bindings path given to `launcher_binds_load`, else `default_name`.
const char* launcher_binds_file_path(const char* default_name);

// The keybinds.ini path given to `launcher_binds_load` (the caller's text); "keybinds.ini" when unset.
extern const char* g_launcher_keybinds_path;
const char* launcher_binds_keybinds_path();
// "input.ini" beside the keybinds file, rebuilt on every call (one buffer).
const char* launcher_binds_input_ini_path();

// A binding code's label: "(unbound)", "Mouse1".."Mouse5" or SDL's scancode name, cut to 31.
void launcher_binds_key_label(i32 code, char* out, int size);
// "Controller …<last 8 of the GUID>", "Controller <GUID>" for a short one, or "Controller".
void launcher_binds_placeholder_name(const char* guid, char* out, int size);
// Empty, or the "Gamepad" that an unnamed source stores.
bool launcher_binds_name_missing(const char* name);

void launcher_binds_refresh(LauncherModel* m);
void reload_player_display(LauncherModel* m, int player);
void launcher_binds_set_button(LauncherModel* m, int player, int control, i32 code);
void launcher_binds_set_button_slot(LauncherModel* m, int player, int control, int slot, i32 code);
// Kind 1: gamepad button `code`; kind 2: axis `code` in the direction of `sign`.
void launcher_binds_set_pad_button(LauncherModel* m, int player, int control, int kind, int code, int sign);
void launcher_binds_set_pad_button_slot(LauncherModel* m, int player, int control, int slot, int kind, int code,
                                        int sign);
// The second other console's input.cfg field of any kind (its kinds 0..7); players 1..8.
void launcher_binds_set_field(LauncherModel* m, int player, int input, int slot, int kind, int value);
void launcher_binds_reset_player(LauncherModel* m, int player);
void launcher_binds_hydrate_psx_pad_names(LauncherModel* m);
// Every launcher frame: attaches gamepads to the visible gamepad players and keeps ids and names current.
void launcher_binds_sync_psx_pad_sources(LauncherModel* m, const LauncherGamepadInfo* pads, int count);
void launcher_binds_apply_psx_pad_profile(LauncherModel* m, int index);
void launcher_binds_rename_psx_gamepad(LauncherModel* m, int player, const char* name);
void launcher_binds_save_psx_gamepad(LauncherModel* m, int player);
void launcher_binds_save_psx_keyboard(LauncherModel* m, int player);
void launcher_binds_delete_psx_gamepad(LauncherModel* m, int player);
// Once when Play is pressed: attaches gamepads where missing and writes every gamepad player's profile.
void launcher_binds_prepare_psx_launch(LauncherModel* m, const LauncherGamepadInfo* pads, int count);
int launcher_binds_psx_known_count();
int launcher_binds_psx_known_at(int index, char* guid_out, int guid_size, char* name_out, int name_size);
int launcher_binds_psx_name_is_custom(const char* guid);
