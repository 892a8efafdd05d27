// PLACEHOLDER plan commit until plan resolution and installation exist: the empty plan is
// installed, so the save-state scope of a launch without mods is established. The real commit
// replaces this file.
#include "mod_system/mod_runtime_state.h"
#include "runtime/session/launch_services.h"

namespace HalcyneV4 {

bool mod_runtime_commit(const std::filesystem::path&, std::string&, int) {
    mod_runtime_internal::RuntimeMods& s = mod_runtime_internal::state();
    if (!s.initialized) return true;
    s.committed_plan = ModResolution{};
    s.plan_committed = true;
    return true;
}

}  // namespace HalcyneV4
