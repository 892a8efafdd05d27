/*
 * Fixes which registrations the registry takes, in which form it keeps addresses, and in which
 * order it lists ids and runs session resets. The acceptance rules are rows of a table, each a
 * short run of registrations of which only the last answer counts. The remaining tests look at the
 * state afterwards through the queries and invokers. One registration happens during static
 * initialisation, to show that the registry can be used before main.
 */
#include "mod_system/plugin/plugin_registry.h"

#include <algorithm>
#include <string>

#include "mod_system/plugin/test/plugin_test_util.h"

namespace {

using namespace HalcyneV4;

// The tests only register these stubs, so their bodies do not matter. The second one of a kind is
// there for cases where a later registration must lose against an earlier one.
void entry_a(CPUState*, u32) {}
void entry_b(CPUState*, u32) {}
int filter_a(CPUState*, u32) { return 0; }
void insn_a(CPUState*, u32) {}
u32 mem_a(const CPUState*, u32, u32, u32 e) { return e; }
void activation_a() {}
void activation_b() {}

int g_resets = 0;
void count_reset() { ++g_resets; }

// A registrar of this file, run before main as the program's plugins run theirs.
const bool g_registered_before_main = psx_mod_register_session_reset_plugin("test.before-main", count_reset) == 1 &&
                                      mod_plugin_registered("test.before-main");

// Has to run before RegistrationRules, which empties the registry; the static registrar would not
// fill it again. By default GoogleTest runs the suites of a file in the order they are defined.
TEST(PluginRegistryProgramTest, StaticRegistrarRanBeforeMain) {
    EXPECT_TRUE(g_registered_before_main);
    const std::vector<std::string> ids = mod_registered_plugin_ids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), "test.before-main"), ids.end());
}

// These tests count on starting with an empty registry, which some of them check outright.
class PluginRegistryTest : public plugin_test::PluginHostTest {};

constexpr u32 k_lw = 0x8C820000u;     // lw v0, 0(a0)
// An arithmetic instruction that touches no memory, with opcode 0x09, as the counterpart to the
// load above with opcode 0x23.
constexpr u32 k_addiu = 0x24420001u;  // addiu v0, v0, 1

// Each row starts from an empty registry and runs its registrations in order; `taken` is what
// the last one answers.
struct Row {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    int (*registrations)();
    int taken;
};

