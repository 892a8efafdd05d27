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

// The per-player rows, player 1 first.
inline constexpr SettingId k_pad_device_ids[5] = {SettingId::controller_p1_device, SettingId::controller_p2_device,
                                                  SettingId::controller_p3_device, SettingId::controller_p4_device,
                                                  SettingId::controller_p5_device};
inline constexpr SettingId k_pad_mode_ids[5] = {SettingId::controller_p1_mode, SettingId::controller_p2_mode,
                                                SettingId::controller_p3_mode, SettingId::controller_p4_mode,
                                                SettingId::controller_p5_mode};
inline constexpr SettingId k_pad_deadzone_ids[5] = {
    SettingId::controller_p1_deadzone, SettingId::controller_p2_deadzone, SettingId::controller_p3_deadzone,
    SettingId::controller_p4_deadzone, SettingId::controller_p5_deadzone};
// The same rows as fields of the record's controller section.
inline constexpr std::string Settings::Controller::* k_pad_device_fields[5] = {
    &Settings::Controller::p1_device, &Settings::Controller::p2_device, &Settings::Controller::p3_device,
    &Settings::Controller::p4_device, &Settings::Controller::p5_device};
inline constexpr i32 Settings::Controller::* k_pad_mode_fields[5] = {
    &Settings::Controller::p1_mode, &Settings::Controller::p2_mode, &Settings::Controller::p3_mode,
    &Settings::Controller::p4_mode, &Settings::Controller::p5_mode};
inline constexpr i32 Settings::Controller::* k_pad_deadzone_fields[5] = {
    &Settings::Controller::p1_deadzone, &Settings::Controller::p2_deadzone, &Settings::Controller::p3_deadzone,
    &Settings::Controller::p4_deadzone, &Settings::Controller::p5_deadzone};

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
