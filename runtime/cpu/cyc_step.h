// Instruction cache fetch and the VSync-query fast path: what the dispatcher calls when it runs
// fixed guest sequences itself. The instruction step, psx_cyc_step, is inline in psx_cycles.h.
#pragma once

#include "psx_types.h"

struct CPUState;

void psx_icache_fetch(CPUState* cpu, u32 pc);
bool psx_vsync_query_hle_try(CPUState* cpu, u32 address);

// PLACEHOLDER ONLY: the fetches seen since the last clear, so the trampoline timing can be checked
// before the cache model exists. Goes away with cyc_step_defaults.cpp.
struct PsxFetchPlaceholderLog {
    u32 pc[16];
    u32 count;
};
PsxFetchPlaceholderLog* psx_fetch_placeholder_log();
