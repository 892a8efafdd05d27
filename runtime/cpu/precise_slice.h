// Precise slices: the statistics and last-slice record of the slicer that generated game blocks
// ask first while g_psx_precise_slice is set (psx_slice_block_impl, declared in psx_cpu.h).
#pragma once

#include "psx_cpu.h"
#include "runtime/bus/exec_context.h"

extern u64 g_slice_fired, g_slice_irq_taken;
extern u32 g_slice_entry_deliverable;
extern u32 g_slice_last_block, g_slice_last_first_pc, g_slice_last_first_insn;
// How the last slice ended: reason 1 dispatchable point or interrupt delivered, 2 unsupported
// instruction, 3 call bail, 4 instruction cap.
extern u32 g_slice_exit_reason, g_slice_exit_iter, g_slice_exit_pc, g_slice_exit_want;
extern u32 g_slice_exit_dispatchable, g_slice_exit_dirty, g_slice_exit_in_text;
// At the last interrupt delivered inside a slice.
extern u32 g_slice_last_committed, g_slice_last_istat, g_slice_last_imask, g_slice_last_sr;

// Sets g_psx_precise_slice from PSX_PRECISE_SLICE and answers it (the session calls it once at
// start-up).
u32 psx_precise_slice_init_from_env();
// Forgets PSX_PRECISE_ALWAYS and PSX_PRECISE_MARGIN so tests can change them.
void psx_precise_slice_reset_for_tests();
