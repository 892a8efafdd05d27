// What the debug server (runtime/debug, a floor above) observes of the floors below it, and the
// pad overrides it hands them: its latency ring, traces, telemetry and crash records. The debug
// floor gives its filled table (debug_floor_observers) to the program's entry, which installs it;
// until then the defaults answer as a run without a debug server: no overrides, nothing recorded.
#pragma once

#include "psx_types.h"

// The present cadence over a window of presents (the debug server's video telemetry).
struct video_cadence_stats {
    u32 valid;  // 1 when a consistent read succeeded
    u32 swaps;  // intervals used
    u32 mean_us, p50_us, p95_us, p99_us, max_us;
    u32 hitches;  // intervals longer than one and a half times the median
    double span_ms;
    double fps;
};

struct DebugObservers {
    // ---- The latency ring and the frame stamps ----
    void (*latency_mark)(int mark) = [](int) {};
    u64 (*latency_frame_begin)() = [] { return u64{0}; };
    void (*latency_restamp_input)() = [] {};
    void (*latency_set_present_mode)(int mode) = [](int) {};
    void (*frame_stamp)(u32 frame, u32 a, u32 b) = [](u32, u32, u32) {};
    // ---- Pad overrides: -1 (or 0 for the "active"/"got" answers) when none ----
    int (*input_override)() = [] { return -1; };
    int (*input_override_port2)() = [] { return -1; };
    int (*input_override_active)() = [] { return 0; };
    int (*axis_override)(u32* sticks) = [](u32*) { return 0; };
    int (*host_pad)(u16* buttons, u32* sticks, u8* lt, u8* rt) = [](u16*, u32*, u8*, u8*) { return 0; };
    int (*pad_connected_override)(int port) = [](int) { return -1; };
    int (*pad_type_override)() = [] { return -1; };
    // ---- Audio and video telemetry ----
    void (*audio_trace_init)() = [] {};
    void (*audio_trace_note_frame)(u64 frame) = [](u64) {};
    void (*audio_trace_set_tap_rate)(u32 tap, int hz) = [](u32, int) {};
    u64 (*audio_trace_tap_total)(u32 tap) = [](u32) { return u64{0}; };
    void (*video_compose)(int backend, int scale, int src_w, int src_h, int out_w, int out_h, int dst_a,
                          int dst_b) = [](int, int, int, int, int, int, int, int) {};
    void (*video_present)(int outcome) = [](int) {};
    void (*video_cadence)(int window_ms, int reset, video_cadence_stats* out) =
        [](int, int, video_cadence_stats* out) {
            if (out) *out = {};
        };
    // ---- Crash records and the OpenXR readiness report ----
    void (*crash_exit_origin)(const char* origin) = [](const char*) {};
    bool (*crash_take_soft_exit)() = [] { return false; };
    void (*openxr_ready_report_tick)(u64 frame) = [](u64) {};
};

extern constinit DebugObservers g_debug_observers;

// The table in force. Read on every frame: one load, no call of its own.
inline const DebugObservers& debug_observers() { return g_debug_observers; }
// Installs a table (the program's entry, before anything runs; a test's fixture).
void debug_observers_install(const DebugObservers& table);
