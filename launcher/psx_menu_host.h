// The table of host callbacks an in-game menu provider gets at attach (version 2): the pause, the
// settings the menu's rows show, mod options, key bindings, exits, the discs and the
// launcher-style settings block. The host fills it; the provider (launcher/psx_menu_provider.cpp)
// only calls it.
#pragma once

#include "psx_types.h"

enum class SettingId : u16;
struct RecompLauncherCGameInfo;
struct RecompLauncherCSettings;

struct PsxMenuHost {
    u64 version;  // 2
    int (*set_paused)(int paused);
    int (*netplay_active)();
    // A whole-number or on/off setting as the menu shows it: the record in force with the changes
    // the menu posted and the session has not applied yet. 0 when the host does not offer it.
    int (*setting_get)(SettingId id, i32* out);
    // Posts a change of one setting for the session thread. Returns the relaunch bits
    // (k_video_restart_*) of the changes waiting, negative when a shared session takes them
    // only after the match, 0 for a setting the host does not offer or a value outside its row.
    int (*setting_set)(SettingId id, i32 value);
    int (*mod_set)(const char* package, const char* feature, const char* key, const char* value);
    void (*reload_bindings)();
    void (*request_exit)(int kind);
    int (*disc_count)();
    int (*disc_mounted)();
    const char* (*disc_path)(int n);
    int (*disc_insert)(int n);
    void (*launcher_game_info)(RecompLauncherCGameInfo* out);
    void (*launcher_settings_get)(RecompLauncherCSettings* out);
    int (*launcher_settings_apply)(const RecompLauncherCSettings* block);
    const char* assets_dir;
    i32 default_selection;
};
