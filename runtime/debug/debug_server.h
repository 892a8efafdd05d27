// Debug server hooks, the trace rings fed by the devices, and the traces the memory bus and the
// cycle core call.
#pragma once

#include "psx_cpu.h"

// Running CPU context once the debug server knows it; null before.
extern CPUState* debug_cpu_ptr;
// Non-zero while a RAM read watch is armed (declared with the fast paths in psx_cycles.h).
extern u32 g_ram_read_watch_active;

// Serves a pending debug request on the emulation thread; returns at once when none is pending.
void debug_server_poll();
// Appends one record to the hardware event ring.
void event_ring_record_aux(u16 kind, u8 detail, u32 aux);
// Appends one record to the audio event ring (kinds 1 REG, 7 CD_PUSH from the SPU).
void audio_trace_event(u32 kind, i32 a, u32 b);
// Counts a chunk of stereo frames on an audio tap (0 "spu_out", 1 "cd_in", 3 voice sums).
void audio_trace_pcm(u32 tap, const i16* frames, i32 count);
// Write log of serial-port register writes (no effect in this edition).
void debug_server_log_sio_write(u32 address, u32 value, u32 width);

void debug_server_trace_mmio_read(u32 address, u32 value, u32 width);
void debug_server_trace_mmio_write(u32 address, u32 value, u32 width);
void debug_server_trace_ram_read_watch(u32 ram_offset, u32 value);
void parity_trace_note_write(u32 ram_offset, u32 width, u32 guest_pc);
void starvation_watchdog_check();
void starvation_ring_pc_sample();
