// A plugin hooked at a game function that generated code runs: the generated function asks the
// plugin host at its entry, and a hook that finishes the function skips its whole body.
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "mod_system/plugin/test/plugin_test_util.h"

namespace {

using plugin_test::plan_plugin;
using plugin_test::PluginHostScope;

constexpr u32 k_node_transform = 0x80013B40u;

// The hook lambdas capture nothing, so they leave the addresses they are called with here; SetUp
// empties the list so that no test sees another's entries.
std::vector<u32> g_entries;

class PluginGeneratedTest : public game_test::GameTest {
protected:
    void SetUp() override {
        game_test::GameTest::SetUp();
        use_text();
        host_ = std::make_unique<PluginHostScope>();
        g_entries.clear();
    }
    void TearDown() override {
        // The plugin host scope ends before the base fixture is torn down, the reverse of the
        // order in SetUp.
        host_.reset();
        game_test::GameTest::TearDown();
    }
    std::unique_ptr<PluginHostScope> host_;
};

TEST_F(PluginGeneratedTest, FinishingEntryHookSkipsTheGeneratedFunction) {
    // Registering alone runs nothing: the hook becomes active only once a plan that names
    // "skip-node" is committed and activated.
    ASSERT_EQ(psx_mod_register_function_entry_plugin("skip-node", k_node_transform, [](CPUState* c, u32 address) {
                  g_entries.push_back(address);
                  c->gpr[2] = 0x1234u;
                  psx_mod_finish_function(c);
              }),
              1);
    PluginHostScope::commit({plan_plugin("skip-node")});
    mod_runtime_activate_plugins();
    fresh(nullptr);
    // Copied after fresh() and right before the run, so the comparison at the end sees only what
    // the run itself wrote.
    const std::vector<u8> before(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
    const game_test::Snapshot g = run(true, k_node_transform);
    EXPECT_EQ(g_entries, std::vector<u32>{k_node_transform});
    EXPECT_EQ(g_psx_last_fn_entry, k_node_transform) << "the generated function ran up to its entry hook";
    EXPECT_EQ(g.cpu.gpr[2], 0x1234u);
    // Register 29 is the stack pointer; a body that opened a frame would have lowered it.
    EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u) << "no frame was opened";
    EXPECT_TRUE(g.ram == before) << "nothing of the body ran";
}

TEST_F(PluginGeneratedTest, HookOutsideThePlanIsNotAsked) {
    ASSERT_EQ(psx_mod_register_function_filter_plugin("not-in-plan", k_node_transform, [](CPUState*, u32 address) {
                  g_entries.push_back(address);
                  return 1;
              }),
              1);
    PluginHostScope::commit({});
    mod_runtime_activate_plugins();
    // With no plugin in the plan the machine's slot stays null, and the direct call below also
    // returns 0 without reaching the registered filter.
    EXPECT_EQ(g_psx_mod_hooks.function_entry, nullptr);
    fresh(nullptr);
    EXPECT_EQ(psx_mod_function_entry(&cpu, k_node_transform), 0);
    EXPECT_TRUE(g_entries.empty());
}

}  // namespace
