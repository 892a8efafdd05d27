// Start-up from process entry to the launcher decision: the steps `psx_session_main` runs in
// order, and what they keep for the rest of the run. Main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "psx_types.h"
#include "runtime/config/runtime_config.h"
#include "runtime/frame/fast_forward.h"    // g_turbo_loads_enabled, g_fmv_skip_no_xa
#include "runtime/host/player_devices.h"  // g_controller_mode_locked
#include "runtime/host/settings.h"

struct PsxStartupRequest;
struct PsxGameConfigReceivers;
class PsxOverlayWorker;

// A step's answer: empty to go on, else the exit code the program returns.
using PsxStepResult = std::optional<int>;

// What the overlay worker needs of game.toml; kept only when the overlay cache is on.
struct PsxOverlayValues {
    std::filesystem::path project_root;
    std::string game_id;
    std::filesystem::path game_toml;
    std::vector<u32> native_block;
    u32 config_hash = 0;
    std::string backend;  // empty: not set
    bool has_autocompile_cmd = false;
    std::string autocompile_cmd;
    bool has_autocompile_cmd_tcc = false;
    std::string autocompile_cmd_tcc;
    bool capture_history = false;
    std::string capture_persist_dir;
};

// What the run keeps of game.toml and settings.toml once their records are released. The
// start values are those of a run without game.toml.
struct PsxStartupValues {
    std::filesystem::path game_config_path;  // empty: no game configuration
    std::string game_name;
    std::string game_id;  // the expected disc serial
    std::string region;
    int players = 1;
    bool multitap = true;
    bool has_disc_crc = false;
    u32 disc_crc = 0;
    std::vector<std::filesystem::path> discs;
    std::filesystem::path current_disc;
    int disc_selected = 1;
    std::filesystem::path memcard_dir;  // the writable-state folder once settings are applied
    std::filesystem::path card1, card2;
    bool card1_enabled = true, card2_enabled = true;
    std::string window_title = "Ostrevan Recompiled";
    int debug_port = 4370;
    std::string language = "en";
    std::vector<HalcyneV4::RuntimeConfig::LanguageOption> languages;
    std::string disc_speed;
    u32 instant_budget = 0;
    std::vector<HalcyneV4::RuntimeConfig::WarmCdRoute> warm_cd_routes;
    i32 pad_mode[2] = {1, 1};  // 1 analog, 2 digital
    i32 default_pad_mode = 1;  // player 1's mode in game.toml
    std::string pad_device[2] = {"keyboard", "none"};
    i32 deadzone[2] = {3277, 3277};
    bool lock_mode = false;
    bool lock_device = false;
    bool multitap_analog = true;
    i32 audio_buffer_ms = 180;
    u32 load_address = 0;
    u32 entry_pc = 0;
    // Whether game.toml's program is the mounted disc's (decided at bring-up): on another disc its
    // entry is not the game's, so the boot plays the shell and states are the disc's own.
    bool entry_fits_disc = true;
    // Without an entry from game.toml for the disc: the boot executable's own, read from the disc
    // at launch (what save states are bound to).
    u32 disc_entry_pc = 0;
    bool fast_boot = false;
    bool bios_hle = false;
    bool keep_intro = false;
    bool offer_vulkan = false;
    std::filesystem::path boot_exe;
    bool overlay_cache = false;
    PsxOverlayValues overlay;
    // From settings.toml.
    bool skip_launcher = false;
    bool renderer_from_settings = false;  // settings.toml chose the renderer
    std::string player_name;
};

// The game's entry for the mounted disc: game.toml's when its program is the disc's, else the
// disc's boot executable's (0 when neither is known).
inline u32 psx_game_entry_pc(const PsxStartupValues& v) {
    return v.entry_fits_disc && v.entry_pc ? v.entry_pc : v.disc_entry_pc;
}

// Module values the start-up steps set that no other module owns yet.
extern int g_force_digital_pads;
extern int g_turbo_audio_sink_config_enabled;
extern int g_video_win_w;
extern int g_video_geometry_correction, g_video_perspective_texturing;
extern int g_video_pgxp_cpu_mode, g_video_pgxp_preserve_projection, g_video_pgxp_mod_only;
extern int g_video_pgxp_depth_buffer, g_video_pgxp_color_correction, g_video_pgxp_seam;
extern bool g_video_pgxp_tolerance_set, g_video_pgxp_position_fallback_set;
extern int g_video_fmv_chroma, g_video_texture_lod;
extern int g_launcher_quick_controls;
extern int g_launcher_vulkan_available;
extern int g_netplay_local_viewport_aspect;  // 0 none, 1 16:9, 2 21:9, 3 adaptive, 4 fixed
extern int g_netplay_content_negotiation;
extern int g_ws_auto_ui_proportional_cfg;

