// Debug server hooks, the trace rings fed by the devices, and the traces the memory bus and the
// cycle core call.
#pragma once

#include "psx_cpu.h"

// Running CPU context once the debug server knows it; null before.
extern CPUState* debug_cpu_ptr;
// Non-zero while a RAM read watch is armed (declared with the fast paths in psx_cycles.h).
extern u32 g_ram_read_watch_active;

// Serves a pending debug request on the emulation thread; returns at once when none is pending.
void debug_server_poll();
// Appends one record to the hardware event ring.
void event_ring_record_aux(u16 kind, u8 detail, u32 aux);
// Appends one record to the audio event ring (kinds 1 REG, 7 CD_PUSH from the SPU).
void audio_trace_event(u32 kind, i32 a, u32 b);
// Counts a chunk of stereo frames on an audio tap (0 "spu_out", 1 "cd_in", 2 device, 3 voice sums).
void audio_trace_pcm(u32 tap, const i16* frames, i32 count);
void audio_trace_init();
void audio_trace_note_frame(u64 frame);
void audio_trace_set_tap_rate(u32 tap, int hz);
struct AudioTraceStats {
    u64 tap_frames[4];  // frames counted per tap; tap 0 gives the SPU's rate
};
void audio_trace_get_stats(AudioTraceStats* out);
// Write log of serial-port register writes (no effect in this edition).
void debug_server_log_sio_write(u32 address, u32 value, u32 width);

void debug_server_trace_mmio_read(u32 address, u32 value, u32 width);
void debug_server_trace_mmio_write(u32 address, u32 value, u32 width);
void debug_server_trace_ram_read_watch(u32 ram_offset, u32 value);
void parity_trace_note_write(u32 ram_offset, u32 width, u32 guest_pc);
void starvation_watchdog_check();
void starvation_ring_pc_sample();

// ---- Execution-core traces and crash records ----
void device_trace_note(int source, int value);
void debug_server_trace_dispatch(u32 key);
void debug_server_log_thread_event(int code, CPUState* cpu, u32 a, u32 b, u32 pc);
void debug_server_log_restore_event(int kind, u32 pc, int status);
void psx_unknown_dispatch_record(u32 address, u32 key, u32 ra, u32 a0, u32 a1);
void psx_crash_trace_dump(const char* reason, const void* unused);
u32 crash_trace_dispatch_ring_get(u32 index);
u64 crash_trace_dispatch_seq_get();
int parity_trace_is_armed();
void parity_trace_record(u32 kind, u32 pc, u32 ra, u32 sp, u32 extra,
                         u32 (*reader)(CPUState* cpu, u32 address), CPUState* cpu);
// Holds the emulation thread while a debugger has paused it; returns at once otherwise.
void debug_server_wait_if_paused();
// ---- Host frame hooks ----
// Pad words scripted or held by debug commands for port 1 / port 2; -1 when none.
int debug_server_get_input_override();
int debug_server_get_input_override_port2();
// Whether debug commands currently override pad input.
int debug_server_input_override_active();
// Stamps the host frame into the frame-stamp ring.
void host_frame_stamp(u32 frame, u32 a, u32 b);
// Host spans: begin returns a microsecond start; spans under 50 µs are dropped.
u64 host_span_begin();
void host_span_end(int kind, u64 start, u32 detail);
// Latency ring: marks 1 paced, 2 swap begin, 3 swap end.
void latency_ring_frame_begin();
void latency_ring_mark(int mark);
void latency_ring_restamp_input();
void latency_ring_set_present_mode(int mode);
// Software-present telemetry.
void psx_video_telemetry_compose(int backend, int scale, int a, int b, int out_w, int out_h, int c, int d);
void psx_video_telemetry_present(int result);
// Present cadence over the last `window_ms` (all: every present, not only shown frames).
struct PsxVideoCadence {
    u32 count;
    u32 span_ms;
    double fps;
    u32 mean_us, p50_us, p95_us, p99_us, max_us;
    u32 hitches;
};
void psx_video_telemetry_cadence(u32 window_ms, int all, PsxVideoCadence* out);

// Start-up: the signal, abort and exit handlers that write the last-run report. Returns the
// result of registering the exit handler.
int psx_crash_trace_install_handlers();
