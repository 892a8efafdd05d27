// The launcher's whole state for one run: a copy of the host's game description, the chosen
// console profile, the live settings block and the state of the screens. Main thread only.
#pragma once

#include <cstddef>
#include <cstdio>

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
    int cover_gallery;  // the game panel shows the game's covers as a gallery
    const char* wordmark_picture;  // shown beside the title; none for this game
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

// The binding capture of the controller screens; never committed.
struct LauncherCaptureState {
    bool active;
    i32 target;  // button slot 0..23, or assist action
    i32 slot;    // 0 primary, 1 alternate
    bool pad;
    bool map_all;
    bool map_all_pad;
    i32 map_all_step;
    bool accept_mouse;
    bool camera;
    i32 camera_index;
    bool assist;
    bool hotkey;
    i32 hotkey_index;
};

struct LauncherModel {
    // 1. Host description.
    const char* title;
    // The header's second line, the credits view's text and the BIOS's name in the Play button's
    // hints: this edition's game description supplies none of them.
    const char* subtitle;
    const char* credits;
    const char* bios_word;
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
    int (*tpak_inspect)(const char* rom_path, const char* save_path, RecompLauncherCTpakSummary* out);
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
        offers_sharp_fractional, hide_linear_filter, offers_affine_filter, offers_frame_blend, offers_run_ahead,
        offers_shader;

    // 4. Netplay hooks (dormant).
    bool netplay_offered, netplay_view_active;
    void (*netplay_view_changed)(int entered, int view);
    const char* const* netplay_modes;
    int netplay_mode_count;
    bool codegen_setup;
    const RecompLauncherCNetplayCallbacks* netplay;
    const void* mod_provider;
    const RecompCardApi* card_api;  // the memory card manager's service table, null when none
    // The netplay screens' state (dormant: only a host's table reaches them).
    char np_status[160];
    int np_connection_state;  // 2 once the sign-in page saw the account signed in
    char np_name_edit[64];
    bool np_name_modal_open, np_name_prompted;
    char np_name_error[128];
    int np_mode;  // 1 LAN / Direct IP, 2 online
    int np_selected_lobby;
    char np_lobby_url[256];
    char np_host_lobby_name[96];
    bool np_host_modal_open;
    char np_host_name_error[128];
    int np_input_delay, np_input_prediction;
    bool np_rollback;
    int np_host_max_players, np_room_max_players;
    int np_rollback_allowed;  // the host's answer for the game's player count: -1 unknown
    char np_lan_host[96];     // the LAN lobby's host address, kept over a shared session
    bool np_moderation_open;
    char np_moderation_error[160];  // why the list could not be saved
    bool np_report_open;
    char np_report_message_id[40];
    char np_report_target[64];
    int np_report_reason;
    char np_report_note[512];
    char np_report_error[160];
    // The netplay view, its host, join and automatch dialogs and the server chat.
    char np_preferred_port[16];  // "7777" at start
    char np_advertised_ip[64];   // "Detecting..." until the host's addresses are asked
    char np_preferred_ip[64];
    int np_host_address_count;
    HostAddress np_host_addresses[8];
    bool np_list_requested;  // the visit's first listing was asked for
    char np_host_password[64];
    bool np_host_lan_only, np_in_lan_lobby;
    bool np_join_modal_open;
    char np_join_password[64];
    bool np_automatch_open, np_match_found_opened;
    bool np_settings_open, np_direct_open;
    char np_direct_ip[64], np_direct_port[16], np_direct_password[64];
    char np_server_chat_input[256];
    int np_server_chat_seen;
    bool np_server_chat_refocus;
    // The lobby room: its popups, its chat box and its match settings.
    bool np_lobby_settings_open, np_lobby_mods_open;
    char np_lobby_chat_input[256];
    int np_lobby_chat_seen;
    bool np_lobby_chat_refocus;
    bool np_manual_input_delay, np_manual_input_prediction;
    char np_public_ip[64];
    bool np_public_ip_asked;  // once per launcher run
    char np_match_relay[200];

