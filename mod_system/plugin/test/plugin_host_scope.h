// The plugin host's state kept apart per test: a registry of the test's own and a committed plan
// built by hand.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "mod_system/mod_runtime_state.h"
#include "mod_system/plugin/plugin_host.h"
#include "mod_system/plugin/plugin_host_internal.h"
#include "mod_system/plugin/plugin_registry.h"

namespace plugin_test {

using HalcyneV4::ModResolution;
using HalcyneV4::mod_runtime_internal::state;

inline ModResolution::Plugin plan_plugin(const std::string& id, bool host_output = false) {
    ModResolution::Plugin p;
    p.id = id;
    p.package = id + "-package";
    p.feature = "main";
    p.host_output = host_output;
    return p;
}

// The plugin host and the runtime state as a fresh program has them; the registry of the
// program (its static registrars) is put back afterwards.
class PluginHostScope {
public:
    PluginHostScope() : saved_(HalcyneV4::registered_plugins()) {
        HalcyneV4::mod_clear_plugins_for_tests();
        reset();
    }
    ~PluginHostScope() {
        reset();
        HalcyneV4::registered_plugins() = saved_;
    }
    PluginHostScope(const PluginHostScope&) = delete;
    PluginHostScope& operator=(const PluginHostScope&) = delete;

    // A valid committed plan naming these plugins, in this order.
    static void commit(std::vector<ModResolution::Plugin> plugins) {
        auto& s = state();
        s.initialized = true;
        s.committed_plan = ModResolution{};
        s.committed_plan.valid = true;
        s.committed_plan.plugins = std::move(plugins);
    }

private:
    static void reset() {
        HalcyneV4::plugin_host::reset_for_tests();
        auto& s = state();
        s.initialized = false;
        s.committed_plan = ModResolution{};
        s.netplay_plan_active = false;
        s.activating = false;
        s.last_error.clear();
    }
    std::map<std::string, HalcyneV4::RegisteredPlugin> saved_;
};

}  // namespace plugin_test
