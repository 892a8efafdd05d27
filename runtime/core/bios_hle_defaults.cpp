// PLACEHOLDER BIOS HLE until it lands: no hook, nothing to configure.
#include "runtime/core/bios_hle.h"

int (*g_psx_bios_hle_hook)(CPUState*, u32) = nullptr;
void psx_bios_hle_configure(int, int) {}