    // 5. Mods screen.
    int mod_feature_index;         // provider index of the feature shown in detail
    unsigned char mods_view_mode;  // 0 features, 1 installed packages
    int mod_package_index;         // provider index of the package shown in detail
    char mod_search[96];           // shared by the Features and Installed packages screens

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
    const RecompLauncherCAcceptedRom* accepted_roms;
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
    char media_size_text[48];
    bool media_crc_match, media_sha256_match, media_sha1_match;
    int media_verdict;
    char media_sha256_hex[65];
    char media_crc32_hex[9];
    char media_identified_as[128];
    char media_verdict_text[1024];
    const RecompLauncherCDiscEntry* discs;
    int disc_count;
    int disc_selected;
    int disc_number;  // declared number of the selected disc, 0 when none
    char disc_paths[8][512];
    char disc_label_scratch[8][32];
    char disc_serial[16];
    char disc_region[8];
    int disc_identified, disc_verdict, disc_netplay_expect, disc_netplay_ok;
    char disc_toc_fingerprint[65];
    char disc_note[160];
    // The name and window title the host gives the chosen disc (empty: those of the start).
    char disc_title[64];
    char window_title[96];
    bool media_locked;
    const char* locked_media_label;
    bool quick_controls;
    char disc_refusal[1024];  // the host's refusal of the start-up disc; cleared by another choice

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
    char bios_path[512];  // empty: the built-in DazeDUDE
    bool bios_ok, bios_crc_mismatch, bios_needs_prepare, bios_not_applicable, bios_error_shown;
    char bios_message[256];
    bool bios_confirm_open, bios_regen_pending, bios_rollback_saved, bios_play_prompt_open;
    char bios_pending_path[512];
    char bios_previous_path[512];
    bool toolchain_ready, toolchain_update_offered, toolchain_update_skipped, toolchain_auto_download;
    char toolchain_zip_path[512];
    char toolchain_current[64];
    char toolchain_available[64];
    char toolchain_note[256];
    int setup_wizard_step;  // 0 build tools, 1 BIOS and disc
    bool setup_generated;
    bool job_running;
    float job_pulse;
    float job_progress;  // -1 indeterminate
    char job_title[128];
    char job_message[256];
    char status_text[256];
    char mod_status_text[1024];  // long enough for a manifest error with its path and line
    // The mod provider's resource import; the provider table has no such slot yet, so it stays null.
    RecompLauncherCModImport mod_resource_import;
    bool restore_confirm_open;
    bool netplay_entry_pending;  // launched straight into the netplay view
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

    // 15. Card, pak and capture state.
    bool memcard_created[2];
    RecompLauncherCTpakSummary tpak_summary[4];
    bool tpak_summary_valid[4];
    LauncherCaptureState capture;

    // 16. The host's audio output devices, its high-quality SPU offer and the BIOS file it names
    // (this host offers none of them).
    const char* const* audio_device_names;
    int audio_device_count;
    bool offers_spu_hq;
    const char* bios_named_file;
};

// Builds the model from the host's settings block, game description and disc path (each may be null).
void launcher_model_init(LauncherModel* m, const RecompLauncherCSettings* settings, const RecompLauncherCGameInfo* game,
                         const char* disc_path);
// Copies the model's settings over the caller's block (when given).
void launcher_model_commit(LauncherModel* m, RecompLauncherCSettings* settings);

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

