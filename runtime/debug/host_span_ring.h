// Where host time goes, in wall-clock microseconds: the host clock, a ring of timed host spans
// (recorded from the emulation thread and the native pipeline's worker threads at once) and a
// ring of host frame stamps. Both rings are lock-free: a sequence claimed by fetch-and-add, a
// per-entry busy flag taken by compare-and-swap, sequence + 1 stored as the entry's valid mark.
// A writer or reader that finds the flag taken gives up. The sampling profiler is stubbed.
#pragma once

#include "psx_types.h"

inline constexpr u32 k_host_span_cap = 65536;
inline constexpr u32 k_host_frame_stamp_cap = 131072;
inline constexpr u32 k_host_sampler_cap = 1u << 20;
inline constexpr u64 k_host_span_min_us = 50;  // shorter spans are not worth a record

// The monotonic counter the host clock and the latency ring read, and its ticks per second.
u64 host_counter_now();
u64 host_counter_frequency();
// Microseconds since the first call (its origin is fixed once, whichever thread calls first).
u64 host_clock_us();

// Installs the span recorder into the machine's debug hooks (host_span_begin, host_span_end).
void host_span_ring_install();

void host_span_end_entry(int kind, u64 start_us, u32 detail);
void host_span_record(int kind, u64 start_us, u64 duration_us, u32 detail);
u64 host_span_total();
struct HostSpanInfo {
    u64 start_us;
    u32 duration_us, frame, detail;
    u16 kind, on_emulation_thread;
};
// 1 with the span copied when span `seq` is held and not being written, else 0.
int host_span_get(u64 seq, HostSpanInfo* out);
const char* host_span_kind_name(u32 kind);

// (host_frame_stamp itself is declared with the host frame's hooks in debug_server.h.)
u64 host_frame_stamp_total();
int host_frame_stamp_get(u64 seq, u32* frame, u64* time_us, u32* value_a, u32* value_b, u32* page_faults,
                         u32* kib_read);

// The sampling profiler's interface: not supported here, it never holds a sample.
struct HostSample {
    u64 pc_offset;
    u32 frame, pass;
};
void host_sampler_start();
int host_sampler_supported();
u64 host_sampler_seq();
const void* host_sampler_image_base();
int host_sampler_get(u64 seq, HostSample* out);
