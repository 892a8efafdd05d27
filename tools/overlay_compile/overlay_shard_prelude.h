// Included by the functions of an overlay shard after psx_cpu.h: a shard cannot link against the
// runtime, so every runtime service the generated code calls goes through its slot of the
// callback table handed to overlay_init. The quick forms read the runtime's own state through the
// table's state slot (copied at overlay_init): the precision layer's switch, plain RAM loads and
// stores, block charges and the interrupt check's common answer take no call; whatever they
// cannot answer reaches its slot as the full form.
#pragma once

#include "overlay_shard.h"
#include "psx_cpu.h"

#define PSX_SHARD_LOCAL __attribute__((visibility("hidden")))
#define PSX_SHARD_EXPORT extern "C" __attribute__((visibility("default")))

PSX_SHARD_LOCAL extern const OverlayShardCallbacks* g_psx_shard_cb;
PSX_SHARD_LOCAL extern OverlayShardState g_psx_shard_st;
// The shard's own copies of what generated code records.
PSX_SHARD_LOCAL extern u32 g_psx_shard_last_fn_entry;
PSX_SHARD_LOCAL extern u32 g_psx_shard_bb_defer;

// An instruction the shard leaves to the interpreter (its exception is raised there): the
// interpreter goes on from `pc` with the registers as they are.
inline void psx_shard_leave_at(CPUState* cpu, u32 pc) {
    cpu->pc = pc;
    g_psx_shard_cb->native_bad_entry(cpu, g_psx_shard_last_fn_entry, pc);
}
// The span loads' direct RAM read (psx_native_span_*_quick): the same switches and bounds. The
// switches are asked at the interrupt check too: with its note (`irq_again`, in scope in every
// generated function) they read as they did then, and only the address is asked.
__attribute__((always_inline)) inline bool psx_shard_span_switches_clear() {
    const OverlayShardState& s = g_psx_shard_st;
    return (*s.ls_mode | *s.ls_replay_active) == 0 &&
           (static_cast<u32>(*s.ds_recording) | *s.ram_read_watch_active | static_cast<u32>(*s.dma_exec_depth)) == 0 &&
           *s.ram != nullptr;
}
__attribute__((always_inline)) inline bool psx_shard_span_direct_ok(u32 address, bool again) {
    return address < 0xC0000000u && (address & 0x1F800000u) == 0 && (again || psx_shard_span_switches_clear());
}
__attribute__((always_inline)) inline bool psx_shard_span_word_quick(u32 address, u32& v, bool again) {
    const u32 mask = *g_psx_shard_st.ram_mask;
    const u32 off = address & mask & 0x1FFFFFFFu;
    if (!psx_shard_span_direct_ok(address, again) || off > mask - 3) return false;
    __builtin_memcpy(&v, *g_psx_shard_st.ram + off, 4);
    return true;
}
__attribute__((always_inline)) inline bool psx_shard_span_half_quick(u32 address, u32& v, bool again) {
    const u32 mask = *g_psx_shard_st.ram_mask;
    const u32 off = address & mask & 0x1FFFFFFFu;
    if (!psx_shard_span_direct_ok(address, again) || off > mask - 1) return false;
    u16 h;
    __builtin_memcpy(&h, *g_psx_shard_st.ram + off, 2);
    v = h;
    return true;
}
__attribute__((always_inline)) inline bool psx_shard_span_byte_quick(u32 address, u32& v, bool again) {
    if (!psx_shard_span_direct_ok(address, again)) return false;
    v = (*g_psx_shard_st.ram)[address & *g_psx_shard_st.ram_mask & 0x1FFFFFFFu];
    return true;
}
// Whether the switches the quick charge asks are as the quick way needs them: the scale 1.0,
// nothing batched, time neither replayed nor stepped conservatively.
__attribute__((always_inline)) inline bool psx_shard_charge_plain() {
    const OverlayShardState& s = g_psx_shard_st;
    return ((*s.gcs_recip_q16 ^ PSX_GCS_ONE) | *s.cyc_batch | *s.ls_replay_active | *s.event_step_conservative) == 0;
}
// The block charge (psx_cpu_charge_quick): with the switches plain, a charge short of the device
// deadline (or made while devices are stepped). `again` is the note of the interrupt check below,
// which found the switches plain with only inline steps since: only the deadline is asked.
__attribute__((always_inline)) inline bool psx_shard_charge_quick(u32 n, bool again) {
    const OverlayShardState& s = g_psx_shard_st;
    const u64 now = *s.cycle_count + n;
    if (again) {
        if (now >= *s.next_service_cycle) return false;
    } else if (!psx_shard_charge_plain() || (now >= *s.next_service_cycle && !*s.in_device_service)) {
        return false;
    }
    *s.cycle_count = now;
    return true;
}
// The interrupt check's common answer: nothing pending, no call unit open, neither suppression,
// a budget nor a shadow comparison: the check ends at once, counted so. Only code out of line
// changes any of these, so with `again` (set here, cleared by the generated code at every call
// out) the answer stands; it is set only with the charge's and the loads' switches plain too.
__attribute__((always_inline)) inline bool psx_shard_check_quick(bool& again) {
    const OverlayShardState& s = g_psx_shard_st;
    if (!again) {
        if (((*s.i_stat & *s.i_mask) | *s.call_unit_depth | static_cast<u32>(*s.irq_suppress) | *s.irq_budget) != 0 ||
            (*s.shadow_diff_hook != nullptr && *s.shadow_in_progress))
            return false;
        again = psx_shard_charge_plain() && psx_shard_span_switches_clear();
    }
    ++*s.irq_skip_none;
    return true;
}
__attribute__((always_inline)) inline bool psx_shard_check_quick_once() {
    bool again = false;
    return psx_shard_check_quick(again);
}
// A store the bus's own store function would make in plain RAM, made by its plain form.
#define PSX_SHARD_STORE_QUICK(c, a, v, size) \
    ((c)->write_##size == g_psx_shard_st.bus_write_##size && g_psx_shard_st.store_plain_##size(a, v))

inline u32 psx_shard_read_word(CPUState* cpu, u32 address) { return cpu->read_word(address); }
inline u32 psx_shard_read_half(CPUState* cpu, u32 address) { return cpu->read_half(address); }
inline u32 psx_shard_read_byte(CPUState* cpu, u32 address) { return cpu->read_byte(address); }

#define g_psx_last_fn_entry g_psx_shard_last_fn_entry
#define g_psx_cyc_bb_defer g_psx_shard_bb_defer
#define g_psx_precise_slice 0
#define g_debug_last_store_pc (*g_psx_shard_cb->last_store_pc)
#define psx_cpu_charge_quick(n, again) psx_shard_charge_quick(n, again)
#define psx_cyc_charge_quick(n) false
// Charges are committed as they are made: there is never a batch of the shard's own to flush.
#define psx_cyc_batch_flush_quick(again) true
#define psx_check_interrupts_at_fast(c, again) psx_shard_check_quick(again)
#define psx_check_interrupts_at_fast_counted(c, again, budget, mark) psx_shard_check_quick(again)
#define psx_irq_reps_commit(budget, mark) ((void)(budget), (void)(mark))
// A shard's accesses go their own ways: no window is ever open.
#define psx_window_sw psx_shard_window_closed
template <u32 Kinds>
inline u8* psx_shard_window_closed(u32, u32, u32) { return nullptr; }
// No dispatcher of the runtime's hands a shard's function the note of its check.
#define psx_irq_entry_note_take(budget, mark) false
#define psx_irq_entry_note_drop() ((void)0)
// The mark of a quick form's slow way: a cold function of the shard's own.
[[gnu::cold, gnu::noinline]] static void psx_shard_cold_path() { __asm__ volatile(""); }
#define psx_cold_path() psx_shard_cold_path()
#define psx_cpu_charge_again(n, again) false
#define psx_native_span_word_quick(a, v) psx_shard_span_word_quick(a, v, irq_again)
#define psx_native_span_half_quick(a, v) psx_shard_span_half_quick(a, v, irq_again)
#define psx_native_span_byte_quick(a, v) psx_shard_span_byte_quick(a, v, irq_again)
// The body's switch word is not kept: the shard's quick forms ask its own state.
#define psx_generated_switches(c) 0u
#define psx_generated_switches_stale(s) true
#define psx_store_word_sw(s, c, a, v) psx_store_word_quick(c, a, v)
#define psx_store_half_sw(s, c, a, v) psx_store_half_quick(c, a, v)
#define psx_store_byte_sw(s, c, a, v) psx_store_byte_quick(c, a, v)
#define psx_native_span_word_sw(s, a, v) psx_shard_span_word_quick(a, v, irq_again)
#define psx_native_span_half_sw(s, a, v) psx_shard_span_half_quick(a, v, irq_again)
#define psx_native_span_byte_sw(s, a, v) psx_shard_span_byte_quick(a, v, irq_again)
#define psx_store_word_quick(c, a, v) PSX_SHARD_STORE_QUICK(c, a, v, word)
#define psx_store_half_quick(c, a, v) PSX_SHARD_STORE_QUICK(c, a, v, half)
#define psx_store_byte_quick(c, a, v) PSX_SHARD_STORE_QUICK(c, a, v, byte)
#define psx_muldiv_set_quick(c, l) false
#define psx_muldiv_stall_quick(c) false
#define psx_gte_stall_quick(c) false
#define psx_gte_read_quick(c, r) false
// The GTE entries that skip a canonicalisation known to change nothing: the plain entries.
#define gte_execute_canonical(c, w) gte_execute(c, w)
#define gte_write_data_canonical(c, r, v) gte_write_data(c, r, v)
#define gte_write_ctrl_canonical(c, r, v) gte_write_ctrl(c, r, v)
#define psx_gte_projection_hooked() true
#define psx_cpu_charge(n) g_psx_shard_cb->charge(n)
#define psx_cyc_charge(n) g_psx_shard_cb->charge(n)
#define psx_cyc_batch_flush() ((void)0)
#define psx_cyc_batch_flush_inline() ((void)0)
#define psx_check_interrupts_at(c, t) g_psx_shard_cb->check_interrupts_at(c, t)
#define psx_check_interrupts_at_quick(c, t) (psx_shard_check_quick_once() ? (void)0 : g_psx_shard_cb->check_interrupts_at(c, t))
#define psx_native_span_word(c, a) psx_shard_read_word(c, a)
#define psx_native_span_half(c, a) psx_shard_read_half(c, a)
#define psx_native_span_byte(c, a) psx_shard_read_byte(c, a)
#define psx_pgxp_alu(c, w, r, a, b) (*g_psx_shard_st.pgxp_active ? g_psx_shard_cb->pgxp->alu(c, w, r, a, b) : (void)0)
#define psx_pgxp_alu_op(c, w, r, a, b) psx_pgxp_alu(c, w, r, a, b)
#define psx_pgxp_load(c, w, ea, v) (*g_psx_shard_st.pgxp_active ? g_psx_shard_cb->pgxp->load(c, w, ea, v) : (void)0)
#define psx_pgxp_store(c, w, ea, v) (*g_psx_shard_st.pgxp_active ? g_psx_shard_cb->pgxp->store(c, w, ea, v) : (void)0)
#define psx_pgxp_muldiv(c, w, h, l, a, b) \
    (*g_psx_shard_st.pgxp_active ? g_psx_shard_cb->pgxp->muldiv(c, w, h, l, a, b) : (void)0)
#define psx_pgxp_cop2(c, w, v, a) (*g_psx_shard_st.pgxp_active ? g_psx_shard_cb->pgxp->cop2(c, w, v, a) : (void)0)
#define psx_pgxp_alu_op_sw(s, c, w, r, a, b) psx_pgxp_alu(c, w, r, a, b)
#define psx_pgxp_load_sw(s, c, w, ea, v) psx_pgxp_load(c, w, ea, v)
#define psx_pgxp_store_sw(s, c, w, ea, v) psx_pgxp_store(c, w, ea, v)
#define psx_pgxp_muldiv_sw(s, c, w, h, l, a, b) psx_pgxp_muldiv(c, w, h, l, a, b)
#define psx_pgxp_cop2_sw(s, c, w, v, a) psx_pgxp_cop2(c, w, v, a)
#define psx_mult_latency_s(v) g_psx_shard_cb->mult_latency_s(v)
#define psx_mult_latency_u(v) g_psx_shard_cb->mult_latency_u(v)
#define psx_muldiv_set(c, l) g_psx_shard_cb->muldiv_set(c, l)
#define psx_muldiv_stall(c) g_psx_shard_cb->muldiv_stall(c)
#define psx_gte_stall(c) g_psx_shard_cb->gte_stall(c)
#define psx_gte_read(c, r) g_psx_shard_cb->gte_read(c, r)
#define psx_unaligned_access(c, a, p) psx_shard_leave_at(c, p)
#define psx_break(c, code, p) psx_shard_leave_at(c, p)
#define psx_arith_overflow(c) psx_shard_leave_at(c, (c)->pc)
#define psx_syscall(c, v) g_psx_shard_cb->syscall(c, v)
#define psx_unknown_dispatch(c, a, k) g_psx_shard_cb->unknown_dispatch(c, a, k)
#define psx_rfe_mark_escape() g_psx_shard_cb->rfe_mark_escape()
#define psx_restore_state_escape() g_psx_shard_cb->restore_state_escape()
#define psx_slice_block_impl(c, a, n, f) g_psx_shard_cb->slice_block(c, a, n, f)
#define psx_mod_function_entry(c, a) g_psx_shard_cb->mod_function_entry(c, a)
#define psx_mod_try_function_replacement(c, a) g_psx_shard_cb->mod_try_function_replacement(c, a)
#define psx_game_text_native_ok(a) g_psx_shard_cb->game_text_native_ok(a)
