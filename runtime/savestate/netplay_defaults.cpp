// Placeholder until the netplay front end exists: no session ever runs.
#include "runtime/savestate/netplay.h"

int psx_netplay_active() { return 0; }
