// Plugins on a guest program run by the interpreter: function-entry hooks and filters, a plugin
// guest function, instruction and memory-address hooks, host-output hooks and overrides.
#include <map>
#include <string>

#include "mod_system/plugin/test/plugin_test_util.h"
#include "runtime/bus/bus.h"
#include "runtime/config/game_config.h"

namespace {

using namespace HalcyneV4;
using plugin_test::plan_plugin;
using plugin_test::PluginHostScope;
using plugin_test::state;

std::string g_log;
std::map<std::string, u32> g_counters;
u32 g_seen_read = 0;

// Put into the machine's counter slot for the length of a test; a name seen for the first time
// starts from 0.
void count(const char* name, u32 amount) { g_counters[name] += amount; }

class PluginGuestTest : public plugin_test::PluginGuestTest {
protected:
    void SetUp() override {
        plugin_test::PluginGuestTest::SetUp();
        g_log.clear();
        g_counters.clear();
        // Saved after the base SetUp, so that TearDown gives back exactly the function that was in
        // the slot before the test put in its own.
        saved_counter_add_ = g_psx_mod_hooks.counter_add;
        g_psx_mod_hooks.counter_add = count;
    }
    void TearDown() override {
        g_psx_mod_hooks.counter_add = saved_counter_add_;
        plugin_test::PluginGuestTest::TearDown();
    }
    // A failed ASSERT here leaves only this helper, not the test that called it, so the test's
    // later checks still run and may fail as well.
    static void activate(std::vector<ModResolution::Plugin> plan) {
        PluginHostScope::commit(std::move(plan));
        mod_runtime_activate_plugins();
        ASSERT_EQ(mod_runtime_activation_error(), nullptr);
    }
    void (*saved_counter_add_)(const char*, u32) = nullptr;
};

TEST_F(PluginGuestTest, EntryHookThenFilterAndFinish) {
    static int mode = 0;  // 0 both pass, 1 the filter skips, 2 the entry hook finishes
    ASSERT_EQ(psx_mod_register_function_entry_plugin("x-entry", symbol("triple"), [](CPUState* c, u32) {
                  g_log += "x";
                  EXPECT_EQ(state().current_plugin->id, "x-entry");
                  EXPECT_TRUE(psx_mod_function_entry_active());
                  if (mode == 2) {
                      c->gpr[2] = 50;
                      EXPECT_EQ(psx_mod_finish_function(c), 1);
                  }
              }),
              1);
    // The address is given in its uncached view, for instance 0xA0010000 for 0x80010000. Active
    // hooks are kept by physical address, so both hooks meet at the same function.
    ASSERT_EQ(psx_mod_register_function_filter_plugin("y-filter", symbol("triple") | 0x20000000u, [](CPUState* c, u32) {
                  g_log += "y";
                  // Written in every mode. When the filter passes, the function's own result
                  // replaces the 60; when it skips, the 60 is what the caller gets.
                  c->gpr[2] = 60;
                  return mode == 1 ? 7 : 0;
              }),
              1);
    // Both hooks sit at one address, where plan order decides who goes first; that is why the log
    // reads "xy".
    activate({plan_plugin("x-entry"), plan_plugin("y-filter")});
    // The body runs: 2 tripled is 6, and the calling guest code adds 1000. The same 1000 turns the
    // filter's 60 into 1060 and the entry hook's 50 into 1050 below.
    EXPECT_EQ(call("call_triple", 2), 1006u);
    EXPECT_EQ(g_log, "xy");
    // The filter then returns 7, which shows that any nonzero value skips the function, not just
    // 1.
    mode = 1;
    EXPECT_EQ(call("call_triple", 2), 1060u) << "skipped to register 31";
    mode = 2;
    EXPECT_EQ(call("call_triple", 2), 1050u);
    // Three calls left "xy", "xy" and "x".
    EXPECT_EQ(g_log, "xyxyx") << "the filter after a finish does not run";
    EXPECT_EQ(state().current_plugin, nullptr);
    EXPECT_FALSE(psx_mod_function_entry_active());
    // The variable is static and outlives the test, so a repeated run in the same process must
    // find it at 0 again.
    mode = 0;
}

TEST_F(PluginGuestTest, PluginGuestFunction) {
    // The callback is the whole function: it gets 5 in register 4 and leaves 50 in register 2, to
    // which the calling guest code adds 1.
    ASSERT_EQ(psx_mod_register_guest_function_plugin("guest-fn", 0x8F000000u,
                                                     [](CPUState* c, u32) { c->gpr[2] = c->gpr[4] * 10; }),
              1);
    activate({plan_plugin("guest-fn")});
    EXPECT_EQ(call("call_plugin_function", 5), 51u);
}

TEST_F(PluginGuestTest, InstructionHookFollowsTheWord) {
    // Both words write only to register 0, so swapping one for the other changes whether the hook
    // matches but not what the guest computes.
    constexpr u32 k_addu_nop = 0x00000021u, k_sll_nop = 0;
    const u32 site = symbol("marked_site");
    ASSERT_EQ(psx_read_word(site), k_addu_nop);
    static int runs = 0;
    runs = 0;
    ASSERT_EQ(psx_mod_register_instruction_plugin("insn", site, k_addu_nop, [](CPUState* c, u32) {
                  ++runs;
                  EXPECT_EQ(psx_mod_finish_function(c), 0) << "no CPU context of its own";
                  c->gpr[0] = 5;  // put back to 0 after the hook
              }),
              1);
    activate({plan_plugin("insn")});
    EXPECT_EQ(call("call_marked", 1), 4u);
    // One call of the guest function passes the site twice, hence steps of two in this count.
    EXPECT_EQ(runs, 2);
    // The hook stays in the table but is bound to the word it was registered with. Once that word
    // is written back below, it runs again without a new activation.
    psx_write_word(site, k_sll_nop);
    EXPECT_EQ(call("call_marked", 1), 4u);
    EXPECT_EQ(runs, 2) << "another instruction at the site";
    psx_write_word(site, k_addu_nop);
    EXPECT_EQ(call("call_marked", 1), 4u);
    EXPECT_EQ(runs, 4);
}

// A hooked word inside a loop's straight line is hooked at every pass, and only there: a hook in
// another page is never called.
TEST_F(PluginGuestTest, InstructionHookInsideALoopRunsAtEveryPass) {
    constexpr u32 k_addu_nop = 0x00000021u;
    const u32 site = symbol("loop_site");
    ASSERT_EQ(psx_read_word(site), k_addu_nop);
    ASSERT_NE(psx_read_word(site - 4), 0u) << "the site follows another instruction";
    static int runs = 0;
    runs = 0;
    ASSERT_EQ(psx_mod_register_instruction_plugin("loop", site, k_addu_nop, [](CPUState*, u32) { ++runs; }), 1);
    // Shares the counter with the first hook, so a wrong call of this one would show in the count.
    ASSERT_EQ(psx_mod_register_instruction_plugin("far", 0x80180000u, k_addu_nop, [](CPUState*, u32) { ++runs; }), 1);
    u32 expected = 0;
    // The guest loop's arithmetic done on the host: the value goes 3, 7, 8, 8, 15, 23, 28, 24 over
    // the eight passes.
    for (u32 i = 0; i < 8; ++i) expected = (expected + 3) ^ i;
    // First the far hook alone: instruction hooks are active, yet none belongs to the loop. The
    // second activation below replaces this plan and adds the loop's own hook.
    activate({plan_plugin("far")});
    EXPECT_EQ(call("call_marked_loop", 3), expected);
    EXPECT_EQ(runs, 0);
    activate({plan_plugin("loop"), plan_plugin("far")});
    EXPECT_EQ(call("call_marked_loop", 3), expected);
    EXPECT_EQ(runs, 8);
}

TEST_F(PluginGuestTest, MemoryAddressHookMovesAlignedAccessesOnly) {
    const u32 site = symbol("load_site");
    static u32 delta = 4;
    // The expected word is read from the site itself, so the hook matches whatever load the guest
    // program has there.
    ASSERT_EQ(psx_mod_register_memory_address_plugin("mem", site, psx_read_word(site),
                                                     [](const CPUState*, u32, u32, u32 e) { return e + delta; }),
              1);
    activate({plan_plugin("mem")});
    // The cells are words holding 10, 20, 30 and 40. Adding 4 to the address of the first one
    // makes the load read 20.
    EXPECT_EQ(call("call_read_cell", 0), 20u) << "moved to the next cell";
    EXPECT_EQ(g_counters["mod.memory_address.bad_alignment"], 0u);
    delta = 2;
    // Two bytes further is no word boundary, so the load keeps its own address, reads 10, and the
    // counter records the dropped result.
    EXPECT_EQ(call("call_read_cell", 0), 10u) << "a misaligned result is dropped";
    EXPECT_EQ(g_counters["mod.memory_address.bad_alignment"], 1u);
    delta = 4;
}

TEST_F(PluginGuestTest, HostOutputHooksUnderANetplayPlan) {
    // Static because the callback captures nothing; both addresses must be filled in before the
    // guest runs.
    static u32 cells = 0, out = 0;
    cells = symbol("cells");
    out = symbol("out_cell");
    ASSERT_EQ(psx_mod_register_function_entry_plugin("observer", symbol("store_out"), [](CPUState* c, u32) {
                  g_log += "o";
                  EXPECT_EQ(psx_mod_host_output_scope(), 1);
                  // A host-output hook only observes: it cannot finish the function, so the
                  // guest's own store still takes place.
                  EXPECT_EQ(psx_mod_finish_function(c), 0);
                  g_seen_read = c->read_word(cells + 4) + c->read_half(cells + 8) + c->read_byte(cells + 12);
                  // This write does not reach the guest: after the call the cell holds the 7 that
                  // the guest stored, not 99.
                  c->write_word(out, 99);
                  c->gpr[4] = 1234;  // lost with the copy
              }),
              1);
    ASSERT_EQ(psx_mod_register_function_entry_plugin("player", symbol("store_out"), [](CPUState*, u32) { g_log += "p"; }),
              1);
    state().netplay_plan_active = true;
    activate({plan_plugin("observer", true), plan_plugin("player")});
    EXPECT_EQ(call("call_store_out", 7), 7u);
    EXPECT_EQ(g_log, "o") << "only the host-output role runs";
    EXPECT_EQ(g_seen_read, 20u + 30u + 40u);
    EXPECT_EQ(psx_read_word(out), 7u);
    EXPECT_EQ(psx_mod_host_output_scope(), 0);
}

TEST_F(PluginGuestTest, SelectedImmediateInTheInterpreter) {
    HalcyneV4::ModImmediateSite site;
    site.address = symbol("imm_site") | 0x20000000u;  // the uncached view of the site
    site.expected = psx_read_word(symbol("imm_site"));
    site.group = 9;
    // Selectors count from 1: 1 puts 100 in place of the instruction's own immediate and 2 puts
    // 200.
    site.values = {100, 200};
    ASSERT_EQ(psx_mod_immediate_set_sites(&site, 1), 1);
    EXPECT_EQ(call("call_add_five", 1), 6u);
    // The selector is set from inside the activation callback, since the same call is refused once
    // activation is over.
    ASSERT_EQ(psx_mod_register_activation_plugin("imm", [] { EXPECT_EQ(psx_mod_set_immediate_selector(9, 2), 1); }), 1);
    // The session has to begin after the sites are set and before the activation that makes the
    // selection.
    psx_mod_immediate_begin_session(0);
    activate({plan_plugin("imm")});
    ASSERT_EQ(g_psx_mod_immediate_live, 1u);
    // Selector 2 makes the addition 1 + 200; before the selection and after the reset the
    // instruction's own 5 gives 6.
    EXPECT_EQ(call("call_add_five", 1), 201u);
    EXPECT_EQ(psx_mod_set_immediate_selector(9, 1), 0) << "frozen after activation";
    psx_mod_immediate_reset();
    EXPECT_EQ(call("call_add_five", 1), 6u);
}

// The override check of the dispatcher and the interpreter, armed by activation.
class PluginOverrideGuestTest : public PluginGuestTest {
protected:
    // Registers an override of "square" for plugin "ov", the part of the name before the colon.
    // Activation arms the request and the install call puts the dispatcher's check in place. The
    // guard is the function's first four words as they stand now; an unguarded override passes a
    // count of 0, so later changes to the code do not matter to it.
    void arm(PsxModOverrideCallback callback, bool guarded, int cycles = 0) {
        u32 guard[4];
        for (u32 i = 0; i < 4; ++i) guard[i] = psx_read_word(symbol("square") + 4 * i);
        ASSERT_EQ(psx_mod_register_function_override("ov:square", symbol("square"), callback, guard, guarded ? 4 : 0,
                                                     cycles),
                  1);
        activate({plan_plugin("ov")});
        func_override_install();
        ASSERT_EQ(func_override_count(), 1);
    }
    // Index 0 is enough here and in mismatches(), because arm() has made sure that the table holds
    // exactly one override.
    static u64 calls() {
        u64 n = 0;
        func_override_get(0, nullptr, 0, nullptr, &n);
        return n;
    }
    static u64 mismatches() {
        u64 n = 0;
        func_override_get_ex(0, nullptr, 0, nullptr, nullptr, &n, nullptr, nullptr);
        return n;
    }
};

TEST_F(PluginOverrideGuestTest, GuardWordsDecide) {
    arm(
        [](CPUState* c) {
            EXPECT_EQ(state().current_plugin->id, "ov");
            EXPECT_EQ(func_override_active(), 1);
            c->gpr[2] = 77;
            return 1;
        },
        true);
    // The override's 77 plus the 1000 that the calling guest code adds.
    EXPECT_EQ(call("call_square", 3), 1077u);
    EXPECT_EQ(calls(), 1u);
    const u32 third = symbol("square") + 8;
    const u32 word = psx_read_word(third);
    psx_write_word(third, word ^ 0x00010000u);
    psx_write_word(third, word);  // the code is the same, the check reads memory each call
    EXPECT_EQ(call("call_square", 3), 1077u);
    // Changes the last of the four guard words, so the next call must not enter the override.
    psx_host_write_word(symbol("square") + 12, psx_read_word(symbol("square") + 12) + 1);
    // The result is left unchecked because the guest function now contains a changed word; only
    // the counters matter, one mismatch and still two calls.
    call("call_square", 3);
    EXPECT_EQ(mismatches(), 1u);
    EXPECT_EQ(calls(), 2u);
}

TEST_F(PluginOverrideGuestTest, DeclinedOverrideRunsTheGuestsOwnCodeAndChargesNothing) {
    // The cost of the guest's own code is measured before any override is armed, as the yardstick
    // for the second run.
    const u64 c0 = psx_get_cycle_count();
    ASSERT_EQ(call("call_square", 3), 1009u);
    const u64 own = psx_get_cycle_count() - c0;
    arm([](CPUState*) { return 0; }, false, 500);
    const u64 c1 = psx_get_cycle_count();
    EXPECT_EQ(call("call_square", 3), 1009u);
    // The 500 cycles are charged only when the callback returns nonzero, so a declined call costs
    // exactly what the plain one did.
    EXPECT_EQ(psx_get_cycle_count() - c1, own);
    // A declined call still counts as a call of the override.
    EXPECT_EQ(calls(), 1u);
}

TEST_F(PluginOverrideGuestTest, HandledOverrideChargesItsCycles) {
    arm([](CPUState* c) {
        c->gpr[2] = 1;
        return 1;
    }, false, 500);
    const u64 c0 = psx_get_cycle_count();
    ASSERT_EQ(call("call_square", 3), 1001u);
    const u64 with_charge = psx_get_cycle_count() - c0;
    // The same call with an override that charges nothing.
    HalcyneV4::plugin_host::reset_for_tests();
    // The reset before this empties the override table and the requests, so the address is free
    // again and arm() finds a count of 1.
    arm([](CPUState* c) {
        c->gpr[2] = 1;
        return 1;
    }, false, -1);
    const u64 c1 = psx_get_cycle_count();
    ASSERT_EQ(call("call_square", 3), 1001u);
    // Both runs go through the same guest caller and skip the same body, so its cost cancels out
    // and the charge alone is left.
    EXPECT_EQ(with_charge - (psx_get_cycle_count() - c1), 500u);
}

TEST_F(PluginOverrideGuestTest, CallOriginalRunsTheGuestFunctionOnce) {
    arm(
        [](CPUState* c) {
            // The guest function leaves 4 squared, 16, in register 2. The callback makes it 116
            // and the guest caller 1116.
            func_override_call_original(c);
            c->gpr[2] += 100;
            return 1;
        },
        true);
    EXPECT_EQ(call("call_square", 4), 1116u);
    EXPECT_EQ(calls(), 1u) << "the original did not come back into the override";
}

using PluginGuestDeathTest = PluginGuestTest;

TEST_F(PluginGuestDeathTest, InstructionHookThatMovesPcEndsTheProcess) {
    // In this style the child process starts the test program anew and runs only this test,
    // instead of going on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const u32 site = symbol("marked_site");
    ASSERT_EQ(psx_mod_register_instruction_plugin("mover", site, psx_read_word(site),
                                                  [](CPUState* c, u32) { c->pc = 0x80001234u; }),
              1);
    activate({plan_plugin("mover")});
    // The call runs in a child process, so its end does not stop the remaining tests. The old pc
    // may be any address, but the new one must be exactly what the callback set.
    EXPECT_DEATH(call("call_marked", 1), "halcyne: instruction hook of plugin mover at 0x[0-9A-F]{8} changed pc from "
                                         "0x[0-9A-F]{8} to 0x80001234");
}

}  // namespace
