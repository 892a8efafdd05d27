// Placeholders of the services the event drain calls, until their owners exist: no in-game
// menu sink, no disc changes, save-state requests only logged. (The session owns the teardown.)
#include "runtime/host/event_drain_services.h"

void psx_crash_trace_set_exit_origin(const char*) {}
void netplay_soft_exit(const char*) {}
