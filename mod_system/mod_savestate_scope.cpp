#include <algorithm>
#include <string>

#include "mod_system/mod_rules.h"
#include "mod_system/mod_runtime_state.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/plugin/plugin_host.h"
#include "runtime/bus/machine_hooks.h"

namespace HalcyneV4 {
namespace {

bool is_digest(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// An isolated package names its own slots by the plan, so the plan must be fixed down to the
// bytes of every resource.
bool verified_plan(const ModResolution& plan) {
    if (!plan.valid || !is_digest(plan.fingerprint)) return false;
    return std::all_of(plan.resources.begin(), plan.resources.end(),
                       [](const ModResolution::Resource& r) { return r.bytes && r.sha256.size() == 64; });
}

}  // namespace

std::string mod_runtime_internal::fixed_immediates_scope(const std::string& base, const int (&selectors)[64]) {
    std::string text = "halcyne/fixed-immediates/v1\n" + base + "\n";
    for (const int selector : selectors) text += std::to_string(static_cast<unsigned>(selector)) + ",";
    return fingerprint_text(text);
}

bool mod_runtime_savestate_scope(std::string& scope, std::string& error) {
    scope.clear();
    error.clear();
    const mod_runtime_internal::RuntimeMods& s = mod_runtime_internal::state();
    // Without a mods folder every state is a plain one; a catalog that could not be read cannot
    // tell whether the states belong to an isolated plan.
    if (!s.initialized) {
        if (s.manager.root.empty()) return true;
        error = "Save-state mod catalog is unavailable";
        return false;
    }
    if (!s.plan_committed) {
        error = "Save-state content plan has not been committed";
        return false;
    }
    const auto& packages = s.committed_plan.packages;
    if (std::any_of(packages.begin(), packages.end(),
                    [](const ModPackage* p) { return p->save_compatibility == "isolated"; })) {
        if (!verified_plan(s.committed_plan)) {
            if (error.empty()) error = "Isolated save states require a verified content plan";
            return false;
        }
        scope = s.committed_plan.fingerprint;
    }
    if (g_psx_mod_immediate_live) {
        int selectors[64];
        for (int j = 0; j < 64; ++j) selectors[j] = psx_mod_immediate_select(j);
        scope = mod_runtime_internal::fixed_immediates_scope(scope, selectors);
    }
    return true;
}

}  // namespace HalcyneV4
