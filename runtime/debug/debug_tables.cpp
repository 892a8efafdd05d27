// The debug server's filled tables.
#include "runtime/debug/debug_tables.h"

#include "runtime/debug/crash_trace.h"
#include "runtime/debug/debug_input.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/host_diag_json.h"
#include "runtime/debug/video_telemetry.h"

namespace {
// Binds each debug observer slot to the function that serves it, so code holding the table reaches
// the debug code through pointers instead of calling it by name. The table is a compile-time
// constant and needs no set-up before use. Designated initialisers have to follow the order in
// which the struct declares its fields.
constexpr DebugObservers k_debug_observers{
    .latency_mark = latency_ring_mark,
    .latency_frame_begin = latency_ring_frame_begin,
    .latency_restamp_input = latency_ring_restamp_input,
    .latency_set_present_mode = latency_ring_set_present_mode,
    .frame_stamp = host_frame_stamp,
    .input_override = debug_server_get_input_override,
    .input_override_port2 = debug_server_get_input_override_port2,
    .input_override_active = debug_server_input_override_active,
    .axis_override = debug_server_get_axis_override,
    .host_pad = debug_server_get_host_pad,
    .pad_connected_override = debug_server_get_pad_connected_override,
    .pad_type_override = debug_server_get_pad_type_override,
    .audio_trace_init = audio_trace_init,
    .audio_trace_note_frame = audio_trace_note_frame,
    .audio_trace_set_tap_rate = audio_trace_set_tap_rate,
    .audio_trace_tap_total = audio_trace_tap_total,
    .video_compose = psx_video_telemetry_compose,
    .video_present = psx_video_telemetry_present,
    .video_cadence = psx_video_telemetry_cadence,
    .crash_exit_origin = psx_crash_trace_set_exit_origin,
    .crash_take_soft_exit = psx_crash_trace_take_soft_exit,
    .openxr_ready_report_tick = openxr_ready_report_tick,
};
}  // namespace

// The reference is to an object with static storage, so a caller may keep it for the whole run;
// nobody owns or frees it.
const DebugObservers& debug_floor_observers() { return k_debug_observers; }