// ---- Media: the disc (or cartridge) and the disc slots of a multi-disc game ----
// Loads `path` (null or empty clears), measures it, matches it to a disc slot, asks the host
// about the disc and re-verifies the BIOS when its verdict depends on the media.
void launcher_model_set_rom(LauncherModel* m, const char* path);
void launcher_model_select_disc(LauncherModel* m, int index);
void launcher_model_set_disc_path(LauncherModel* m, int index, const char* path);
// Fills missing slots from the first disc that opens ("Disc 1" -> "Disc 2"); returns how many.
int launcher_model_autofill_sibling_discs(LauncherModel* m);
int launcher_model_disc_count(const LauncherModel* m);
int launcher_model_disc_selected(const LauncherModel* m);
int launcher_model_disc_number(const LauncherModel* m, int index);
const char* launcher_model_disc_label(LauncherModel* m, int index);
const char* launcher_model_disc_path(const LauncherModel* m, int index);
const char* launcher_model_disc_suggested_name(const LauncherModel* m, int index);
int launcher_model_disc_ready(const LauncherModel* m, int index);
int launcher_model_discs_ready_count(const LauncherModel* m);
const char* launcher_model_rom_path(const LauncherModel* m);
const char* launcher_model_effective_rom_path(const LauncherModel* m);
bool launcher_model_rom_verified(const LauncherModel* m);
bool launcher_model_rom_has_fingerprint(const LauncherModel* m);
int launcher_model_rom_headline(const LauncherModel* m, char* buf, size_t size);
int launcher_model_rom_report(const LauncherModel* m, char* buf, size_t size);
// The phrase naming the ROM the game needs; `out` holds 640 bytes.
void lm_rom_requirement(const LauncherModel* m, char* out);
// The lower-case file-name stem (at most 127 bytes); returns its length.
int lm_path_stem(const char* path, char* out);
void lm_appendf(char* buf, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool lps_streq_ci(const char* a, const char* b);
bool lm_same_cache_name(const char* a, const char* b);

// ---- BIOS ----
void launcher_model_refresh_bios_status(LauncherModel* m);
void launcher_model_set_bios_path(LauncherModel* m, const char* path);
void launcher_model_request_bios_path(LauncherModel* m, const char* path);
void launcher_model_bios_confirm_accept(LauncherModel* m);
void launcher_model_bios_confirm_cancel(LauncherModel* m);
bool launcher_model_bios_applies(const LauncherModel* m);
bool launcher_model_bios_missing(const LauncherModel* m);
bool launcher_model_bios_blocks_play(const LauncherModel* m);
void launcher_model_bios_play_prompt(LauncherModel* m);
void launcher_model_bios_play_use_dazedude(LauncherModel* m);
void launcher_model_bios_play_cancel(LauncherModel* m);
void launcher_model_bios_play_generate(LauncherModel* m);
bool launcher_model_bios_prepare_available(const LauncherModel* m);
const char* launcher_model_bios_prepare_title(const LauncherModel* m);
const char* launcher_model_bios_prepare_note(const LauncherModel* m);
const char* launcher_model_bios_prepare_button(const LauncherModel* m);
// Why the generate step cannot start, or null.
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* m);
bool launcher_model_can_start_bios_regen(const LauncherModel* m);
void launcher_model_setup_start_bios_regen(LauncherModel* m);
// The trial of a provisionally adopted BIOS: a finished job keeps it or restores the previous one.
void lm_bios_commit_trial(LauncherModel* m);
void lm_bios_rollback_trial(LauncherModel* m);

// ---- Set-up sidecars and file services ----
// Writes "rom.cfg", "disc.cfg" and "bios.cfg" (current folder, executable folder, the rebuilt
// program's folder) and tells the host.
void lm_persist_setup_sidecars(const LauncherModel* m);
void lm_write_sidecar_in_dir(const char* folder, const char* name, const char* value);
// Stands in for the executable's folder (tests); null or empty restores it.
void lm_sidecar_set_exe_dir(const char* folder);
// The executable's folder (or the stand-in); false when it cannot be told.
bool lm_exe_dir(char* out, size_t size);
int lm_cache_candidate_path(const char* folder, const char* name, char* out, size_t size);
// The sidecar reader: the first line of `name` (current folder, then the executable's folder) when
// it names a file that opens; `out` holds 1024 bytes.
int lm_try_cached_rom_name(const char* name, char* out);
void lm_persist_cart_rom(const LauncherModel* m);
// Paths are UTF-8 bytes here: a validated copy (free()), or null with errno EINVAL or ENOMEM.
char* lm_native_save_path_wide(const char* utf8);
int lm_remove_utf8(const char* utf8);
// A whole file in a new buffer (free()); an empty file gives a one-byte buffer and size 0.
int lm_read_whole_file(const char* path, unsigned char** out, size_t* out_size);
int lm_copy_open_files(FILE* source, FILE* target);
// `text` (null reads as empty) cut to fit `capacity` bytes with its terminator.
void safe_copy(char* target, size_t capacity, const char* text);
template <size_t N>
void safe_copy(char (&target)[N], const char* text) {
    safe_copy(target, N, text);
}
// Replaces `target` with a copy of `source`, keeping the old one as "<target>.bak"; 1 on success.
int lm_import_file_atomic(const char* source, const char* target);

