// PLACEHOLDER until the plugin audit is built: nothing counts as undeclared; a manifest counts
// as read when it opens (nothing in it is declared yet).
#include <fstream>

#include "runtime/plugin/plugin_registry.h"

namespace HalcyneV4 {

ModPluginAudit mod_audit_registered_plugins(const std::vector<std::string>& manifest_paths) {
    ModPluginAudit audit;
    for (const std::string& path : manifest_paths) {
        std::ifstream in(path, std::ios::binary);
        if (in)
            ++audit.manifests_read;
        else
            audit.errors.push_back(path + ": cannot be read");
    }
    return audit;
}

}  // namespace HalcyneV4
