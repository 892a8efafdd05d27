// Session values with their start values: what later steps (game.toml, settings.toml, the
// environment, the command line) find before they change anything. Values the host already
// owns (renderer, resolution, presentation, pacing, hotkey pads) are declared in its headers.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>

#include "psx_types.h"

// Video settings the session hands to the renderer at bring-up.
extern int g_video_accurate_blending;        // 1
extern int g_video_aniso;                    // 1 (anisotropic filtering factor)
extern int g_video_pgxp_position_fallback;   // 1
extern float g_video_pgxp_tolerance;         // 0.5
extern float g_video_pgxp_depth_threshold;   // 4096
extern int g_offer_render_pipeline;          // 1

// Fast forward, turbo loads and movie skip.

// Title shortcuts: whether select shortcuts are offered, the direct shortcut and its button
// (-1 none).
extern int g_title_select_shortcuts;         // 1
extern int g_title_direct_shortcut;          // -1
extern int g_title_direct_button;            // -1

// The default DazeDUDE image may stand in when no user BIOS is usable.
extern bool s_dazedude_allowed;              // true
// Why the last disc validation failed (4: nothing recorded).
extern int g_disc_failure_code;              // 4

// "Not set" markers (-1) of values that mods or the environment may set.
extern int g_mod_disc_instant_rate;
extern int g_mod_disc_speed_divisor;
extern int g_mod_load_release_frames;
extern int g_mod_load_wall_multiplier;

// Texts, paths and maps.
extern std::string s_picker_game_name;       // "Halcyne" until game.toml names the game
extern std::string s_bundled_bios_rel;       // "bios/dazedude.bin", relative to the executable
extern std::string s_bios_exe_dir;           // the executable's folder once BIOS resolution ran
// Expected boot serial per disc (upper-cased file stem), and each disc's own TOC fingerprint for
// netplay.
extern std::unordered_map<std::string, std::string> g_disc_serials;
extern std::unordered_map<std::string, std::string> g_disc_netplay_fps;
extern std::string g_session_disc_fp;        // TOC fingerprint of the session's disc
extern std::filesystem::path g_launcher_disc_path;
extern std::filesystem::path g_overlay_settings_path;
