// Hook dispatch: plugin code at guest function entries, plugin guest functions, interpreted
// instructions and memory accesses, each under the plugin call context. Every path returns at
// once on an empty table. Frames here may be left by the scheduler's long jump out of guest
// code, so they hold nothing that needs unwinding (an exception restores the context by catch).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mod_system/mod_runtime_state.h"
#include "psx_cpu.h"
#include "mod_system/plugin/plugin_host.h"
#include "mod_system/plugin/plugin_host_internal.h"
#include "runtime/bus/bus.h"
#include "runtime/common/env.h"

namespace HalcyneV4::plugin_host {

namespace {

using mod_runtime_internal::state;

// Counts function-entry hooks in progress. It belongs to the saved call context, so it is put back
// by restoring that context rather than by a decrement.
int s_function_entry_depth = 0;
// Raised while a hook works on a CPU copy. Unlike the entry depth it is not in the saved context,
// so run_host_output_hooks lowers it by hand on both ways out.
int s_host_output_depth = 0;

// Guest code outside a local-view render pass sees no plugin but host-output ones while a
// netplay plan is in force.
bool netplay_blocks() { return state().netplay_plan_active && !psx_mod_local_view_scope(); }

// Needs a table sorted by address and returns its size if every address is lower. With 0x1000,
// 0x2000, 0x2000, 0x3000 and the key 0x2000 it returns 1, and callers walk on while the address
// still matches.
template <class Hook>
size_t first_at(const std::vector<Hook>& table, u32 phys) {
    return static_cast<size_t>(
        std::lower_bound(table.begin(), table.end(), phys, [](const Hook& h, u32 key) { return h.address < key; }) -
        table.begin());
}

// The copy a host-output hook works on reads by peeking and writes nothing.
u32 ho_peek_word(u32 address) {
    u32 w = 0;
    return psx_peek_word(address & ~3u, &w) ? w : 0;
}
u32 ho_peek_half(u32 address) { return (ho_peek_word(address) >> ((address & 2u) * 8)) & 0xFFFFu; }
u32 ho_peek_byte(u32 address) { return (ho_peek_word(address) >> ((address & 3u) * 8)) & 0xFFu; }
void ho_drop_word(u32, u32) {}
void ho_drop_half(u32, u32) {}
void ho_drop_byte(u32, u32) {}

// Runs the host-output plugins' entry callbacks at this address. Filters are not consulted, so
// these hooks cannot skip the guest function.
void run_host_output_hooks(CPUState* cpu, u32 address, u32 phys) {
    const auto& table = active_function_entry_hooks();
    for (size_t i = first_at(table, phys); i < table.size() && table[i].address == phys; ++i) {
        const ActiveFunctionEntryHook& h = table[i];
        if (!h.entry || !h.owner || !h.owner->host_output) continue;
        // Each hook gets a fresh copy, so register changes reach neither the guest nor the next
        // hook. The replaced accessors do the same for memory.
        CPUState copy = *cpu;
        copy.read_word = ho_peek_word;
        copy.read_half = ho_peek_half;
        copy.read_byte = ho_peek_byte;
        copy.write_word = ho_drop_word;
        copy.write_half = ho_drop_half;
        copy.write_byte = ho_drop_byte;
        ++s_host_output_depth;
        try {
            call_as(h.owner, &copy, [&] { h.entry(&copy, address); });
        } catch (...) {
            // Lowered here as well, or an exception would leave the host-output scope open for all
            // later calls.
            --s_host_output_depth;
            throw;
        }
        --s_host_output_depth;
    }
}

// Runs the game's own hooks, which have no owning plugin, on the real CPU state. Returns 1 once a
// filter asks to skip the function, and the remaining hooks at the address are then not run.
int run_game_netplay_hooks(CPUState* cpu, u32 address, u32 phys) {
    const auto& table = game_netplay_entry_hooks();
    if (table.empty()) return 0;
    // Outside a netplay session these hooks stay silent unless the probe variable turns them on.
    if (!psx_netplay_active() && !game_filter_offline_probe()) return 0;
    for (size_t i = first_at(table, phys); i < table.size() && table[i].address == phys; ++i) {
        // A copy, because the callback may register another hook, and growing or sorting the table
        // would invalidate a reference.
        const ActiveFunctionEntryHook h = table[i];
        if (h.entry) h.entry(cpu, address);
        if (h.filter && h.filter(cpu, address)) {
            cpu->pc = cpu->gpr[31];
            return 1;
        }
    }
    return 0;
}

// Guest memory still holds the hooked instruction.
bool holds_word(u32 address, u32 word) {
    u32 now = 0;
    if (host_output_scope()) {
        if (!psx_peek_word(address & ~3u, &now)) now = 0;
    } else {
        now = psx_read_word(address);
    }
    return now == word;
}

// Registering the same callbacks for the same physical address again succeeds without a second
// entry. The address is compared after masking, so mirrors of one location count as equal.
int add_game_netplay_hook(u32 address, PsxModEntryCallback entry, PsxModFilterCallback filter) {
    if (address == 0 || (!entry && !filter)) return 0;
    const u32 phys = address & k_phys_mask;
    auto& table = game_netplay_entry_hooks();
    for (const ActiveFunctionEntryHook& h : table)
        if (h.address == phys && h.entry == entry && h.filter == filter) return 1;
    table.push_back({phys, entry, filter, nullptr});
    // Keeps the order that the binary search needs; being stable, it leaves hooks at one address
    // in registration order.
    std::stable_sort(table.begin(), table.end(),
                     [](const ActiveFunctionEntryHook& a, const ActiveFunctionEntryHook& b) { return a.address < b.address; });
    // The dispatchers return early on the global hook state, so it has to be refreshed after the
    // table has changed.
    update_function_entry_count();
    update_machine_slots();
    return 1;
}

}  // namespace

void context_save(ModFunctionEntryContext* out) {
    if (!out) return;
    const auto& s = state();
    out->hook_depth = static_cast<u32>(s_function_entry_depth);
    out->replacement_depth = static_cast<u32>(psx_mod_function_replacement_depth());
    // The context structure holds the owner as an untyped mutable pointer; context_restore casts
    // it back.
    out->plugin = const_cast<ModResolution::Plugin*>(s.current_plugin);
    out->plugin_cpu = s.current_cpu;
    out->finish = s.finish_requested ? 1u : 0u;
}

// Counterpart of context_save. It sets the depths to their saved values instead of decrementing
// them, so it is also right after inner calls were abandoned by a jump.
void context_restore(const ModFunctionEntryContext* in) {
    if (!in) return;
    auto& s = state();
    s_function_entry_depth = static_cast<int>(in->hook_depth);
    psx_mod_function_replacement_restore_depth(static_cast<int>(in->replacement_depth));
    s.current_plugin = static_cast<Owner>(in->plugin);
    s.current_cpu = in->plugin_cpu;
    s.finish_requested = in->finish != 0;
}

// Saves first, then starts the new call with the finish request cleared, so a request made by an
// outer hook does not end the inner one.
void context_enter(ModFunctionEntryContext* saved, Owner owner, CPUState* cpu) {
    context_save(saved);
    auto& s = state();
    s.current_plugin = owner;
    s.current_cpu = cpu;
    s.finish_requested = false;
}

bool game_filter_offline_probe() {
    const char* v = psx_env_str("PSX_GAME_FILTER_OFFLINE_PROBE");
    // The value must be exactly "1"; unset or any other text means off.
    return v && std::strcmp(v, "1") == 0;
}

// Returns 1 if the guest function is to be skipped, with pc already at its return address, and 0
// if it should run. Plugin hooks go first and the game's netplay hooks last, so a plugin that
// skips the function also keeps those from running.
int function_entry(CPUState* cpu, u32 address) {
    const u32 phys = address & k_phys_mask;
    // The filter is a cheap first test: a "maybe" can be wrong, so the table search still decides.
    if (!g_entry_filter.maybe(phys) || !g_psx_mod_function_entry_hooks || !cpu) return 0;
    if (netplay_blocks()) {
        run_host_output_hooks(cpu, address, phys);
        return run_game_netplay_hooks(cpu, address, phys);
    }
    const auto& table = active_function_entry_hooks();
    auto& s = state();
    for (size_t i = first_at(table, phys); i < table.size() && table[i].address == phys; ++i) {
        const ActiveFunctionEntryHook& h = table[i];
        const bool skip = call_as(h.owner, cpu, [&] {
            // There is no decrement here, because the depth goes back with the call context.
            ++s_function_entry_depth;
            if (h.entry) {
                h.entry(cpu, address);
                // A finish request wins over the filter, which is then not asked.
                if (s.finish_requested) return true;
            }
            return h.filter && h.filter(cpu, address) != 0;
        });
        if (skip) {
            // Register 31 is the MIPS return address, so execution goes on as if the function had
            // returned.
            cpu->pc = cpu->gpr[31];
            return 1;
        }
    }
    return run_game_netplay_hooks(cpu, address, phys);
}

// Runs the plugin function standing at this address in place of guest code and returns 1, or 0 if
// there is none. Just the first entry for an address is used.
int dispatch_guest_function(CPUState* cpu, u32 address) {
    if (!g_psx_mod_guest_functions || !cpu || address > 0xBFFFFFFFu) return 0;
    if (netplay_blocks()) return 0;
    const u32 phys = address & k_phys_mask;
    const auto& table = active_guest_functions();
    const size_t i = first_at(table, phys);
    if (i == table.size() || table[i].address != phys) return 0;
    const ActiveFunctionEntryHook& h = table[i];
    call_as(h.owner, cpu, [&] { h.entry(cpu, address); });
    // Read after the callback, so a change it made to register 31 decides where execution goes on.
    cpu->pc = cpu->gpr[31];
    return 1;
}

void instruction(CPUState* cpu, u32 address, u32 word) {
    const u32 phys = address & k_phys_mask;
    if (!g_instruction_filter.maybe(phys) || !g_psx_mod_instruction_hooks || !cpu || address > 0xBFFFFFFFu) return;
    if (netplay_blocks()) return;
    const auto& table = active_instruction_hooks();
    for (size_t i = first_at(table, phys); i < table.size() && table[i].address == phys; ++i) {
        const ActiveInstructionHook& h = table[i];
        // The word must match both the one being executed and the one now in memory, so a hook
        // does not fire on other code loaded at the same address.
        if (!h.instruction || h.word != word || !holds_word(address, word)) continue;
        const u32 pc = cpu->pc;
        // No CPU is set in the context, so psx_mod_finish_function refuses a call made from an
        // instruction hook.
        call_as(h.owner, nullptr, [&] { h.instruction(cpu, address); });
        // Compared after each hook, so the message can name the plugin that changed pc.
        if (cpu->pc != pc) {
            std::fprintf(stderr,
                         "halcyne: instruction hook of plugin %s at 0x%08X changed pc from 0x%08X to 0x%08X; "
                         "instruction hooks must not redirect execution\n",
                         h.owner ? h.owner->id.c_str() : "(none)", address, pc, cpu->pc);
            std::fflush(stderr);
            std::abort();
        }
        // Register 0 is fixed at zero on MIPS, but a hook can write to the array entry, so it is
        // cleared again before anything reads it.
        cpu->gpr[0] = 0;
    }
}

// Lets hooks move the address of a load or store. They form a chain: each receives the result of
// the one before, and without a matching hook the address comes back unchanged.
u32 memory_address(CPUState* cpu, u32 address, u32 word, u32 effective) {
    const u32 phys = address & k_phys_mask;
    if (!g_instruction_filter.maybe(phys) || !g_psx_mod_instruction_hooks || !cpu || address > 0xBFFFFFFFu)
        return effective;
    if (netplay_blocks()) return effective;
    const auto& table = active_instruction_hooks();
    for (size_t i = first_at(table, phys); i < table.size() && table[i].address == phys; ++i) {
        const ActiveInstructionHook& h = table[i];
        if (!h.memory_address || h.word != word || !holds_word(address, word)) continue;
        const u32 moved = call_as(h.owner, nullptr, [&] { return h.memory_address(cpu, address, word, effective); });
        // The low two bits must stay as they were. From 0x80010002 a move to 0x80020006 is
        // accepted, while 0x80020004 is ignored and counted.
        if ((moved & 3u) == (effective & 3u))
            effective = moved;
        else
            psx_mod_counter_add("mod.memory_address.bad_alignment", 1);
    }
    return effective;
}

int invoke_package_override(CPUState* cpu, PsxModOverrideCallback callback, void* owner) {
    // Reduces any nonzero callback result to 1.
    return call_as(static_cast<Owner>(owner), cpu, [&] { return callback(cpu); }) != 0 ? 1 : 0;
}

bool function_entry_active() {
    return s_function_entry_depth != 0 || func_override_active() || psx_mod_function_replacement_depth() != 0;
}

// Both conditions are needed: a hook is running on a copy and a netplay plan is in force.
// Elsewhere the reads and writes of the interface behave normally.
i32 host_output_scope() { return s_host_output_depth > 0 && state().netplay_plan_active ? 1 : 0; }

}  // namespace HalcyneV4::plugin_host

