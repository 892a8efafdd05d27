// The edits of the user's selection.
#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_rules.h"

namespace HalcyneV4 {

namespace {

bool is_legacy(const ModPackage& package) {
    // The size test comes first, so a package with no features never reaches features[0].
    return package.features.size() == 1 && package.features[0].implicit_legacy;
}

}  // namespace

bool ModPackageManager::set_enabled(const std::string& id, bool on, std::string* error) {
    // An id in the catalog can still fail the next check, when its selection names a version that
    // is not installed.
    if (!catalog.count(id)) return refuse(error, "package is not installed");
    const ModPackage* package = selected_package(id);
    if (!package) return refuse(error, "package/version is not installed");
    if (!is_legacy(*package)) return refuse(error, "feature-style packages must be enabled per feature");
    // The entry is created only after the checks, so this method's refusals leave none behind.
    selections[id].enabled = on;
    return true;
}

bool ModPackageManager::select_version(const std::string& id, const std::string& version, std::string* error) {
    const auto versions = catalog.find(id);
    // Looks in the catalog itself, not through selected_package, so a selection stuck on a missing
    // version can still be moved to an installed one.
    if (versions == catalog.end() || !versions->second.count(version)) {
        return refuse(error, "package version is not installed");
    }
    selections[id].version = version;
    return true;
}

bool ModPackageManager::set_option(const std::string& id, const std::string& option, const std::string& value,
                                   std::string* error) {
    const ModPackage* package = selected_package(id);
    if (!package) return refuse(error, "package/version is not installed");
    if (!is_legacy(*package)) return refuse(error, "feature-style package options must name a feature");
    // The option is looked up under the feature name legacy, but its value is stored on the
    // selection itself, not in a feature entry.
    const ModOption* o = find_option(*package, "legacy", option);
    if (!o) return refuse(error, "unknown package option");
    if (!valid_option_value(*o, value)) return refuse(error, "invalid option value");
    selections[id].values[option] = value;
    return true;
}

namespace {

// Stores `trial` when every constraint of the package holds; else the refusal names the
// package and the failing constraint's feature.
bool commit(const ModPackage& package, const std::string& id, const std::string& feature, ModSelection&& trial,
            ModSelection& stored, std::string* error) {
    std::string failed;
    std::string message;
    if (!package_constraints_satisfied(package, trial, failed, message)) {
        // The failing constraint may belong to a feature other than the edited one, which is named
        // only when the check reports none.
        return refuse(error, id + "/" + (failed.empty() ? feature : failed) + ": " + message);
    }
    stored = std::move(trial);
    return true;
}

}  // namespace

bool ModPackageManager::set_feature_option(const std::string& id, const std::string& feature,
                                           const std::string& option, const std::string& value, std::string* error) {
    const ModPackage* package = selected_package(id);
    const ModFeature* f = package ? find_feature(*package, feature) : nullptr;
    // A missing package, feature or option and an implicit legacy feature all end as a null o and
    // share one refusal.
    const ModOption* o = f && !f->implicit_legacy ? find_option(*package, feature, option) : nullptr;
    if (!o) return refuse(error, "unknown feature option");
    if (!valid_option_value(*o, value)) return refuse(error, "invalid feature option value");
    ModSelection& stored = selections[id];  // the entry stays, even when the edit is refused
    ModSelection trial = stored;
    trial.features[feature].values[option] = value;
    // Must run before the constraint check: a feature that needed the old value goes off in the
    // trial, so the edit passes instead of being refused. If x needs y's mode to be fast, setting
    // slow turns x off.
    cascade_unsatisfied_feature_requirements(*package, trial);
    return commit(*package, id, feature, std::move(trial), stored, error);
}

bool ModPackageManager::set_feature_enabled(const std::string& id, const std::string& feature, bool on,
                                            std::string* error) {
    const ModPackage* package = selected_package(id);
    const ModFeature* f = package ? find_feature(*package, feature) : nullptr;
    if (!f || f->implicit_legacy) return refuse(error, "unknown package feature");
    ModSelection& stored = selections[id];
    ModSelection trial = stored;
    if (on) {
        std::set<std::string> in_progress;
        std::string message;
        // Requirements are applied to the trial before the feature itself goes on. On failure the
        // trial is dropped, along with whatever was already changed in it.
        if (!apply_feature_requirements(*package, trial, feature, in_progress, &message)) return refuse(error, message);
        ModFeatureSelection& entry = trial.features[feature];
        entry.enabled = true;
        entry.enabled_set = true;
    } else {
        ModFeatureSelection& entry = trial.features[feature];
        entry.enabled = false;
        // Marks the off state as a choice, unlike an entry that merely holds option values.
        entry.enabled_set = true;
        cascade_unsatisfied_feature_requirements(*package, trial);
    }
    return commit(*package, id, feature, std::move(trial), stored, error);
}

bool ModPackageManager::set_quick_visible(const std::string& id, const std::string& feature, bool visible,
                                          std::string* error) {
    const ModPackage* package = selected_package(id);
    if (!package || !find_feature(*package, feature)) return refuse(error, "unknown feature: " + id + "/" + feature);
    // The whole map is copied because the edit may add a key, and putting the copy back removes
    // that key again.
    const std::map<std::string, bool> before = quick_mods;
    quick_mods[id + "/" + feature] = visible;
    // Unlike the other edits here, this one is saved at once, so a failed save must also undo the
    // change in memory.
    if (!save_state(error)) {
        quick_mods = before;
        return false;
    }
    return true;
}

}  // namespace HalcyneV4
