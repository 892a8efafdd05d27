// Placeholders for the debug server until it is built: no CPU is registered, events are dropped.
#include "runtime/debug/debug_server.h"

CPUState* debug_cpu_ptr = nullptr;
int event_ring_record_aux(int, int, u32) { return 0; }
