// PLACEHOLDER host CD sector read of the BIOS until it lands: the table slot of the ROM sector
// read and its continuation stubs lead here, and every call and resume runs the routine's
// translation (reads work, only without the skip-ahead of the wait). Weak, so the host version
// replaces it without an edit here; delete this file once it exists.
#include "psx_cpu.h"

void psx_lle_DazeDUDE_func_1FC03A78(CPUState* cpu);

__attribute__((weak)) void DazeDUDE_func_1FC03A78(CPUState* cpu) { psx_lle_DazeDUDE_func_1FC03A78(cpu); }
