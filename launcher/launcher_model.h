// The launcher's whole state for one run: a copy of the host's game description, the chosen
// console profile, the live settings block and the state of the screens. Main thread only.
#pragma once

#include <cstddef>

#include "launcher/recomp_launcher_c.h"

struct LauncherPadButton {
    const char* name;
    int control;
};

struct LauncherPadMode {
    int id;
    const char* label;
    int button_count;
};

// What a console has: its buttons, pad pictures, panels and file patterns. One constant per console.
struct LauncherSystemProfile {
    const char* id;
    const char* media_word;
    const LauncherPadButton* buttons;
    int button_count;
    const char* pad_picture;
    const char* pad_analog_picture;
    const char* pad_digital_picture;
    int binding_slots;
    const LauncherPadMode* pad_modes;
    int pad_mode_count;
    int own_pak_ports;
    int save_rule;
    const void* card_inspect;
    int offers_ws_cells;
    int disc_media;
    int (*disc_info)(const char* path, char* out, size_t out_size);
    int verdict_rule;
    unsigned hotkey_mask;
    const char* const* dashboard_panels;  // null-ended
    const char* const* settings_panels;
    const char* const* controller_panels;
    const char* const* screen_kind_names;
    int screen_kind_count;
    const char* const* media_patterns;
    int media_pattern_count;
    const char* media_filter_label;
    const char* const* renderer_names;
    int audio_controls;
    const char* brand_picture;
};

extern const LauncherPadButton kPsxPadButtons[24];
extern const int kPsxGamepadBindOrder[24];
extern const LauncherPadMode kPsxPadModes[1];
extern const char* const kPanelsDashboardPsx[];
extern const char* const kPanelsSettingsPsx[];
extern const char* const kPanelsControllerCommon[];
extern const char* const kPsxDiscPatterns[4];
extern const LauncherSystemProfile kSystemProfilePsx;
// The one other console's profile kept: the library's fallback when nothing names a console.
extern const LauncherSystemProfile kSystemProfileSnes;

struct LauncherModel {
    // 1. Host description.
    const char* title;
    const char* region_label;
    const char* system_name;
    const char* media_sidecar_path;
    bool offers_widescreen, offers_msu1;
    const char* msu1_note;
    const char* msu1_patch_path;
    bool msu1_offer_pending, msu1_offer_done;
    bool has_native_save;
    const char* native_save_path;
    const char* (*native_save_path_for)(void* user, const char* media_path);
    void* native_save_user;
    bool offers_solar, game_running, offers_return_to_launcher, offers_integer_scale, offers_hdpack;
    const char* password_text_path;
    const char* password_text_label;
    const char* password_record_path;
    const char* password_record_label;
    int password_record_size, password_record_offset;
    char password_display[128];
    bool offers_zapper, zapper_mouse_on, zapper_crosshair_on;
    unsigned short memcard_used_mask[2];
    bool memcard_formatted[2], memcard_inspected[2];
    int (*verify_disc)(const char* path, RecompLauncherCDiscVerify* out);
    int (*game_has_save)(void* user, const char* media_path);
    int (*memcard_inspect)(const char* path, RecompLauncherCMemcard* out);
    int (*verify_bios)(const char* path, RecompLauncherCBiosVerify* out);
    int (*verify_bios_for_media)(void* user, const char* bios_path, const char* media_path,
                                 RecompLauncherCBiosVerify* out);
    void* verify_bios_user;
    bool host_persists_media;
    void (*persist_setup)(void* user, const char* media_path, const char* bios_path);
    void (*persist_setup_discs)(void* user, const char* const* paths, int count, const char* bios_path);
    void* persist_user;
    RecompLauncherCPrepareDisc prepare_disc;
    RecompLauncherCJob prepare_generate;
    RecompLauncherCPrepareBios bios_prepare;
    const char* bios_prepare_title;
    const char* bios_prepare_note;
    const char* bios_prepare_button;
    const char* bios_prepare_running_text;
    const char* bios_prepare_done_text;
    RecompLauncherCJob rebuild, pgo_optimize, fmv_timing_optimize;
    const char* generate_label;
    const char* generate_note;
    const char* generate_title;
    const char* generate_progress_text;
    const char* generate_done_text;
    const char* rebuild_progress_text;
    const char* rebuild_exit_text;
    const char* pgo_progress_text;
    const char* pgo_exit_text;
    const char* fmv_progress_text;
    const char* fmv_exit_text;
    bool offers_generate, build_after_prepare, relaunch_after_build, offers_setup, offers_toolchain;
    int (*toolchain_is_ready)();
    RecompLauncherCEnsureToolchain ensure_toolchain;
    int (*toolchain_update_available)(char* current, size_t current_size, char* available, size_t available_size);
    const char* (*toolchain_repair_note)();

