// Test build of generated code: every runtime service the generated code calls is redirected to
// a recorder that logs the call, so tests compare the call sequence with the form rules.
// Included by the generated file after psx_cpu.h (halcyne-recompiler --include).
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "psx_cpu.h"

namespace formrec {

extern std::vector<std::string> g_events;
extern std::map<u32, u8> g_mem;           // guest bytes by physical address
extern int g_syscall_result;              // what psx_syscall answers
extern std::function<void(CPUState*, u32)> g_on_check;  // runs inside psx_check_interrupts_at
extern int g_slice_result;                // what psx_slice_block_impl answers
extern u32 g_slice_at;                    // ...for the block at this address only (0: every block)
extern int g_hook_entry;                  // what psx_mod_function_entry answers
extern int g_hook_replace;                // what psx_mod_try_function_replacement answers

void reset();
// The recorded events whose text starts with one of the prefixes, in their order.
std::vector<std::string> events_starting_with(std::initializer_list<const char*> prefixes);
// A CPU whose memory callbacks read and write g_mem and log the calls.
void init_cpu(CPUState* cpu);
void poke_word(u32 address, u32 value);
u32 peek_word(u32 address);
u8 peek_byte(u32 address);

void charge(u32 n);
void flush();
void charge_inline(u32 n);
void flush_inline();
void check(CPUState* cpu, u32 target);
u32 span_word(CPUState* cpu, u32 address);
u32 span_half(CPUState* cpu, u32 address);
u32 span_byte(CPUState* cpu, u32 address);
void alu(CPUState* cpu, u32 insn, u32 result, u32 a, u32 b);
void load(CPUState* cpu, u32 insn, u32 address, u32 value);
void store(CPUState* cpu, u32 insn, u32 address, u32 value);
void muldiv(CPUState* cpu, u32 insn, u32 hi, u32 lo, u32 a, u32 b);
u32 mult_latency_s(i32 value);
u32 mult_latency_u(u32 value);
void muldiv_set(CPUState* cpu, u32 latency);
void muldiv_stall(CPUState* cpu);
void unaligned(CPUState* cpu, u32 address, u32 pc);
int syscall(CPUState* cpu, u32 value);
void brk(CPUState* cpu, u32 code, u32 pc);
void overflow(CPUState* cpu);
void unknown(CPUState* cpu, u32 address, u32 key);
u32 rfe();
u32 restore();
int slice(CPUState* cpu, u32 block, u32 count, int force);
int hook_entry(CPUState* cpu, u32 address);
int hook_replace(CPUState* cpu, u32 address);
u32 timed_load_word(CPUState* cpu, u32 address, u32 rt, u32 sources);
void wait_edge(CPUState* cpu, u32 pc);
template <u32 Rt, u32 Sources>
u32 timed_load_word(CPUState* cpu, u32 address) {
    return timed_load_word(cpu, address, Rt, Sources);
}

}  // namespace formrec