// Steps 3 to 6 of the entry: line-buffered streams, the entry line, the character-set warning
// and the build banner. The warning names the locale's character set when it is not UTF-8.
void psx_startup_entry_lines();
// The character set of the user's locale (from the environment), e.g. "UTF-8".
std::string psx_startup_locale_charset();

// The plugin-audit mode when "--audit-mod-plugins" is on the command line: 0 passed, 1 failed.
PsxStepResult psx_startup_plugin_audit(int argc, char** argv);

// Finds and loads game.toml and hands its values to their owners; 3 when it cannot be loaded.
PsxStepResult psx_startup_game_config(const PsxStartupRequest& req, const char* argv0, PsxStartupValues& v);
PsxStepResult psx_startup_game_config(const PsxStartupRequest& req, const char* argv0, PsxStartupValues& v,
                                      const PsxGameConfigReceivers& receivers);
// The environment's values of one section's game.toml rows into the command-line layer (each
// row's env variable, by settings_read_env); the caller commits.
void psx_put_run_environment(SettingSection section);

// How a start-up step hands the record's settings on: the layer whose values it applies and,
// for the media rows the command line also names, the request (null at the game.toml step).
struct PsxSettingsApply {
    SettingsLayer layer = SettingsLayer::settings_toml;
    PsxStartupRequest* req = nullptr;
    const char* argv0 = nullptr;
    std::filesystem::path exe_dir;
    void (*multitap_analog)(int on) = nullptr;  // the pads' multitap analog switch
};
// The settings in `which` of one of the start-up sections (video, hotkeys, launcher, media,
// controller, game), as the record in force has them, to where the run reads them.
void psx_apply_start_section(SettingSection section, const SettingSet& which, const PsxSettingsApply& how,
                             PsxStartupValues& v);
// A file's shared deadzone is both players', over their own: the layer states it as theirs.
void psx_share_pad_deadzone(SettingsValues& layer);
// The title's mode lock with both its pads digital holds them digital, and multitap analog off.
bool psx_title_forces_digital_pads(const PsxStartupValues& v);

// Renames a file over another in one step (the old target is replaced only when it succeeds).
using PsxRenameFile = void (*)(const std::filesystem::path& from, const std::filesystem::path& to,
                               std::error_code& ec);
// Loads settings.toml beside the executable (a broken one is moved to ".bad"), applies it and
// the environment overrides, prepares the writable-state folder, game options and mods; 1 when
// the "--memcard-dir" folder cannot be created.
PsxStepResult psx_startup_user_settings(PsxStartupRequest& req, const char* argv0, PsxStartupValues& v,
                                        PsxRenameFile rename_file = nullptr);
// Removes the temporaries that writers killed before this start left in the folders this
// program writes whole files into (called by the step above once the folders are known).
void psx_startup_remove_stale_temporaries(const std::filesystem::path& exe_dir, const PsxStartupValues& v);

// The launcher disc-check mode: joins the worker, verifies the disc, prints one line; 0 when
// the disc is accepted and identified as this build's, else 1. `verify` defaults to the
// launcher's own disc verification.
struct RecompLauncherCDiscVerify;
using PsxDiscVerify = int (*)(const char* path, RecompLauncherCDiscVerify* record);
PsxStepResult psx_startup_disc_check(const PsxStartupRequest& req, const char* argv0, const PsxStartupValues& v,
                                     PsxOverlayWorker& worker, PsxDiscVerify verify = nullptr);

// "--make-digest-table": the game's plugins' digest table written beside the program from the
// disc given (or the session's), once that disc is found to boot the game this build was made
// from. 0 when the table was written, else 1, each after its line.
int psx_startup_make_digest_table(const PsxStartupRequest& req, const char* argv0, const PsxStartupValues& v);

// Hotkey pad codes: 0 none, 1..26 and 100..111 as given, above 1000 a chord; others `fallback`.
i32 psx_hotkey_pad_code(i64 code, i32 fallback);
// The default of hotkey `index` (rewind, save-state menu, fast forward, fast-forward toggle):
// the select chord when the title offers select shortcuts, replaced by the title's direct
// shortcut button when it names this hotkey.
i32 psx_hotkey_pad_default(int index);
