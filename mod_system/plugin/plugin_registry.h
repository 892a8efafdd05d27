// The plugin registry: every plugin id compiled into the program with the callbacks and hooks
// it registered (static registrars fill it before main), the queries activation and resolution
// make of it, and the check that mod packages declare the registered ids.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "psx_mod_plugin.h"
#include "runtime/host/mod_services.h"  // ModPluginAudit

namespace HalcyneV4 {

// A hook at a guest function: an entry hook or a filter, or the body of a plugin guest function.
struct ModFunctionEntryHook {
    u32 address = 0;
    PsxModEntryCallback entry = nullptr;
    PsxModFilterCallback filter = nullptr;
};

// A hook at a guest instruction (physical address) that holds `word`.
struct ModInstructionHook {
    u32 address = 0;
    u32 word = 0;
    PsxModInstructionCallback instruction = nullptr;
    PsxModMemoryAddressCallback memory_address = nullptr;
};

// The callbacks of one plugin id. The five callback slots are set once and never replaced.
struct RegisteredPlugin {
    PsxModCallback savestate = nullptr;
    PsxModCallback activation = nullptr;
    PsxModCallback session_reset = nullptr;
    PsxModCallback vblank = nullptr;
    PsxModPcmCallback pcm = nullptr;
    std::vector<ModFunctionEntryHook> function_entry_hooks;
    std::vector<ModFunctionEntryHook> guest_functions;
    std::vector<ModInstructionHook> instruction_hooks;
    bool function_override_marker = false;
};

// Ordered by id, byte-wise; built on first use, so registrars of any file may run in any order.
std::map<std::string, RegisteredPlugin>& registered_plugins();

bool mod_register_activation_plugin(const std::string& id, PsxModCallback callback);
bool mod_register_session_reset_plugin(const std::string& id, PsxModCallback callback);
bool mod_register_vblank_plugin(const std::string& id, PsxModCallback callback);
bool mod_register_pcm_plugin(const std::string& id, PsxModPcmCallback callback);
bool mod_register_savestate_plugin(const std::string& id, PsxModCallback callback);
bool mod_register_function_entry_plugin(const std::string& id, u32 address, PsxModEntryCallback callback);
bool mod_register_function_filter_plugin(const std::string& id, u32 address, PsxModFilterCallback callback);
bool mod_register_guest_function_plugin(const std::string& id, u32 address, PsxModEntryCallback callback);
bool mod_register_instruction_plugin(const std::string& id, u32 address, u32 word, PsxModInstructionCallback callback);
bool mod_register_memory_address_plugin(const std::string& id, u32 address, u32 word,
                                        PsxModMemoryAddressCallback callback);
bool mod_register_function_override_marker(const std::string& id);

// Any callback, hook or the override marker: plans may name the id.
bool mod_plugin_registered(const std::string& id);
// The ids with a callback or a hook (the override marker alone does not list an id).
std::vector<std::string> mod_registered_plugin_ids();
std::vector<ModFunctionEntryHook> mod_function_entry_hooks(const std::string& id);
std::vector<ModFunctionEntryHook> mod_guest_functions(const std::string& id);
std::vector<ModInstructionHook> mod_instruction_hooks(const std::string& id);
PsxModPcmCallback mod_pcm_callback(const std::string& id);
void mod_invoke_activation_plugin(const std::string& id);
void mod_invoke_vblank_plugin(const std::string& id);
void mod_invoke_savestate_plugin(const std::string& id);
// Every registered session-reset callback, in id order.
void mod_reset_plugin_sessions();
void mod_clear_plugins_for_tests();

// Reads every "manifest.toml" under the folders; reads files only.
ModPluginAudit mod_audit_registered_plugins(const std::vector<std::string>& folders);

}  // namespace HalcyneV4