// ---- Set-up jobs (one at a time, on a worker thread) ----
void launcher_model_start_prepare_disc(LauncherModel* m, const char* image);
void launcher_model_begin_rebuild_locked(LauncherModel* m);
void launcher_model_start_rebuild(LauncherModel* m);
void launcher_model_request_pgo_optimize(LauncherModel* m);
void launcher_model_pgo_confirm_accept(LauncherModel* m);
void launcher_model_pgo_confirm_cancel(LauncherModel* m);
void launcher_model_request_fmv_timing_optimize(LauncherModel* m);
void launcher_model_fmv_timing_confirm_accept(LauncherModel* m);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel* m);
void launcher_model_begin_bios_prepare(LauncherModel* m);
void launcher_model_start_ensure_toolchain(LauncherModel* m);
void launcher_model_import_mod_resource(LauncherModel* m, const char* package, const char* feature,
                                        const char* resource, const char* source);
void launcher_model_start_pending_mod_import(LauncherModel* m);
// Takes the running job's progress and, once it has ended, its result.
void launcher_model_poll_prepare_disc(LauncherModel* m);
void prep_progress_cb(void* job, float fraction, const char* text);
// Waits for a running worker to end (the launcher entry calls it before it returns).
void launcher_jobs_join();

// ---- Set-up wizard and launch predicates ----
bool launcher_model_can_launch(const LauncherModel* m);
bool launcher_model_can_open_mods(const LauncherModel* m);
bool launcher_model_netplay_disc_ok(const LauncherModel* m);
bool launcher_model_can_finish_setup(const LauncherModel* m);
void launcher_model_finish_setup(LauncherModel* m);
bool launcher_model_setup_media_confirm_only(const LauncherModel* m);
bool launcher_model_setup_needs_bios_regen(const LauncherModel* m);
bool launcher_model_can_advance_toolchain(const LauncherModel* m);
void launcher_model_skip_toolchain_update(LauncherModel* m);

// ---- Views, restore-defaults, video and display settings ----
// Label operations return the host's texts, literals or one buffer per operation holding only
// the last result: use or copy a label before the same operation runs again.
void launcher_model_set_view(LauncherModel* m, int view);
void launcher_model_open_config(LauncherModel* m, int player);
bool launcher_model_can_restore_defaults(const LauncherModel* m);
void launcher_model_request_restore_defaults(LauncherModel* m);
void launcher_model_restore_defaults(LauncherModel* m);
void launcher_model_cancel_restore_defaults(LauncherModel* m);

void launcher_model_cycle_scale(LauncherModel* m);
void launcher_model_set_scale(LauncherModel* m, int n);
const char* launcher_model_scale_label(const LauncherModel* m);
void launcher_model_cycle_window_size(LauncherModel* m);
const char* launcher_model_window_size_label(const LauncherModel* m);
void launcher_model_cycle_fullscreen(LauncherModel* m);
void launcher_model_set_fullscreen(LauncherModel* m, int n);
void launcher_model_toggle_fullscreen(LauncherModel* m);
const char* launcher_model_fullscreen_label(const LauncherModel* m);
void launcher_model_toggle_filter(LauncherModel* m);
void launcher_model_cycle_scaling_filter(LauncherModel* m);
const char* launcher_model_scaling_filter_label(const LauncherModel* m);

