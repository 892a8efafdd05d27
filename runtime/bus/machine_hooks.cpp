// The tables of machine_hooks.h (each slot at its default) and the machine state their owners set.
// Each table starts a cache line of its own: the machine tests its slots on every access and
// dispatch, and no data written elsewhere shares their lines.
#include "runtime/bus/machine_hooks.h"

#include <cstring>

#include "psx_cpu.h"
#include "psx_game_services.h"  // the game's declarations of what this file defines
#include "runtime/bus/cycles.h"

alignas(64) constinit PsxDebugHooks g_psx_debug_hooks{};
CPUState* debug_cpu_ptr = nullptr;
u32 g_ram_read_watch_active = 0;

alignas(64) constinit PsxNativeHooks g_psx_native_hooks{};
void (*g_overlay_flush_pending_cycles)() = nullptr;
u32 g_call_unit_depth = 0;

void overlay_regs_snap(OverlayRegsSnap* record, const CPUState* cpu) {
    if (!record || !cpu) return;
    std::memcpy(record->gpr, cpu->gpr, sizeof record->gpr);
    record->hi = cpu->hi;
    record->lo = cpu->lo;
}

alignas(64) constinit PsxModHooks g_psx_mod_hooks{};
u32 g_psx_mod_guest_functions = 0;
u32 g_psx_mod_function_entry_hooks = 0;
u32 g_psx_mod_instruction_hooks = 0;
u32 g_psx_mod_immediate_live = 0;
PsxModAddressFilter g_psx_mod_entry_filter;
PsxModAddressFilter g_psx_mod_instruction_filter;
int (*g_psx_func_override_hook)(CPUState*, u32) = nullptr;

int psx_mod_function_entry(CPUState* cpu, u32 address) {
    auto f = g_psx_mod_hooks.function_entry;
    return f ? f(cpu, address) : 0;
}
int psx_mod_try_function_replacement(CPUState* cpu, u32 address) {
    auto f = g_psx_mod_hooks.try_function_replacement;
    return f ? f(cpu, address) : 0;
}
void psx_mod_counter_add(const char* name, u32 amount) {
    if (auto f = g_psx_mod_hooks.counter_add) f(name, amount);
}

alignas(64) constinit PsxStateHooks g_psx_state_hooks{};
u32 g_boot_state_cpu_timing_restored = 0;
u32 g_psx_savestate_pending = 0;

alignas(64) constinit PsxRenderHooks g_psx_render_hooks{};
alignas(64) constinit PsxTexpackHooks g_psx_texpack_hooks{};
alignas(64) constinit PsxRenderPassHooks g_psx_render_pass_hooks{};

bool render_pass_mmio_read_allowed(u32 address, i32 width) {
    if (auto f = g_psx_render_pass_hooks.mmio_read_allowed) return f(address, width);
    if (!g_psx_render_pass_active) return true;
    const bool sio = address >= 0x1F801040u && address <= 0x1F80105Fu;
    const bool cd = address >= 0x1F801800u && address <= 0x1F801803u;
    const bool mdec = address >= 0x1F801820u && address <= 0x1F801827u;
    const bool spu = address >= 0x1F801C00u && address <= 0x1F801FFFu;
    return !(sio || cd || mdec || spu);
}

alignas(64) constinit PsxTextHooks g_psx_text_hooks{};
std::atomic<bool> g_text_xlate_gate{false};
