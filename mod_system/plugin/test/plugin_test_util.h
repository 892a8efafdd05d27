// Test helpers for the plugin host: the host's state kept apart per test (plugin_host_scope.h) and
// the guest program whose functions the plugins hook.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mod_system/plugin/test/plugin_host_scope.h"
#include "runtime/cpu/test/interp_test_util.h"

namespace plugin_test {

class PluginHostTest : public ::testing::Test {
protected:
    PluginHostScope host_;
};

// The interpreter's machine with the guest program of mod_system/plugin/guest/hooks.c loaded as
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