void launcher_model_toggle_widescreen(LauncherModel* m);
void launcher_model_toggle_adaptive_view(LauncherModel* m);
void launcher_model_cycle_view_mode(LauncherModel* m);
const char* launcher_model_view_mode_label(const LauncherModel* m);
bool launcher_model_aspect_offered(const LauncherModel* m, int kind);
void launcher_model_cycle_aspect(LauncherModel* m);
const char* launcher_model_aspect_label(const LauncherModel* m);
void launcher_model_cycle_display_layout(LauncherModel* m);
const char* launcher_model_display_layout_label(const LauncherModel* m);
int launcher_model_ws_cells_delta(LauncherModel* m, int d);
const char* launcher_model_ws_cells_label(const LauncherModel* m);

bool launcher_model_renderer_offered(const LauncherModel* m);
int launcher_model_renderer_count(const LauncherModel* m);
const char* launcher_model_renderer_label_at(const LauncherModel* m, int i);
const char* launcher_model_renderer_label(const LauncherModel* m);
const char* launcher_model_renderer_note(const LauncherModel* m);
const char* launcher_model_renderer_id(const LauncherModel* m);
void launcher_model_set_renderer(LauncherModel* m, int i);
void launcher_model_set_renderer_id(LauncherModel* m, const char* id);
void launcher_model_toggle_renderer(LauncherModel* m);
// Normalises the renderer choice once, while the model is built.
void launcher_model_apply_renderer_settings(LauncherModel* m);
void launcher_model_set_shader_path(LauncherModel* m, const char* path);
void launcher_model_clear_shader_path(LauncherModel* m);
bool launcher_model_render_pipeline_offered(const LauncherModel* m);
bool launcher_model_render_pipeline_children_enabled(const LauncherModel* m);

bool launcher_model_internal_resolution_offered(const LauncherModel* m);
int launcher_model_internal_resolution_count(const LauncherModel* m);
const char* launcher_model_internal_resolution_label_at(const LauncherModel* m, int i);
int launcher_model_internal_resolution_index(const LauncherModel* m);
const char* launcher_model_internal_resolution_label(const LauncherModel* m);
void launcher_model_set_internal_resolution(LauncherModel* m, int i);
const char* launcher_model_internal_resolution_note(const LauncherModel* m);
void launcher_model_apply_internal_resolution_settings(LauncherModel* m);
void launcher_model_cycle_supersampling(LauncherModel* m);
const char* launcher_model_supersampling_label(const LauncherModel* m);
void launcher_model_cycle_aa(LauncherModel* m);
const char* launcher_model_aa_label(const LauncherModel* m);
void launcher_model_toggle_texture_filter(LauncherModel* m);
int launcher_model_normalize_texture_filter(const LauncherModel* m, int v);
const char* launcher_model_texture_filter_label(const LauncherModel* m);
void launcher_model_toggle_affine_filter(LauncherModel* m);
void launcher_model_cycle_fmv_filter(LauncherModel* m);
const char* launcher_model_fmv_filter_label(const LauncherModel* m);
void launcher_model_cycle_screen_kind(LauncherModel* m);
int launcher_model_screen_kind_count(const LauncherModel* m);
const char* launcher_model_screen_kind_name(const LauncherModel* m, int i);
void launcher_model_set_screen_kind(LauncherModel* m, int i);
const char* launcher_model_screen_kind_label(const LauncherModel* m);
void launcher_model_toggle_scanlines(LauncherModel* m);
void launcher_model_set_scanline_strength_pct(LauncherModel* m, int p);
int launcher_model_scanline_strength_pct(const LauncherModel* m);
void launcher_model_toggle_frame_blend(LauncherModel* m);
void launcher_model_set_run_ahead(LauncherModel* m, int n);

