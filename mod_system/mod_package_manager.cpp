/*
 * Stores the root folder only; the catalog stays empty until scanned.
 */
#include "mod_system/mod_package_manager.h"

#include <utility>

namespace HalcyneV4 {

ModPackageManager::ModPackageManager(std::filesystem::path root) : root(std::move(root)) {}

}  // namespace HalcyneV4
