// Where a package resource's file or folder comes from.
#include <system_error>

#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_rules.h"
#include "runtime/platform/psx_path.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

// Stands in for a package that has no stored selection. It lives at namespace scope so the
// conditional expressions below can bind a reference to it without copying a selection or leaving
// the reference dangling.
const ModSelection k_no_selection;

// Any format other than these two exact words, including an empty one, is treated as a file.
bool is_folder_resource(const ModResource& resource) {
    return resource.format == "directory" || resource.format == "folder";
}

// Exists as the resource's kind, links followed.
bool has_kind(const fs::path& path, const ModResource& resource) {
    // The error_code overloads report failure as false instead of throwing, so a missing or
    // unreadable path simply counts as the wrong kind.
    std::error_code ec;
    return is_folder_resource(resource) ? fs::is_directory(path, ec) : fs::is_regular_file(path, ec);
}

}  // namespace

// Accepts the default only when it exists as the right kind and its real location is within the
// package folder. An empty path is the one answer for every failure, so callers cannot tell a
// missing default from a refused one.
fs::path package_default_path(const ModPackage& package, const ModResource& resource) {
    fs::path relative;
    if (!psx_path::from_utf8(resource.default_path, relative)) return {};
    // An absolute default_path replaces package.folder in this join instead of extending it, so
    // the containment test further down is what decides whether it is accepted.
    const fs::path candidate = package.folder / relative;
    if (!has_kind(candidate, resource)) return {};
    std::error_code ec;
    // Both sides are resolved before they are compared. A link inside the package that points
    // outside is then judged by its target, and a package folder that is itself reached through a
    // link does not make its own files look foreign.
    const fs::path real = fs::canonical(candidate, ec);
    if (ec) return {};
    const fs::path folder = fs::canonical(package.folder, ec);
    if (ec) return {};
    // With the folder at /m/a, a file /m/a/tex/x.png gives tex/x.png, while /m/b/x.png gives
    // ../b/x.png and is refused for its first element. Whole elements are compared, so a file
    // named "..x" is not mistaken for a step upwards.
    const fs::path inside = real.lexically_relative(folder);
    if (inside.empty() || (inside.has_root_name() && inside.has_root_directory()) || *inside.begin() == "..") return {};
    // The joined path is returned, not the resolved one; links in it stay as they are.
    return candidate;
}

// Tries the stored choice, then the package's own default, then the caller's fallback. An unknown
// feature or an implicit legacy one has no path, whatever is stored for it.
fs::path effective_resource_path(const ModPackage& package, const ModSelection& selection, const std::string& feature,
                                 const std::string& resource, const fs::path& fallback) {
    const ModFeature* f = find_feature(package, feature);
    if (!f || f->implicit_legacy) return {};
    if (const auto entry = selection.features.find(feature); entry != selection.features.end()) {
        const auto chosen = entry->second.resources.find(resource);
        fs::path path;
        // A stored text that is not UTF-8 names no path: it counts as absent.
        if (chosen != entry->second.resources.end() && !chosen->second.empty() &&
            psx_path::from_utf8(chosen->second, path)) {
            // The stored choice is returned without checking that it still exists on disk.
            return path;
        }
    }
    const ModResource* r = find_resource(package, feature, resource);
    // Once a default is declared and the package has a folder, that default is final: if it proves
    // unusable the result is empty and the fallback is not tried.
    if (r && !r->default_path.empty() && !package.folder.empty()) return package_default_path(package, *r);
    return fallback;
}

// An empty path means that no default was recorded for this exact package, feature and resource.
fs::path ModPackageManager::generated_resource_default(const std::string& id, const std::string& feature,
                                                       const std::string& resource) const {
    const auto found = generated_defaults.find({id, feature, resource});
    return found == generated_defaults.end() ? fs::path() : found->second;
}

