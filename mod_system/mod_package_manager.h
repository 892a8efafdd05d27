// The catalog of installed package versions and the user's choices over it, in one value the
// mod runtime owns, copies to try a selection out and move-assigns to swap selections. It has no
// lock: its owner uses it from one thread at a time. Operations report a failure as false and a
// message through an optional text pointer; none throws.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "mod_system/mod_package.h"
#include "mod_system/mod_resolution.h"
#include "mod_system/mod_selection.h"

namespace HalcyneV4 {

class ModPackageManager {
public:
    explicit ModPackageManager(std::filesystem::path root);
    ModPackageManager(const ModPackageManager&) = default;
    ModPackageManager(ModPackageManager&&) = default;
    ModPackageManager& operator=(const ModPackageManager&) = default;
    ModPackageManager& operator=(ModPackageManager&&) = default;
    ~ModPackageManager() = default;

    // Reads one "manifest.toml" into `package`. On failure `*error` (when given) holds the
    // manifest path, ": " and the first broken rule, and `package` is left as it was handed in.
    static bool read_manifest(const std::filesystem::path& manifest_path, ModPackage& package,
                              std::string* error = nullptr);

    // The store: "bundled" and "installed" / ID / VERSION under the root, the older "packages"
    // folder moved into "installed" by every scan, and ".staging" for installations.
    void set_root(std::filesystem::path new_root);
    std::filesystem::path installed_root() const;
    // Rebuilds the catalog: bundled versions first, installed ones replacing the same version.
    bool scan(std::string* error = nullptr);
    bool scan_root(const std::filesystem::path& store, ModPackageOrigin origin, std::string* error = nullptr);
    void migrate_legacy_root();
    // Deletes an installed version that nothing in use needs.
    bool remove_version(const std::string& id, const std::string& version, std::string* error = nullptr);
    // Unpacks a ZIP mod archive into ".staging/install-<CRC-32 of the archive>", syncs it and
    // publishes it as installed / ID / VERSION.
    bool install_archive(const std::filesystem::path& archive, std::string* id_out = nullptr,
                         std::string* version_out = nullptr, std::string* error = nullptr);

    // Queries over the catalog and the manager's own selection; none inserts an entry. Returned
    // pointers live until the catalog is rebuilt.
    const ModPackage* selected_package(const std::string& id) const;
    const ModFeature* selected_feature(const std::string& id, const std::string& feature) const;
    bool feature_enabled(const std::string& id, const std::string& feature) const;
    std::string feature_option_value(const std::string& id, const std::string& feature,
                                     const std::string& option) const;
    // The same, read from a plan's frozen selections over the version selected now.
    std::string feature_option_value(const ModResolution& plan, const std::string& id, const std::string& feature,
                                     const std::string& option) const;
    bool quick_visible(const std::string& id, const std::string& feature) const;
    // Selected package ids with no installed version, in key order.
    std::vector<std::string> dormant_selections() const;

    // Resource paths: a shared source binding, the user's choice, the manifest default inside
    // the package, then a default generated under the mods root.
    std::filesystem::path feature_resource_path(const std::string& id, const std::string& feature,
                                                const std::string& resource) const;
    bool set_feature_resource_path(const std::string& id, const std::string& feature, const std::string& resource,
                                   const std::filesystem::path& path, std::string* error = nullptr);
    bool feature_resource_active(const std::string& id, const std::string& feature,
                                 const std::string& resource) const;
    std::filesystem::path generated_resource_default(const std::string& id, const std::string& feature,
                                                     const std::string& resource) const;
    bool set_generated_feature_resource_default(const std::string& id, const std::string& feature,
                                                const std::string& resource, const std::filesystem::path& relative,
                                                std::string* error = nullptr);

    // "state.toml" in the root: the selections, quick-mods choices and shared sources.
    bool load_state(std::string* error = nullptr);
    bool save_state(std::string* error = nullptr) const;

    // Selection edits. Feature edits are tried on a copy of the package's selection and stored
    // only when every constraint of the package holds; only set_quick_visible saves the state.
    bool set_enabled(const std::string& id, bool on, std::string* error = nullptr);
    bool select_version(const std::string& id, const std::string& version, std::string* error = nullptr);
    bool set_option(const std::string& id, const std::string& option, const std::string& value,
                    std::string* error = nullptr);
    bool set_feature_option(const std::string& id, const std::string& feature, const std::string& option,
                            const std::string& value, std::string* error = nullptr);
    bool set_feature_enabled(const std::string& id, const std::string& feature, bool on,
                             std::string* error = nullptr);
    bool set_quick_visible(const std::string& id, const std::string& feature, bool visible,
                           std::string* error = nullptr);

    // The selections widened by the packages' [[requirement]] entries: every feature an enabled
    // feature requires is on, with what its own package's constraints pull in. Each output may
    // be null; unmet requirements are reported once per call.
    std::map<std::string, ModSelection> effective_selections(std::vector<ModResolution::ImplicitFeature>* implicit,
                                                             std::vector<ModResolution::Diagnostic>* diagnostics,
                                                             std::vector<std::string>* errors) const;
    // On only because another feature requires it (not by choice or default).
    bool feature_implicitly_enabled(const std::string& id, const std::string& feature) const;

    // The content plan of the effective selections for one game image. Never throws for a bad
    // package: every problem is an error text of the returned (then invalid and empty) plan. A
    // `preview` leaves out the resources, and overlays backed by them, of packages whose media
    // only preparation makes ready.
    ModResolution resolve(const std::string& game_id, const std::string& exe_sha256, const std::string& disc_sha256,
                          bool preview) const;
    // Runs the media preparer of every enabled feature of the selected packages that target the
    // game and records the files they made as the features' resource paths. Any failure stops
    // the walk and leaves the selections as they were. `progress` may be empty.
    bool prepare_resources(const std::string& game_id, const std::filesystem::path& source_disc,
                           const std::filesystem::path& imports_dir, std::string* error, bool secondary,
                           const std::function<bool(double, const std::string&)>& progress);

    // (package id, feature id, resource id) -> a default path registered at run time.
    std::map<std::tuple<std::string, std::string, std::string>, std::filesystem::path> generated_defaults;
    std::filesystem::path root;
    // Nothing sets it: developer-channel features are always stripped.
    bool keep_developer_features = false;
    std::vector<std::string> scan_messages;
    ModCatalog catalog;
    std::vector<std::string> excluded_packages;
    std::map<std::string, ModSelection> selections;
    std::map<std::string, bool> quick_mods;  // "package/feature" -> shown in the quick list
    std::map<std::string, std::filesystem::path> sources;
};

// The path a selection gives a resource (its stored choice, else the usable manifest default),
// else `fallback`; empty for the legacy feature.
std::filesystem::path effective_resource_path(const ModPackage& package, const ModSelection& selection,
                                              const std::string& feature, const std::string& resource,
                                              const std::filesystem::path& fallback);
// The manifest default inside the package folder, or empty when it is missing, of the wrong kind
// or resolves (links followed) outside the folder.
std::filesystem::path package_default_path(const ModPackage& package, const ModResource& resource);

// A TOML basic string: backslash, quote, line feed and carriage return escaped, and every other
// control character as \uXXXX.
std::string quote_toml(std::string_view text);

// Carries the legacy [video] and [audio] keys of "settings.toml" over into features of the
// bundled packages, once per feature, and saves the state when anything changed.
bool migrate_legacy_video_settings(ModPackageManager& manager, const std::filesystem::path& settings_path,
                                   std::string* error = nullptr);

}  // namespace HalcyneV4
