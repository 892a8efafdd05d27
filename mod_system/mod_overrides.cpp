/*
 * Collects the launcher's feature and option overrides in two process-wide lists, filled by the
 * psx_mod_launcher_ functions and emptied together by the clear function. Entries keep call order,
 * and a repeated override is appended, not merged.
 */
#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/mod_launcher.h"

namespace HalcyneV4::mod_runtime_internal {

// Built on first use, so it is ready even for calls made during static initialization.
std::vector<LauncherFeatureOverride>& launcher_feature_overrides() {
    static std::vector<LauncherFeatureOverride> list;
    return list;
}

std::vector<LauncherOptionOverride>& launcher_option_overrides() {
    static std::vector<LauncherOptionOverride> list;
    return list;
}

}  // namespace HalcyneV4::mod_runtime_internal

namespace {
bool named(const char* s) { return s && *s; }
}  // namespace

int psx_mod_launcher_override_feature(const char* package, const char* feature, int on) {
    if (!named(package) || !named(feature)) return 0;
    HalcyneV4::mod_runtime_internal::launcher_feature_overrides().push_back({package, feature, on != 0});
    return 1;
}

// Unlike the ids, `value` may be empty; only null is refused. Whether the option exists is not
// checked here.
int psx_mod_launcher_override_option(const char* package, const char* feature, const char* option,
                                     const char* value) {
    if (!named(package) || !named(feature) || !named(option) || !value) return 0;
    HalcyneV4::mod_runtime_internal::launcher_option_overrides().push_back({package, feature, option, value});
    return 1;
}

void psx_mod_launcher_override_clear() {
    HalcyneV4::mod_runtime_internal::launcher_feature_overrides().clear();
    HalcyneV4::mod_runtime_internal::launcher_option_overrides().clear();
}
