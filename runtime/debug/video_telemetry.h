// Present cadence telemetry: every presenter reports each present attempt; successful presents
// feed a ring of the intervals between them, measured when the present call returns. Readers get
// percentile statistics over a recent window. Lock-free: one present thread at a time writes,
// readers retry on the sequence counters.
#pragma once

#include "psx_types.h"
#include "runtime/host/debug_observers.h"

// video_cadence_stats, what a cadence read gives, is the debug observers' (debug_observers.h).
inline constexpr u32 k_cadence_ring = 4096;

// The last composition a presenter published, with the present counts.
struct VideoTelemetrySnapshot {
    u64 presents, errors;
    u32 composed;  // 1 when the eight values were read consistently
    i32 backend;   // 1 software, 2 OpenGL, 3 Vulkan
    i32 scale;
    u32 status_available;
    i32 src_w, src_h, out_w, out_h, dst_a, dst_b;
};

// (psx_video_telemetry_compose and psx_video_telemetry_present are declared in debug_server.h.)
void psx_video_telemetry_present_at(int outcome, u64 now_us);
// Statistics of the intervals within the last window_ms (<= 0: all held); reset non-zero asks the
// next present to start a new measurement (this call still returns the old statistics).
void psx_video_telemetry_cadence(int window_ms, int reset, video_cadence_stats* out);
// The cadence as a JSON fragment without braces; snprintf's result.
int psx_video_telemetry_cadence_json(int window_ms, int reset, char* buf, int size);
void psx_video_telemetry_snapshot(VideoTelemetrySnapshot* out);
