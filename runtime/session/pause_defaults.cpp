// Placeholders of the services the pause loops, the menu host and the disc tray call whose owners
// (diagnostics) do not provide them yet.
#include "runtime/session/pause_services.h"

void freeze_heartbeat_set_paused(int) {}
