// Placeholder debug-server hooks until the debug server lands: no requests, no event ring.
// The real module replaces these lines and deletes them here.
#include "runtime/debug/debug_server.h"

CPUState* debug_cpu_ptr = nullptr;

void debug_server_poll() {}
void event_ring_record_aux(u16, u8, u32) {}
void debug_server_log_sio_write(u32, u32, u32) {}
void debug_server_wait_if_paused() {}
