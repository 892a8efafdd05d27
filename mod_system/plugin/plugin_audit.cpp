// The plugin audit: which registered plugins no package manifest under the given folders
// declares, so that they could never run.
#include <filesystem>
#include <set>
#include <system_error>

#include "mod_system/mod_package_manager.h"
#include "mod_system/plugin/plugin_registry.h"
#include "runtime/platform/psx_path.h"

namespace HalcyneV4 {

namespace {

namespace fs = std::filesystem;

// Decides from the entry's own status where that is known and not a symbolic link. A link, an
// unknown type or an error falls through to the second query, which follows links, so a link to a
// regular manifest counts.
bool plugin_audit_is_regular(const fs::directory_entry& entry) {
    std::error_code ec;
    const fs::file_status known = entry.symlink_status(ec);
    if (!ec && fs::status_known(known) && !fs::is_symlink(known)) return fs::is_regular_file(known);
    ec.clear();
    return fs::is_regular_file(entry.status(ec)) && !ec;
}

}  // namespace

// Folder and manifest errors are collected and the audit goes on with the rest. An empty folder
// list leaves every registered plugin undeclared.
ModPluginAudit mod_audit_registered_plugins(const std::vector<std::string>& folders) {
    ModPluginAudit audit;
    // A set, so a plugin declared by several packages is listed once and in sorted order.
    std::set<std::string> declared;
    for (const std::string& folder_text : folders) {
        const fs::path folder(folder_text);
        const std::string shown = psx_path::utf8(folder);
        std::error_code ec;
        if (!fs::is_directory(fs::status(folder, ec))) {
            audit.errors.push_back(shown + ": not a directory");
            continue;
        }
        ec.clear();
        fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
        // An iteration error ends the walk of this folder alone; manifests already read from it
        // still count.
        for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
            const fs::directory_entry& entry = *it;
            if (entry.path().filename() != "manifest.toml" || !plugin_audit_is_regular(entry)) continue;
            ModPackage package;
            std::string error;
            if (!ModPackageManager::read_manifest(entry.path(), package, &error)) {
                audit.errors.push_back(error);
                // An unreadable manifest declares nothing, so its plugins may be reported as
                // undeclared.
                continue;
            }
            ++audit.manifest_count;
            for (const ModPlugin& plugin : package.plugins) declared.insert(plugin.id);
        }
        if (ec) audit.errors.push_back(shown + ": " + ec.message());
    }
    audit.declared.assign(declared.begin(), declared.end());
    // Keeps the registry's order.
    for (const std::string& id : mod_registered_plugin_ids())
        if (!declared.count(id)) audit.undeclared.push_back(id);
    return audit;
}

}  // namespace HalcyneV4
