// The launcher's plain records that the session fills.
#pragma once

#include <cstddef>

#include "psx_types.h"

// A disc's verdict for the launcher (filled by `verify_disc`, zeroed by the launcher first).
struct RecompLauncherCDiscVerify {
    char serial[16];  // boot serial
    char region[8];
    i32 identified;
    i32 verdict;  // 1 accepted, 2 accepted with a note, 3 rejected
    i32 netplay_expect;
    i32 netplay_ok;  // 1 when netplay is not available
    char toc_fingerprint[65];
    char note[160];
    i32 handoff;  // the disc belongs to another regional build
};

// A BIOS image's verdict for the launcher (filled by `verify_bios` and `verify_bios_for_media`).
struct RecompLauncherCBiosVerify {
    i32 usable;
    i32 crc_mismatch;  // not the image the build expects
    char message[160];
    i32 needs_prepare;   // must be prepared once before use
    i32 not_applicable;  // the BIOS choice does not matter for this media
};

// What a memory card file holds (filled by `memcard_inspect`).
struct RecompLauncherCMemcard {
    i32 formatted;  // a 128 KiB card image beginning "MC"
    i32 used_blocks;
    u8 block_used[15];
};

// The netplay hand-off result; the launcher reads `valid`, `seat` and `session` and otherwise
// copies or clears the record whole.
struct RecompLauncherCNetplayLaunch {
    i32 valid;
    i32 seat;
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

// A set-up job's progress: the job word the launcher passed, a fraction (-1 indeterminate), a text.
using RecompLauncherCProgress = void (*)(void* job, float fraction, const char* text);
// Disc preparation with progress, rebuild and the optimisation runs: (path, out path, size,
// message, size, progress, job); non-zero on success.
using RecompLauncherCJob = int (*)(const char* path, char* out, size_t out_size, char* message, size_t message_size,
                                   RecompLauncherCProgress progress, void* job);
// Disc preparation without progress: non-zero with the prepared image's path in `out`.
using RecompLauncherCPrepareDisc = int (*)(const char* path, char* out, size_t out_size, char* message,
                                           size_t message_size);
// Tool-chain set-up: (mode, argument text or null, message, size, progress, job).
using RecompLauncherCEnsureToolchain = int (*)(int mode, const char* arg, char* message, size_t message_size,
                                               RecompLauncherCProgress progress, void* job);
// Makes a BIOS usable for this build: non-zero when ready, else a message.
using RecompLauncherCPrepareBios = int (*)(const char* path, char* message, size_t message_size,
                                           RecompLauncherCProgress progress, void* job);

// One disc of the game's roster.
struct RecompLauncherCDiscEntry {
    i32 number;         // 1, 2, ...; 0 undeclared
    const char* label;  // null or empty: the launcher's "Disc %d"
    const char* path;   // suggested path
};

struct RecompLauncherCSettings;

// The netplay lobby table (dormant in this edition: the host never gives one).
struct RecompLauncherCNetplayCallbacks {
    void* user;
    int (*ingest_launch_record)(void* user, const char* text, char* reason, size_t reason_size);  // 0 accepted
    int (*take_launch)(void* user, RecompLauncherCNetplayLaunch* out);                            // 1 filled
    void (*launch_consumed)(void* user);
    const char* (*last_error)(void* user);
    int (*player_name)(void* user, char* out, size_t out_size);
    int (*autostart_allowed)(void* user);
};

// The launcher's game description. Texts and lists are the host's and must stay valid while the
// launcher runs; the host zeroes the record first, and 0 or null reads as not offered.
struct RecompLauncherCGameInfo {
    const char* title;
    const char* region_label;
    u32 rom_crc32;
    i32 has_rom_crc32;
    const u8 (*rom_sha256)[32];
    i64 has_rom_sha256;
    const char* const* rom_sha1;
    i64 has_rom_sha1;
    i32 offers_widescreen;
    i32 player_count;
    i32 offers_msu1;
    const char* msu1_note;
    const char* msu1_patch_path;
    const char* native_save_path;
    const char* system_name;
    const char* platform_code;
    const char* config_path;
    const char* keybinds_path;
    i32 offers_pad_mode;
    i32 analog_allowed;
    i32 forced_pad_mode;
    i32 offers_paks;
    i32 aspect_mask;  // bit 1: 16:9, bit 2: 21:9 (4:3 always)
    i32 offers_window_size;
    i32 offers_renderer_choice;
    i32 offers_internal_resolution;
    i32 offers_antialiasing;
    i32 offers_texture_filter;
    i32 offers_screen_kind;
    i32 offers_frame_interp;
    i32 offers_audio_rate;
    i32 offers_skip_fmv;
    i32 requires_bios;
    i32 coarse_deadzone;
    const char* media_word;
    const char* const* languages;
    i32 language_count;
    int (*verify_disc)(const char* path, RecompLauncherCDiscVerify* out);
    int (*memcard_inspect)(const char* path, RecompLauncherCMemcard* out);
    const char* boxart_path;
    const char* icon_path;  // the launcher window's icon
    const char* const* view_mode_labels;
    i32 view_mode_count;
    i32 aspect_experimental;
    const i32* audio_rates;
    i32 audio_rate_count;
    const char* const* renderer_labels;
    i32 renderer_count;
    const char* const* renderer_ids;
    const char* renderer_note;
    i32 pak_port_count;
    int (*tpak_inspect)(void* user, int port, char* out, size_t out_size);
    i32 hide_bindings;
    i32 offers_mouse;
    i32 offers_integer_scale;
    i32 offers_hdpack;
    const char* password_text_path;
    const char* password_text_label;
    const char* password_record_path;
    const char* password_record_label;
    i32 password_record_size;
    i32 password_record_offset;
    i32 offers_zapper;
    i32 offers_solar;
    i32 offers_adaptive_view;
    i32 netplay_available;
    const RecompLauncherCNetplayCallbacks* netplay;
    i32 netplay_autostart;
    const char* netplay_room_hint;
    i32 setup_required;  // open the first-run wizard
    int (*verify_bios)(const char* path, RecompLauncherCBiosVerify* out);
    RecompLauncherCPrepareDisc prepare_disc;
    const char* generate_label;
    const char* generate_note;
    const char* media_sidecar_path;
    void (*persist_setup)(void* user, const char* media_path, const char* bios_path);
    void* persist_user;
    const void* mod_provider;
    i32 offers_gyro;
    i32 offers_sharp_fractional;
    i32 offers_affine_filter;
    const char* const* display_layout_labels;
    i32 display_layout_count;
    i32 offers_generate;
    const char* generate_title;
    const char* generate_progress_text;
    const char* generate_done_text;
    RecompLauncherCJob prepare_generate;
    RecompLauncherCJob rebuild;
    i32 build_after_prepare;
    i32 relaunch_after_build;
    const char* rebuild_progress_text;
    const char* rebuild_exit_text;
    RecompLauncherCJob pgo_optimize;
    const char* pgo_progress_text;
    const char* pgo_exit_text;
    RecompLauncherCJob fmv_timing_optimize;
    const char* fmv_progress_text;
    const char* fmv_exit_text;
    i32 offers_setup;
    i32 offers_toolchain;
    int (*toolchain_is_ready)();
    RecompLauncherCEnsureToolchain ensure_toolchain;
    i32 offers_rewind;
    i32 offers_vsync;
    i32 codegen_setup;
    int (*toolchain_update_available)(char* current, size_t current_size, char* available, size_t available_size);
    const char* (*toolchain_repair_note)();
    const char* aspect_note;
    const char* aspect_note_alt;
    const RecompLauncherCSettings* default_settings;
    i32 assist_tools_shortcuts;
    const char* assist_title;
    const char* assist_note;
    i32 bindings_per_game;
    const char* const* assist_names;
    i32 assist_count;  // 0..16
    i32 offers_identity;
    const char* identity_note;
    i32 offers_shader;
    i32 offers_fmv_filter;
    const i32* assist_key_table;  // 16 entries
    const i32* assist_pad_table;  // 16 entries
    i32 fast_forward_min;
    i32 fast_forward_max;
    i32 offers_rom_patch;
    const char* rom_patch_note;
    const char* rom_patch_cache_dir;
    const char* rom_patch_expected_sha1;
    const RecompLauncherCDiscEntry* discs;
    i32 disc_count;  // at most 8 are used
    void (*persist_setup_discs)(void* user, const char* const* paths, int count, const char* bios_path);
    i32 offers_virtual_stylus;
    i32 offers_frame_blend;
    i32 offers_run_ahead;
    i32 game_running;  // shown over a running game
    i32 offers_return_to_launcher;
    i32 offers_scanlines;
    const char* const* netplay_modes;
    i32 netplay_mode_count;
    const char* const* media_patterns;
    i32 media_pattern_count;
    const char* media_filter_label;
    const char* builtin_bios_label;
    const char* const* bios_patterns;
    i32 bios_pattern_count;
    const char* bios_filter_label;
    int (*verify_bios_for_media)(void* user, const char* bios_path, const char* media_path,
                                 RecompLauncherCBiosVerify* out);
    void* verify_bios_user;
    i32 host_persists_media;
    const char* const* resolution_labels;
    const i32* resolution_values;
    i32 resolution_count;
    const char* resolution_note;
    i32 offers_render_pipeline;
    void (*netplay_view_changed)(int entered, int view);
    RecompLauncherCPrepareBios bios_prepare;
    const char* bios_prepare_title;
    const char* bios_prepare_note;
    const char* bios_prepare_button;
    const char* bios_prepare_running_text;
    const char* bios_prepare_done_text;
    i32 assist_pad_capture_action;  // 1..assist_count: captured as a button
    const char* const* texture_filter_labels;
    const i32* texture_filter_values;
    i32 texture_filter_count;
    const char* const* accepted_roms;
    i32 accepted_rom_count;
    const char* rom_requirement_note;
    int (*rom_probe)(void* user, const void* data, size_t size, char* out, size_t out_size);
    void* rom_probe_user;
    i32 fast_forward_scale;  // 1..1000, else 1
    i32 media_locked;        // a regional choice fixed the disc
    const char* locked_media_label;
    i32 quick_controls;
    i32 offers_hd_textures;
    int (*game_has_save)(void* user, const char* media_path);
    i32 offers_vrr;
    i32 offers_render_thread;
    i32 memcard_slots;
    const char* (*native_save_path_for)(void* user, const char* media_path);
    void* native_save_user;
};

// The user settings exchanged between host and launcher.
struct RecompLauncherCSettings {
    i32 output_method;
    i32 window_scale;  // 1..6
    i32 fullscreen;    // 0 off, 1 borderless, 2 exclusive
    i32 linear_filtering;
    i32 widescreen;
    i32 audio_freq;  // Hz
    i32 volume;      // 0..100
    i32 input_source[8];  // 0 none, 1 keyboard, 2 gamepad
    i32 deadzone[8];      // percent
    i32 skip_launcher;
    i32 msu1_enabled;
    char msu1_dir[512];
    i32 pad_mode[8];
    i32 display_aspect;
    i32 window_width;  // 960, 1280, 1600, 1920
    i32 renderer_index;
    i32 supersampling;  // 1..4
    i32 antialiasing;
    i32 texture_filter;
    i32 screen_kind;
    i32 frame_interpolation;
    i32 interpolation_fps;
    i32 spu_hq;
    i32 skip_fmv;
    i32 turbo_loads;
    i32 language_index;
    char bios_path[512];
    char memcard_path[2][512];
    i32 memcard_enabled[2];  // negative: off
    char audio_device[128];  // empty: the system default
    i32 other_consoles[64];  // other consoles' settings, untouched here
    i32 mouse_enabled;
    float mouse_sensitivity;  // 0.01..0.5
    i32 mouse_invert_x;
    i32 mouse_invert_y;
    i32 mouse_binds[3];  // control per mouse button 1..3, -1 none
    i32 integer_scale;
    i32 hdpack_enabled;
    char hdpack_dir[512];
    i32 ws_cells;
    i32 adaptive_view;
    char netplay_name[64];
    RecompLauncherCNetplayLaunch netplay_launch;
    char gamepad_guid[8][40];
    float gyro_sensitivity;  // 0.25..4
    i32 sharp_fractional;
    i32 affine_filter;
    char solar_zip[16];
    char solar_country[8];
    i32 solar_source;
    i32 solar_manual_step;
    i32 solar_full_sun;
    i32 display_layout;
    i32 multitap;
    i32 multitap_analog;
    i32 assist_enabled;
    i32 key_binds[8][24];
    i32 pad_binds[8][24];
    i32 fast_forward_speed;  // value times `fast_forward_scale`
    i32 assist_keys[16];
    i32 assist_pad_binds[16];
    i32 rewind_depth;
    i32 rewind_interval;
    char identity_name[64];
    char shader_path[512];
    i32 fmv_filter;
    i32 vsync;  // 1 on, 2 off, 3 adaptive, 4 variable refresh
    i32 rom_patch_enabled;
    char rom_patch_path[512];
    char rom_patch_source[512];
    char rom_patch_sha1[41];
    char rom_patch_crc32[9];
    i32 rewind_enabled;
    i32 selected_disc;  // 1-based
    i32 virtual_stylus;
    i32 frame_blend;
    i32 run_ahead;
    char renderer_id[64];
    i32 gamepad_slot[8];  // chosen gamepad's index + 1, 0 none
    i32 scanlines;
    i32 scanline_strength;
    i32 netplay_mode;
    i32 internal_resolution;
    i32 zapper_mouse;
    i32 zapper_crosshair;
    i32 render_pipeline;
    i32 present_thread;
    i32 frame_generation;
    i32 fast_forward_mode;  // 0 hold, 1 toggle
};