int launcher_model_toggle_frame_interp(LauncherModel* m);
void launcher_model_cycle_interp_fps(LauncherModel* m);
const char* launcher_model_interp_fps_label(const LauncherModel* m);
void launcher_model_cycle_vsync(LauncherModel* m);
void launcher_model_set_vsync(LauncherModel* m, int v);
void launcher_model_toggle_vsync(LauncherModel* m);
const char* launcher_model_vsync_label(const LauncherModel* m);
// The name of the first enabled mod feature that forces vsync off, or null.
const char* launcher_model_vsync_forced_off_by(const LauncherModel* m);
void launcher_model_toggle_rewind_enabled(LauncherModel* m);
void launcher_model_cycle_rewind_depth(LauncherModel* m);
const char* launcher_model_rewind_depth_label(const LauncherModel* m);
void launcher_model_cycle_rewind_interval(LauncherModel* m);
const char* launcher_model_rewind_interval_label(const LauncherModel* m);
int launcher_model_toggle_skip_fmv(LauncherModel* m);
int launcher_model_toggle_turbo_loads(LauncherModel* m);

using LauncherCycleOp = void (*)(LauncherModel* m);
using LauncherLabelOp = const char* (*)(const LauncherModel* m);
using LauncherLabelEmit = void (*)(const char* text, void* context, size_t length);
// Emits every label a cycling setting can take, from the current value on, over a copy of the
// model (the live one is not changed); stops at a repeated label or after 64. Returns the count.
int launcher_model_each_cycle_label(const LauncherModel* m, LauncherCycleOp cycle, LauncherLabelOp label,
                                    LauncherLabelEmit emit, void* context);

// ---- Audio, system, storage and other consoles' settings ----
int launcher_model_cycle_freq(LauncherModel* m);
const char* launcher_model_freq_label(const LauncherModel* m);
void launcher_model_volume_delta(LauncherModel* m, int d);
void launcher_model_set_audio_device(LauncherModel* m, const char* name);
const char* launcher_model_audio_device_label(const LauncherModel* m);
void launcher_model_toggle_spu_hq(LauncherModel* m);
void launcher_model_cycle_language(LauncherModel* m);
const char* launcher_model_language_label(const LauncherModel* m);
int launcher_model_cycle_deadzone_pct(LauncherModel* m);
const char* launcher_model_deadzone_pct_label(const LauncherModel* m);
// Asks the host about the slot's card; the slot stays uninspected when it cannot tell.
void lm_inspect_memcard(LauncherModel* m, int slot);
void launcher_model_set_memcard_path(LauncherModel* m, int slot, const char* path);
void launcher_model_new_memcard(LauncherModel* m, int slot, const char* path);
unsigned launcher_model_memcard_blocks_used(const LauncherModel* m, int slot);
int launcher_model_memcard_slot_count(const LauncherModel* m, int n);
void launcher_model_toggle_memcard(LauncherModel* m, int slot);
bool launcher_model_multitap_available(const LauncherModel* m);
bool launcher_model_multitap_enabled(const LauncherModel* m);
void launcher_model_toggle_multitap(LauncherModel* m);
int launcher_model_visible_player_count(const LauncherModel* m);
bool launcher_model_multitap_analog_available(const LauncherModel* m);
bool launcher_model_multitap_analog_enabled(const LauncherModel* m);
void launcher_model_toggle_multitap_analog(LauncherModel* m);
int launcher_model_netplay_room_max_players(const LauncherModel* m, int spectating);
bool launcher_model_virtual_stylus_available(const LauncherModel* m);
bool launcher_model_virtual_stylus_enabled(const LauncherModel* m);
void launcher_model_toggle_virtual_stylus(LauncherModel* m);
int launcher_model_pak_ports(const LauncherModel* m);
void launcher_model_set_tpak_rom(LauncherModel* m, int port, const char* path);
void launcher_model_set_tpak_save(LauncherModel* m, int port, const char* path);
void launcher_model_clear_tpak(LauncherModel* m, int port);
bool launcher_model_tpak_enabled(const LauncherModel* m, int port);
void launcher_model_toggle_tpak(LauncherModel* m, int port);
long long launcher_native_save_size(const char* path);
const char* launcher_model_native_save_path(const LauncherModel* m);
void launcher_model_import_sram(LauncherModel* m, const char* source);
void launcher_model_clear_sram(LauncherModel* m);
void launcher_model_toggle_msu1(LauncherModel* m);
void launcher_model_set_msu1_dir(LauncherModel* m, const char* dir);
void launcher_model_set_solar_zip(LauncherModel* m, const char* text);
void launcher_model_set_solar_country(LauncherModel* m, const char* text);
void launcher_model_set_solar_source(LauncherModel* m, int v);
void launcher_model_set_solar_manual_step(LauncherModel* m, int v);
void launcher_model_set_solar_full_sun(LauncherModel* m, int v);
void launcher_model_toggle_integer_scale(LauncherModel* m);
void launcher_model_toggle_hdpack(LauncherModel* m);
void launcher_model_set_hdpack_dir(LauncherModel* m, const char* dir);
void launcher_model_password_commit(LauncherModel* m, const char* text);
void launcher_model_toggle_zapper_mouse(LauncherModel* m);
void launcher_model_toggle_zapper_crosshair(LauncherModel* m);

