// PLACEHOLDER save states, rewind, self-check and netplay until they land: nothing pending.
#include "runtime/savestate/savestate.h"

u32 g_psx_savestate_pending = 0;
void savestate_poll(CPUState*, u32) {}
void psx_rewind_poll(CPUState*, u32) {}
bool psx_selfcheck_enabled() { return false; }
void psx_selfcheck_poll(CPUState*, u32) {}
void boot_state_trigger_capture(CPUState*) {}
bool psx_netplay_active() { return false; }
void psx_netplay_poll_snap(CPUState*, u32) {}
int psx_netplay_rb_recover_null_pc(CPUState*, u32*) { return 0; }
