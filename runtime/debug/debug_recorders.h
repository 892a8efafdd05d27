// Recorders the machine calls at interesting moments (a watched RAM read, a dispatch to code no
// generated function covers, a BIOS call) and the capture mark. They run on the emulation thread,
// do constant work and allocate nothing; the debug commands and the crash report read them.
#pragma once

#include "psx_types.h"

// The frame read record: kinds 0 "ramw", 1 "spw", 2 "mmiow", 3 "mmior", 4 "ramr".
struct DebugFrameRecord {
    u8 kind;
    u32 addr, value, pc, ra;
    u64 cycle;
};
constexpr u32 k_rec_capacity = 400000;
extern DebugFrameRecord s_rec_buf[k_rec_capacity];

struct DebugUnknownDispatch {
    u64 seq;
    u32 addr, phys, ra, a0, a1, frame;
};
struct DebugUnknownUnique {
    u32 phys;
    u64 count;
};
constexpr u32 k_unknown_ring = 65536, k_unknown_unique = 1024;
extern u64 s_unknown_seq;
extern DebugUnknownDispatch s_unknown_ring[k_unknown_ring];
extern DebugUnknownUnique s_unknown_unique[k_unknown_unique];
extern u32 s_unknown_unique_count;

struct DebugBiosCall {
    u64 seq;
    u32 table, index, func, a0, a1, a2, a3, ra, current_func, frame;
    u8 in_exc;
};
struct DebugBiosCallPair {
    u32 table, index;
    u64 count;
};
constexpr u32 k_bioscall_ring = 65536, k_bioscall_unique = 2048;
extern u64 s_bioscall_seq;
extern DebugBiosCall s_bioscall_ring[k_bioscall_ring];
extern DebugBiosCallPair s_bioscall_unique[k_bioscall_unique];
extern u32 s_bioscall_unique_count;

extern u64 s_capture_mark_count, s_capture_mark_frame;
extern char s_capture_wide_path[512];
extern int s_capture_wide_ok, s_capture_frozen;
extern int s_fmv_quiet;
extern u32 s_last_entry_fn;

void debug_server_trace_ram_read_watch_record(u32 ram_offset, u32 value);
void psx_unknown_dispatch_record_entry(u32 addr, u32 phys, u32 ra, u32 a0, u32 a1);
// Counts one more dispatch to `phys` in the count table (kept in the ring only once it is full).
void debug_unknown_unique_add(u32 phys);
DebugUnknownDispatch crash_trace_unknown_get(u64 index);
u64 crash_trace_unknown_seq_get();
void psx_bioscall_record(u32 table, u32 index, u32 func, u32 a0, u32 a1, u32 a2, u32 a3, u32 ra);
void debug_server_log_call_entry_fn(u32 fn);
void debug_server_set_fmv_quiet(int on);
int debug_server_fmv_quiet();
// The capture mark: freezes the capture rings and writes the wide picture; the GPU timeline's
// answer. debug_server_capture_mark takes one unless the capture is already frozen (then 1).
int debug_capture_mark_take();
int debug_server_capture_mark();
// Empty hooks kept as call points.
void debug_server_log_call_entry_cpu();
void debug_server_trace_write_check();
// Empty hooks kept as call points.
void debug_server_log_probe();
void debug_server_cyc_observe();
// Puts the recorders into the machine's debug hooks (and takes them out).
void debug_recorders_install();
void debug_recorders_remove();
