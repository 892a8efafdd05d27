// Mod packages: "manifest.toml" read as the catalog reads each package version folder.
#include <cstdlib>

#include "mod_system/mod_package_manager.h"
#include "mod_system/mod_strip.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/fuzz_targets.h"

namespace halcyne_fuzz {

int fuzz_mod_manifest(const u8* data, size_t size) {
    // The first part is the manifest; later parts are files of the package folder beside it.
    const std::vector<std::filesystem::path> paths = write_parts(split_parts(data, size));
    HalcyneV4::ModPackage package;
    package.id = "untouched";
    std::string error;
    if (HalcyneV4::ModPackageManager::read_manifest(paths[0], package, &error)) {
        // What the reader accepts, the catalog copies whole.
        const HalcyneV4::ModPackage copy = package;
        if (!(copy == package) || package.features.empty()) std::abort();
        // Then as the scan and the installation strip it: what is left is owned by what is left.
        HalcyneV4::ModPackage stripped = package;
        std::vector<std::string> dangling;
        if (HalcyneV4::strip_developer_features(stripped, &dangling) == stripped.features.empty()) std::abort();
        for (const HalcyneV4::ModOption& o : stripped.options) {
            if (!HalcyneV4::find_feature(stripped, o.feature)) std::abort();
        }
    } else if (package.id != "untouched" || error.empty()) {
        std::abort();  // a refused manifest leaves the caller's package as it was, and says why
    }
    return 0;
}

}  // namespace halcyne_fuzz
