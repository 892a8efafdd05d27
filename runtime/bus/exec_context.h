// Where the CPU is: the execution phase the samplers on other threads read, interpreted and
// generated code, the exception handler and the interrupt check, the precise slicer and the
// load/store shadow, a DMA transfer moving words, the poll skip's loop and the dispatcher. The
// higher floors set them; the bus, the chips and their diagnostics read them, so they live below
// all of them.
#pragma once

#include "psx_types.h"
#include "runtime/bus/sampled_word.h"

// ---- The four execution-phase words (read by samplers on other threads) ----
// 1 while interpreting from RAM, 3 while a generated function runs under an interpreter call;
// other modules set their own values around their work.
extern PsxSampledWord g_exec_phase;
int psx_exec_phase();
// Interpreted RAM code is running, and the instructions it has run.
extern u32 g_dirty_interp_active;
int dirty_ram_interp_is_active();
extern u64 g_dirty_ram_insns_run;
// Generated functions entered from interpreted code.
extern u32 g_mixed_depth;
// A guest exception handler is running (sampled by the phase profiler).
extern PsxSampledWord in_exception;
u32 psx_get_in_exception();

// The interrupt check: the pc the last check recorded, and the guest pc where compiled code
// resumes after the interrupt being delivered (0 when none).
extern u32 g_irq_last_check_pc;
extern u32 g_irq_compiled_resume_pc;
inline u32 psx_last_irq_check_pc() { return g_irq_last_check_pc; }
inline u32 psx_compiled_irq_resume_pc() { return g_irq_compiled_resume_pc; }

// A precise slice runs: no nesting, no call hand-over.
extern u32 g_precise_mode;

// The load/store shadow's mode and its replay (declared by the contract, psx_cycles.h).
extern u32 g_ls_mode;
extern u32 g_ls_replay_active;

// ---- A DMA transfer ----
extern i32 g_dma_exec_depth;    // above 0 while DMA moves words
extern i32 g_dma_cur_ch;        // channel being served, -1 when idle
extern u32 g_dma_cur_madr;
extern u32 g_dma_cur_bcr;
extern u32 g_dma_initiator_pc;  // guest PC of the store that started the transfer

// The CPU the running guest loop belongs to (the scheduler's while it runs); null turns the poll
// skip off.
struct CPUState;
extern CPUState* g_poll_skip_cpu;

// ---- The dispatcher ----
extern u32 g_psx_dispatch_depth;        // nesting of dispatched calls
extern u32 g_psx_call_bail;             // a dispatched call is bailing out to its caller
extern u32 g_debug_current_func_addr;   // guest address of the running generated function
