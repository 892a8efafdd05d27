// How the host's lower floors (the devices, the features, the frame loop) reach the floors above
// them: one table of entry points. Each upper floor fills its own slots when its code is in the
// program (runtime/debug: the debug server's overrides, rings and traces; runtime/session: pause
// loops, the runtime menu, netplay's glue, the save-state frontend; runtime/frame: the present
// cadence and pad profiles; runtime/savestate: the rewind panel and the save-state menu;
// runtime/netplay: the session's state). Until then the defaults answer as a run without that
// floor: no overrides, no traces, nothing paused, netplay inactive.
#pragma once

#include <cstdlib>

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

struct HostHooks {
    // ---- runtime/debug: latency ring, input overrides, traces and telemetry ----
    void (*latency_mark)(int mark) = [](int) {};
    u64 (*latency_frame_begin)() = [] { return u64{0}; };
    void (*latency_restamp_input)() = [] {};
    void (*latency_set_present_mode)(int mode) = [](int) {};
    void (*frame_stamp)(u32 frame, u32 a, u32 b) = [](u32, u32, u32) {};
    void (*record_frame)() = [] {};
    void (*server_status)(int* running, int* port, int* last_error) = [](int* running, int* port, int* last_error) {
        if (running) *running = 0;
        if (port) *port = 0;
        if (last_error) *last_error = 0;
    };
    // Pad overrides of the debug server: -1 (or 0 for the "active"/"got" answers) when none.
    int (*input_override)() = [] { return -1; };
    int (*input_override_port2)() = [] { return -1; };
    int (*input_override_active)() = [] { return 0; };
    int (*axis_override)(u32* sticks) = [](u32*) { return 0; };
    int (*host_pad)(u16* buttons, u32* sticks, u8* lt, u8* rt) = [](u16*, u32*, u8*, u8*) { return 0; };
    int (*pad_connected_override)(int port) = [](int) { return -1; };
    int (*pad_type_override)() = [] { return -1; };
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
    void (*crash_exit_origin)(const char* origin) = [](const char*) {};
    bool (*crash_take_soft_exit)() = [] { return false; };
    void (*openxr_ready_report_tick)(u64 frame) = [](u64) {};

    // ---- runtime/session: shutdown, pause loops, the runtime menu, netplay's glue ----
    void (*shutdown_runtime)() = [] {};
    void (*pause_service)() = [] {};
    void (*pause_loop)() = [] {};
    void (*rewind_pause_loop)() = [] {};
    void (*runtime_menu_loop)() = [] {};
    void (*savestate_menu_pause_loop)() = [] {};
    int (*savestate_submit_slot)(int slot, int save) = [](int, int) { return 0; };
    // Whether a confirm input of a save-state action is still held (the guard's deadlines are
    // the pad sampling's).
    int (*savestate_input_guard_active)() = [] { return 0; };
    // Records the origin, shuts down and ends the process; does not return.
    void (*end_process)(const char* origin, int code) = [](const char*, int code) { std::_Exit(code); };
    void (*netplay_soft_exit)(const char* reason) = [](const char*) {};
    void (*netplay_hold_last_present_tick)() = [] {};
    void (*netplay_note_present)() = [] {};
    void (*netplay_barrier_admit)(int frame) = [](int) {};
    int (*runtime_menu_open)() = [] { return 0; };
    int (*runtime_menu_is_open)() = [] { return 0; };
    void (*runtime_menu_close)() = [] {};
    void (*runtime_menu_input)(int code, int repeat) = [](int, int) {};
    int (*runtime_menu_insert)() = [] { return 0; };
    int (*runtime_menu_select_disc)(int n) = [](int) { return 0; };
    int (*runtime_menu_selected_disc)() = [] { return 0; };
    int (*runtime_menu_overlay_image)(const u32** pixels, int* width, int* height) = [](const u32**, int*, int*) {
        return 0;
    };
    // The save-state frontend: what the session shows and does when a request ends.
    void (*savestate_notify)(int is_load, int slot, int ok) = [](int, int, int) {};
    void (*savestate_refused)(int slot, int reason, const char* message) = [](int, int, const char*) {};
    void (*savestate_failed)(int is_load, int slot, const char* reason) = [](int, int, const char*) {};
    void (*savestate_loaded)() = [] {};
    void (*rb_snap_loaded)() = [] {};

    // ---- runtime/frame: the present cadence, the presentation's fast forward, pad profiles ----
    void (*window_opened)() = [] {};
    int (*present_vsync_owns_cadence)() = [] { return 0; };
    int (*present_swap_interval)() = [] { return 0; };
    int (*presentation_fast_forward)() = [] { return 0; };
    // A player's device changed: the pad the guest sees follows it.
    void (*player_device_changed)(int player) = [](int) {};

    // ---- runtime/savestate: the rewind panel and the save-state menu as the presenters draw them ----
    int (*rewind_needs_present)() = [] { return 0; };
    int (*rewind_title_blocked)() = [] { return 0; };
    float (*rewind_slide)() = [] { return 0.0f; };
    int (*rewind_overlay_image)(const u32** pixels, int* width, int* height) = [](const u32**, int*, int*) {
        return 0;
    };
    int (*savestate_menu_needs_present)() = [] { return 0; };
    int (*savestate_menu_overlay_image)(const u32** pixels, int* width, int* height) = [](const u32**, int*,
                                                                                            int*) { return 0; };

    // ---- runtime/netplay and the save-state self-check: whose input the host reads ----
    int (*netplay_active)() = [] { return 0; };
    int (*netplay_resimulating)() = [] { return 0; };
    int (*netplay_local_port)() = [] { return -1; };
    int (*netplay_input_player)() = [] { return 0; };
    int (*selfcheck_input_locked)() = [] { return 0; };
};

extern constinit HostHooks g_host_hooks;

// The table in force. Read on every frame: one load, no call of its own.
inline const HostHooks& host_hooks() { return g_host_hooks; }

// The table an upper floor fills its slots in, at start-up (its code's static initialisation).
HostHooks& host_hooks_fill();
