// The readers of game.toml's [widescreen] table and its sub-tables.
#pragma once

#include <set>
#include <string>

#include <toml.hpp>

#include "runtime/config/game_config.h"

namespace HalcyneV4 {

// [widescreen] with [widescreen.cull], [widescreen.bg2d], [widescreen.backdrop] and
// [widescreen.dome], into c.widescreen; the messages name c.config_path. Throws on the first rule
// that fails.
void read_widescreen(const toml::value& root, GameConfig& c);

// One [[widescreen.cull.sxy]] entry with the proof of its fold shape. `used` holds the physical
// addresses earlier entries of the table took; this entry's fold and consumer addresses join it.
WidescreenSxyCullSite parse_sxy_cull_site(const toml::value& entry, const std::string& file, std::set<u32>& used);

}  // namespace HalcyneV4
