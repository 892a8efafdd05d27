// The VR benchmarks' plugin switch: the committed plan holds the bundled VR package's plugin, or
// nothing, and the plugin host activates what the plan holds.
#pragma once

#include "game/vr_diagnostic.h"
#include "mod_system/mod_runtime_state.h"
#include "mod_system/plugin/plugin_host.h"

namespace bench {

inline void activate_vr_plugin(bool on) {
    using namespace HalcyneV4;
    mod_runtime_internal::RuntimeMods& s = mod_runtime_internal::state();
    s.initialized = on;
    s.committed_plan = ModResolution{};
    s.committed_plan.valid = on;
    if (on) {
        ModResolution::Plugin plugin;
        plugin.id = k_vr_diagnostic_plugin_id;
        plugin.package = "osrv.feature.vr";
        plugin.feature = "vr";
        s.committed_plan.plugins.push_back(plugin);
    }
    mod_runtime_activate_plugins();
}

}  // namespace bench
