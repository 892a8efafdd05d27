// Placeholder debug-server hooks until the debug server lands: no requests, no event ring, no
// watch armed, traces record nothing. The real module replaces these lines and deletes them here.
#include "runtime/debug/debug_server.h"

CPUState* debug_cpu_ptr = nullptr;
u32 g_ram_read_watch_active = 0;

void debug_server_poll() {}
void event_ring_record_aux(u16, u8, u32) {}
void audio_trace_event(u32, i32, u32) {}
void audio_trace_pcm(u32, const i16*, i32) {}
void audio_trace_init() {}
void audio_trace_note_frame(u64) {}
void audio_trace_set_tap_rate(u32, int) {}
void audio_trace_get_stats(AudioTraceStats* out) { *out = AudioTraceStats{}; }
void debug_server_log_sio_write(u32, u32, u32) {}
void debug_server_trace_mmio_read(u32, u32, u32) {}
void debug_server_trace_mmio_write(u32, u32, u32) {}
void debug_server_trace_ram_read_watch(u32, u32) {}
void parity_trace_note_write(u32, u32, u32) {}
void starvation_watchdog_check() {}
void starvation_ring_pc_sample() {}

void device_trace_note(int, int) {}
void debug_server_trace_dispatch(u32) {}
void debug_server_log_thread_event(int, CPUState*, u32, u32, u32) {}
void debug_server_log_restore_event(int, u32, int) {}
void psx_unknown_dispatch_record(u32, u32, u32, u32, u32) {}
void psx_crash_trace_dump(const char*, const void*) {}
u32 crash_trace_dispatch_ring_get(u32) { return 0; }
u64 crash_trace_dispatch_seq_get() { return 0; }
int parity_trace_is_armed() { return 0; }
void parity_trace_record(u32, u32, u32, u32, u32, u32 (*)(CPUState*, u32), CPUState*) {}
void debug_server_wait_if_paused() {}
// Host frame hooks: no overrides, rings and telemetry record nothing.
int debug_server_get_input_override() { return -1; }
int debug_server_get_input_override_port2() { return -1; }
int debug_server_input_override_active() { return 0; }
void host_frame_stamp(u32, u32, u32) {}
u64 host_span_begin() { return 0; }
void host_span_end(int, u64, u32) {}
void latency_ring_frame_begin() {}
void latency_ring_mark(int) {}
void latency_ring_restamp_input() {}
void latency_ring_set_present_mode(int) {}
void psx_video_telemetry_compose(int, int, int, int, int, int, int, int) {}
void psx_video_telemetry_present(int) {}
void psx_video_telemetry_cadence(u32, int, PsxVideoCadence* out) { *out = PsxVideoCadence{}; }
// No handlers until the diagnostics are built.
int psx_crash_trace_install_handlers() { return 0; }
