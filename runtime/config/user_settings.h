// settings.toml: what the player chose in the launcher or the in-game menu. It lies beside the
// executable, overrides game.toml and is overridden by the command line. Players edit it by
// hand, so the reader never fails: a key it cannot take is left as if it were absent.
// A member `has_<key>` is true exactly when `<key>` was read and accepted; the writer writes
// exactly the flagged keys.
#pragma once

#include <filesystem>
#include <string>

#include "psx_types.h"

namespace HalcyneV4 {

struct UserSettings {
    bool parse_failed = false;  // the file exists but could not be read or parsed

    // [video]
    bool has_renderer = false;
    i32 renderer = 1;  // 0 software, 1 opengl, 2 vulkan
    bool has_window_width = false;
    i32 window_width = 1280;
    bool has_fov_scale = false;
    double fov_scale = 1.0;
    bool has_auto_skip_fmv = false;
    bool auto_skip_fmv = false;
    bool has_turbo_loads = false;
    bool turbo_loads = false;  // read, never written back
    bool has_fast_boot = false;
    bool fast_boot = false;
    bool has_bios_hle = false;
    bool bios_hle = false;
    bool has_fullscreen = false;
    i32 fullscreen = 0;  // 0..2
    bool has_low_latency_input = false;
    bool low_latency_input = true;
    bool has_render_thread = false;
    bool render_thread = false;
    bool has_present_thread = false;
    bool present_thread = false;
    bool has_frame_generation = false;
    bool frame_generation = false;
    bool has_frame_generation_method = false;
    i32 frame_generation_method = 0;  // 0 redraw, 1 reprojection
    bool has_vsync = false;
    i32 vsync = 1;  // 1 on, 0 off, -1 adaptive, 2 vrr
    bool has_frame_interpolation = false;
    bool frame_interpolation = false;
    bool has_frame_interpolation_fps = false;
    i32 frame_interpolation_fps = 0;

    // [launcher], [netplay]
    bool has_skip_launcher = false;
    bool skip_launcher = false;
    bool has_player_name = false;
    std::string player_name;
    bool has_lobby_url = false;
    std::string lobby_url;

    // [video] again
    bool has_aspect_ratio = false;
    i32 aspect_ratio_w = 4;
    i32 aspect_ratio_h = 3;
    bool has_adaptive_view = false;
    bool adaptive_view = false;

    // [hotkeys]: chord codes are the launcher's; 2098151 is the largest accepted.
    bool has_rewind_pad = false;
    u32 rewind_pad = 1272;
    bool has_save_state_menu_pad = false;
    u32 save_state_menu_pad = 2040;
    bool has_fast_forward_pad = false;
    u32 fast_forward_pad = 1528;
    bool has_fast_forward_speed = false;
    double fast_forward_speed = 4.0;
    bool has_fast_forward_mode = false;
    bool fast_forward_mode = false;  // false hold, true toggle
    bool has_fast_forward_toggle_pad = false;
    u32 fast_forward_toggle_pad = 0;

    // [bios], [disc], [memcard]: paths as written (a relative one is relative to this file's folder)
    bool has_bios_path = false;
    std::filesystem::path bios_path;
    bool has_disc_path = false;
    std::filesystem::path disc_path;
    bool has_disc_selected = false;
    i32 disc_selected = 1;
    bool has_memcard_dir = false;
    std::filesystem::path memcard_dir;
    bool has_card1 = false;
    std::filesystem::path card1;
    bool has_card2 = false;
    std::filesystem::path card2;
    bool has_enable1 = false;
    bool enable1 = true;
    bool has_enable2 = false;
    bool enable2 = true;

    // [controller]: index 0 is player 1
    bool has_pad_device[5] = {};
    std::string pad_device[5] = {"keyboard", "none", "none", "none", "none"};
    bool has_pad_mode[5] = {};
    i32 pad_mode[5] = {1, 1, 1, 1, 1};  // 1 analog, 2 digital
    bool has_pad_deadzone[5] = {};
    i32 pad_deadzone[5] = {3277, 3277, 3277, 3277, 3277};
    bool has_deadzone = false;
    i32 deadzone = 3277;
    bool has_multitap = false;
    bool multitap = true;
    bool has_multitap_analog = false;
    bool multitap_analog = true;
    bool has_jogcon_force_feedback = false;
    bool jogcon_force_feedback = false;

    // [localization], [quendle_timing]
    bool has_language = false;
    std::string language = "en";
    bool has_quendle_mode = false;
    std::string quendle_mode = "stock";
    bool has_quendle_extra_early = false;
    i32 quendle_extra_early = 0;
    bool has_quendle_extra_late = false;
    i32 quendle_extra_late = 0;
};

// The per-player key names, p1_ to p5_.
extern const char* const kDevKeys[5];
extern const char* const kAnalogKeys[5];
extern const char* const kModeKeys[5];
extern const char* const kDzKeys[5];

// Reads settings.toml. A missing file (or an empty path) gives the defaults; a file that cannot
// be read or parsed gives the defaults with `parse_failed`. Never throws for the file's content.
UserSettings load_user_settings(const std::filesystem::path& path);

// "hybrid" and "analog" 1, "digital" 2 (any letter case), anything else `fallback`.
i32 pad_mode_from_settings_string(const std::string& text, i32 fallback);

// Writes the flagged keys in a fixed order by replacing the file whole (temporary file, sync,
// rename), so a failed write leaves the old file as it was. Missing parent folders are created.
// True when the new file is in place.
bool save_user_settings(const std::filesystem::path& path, const UserSettings& settings);

// `path` relative to `folder` when it lies inside it (after resolving what exists of both);
// otherwise, and for a relative or empty path, `path` unchanged.
std::filesystem::path relative_to_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace HalcyneV4
