/*
 * Runs plugin activation against small made-up plans and checks the tables, counters, machine
 * slots and error text it leaves behind. A test registers its callbacks first, commits a plan
 * naming some of the plugins, activates, and then reads the host's state. Registration alone puts
 * no plan plugin's hook into a table; that takes a usable plan and an activation. Entry hooks
 * write letters to a shared log, which shows the order of the calls, while other callbacks count
 * in statics because their lambdas capture nothing.
 */
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "mod_system/plugin/test/plugin_test_util.h"
#include "runtime/devices/spu.h"

namespace {

using namespace HalcyneV4;
using plugin_test::plan_plugin;
using plugin_test::PluginHostScope;
using plugin_test::state;

std::string g_log;

void entry_a(CPUState*, u32) { g_log += "a"; }
void entry_b(CPUState*, u32) { g_log += "b"; }
int filter_c(CPUState*, u32) {
    g_log += "c";
    return 0;
}
// Only armed and never called here: the override tests look at registration, not at execution.
int handled(CPUState*) { return 1; }
void pcm_add_one(i16* s, u32 frames) {
    // A frame is two samples, so 2 frames touch 4 values.
    for (u32 i = 0; i < frames * 2; ++i) ++s[i];
}

class PluginActivationTest : public plugin_test::PluginHostTest {
protected:
    void SetUp() override { g_log.clear(); }
};

TEST_F(PluginActivationTest, WithoutAUsablePlanOnlyTheResetsRun) {
    static int resets = 0, activations = 0;
    // Statics keep their values when the test is repeated in one process, so they are set to zero
    // on each run.
    resets = activations = 0;
    ASSERT_EQ(psx_mod_register_session_reset_plugin("p", [] { ++resets; }), 1);
    ASSERT_EQ(psx_mod_register_activation_plugin("p", [] { ++activations; }), 1);
    ASSERT_EQ(psx_mod_register_function_entry_plugin("p", 0x80013B40u, entry_a), 1);
    ASSERT_EQ(psx_mod_set_function_replacement(0x80010000u, [](CPUState*, u32) { return 1; }), 1);
    mod_runtime_activate_plugins();  // not initialised
    PluginHostScope::commit({plan_plugin("p")});
    // The first activation stopped for want of initialisation; this one has a plan and stops
    // because it is not valid.
    state().committed_plan.valid = false;
    mod_runtime_activate_plugins();
    // One reset for each activation, although both returned early.
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(mod_runtime_activation_error(), nullptr);
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 0u);
    EXPECT_EQ(g_psx_mod_hooks.try_function_replacement, nullptr) << "replacements cleared";
    EXPECT_EQ(g_psx_mod_hooks.function_entry, nullptr);
}

