// Save-state, rewind, self-check and netplay entry points that the execution core polls.
#pragma once

#include "psx_types.h"

struct CPUState;

extern u32 g_psx_savestate_pending;  // a save or load waits for a safe point

void savestate_poll(CPUState* cpu, u32 resume_pc);
void psx_rewind_poll(CPUState* cpu, u32 pc);
bool psx_selfcheck_enabled();
void psx_selfcheck_poll(CPUState* cpu, u32 pc);
void boot_state_trigger_capture(CPUState* cpu);
bool psx_netplay_active();
void psx_netplay_poll_snap(CPUState* cpu, u32 pc);
int psx_netplay_rb_recover_null_pc(CPUState* cpu, u32* out_pc);
