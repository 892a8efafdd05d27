// The catalog of installed package versions and the user's choices over it, in one value the
// mod runtime owns, copies to try a selection out and move-assigns to swap selections. It has no
// lock: its owner uses it from one thread at a time. Operations report a failure as false and a
// message through an optional text pointer; none throws.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "mod_system/mod_package.h"

namespace HalcyneV4 {

// The user's choices for one feature.
struct ModFeatureSelection {
    bool enabled = false;
    // `enabled` was set explicitly and overrides the feature's default; an entry made only to
    // hold values or paths leaves the feature at its default.
    bool enabled_set = false;
    std::map<std::string, std::string> values;     // option id -> value text
    std::map<std::string, std::string> resources;  // resource id -> path as UTF-8 text
    friend bool operator==(const ModFeatureSelection&, const ModFeatureSelection&) = default;
};

// The user's selection for one package id; it outlives the versions it was made for.
struct ModSelection {
    bool enabled = false;  // on/off of a legacy package only
    std::string version;   // empty: the highest installed version
    std::map<std::string, std::string> values;  // option values of a legacy package
    std::map<std::string, ModFeatureSelection> features;
    friend bool operator==(const ModSelection&, const ModSelection&) = default;
};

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

    // (package id, feature id, resource id) -> a default path registered at run time.
    std::map<std::tuple<std::string, std::string, std::string>, std::filesystem::path> generated_defaults;
    std::filesystem::path root;
    // Nothing sets it: developer-channel features are always stripped.
    bool keep_developer_features = false;
    std::vector<std::string> scan_messages;
    std::map<std::string, std::map<std::string, ModPackage>> catalog;  // id -> version -> package
    std::vector<std::string> excluded_packages;
    std::map<std::string, ModSelection> selections;
    std::map<std::string, bool> quick_mods;  // "package/feature" -> shown in the quick list
    std::map<std::string, std::filesystem::path> sources;
};

}  // namespace HalcyneV4
