#include "runtime/savestate/netplay.h"
#include "runtime/session/session_services.h"

int host_pause_refuse_netplay(const char*) { return psx_netplay_active() ? 1 : 0; }
