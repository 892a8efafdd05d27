// Plugin-host hooks that the dispatcher, the trace hook and the run loop call.
#pragma once

#include "psx_types.h"

struct CPUState;

extern u32 g_psx_mod_guest_functions;  // registered guest-function implementations
extern int (*g_psx_func_override_hook)(CPUState* cpu, u32 phys);
int psx_mod_dispatch_guest_function(CPUState* cpu, u32 address);
bool psx_mod_function_entry_active();
void mod_runtime_on_dispatch(u32 address);

// The plugin call context the run loop and exception delivery save and put back.
struct ModFunctionEntryContext {
    u32 hook_depth;
    u32 replacement_depth;
    void* plugin;
    CPUState* plugin_cpu;
    u32 finish;
};
void mod_runtime_function_entry_context_save(ModFunctionEntryContext* out);
void mod_runtime_function_entry_context_restore(const ModFunctionEntryContext* in);
