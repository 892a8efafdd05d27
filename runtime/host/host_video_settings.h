// Live video settings: the settings in force as one record, the changes that can be made while
// the game runs (window mode, vsync, internal resolution and supersampling, frame generation),
// the choices stored back into settings.toml, and which remaining changes need a relaunch.
#pragma once

#include <filesystem>

#include "psx_types.h"

struct PsxHostVideoSettings {
    i32 fullscreen;           // 0 windowed, 1 full-screen desktop, 2 full-screen exclusive
    i32 frame_generation;     // 0/1
    i32 renderer;             // 0 software, 1 OpenGL, 2 Vulkan
    i32 internal_resolution;  // request value, -2 while dynamic resolution is on
    i32 scale;                // internal scale
    i32 render_thread;        // 0/1
    i32 present_thread;       // 0/1
    i32 supersample;          // thousandths, 1000..4000
    i32 vsync;                // 0 off, 1 on, -1 adaptive, 2 variable refresh
};

// Restart bits of psx_video_apply_live.
enum : int {
    k_video_restart_renderer = 1,    // renderer change needs a relaunch
    k_video_restart_scale = 2,       // scale, internal resolution or supersample needs a relaunch
    k_video_restart_threads = 4,     // render or present thread change needs a relaunch
    k_video_restart_netplay = 8,     // frame generation or resolution refused during netplay
};

// Snapshot taken by the first query after a machine start: the reference for restart decisions.
extern PsxHostVideoSettings g_video_boot;
extern bool g_video_boot_valid;

// At every machine start: no snapshot, applied resolution (0, 1000), live capability and
// failure cleared.
void psx_video_machine_start_reset();
// settings.toml that live changes store the player's choices in; empty (the start value): none.
void psx_video_set_settings_path(const std::filesystem::path& path);

void psx_video_current(PsxHostVideoSettings* out);
// Applies what can change live and returns the restart bits (0 for null).
int psx_video_apply_live(const PsxHostVideoSettings* wanted);
// The same, with whether a netplay session runs given by the caller.
int psx_video_apply_live_with(const PsxHostVideoSettings* wanted, bool netplay);

struct PsxVideoConfigTelemetry {
    i32 backend;  // 2 OpenGL active, 3 Vulkan active, else 1 with a window, 0 headless
    i32 internal_resolution;
    i32 aspect_num, aspect_den;
    i32 widescreen;  // the widescreen engine is engaged and the aspect is not 4:3
};
void psx_video_config_telemetry(PsxVideoConfigTelemetry* out);
