// Two steps of plan resolution that have rules of their own: a package's [[patch]] entries turned
// into guarded writes, and the passes that merge duplicate contributions and report conflicting
// ones.
#pragma once

#include <string>
#include <vector>

#include "mod_system/mod_package.h"
#include "mod_system/mod_resolution.h"
#include "mod_system/mod_selection.h"

namespace HalcyneV4 {

// The feature exists, is on under the selection and the record's conditions hold.
bool mod_feature_takes_part(const ModPackage& package, const ModSelection& selection, const std::string& feature,
                            const ModConditions& conditions);

// Appends the writes of the package's selected patches, by ascending `order`; option values that
// cannot be encoded are reported in `errors` and their patch left out.
void append_patch_writes(const ModPackage& package, const ModSelection& selection,
                         std::vector<ModResolution::Write>& writes, std::vector<std::string>& errors);

// The plugin, write and overlay passes, in this order: exact duplicates merged, the later of
// two conflicting contributions left out and reported (diagnostic and error text).
void filter_plan_contributions(ModResolution& plan);

}  // namespace HalcyneV4