    // 2. Set-up outcome.
    unsigned char setup_state[2];
    char relaunch_exe[512];
    bool regional_handoff;

    // 3. More host description.
    const char* boxart_path;
    int pak_port_count;
    int (*tpak_inspect)(void* user, int port, char* out, size_t out_size);
    const i32* audio_rates;
    int audio_rate_count;
    const char* const* renderer_labels;
    int renderer_count;
    const char* const* renderer_ids;
    const char* renderer_note;
    const char* const* resolution_labels;
    const i32* resolution_values;
    int resolution_count;
    const char* resolution_note;
    bool offers_render_pipeline, offers_render_thread, offers_hd_textures, hide_bindings, offers_mouse, offers_gyro,
        offers_sharp_fractional, offers_affine_filter, offers_frame_blend, offers_run_ahead, offers_shader;

    // 4. Netplay hooks (dormant).
    bool netplay_offered, netplay_view_active;
    void (*netplay_view_changed)(int entered, int view);
    const char* const* netplay_modes;
    int netplay_mode_count;
    bool codegen_setup;
    const RecompLauncherCNetplayCallbacks* netplay;
    const void* mod_provider;

    // 5. Mods screen.
    int mod_selected_feature;

    // 6. ROM patch (other consoles).
    bool offers_rom_patch;
    const char* rom_patch_note;
    const char* rom_patch_cache_dir;
    const char* rom_patch_expected_sha1;
    char rom_patch_status[256];
    char prepared_media_path[512];
    char prepared_sha1[512];

    // 7. Aspect, assist tools, players, ROM requirement.
    const char* const* view_mode_labels;
    int view_mode_count;
    bool aspect_experimental;
    const char* aspect_note;
    const char* aspect_note_alt;
    bool offers_adaptive_view;
    const char* const* display_layout_labels;
    int display_layout_count;
    bool assist_tools_shortcuts;
    const char* assist_title;
    bool offers_virtual_stylus, bindings_per_game;
    const char* const* assist_names;
    int assist_count;
    int assist_pad_capture;  // -1 none
    const char* assist_note;
    int fast_forward_min, fast_forward_max, fast_forward_scale;
    struct {
        i32 keys[16];
        i32 pads[16];
    } assist_defaults;
    int player_count;
    int memcard_slots;
    u32 rom_crc32;
    bool has_rom_crc32;
    const u8 (*rom_sha256)[32];
    i64 has_rom_sha256;
    const char* const* rom_sha1;
    i64 has_rom_sha1;
    const char* const* accepted_roms;
    int accepted_rom_count;
    const char* rom_requirement_note;
    int (*rom_probe)(void* user, const void* data, size_t size, char* out, size_t out_size);
    void* rom_probe_user;

    // 8. Capabilities and catalogues of the settings screens.
    bool offers_pad_mode, analog_allowed;
    int forced_pad_mode;
    bool offers_paks;
    int aspect_mask;
    bool offers_window_size, offers_renderer_choice, offers_internal_resolution, offers_antialiasing,
        offers_texture_filter;
    const char* const* texture_filter_labels;
    const i32* texture_filter_values;
    int texture_filter_count;
    bool offers_fmv_filter, offers_screen_kind, offers_scanlines;
    const char* const* media_patterns;
    int media_pattern_count;
    const char* media_filter_label;
    bool offers_frame_interp, offers_audio_rate, offers_rewind, offers_vsync, offers_vrr, offers_skip_fmv,
        bios_applies;
    const char* builtin_bios_label;
    const char* const* bios_patterns;
    int bios_pattern_count;
    const char* bios_filter_label;
    bool coarse_deadzone, offers_identity;
    const char* identity_note;
    const char* media_word;
    const char* const* languages;
    int language_count;

    // 9.
    const LauncherSystemProfile* profile;

