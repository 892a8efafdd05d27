// Placeholder answers for execution-core entry points whose modules are not written yet.
// Each answers "off" or "not handled"; the real module replaces its group and deletes it here.
#include "psx_cpu.h"

// Guest time: nothing is counted yet; loads go straight through the context's bus entries.
void psx_cpu_charge(u32) {}
void psx_cyc_batch_flush() {}
void psx_cyc_bb_defer_end() {
    if (g_psx_cyc_bb_defer > 0) --g_psx_cyc_bb_defer;
}
u32 psx_native_span_word(CPUState* cpu, u32 address) { return cpu->read_word(address); }
u32 psx_native_span_half(CPUState* cpu, u32 address) { return cpu->read_half(address) & 0xFFFFu; }
u32 psx_native_span_byte(CPUState* cpu, u32 address) { return cpu->read_byte(address) & 0xFFu; }
u32 psx_cyc_load_word(CPUState* cpu, u32 address) { return cpu->read_word(address); }
u32 psx_cyc_load_word_slow(CPUState* cpu, u32 address, u32, u32) { return cpu->read_word(address); }

// Multiply/divide and GTE latency: no stalls.
u32 psx_mult_latency_s(i32) { return 0; }
u32 psx_mult_latency_u(u32) { return 0; }
void psx_muldiv_set(CPUState*, u32) {}
void psx_muldiv_stall(CPUState*) {}
void psx_gte_stall(CPUState*) {}
void psx_gte_read(CPUState*, u32) {}
u32 psx_gte_cmd_latency(u32) { return 0; }
void psx_gte_set(CPUState*, u32) {}

// Interrupts, slicing, dispatch and system calls: nothing pending, nothing native.
void psx_check_interrupts_at(CPUState*, u32) {}
int psx_slice_block_impl(CPUState*, u32, u32, int) { return 0; }
int psx_game_text_native_ok(u32) { return 0; }
int psx_game_text_native_ok_full(u32) { return 0; }
int psx_syscall(CPUState*, u32) { return 0; }

// Traps: every one is fatal.
void psx_break(CPUState*, u32, u32) { psx_fatal_halt("BREAK"); }
void psx_arith_overflow(CPUState*) { psx_fatal_halt("OVERFLOW"); }
void psx_unaligned_access(CPUState*, u32, u32) { psx_fatal_halt("ADEL"); }
void psx_unknown_dispatch(CPUState* cpu, u32, u32) { cpu->pc = 0; }

// Native-code validity and the load/store shadow: no evidence kept, no replay ever runs.
#include "runtime/core/dirty_ram.h"
#include "runtime/core/ls_shadow.h"

u32 g_ls_replay_active = 0;
void dirty_ram_mark_executable_range(u32, u32) {}
