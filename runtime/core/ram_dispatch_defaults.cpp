// PLACEHOLDER RAM dispatcher until the interpreter lands: it never handles an address.
// The real interpreter replaces these lines.
#include "runtime/core/ram_dispatch.h"

u32 g_dirty_interp_active = 0;
u32 g_exec_phase = 0;
u32 g_dirty_safe_resume_pc = 0;
u32 g_cosim_dirty_pump_site = 0;

int dirty_ram_dispatch(CPUState*, u32, u32) { return 0; }
