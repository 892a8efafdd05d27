// Instruction cache fetch, the instruction step and the VSync-query fast path: what the
// dispatcher calls when it runs fixed guest sequences itself.
#pragma once

#include "psx_types.h"

struct CPUState;

void psx_icache_fetch(CPUState* cpu, u32 pc);
void psx_cyc_step(CPUState* cpu, u32 reg_mask);
bool psx_vsync_query_hle_try(CPUState* cpu, u32 address);

// PLACEHOLDER ONLY: the fetches and steps seen since the last clear, so the trampoline timing can
// be checked before the cache model and the step exist. Goes away with cyc_step_defaults.cpp.
struct PsxStepPlaceholderLog {
    u32 fetch_pc[16];
    u32 step_mask[16];
    u32 fetches;
    u32 steps;
};
PsxStepPlaceholderLog* psx_step_placeholder_log();
