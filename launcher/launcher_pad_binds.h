// The gamepad profile store and its file, input.ini, which the game runtime reads at its start:
// every gamepad used so far, by SDL GUID, with a display name, a deadzone and a map from the
// console's controls to SDL gamepad button and axis names. One store per pad spec (a console's
// constant description of its pad); this edition opens the PlayStation's only. Launcher main
// thread only.
#pragma once

#include <cstddef>

#include "psx_types.h"

struct RuiPadSpec {
    const char* const* control_names;    // the file keys
    const char* const* default_sources;  // one per control
    i32 control_count;                   // at most 24 are used
    i32 heal_count;                      // controls from heal_start that the d-pad heal looks at
    i32 default_deadzone;                // percent
    i32 key_column;                      // 0 or less: the longest control name, at least 11
    const char* header;                  // the top of a new file
    const char* const* stick_prefixes;   // null-ended
    i32 heal_start;
};

inline constexpr int RUI_PAD_MAX_STORES = 4;
inline constexpr int k_rui_pad_profiles = 16;
inline constexpr int k_rui_pad_controls = 24;

struct RuiPadProfile {
    char guid[40];
    char name[64];
    i32 name_custom;
    i32 deadzone;
    char map[k_rui_pad_controls][48];
    bool used;
};

struct RuiPadStore {
    const RuiPadSpec* spec;
    char base[k_rui_pad_controls][48];  // the "[mapping]" section
    RuiPadProfile profiles[k_rui_pad_profiles];
    bool loaded;
    char path[1024];
};

extern const RuiPadSpec kPsxPadSpec;

// Every operation takes the spec and the file path (null: "input.ini") first, loads the spec's
// store when it is not loaded from that path, and rewrites the whole file after a change.
void rui_pad_binds_init(const RuiPadSpec* spec, const char* path);  // forced reload
void rui_pad_binds_remember(const RuiPadSpec* spec, const char* path, const char* guid, const char* name, int deadzone);
void rui_pad_binds_save_profile(const RuiPadSpec* spec, const char* path, const char* guid, const char* name,
                                int custom, int deadzone);
void rui_pad_binds_rename(const RuiPadSpec* spec, const char* path, const char* guid, const char* name);
void rui_pad_binds_delete(const RuiPadSpec* spec, const char* path, const char* guid);
// Kind 1: SDL gamepad button `code`; kind 2: axis `code`, negative `sign` for its "-" direction.
void rui_pad_binds_set(const RuiPadSpec* spec, const char* path, const char* guid, int control, int kind, int code,
                       int sign);
void rui_pad_binds_reset(const RuiPadSpec* spec, const char* path, const char* guid);
// The control's source: the profile's, else "[mapping]"'s, else the default, else "(unbound)".
void rui_pad_binds_label(const RuiPadSpec* spec, const char* path, const char* guid, int control, char* out,
                         int size);
int rui_pad_binds_known_count(const RuiPadSpec* spec, const char* path);
int rui_pad_binds_known_at(const RuiPadSpec* spec, const char* path, int index, char* guid_out, int guid_size,
                           char* name_out, int name_size);
void rui_pad_binds_name(const RuiPadSpec* spec, const char* path, const char* guid, char* out, int size);
int rui_pad_binds_name_is_custom(const RuiPadSpec* spec, const char* path, const char* guid);
int rui_pad_binds_deadzone(const RuiPadSpec* spec, const char* path, const char* guid);

// `name` in the folder of `path` (up to its last slash or backslash); `name` alone without one.
void rui_pad_binds_sibling_path(const char* path, const char* name, char* out, int size);

// The same operations on the PlayStation's spec.
void rui_psx_pad_binds_init(const char* path);
void rui_psx_pad_binds_label(const char* path, const char* guid, int control, char* out, int size);
void rui_psx_pad_binds_set(const char* path, const char* guid, int control, int kind, int code, int sign);
void rui_psx_pad_binds_reset(const char* path, const char* guid);
void rui_psx_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone);
void rui_psx_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone);
void rui_psx_pad_binds_rename(const char* path, const char* guid, const char* name);
void rui_psx_pad_binds_delete(const char* path, const char* guid);
int rui_psx_pad_binds_known_count(const char* path);
int rui_psx_pad_binds_known_at(const char* path, int index, char* guid_out, int guid_size, char* name_out,
                               int name_size);
void rui_psx_pad_binds_name(const char* path, const char* guid, char* out, int size);
int rui_psx_pad_binds_name_is_custom(const char* path, const char* guid);
int rui_psx_pad_binds_deadzone(const char* path, const char* guid);

// Tests: frees every store, so that specs take them afresh and load again.
void rui_pad_binds_forget_for_tests();