fs::path ModPackageManager::feature_resource_path(const std::string& id, const std::string& feature,
                                                  const std::string& resource) const {
    const ModPackage* package = selected_package(id);
    if (!package) return {};
    const ModResource* r = find_resource(*package, feature, resource);
    if (r && !r->shared_source.empty()) {
        // An explicit binding wins over every package's own path, and it is returned without
        // looking at the disk.
        if (const auto bound = sources.find(r->shared_source); bound != sources.end()) return bound->second;
        // Unbound: the first package, by id, whose resource of this source has a usable path.
        for (const auto& [other, versions] : catalog) {
            const ModPackage* version = selected_package(other);
            const auto selection = selections.find(other);
            // A package without a selection entry cannot supply the shared source, although a
            // direct lookup of an unshared resource further down accepts that case with an empty
            // selection.
            if (!version || selection == selections.end()) continue;
            for (const ModResource& r2 : version->resources) {
                if (r2.shared_source != r->shared_source) continue;
                const fs::path path = effective_resource_path(*version, selection->second, r2.feature, r2.id,
                                                              generated_resource_default(other, r2.feature, r2.id));
                if (!path.empty()) return path;
            }
        }
        return {};
    }
    const auto selection = selections.find(id);
    return effective_resource_path(*package, selection == selections.end() ? k_no_selection : selection->second,
                                   feature, resource, generated_resource_default(id, feature, resource));
}

bool ModPackageManager::set_feature_resource_path(const std::string& id, const std::string& feature,
                                                  const std::string& resource, const fs::path& path,
                                                  std::string* error) {
    const ModPackage* package = selected_package(id);
    const ModFeature* f = package ? find_feature(*package, feature) : nullptr;
    // A resource of an implicit legacy feature is refused as unknown, because
    // effective_resource_path would ignore a path stored for it.
    const ModResource* r = f && !f->implicit_legacy ? find_resource(*package, feature, resource) : nullptr;
    if (!r) return refuse(error, "unknown feature resource");
    if (path.empty()) return refuse(error, "resource path is empty");
    if (!has_kind(path, *r)) {
        return refuse(error, is_folder_resource(*r) ? "selected resource path is not a directory"
                                                    : "selected resource path is not a file");
    }
    if (!r->shared_source.empty()) {
        // One binding serves each resource that names this source, whichever package declares it,
        // so setting it here also changes what the others resolve to.
        sources[r->shared_source] = path;
    } else {
        // The subscripts create missing selection and feature entries. The path is kept as UTF-8
        // text, which effective_resource_path converts back.
        selections[id].features[feature].resources[resource] = psx_path::utf8(path);
    }
    return true;
}

bool ModPackageManager::set_generated_feature_resource_default(const std::string& id, const std::string& feature,
                                                               const std::string& resource, const fs::path& relative,
                                                               std::string* error) {
    const ModPackage* package = selected_package(id);
    const ModResource* r = package ? find_resource(*package, feature, resource) : nullptr;
    if (!r || !r->shared_source.empty() || relative.empty() || relative.has_root_name() ||
        relative.has_root_directory()) {
        return refuse(error, "invalid generated resource default");
    }
    // Each element is checked, so "a/../b" is refused even though it would end up under the root.
    // A trailing separator yields an empty last element, which refuses "a/" too.
    for (const fs::path& element : relative) {
        if (element.empty() || element == "." || element == "..") {
            return refuse(error, "generated resource default must stay relative to mods root");
        }
    }
    std::error_code ec;
    // This makes the path absolute but does not require it to exist, so a default can be recorded
    // before its file is there.
    const fs::path absolute = fs::absolute(root / relative, ec);
    if (ec) return refuse(error, ec.message());
    generated_defaults[{id, feature, resource}] = absolute;
    return true;
}

bool ModPackageManager::feature_resource_active(const std::string& id, const std::string& feature,
                                                const std::string& resource) const {
    const ModPackage* package = selected_package(id);
    const ModResource* r = package ? find_resource(*package, feature, resource) : nullptr;
    if (!r) return false;
    // Without a stored selection the conditions are still evaluated, against the empty one.
    const auto selection = selections.find(id);
    return conditions_match(*package, selection == selections.end() ? k_no_selection : selection->second, feature,
                            r->conditions);
}

}  // namespace HalcyneV4
