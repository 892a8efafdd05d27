// The debug server (a loopback service for developers' tools: start, stop, the reply helpers
// and the command table), the debug hooks of the host frame and the audio trace ring's
// bookkeeping. The traces the machine feeds (event and audio rings, memory-bus and cycle-core
// traces, crash records, host spans) are the machine's debug hooks (runtime/bus/machine_hooks.h);
// the server installs its poll there while it runs.
#pragma once

#include <filesystem>

#include "psx_cpu.h"
#include "runtime/bus/machine_hooks.h"

// ---- Audio trace: four PCM taps (0 SPU output, 1 CD audio in, 2 the audio device, 3 the CD
// audio inside the mix) and the audio event ring (kinds 1 REG .. 10 SINK_DROP) ----
// Puts the two recorders below into the machine's debug hooks.
void audio_trace_install();
// Zeroes the taps, the events and the counters; the tap rates stay.
void audio_trace_init();
void audio_trace_note_frame(u64 frame);
void audio_trace_set_tap_rate(u32 tap, int hz);
// Counts a block of interleaved stereo 16-bit frames into a tap.
void audio_trace_pcm_entry(u32 tap, const i16* samples, i32 frames);
void audio_trace_event_entry(u32 kind, i32 a, u32 b);
struct AudioTraceStats {
    u64 tap_frames[4];   // frames counted per tap; tap 0 gives the SPU's rate
    u64 tap_nonzero[4];  // frames whose louder channel is not silent
    u64 tap_audible[4];  // frames louder than 256
    i32 tap_peak[4];
    u64 pump_calls, pump_skips, underruns;
    u32 queue_hiwater, queue_lowater;  // of the pump calls; 0 when none was seen
    u64 mutes, unmutes, events_total;
};
void audio_trace_get_stats(AudioTraceStats* out);
u64 audio_trace_tap_total(u32 tap);
// One audio-trace event: `smp` is tap 0's frame total when it was recorded.
struct AudioTraceEvent {
    u64 seq, smp;
    u32 frame;
    u16 kind, zero;
    u32 a, b;
};
// The newest min(max, held) events, oldest first; the number copied.
u32 audio_trace_events_get(AudioTraceEvent* out, u32 max);
u64 audio_trace_events_total();
u32 audio_trace_tap_rate(u32 tap);
// No samples are kept: always -1.
i64 audio_trace_dump_wav(u32 tap, const char* path, i64 start, i64 count);
// ---- Host frame hooks ----
// Pad words scripted or held by debug commands for port 1 / port 2; -1 when none.
int debug_server_get_input_override();
int debug_server_get_input_override_port2();
// Whether debug commands currently override pad input.
int debug_server_input_override_active();
// Stamps the host frame into the frame-stamp ring.
void host_frame_stamp(u32 frame, u32 a, u32 b);
// Latency ring (latency_ring.h): opens the frame's entry and returns its input stamp; marks 1
// paced, 2 swap begin, 3 swap end.
u64 latency_ring_frame_begin();
void latency_ring_mark(int mark);
void latency_ring_restamp_input();
void latency_ring_set_present_mode(int mode);
// The renderer the latency summary names (at most 15 characters).
void latency_ring_set_backend(const char* name);
// Present cadence telemetry (video_telemetry.h): the presenter's composition and each present
// attempt (0 failed, positive presented, negative presented without a completion status).
void psx_video_telemetry_compose(int backend, int scale, int src_w, int src_h, int out_w, int out_h, int dst_a,
                                 int dst_b);
void psx_video_telemetry_present(int outcome);
// Installs every diagnostic ring's recorders into the machine's debug hooks (at start-up).
void debug_diagnostics_install();

// ---- The server (loopback only; every request carries the run's token) ----
// Starts listening on 127.0.0.1:port (a port of 0 or less keeps the current one, 4370 at first);
// nothing when already listening. Failures are logged and left in the status.
void debug_server_init(int port);
// running: 1 while listening; port: the current port; last_error: errno of the last start.
void debug_server_get_status(int* running, int* port, int* last_error);
int debug_server_is_connected();  // 0: one request per connection
// The folder the token file is written in (the start-up sweep clears what a killed run left).
std::filesystem::path debug_server_token_folder();
// Where this run's token was written; empty while stopped.
const char* debug_server_token_path();
void debug_server_shutdown();
// The CPU the commands read.
void debug_server_set_cpu(CPUState* cpu);
// Starts the server on `port` when it is wanted (debug_server_requested) and stops it when not.
void debug_server_apply_request(int port);
// The request flag of the debug-server mod: set by its activation, cleared at each session start.
// Returns the flag (0 or 1).
int debug_server_request(int on);
// PSX_DEBUG_SERVER "1" or "0" when it is exactly that, else the request flag.
int debug_server_requested();
// The guest's return address and stack pointer (registers 31 and 29); 0 before a CPU is known.
u32 debug_guest_ra();
u32 debug_guest_sp();
// Reply lines of the running command; nothing outside a command.
void debug_server_send_line(const char* text);
void debug_server_send_fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Milliseconds spent sending replies since start; replies dropped by count (none).
u64 debug_server_get_tcp_stall_ms();
u64 debug_server_get_tcp_drops();
// The command table: handler(id, line) on the emulation thread; ends with a null name.
struct DebugCommand {
    const char* name;
    void (*handler)(int id, const char* line);
};
const DebugCommand* debug_server_commands();
