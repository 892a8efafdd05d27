// Interpreter state read by other modules.
#pragma once

#include "psx_types.h"

// What the emulation thread is doing; devices set their own phase around their work.
extern u32 g_exec_phase;
int psx_exec_phase();

struct CPUState;
extern u32 g_dirty_interp_active;    // the interpreter is running guest code
extern u32 g_dirty_safe_resume_pc;   // resume PC of the current interpreter pump; 0 outside
extern u32 g_cosim_dirty_pump_site;  // which interpreter pump runs; 0 = none
// The RAM dispatcher: 1 when handled (pc holds the continuation), 0 when the caller falls back.
int dirty_ram_dispatch(CPUState* cpu, u32 pc, u32 stop);
