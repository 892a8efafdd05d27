// Live video changes: a change from the in-game menu or the debug server (window mode, vsync,
// internal resolution and supersampling, frame generation, and the rows that wait for a relaunch)
// goes on the record's live layer, what can change while the game runs is applied, the choices are
// stored back into settings.toml, and the answer says which remaining changes need a relaunch.
#pragma once

#include <filesystem>

#include "runtime/host/host_video_settings.h"
#include "runtime/host/settings.h"

// What ran when the machine started, where no layer says it: the renderer (a --renderer or a
// fallback may have chosen it), the render and present threads. Relaunch decisions compare a
// change with these.
struct VideoBootApplied {
    i32 renderer = 1;
    bool render_thread = false;
    bool present_thread = false;
};

// The video state the frame floor applied, beside the record: the window's real mode, frame
// generation as it runs, vsync as the player set it before a mod took it, the internal resolution
// requested (-2 under dynamic resolution) and supersampling, what the renderer last reached of
// them and whether it changes them live, and the machine-start values.
struct VideoApplied {
    i32 fullscreen = 0;
    bool frame_generation = false;
    i32 vsync = 1;
    i32 internal_resolution = 0;
    i32 supersample = 1000;
    i32 reached_internal_resolution = 0;
    i32 reached_supersample = 1000;
    bool resolution_live = false;
    VideoBootApplied boot;
};

// At every machine start: no boot values, applied resolution (0, 1000), live capability and
// failure cleared.
void psx_video_machine_start_reset();
// settings.toml that live changes store the player's choices in; empty (the start value): none.
void psx_video_set_settings_path(const std::filesystem::path& path);

// What runs now (session thread); the first call after a machine start takes the boot values
// and the applied resolution.
VideoApplied psx_video_applied();

// The live video settings as one record: the window's mode, frame generation as it runs, the
// renderer in use, the internal-resolution request (-2 under dynamic resolution), the scale of
// the machine start, the threads, supersampling and vsync as the player set it. Like
// psx_video_applied, the first call after a machine start takes the boot values. Null does
// nothing.
void psx_video_current(PsxHostVideoSettings* out);
// The record as it was at the machine start (taken by the first query after it).
void psx_video_boot_record(PsxHostVideoSettings* out);

// The relaunch bits (k_video_restart_renderer, _scale, _threads) of the rows `change` states:
// the renderer or a thread that differs from the machine start's, and, unless the resolution
// changes live, an internal resolution or supersampling that differs from what was reached.
int psx_video_restart_bits(const SettingsValues& change, const VideoApplied& applied);

// Puts `change` (the rows it states, each inside its row's range) on the live layer, applies
// what can change live and returns the relaunch bits, with k_video_restart_netplay when a shared
// session refused frame generation or resolution.
int psx_video_apply_live(const SettingsValues& change);
// The same, with whether a netplay session runs given by the caller.
int psx_video_apply_live_with(const SettingsValues& change, bool netplay);
// The same for a wanted record: the fields that differ from the live record are the change
// (the scale has no row; it changes with a relaunch only). 0 for null.
int psx_video_apply_live(const PsxHostVideoSettings* wanted);

void psx_video_config_telemetry(PsxVideoConfigTelemetry* out);
