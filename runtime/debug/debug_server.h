// Debug server state and rings written by other modules.
#pragma once

#include "psx_cpu.h"

// The CPU context registered for debugging, or null.
extern CPUState* debug_cpu_ptr;
int event_ring_record_aux(int kind, int detail, u32 aux);
