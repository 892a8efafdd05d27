// PLACEHOLDER BIOS HLE until it lands: no hook, nothing to configure.
#include "runtime/core/bios_hle.h"

int (*g_psx_bios_hle_hook)(CPUState*, u32) = nullptr;
void psx_bios_hle_configure(int, int) {}
// Every plan is the real BIOS: kernel calls and the intro run as the ROM has them.
PsxBiosHlePlan psx_bios_hle_plan(const PsxBiosHlePlanIn&) { return PsxBiosHlePlan{0, 0, 0, 0}; }
int psx_bios_hle_boot_skip_enabled() { return 0; }
const char* psx_bios_hle_backend_name() { return "lle"; }
