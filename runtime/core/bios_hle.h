// BIOS high-level emulation: the dispatch hook and its configuration.
#pragma once

#include "psx_types.h"

struct CPUState;

// Null, or the hook the dispatcher asks first; non-zero = answered (continue at ra).
extern int (*g_psx_bios_hle_hook)(CPUState* cpu, u32 phys_pc);
void psx_bios_hle_configure(int call_hle, int boot_skip);
