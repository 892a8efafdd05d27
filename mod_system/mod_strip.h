// Developer-channel features are not offered in this build: they leave a package with everything
// it declares on their behalf.
#pragma once

#include "mod_system/mod_package.h"

namespace HalcyneV4 {

// Removes the developer-channel features and the records they own, keeping the rest in order.
// True while at least one feature is left. Only a record's own feature is tested: a surviving
// feature's requires_feature constraint that names a removed feature stays as it is.
bool strip_developer_features(ModPackage& package);

}  // namespace HalcyneV4
