// The plugin host as the session and the mod runtime use it: activation of the committed plan's
// plugins, the guest function override table and the replacements, and the selectable
// instruction immediates. (Plugins use psx_mod_plugin.h.)
#pragma once

#include <set>
#include <string>

#include "psx_mod_plugin.h"

namespace HalcyneV4 {
struct ModImmediateSite;
}

// ---- Activation (at every start of the game, before the guest runs) ----
void mod_runtime_activate_plugins();
// Fills the machine's mod hooks of the plugin API: the vblank count and the plugin counters.
void mod_plugin_api_install_hooks();
const char* mod_runtime_activation_error();  // null when activation succeeded
namespace HalcyneV4 {
// Empties the hook tables of the last activation (the game's netplay hooks stay): whenever the
// committed plan they point into is installed, cleared or initialised again.
void clear_function_entry_hooks();
}  // namespace HalcyneV4

namespace HalcyneV4 {
// Drops the live option values: whenever the runtime initialises or installs a plan.
void reset_live_option_overrides();
// "package/feature" of every feature one of whose plugins forced vsync off this process.
const std::set<std::string>& mod_vsync_forced_features();
}  // namespace HalcyneV4

// Whether a function-entry call at the address would find a hook (the native shard loader then
// sends the function through psx_mod_function_entry).
int psx_mod_function_entry_has_hook(u32 address);

// ---- Override table ----
// Calls the override in place of a direct call (the plugin overrides' call context).
using FuncOverrideWrapper = int (*)(CPUState* cpu, PsxModOverrideCallback callback, void* context);
// 0 added, 1 table full (128), 2 bad argument, 3 address taken.
int func_override_add(const char* name, u32 address, PsxModOverrideCallback callback, int cycles);
int func_override_add_guarded(const char* name, u32 address, PsxModOverrideCallback callback, const u32* guard_words,
                              u32 guard_count, int cycles);
int func_override_add_package(const char* name, u32 address, PsxModOverrideCallback callback, const u32* guard_words,
                              u32 guard_count, int cycles);
int func_override_add_package_scoped(const char* name, u32 address, PsxModOverrideCallback callback,
                                     const u32* guard_words, u32 guard_count, int cycles, FuncOverrideWrapper wrapper,
                                     void* wrapper_context);
// The dispatcher's override check is installed exactly while the table holds an override.
void func_override_install();
int func_override_reset_package_armed();  // the number of package overrides removed
int func_override_guest_call(CPUState* cpu, u32 address, u32 return_address);
int func_override_active();
int func_override_count();
int func_override_get(int index, char* name, u32 capacity, u32* address, u64* calls);
int func_override_get_ex(int index, char* name, u32 capacity, u32* address, u64* calls, u64* guard_mismatches,
                         u32* guard_count, int* cycles);

// ---- Function replacements ----
void psx_mod_clear_function_replacements();
int psx_mod_function_replacement_depth();
void psx_mod_function_replacement_restore_depth(int depth);

// ---- Selectable instruction immediates ----
// The game configuration's sites; returns how many were kept.
int psx_mod_immediate_set_sites(const HalcyneV4::ModImmediateSite* sites, int count);
int psx_mod_immediate_site_count();
int psx_mod_immediate_select(int slot);  // selector of slot 0..63
void psx_mod_immediate_reset();
int psx_mod_immediate_begin_session(int online);
void psx_mod_immediate_begin_activation();
void psx_mod_immediate_end_activation();
int psx_mod_immediate_session_valid();
