// Debug server hooks and the hardware event ring fed by the devices.
#pragma once

#include "psx_cpu.h"

// Running CPU context once the debug server knows it; null before.
extern CPUState* debug_cpu_ptr;

// Serves a pending debug request on the emulation thread; returns at once when none is pending.
void debug_server_poll();
// Appends one record to the hardware event ring.
void event_ring_record_aux(u16 kind, u8 detail, u32 aux);
// Write log of serial-port register writes (no effect in this edition).
void debug_server_log_sio_write(u32 address, u32 value, u32 width);
// Holds the emulation thread while a debugger has paused it; returns at once otherwise.
void debug_server_wait_if_paused();
