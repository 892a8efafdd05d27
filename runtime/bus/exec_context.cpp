/*
 * Holds the single definition of each execution-state word, all starting idle; code elsewhere
 * writes the words directly, and the functions here only read them.
 */
#include "runtime/bus/exec_context.h"

PsxSampledWord g_exec_phase = 0;
u32 g_dirty_interp_active = 0;
u64 g_dirty_ram_insns_run = 0;
u32 g_mixed_depth = 0;
PsxSampledWord in_exception = 0;
i32 g_dma_exec_depth = 0;
// Zero would not do as the idle value, because 0 is itself a valid DMA channel.
i32 g_dma_cur_ch = -1;
u32 g_dma_cur_madr = 0;
u32 g_dma_cur_bcr = 0;
u32 g_dma_initiator_pc = 0;
CPUState* g_poll_skip_cpu = nullptr;
u32 g_psx_dispatch_depth = 0;
u32 g_psx_call_bail = 0;
u32 g_precise_mode = 0;
u32 g_irq_last_check_pc = 0;
u32 g_ls_mode = 0;
u32 g_ls_replay_active = 0;
u32 g_irq_compiled_resume_pc = 0;
u32 g_debug_current_func_addr = 0;

int psx_exec_phase() { return static_cast<int>(g_exec_phase); }
int dirty_ram_interp_is_active() { return static_cast<int>(g_dirty_interp_active); }
// Folds any nonzero value to 1, whereas psx_exec_phase passes its word through unchanged.
u32 psx_get_in_exception() { return in_exception ? 1u : 0u; }
