// Placeholder diagnostics until their modules land: the rings and the telemetry record
// nothing. Each module replaces its lines and deletes them here (and installs its machine debug
// hooks).
#include <cstdio>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_fault_rings.h"
#include "runtime/debug/debug_server.h"

void audio_trace_init() {}
void audio_trace_note_frame(u64) {}
void audio_trace_set_tap_rate(u32, int) {}
void audio_trace_get_stats(AudioTraceStats* out) { *out = AudioTraceStats{}; }
u32 audio_trace_events_get(AudioTraceEvent*, u32) { return 0; }
u64 audio_trace_events_total() { return 0; }
u32 audio_trace_tap_rate(u32) { return 44100; }
i64 audio_trace_dump_wav(u32, const char*, i64, i64) { return -1; }
// Host frame hooks: the rings and the telemetry record nothing.
void host_frame_stamp(u32, u32, u32) {}
void latency_ring_frame_begin() {}
void latency_ring_mark(int) {}
void latency_ring_restamp_input() {}
void latency_ring_set_present_mode(int) {}
void psx_video_telemetry_compose(int, int, int, int, int, int, int, int) {}
void psx_video_telemetry_present(int) {}
void psx_video_telemetry_cadence(u32, int, PsxVideoCadence* out) { *out = PsxVideoCadence{}; }

// The launch road's calls: no trace is armed.

void parity_trace_config(u32, u32, u32, u32, const u32*, int) {}
void parity_trace_arm() {}
void device_trace_arm() {}
void latency_ring_set_backend(const char*) {}
// The cadence and latency reports read their (empty) rings.
int psx_video_telemetry_cadence_json(u32 window_ms, int, char* buffer, size_t size) {
    PsxVideoCadence c{};
    psx_video_telemetry_cadence(window_ms, 1, &c);
    const int n = std::snprintf(buffer, size,
                                "\"fps\":%.4f,\"hitches\":%u,\"span_ms\":%u,\"count\":%u,\"mean_us\":%u,\"p50_us\":%u,"
                                "\"p95_us\":%u,\"p99_us\":%u,\"max_us\":%u",
                                c.fps, c.hitches, c.span_ms, c.count, c.mean_us, c.p50_us, c.p95_us, c.p99_us, c.max_us);
    return n > 0 && static_cast<size_t>(n) < size ? n : 0;
}
int latency_ring_summary_json(char* buffer, size_t size, int) {
    const int n = std::snprintf(buffer, size, "{\"backend\":\"none\",\"present_mode\":0,\"frames\":0}");
    return n > 0 && static_cast<size_t>(n) < size ? n : 0;
}
int latency_ring_dump_json(char* buffer, size_t size, int) {
    const int n = std::snprintf(buffer, size, "[]");
    return n > 0 && static_cast<size_t>(n) < size ? n : 0;
}
