// Test helpers for the plugin host: a registry kept apart per test, a committed plan built by
// hand, and the guest program whose functions the plugins hook.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mod_system/mod_runtime_state.h"
#include "runtime/core/test/interp_test_util.h"
#include "runtime/plugin/plugin_host.h"
#include "runtime/plugin/plugin_host_internal.h"
#include "runtime/plugin/plugin_registry.h"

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

class PluginHostTest : public ::testing::Test {
protected:
    PluginHostScope host_;
};

// The interpreter's machine with the guest program of runtime/plugin/guest/hooks.c loaded as
// code written at run time, so that every instruction of it is interpreted.
class PluginGuestTest : public interp_test::InterpTest {
protected:
    void SetUp() override {
        interp_test::InterpTest::SetUp();
        ASSERT_TRUE(interp_test::read_exe(HALCYNE_GUEST_PLUGIN_HOOKS_EXE, &exe_));
        stop_ = interp_test::load_exe(cpu, exe_);
        ASSERT_NE(stop_, 0u);
        host_ = std::make_unique<PluginHostScope>();
    }
    void TearDown() override {
        host_.reset();
        interp_test::InterpTest::TearDown();
    }

    static u32 symbol(const char* name) {
        const u32 a = interp_test::elf_symbol(HALCYNE_GUEST_PLUGIN_HOOKS_ELF, name);
        EXPECT_NE(a, 0u) << name;
        return a;
    }
    // Calls a guest driver with one argument and returns its result.
    u32 call(const char* driver, u32 argument) {
        cpu.gpr[4] = argument;
        cpu.gpr[31] = stop_;
        psx_dispatch_call(&cpu, symbol(driver), stop_);
        return cpu.gpr[2];
    }

    interp_test::ExeImage exe_;
    u32 stop_ = 0;
    std::unique_ptr<PluginHostScope> host_;
};

}  // namespace plugin_test
