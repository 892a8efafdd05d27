// The table of host callbacks an in-game menu provider gets at attach (version 2): the pause, the
// live video settings, mod options, key bindings, exits, the discs and the
// launcher-style settings block. The host fills it; the provider (launcher/psx_menu_provider.cpp)
// only calls it.
#pragma once

#include "psx_types.h"

struct PsxHostVideoSettings;
struct RecompLauncherCGameInfo;
struct RecompLauncherCSettings;

struct PsxMenuHost {
    u64 version;  // 2
    int (*set_paused)(int paused);
    int (*netplay_active)();
    // The live video settings (a null record is ignored).
    void (*video_get)(PsxHostVideoSettings* out);
    // Posts a wanted record for the session thread to apply. Returns the relaunch bits
    // (k_video_restart_*: which changes take full effect only after a restart), negative while a
    // shared session runs and the change is one it cannot take live; 0 for null.
    int (*video_apply)(const PsxHostVideoSettings* settings);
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
