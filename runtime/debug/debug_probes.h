// What a debug-server start sets up beside the socket: the trace rings (allocated once per
// process, their counters reset on every start), the default trace ranges, and the diagnostic
// probes armed from the environment. The recorders that fill the rings and the commands that read
// them own their record layouts; here a ring is its capacity, record size and counters.
#pragma once

#include <cstddef>

#include "psx_types.h"

struct DebugRing {
    const char* name;
    u64 capacity;     // records
    u32 record_size;  // bytes
    void* data;       // zero-filled, null until the first start (or when allocation failed)
    u64 seq;          // records written
    u64 head;         // next slot
    u64 count;        // records held
};
enum DebugRingId {
    k_ring_frame_history,
    k_ring_wtrace,
    k_ring_wtrace_boot,
    k_ring_wtrace_all,
    k_ring_wtrace_trans,
    k_ring_fn_entry,
    k_ring_fn_exit,
    k_ring_call_focus,
    k_ring_evcb,
    k_ring_mmio_trace,
    k_ring_gp1_trace,
    k_ring_mmio_rtrace,
    k_ring_count
};
extern DebugRing g_debug_rings[k_ring_count];

// Trace ranges: physical half-open [lo, hi).
struct DebugRange {
    u32 lo, hi;
};
extern DebugRange s_wtrace_ranges[64];
extern int s_wtrace_range_count;
extern DebugRange s_mmio_rtrace_ranges[8];
extern int s_mmio_rtrace_range_count;
extern DebugRange s_wtrace_env_range_list[8];  // taken from PSX_WTRACE_BOOT_RANGES
extern int s_wtrace_boot_range_count, s_wtrace_trans_range_count, s_wtrace_env_ranges;
extern char s_wtrace_env_error[96];
extern u64 s_wtrace_boot_total, s_wtrace_boot_count;

struct DebugWatchpoint {
    u32 addr;
    u8 value;
    int active;
};
extern DebugWatchpoint s_watchpoints[8];
extern u32 s_snapshot_addrs[4];
extern int s_snapshot_active[4];

// Function-trace and event-callback counters.
extern u32 s_fn_stack_top, s_fn_unmatched_returns, s_fn_stack_overflows, s_fn_tail_calls;
extern u64 s_fn_direct_seen, s_fn_direct_no_cpu, s_fn_direct_filtered;
extern int s_fn_trace_active;
extern u32 s_fn_trace_filter_lo, s_fn_trace_filter_hi;
extern u64 s_evcb_ring_entry_count, s_evcb_ring_exit_count, s_evcb_pending_active, s_evcb_unwound_count;

// Cold-boot pad override.
extern int s_pad_type_override;  // -1 none
extern int s_input_override;     // port-1 buttons, -1 none
extern int s_input_frames;       // 0: hold until cleared
extern int s_axis_override;
extern u8 s_axis_st[4];

// Read watch and read recording.
extern u32 s_rwatch_lo, s_rwatch_hi;
extern i64 s_rec_frame;  // -1 none
extern u32 s_rec_count, s_rec_overflow;

// PC probe: a physical PC, its hits and what the last hit saw.
struct DebugPcProbe {
    u32 pc;
    u64 count;
    u32 last_t0, last_fp, last_v0, last_mode, last_depth, last_ot_base, last_ot_index, last_frame;
    u32 t0_zero, t0_nonzero;
};
extern DebugPcProbe s_pc_probe[16];
extern int s_pc_probe_n, s_pc_probe_armed;
extern u32 s_pc_probe_sample_n, s_pc_probe_sample_max;

// Appends preset list `selector` (2..5; any other value is list 1) to the probe table, skipping
// listed addresses, up to 16 probes.
void debug_pc_probe_add_preset(int selector);

// Cycle watch.
extern int s_cyc_watch_armed;
extern u32 s_cyc_watch_anchor, s_cyc_watch_anchor_phys, s_cyc_watch_end, s_cyc_watch_end_phys;
extern u32 s_cyc_watch_max_hits, s_cyc_watch_hits, s_cyc_watch_in_region;
extern u64 s_cyc_watch_region_start, s_cyc_watch_last_phys, s_cyc_watch_last_cycle;
extern u8 s_cyc_watch_ring[1024 * 16];

// At a start: allocates the rings not yet allocated, resets every counter, loads the default
// ranges and arms the probes from the environment.
void debug_probes_start();
// The environment probes alone (each variable read once; unset or empty does nothing).
void debug_probes_arm_from_env();
