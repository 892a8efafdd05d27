// The second other console's gamepad profiles: the gamepad profile store over `kN64PadSpec` in
// "input.ini" beside input.cfg, and the launcher's operations that save, rename and forget a
// controller's profile (players 1..8; nothing unless the platform id is "n64"). Each
// `rui_n64_pad_binds_*` call forwards to the `rui_pad_binds_*` operation of its name.
#pragma once

#include "launcher/launcher_pad_binds.h"

struct LauncherModel;

extern const RuiPadSpec kN64PadSpec;

// "input.ini" in the folder of the input.cfg path.
void rui_n64_pad_binds_path(const char* cfg_path, char* out, int size);
void rui_n64_pad_binds_init(const char* path);
// The input's source text of the profile (`rui_pad_binds_label`).
void rui_n64_pad_binds_source(const char* path, const char* guid, int input, char* out, int size);
void rui_n64_pad_binds_set(const char* path, const char* guid, int input, int kind, int code, int sign);
void rui_n64_pad_binds_reset(const char* path, const char* guid);
void rui_n64_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone);
void rui_n64_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone);
void rui_n64_pad_binds_rename(const char* path, const char* guid, const char* name);
void rui_n64_pad_binds_delete(const char* path, const char* guid);
int rui_n64_pad_binds_known_count(const char* path);
int rui_n64_pad_binds_known_at(const char* path, int index, char* guid_out, int guid_size, char* name_out,
                               int name_size);
void rui_n64_pad_binds_name(const char* path, const char* guid, char* out, int size);
int rui_n64_pad_binds_name_is_custom(const char* path, const char* guid);
int rui_n64_pad_binds_deadzone(const char* path, const char* guid);

void launcher_binds_save_n64_gamepad(LauncherModel* m, int player);
void launcher_binds_rename_n64_gamepad(LauncherModel* m, int player, const char* name);
// Forgets the profile; every gamepad player on that GUID goes to the keyboard.
void launcher_binds_delete_n64_gamepad(LauncherModel* m, int player);
