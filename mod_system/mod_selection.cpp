/*
 * Works out what a mod selection means for a package and applies the package's own constraints to
 * it. The free functions take a package and a selection; the ModPackageManager methods at the end
 * find both by id and pass them on. find_selected picks the version, is_feature_enabled and
 * effective_option_value read the selection with the manifest defaults behind it, and the
 * constraint checks on a selection build on those two. Two functions write to the selection they
 * are given: cascade_unsatisfied_feature_requirements switches features off,
 * apply_feature_requirements switches them on.
 */
#include "mod_system/mod_selection.h"

#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_rules.h"

namespace HalcyneV4 {

namespace {

// Used for an id that has no entry in the selections map. Being a const lvalue, like the map's
// element in a const method, it lets the conditional expressions below bind a reference to either
// one without copying a selection.
const ModSelection k_no_selection;

}  // namespace

// The pointer leads into package.features, so it is valid only while the package lives and its
// list is not changed. The option, resource and package lookups below lend out pointers in the
// same way.
const ModFeature* find_feature(const ModPackage& package, const std::string& feature) {
    for (const ModFeature& f : package.features) {
        if (f.id == feature) return &f;
    }
    return nullptr;
}

const ModOption* find_option(const ModPackage& package, const std::string& feature, const std::string& option) {
    for (const ModOption& o : package.options) {
        if (o.feature == feature && o.id == option) return &o;
    }
    return nullptr;
}

const ModResource* find_resource(const ModPackage& package, const std::string& feature, const std::string& resource) {
    for (const ModResource& r : package.resources) {
        if (r.feature == feature && r.id == resource) return &r;
    }
    return nullptr;
}

const ModPackage* find_selected(const ModCatalog& catalog, const std::string& id, const ModSelection& selection) {
    const auto versions = catalog.find(id);
    if (versions == catalog.end() || versions->second.empty()) return nullptr;
    if (!selection.version.empty()) {
        const auto exact = versions->second.find(selection.version);
        return exact == versions->second.end() ? nullptr : &exact->second;
    }
    // Highest by semantic order; among equal ones the first in text order.
    const ModPackage* best = nullptr;
    // Map keys come in text order, so 1.10.0 is visited before 1.2.0 and stays best because 1.2.0
    // compares lower. Taking the last key instead would pick 1.2.0.
    for (const auto& [version, package] : versions->second) {
        if (!best || compare_semver(version, best->version) > 0) best = &package;
    }
    return best;
}

bool is_feature_enabled(const ModPackage&, const ModSelection& selection, const ModFeature& feature) {
    if (feature.implicit_legacy) return selection.enabled;
    const auto entry = selection.features.find(feature.id);
    // Without the enabled_set test, an entry created just to store a value would read as switched
    // off, since enabled starts as false.
    if (entry != selection.features.end() && entry->second.enabled_set) return entry->second.enabled;
    return feature.default_enabled;
}

bool has_enabled_feature(const ModPackage& package, const ModSelection& selection) {
    for (const ModFeature& f : package.features) {
        if (is_feature_enabled(package, selection, f)) return true;
    }
    return false;
}

std::string effective_option_value(const ModPackage& package, const ModSelection& selection,
                                   const std::string& feature, const std::string& option) {
    if (const ModFeature* f = find_feature(package, feature)) {
        // A legacy feature keeps its values in the selection itself, so an entry for it under
        // selection.features is not consulted. A feature id that the package does not have skips
        // both stores and goes on to the option's default.
        if (f->implicit_legacy) {
            const auto stored = selection.values.find(option);
            if (stored != selection.values.end()) return stored->second;
        } else if (const auto entry = selection.features.find(feature); entry != selection.features.end()) {
            const auto stored = entry->second.values.find(option);
            if (stored != entry->second.values.end()) return stored->second;
        }
    }
    const ModOption* o = find_option(package, feature, option);
    return o ? o->default_value : std::string();
}

bool conditions_match(const ModPackage& package, const ModSelection& selection, const std::string& feature,
                      const ModConditions& conditions) {
    // Values are compared as exact text, so a stored 02 does not meet a condition of 2. An empty
    // list of conditions matches.
    for (const auto& [option, value] : conditions) {
        if (effective_option_value(package, selection, feature, option) != value) return false;
    }
    return true;
}

bool constraint_satisfied(const ModPackage& package, const ModConstraint& constraint,
                          const std::function<std::string(const std::string&)>& lookup, std::string* error) {
    if (constraint.kind != ModConstraintKind::ordered_integer) return false;
    const auto name = [&](const std::string& option) {
        const ModOption* o = find_option(package, constraint.feature, option);
        return o ? o->label : option;
    };
    // Comparing neighbours is enough, because the order carries over: 1, 5, 4 passes at 1 and 5
    // and fails at 5 and 4. Starting at index 1 means that a list with fewer than two options has
    // no pair and holds without a lookup.
    for (std::size_t i = 1; i < constraint.options.size(); ++i) {
        const std::string& a = constraint.options[i - 1];
        const std::string& b = constraint.options[i];
        std::int64_t va = 0;
        std::int64_t vb = 0;
        // The test stops at the first value that does not parse, so b is not looked up when a has
        // already failed.
        if (!parse_canonical_int64(lookup(a), va) || !parse_canonical_int64(lookup(b), vb)) {
            if (error) *error = "constraint references a non-integer value";
            return false;
        }
        const bool nondecreasing = constraint.direction == ModOrderDirection::nondecreasing;
        // Only a strict breach fails, so equal neighbours pass in both directions. The values are
        // compared and not subtracted, which keeps the int64 limits free of overflow.
        if (nondecreasing ? va > vb : va < vb) {
            if (error) {
                *error = name(a) + (nondecreasing ? " must be less than or equal to " : " must be greater than or equal to ") +
                         name(b);
            }
            return false;
        }
    }
    return true;
}

bool runtime_constraint_satisfied(const ModPackage& package, const ModSelection& selection,
                                  const ModConstraint& constraint, std::string* error) {
    const ModFeature* own = find_feature(package, constraint.feature);
    // A constraint whose feature is not in the package holds as well. The return comes before the
    // switch, so even an unsupported kind passes while its feature is off.
    if (!own || !is_feature_enabled(package, selection, *own)) return true;
    switch (constraint.kind) {
    case ModConstraintKind::ordered_integer:
        return constraint_satisfied(
            package, constraint,
            [&](const std::string& option) {
                return effective_option_value(package, selection, constraint.feature, option);
            },
            error);
    case ModConstraintKind::requires_feature: {
        const ModFeature* required = find_feature(package, constraint.requires_feature);
        const std::string shown = required && !required->name.empty() ? required->name : constraint.requires_feature;
        // The enabled test has to come before the value test, because effective_option_value also
        // returns the values of a feature that is off.
        if (!required || !is_feature_enabled(package, selection, *required)) {
            if (error) *error = "requires " + shown + " to be enabled";
            return false;
        }
        if (constraint.requires_option.empty()) return true;
        const std::string value =
            effective_option_value(package, selection, constraint.requires_feature, constraint.requires_option);
        if (value == constraint.requires_value) return true;
        if (error) {
            const ModOption* o = find_option(package, constraint.requires_feature, constraint.requires_option);
            const std::string option = o && !o->label.empty() ? o->label : constraint.requires_option;
            *error = "requires " + shown + " " + option + " = " + constraint.requires_value;
        }
        return false;
    }
    }
    // Reached only by a kind outside the cases above, since each of them returns.
    if (error) *error = "unsupported constraint kind";
    return false;
}

bool package_constraints_satisfied(const ModPackage& package, const ModSelection& selection,
                                   std::string& failed_feature, std::string& message) {
    for (const ModConstraint& c : package.constraints) {
        std::string error;
        if (!runtime_constraint_satisfied(package, selection, c, &error)) {
            // Both outputs are written on failure only; after a true result they still hold what
            // the caller put there.
            failed_feature = c.feature;
            message = std::move(error);
            return false;
        }
    }
    return true;
}

void cascade_unsatisfied_feature_requirements(const ModPackage& package, ModSelection& selection) {
    // Features are only switched off, so the passes end.
    for (bool changed = true; changed;) {
        changed = false;
        for (const ModConstraint& c : package.constraints) {
            if (c.kind != ModConstraintKind::requires_feature) continue;
            const ModFeature* f = find_feature(package, c.feature);
            // A legacy feature is switched by selection.enabled, not by a feature entry. Writing
            // an entry would leave it on, and the loop would set changed on every pass and never
            // end.
            if (!f || f->implicit_legacy) continue;
            // One pass may not be enough. With x needing y, y needing z, and z off, the first pass
            // finds x satisfied and then switches y off, the second switches x off, and the third
            // changes nothing and ends the loop.
            if (is_feature_enabled(package, selection, *f) && !runtime_constraint_satisfied(package, selection, c)) {
                ModFeatureSelection& entry = selection.features[c.feature];
                entry.enabled = false;
                // Needed along with enabled: a feature that is on by default and has no explicit
                // choice would otherwise stay on and be found failing again on each pass.
                entry.enabled_set = true;
                changed = true;
            }
        }
    }
}

bool apply_feature_requirements(const ModPackage& package, ModSelection& selection, const std::string& feature,
                                std::set<std::string>& in_progress, std::string* error) {
    // With x needing y, y needing z and z needing y, the nested call for y finds it in the set and
    // returns. It returns without erasing, because the entry belongs to the outer call for y.
    if (!in_progress.insert(feature).second) return true;  // a requirement cycle ends here
    for (const ModConstraint& c : package.constraints) {
        if (c.kind != ModConstraintKind::requires_feature || c.feature != feature) continue;
        const ModFeature* required = find_feature(package, c.requires_feature);
        if (!required || required->implicit_legacy) {
            if (error) *error = feature + ": has an invalid feature requirement";
            in_progress.erase(feature);
            return false;
        }
        ModFeatureSelection& entry = selection.features[required->id];
        entry.enabled = true;
        entry.enabled_set = true;
        // The required value replaces a stored one. If two constraints ask for different values of
        // the same option, the one applied last stays.
        if (!c.requires_option.empty()) entry.values[c.requires_option] = c.requires_value;
        if (!apply_feature_requirements(package, selection, required->id, in_progress, error)) {
            // Every exit after the insert takes the feature out again. An id left behind would
            // make a later call with the same set take it for a cycle and skip its requirements.
            in_progress.erase(feature);
            return false;
        }
    }
    in_progress.erase(feature);
    return true;
}

const ModPackage* ModPackageManager::selected_package(const std::string& id) const {
    const auto s = selections.find(id);
    return find_selected(catalog, id, s == selections.end() ? k_no_selection : s->second);
}

const ModFeature* ModPackageManager::selected_feature(const std::string& id, const std::string& feature) const {
    const ModPackage* package = selected_package(id);
    return package ? find_feature(*package, feature) : nullptr;
}

bool ModPackageManager::feature_enabled(const std::string& id, const std::string& feature) const {
    const ModPackage* package = selected_package(id);
    const ModFeature* f = package ? find_feature(*package, feature) : nullptr;
    // Also reached when the chosen version is not installed, so no feature counts as enabled then,
    // even if the selection's own switch is on.
    if (!f) return false;
    const auto s = selections.find(id);
    return is_feature_enabled(*package, s == selections.end() ? k_no_selection : s->second, *f);
}

std::string ModPackageManager::feature_option_value(const std::string& id, const std::string& feature,
                                                    const std::string& option) const {
    const ModPackage* package = selected_package(id);
    // A package that cannot be resolved gives the same empty string as an unknown option, so the
    // result alone does not tell the two apart.
    if (!package) return {};
    const auto s = selections.find(id);
    return effective_option_value(*package, s == selections.end() ? k_no_selection : s->second, feature, option);
}

std::string ModPackageManager::feature_option_value(const ModResolution& plan, const std::string& id,
                                                    const std::string& feature, const std::string& option) const {
    const ModPackage* package = selected_package(id);
    if (!package) return {};
    const auto s = plan.selections.find(id);
    return effective_option_value(*package, s == plan.selections.end() ? k_no_selection : s->second, feature,
                                  option);
}

bool ModPackageManager::quick_visible(const std::string& id, const std::string& feature) const {
    // The stored choice is read before the package is looked up, so it also answers for a package
    // that is not in the catalog. The key is the package id and the feature id joined by a slash.
    const auto stored = quick_mods.find(id + "/" + feature);
    if (stored != quick_mods.end()) return stored->second;
    const ModFeature* f = selected_feature(id, feature);
    return f && f->quick;
}

}  // namespace HalcyneV4
