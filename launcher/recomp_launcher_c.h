// The launcher's plain records that the session fills.
#pragma once

#include <cstddef>

#include "launcher/recomp_launcher_netplay_c.h"
#include "psx_types.h"

struct RecompCardApi;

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
    // What the game is called with this disc, and the launcher window's title then (empty: as
    // the game description and the window were given).
    char title[64];
    char window_title[96];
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
// A mod's resource import: (provider user, package, feature, resource, source file, game image,
// progress, job, message, size); non-zero on success.
using RecompLauncherCModImport = int (*)(void* user, const char* package, const char* feature, const char* resource,
                                         const char* source, const char* image, RecompLauncherCProgress progress,
                                         void* job, char* message, size_t message_size);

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
    i32 camera_controls;  // the feature reads the 3D camera keys (this edition's provider never sets it)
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
static_assert(offsetof(RecompLauncherCModFeature, camera_controls) == 4400);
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

// A file picker's description for a mod's text option: the label shown with the patterns, and
// up to eight wildcard file-name patterns (only the first `pattern_count` count).
struct RecompLauncherCModTextPath {
    char label[128];
    i32 pattern_count;  // 0..8
    char patterns[8][64];
};

// One disc of the game's roster.
struct RecompLauncherCDiscEntry {
    i32 number;         // 1, 2, ...; 0 undeclared
    const char* label;  // null or empty: the launcher's "Disc %d"
    const char* path;   // suggested path
};

struct RecompLauncherCSettings;

// What the host's transfer-pak inspection tells about a cartridge (the other consoles): its title,
// a description of its save, its ID text and its kind (1..4; other values: unknown).
struct RecompLauncherCTpakSummary {
    char title[96];
    char save[128];
    char id[32];
    i32 kind;
};

// One ROM a cartridge game names (the other consoles): its fingerprints as hex texts (empty: not
// given), whether the game accepts it, and a note for the wrong-ROM verdict.
struct RecompLauncherCAcceptedRom {
    const char* name;
    const char* sha256;
    const char* sha1;
    const char* crc32;
    i32 accepted;
    const char* note;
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
    // The pak's ROM and its save (null when none); non-zero when it filled the summary.
    int (*tpak_inspect)(const char* rom_path, const char* save_path, RecompLauncherCTpakSummary* out);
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
    const RecompLauncherCModProvider* mod_provider;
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
    const RecompLauncherCAcceptedRom* accepted_roms;
    i32 accepted_rom_count;
    const char* rom_requirement_note;
    int (*rom_probe)(void* user, const void* data, size_t size, char* out, size_t out_size);
    void* rom_probe_user;
    i32 fast_forward_scale;  // 1..1000, else 1
    i32 media_locked;        // a regional choice fixed the disc
    const char* locked_media_label;
    i32 quick_controls;
    i32 hide_linear_filter;  // no "Linear filtering" switch: the host has no such setting
    i32 offers_hd_textures;
    int (*game_has_save)(void* user, const char* media_path);
    i32 offers_vrr;
    i32 offers_render_thread;
    i32 memcard_slots;
    const char* (*native_save_path_for)(void* user, const char* media_path);
    void* native_save_user;
    // Why the disc the player named at start was not taken (title, blank line, text naming the
    // path), or null; shown with the disc verdict until another disc is chosen.
    const char* disc_refusal;
    // The host card service of the memory card manager, or null (this edition's host gives none).
    const RecompCardApi* card_api;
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
    // Transfer paks of the other consoles (the PlayStation host has no pak ports).
    char tpak_rom[4][512];
    char tpak_save[4][512];
    i32 tpak_enabled[4];  // 1 on, -1 off, 0 on when a ROM is set
};
