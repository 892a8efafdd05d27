// Host audio: moves the SPU's output to the audio device. In ring mode the device thread pulls
// resampled audio from the resampling ring and the main thread pumps SPU output into it twice
// per guest frame (mid-frame from the interrupt code, and in the host frame); in legacy mode
// (HALCYNE_AUDIO_LEGACY) the 44.1 kHz output is queued straight into the device. Around the pump
// sit the per-frame decisions: mute while a movie is skipped, discard while turbo loads run,
// fade in after both. Main thread unless noted.
#pragma once

#include "psx_types.h"
#include "runtime/host/audio_ring.h"

inline constexpr int k_audio_pump_frames = 2048;        // most SPU frames one pump moves
inline constexpr int k_audio_fade_frames = 1764;        // 40 ms at 44,100 Hz
inline constexpr u32 k_audio_legacy_cap_bytes = 35280;  // 200 ms of 44.1 kHz stereo

extern u32 sdl_audio_device;  // 0 when none
extern rab_ring s_drc;
extern u8 s_drc_ready;
extern i16 sdl_audio_buf[k_audio_pump_frames * 2];
extern int g_audio_host_rate;
extern int sdl_audio_fadein_left;
extern int s_audio_gate;  // 0 normal, 1 muted (SPU output suppressed), 2 sink (made, discarded)
extern int g_turbo_audio_sink_active;
extern int g_turbo_audio_sink_enabled;
extern int g_audio_cycle_resync;   // the next pump flushes the SPU output (pauses, state loads)
extern int g_audio_unmute_resync;  // the next ring pump re-bases its underrun count
extern u64 audio_bridge_inits, audio_stream_clears, audio_host_closes, g_legacy_underruns, g_turbo_audio_sink_frames;

bool audio_legacy_mode();

// Session start-up: resets the audio trace and, unless headless, opens the device (44.1 kHz
// stereo S16, 1,024 samples) with the ring at `latency_ms`; then installs the mid-frame pump and
// the SPU output gate and pumps once. Without SDL audio or a device everything runs silent.
void host_audio_startup(int headless, int latency_ms);
// Session teardown: closes the device (a legacy queue is cleared first).
void host_audio_shutdown();

// Device thread (ring mode), under the stream lock SDL holds.
void sdl_drc_callback(void* userdata, u8* buffer, int bytes);
void sdl_audio_pump(bool sink);
void sdl_audio_pump_midframe();
int spu_output_suppressed();

// The frame's sink decision (from the frame's turbo-load state), then the frame's update with
// that decision and whether the movie skip is engaged this frame.
int turbo_audio_sink_decide(int turbo_frame);
void sdl_audio_update(bool sink, bool movie_skip);
void audio_buffer_diagnostics_tick();
void audio_fade_in_reset();

// Any pointer may be null. 1 when a device is open (ring mode: always 1).
int psx_audio_out_stats(double* fill_ms, double* target_ms, u64* underruns, u64* overflow_frames, double* correction,
                        int* legacy, int* host_rate);

// Audio-driven pacing settings (dormant: nothing in this edition enables them).
void psx_audio_sync_set_enabled(int on);
int psx_audio_sync_enabled();
int psx_audio_sync_set_target(unsigned ms);  // 20..180 in steps of 5
int psx_audio_sync_target(int fallback);
int psx_audio_sync_set_diagnostics(int on);
int psx_audio_sync_diagnostics();

// Back to the start values (device closed, counters and frame state zeroed); for tests.
void host_audio_reset_for_tests();
