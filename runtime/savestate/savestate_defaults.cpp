// Placeholder of the state loader until it exists: no state has restored CPU timing.
#include "runtime/savestate/savestate.h"

u32 g_boot_state_cpu_timing_restored = 0;

u32 g_psx_savestate_pending = 0;
void savestate_poll(CPUState*, u32) {}
void psx_rewind_poll(CPUState*, u32) {}
bool psx_selfcheck_enabled() { return false; }
void psx_selfcheck_poll(CPUState*, u32) {}
void boot_state_trigger_capture(CPUState*) {}
