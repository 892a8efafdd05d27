// Placeholder answers of the plugin host until it exists: no hook ever takes over a call.
#include "psx_cpu.h"

int psx_mod_function_entry(CPUState*, u32) { return 0; }
int psx_mod_try_function_replacement(CPUState*, u32) { return 0; }

// PLACEHOLDER dispatch-side hooks of the plugin host: no guest functions, no override, and a call
// context that is only remembered.
#include "runtime/plugin/mod_hooks.h"

namespace {
ModFunctionEntryContext s_entry_context_placeholder{};
}
u32 g_psx_mod_guest_functions = 0;
int (*g_psx_func_override_hook)(CPUState*, u32) = nullptr;
int psx_mod_dispatch_guest_function(CPUState*, u32) { return 0; }
bool psx_mod_function_entry_active() { return false; }
void mod_runtime_on_dispatch(u32) {}
void mod_runtime_function_entry_context_save(ModFunctionEntryContext* out) {
    if (out) *out = s_entry_context_placeholder;
}
void mod_runtime_function_entry_context_restore(const ModFunctionEntryContext* in) {
    if (in) s_entry_context_placeholder = *in;
}
