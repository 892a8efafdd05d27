// The contract globals and the empty legacy stepping interface.
#include "psx_cpu.h"

u32 g_psx_last_fn_entry = 0;
u32 g_psx_cyc_bb_defer = 0;
u32 g_psx_precise_slice = 0;
u32 g_debug_last_store_pc = 0;
u32 g_psx_cps_mode = 0;
u32 g_pc0_reason = 0;

// The stepping interface of an older design: kept so old callers link, does nothing.
void interp_init() {}
u32 interp_step(CPUState*) { return 0; }
u32 interp_run(CPUState*, u32) { return 0; }
u32 interp_hit_breakpoint(u32) { return 0; }
u32 interp_break_add(u32) { return 0xFFFFFFFFu; }  // refused
u32 interp_break_remove(u32) { return 0; }
u32 interp_break_clear_all() { return 0; }
u32 interp_trace_enable(u32) { return 0; }
u32 interp_trace_count() { return 0; }
u32 interp_trace_get(u32) { return 0; }
