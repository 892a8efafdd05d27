// The two extension points through which native code adds to the mod system: built-in resolvers
// (a package's `resolver` = "builtin:" + id computes its writes) and media preparers (a
// package's `prepare` id makes its resources from the user's own files). Both registries are
// filled during static initialisation, before any lookup, and have no lock.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mod_system/mod_package.h"
#include "mod_system/mod_resolution.h"
#include "mod_system/mod_selection.h"

namespace HalcyneV4 {

// What resolution hands a built-in resolver besides its own package.
struct ModBuiltinResolverContext {
    const std::map<std::string, const ModPackage*>* active_packages = nullptr;
    const std::map<std::string, ModSelection>* selections = nullptr;
};

// Appends the package's writes and any error texts; true on success.
using ModBuiltinResolver =
    std::function<bool(const ModPackage& package, const ModSelection& selection, const ModBuiltinResolverContext& context,
                       std::vector<ModResolution::Write>& writes, std::vector<std::string>& errors)>;

// (fraction, status text) -> false to cancel. The fraction is -1.0 when none is known.
using ModProgressCallback = std::function<bool(double fraction, const std::string& status)>;

// One feature's preparation: what the provider may read and where it may write.
struct ModPrepareContext {
    const ModPackage& package;
    std::string feature;
    std::filesystem::path source_disc;
    std::filesystem::path imports_dir;
    std::filesystem::path base_dir;  // the folder above the mods root
    std::map<std::string, std::filesystem::path> inputs;  // input resource id -> the user's file
    ModProgressCallback progress;
};

// Fills `outputs` (resource id -> produced file) or `error`; true on success.
using ModMediaPreparer = std::function<bool(const ModPrepareContext& context,
                                            std::map<std::string, std::filesystem::path>& outputs, std::string& error)>;

// False for an invalid id, an empty callback or an id already taken (the first one stays).
bool mod_register_builtin_resolver(const std::string& id, ModBuiltinResolver resolver);
void mod_clear_builtin_resolvers_for_tests();
// Null when no resolver has that id.
const ModBuiltinResolver* mod_find_builtin_resolver(const std::string& id);

// Only `primary` must be set; `secondary` runs instead when the caller asks for it.
bool mod_register_media_preparer(const std::string& id, ModMediaPreparer primary, ModMediaPreparer secondary = {});

}  // namespace HalcyneV4
