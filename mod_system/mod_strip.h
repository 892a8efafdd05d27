// Developer-channel features are not offered in this build: they leave a package with everything
// it declares on their behalf.
#pragma once

#include <string>
#include <vector>

#include "mod_system/mod_package.h"

namespace HalcyneV4 {

// Removes the developer-channel features and the records they own, keeping the rest in order.
// True while at least one feature is left. A surviving feature's requires_feature constraint that
// names a removed feature stays, and can never hold: such features are appended once each to
// `*dangling` (when given) so the caller can report them.
bool strip_developer_features(ModPackage& package, std::vector<std::string>* dangling = nullptr);

}  // namespace HalcyneV4
