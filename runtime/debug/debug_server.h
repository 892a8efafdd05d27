// Debug-server hooks and trace rings that the execution core feeds.
#pragma once

#include "psx_types.h"

struct CPUState;

extern CPUState* debug_cpu_ptr;        // the running CPU context once the server knows it
extern u32 g_ram_read_watch_active;    // non-zero while a RAM read watch is armed

void debug_server_trace_mmio_read(u32 address, u32 value, u32 width);
void debug_server_trace_mmio_write(u32 address, u32 value, u32 width);
void debug_server_trace_ram_read_watch(u32 ram_offset, u32 value);
void parity_trace_note_write(u32 ram_offset, u32 width, u32 guest_pc);
void starvation_watchdog_check();
void starvation_ring_pc_sample();
