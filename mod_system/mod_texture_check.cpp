// The texture-pack check a feature must pass before its replacements may run: every texture-pack
// resource of the feature is validated by the texture-pack code, with the verdicts kept per game id
// and folder so that the launcher's records do not scan a pack on every redraw.
#include <cstring>
#include <map>

#include "mod_system/mod_runtime_ops.h"
#include "runtime/platform/psx_path.h"
#include "runtime/texpack/hd_textures.h"

namespace HalcyneV4 {

std::map<std::string, TextureInstallVerdict>& texture_install_status() {
    static std::map<std::string, TextureInstallVerdict> status;
    return status;
}

bool texture_install_check(const ModPackageManager& manager, const ModPackage& package, const std::string& feature,
                           std::string& error, bool force) {
    if (manager.feature_option_value(package.id, feature, "replacements") == "false") return true;
    auto& status = texture_install_status();
    for (const ModResource& resource : package.resources) {
        if (resource.feature != feature || resource.texture_game_id.empty()) continue;
        const std::string path = psx_path::utf8(manager.feature_resource_path(package.id, feature, resource.id));
        const std::string key = resource.texture_game_id + "\n" + path;
        auto it = status.find(key);
        if (it == status.end() || force) {
            char detail[4096] = {};
            char message[1024] = {};
            const int ok = gpu_hd_textures_validate_install(path.c_str(), resource.texture_game_id.c_str(), detail,
                                                            sizeof detail, message, sizeof message);
            it = status.insert_or_assign(key, TextureInstallVerdict{ok != 0, message}).first;
        }
        if (!it->second.ok) {
            error = it->second.message;
            return false;
        }
    }
    return true;
}

}  // namespace HalcyneV4
