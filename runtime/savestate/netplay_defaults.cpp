// Placeholder until the netplay front end exists: no session ever runs.
#include "runtime/savestate/netplay.h"

int psx_netplay_active() { return 0; }
u32 psx_netplay_rb_sticky_bb_pc() { return 0; }