// ---- Input sources, pad modes and binding capture ----
extern const char* const kButtonNames[12];
extern const char* const kViewNames[8];
// Kind -1 clears the player; 2 records the gamepad at `pad_index` ("Gamepad" when unnamed).
void launcher_model_set_source(LauncherModel* m, int player, int kind, int pad_index, const char* name,
                               const char* guid);
int launcher_model_cycle_player_src(LauncherModel* m, int player);
const char* launcher_model_player_src_label(const LauncherModel* m, int player);
void launcher_model_set_pad_mode(LauncherModel* m, int player, int mode);
int launcher_model_active_button_count(const LauncherModel* m, int player);
void launcher_model_deadzone_delta(LauncherModel* m, int player, int d);
void launcher_model_set_deadzone(LauncherModel* m, int player, int v);
void launcher_model_set_mouse_source(LauncherModel* m, int on);
void launcher_model_set_mouse_sensitivity(LauncherModel* m, float f);
void launcher_model_toggle_mouse_invert_x(LauncherModel* m);
void launcher_model_toggle_mouse_invert_y(LauncherModel* m);
void launcher_model_set_mouse_bind(LauncherModel* m, int button, int v);
void launcher_model_set_gyro_sensitivity(LauncherModel* m, float f);
void launcher_model_request_skip_toggle(LauncherModel* m);
void launcher_model_skip_confirm(LauncherModel* m);
void launcher_model_skip_cancel(LauncherModel* m);
void launcher_model_begin_capture(LauncherModel* m, int button);
void launcher_model_begin_capture_slot(LauncherModel* m, int button, int slot);
void launcher_model_begin_pad_capture(LauncherModel* m, int button);
void launcher_model_begin_map_all(LauncherModel* m);
void launcher_model_map_all_advance(LauncherModel* m);
void launcher_model_begin_assist_capture(LauncherModel* m, int action, bool pad);
void launcher_model_set_captured_key(LauncherModel* m, i32 code);
void launcher_model_set_captured_pad(LauncherModel* m, i32 code);
i32 launcher_model_assist_pad_button_capture_binding(const LauncherModel* m, int action, int button);
void launcher_model_cancel_capture(LauncherModel* m);
void launcher_model_begin_hk_capture(LauncherModel* m, int hotkey);
void launcher_model_cancel_hk_capture(LauncherModel* m);
void launcher_model_begin_camera_capture(LauncherModel* m, int control);
void launcher_model_cancel_camera_capture(LauncherModel* m);
void launcher_model_reset_player_bindings(LauncherModel* m, int player);
void launcher_model_reset_assist_bindings(LauncherModel* m);
const char* launcher_button_name(int i);
const char* launcher_hotkey_name(int i);
const char* launcher_view_name(int i);
// The netplay relay's start errors; null for an absent, empty or unknown code.
const char* launcher_model_relay_error_text(const char* code, int flag);

// What every netplay function asks first: a model whose host offered netplay with a table.
inline bool np_available(const LauncherModel* m) { return m && m->netplay_offered && m->netplay; }