using namespace HalcyneV4::plugin_host;

// Answers for the address alone, without regard to owners. A game netplay hook counts just while
// such hooks would run.
int psx_mod_function_entry_has_hook(u32 address) {
    if (!g_psx_mod_function_entry_hooks) return 0;
    const u32 phys = address & k_phys_mask;
    const auto& table = active_function_entry_hooks();
    const size_t i = first_at(table, phys);
    if (i < table.size() && table[i].address == phys) return 1;
    const auto& netplay = game_netplay_entry_hooks();
    const size_t j = first_at(netplay, phys);
    if (j < netplay.size() && netplay[j].address == phys) return psx_netplay_active() || game_filter_offline_probe();
    return 0;
}

// Asks for the rest of the guest function to be skipped; function_entry acts on it when the entry
// callback returns. The CPU must be the one given to the current plugin call, and a host-output
// hook is refused because it holds a copy.
int psx_mod_finish_function(CPUState* cpu) {
    auto& s = HalcyneV4::mod_runtime_internal::state();
    if (host_output_scope() || !cpu || cpu != s.current_cpu || !s.current_plugin) return 0;
    s.finish_requested = true;
    return 1;
}

// Entries and filters share one table, each stored with the other callback null. A null callback
// is refused with 0.
int psx_game_register_netplay_function_entry(u32 address, PsxModEntryCallback callback) {
    return callback ? add_game_netplay_hook(address, callback, nullptr) : 0;
}
int psx_game_register_netplay_function_filter(u32 address, PsxModFilterCallback callback) {
    return callback ? add_game_netplay_hook(address, nullptr, callback) : 0;
}
