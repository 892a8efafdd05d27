// Placeholder for the interpreter's phase word until the interpreter is built.
#include "runtime/core/interp.h"

u32 g_exec_phase = 0;
int psx_exec_phase() { return static_cast<int>(g_exec_phase); }

// The RAM dispatcher never handles an address yet; no interpreter pump runs.
u32 g_dirty_interp_active = 0;
u32 g_dirty_safe_resume_pc = 0;
u32 g_cosim_dirty_pump_site = 0;
int dirty_ram_dispatch(CPUState*, u32, u32) { return 0; }