TEST_F(PluginActivationTest, TablesInPlanOrderWithHooksAddedDuringActivation) {
    // The ids sort the opposite way to the plan, so tables ordered by plugin name would fail the
    // checks below.
    ASSERT_EQ(psx_mod_register_function_entry_plugin("zz-first", 0x80013B40u, entry_a), 1);
    ASSERT_EQ(psx_mod_register_function_filter_plugin("zz-first", 0x80018B48u, filter_c), 1);
    ASSERT_EQ(psx_mod_register_activation_plugin("aa-second", [] {
                  // Registered from the activation callback: in this activation's tables.
                  psx_mod_register_function_entry_plugin("aa-second", 0xA0013B40u, entry_b);
              }),
              1);
    ASSERT_EQ(psx_mod_register_instruction_plugin("aa-second", 0x80010000u, 0, [](CPUState*, u32) {}), 1);
    ASSERT_EQ(psx_mod_register_guest_function_plugin("aa-second", 0x8F000000u, entry_b), 1);
    // Shares the address of the first hook; if it were gathered, there would be a fourth entry and
    // a second "b" in the log.
    ASSERT_EQ(psx_mod_register_function_entry_plugin("not-in-plan", 0x80013B40u, entry_b), 1);
    PluginHostScope::commit({plan_plugin("zz-first"), plan_plugin("aa-second")});
    mod_runtime_activate_plugins();
    ASSERT_EQ(mod_runtime_activation_error(), nullptr);

    const auto& entries = plugin_host::active_function_entry_hooks();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].address, 0x00013B40u);
    EXPECT_EQ(entries[0].owner, &state().committed_plan.plugins[0]);
    // Registered as 0xA0013B40 and masked to the same address as the first entry, so only the
    // stable sort keeps it in second place.
    EXPECT_EQ(entries[1].address, 0x00013B40u);
    EXPECT_EQ(entries[1].owner, &state().committed_plan.plugins[1]);
    EXPECT_EQ(entries[2].address, 0x00018B48u);
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 3u);
    EXPECT_EQ(g_psx_mod_guest_functions, 1u);
    EXPECT_EQ(g_psx_mod_instruction_hooks, 1u);
    EXPECT_NE(g_psx_mod_hooks.function_entry, nullptr);
    EXPECT_NE(g_psx_mod_hooks.dispatch_guest_function, nullptr);
    EXPECT_NE(g_psx_mod_hooks.instruction, nullptr);

    CPUState cpu{};
    // Register 31 holds the return address on MIPS.
    cpu.gpr[31] = 0x80001000u;
    EXPECT_EQ(psx_mod_function_entry(&cpu, 0x80013B40u), 0);
    // No "c", since that filter sits at 0x80018B48, another function.
    EXPECT_EQ(g_log, "ab") << "plan order at one function";
    EXPECT_EQ(psx_mod_function_entry_has_hook(0x00018B48u), 1);
    // One instruction past the hooked address, so the lookup has to match exactly.
    EXPECT_EQ(psx_mod_function_entry_has_hook(0x00018B4Cu), 0);

    clear_function_entry_hooks();
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 0u);
    EXPECT_EQ(g_psx_mod_hooks.function_entry, nullptr);
    EXPECT_EQ(g_psx_mod_hooks.instruction, nullptr);
    EXPECT_EQ(g_psx_mod_hooks.entry_context_save, nullptr) << "no plugin code left to run";
}

TEST_F(PluginActivationTest, TheLastTablesStandUntilTheCallbacksHaveRun) {
    // Starts at a value that neither activation can produce, so a callback that never ran would
    // show.
    static u32 seen = 99;
    ASSERT_EQ(psx_mod_register_function_entry_plugin("again", 0x80013B40u, entry_a), 1);
    ASSERT_EQ(psx_mod_register_activation_plugin("again", [] { seen = g_psx_mod_function_entry_hooks; }), 1);
    PluginHostScope::commit({plan_plugin("again")});
    mod_runtime_activate_plugins();
    EXPECT_EQ(seen, 0u) << "nothing built before the first activation";
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 1u);
    // The same plan started again: its tables are rebuilt only after the callbacks.
    mod_runtime_activate_plugins();
    // The callback still sees the one hook of the first activation, because the tables are cleared
    // after it returns.
    EXPECT_EQ(seen, 1u);
    // Still 1 and not 2, because the old table is emptied before the new one is built.
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 1u);
    ASSERT_EQ(plugin_host::active_function_entry_hooks().size(), 1u);
    EXPECT_EQ(plugin_host::active_function_entry_hooks()[0].owner, &state().committed_plan.plugins[0]);
}