    // 10. Media.
    bool media_loaded;
    char media_path[512];
    char media_sha1_hex[41];
    char media_file_label[128];
    char media_size_text[32];
    bool media_crc_match, media_sha256_match, media_sha1_match;
    int media_verdict;
    char media_sha256_hex[65];
    char media_crc32_hex[9];
    char media_identified_as[128];
    char media_verdict_text[256];
    const RecompLauncherCDiscEntry* discs;
    int disc_count;
    int disc_selected;
    char disc_paths[8][512];
    char disc_label_scratch[8][32];
    char disc_serial[16];
    char disc_region[8];
    int disc_identified, disc_verdict, disc_netplay_expect, disc_netplay_ok;
    char disc_toc_fingerprint[65];
    char disc_note[160];
    bool media_locked;
    const char* locked_media_label;
    bool quick_controls;

    // 11.
    RecompLauncherCSettings settings;
    RecompLauncherCSettings defaults;
    bool has_defaults;

    // 12. Navigation and pending questions.
    bool snes_layout;
    int view;     // 0 Dashboard, 1 Settings, 2 Controller, 3 Netplay, 4 Mods, 5 Assist Tools, 6 Credits, 7 Lobby
    int outcome;  // 1 Play, 2 close, 3 relaunch; 0 while running
    int config_player;
    bool skip_confirm_open, pgo_confirm_open, fmv_timing_confirm_open, setup_wizard_open;

    // 13. Set-up, toolchain and BIOS state.
    bool bios_usable, bios_needs_prepare;
    bool toolchain_ready, toolchain_update;
    char toolchain_current[64];
    char toolchain_available[64];
    char toolchain_note[256];
    int wizard_step;
    bool job_running;
    bool restore_confirm_open;
    char netplay_player_name[64];

    // 14. Input.
    int gamepad_id[8];
    char gamepad_name[8][64];
    char key_labels[8][24][32];
    char key_alt_labels[8][24][32];
    char pad_labels[8][24][32];
    char pad_alt_labels[8][24][32];
    char camera_key_labels[12][32];
    char hotkey_labels[20][32];
};

// Builds the model from the host's settings block, game description and disc path (each may be null).
void launcher_model_init(LauncherModel* m, const RecompLauncherCSettings* settings, const RecompLauncherCGameInfo* game,
                         const char* disc_path);
// Copies the model's settings over the caller's block (when given).
void launcher_model_commit(LauncherModel* m, RecompLauncherCSettings* settings);

// Media and BIOS state: for now they keep the plain path.
void launcher_model_set_rom(LauncherModel* m, const char* path);
void launcher_model_refresh_bios_status(LauncherModel* m);
const char* launcher_model_effective_rom_path(const LauncherModel* m);
void launcher_model_apply_renderer_settings(LauncherModel* m);
void launcher_model_password_reload(LauncherModel* m);
void launcher_binds_load(LauncherModel* m, const char* config_path, const char* keybinds_path);
// The ROM patch of a cartridge image (the PlayStation host offers none).
void launcher_model_set_rom_patch(LauncherModel* m, const char* path);
void launcher_model_clear_rom_patch(LauncherModel* m);
void launcher_model_toggle_rom_patch(LauncherModel* m);
// Run when Play is pressed: 1 when the launch may go ahead (no patch wanted, or the patched image
// is ready in the cache), 0 with the reason in `rom_patch_status`.
int launcher_model_prepare_rom_patch(LauncherModel* m);
// The host's MSU-1 patch: written beside the medium as "<name>.msu1<ext>" and loaded in its place.
void launcher_model_apply_msu1_patch(LauncherModel* m);
void launcher_model_skip_msu1_patch(LauncherModel* m);
// Other consoles' settings files (nothing for the PlayStation).
void launcher_settings_load(RecompLauncherCSettings* settings, const RecompLauncherCGameInfo* game);
void launcher_settings_save(const RecompLauncherCSettings* settings, const RecompLauncherCSettings* snapshot,
                            const RecompLauncherCGameInfo* game);

// The sidecar reader: the first line of `name` (current folder, then the executable's folder) when
// it names a file that opens; `out` holds 1024 bytes.
int lm_try_cached_rom_name(const char* name, char* out);
int lm_cache_candidate_path(const char* folder, const char* name, char* out, size_t size);
