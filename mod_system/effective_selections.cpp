// The selection widened by cross-package [[requirement]] entries, worked out on a copy: the
// manager's own selections are never written.
#include <set>
#include <tuple>

#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_rules.h"

namespace HalcyneV4 {

namespace {

// Stands in for a package without an entry, so the lookups below can run on a default selection.
const ModSelection k_no_selection;

// Uses find, not operator[], so that looking at a package adds no empty entry to the map that is
// handed back. The reference may point into that map and shows its old content only until the
// package's entry is assigned.
const ModSelection& entry_or_default(const std::map<std::string, ModSelection>& result, const std::string& id) {
    const auto s = result.find(id);
    return s == result.end() ? k_no_selection : s->second;
}

// Words one failed requirement for both sinks; either pointer may be null. If a/x requires b/y,
// the code is "requirement:b/y" and the message starts with "a/x requires b/y, but ".
struct Reporter {
    std::vector<ModResolution::Diagnostic>* diagnostics;
    std::vector<std::string>* errors;

    void operator()(const std::string& package, const ModFeatureRequirement& r, const std::string& reason) const {
        ModResolution::Diagnostic d;
        d.message = package + "/" + r.feature + " requires " + r.package + "/" + r.requires_feature + ", but " + reason;
        d.code = "requirement:" + r.package + "/" + r.requires_feature;
        d.package = package;
        d.feature = r.feature;
        d.related_package = r.package;
        d.related_feature = r.requires_feature;
        // The message is copied before the diagnostic is moved away; the other order would read a
        // moved-from string.
        if (errors) errors->push_back(d.message);
        if (diagnostics) diagnostics->push_back(std::move(d));
    }
};

}  // namespace

// Makes passes over the catalog until one switches nothing on. A requirement that fails is
// reported and skipped, so the others are still worked out. The output pointers may be null; what
// they point to is appended to, not cleared.
std::map<std::string, ModSelection> ModPackageManager::effective_selections(
    std::vector<ModResolution::ImplicitFeature>* implicit, std::vector<ModResolution::Diagnostic>* diagnostics,
    std::vector<std::string>* errors) const {
    std::map<std::string, ModSelection> result = selections;
    const Reporter report{diagnostics, errors};
    // Each (package, feature, required package, required feature) is judged once per call.
    std::set<std::tuple<std::string, std::string, std::string, std::string>> handled;

    // One pass may not do: if a/x needs b/x and b/x needs a/y, the requirements of a/y are met
    // only when a is visited again. A further pass needs a new entry in handled, so the loop ends
    // once the catalog's requirements are used up.
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [id, versions] : catalog) {
            const ModPackage* package = find_selected(catalog, id, entry_or_default(result, id));
            if (!package) continue;
            for (const ModFeatureRequirement& r : package->requirements) {
                const ModSelection& own = entry_or_default(result, id);
                const ModFeature* feature = find_feature(*package, r.feature);
                // Looked at again in later passes: another requirement may switch it on.
                if (!feature || !is_feature_enabled(*package, own, *feature)) continue;
                if (!conditions_match(*package, own, r.feature, r.conditions)) continue;
                // Marked only after the feature is on and its conditions match, so an inactive
                // requirement stays open for later passes. A failing one is marked too and is not
                // reported twice.
                if (!handled.emplace(id, r.feature, r.package, r.requires_feature).second) continue;

                const auto required_versions = catalog.find(r.package);
                if (required_versions == catalog.end() || required_versions->second.empty()) {
                    report(id, r, "package " + r.package + " is not in this build's mod catalog");
                    continue;
                }
                const ModSelection& theirs = entry_or_default(result, r.package);
                const ModPackage* required = find_selected(catalog, r.package, theirs);
                if (!required) {
                    report(id, r, "the selected version of " + r.package + " is not installed");
                    continue;
                }
                if (!version_satisfies(required->version, r.version)) {
                    report(id, r, r.package + " " + required->version + " does not satisfy " + r.version);
                    continue;
                }
                const ModFeature* wanted = find_feature(*required, r.requires_feature);
                // A feature flagged implicit_legacy cannot be the target of a requirement and is
                // reported like a missing one.
                if (!wanted || wanted->implicit_legacy) {
                    report(id, r, r.package + " " + required->version + " has no feature " + r.requires_feature);
                    continue;
                }
                if (is_feature_enabled(*required, theirs, *wanted)) continue;

                // Changed on a copy, so a failure below leaves result as it was. The requirement
                // overrides a feature that the selection has switched off.
                ModSelection candidate = theirs;
                ModFeatureSelection& on = candidate.features[r.requires_feature];
                on.enabled = true;
                on.enabled_set = true;
                std::set<std::string> visiting;
                std::string error;
                if (!apply_feature_requirements(*required, candidate, r.requires_feature, visiting, &error)) {
                    report(id, r, error);
                    continue;
                }
                // `own` and `theirs` may refer into `result`: nothing reads them past this point.
                result[r.package] = std::move(candidate);
                if (implicit) implicit->push_back({r.package, r.requires_feature, id, r.feature});
                changed = true;
            }
        }
    }
    return result;
}

// Works out the whole widened selection on each call. A feature that feature_enabled reports as on
// gives false, so true means that only a requirement switched it on.
bool ModPackageManager::feature_implicitly_enabled(const std::string& id, const std::string& feature) const {
    if (feature_enabled(id, feature)) return false;
    std::vector<ModResolution::ImplicitFeature> implicit;
    effective_selections(&implicit, nullptr, nullptr);
    for (const ModResolution::ImplicitFeature& f : implicit) {
        if (f.package == id && f.feature == feature) return true;
    }
    return false;
}

}  // namespace HalcyneV4
