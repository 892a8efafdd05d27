// Placeholder answers for execution-core entry points whose modules are not written yet.
// Each answers "off" or "not handled"; the real module replaces its group and deletes it here.
#include "psx_cpu.h"
#include "runtime/core/cycles.h"

// Guest time: charges add straight to the count; loads go straight through the bus entries.
void psx_cpu_charge(u32 n) { psx_cycle_count += n; }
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

// Data shards: never recording.
#include "runtime/core/data_shards.h"

i32 g_ds_recording = 0;
void ds_note_read(u32, u32) {}
void ds_note_write(u32, u32) {}
void ds_note_dma_write() {}
