// The callback table every shard module (and every native BIOS module) receives, and the few
// entries of it that belong to the loader itself.
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/interp_diag.h"
#include "psx_cpu.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/gte/gte.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/host/mod_services.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/native/native_shadow.h"
#include "runtime/native/shard_loader.h"
#include "runtime/savestate/selfcheck.h"

namespace {

// Collects the addresses of the runtime's functions and variables into one static table that
// modules receive, filled on first request and reused afterwards. The table links to a second
// struct of pointers to live machine state, so a module reading through it sees current values,
// not a snapshot. Two entries are implemented here: a dispatch wrapper that brackets guest calls
// with probe notes, and a recorder whose results the stats getter copies out. The loader passes
// the table to a module's overlay_init before it registers that module's functions.
const OverlayPgxpHooks k_pgxp = {psx_pgxp_load, psx_pgxp_store, psx_pgxp_alu, psx_pgxp_muldiv, psx_pgxp_cop2};

// Static storage, because modules may keep the addresses they are given: the table points at this
// struct for as long as the process runs.
OverlayShardState s_state;
OverlayShardCallbacks s_callbacks;
bool s_filled = false;

}  // namespace

// The probe is told before (0) and after (1) the call. The phase is saved rather than reset to a
// constant, so nesting works: an inner call made at phase 3 returns to phase 3, and the outermost
// one restores what its caller had.
void overlay_dispatch_call_probed(CPUState* cpu, u32 target, u32 return_address) {
    dirty_ram_xprobe_call_note(cpu, target, return_address, 0);
    const u32 phase = g_exec_phase;
    g_exec_phase = 3;
    psx_dispatch_call(cpu, target, return_address);
    g_exec_phase = phase;
    dirty_ram_xprobe_call_note(cpu, target, return_address, 1);
}

// The count accumulates, while owner and pc are overwritten. After three bad entries the count is
// 3 and the addresses are those of the third.
void psx_native_bad_entry(CPUState*, u32 owner_entry, u32 pc) {
    ++g_overlay_loader.bad_entries;
    g_overlay_loader.bad_entry_flag = 1;
    g_overlay_loader.bad_entry_owner = owner_entry;
    g_overlay_loader.bad_entry_pc = pc;
}

// Writes through all three pointers unconditionally, so none may be null.
void overlay_loader_bad_entry_stats(u32* owner, u32* pc, u64* count) {
    *owner = g_overlay_loader.bad_entry_owner;
    *pc = g_overlay_loader.bad_entry_pc;
    *count = g_overlay_loader.bad_entries;
}

