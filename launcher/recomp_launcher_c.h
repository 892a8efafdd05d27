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

// ---- The mod system's provider table and its records ----
// Texts are NUL-terminated UTF-8 cut to their array; booleans are 0 or 1. The mod system
// zero-fills a record before it writes one.

struct RecompLauncherCModAuthorLink {
    char name[64];
    char url[256];
};

struct RecompLauncherCModPackage {
    char id[96];
    char version[32];  // the selected version
    char name[128];
    char author[96];
    RecompLauncherCModAuthorLink author_links[8];
    i32 author_link_count;
    char description[512];
    char license[64];
    char source_name[128];
    char source_url[256];
    char reserved_text[256];
    i32 enabled;  // some feature is on
    i32 option_count;
    i32 removable;
    i32 reserved;
};

struct RecompLauncherCModFeature {
    char feature_id[96];
    char package_id[96];
    char package_version[32];
    char package_name[128];
    char feature_name[128];
    char author[96];
    RecompLauncherCModAuthorLink author_links[8];
    i32 author_link_count;
    char description[512];
    char source_name[128];
    char source_url[256];
    char group[96];
    char diagnostic[256];  // the first diagnostic of the preview plan about this feature
    i32 enabled;
    i32 option_count;
    i32 has_diagnostic;
    i32 reserved;
    i32 hidden;
    i32 channel;  // 0 stable, 1 experimental, 2 developer
    i32 quick_visible;
    i32 forces_vsync_off;
};

struct RecompLauncherCModOption {
    char id[96];
    char label[128];
    char description[512];
    char group[96];
    char value[128];
    char default_value[128];
    i32 type;  // 0 boolean, 1 choice, 2 integer, 3 decimal, 4 binding
    double minimum;
    double maximum;
    double step;
    i32 choice_count;
    i32 disabled;  // its controlling option holds "true"
    i32 slider;
    i32 allow_wheel;
    i64 display_divisor;
};

struct RecompLauncherCModChoice {
    char value[128];
    char label[128];
};

struct RecompLauncherCModVersion {
    char version[32];
    i32 selected;
    i32 removable;
};

struct RecompLauncherCModResource {
    char id[96];
    char label[128];
    char description[512];
    char path[1024];
    char status[256];
    char file_patterns[128];
    char file_description[128];
    i32 required;
    i32 present;  // the path names an existing object of the right kind
    char kind[64];
    i32 reserved;
};

struct RecompLauncherCModDiagnostic {
    i32 severity;
    char code[192];
    char message[512];
    char other_package[96];  // the other side from the package and feature asked about
    char other_feature[96];
};

// Every entry gets `user` first. A null entry is one the mod system does not offer.
struct RecompLauncherCModProvider {
    void* user;
    int (*package_count)(void* user);
    int (*package_get)(void* user, int index, RecompLauncherCModPackage* out);
    int (*option_get)(void* user, const char* package, int index, RecompLauncherCModOption* out);
    int (*choice_get)(void* user, const char* package, const char* option, int index, RecompLauncherCModChoice* out);
    int (*version_count)(void* user, const char* package);
    int (*version_get)(void* user, const char* package, int index, RecompLauncherCModVersion* out);
    int (*install)(void* user, const char* archive);
    int (*remove)(void* user, const char* package, const char* version);
    int (*enable)(void* user, const char* package, int enabled);
    int (*select)(void* user, const char* package, const char* version);
    int (*set_option)(void* user, const char* package, const char* option, const char* value);
    int (*commit)(void* user, const char* disc);
    const char* (*error)(void* user);
    int (*feature_count)(void* user);
    int (*feature_get)(void* user, int index, RecompLauncherCModFeature* out);
    int (*feature_option_get)(void* user, const char* package, const char* feature, int index,
                              RecompLauncherCModOption* out);
    int (*feature_choice_get)(void* user, const char* package, const char* feature, const char* option, int index,
                              RecompLauncherCModChoice* out);
    int (*feature_enable)(void* user, const char* package, const char* feature, int enabled);
    int (*feature_set_option)(void* user, const char* package, const char* feature, const char* option,
                              const char* value);
    int (*diagnostic_count)(void* user, const char* package, const char* feature);
    int (*diagnostic_get)(void* user, const char* package, const char* feature, int index,
                          RecompLauncherCModDiagnostic* out);
    const void* unused_22;
    const void* unused_23;
    int (*commit_netplay)(void* user, const char* disc);
    int (*feature_resource_count)(void* user, const char* package, const char* feature);
    int (*feature_resource_get)(void* user, const char* package, const char* feature, int index,
                                RecompLauncherCModResource* out);
    int (*feature_resource_set_path)(void* user, const char* package, const char* feature, const char* resource,
                                     const char* path);
    const void* unused_28;
    const void* unused_29;
    i32 hide_hidden_features;   // the launcher conceals features marked hidden
    i32 preparation_supported;  // 0: none of the optional preparation entries is offered
    const void* unused_31;
    const void* unused_32;
    int (*feature_set_quick)(void* user, const char* package, const char* feature, int visible);
    const void* unused_34;
};

