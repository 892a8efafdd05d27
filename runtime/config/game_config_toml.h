// The readers of game.toml that work on the parsed document; most callers need only
// game_config.h.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <toml.hpp>

#include "runtime/config/game_config.h"
#include "runtime/host/settings.h"

namespace HalcyneV4 {

// The option blocks of the root table; `project_root` is the base of relative paths.
RuntimeConfig parse_runtime_block(const toml::value& root, const std::filesystem::path& project_root);

// The values of the settings record that the document states: each row with a game_key present
// in `root` (and taken by the parser), valued as `r` (or, for the local view, `netplay`) holds it.
SettingsValues game_toml_settings(const toml::value& root, const RuntimeConfig& r,
                                  const GameConfig::Netplay& netplay);

// A TOML integer as f64, or a float as it is; anything else is the library's float type error.
double toml_number(const toml::value& table, const std::string& key);

std::vector<DrawDistanceClampSite> parse_draw_distance_clamps(const toml::value& root, const std::string& file);
std::vector<ModImmediateSite> parse_mod_immediate_sites(const toml::value& root, const std::string& file);

}  // namespace HalcyneV4
