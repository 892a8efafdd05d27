// The package store on disk and the catalog scan over it.
#include <algorithm>
#include <system_error>

#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_rules.h"
#include "mod_system/mod_strip.h"
#include "runtime/platform/psx_path.h"

namespace HalcyneV4 {

namespace fs = std::filesystem;

namespace {

// A directory entry that is a folder, links followed.
bool is_folder(const fs::directory_entry& entry) {
    // The error-code overload keeps a failed query from throwing: an unreadable entry or a
    // dangling link counts as not a folder and is skipped.
    std::error_code ec;
    return entry.is_directory(ec);
}

// Calls `visit` on each folder inside each folder of `top`; false with `ec` set on the first
// iteration error, which ends both loops.
template <typename Visit>
bool each_version_folder(const fs::path& top, std::error_code& ec, Visit visit) {
    // If `top` cannot be opened, the iterator equals the end iterator and `ec` is set, so the loop
    // is skipped and the result is false.
    fs::directory_iterator packages(top, ec);
    for (; !ec && packages != fs::directory_iterator(); packages.increment(ec)) {
        if (!is_folder(*packages)) continue;
        fs::directory_iterator versions(packages->path(), ec);
        for (; !ec && versions != fs::directory_iterator(); versions.increment(ec)) {
            if (is_folder(*versions)) visit(packages->path(), versions->path());
        }
        if (ec) return false;
    }
    return !ec;
}

}  // namespace

void ModPackageManager::set_root(fs::path new_root) {
    root = std::move(new_root);
    catalog.clear();
    selections.clear();
    sources.clear();
    generated_defaults.clear();
}

fs::path ModPackageManager::installed_root() const { return root / "installed"; }

bool ModPackageManager::scan(std::string* error) {
    catalog.clear();
    scan_messages.clear();
    // Migration runs after the messages are cleared, so its report survives, and before the stores
    // are read, so moved versions are catalogued by this same scan.
    migrate_legacy_root();
    // Bundled comes first because the installed pass looks for bundled entries in the catalog and
    // replaces one with the same id and version.
    if (!scan_root(root / "bundled", ModPackageOrigin::Bundled, error)) return false;
    return scan_root(root / "installed", ModPackageOrigin::Installed, error);
}

bool ModPackageManager::scan_root(const fs::path& store, ModPackageOrigin origin, std::string* error) {
    std::error_code ec;
    const fs::file_status status = fs::status(store, ec);
    if (ec || !fs::exists(status)) return true;  // a missing store is an empty one

    each_version_folder(store, ec, [&](const fs::path& package_folder, const fs::path& version_folder) {
        const fs::path manifest = version_folder / "manifest.toml";
        std::error_code exists_ec;
        if (!fs::exists(manifest, exists_ec)) return;
        const std::string shown = psx_path::utf8(manifest);
        ModPackage package;
        std::string message;
        if (!read_manifest(manifest, package, &message)) {
            // The reader's message already begins with the manifest path.
            scan_messages.push_back(message.starts_with(shown + ": ") ? message : shown + ": " + message);
            return;
        }
        // The folder names must equal the manifest's id and version, so two folders of one store
        // cannot claim the same catalog key. For example, installed/other/1.0.0 with version 1.0.1
        // in its manifest is reported and left out.
        if (package.id != psx_path::utf8(package_folder.filename()) ||
            package.version != psx_path::utf8(version_folder.filename())) {
            scan_messages.push_back(shown + ": package path does not match manifest id/version");
            return;
        }
        // Exclusion comes after the manifest checks, so an excluded package that is malformed or
        // misplaced still leaves a message.
        if (std::find(excluded_packages.begin(), excluded_packages.end(), package.id) != excluded_packages.end()) return;
        // A false result from the stripping drops the package without a message; with
        // `keep_developer_features` set, no stripping is done at all.
        if (!keep_developer_features && !strip_developer_features(package)) return;
        package.origin = origin;
        package.has_bundled_version = false;
        if (origin == ModPackageOrigin::Installed) {
            const auto versions = catalog.find(package.id);
            if (versions != catalog.end()) {
                for (const auto& [v, p] : versions->second) {
                    package.has_bundled_version = package.has_bundled_version || p.origin == ModPackageOrigin::Bundled;
                }
            }
        }
        const std::string id = package.id;
        const std::string version = package.version;
        catalog[id][version] = std::move(package);
    });
    if (ec) return refuse(error, "cannot scan packages: " + ec.message());
    return true;
}

void ModPackageManager::migrate_legacy_root() {
    const fs::path legacy = root / "packages";
    const fs::path installed = root / "installed";
    const fs::path bundled = root / "bundled";
    std::error_code ec;
    if (!fs::exists(fs::status(legacy, ec)) || ec) return;
    int failures = 0;
    each_version_folder(legacy, ec, [&](const fs::path& package_folder, const fs::path& source) {
        const fs::path id = package_folder.filename();
        const fs::path version = source.filename();
        std::error_code ignored;
        // A version that either new store already holds wins over the legacy copy, which is
        // deleted instead of moved.
        if (fs::exists(bundled / id / version, ignored) || fs::exists(installed / id / version, ignored)) {
            fs::remove_all(source, ignored);
            return;
        }
        std::error_code step;
        fs::create_directories(installed / id, step);
        if (step) {
            ++failures;
            return;
        }
        // A rename cannot cross file systems, so a failed one falls back to a recursive copy, and
        // the source is deleted only when the copy reports no error.
        fs::rename(source, installed / id / version, step);
        if (!step) return;
        step.clear();
        fs::copy(source, installed / id / version, fs::copy_options::recursive, step);
        if (step) {
            ++failures;
        } else {
            fs::remove_all(source, ignored);
        }
    });
    // `ec` covers a listing that failed, so the count can be 0 here, as when `packages` is a plain
    // file. The scan itself goes on: the problem is only a message.
    if (failures != 0 || ec) {
        scan_messages.push_back(psx_path::utf8(legacy) + ": could not migrate " + std::to_string(failures) +
                                " package version(s) to " + psx_path::utf8(installed) +
                                "; the old catalog was left in place");
        return;
    }
    std::error_code ignored;
    fs::remove_all(legacy, ignored);
}

bool ModPackageManager::remove_version(const std::string& id, const std::string& version, std::string* error) {
    std::vector<ModResolution::ImplicitFeature> implicit;
    // The checks use the effective selections instead of the stored ones. `implicit` receives
    // features that are on because another feature needs them, together with what needs them.
    const std::map<std::string, ModSelection> effective = effective_selections(&implicit, nullptr, nullptr);
    const ModSelection none;
    const auto selection_of = [&](const std::string& package) -> const ModSelection& {
        const auto s = effective.find(package);
        return s == effective.end() ? none : s->second;
    };

    const ModSelection& own = selection_of(id);
    const ModPackage* in_use = find_selected(catalog, id, own);
    if (in_use && in_use->version == version && has_enabled_feature(*in_use, own)) {
        for (const ModResolution::ImplicitFeature& f : implicit) {
            if (f.package == id) {
                return refuse(error, "cannot remove a version required by " + f.required_by_package + "/" +
                                       f.required_by_feature);
            }
        }
        return refuse(error, "cannot remove an active package version");
    }
    // Each other active package protects every version its range accepts, not just the one in use.
    // With app needing lib ^1.0.0, lib 1.0.0 is refused even while 1.5.0 is selected.
    for (const auto& [other, versions] : catalog) {
        if (other == id) continue;
        const ModSelection& theirs = selection_of(other);
        const ModPackage* active = find_selected(catalog, other, theirs);
        if (!active || !has_enabled_feature(*active, theirs)) continue;
        for (const ModRequirement& dependency : active->dependencies) {
            if (dependency.id == id && version_satisfies(version, dependency.version)) {
                return refuse(error, "cannot remove a version required by " + other);
            }
        }
    }

    const auto versions = catalog.find(id);
    if (versions == catalog.end() || !versions->second.count(version)) {
        return refuse(error, "package version is not installed");
    }
    const ModPackage& package = versions->second.at(version);
    // The origin is that of the catalog entry, so an installed copy that replaced a bundled one
    // can be removed.
    if (package.origin == ModPackageOrigin::Bundled) {
        return refuse(error, "cannot remove a bundled package; it ships with the game");
    }
    std::error_code ec;
    // Disk comes before catalog: if the delete fails, the entry stays. `package` refers into the
    // map, so it must not be used after the erase below.
    fs::remove_all(package.folder, ec);
    if (ec) return refuse(error, "cannot remove package version: " + ec.message());
    versions->second.erase(version);
    if (versions->second.empty()) catalog.erase(versions);
    return true;
}

}  // namespace HalcyneV4