// The launcher library is built against these layouts (x86-64): they must not move.
static_assert(offsetof(RecompLauncherCModAuthorLink, name) == 0);
static_assert(offsetof(RecompLauncherCModAuthorLink, url) == 64);
static_assert(sizeof(RecompLauncherCModAuthorLink) == 320);
static_assert(offsetof(RecompLauncherCModPackage, id) == 0);
static_assert(offsetof(RecompLauncherCModPackage, version) == 96);
static_assert(offsetof(RecompLauncherCModPackage, name) == 128);
static_assert(offsetof(RecompLauncherCModPackage, author) == 256);
static_assert(offsetof(RecompLauncherCModPackage, author_links) == 352);
static_assert(offsetof(RecompLauncherCModPackage, author_link_count) == 2912);
static_assert(offsetof(RecompLauncherCModPackage, description) == 2916);
static_assert(offsetof(RecompLauncherCModPackage, license) == 3428);
static_assert(offsetof(RecompLauncherCModPackage, source_name) == 3492);
static_assert(offsetof(RecompLauncherCModPackage, source_url) == 3620);
static_assert(offsetof(RecompLauncherCModPackage, reserved_text) == 3876);
static_assert(offsetof(RecompLauncherCModPackage, enabled) == 4132);
static_assert(offsetof(RecompLauncherCModPackage, option_count) == 4136);
static_assert(offsetof(RecompLauncherCModPackage, removable) == 4140);
static_assert(offsetof(RecompLauncherCModPackage, reserved) == 4144);
static_assert(sizeof(RecompLauncherCModPackage) == 4148);
static_assert(offsetof(RecompLauncherCModFeature, feature_id) == 0);
static_assert(offsetof(RecompLauncherCModFeature, package_id) == 96);
static_assert(offsetof(RecompLauncherCModFeature, package_version) == 192);
static_assert(offsetof(RecompLauncherCModFeature, package_name) == 224);
static_assert(offsetof(RecompLauncherCModFeature, feature_name) == 352);
static_assert(offsetof(RecompLauncherCModFeature, author) == 480);
static_assert(offsetof(RecompLauncherCModFeature, author_links) == 576);
static_assert(offsetof(RecompLauncherCModFeature, author_link_count) == 3136);
static_assert(offsetof(RecompLauncherCModFeature, description) == 3140);
static_assert(offsetof(RecompLauncherCModFeature, source_name) == 3652);
static_assert(offsetof(RecompLauncherCModFeature, source_url) == 3780);
static_assert(offsetof(RecompLauncherCModFeature, group) == 4036);
static_assert(offsetof(RecompLauncherCModFeature, diagnostic) == 4132);
static_assert(offsetof(RecompLauncherCModFeature, enabled) == 4388);
static_assert(offsetof(RecompLauncherCModFeature, option_count) == 4392);
static_assert(offsetof(RecompLauncherCModFeature, has_diagnostic) == 4396);
static_assert(offsetof(RecompLauncherCModFeature, reserved) == 4400);
static_assert(offsetof(RecompLauncherCModFeature, hidden) == 4404);
static_assert(offsetof(RecompLauncherCModFeature, channel) == 4408);
static_assert(offsetof(RecompLauncherCModFeature, quick_visible) == 4412);
static_assert(offsetof(RecompLauncherCModFeature, forces_vsync_off) == 4416);
static_assert(sizeof(RecompLauncherCModFeature) == 4420);
static_assert(offsetof(RecompLauncherCModOption, id) == 0);
static_assert(offsetof(RecompLauncherCModOption, label) == 96);
static_assert(offsetof(RecompLauncherCModOption, description) == 224);
static_assert(offsetof(RecompLauncherCModOption, group) == 736);
static_assert(offsetof(RecompLauncherCModOption, value) == 832);
static_assert(offsetof(RecompLauncherCModOption, default_value) == 960);
static_assert(offsetof(RecompLauncherCModOption, type) == 1088);
static_assert(offsetof(RecompLauncherCModOption, minimum) == 1096);
static_assert(offsetof(RecompLauncherCModOption, maximum) == 1104);
static_assert(offsetof(RecompLauncherCModOption, step) == 1112);
static_assert(offsetof(RecompLauncherCModOption, choice_count) == 1120);
static_assert(offsetof(RecompLauncherCModOption, disabled) == 1124);
static_assert(offsetof(RecompLauncherCModOption, slider) == 1128);
static_assert(offsetof(RecompLauncherCModOption, allow_wheel) == 1132);
static_assert(offsetof(RecompLauncherCModOption, display_divisor) == 1136);
static_assert(sizeof(RecompLauncherCModOption) == 1144);
static_assert(offsetof(RecompLauncherCModChoice, value) == 0);
static_assert(offsetof(RecompLauncherCModChoice, label) == 128);
static_assert(sizeof(RecompLauncherCModChoice) == 256);
static_assert(offsetof(RecompLauncherCModVersion, version) == 0);
static_assert(offsetof(RecompLauncherCModVersion, selected) == 32);
static_assert(offsetof(RecompLauncherCModVersion, removable) == 36);
static_assert(sizeof(RecompLauncherCModVersion) == 40);
static_assert(offsetof(RecompLauncherCModResource, id) == 0);
static_assert(offsetof(RecompLauncherCModResource, label) == 96);
static_assert(offsetof(RecompLauncherCModResource, description) == 224);
static_assert(offsetof(RecompLauncherCModResource, path) == 736);
static_assert(offsetof(RecompLauncherCModResource, status) == 1760);
static_assert(offsetof(RecompLauncherCModResource, file_patterns) == 2016);
static_assert(offsetof(RecompLauncherCModResource, file_description) == 2144);
static_assert(offsetof(RecompLauncherCModResource, required) == 2272);
static_assert(offsetof(RecompLauncherCModResource, present) == 2276);
static_assert(offsetof(RecompLauncherCModResource, kind) == 2280);
static_assert(offsetof(RecompLauncherCModResource, reserved) == 2344);
static_assert(sizeof(RecompLauncherCModResource) == 2348);
static_assert(offsetof(RecompLauncherCModDiagnostic, severity) == 0);
static_assert(offsetof(RecompLauncherCModDiagnostic, code) == 4);
static_assert(offsetof(RecompLauncherCModDiagnostic, message) == 196);
static_assert(offsetof(RecompLauncherCModDiagnostic, other_package) == 708);
static_assert(offsetof(RecompLauncherCModDiagnostic, other_feature) == 804);
static_assert(sizeof(RecompLauncherCModDiagnostic) == 900);
static_assert(offsetof(RecompLauncherCModProvider, user) == 0);
static_assert(offsetof(RecompLauncherCModProvider, package_count) == 8);
static_assert(offsetof(RecompLauncherCModProvider, package_get) == 16);
static_assert(offsetof(RecompLauncherCModProvider, option_get) == 24);
static_assert(offsetof(RecompLauncherCModProvider, choice_get) == 32);
static_assert(offsetof(RecompLauncherCModProvider, version_count) == 40);
static_assert(offsetof(RecompLauncherCModProvider, version_get) == 48);
static_assert(offsetof(RecompLauncherCModProvider, install) == 56);
static_assert(offsetof(RecompLauncherCModProvider, remove) == 64);
static_assert(offsetof(RecompLauncherCModProvider, enable) == 72);
static_assert(offsetof(RecompLauncherCModProvider, select) == 80);
static_assert(offsetof(RecompLauncherCModProvider, set_option) == 88);
static_assert(offsetof(RecompLauncherCModProvider, commit) == 96);
static_assert(offsetof(RecompLauncherCModProvider, error) == 104);
static_assert(offsetof(RecompLauncherCModProvider, feature_count) == 112);
static_assert(offsetof(RecompLauncherCModProvider, feature_get) == 120);
static_assert(offsetof(RecompLauncherCModProvider, feature_option_get) == 128);
static_assert(offsetof(RecompLauncherCModProvider, feature_choice_get) == 136);
static_assert(offsetof(RecompLauncherCModProvider, feature_enable) == 144);
static_assert(offsetof(RecompLauncherCModProvider, feature_set_option) == 152);
static_assert(offsetof(RecompLauncherCModProvider, diagnostic_count) == 160);
static_assert(offsetof(RecompLauncherCModProvider, diagnostic_get) == 168);
static_assert(offsetof(RecompLauncherCModProvider, unused_22) == 176);
static_assert(offsetof(RecompLauncherCModProvider, unused_23) == 184);
static_assert(offsetof(RecompLauncherCModProvider, commit_netplay) == 192);
static_assert(offsetof(RecompLauncherCModProvider, feature_resource_count) == 200);
static_assert(offsetof(RecompLauncherCModProvider, feature_resource_get) == 208);
static_assert(offsetof(RecompLauncherCModProvider, feature_resource_set_path) == 216);
static_assert(offsetof(RecompLauncherCModProvider, unused_28) == 224);
static_assert(offsetof(RecompLauncherCModProvider, unused_29) == 232);
static_assert(offsetof(RecompLauncherCModProvider, hide_hidden_features) == 240);
static_assert(offsetof(RecompLauncherCModProvider, preparation_supported) == 244);
static_assert(offsetof(RecompLauncherCModProvider, unused_31) == 248);
static_assert(offsetof(RecompLauncherCModProvider, unused_32) == 256);
static_assert(offsetof(RecompLauncherCModProvider, feature_set_quick) == 264);
static_assert(offsetof(RecompLauncherCModProvider, unused_34) == 272);
static_assert(sizeof(RecompLauncherCModProvider) == 280);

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
    const RecompLauncherCModProvider* mod_provider;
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
