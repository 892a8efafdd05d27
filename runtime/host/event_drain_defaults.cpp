// Placeholders of the services the event drain calls, until their owners exist. (The session
// owns the teardown, the input sink, the disc tray, slot submission and the netplay exit.)
#include "runtime/host/event_drain_services.h"

void psx_crash_trace_set_exit_origin(const char*) {}
