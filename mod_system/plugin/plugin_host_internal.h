// The plugin host's own shared state: the active hook tables that activation builds and
// dispatch searches, the plugin call context, the override requests, and the machine's slots.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "mod_system/mod_resolution.h"
#include "psx_mod_plugin.h"
#include "runtime/bus/machine_hooks.h"

namespace HalcyneV4::plugin_host {

constexpr u32 k_phys_mask = 0x1FFFFFFFu;

using Owner = const ModResolution::Plugin*;

struct ActiveFunctionEntryHook {
    u32 address = 0;  // physical
    PsxModEntryCallback entry = nullptr;
    PsxModFilterCallback filter = nullptr;
    Owner owner = nullptr;
};

struct ActiveInstructionHook {
    u32 address = 0;  // physical
    u32 word = 0;
    PsxModInstructionCallback instruction = nullptr;
    Owner owner = nullptr;
    PsxModMemoryAddressCallback memory_address = nullptr;
};

struct PcmHook {
    PsxModPcmCallback callback = nullptr;
    Owner owner = nullptr;
};

// The machine's hook filters (see machine_hooks.h), kept current at every table change: entries
// for active_function_entry_hooks and the game's netplay hooks, instructions for
// active_instruction_hooks.
using AddressFilter = PsxModAddressFilter;
inline AddressFilter& g_entry_filter = g_psx_mod_entry_filter;
inline AddressFilter& g_instruction_filter = g_psx_mod_instruction_filter;

// Each sorted by address (stable: plan order, then registration order).
std::vector<ActiveFunctionEntryHook>& active_function_entry_hooks();
std::vector<ActiveFunctionEntryHook>& active_guest_functions();
std::vector<ActiveInstructionHook>& active_instruction_hooks();
std::vector<PcmHook>& pcm_hooks();
std::vector<ActiveFunctionEntryHook>& game_netplay_entry_hooks();  // never emptied
// Also rebuilds g_entry_filter from the two function-entry tables.
void update_function_entry_count();

// An override a plugin asked for; activation arms it when the plan names its plugin.
struct FunctionOverridePlugin {
    std::string name;
    std::string plugin_id;
    u32 address = 0;
    PsxModOverrideCallback callback = nullptr;
    u32 guard_words[4] = {};
    u32 guard_count = 0;
    int cycles = 0;
    bool armed = false;
};
std::vector<FunctionOverridePlugin>& function_override_plugins();
int replacement_count();

// The plugin call context: saved before and restored after every call into plugin code.
void context_save(ModFunctionEntryContext* out);
void context_restore(const ModFunctionEntryContext* in);
// Saves the context into `saved` and makes `owner` the current plugin with `cpu`, finish cleared.
void context_enter(ModFunctionEntryContext* saved, Owner owner, CPUState* cpu);
// Runs plugin code as `owner` with `cpu` and gives back the context, also when an exception
// leaves the code. (No destructor does it: the scheduler's long jump may leave this frame.)
template <class F>
decltype(auto) call_as(Owner owner, CPUState* cpu, F&& code) {
    ModFunctionEntryContext saved;
    context_enter(&saved, owner, cpu);
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
            code();
            context_restore(&saved);
        } else {
            auto result = code();
            context_restore(&saved);
            return result;
        }
    } catch (...) {
        context_restore(&saved);
        throw;
    }
}
// The wrapper of every armed plugin override (its context: the plan entry).
int invoke_package_override(CPUState* cpu, PsxModOverrideCallback callback, void* owner);
// The mixer installed into the SPU while a plan plugin mixes sound.
void mix_plugin_pcm(i16* samples, u32 frames);

// The plugin disc request provider and its plan entry; dropped at every activation.
struct DiscRequestProvider {
    int (*callback)(int* request) = nullptr;
    Owner owner = nullptr;
};
DiscRequestProvider& disc_request_provider();
// Tests: no commands, no counters.
void counters_reset_for_tests();

// Fills the machine's slots for what is active now and empties the others: called after every
// change of the tables, the override table, the replacements or the immediates.
void update_machine_slots();

// Dispatch entries, installed into the machine's slots.
int function_entry(CPUState* cpu, u32 address);
int try_function_replacement(CPUState* cpu, u32 address);
int dispatch_guest_function(CPUState* cpu, u32 address);
void instruction(CPUState* cpu, u32 address, u32 word);
u32 memory_address(CPUState* cpu, u32 address, u32 word, u32 effective);
bool function_entry_active();
i32 host_output_scope();
u32 immediate_patch(u32 address, u32 word);
int override_hook(CPUState* cpu, u32 physical_address);

// Tests: an empty override table, no override requests, no replacements, no game netplay hooks,
// no active tables, no immediate sites and an all-zero call context.
void reset_for_tests();

// Read once from PSX_GAME_FILTER_OFFLINE_PROBE ("1" exactly).
bool game_filter_offline_probe();

}  // namespace HalcyneV4::plugin_host
