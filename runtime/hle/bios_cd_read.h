// The host version of the ROM's CD sector read, and the stock-kernel test of its idle wait.
#pragma once

#include "psx_cpu.h"

// The ROM routine at 0x1FC03A78 (a0 sectors from logical sector a1 to buffer a2; v0 = a0 or -1),
// entered and re-entered through the dispatcher at its own resume points.
void DazeDUDE_func_1FC03A78(CPUState* cpu);
// The recompiled routine: the fallback for what the host version does not handle.
void psx_lle_DazeDUDE_func_1FC03A78(CPUState* cpu);
// What the host version has done since the start: its entries (calls and resumes), the reads it
// finished with the count and those it finished with -1.
struct PsxBiosCdReadCounts {
    u32 entries = 0, completions = 0, failures = 0;
};
const PsxBiosCdReadCounts& psx_bios_cd_read_counts();
// The B0 vector, the B0 dispatcher and TestEvent's table slot are the stock kernel's.
bool psx_bios_kernel_is_stock();
