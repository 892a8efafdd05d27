// The RAM dispatcher and interpreter state that dispatch and exception delivery read.
#pragma once

#include "psx_types.h"

struct CPUState;

extern u32 g_dirty_interp_active;    // the interpreter is running guest code
extern u32 g_exec_phase;             // execution phase (3 = exception)
extern u32 g_dirty_safe_resume_pc;   // resume PC of the current interpreter pump; 0 outside
extern u32 g_cosim_dirty_pump_site;  // which interpreter pump runs; 0 = none

// 1 when handled (pc holds the continuation), 0 when the caller must fall back.
int dirty_ram_dispatch(CPUState* cpu, u32 pc, u32 stop);
