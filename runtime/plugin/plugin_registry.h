// The built-in plugins the plugin host knows, and the check that mod packages declare them.
#pragma once

#include <string>
#include <vector>

#include "runtime/config/game_config.h"

namespace HalcyneV4 {

struct ModPluginAudit {
    std::vector<std::string> undeclared;  // registered plugins no manifest declares
    std::vector<std::string> declared;
    std::vector<std::string> errors;      // one text per manifest that could not be read
    size_t manifests_read = 0;
};

ModPluginAudit mod_audit_registered_plugins(const std::vector<std::string>& manifest_paths);
std::vector<std::string> mod_registered_plugin_ids();

}  // namespace HalcyneV4

// The [[mod_immediate.sites]] records of game.toml.
void psx_mod_immediate_set_sites(const HalcyneV4::ModImmediateSite* sites, int count);
