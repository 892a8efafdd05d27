// Placeholder answers of the plugin host until it exists: no hook ever takes over a call,
// counters are not kept.
#include "psx_cpu.h"
#include "runtime/plugin/mod_hooks.h"
#include "runtime/plugin/mod_runtime.h"
#include "runtime/plugin/plugin_counters.h"
#include "runtime/plugin/plugin_host.h"

int psx_mod_function_entry(CPUState*, u32) { return 0; }
int psx_mod_try_function_replacement(CPUState*, u32) { return 0; }
void psx_mod_counter_add(const char*, u32) {}

// Plugin runtime services for the GPU: no vblank hooks, no texture banks, no precision records.
void mod_runtime_on_vblank() {}
u32 mod_texture_packet_bank(u32, const u32*, i32) { return 0; }
int mod_texture_packet_precision(u32, float*, float*) { return 0; }
// PLACEHOLDER dispatch-side hooks of the plugin host: no guest functions, no override, and a call
// context that is only remembered.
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

// Hooks of the interpreter: none registered.
#include "runtime/plugin/plugin_hooks.h"

u32 g_psx_mod_function_entry_hooks = 0;
u32 g_psx_mod_instruction_hooks = 0;
void psx_mod_instruction(CPUState*, u32, u32) {}
u32 psx_mod_memory_address(CPUState*, u32, u32, u32 address) { return address; }
u32 g_psx_mod_immediate_live = 0;
u32 psx_mod_immediate_patch(u32, u32 word) { return word; }
// Host enhancements and plugin frame services: nothing requested, no sources.
#include <cstring>

#include "runtime/plugin/host_enh.h"
void psx_host_enh_requests(PsxHostEnhRequests* out) {
    if (out) std::memset(out, 0, sizeof *out);
}
i32 psx_mod_internal_resolution_request() { return 0; }
int mod_runtime_disc_request(int* value) {
    if (value) *value = 0;
    return 0;
}
void mod_controller_source_begin_frame() {}
void mod_runtime_note_vsync_forced_off() {}
i32 psx_mod_host_output_scope() { return 0; }
