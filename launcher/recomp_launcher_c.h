// The launcher's plain records that the session fills.
#pragma once

#include <cstddef>

#include "psx_types.h"

// A disc's verdict for the launcher: 1 accepted, 2 accepted with a note, 3 rejected.
struct RecompLauncherCDiscVerify {
    char serial[16];
    char region[8];
    i32 identified;  // an ISO9660 header was found
    i32 verdict;
    i32 track_count;
    i32 netplay_ok;
    char fingerprint[65];
    char note[160];
    i32 reserved;
    i32 regional_handoff;  // the disc belongs to another regional build
};

// A BIOS image's verdict for the launcher.
struct RecompLauncherCBiosVerify {
    i32 usable;        // the BIOS can be used for play
    i32 crc_mismatch;  // not the build's reference image
    char message[160];
    i32 fixable;  // preparing or rebuilding can make it usable
    i32 reserved;
};

// What a memory card file holds.
struct RecompLauncherCMemcard {
    i32 formatted;
    i32 used_blocks;
    u8 block_used[15];
};

// A set-up job's progress: the launcher's user value, a fraction 0..1 and a text.
using RecompLauncherCProgress = void (*)(void* user, float fraction, const char* text);
// A set-up job of the code pipeline (generate, rebuild): returns 0 on success.
using RecompLauncherCJob = int (*)(void* user, RecompLauncherCProgress progress);
// Converts a disc dump: 1 with the prepared image's path in `out`, else 0 with an error text.
using RecompLauncherCPrepareDisc = int (*)(const char* source, char* out, size_t out_size, char* error,
                                           size_t error_size);
// Makes a BIOS usable for this build: 1 when ready, else 0 with an error text.
using RecompLauncherCPrepareBios = int (*)(const char* path, char* error, size_t error_size,
                                           RecompLauncherCProgress progress, void* user);

// One disc of the game's roster as the launcher lists it.
struct RecompLauncherCDiscEntry {
    i32 number;         // 1, 2, ...
    const char* label;  // null: the launcher's numbered label
    const char* path;
};

// The launcher's game description. Texts must stay valid while the launcher (or the in-game
// menu) runs; fields nobody sets stay zero.
struct RecompLauncherCGameInfo {
    const char* title;
    const char* region_label;
    u32 rom_expected_crc32;
    const char* rom_expected_sha1;
    i32 offers_widescreen_toggle;
    i32 port_count;
    i32 offers_msu1;
    const char* native_save_path;
    const char* platform_name;
    const char* platform_code;
    const char* config_ini_path;
    const char* keybinds_ini_path;
    i32 offers_input_source;
    i32 offers_pad_mode;
    i32 default_pad_mode;
    i32 device_locked;
    i32 aspect_mask;
    i32 offers_window_size;
    i32 offers_renderer;
    i32 offers_supersampling;
    i32 offers_antialiasing;
    i32 offers_texture_filtering;
    i32 offers_screen_model;
    i32 offers_frame_interpolation;
    i32 offers_spu_hq;
    i32 offers_skip_fmv;
    i32 bios_selectable;
    i32 offers_deadzone;
    const char* media_word;
    const char* const* languages;
    i32 language_count;
    int (*verify_disc)(const char* path, RecompLauncherCDiscVerify* out);
    int (*inspect_memcard)(const char* path, RecompLauncherCMemcard* out);
    const char* const* renderer_labels;
    i32 renderer_count;
    i32 offers_rom_patch;
    const void* netplay_callbacks;
    i32 netplay_callbacks_enabled;
    const char* netplay_callbacks_text;
    int (*verify_bios)(const char* path, RecompLauncherCBiosVerify* out);
    RecompLauncherCPrepareDisc prepare_disc;
    const char* prepare_disc_label;
    const char* prepare_disc_help;
    const void* mod_provider;
    i32 offers_rewind;
    i32 offers_vsync;
    i32 offers_shortcut_bindings;
    const char* const* shortcut_labels;
    i32 shortcut_count;
    i32 offers_fmv_filter;
    const i32* shortcut_key_defaults;  // 16 entries
    const i32* shortcut_pad_defaults;  // 16 entries
    i32 fast_forward_min;
    i32 fast_forward_max;
    const RecompLauncherCDiscEntry* disc_set;
    i32 disc_set_count;
    const char* window_icon_path;
    i32 offers_scanlines;
    i32 offers_render_pipeline;
    void (*on_netplay_lobby_view)(int flag);
    RecompLauncherCPrepareBios prepare_bios;
    const char* prepare_bios_title;
    const char* prepare_bios_note;
    const char* prepare_bios_button;
    const char* prepare_bios_busy;
    const char* prepare_bios_done;
    i32 direct_shortcut_slot;
    i32 fast_forward_speed_fixed;
    i32 disc_selection_locked;
    const char* artwork_dir;
    i32 quick_controls;
    i32 hide_linear_filter;
    i32 offers_vsync_modes;
    i32 offers_pipeline_controls;
    i32 memcard_slot_count;
    // 1: the launcher opens on its set-up screens (no usable disc, or no usable BIOS).
    i32 setup_required;
    // Job slots of the code pipeline's set-up.
    RecompLauncherCJob setup_generate;
    RecompLauncherCJob setup_rebuild;
    void* setup_user;
};

// One player's input choice in the settings block.
struct RecompLauncherCPlayer {
    i32 input_source;  // 0 none, 1 keyboard, 2 gamepad
    char pad_name[40];
    i32 pad_mode;
    i32 deadzone;  // percent
};

// The netplay hand-off the launcher may give the session (this edition never fills it); valid
// when `valid` is not 0.
struct RecompLauncherCNetplayHandoff {
    i32 valid;
    i32 slot;
    i32 slots;
    i32 input_player;
    i32 delay;
    i32 prediction;
    i32 force_relay;
    u32 seat_mask;
    u32 flags;
    char bind[64];
    char peer[64];
    u32 session;
};

// The settings block exchanged with the launcher and the in-game menu.
struct RecompLauncherCSettings {
    i32 renderer;
    i32 window_width;
    i32 window_scale;
    i32 fullscreen;
    i32 aspect;
    i32 vsync;  // 1 on, 2 immediate, 3 adaptive, 4 variable refresh
    i32 render_thread;
    i32 present_thread;
    i32 frame_generation;
    i32 frame_interpolation;
    i32 frame_interpolation_rate;
    i32 skip_fmv;
    i32 turbo_loads;
    i32 audio_enabled;
    i32 audio_rate;    // 44,100
    i32 audio_volume;  // 0..100
    RecompLauncherCPlayer players[2];
    i32 hotkey_pad[16];
    i32 fast_forward_tenths;
    i32 fast_forward_mode;
    i32 skip_launcher;
    char player_name[64];
    i32 language;
    char bios_path[512];
    char memcard_path[2][512];
    i32 memcard_enabled[2];  // 1 or -1
    i32 disc_number;
    i32 multitap;
    i32 multitap_analog;
    RecompLauncherCNetplayHandoff netplay;
};
