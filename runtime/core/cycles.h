// Guest time: the committed cycle count and the current guest cycle.
#pragma once

#include "psx_cpu.h"

// Committed guest CPU cycles.
extern u64 psx_cycle_count;
// Current guest time including cycles not yet committed.
u64 psx_get_cycle_count();

// Non-zero while a render pass re-runs guest drawing with guest time frozen.
extern u32 g_psx_render_pass_active;

// Batched charge used by the timed loads and the instruction step.
void psx_cyc_charge(u32 n);
// One instruction's step of the load-delay model (mask: registers the instruction touches).
void psx_cyc_step(CPUState* cpu, u32 mask);
// The timed loads of the load-delay model (rt: destination, src: base-register mask).
bool psx_load_delay_enabled();
u16 psx_cyc_load_half_slow(CPUState* cpu, u32 address, u32 dest_reg, u32 src_mask);
u8 psx_cyc_load_byte(CPUState* cpu, u32 address, u32 dest_reg, u32 src_mask);
void psx_cyc_load_word_timing_only(CPUState* cpu, u32 address, u32 dest_reg, u32 src_mask);
u32 psx_cyc_lwc2_read(CPUState* cpu, u32 address);
// Commits any pending batch and n unscaled.
void psx_advance_cycles(u32 n);
