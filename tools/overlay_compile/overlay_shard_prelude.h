// Included by the functions of an overlay shard after psx_cpu.h: a shard cannot link against the
// runtime, so every runtime service the generated code calls goes through its slot of the
// callback table handed to overlay_init. The quick forms, which read the runtime's own state,
// never answer, so every charge, check and load reaches its slot.
#pragma once

#include "overlay_shard.h"
#include "psx_cpu.h"

#define PSX_SHARD_LOCAL __attribute__((visibility("hidden")))
#define PSX_SHARD_EXPORT extern "C" __attribute__((visibility("default")))

PSX_SHARD_LOCAL extern const OverlayShardCallbacks* g_psx_shard_cb;
// The shard's own copies of what generated code records.
PSX_SHARD_LOCAL extern u32 g_psx_shard_last_fn_entry;
PSX_SHARD_LOCAL extern u32 g_psx_shard_bb_defer;

// An instruction the shard leaves to the interpreter (its exception is raised there): the
// interpreter goes on from `pc` with the registers as they are.
inline void psx_shard_leave_at(CPUState* cpu, u32 pc) {
    cpu->pc = pc;
    g_psx_shard_cb->native_bad_entry(cpu, g_psx_shard_last_fn_entry, pc);
}
inline u32 psx_shard_read_word(CPUState* cpu, u32 address) { return cpu->read_word(address); }
inline u32 psx_shard_read_half(CPUState* cpu, u32 address) { return cpu->read_half(address); }
inline u32 psx_shard_read_byte(CPUState* cpu, u32 address) { return cpu->read_byte(address); }

#define g_psx_last_fn_entry g_psx_shard_last_fn_entry
#define g_psx_cyc_bb_defer g_psx_shard_bb_defer
#define g_psx_precise_slice 0
#define g_debug_last_store_pc (*g_psx_shard_cb->last_store_pc)
#define psx_cpu_charge_quick(n, again) false
#define psx_cyc_charge_quick(n) false
#define psx_cyc_batch_flush_quick(again) false
#define psx_check_interrupts_at_fast(c, again) false
#define psx_native_span_word_quick(a, v) false
#define psx_native_span_half_quick(a, v) false
#define psx_native_span_byte_quick(a, v) false
#define psx_store_word_quick(c, a, v) false
#define psx_store_half_quick(c, a, v) false
#define psx_store_byte_quick(c, a, v) false
#define psx_muldiv_set_quick(c, l) false
#define psx_muldiv_stall_quick(c) false
#define psx_gte_stall_quick(c) false
#define psx_gte_read_quick(c, r) false
#define psx_cpu_charge(n) g_psx_shard_cb->charge(n)
#define psx_cyc_charge(n) g_psx_shard_cb->charge(n)
#define psx_cyc_batch_flush() ((void)0)
#define psx_cyc_batch_flush_inline() ((void)0)
#define psx_check_interrupts_at(c, t) g_psx_shard_cb->check_interrupts_at(c, t)
#define psx_check_interrupts_at_quick(c, t) g_psx_shard_cb->check_interrupts_at(c, t)
#define psx_native_span_word(c, a) psx_shard_read_word(c, a)
#define psx_native_span_half(c, a) psx_shard_read_half(c, a)
#define psx_native_span_byte(c, a) psx_shard_read_byte(c, a)
#define psx_pgxp_alu(c, w, r, a, b) (g_psx_shard_cb->pgxp ? g_psx_shard_cb->pgxp->alu(c, w, r, a, b) : (void)0)
#define psx_pgxp_alu_op(c, w, r, a, b) psx_pgxp_alu(c, w, r, a, b)
#define psx_pgxp_load(c, w, ea, v) (g_psx_shard_cb->pgxp ? g_psx_shard_cb->pgxp->load(c, w, ea, v) : (void)0)
#define psx_pgxp_store(c, w, ea, v) (g_psx_shard_cb->pgxp ? g_psx_shard_cb->pgxp->store(c, w, ea, v) : (void)0)
#define psx_pgxp_muldiv(c, w, h, l, a, b) \
    (g_psx_shard_cb->pgxp ? g_psx_shard_cb->pgxp->muldiv(c, w, h, l, a, b) : (void)0)
#define psx_pgxp_cop2(c, w, v, a) (g_psx_shard_cb->pgxp ? g_psx_shard_cb->pgxp->cop2(c, w, v, a) : (void)0)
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
