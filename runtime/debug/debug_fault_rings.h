// The hardware event ring, the parity trace and the device-event trace. The machine feeds them
// through its debug hooks (debug_fault_rings_install puts the recorders there); the fault
// commands and the start-up's arming use the functions below. All of them run on the emulation
// thread, so the rings are plain static arrays without locks.
#pragma once

#include <cstddef>

#include "psx_types.h"

struct CPUState;

// Installs the three rings' recorders into the machine's debug hooks (and removes them).
void debug_fault_rings_install();
void debug_fault_rings_remove();

// ---- Device-event trace: one record per interrupt request a device raises ----
inline constexpr u32 k_device_trace_cap = 1u << 20;
struct DeviceTraceRecord {
    u64 seq, cycle;
    u32 frame, source, detail;
};
void device_trace_arm(int flag);
inline void device_trace_set_armed(int on) { device_trace_arm(on); }
int device_trace_is_armed();
void device_trace_reset();  // empties the ring; the armed flag stays
u64 device_trace_total();
const char* device_source_str(u32 source);
// While armed appends a record (cycle and frame stamped here); false when disarmed.
bool device_trace_append(u32 source, u32 detail);
// Copies the newest min(count, held) records, oldest first; returns how many.
u32 device_trace_get(DeviceTraceRecord* out, u32 count);

// ---- Parity trace: guest context and six watched words at dispatches and thread switches ----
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
// Reads the guest word at an address for the recorder.
using ParityReadWord = u32 (*)(CPUState* cpu, u32 address);
void parity_trace_config(u32 tcb, u32 trigger, u32 epc_offset, u32 state_offset, const u32* watch, int count);
void parity_trace_arm(int flag);
inline void parity_trace_set_armed(int on) { parity_trace_arm(on); }
int parity_trace_armed();
int parity_trace_is_frozen();
void parity_trace_reset();
u64 parity_trace_total();
u64 parity_trace_reads_total();
const char* parity_kind_str(u32 kind);
// The recorder behind the machine's parity_trace_record: kind 0 dispatch, 3 yield.
void parity_trace_record_entry(u32 kind, u32 pc, u32 ra, u32 sp, u32 target, ParityReadWord read, CPUState* cpu);
// Who last wrote each watched word: the address physical or virtual, size in bytes.
void parity_trace_note_write_entry(u32 address, u32 size, u32 writer_pc);
void parity_trace_note_read(u32 address, u32 value, u32 pc);
// Stores a copy under the next number (its seq is overwritten), armed or not.
bool parity_trace_append(const ParityTraceRecord& r);
u32 parity_trace_get(ParityTraceRecord* out, u32 count);
u32 parity_trace_reads_get(ParityTraceRecord* out, u32 count);
// The guest word at `address` through the CPU's own read function.
u32 traps_parity_rw(CPUState* cpu, u32 address);

// ---- Hardware event ring ----
inline constexpr u32 k_event_ring_cap = 65536;
struct EventRingRecord {
    u64 seq, cycle;
    u32 pc, func, ovl, istat, imask, aux;
    u16 kind;
    u8 mode, detail;
};
// Appends one record and returns the execution mode stored (1 static, 2 native overlay, 3 interp).
int event_ring_record_entry(int kind, int detail, u32 aux);
int event_ring_record(int kind, int detail);
inline bool event_ring_append(u16 kind, u8 detail, u32 aux) { return event_ring_record_entry(kind, detail, aux) != 0; }
void event_ring_clear();
u64 event_ring_total();
const char* event_ring_kind_name(u32 kind);
// Writes the held records as a JSON array to `path` (null: "event_ring.json"), replacing the
// file whole; the records written, -1 when the file cannot be written.
int event_ring_dump_file(const char* path);
// {"total":u64,"events":[...]} with the newest n records (n <= 0: 256); the length written.
int event_ring_dump_json(char* buffer, size_t size, int n);
// Tests: where the running overlay shard is read from (null: the overlay loader).
void event_ring_set_overlay_source_for_tests(u32 (*source)());
