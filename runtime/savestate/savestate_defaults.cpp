// Placeholders for the netplay queries until save states are built: never active.
#include "runtime/savestate/netplay.h"

int psx_netplay_active() { return 0; }
u32 psx_netplay_rb_sticky_bb_pc() { return 0; }