// The quick forms never answer, so every charge, flush, check and span load reaches the recorder.
#define psx_cpu_charge_quick(n, again) false
#define psx_cyc_charge_quick(n) false
#define psx_cyc_batch_flush_quick(again) false
#define psx_check_interrupts_at_fast(c, again) false
#define psx_check_interrupts_at_fast_counted(c, again, budget, mark) false
#define psx_irq_reps_commit(budget, mark) ((void)(budget), (void)(mark))
#define psx_cpu_charge_again(n, again) false
#define psx_native_span_word_quick(a, v) false
#define psx_native_span_half_quick(a, v) false
#define psx_native_span_byte_quick(a, v) false
#define psx_native_span_word_sw(s, a, v) false
#define psx_native_span_half_sw(s, a, v) false
#define psx_native_span_byte_sw(s, a, v) false
#define psx_generated_switches(c) 0u
#define psx_generated_switches_stale(s) true
#define psx_store_word_sw(s, c, a, v) psx_store_word_quick(c, a, v)
#define psx_store_half_sw(s, c, a, v) psx_store_half_quick(c, a, v)
#define psx_store_byte_sw(s, c, a, v) psx_store_byte_quick(c, a, v)
#define psx_muldiv_set_quick(c, l) false
#define psx_muldiv_stall_quick(c) false
#define psx_gte_stall_quick(c) false
#define psx_gte_read_quick(c, r) false
// The GTE entries that skip a canonicalisation known to change nothing: the plain entries.
#define gte_execute_canonical(c, w) gte_execute(c, w)
#define gte_write_data_canonical(c, r, v) gte_write_data(c, r, v)
#define gte_write_ctrl_canonical(c, r, v) gte_write_ctrl(c, r, v)
#define psx_gte_projection_hooked() true
#define psx_cpu_charge(n) formrec::charge(n)
#define psx_cyc_batch_flush() formrec::flush()
#define psx_cyc_charge(n) formrec::charge_inline(n)
#define psx_cyc_batch_flush_inline() formrec::flush_inline()
#define psx_check_interrupts_at(c, t) formrec::check(c, t)
#define psx_check_interrupts_at_quick(c, t) formrec::check(c, t)
#define psx_native_span_word(c, a) formrec::span_word(c, a)
#define psx_native_span_half(c, a) formrec::span_half(c, a)
#define psx_native_span_byte(c, a) formrec::span_byte(c, a)
#define psx_pgxp_alu(c, w, r, a, b) formrec::alu(c, w, r, a, b)
#define psx_pgxp_alu_op(c, w, r, a, b) formrec::alu(c, w, r, a, b)
#define psx_pgxp_load(c, w, ea, v) formrec::load(c, w, ea, v)
#define psx_pgxp_store(c, w, ea, v) formrec::store(c, w, ea, v)
#define psx_pgxp_muldiv(c, w, h, l, a, b) formrec::muldiv(c, w, h, l, a, b)
#define psx_pgxp_alu_op_sw(s, c, w, r, a, b) formrec::alu(c, w, r, a, b)
#define psx_pgxp_load_sw(s, c, w, ea, v) formrec::load(c, w, ea, v)
#define psx_pgxp_store_sw(s, c, w, ea, v) formrec::store(c, w, ea, v)
#define psx_pgxp_muldiv_sw(s, c, w, h, l, a, b) formrec::muldiv(c, w, h, l, a, b)
#define psx_mult_latency_s(v) formrec::mult_latency_s(v)
#define psx_mult_latency_u(v) formrec::mult_latency_u(v)
#define psx_muldiv_set(c, l) formrec::muldiv_set(c, l)
#define psx_muldiv_stall(c) formrec::muldiv_stall(c)
#define psx_unaligned_access(c, a, p) formrec::unaligned(c, a, p)
#define psx_syscall(c, v) formrec::syscall(c, v)
#define psx_break(c, code, p) formrec::brk(c, code, p)
#define psx_arith_overflow(c) formrec::overflow(c)
#define psx_unknown_dispatch(c, a, k) formrec::unknown(c, a, k)
#define psx_rfe_mark_escape() formrec::rfe()
#define psx_restore_state_escape() formrec::restore()
#define psx_slice_block_impl(c, a, n, f) formrec::slice(c, a, n, f)
#define psx_mod_function_entry(c, a) formrec::hook_entry(c, a)
#define psx_mod_try_function_replacement(c, a) formrec::hook_replace(c, a)
#define psx_cyc_load_word formrec::timed_load_word
// A wait edge is recorded as if the skip were on.
#define psx_game_wait_edges_watched() true
#define psx_game_wait_edge(c, p) formrec::wait_edge(c, p)
// A direct call never runs in the recording: the call leaves by the trampoline, as the rules say.
#define psx_game_call_direct(c, t, r) ((void)(c), (void)(t), 0)
