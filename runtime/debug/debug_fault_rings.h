// The device-event trace, the parity trace and the hardware event ring the fault commands read.
// Their writers in the machine are not connected yet: records get in through the append
// functions only. Each keeps record n in slot n mod its capacity; the stores are allocated on the
// first record.
#pragma once

#include <cstddef>

#include "psx_types.h"

// ---- Device-event trace: one record per device event, the source an interrupt line ----
inline constexpr u32 k_device_trace_cap = 1u << 20;
struct DeviceTraceRecord {
    u64 seq, cycle;
    u32 frame, source, detail;
};
void device_trace_reset();
void device_trace_set_armed(int on);
int device_trace_is_armed();
u64 device_trace_total();
const char* device_source_str(u32 source);
// Records while armed (cycle and frame are stamped here); false when the store is absent.
bool device_trace_append(u32 source, u32 detail);
// Copies the newest min(count, held) records, oldest first; returns how many.
u32 device_trace_get(DeviceTraceRecord* out, u32 count);

// ---- Parity trace: guest context and six watched words at dispatches and yields ----
inline constexpr u32 k_parity_trace_cap = 131072;
struct ParityTraceRecord {
    u64 seq;
    u32 frame, kind;
    u64 cycle;
    u32 cur_tcb, pc, ra, sp, epc, state, target;
    u32 w[6], wwpc[6];
    u64 wwcy[6];
    u32 wwf[6], wwt[6];
};
void parity_trace_reset();
void parity_trace_set_armed(int on);
int parity_trace_armed();
int parity_trace_is_frozen();
u64 parity_trace_total();
const char* parity_kind_str(u32 kind);
// Stores a copy under the next number (its seq is overwritten), armed or not.
bool parity_trace_append(const ParityTraceRecord& r);
u32 parity_trace_get(ParityTraceRecord* out, u32 count);

// ---- The start-up's arming of the traces (PSX_PARITY_TRACE, PSX_DEVTRACE) ----
// Placeholders in debug_defaults.cpp until the machine's writers are connected: nothing is armed.
void parity_trace_config(u32 tcb, u32 trigger, u32 tcb_size, u32 flags, const u32* watch, int count);
void parity_trace_arm();
void device_trace_arm();

// ---- Hardware event ring ----
inline constexpr u32 k_event_ring_cap = 65536;
struct EventRingRecord {
    u64 seq, cycle;
    u32 frame, aux;
    u16 kind;
    u8 detail;
};
bool event_ring_append(u16 kind, u8 detail, u32 aux);
void event_ring_clear();
// {"total":u64,"events":[...]} with the last n events; returns the length, 0 when it does not fit.
int event_ring_dump_json(char* buffer, size_t size, int n);
