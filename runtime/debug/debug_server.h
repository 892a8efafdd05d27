// Debug-server hooks, trace rings and crash records that the execution core feeds.
#pragma once

#include "psx_types.h"

struct CPUState;

extern CPUState* debug_cpu_ptr;  // the running CPU context once the server knows it

void debug_server_poll();
void event_ring_record_aux(u16 kind, u8 detail, u32 aux);
void device_trace_note(int source, int value);
void debug_server_trace_dispatch(u32 key);
void debug_server_log_thread_event(int code, CPUState* cpu, u32 a, u32 b, u32 pc);
void debug_server_log_restore_event(int kind, u32 pc, int status);

void psx_unknown_dispatch_record(u32 address, u32 key, u32 ra, u32 a0, u32 a1);
void psx_crash_trace_dump(const char* reason, const void* unused);
u32 crash_trace_dispatch_ring_get(u32 index);
u64 crash_trace_dispatch_seq_get();

int parity_trace_is_armed();
void parity_trace_record(u32 kind, u32 pc, u32 ra, u32 sp, u32 extra,
                         u32 (*reader)(CPUState* cpu, u32 address), CPUState* cpu);
