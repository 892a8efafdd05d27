// game.toml's [video] fov_scale: the field-of-view scale of the game's projection. Read apart
// from the game configuration so that a bad value never stops the game.
#pragma once

#include <filesystem>

// The scale in (0, 8]; 1.0 (the faithful projection) when the key or [video] is absent, and
// with one log line when the file or the value is unusable. Never throws.
double psx_projection_scale_load_config(const std::filesystem::path& path);