TEST_F(PluginActivationTest, OverrideConflictAbortsBeforeAnyCallback) {
    static int activations = 0;
    activations = 0;
    ASSERT_EQ(psx_mod_register_activation_plugin("one", [] { ++activations; }), 1);
    ASSERT_EQ(psx_mod_register_function_override("one:f", 0x80010000u, handled, nullptr, 0, 0), 1);
    // The same physical address as one:f through another mirror, so the two conflict only when
    // both plugins are in the plan.
    ASSERT_EQ(psx_mod_register_function_override("two:g", 0xA0010000u, handled, nullptr, 0, 0), 1);
    ASSERT_EQ(psx_mod_register_function_override("absent:h", 0x80020000u, handled, nullptr, 0, 0), 1);
    PluginHostScope::commit({plan_plugin("one")});
    mod_runtime_activate_plugins();
    EXPECT_EQ(mod_runtime_activation_error(), nullptr);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(func_override_count(), 1) << "the absent plugin's override stays unarmed";
    EXPECT_NE(g_psx_func_override_hook, nullptr);

    PluginHostScope::commit({plan_plugin("one"), plan_plugin("two")});
    mod_runtime_activate_plugins();
    ASSERT_NE(mod_runtime_activation_error(), nullptr);
    EXPECT_STREQ(mod_runtime_activation_error(), "Cannot arm function override two:g (registration error 3)");
    EXPECT_EQ(state().last_error, "Cannot arm function override two:g (registration error 3)");
    EXPECT_FALSE(state().committed_plan.valid);
    // The count is still that of the first activation, as arming failed before the callbacks.
    EXPECT_EQ(activations, 1) << "no callback ran";
    EXPECT_EQ(func_override_count(), 0);
    // This includes one:f, which had been armed before two:g failed and was rolled back.
    for (const auto& r : plugin_host::function_override_plugins()) EXPECT_FALSE(r.armed);
    // Installing again with nothing armed takes the hook out.
    func_override_install();
    EXPECT_EQ(g_psx_func_override_hook, nullptr);

    // The failed activation marked the plan invalid, so it has to be made valid by hand to get as
    // far as arming.
    state().committed_plan.valid = true;
    state().netplay_plan_active = true;
    mod_runtime_activate_plugins();
    // Under netplay the first override of a plan plugin is refused, so one:f is named and the
    // conflict at two:g is never reached.
    EXPECT_STREQ(mod_runtime_activation_error(), "Cannot arm function override one:f (registration error 2)");
}

TEST_F(PluginActivationTest, ExceptionFromACallbackLeavesNoActivationWindow) {
    ASSERT_EQ(psx_mod_register_activation_plugin("thrower", [] {
                  // Checked inside the callback, to show that both were set before the throw and
                  // that the checks below see them undone.
                  EXPECT_TRUE(state().activating);
                  EXPECT_NE(state().current_plugin, nullptr);
                  throw std::runtime_error("boom");
              }),
              1);
    PluginHostScope::commit({plan_plugin("thrower")});
    EXPECT_THROW(mod_runtime_activate_plugins(), std::runtime_error);
    EXPECT_FALSE(state().activating);
    EXPECT_EQ(state().current_plugin, nullptr);
    EXPECT_EQ(psx_mod_set_immediate_selector(0, 0), 0) << "the selector window is closed";
}

TEST_F(PluginActivationTest, SoundMixingListAndNetplayHooksSurvive) {
    ASSERT_EQ(psx_mod_register_pcm_plugin("mixer", pcm_add_one), 1);
    ASSERT_EQ(psx_game_register_netplay_function_entry(0x80013EB4u, entry_a), 1);
    // A repeat is accepted but not stored twice, as the count of 1 below shows.
    ASSERT_EQ(psx_game_register_netplay_function_entry(0x80013EB4u, entry_a), 1) << "the same hook once";
    EXPECT_EQ(psx_game_register_netplay_function_entry(0, entry_a), 0);
    EXPECT_EQ(psx_game_register_netplay_function_filter(0x80013EB4u, nullptr), 0);
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 1u);
    PluginHostScope::commit({plan_plugin("mixer")});
    mod_runtime_activate_plugins();
    // Activation clears the plan's tables and recounts; the mixer adds no entry hook, so the
    // netplay hook is the 1.
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 1u) << "the game's netplay hook stays";
    ASSERT_EQ(plugin_host::pcm_hooks().size(), 1u);
    i16 samples[4] = {1, 2, 3, 4};
    plugin_host::mix_plugin_pcm(samples, 2);
    // The last of the four samples goes from 4 to 5, so the callback covered both frames in full.
    EXPECT_EQ(samples[3], 5);
    clear_function_entry_hooks();
    EXPECT_TRUE(plugin_host::pcm_hooks().empty());
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 1u);
}

}  // namespace
