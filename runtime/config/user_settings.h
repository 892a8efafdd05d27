// settings.toml: what the player chose in the launcher or the in-game menu. It lies beside the
// executable, overrides game.toml and is overridden by the command line. Players edit it by
// hand, so the reader never fails: a key it cannot take is left as if it were absent.
// The file holds the rows of settings_list.h that have a `user_key`: the reader states exactly
// the keys it read and accepted, the writer writes exactly the stated ones, each by its kind.
#pragma once

#include <filesystem>
#include <string>

#include "psx_types.h"
#include "runtime/host/settings.h"

namespace HalcyneV4 {

// What the reader gives: the settings_toml layer's values.
struct UserSettingsFile {
    bool parse_failed = false;  // the file exists but could not be read or parsed
    SettingsValues values;
};

// Reads settings.toml. A missing file (or an empty path) states nothing; a file that cannot be
// read or parsed states nothing and has `parse_failed`. Never throws for the file's content.
// A value read but not taken (a frame-interpolation rate it cannot run at) is left in the
// values unstated, for display.
UserSettingsFile load_user_settings(const std::filesystem::path& path);

// "hybrid" and "analog" 1, "digital" 2 (any letter case), anything else `fallback`.
i32 pad_mode_from_settings_string(const std::string& text, i32 fallback);

// Writes the stated keys in the rows' order by replacing the file whole (temporary file, sync,
// rename), so a failed write leaves the old file as it was. Missing parent folders are created.
// True when the new file is in place.
bool save_user_settings(const std::filesystem::path& path, const SettingsValues& values);

// `path` relative to `folder` when it lies inside it (after resolving what exists of both);
// otherwise, and for a relative or empty path, `path` unchanged.
std::filesystem::path relative_to_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace HalcyneV4