// The first rows mark the limits of an id: 96 characters are taken and 97 are not. The temporary
// string behind c_str() lives until the registration call has returned.
const Row k_rows[] = {
    {"96-byte id", [] { return psx_mod_register_activation_plugin(std::string(96, 'a').c_str(), activation_a); }, 1},
    {"97-byte id", [] { return psx_mod_register_activation_plugin(std::string(97, 'a').c_str(), activation_a); }, 0},
    {"upper case", [] { return psx_mod_register_activation_plugin("Plugin", activation_a); }, 0},
    {"leading dot", [] { return psx_mod_register_activation_plugin(".plugin", activation_a); }, 0},
    {"trailing dot", [] { return psx_mod_register_activation_plugin("plugin.", activation_a); }, 0},
    {"null id", [] { return psx_mod_register_activation_plugin(nullptr, activation_a); }, 0},
    {"null callback", [] { return psx_mod_register_vblank_plugin("p", nullptr); }, 0},
    {"second activation callback",
     [] {
         psx_mod_register_activation_plugin("p", activation_a);
         return psx_mod_register_activation_plugin("p", activation_b);
     },
     0},
    {"entry at zero", [] { return psx_mod_register_function_entry_plugin("p", 0, entry_a); }, 0},
    {"KSEG0 entry then KSEG1 filter, one plugin",
     [] {
         // Both addresses mask to 0x00013B40, and entry hooks and filters share one list per
         // plugin, so the filter is refused.
         psx_mod_register_function_entry_plugin("p", 0x80013B40u, entry_a);
         return psx_mod_register_function_filter_plugin("p", 0xA0013B40u, filter_a);
     },
     0},
    {"KSEG0 entry then KSEG1 filter, two plugins",
     [] {
         // The same pair under two ids is taken, since the duplicate check looks only at the
         // registering plugin.
         psx_mod_register_function_entry_plugin("p", 0x80013B40u, entry_a);
         return psx_mod_register_function_filter_plugin("q", 0xA0013B40u, filter_a);
     },
     1},
    {"guest function at KSEG0 0x0F000000", [] { return psx_mod_register_guest_function_plugin("p", 0x8F000000u, entry_a); }, 1},
    {"guest function two bytes on", [] { return psx_mod_register_guest_function_plugin("p", 0x8F000002u, entry_a); }, 0},
    {"guest function in RAM", [] { return psx_mod_register_guest_function_plugin("p", 0x80100000u, entry_a); }, 0},
    {"guest function above KSEG1", [] { return psx_mod_register_guest_function_plugin("p", 0xCF000000u, entry_a); }, 0},
    {"guest function owned by another plugin",
     [] {
         // Here the other id does not help: 0x8F000000 is stored as 0x0F000000, and guest
         // functions are compared across all plugins.
         psx_mod_register_guest_function_plugin("p", 0x8F000000u, entry_a);
         return psx_mod_register_guest_function_plugin("q", 0x0F000000u, entry_b);
     },
     0},
    {"instruction hook at 0x007FFFFC", [] { return psx_mod_register_instruction_plugin("p", 0x807FFFFCu, 0, insn_a); }, 1},
    {"instruction hook at 0x00800000", [] { return psx_mod_register_instruction_plugin("p", 0x80800000u, 0, insn_a); }, 0},
    {"instruction hook not aligned", [] { return psx_mod_register_instruction_plugin("p", 0x80010002u, 0, insn_a); }, 0},
    {"second instruction hook at one address",
     [] {
         // The words 0 and 1 differ, but for instruction hooks the physical address 0x00010000
         // alone decides.
         psx_mod_register_instruction_plugin("p", 0x80010000u, 0, insn_a);
         return psx_mod_register_instruction_plugin("p", 0xA0010000u, 1, insn_a);
     },
     0},
    {"memory-address hook on ADDIU", [] { return psx_mod_register_memory_address_plugin("p", 0x80010000u, k_addiu, mem_a); }, 0},
    {"memory-address hook on LW", [] { return psx_mod_register_memory_address_plugin("p", 0x80010000u, k_lw, mem_a); }, 1},
    {"memory-address hook joins an instruction hook",
     [] {
         // The duplicate check for memory-address hooks skips entries that have no memory_address
         // callback, so the earlier instruction hook is no obstacle.
         psx_mod_register_instruction_plugin("p", 0x80010000u, k_lw, insn_a);
         return psx_mod_register_memory_address_plugin("p", 0x80010000u, k_lw, mem_a);
     },
     1},
    {"instruction hook where a memory-address hook is",
     [] {
         // The reverse order fails, because an instruction hook is refused wherever the plugin
         // already has a hook of either kind.
         psx_mod_register_memory_address_plugin("p", 0x80010000u, k_lw, mem_a);
         return psx_mod_register_instruction_plugin("p", 0x80010000u, k_lw, insn_a);
     },
     0},
    {"same memory-address hook twice",
     [] {
         psx_mod_register_memory_address_plugin("p", 0x80010000u, k_lw, mem_a);
         return psx_mod_register_memory_address_plugin("p", 0xA0010000u, k_lw, mem_a);
     },
     0},
};

TEST_F(PluginRegistryTest, RegistrationRules) {
    for (const Row& row : k_rows) {
        // Many rows use the id "p", so leftovers of one row could turn an expected 1 of a later
        // row into 0.
        mod_clear_plugins_for_tests();
        EXPECT_EQ(row.registrations(), row.taken) << row.what;
    }
}

