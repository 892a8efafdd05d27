// Live video settings: the settings in force as one record, the changes made while the game runs
// (window mode, vsync, internal resolution and supersampling, frame generation), the choices
// stored back into settings.toml, and which remaining changes need a relaunch.
#pragma once

#include <filesystem>

#include "runtime/host/host_video_settings.h"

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

void psx_video_config_telemetry(PsxVideoConfigTelemetry* out);
