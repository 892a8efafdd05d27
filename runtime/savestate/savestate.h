// Save-state flags that the execution core reads.
#pragma once

#include "psx_types.h"

// Set by the state loader when the loaded state carried the CPU timing fields.
extern u32 g_boot_state_cpu_timing_restored;

struct CPUState;
extern u32 g_psx_savestate_pending;  // a save or load waits for a safe point
void savestate_poll(CPUState* cpu, u32 resume_pc);
void psx_rewind_poll(CPUState* cpu, u32 pc);
bool psx_selfcheck_enabled();
void psx_selfcheck_poll(CPUState* cpu, u32 pc);
void boot_state_trigger_capture(CPUState* cpu);
