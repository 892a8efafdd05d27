// The gamepad bindings of the first other console (platform id "snes") in the game runtime's
// configuration file (`g_launcher_config_path`, else "config.ini"): each player's button order
// under "GamepadMap", one profile per controller GUID in "Controller.<GUID>", the labels shown
// for pad buttons and the matching of connected pads to players. Nothing is cached: every call
// reads the file afresh and writes each key at once. The operations that take a model act only
// for that platform id; this edition's host always describes the PlayStation. Launcher main
// thread only.
#pragma once

#include "launcher/launcher_pad_binds.h"
#include "launcher/launcher_platform.h"

struct LauncherModel;

inline constexpr int k_snes_order_names = 12;
inline constexpr int k_snes_order_name_size = 48;  // 47 characters
using SnesGamepadOrder = char[k_snes_order_names][k_snes_order_name_size];

// Order positions: Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R.
extern const char* const kSnesGamepadDefaultControls[k_snes_order_names];
// The launcher's rows (up, down, left, right, a, b, x, y, l, r, start, select) to order positions.
extern const int kSnesUiToGamepadConfig[k_snes_order_names];

// Player 0..7's order; the defaults where the file has none or a shorter list.
void snes_gamepad_read_config_order(int player, SnesGamepadOrder out);
// Writes player 0..7's order as twelve names joined with ", ".
void snes_gamepad_write_config_order(int player, const SnesGamepadOrder order);
// "Lb" shows "L1", "DpadUp" "D-Pad Up", an empty name "(unbound)"; others themselves, cut to 31.
void snes_gamepad_label(const char* name, char* out, int size);
// Player 0..7, row 0..11. Kind 1: SDL gamepad button 0..14; kind 2: trigger axis 4 or 5 with a
// sign of 0 or more; kind 0 clears. Fills the row's pad label.
void snes_gamepad_set_button(LauncherModel* m, int player, int row, int kind, int value, int sign);
void snes_gamepad_reset_player(int player);
// Fills player 0..7's twelve pad label rows from the file's order.
void snes_gamepad_fill_pad_labels(LauncherModel* m, int player);
// The trimmed value of `key` in the profile of `guid` (both found without regard to case);
// true when it is not empty.
bool snes_profile_get(const char* guid, const char* key, char* out, int size);

// Players 1..8; nothing for a player without a GUID.
void launcher_binds_apply_snes_pad_profile(LauncherModel* m, int player);
void launcher_binds_save_snes_gamepad(LauncherModel* m, int player);
void launcher_binds_rename_snes_gamepad(LauncherModel* m, int player, const char* name);
// Empties the profile's values ("NameCustom" becomes "0"); the section stays.
void launcher_binds_delete_snes_gamepad(LauncherModel* m, int player);
bool launcher_binds_snes_profile_exists(const LauncherModel* m, int player);
// Every frame with the connected pads (null: no list): gives GUID-less gamepad players a free
// pad and its profile, takes a reconnected pad back for its player, and keeps names current.
void launcher_binds_hydrate_snes_pad_names(LauncherModel* m, const LauncherGamepadInfo* pads, int count);

// A second store for the same console over the gamepad profile store; each call forwards to the
// `rui_pad_binds_*` operation of its name with `kSnesPadSpec`.
extern const RuiPadSpec kSnesPadSpec;
void rui_snes_pad_binds_init(const char* path);
void rui_snes_pad_binds_label(const char* path, const char* guid, int control, char* out, int size);
void rui_snes_pad_binds_set(const char* path, const char* guid, int control, int kind, int code, int sign);
void rui_snes_pad_binds_reset(const char* path, const char* guid);
void rui_snes_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone);
void rui_snes_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone);
void rui_snes_pad_binds_rename(const char* path, const char* guid, const char* name);
void rui_snes_pad_binds_delete(const char* path, const char* guid);
int rui_snes_pad_binds_known_count(const char* path);
int rui_snes_pad_binds_known_at(const char* path, int index, char* guid_out, int guid_size, char* name_out,
                                int name_size);
void rui_snes_pad_binds_name(const char* path, const char* guid, char* out, int size);
int rui_snes_pad_binds_name_is_custom(const char* path, const char* guid);
int rui_snes_pad_binds_deadzone(const char* path, const char* guid);
// Row 0..11 to the store's input; -1 outside.
int rui_snes_pad_binds_index_from_ui(int row);
// A configuration-file button name ("DpadUp", "Lb", ...) as the store's source token, or null.
const char* rui_snes_pad_binds_legacy_token(const char* name);