// Stores addresses and copies no machine value, so it does not matter what the emulated machine is
// doing when it runs.
void overlay_loader_fill_callbacks() {
    OverlayShardState& st = s_state;
    st.pgxp_active = &g_pgxp_active;
    st.ram = &g_psx_ram;
    st.ram_mask = &g_psx_ram_mask;
    st.ls_mode = &g_ls_mode;
    st.ls_replay_active = &g_ls_replay_active;
    st.ds_recording = &g_ds_recording;
    st.ram_read_watch_active = &g_ram_read_watch_active;
    st.dma_exec_depth = &g_dma_exec_depth;
    st.cycle_count = &psx_cycle_count;
    st.next_service_cycle = &psx_next_service_cycle;
    st.cyc_batch = &g_psx_cyc_batch;
    st.gcs_recip_q16 = &g_psx_gcs_recip_q16;
    st.event_step_conservative = &g_event_step_conservative;
    st.in_device_service = &psx_in_device_service;
    st.bus_write_word = psx_write_word;
    st.bus_write_half = psx_write_half;
    st.bus_write_byte = psx_write_byte;
    st.store_plain_word = psx_store_plain_word;
    st.store_plain_half = psx_store_plain_half;
    st.store_plain_byte = psx_store_plain_byte;
    st.i_stat = &i_stat;
    st.i_mask = &i_mask;
    st.call_unit_depth = &g_call_unit_depth;
    st.irq_suppress = &g_overlay_irq.suppress;
    st.irq_budget = &g_overlay_irq.budget;
    st.shadow_diff_hook = &g_psx_native_hooks.shadow_diff_active;
    st.shadow_in_progress = overlay_shadow_in_progress_flag();
    st.irq_skip_none = &g_overlay_irq.skip_none;
    OverlayShardCallbacks& t = s_callbacks;
    // Modules get the wrapper instead of psx_dispatch_call, so calls leaving native code are still
    // noted by the probe and run under phase 3.
    t.dispatch_call = overlay_dispatch_call_probed;
    t.check_interrupts = overlay_ci_wrapper;
    t.check_interrupts_at = overlay_ci_at_wrapper;
    t.charge = overlay_cpu_charge;
    t.gte_execute = gte_execute;
    t.syscall = psx_syscall;
    t.unknown_dispatch = psx_unknown_dispatch;
    t.state = &s_state;
    t.restore_state_escape = psx_restore_state_escape;
    t.call_bail = &g_psx_call_bail;
    t.bail_first = &g_psx_bail_first;
    t.bail_resolved = &g_psx_bail_resolved;
    t.ws_backdrop_x = psx_ws_backdrop_x;
    t.ws_x_margin = psx_ws_x_margin;
    t.ws_sprite_tag = psx_ws_sprite_tag;
    t.ws_backdrop_value = psx_ws_backdrop_value;
    t.native_bad_entry = psx_native_bad_entry;
    t.load_word_slow = psx_cyc_load_word_slow;
    t.load_half_slow = psx_cyc_load_half_slow;
    t.load_byte = psx_cyc_load_byte;
    t.lwc2_read = psx_cyc_lwc2_read;
    t.icache_fetch = psx_icache_fetch_fn;
    t.muldiv_set = psx_muldiv_set;
    t.muldiv_stall = psx_muldiv_stall;
    t.mult_latency_s = psx_mult_latency_s;
    t.mult_latency_u = psx_mult_latency_u;
    t.gte_stall = psx_gte_stall;
    t.gte_read = psx_gte_read;
    t.slice_block = psx_slice_block_impl;
    t.gte_read_data = gte_read_data;
    t.gte_read_ctrl = gte_read_ctrl;
    t.gte_write_data = gte_write_data;
    t.gte_write_ctrl = gte_write_ctrl;
    t.rfe_mark_escape = psx_rfe_mark_escape;
    t.ws_player_x_bound = psx_ws_player_x_bound;
    t.gte_precision_store_word = gte_precision_store_word;
    t.ws_depth_bound = psx_ws_depth_bound;
    t.ws_plane_nx = psx_ws_plane_nx;
    t.ws_xclip_bound = psx_ws_xclip_bound;
    t.ws_cull_keep_result = psx_ws_cull_keep_result;
    t.ws_aspect_cone_result = psx_ws_aspect_cone_result;
    t.ws_angle_widen = psx_ws_angle_widen;
    t.game_text_native_ok = psx_game_text_native_ok;
    t.pgxp = &k_pgxp;
    t.ws_screen_x_bound = psx_ws_screen_x_bound;
    t.mod_function_entry = psx_mod_function_entry;
    t.last_store_pc = &g_debug_last_store_pc;
    t.ws_masked_reject = psx_ws_masked_reject;
    t.ws_nclip_branch = psx_ws_nclip_branch;
    t.ws_cull_scale = psx_ws_cull_scale;
    t.gte_nclip_exact_sign = gte_nclip_exact_sign;
    t.mod_instruction = psx_mod_instruction;
    t.mod_memory_address = psx_mod_memory_address;
    // A lambda without captures converts to the plain function pointer the table needs.
    // mod_services() is looked up at each call, not once at fill time.
    t.mod_immediate_select = [](int slot) { return mod_services().immediate_select(slot); };
    t.mod_try_function_replacement = psx_mod_try_function_replacement;
    // Holds no function and must not be called.
    t.reserved55 = nullptr;
    // Set last, after both structs are complete, so a later request returns the table without
    // refilling it.
    s_filled = true;
}

// Returns the same address on each call. The table stays owned by this code and must not be freed.
const OverlayShardCallbacks* overlay_loader_callbacks() {
    if (!s_filled) overlay_loader_fill_callbacks();
    return &s_callbacks;
}

const char* overlay_loader_arch_abi() { return PSX_OVERLAY_ARCH_ABI; }
u32 overlay_loader_codegen_hash() { return PSX_OVERLAY_CODEGEN_HASH; }
