// The user's selection records and the read-only rules over them: which version of a package is
// in use, whether a feature is on, what value an option has, whether conditions hold; and the
// package's own constraints checked and cascaded on a selection. Nothing here throws.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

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


using ModCatalog = std::map<std::string, std::map<std::string, ModPackage>>;  // id -> version -> package

// First match in list order, or null.
const ModFeature* find_feature(const ModPackage& package, const std::string& feature);
const ModOption* find_option(const ModPackage& package, const std::string& feature, const std::string& option);
const ModResource* find_resource(const ModPackage& package, const std::string& feature, const std::string& resource);

// The version the selection points at: exactly its `version` when one is chosen (null when that
// one is not installed), else the highest installed version.
const ModPackage* find_selected(const ModCatalog& catalog, const std::string& id, const ModSelection& selection);

// The legacy feature follows the selection's own switch; any other feature its explicit choice,
// else its manifest default.
bool is_feature_enabled(const ModPackage& package, const ModSelection& selection, const ModFeature& feature);
bool has_enabled_feature(const ModPackage& package, const ModSelection& selection);
// The stored value (unvalidated), else the option's default, else "".
std::string effective_option_value(const ModPackage& package, const ModSelection& selection,
                                   const std::string& feature, const std::string& option);
bool conditions_match(const ModPackage& package, const ModSelection& selection, const std::string& feature,
                      const ModConditions& conditions);

// An ordered_integer constraint over values given by `lookup`; false without a message for any
// other kind.
bool constraint_satisfied(const ModPackage& package, const ModConstraint& constraint,
                          const std::function<std::string(const std::string&)>& lookup, std::string* error = nullptr);
// A constraint binds only while its own feature is enabled.
bool runtime_constraint_satisfied(const ModPackage& package, const ModSelection& selection,
                                  const ModConstraint& constraint, std::string* error = nullptr);
// The first violated constraint, in manifest order: its feature and message.
bool package_constraints_satisfied(const ModPackage& package, const ModSelection& selection,
                                   std::string& failed_feature, std::string& message);
// Switches off, until nothing changes, every enabled feature whose requires_feature constraint
// fails.
void cascade_unsatisfied_feature_requirements(const ModPackage& package, ModSelection& selection);
// Switches on what `feature` requires, recursively; `in_progress` holds the chain being expanded
// and is restored. Changes made before a failure stay in `selection`.
bool apply_feature_requirements(const ModPackage& package, ModSelection& selection, const std::string& feature,
                                std::set<std::string>& in_progress, std::string* error = nullptr);

}  // namespace HalcyneV4