TEST_F(PluginRegistryTest, RefusalCreatesNoEntryAndTheFirstCallbackStays) {
    EXPECT_EQ(psx_mod_register_activation_plugin("Bad", activation_a), 0);
    // The upper-case letter fails the id check, which comes before the map access that would
    // create the entry.
    EXPECT_TRUE(registered_plugins().empty());
    int runs = 0;
    static int* counter = &runs;
    ASSERT_EQ(psx_mod_register_activation_plugin("p", [] { ++*counter; }), 1);
    EXPECT_EQ(psx_mod_register_activation_plugin("p", activation_b), 0);
    mod_invoke_activation_plugin("p");
    // Had activation_b replaced the lambda, the invocation would have left runs at 0.
    EXPECT_EQ(runs, 1);
}

TEST_F(PluginRegistryTest, AddressesKeptAsTheRulesSay) {
    ASSERT_EQ(psx_mod_register_function_entry_plugin("p", 0xA0013B40u, entry_a), 1);
    ASSERT_EQ(psx_mod_register_guest_function_plugin("p", 0x8F000010u, entry_a), 1);
    ASSERT_EQ(psx_mod_register_instruction_plugin("p", 0x80010000u, 7, insn_a), 1);
    // The entry hook keeps its KSEG1 address as given, while the guest function and the
    // instruction hook come back with the segment bits removed: 0x8F000010 as 0x0F000010 and
    // 0x80010000 as 0x00010000.
    EXPECT_EQ(mod_function_entry_hooks("p").at(0).address, 0xA0013B40u);
    EXPECT_EQ(mod_guest_functions("p").at(0).address, 0x0F000010u);
    EXPECT_EQ(mod_instruction_hooks("p").at(0).address, 0x00010000u);
    // An instruction hook takes the word unchecked; only memory-address hooks require a load or
    // store.
    EXPECT_EQ(mod_instruction_hooks("p").at(0).word, 7u);
    EXPECT_TRUE(mod_function_entry_hooks("q").empty());
}

TEST_F(PluginRegistryTest, OverrideMarkerAloneIsRegisteredButNotListed) {
    EXPECT_TRUE(mod_registered_plugin_ids().empty());
    EXPECT_FALSE(mod_plugin_registered("marked"));
    ASSERT_TRUE(mod_register_function_override_marker("marked"));
    EXPECT_FALSE(mod_register_function_override_marker("marked"));
    EXPECT_TRUE(mod_plugin_registered("marked"));
    EXPECT_TRUE(mod_registered_plugin_ids().empty());
    // Registered in reverse order on purpose of the check below: the list follows the map's
    // ordering by id, not the order of registration.
    ASSERT_EQ(psx_mod_register_vblank_plugin("b-listed", activation_a), 1);
    ASSERT_EQ(psx_mod_register_vblank_plugin("a-listed", activation_a), 1);
    EXPECT_EQ(mod_registered_plugin_ids(), (std::vector<std::string>{"a-listed", "b-listed"}));
}

TEST_F(PluginRegistryTest, InvokersDoNothingForUnknownIdsAndResetsRunInIdOrder) {
    mod_invoke_activation_plugin("none");
    mod_invoke_vblank_plugin("none");
    mod_invoke_savestate_plugin("none");
    EXPECT_EQ(mod_pcm_callback("none"), nullptr);
    // Static, so that the lambdas below can append to it without a capture, as a plain callback
    // pointer requires.
    static std::string order;
    order.clear();
    ASSERT_EQ(psx_mod_register_session_reset_plugin("zeta", [] { order += "z"; }), 1);
    ASSERT_EQ(psx_mod_register_session_reset_plugin("alpha", [] { order += "a"; }), 1);
    mod_reset_plugin_sessions();
    // "zeta" was registered first, so "az" can only come from walking the ids in sorted order.
    EXPECT_EQ(order, "az");
}

}  // namespace
