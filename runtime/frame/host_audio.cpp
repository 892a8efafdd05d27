/*
 * Carries the SPU's samples to the host's audio device. Normally the pump pushes them into a ring
 * that the device's callback drains on the audio thread, so the main thread takes the stream lock
 * to push; legacy mode queues them on the device instead. For each frame turbo_audio_sink_decide
 * chooses whether sound is thrown away, and sdl_audio_update acts on that choice, handles movie
 * skips and pumps. s_audio_gate carries the decision to the mid-frame pump and to the SPU's output
 * gate. SPU output is drained even without a device, so it doesn't pile up.
 */
#include "runtime/frame/host_audio.h"

#include <SDL.h>

#include <cstdio>

#include "runtime/bus/irq.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/common/log.h"
#include "runtime/cpu/interp.h"
#include "runtime/devices/spu.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/hle/bios_hle.h"
#include "runtime/hle/scheduler.h"
#include "runtime/host/debug_observers.h"
#include "runtime/host/frame_pacer.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/sdl_audio.h"
#include "runtime/netplay/netplay.h"
#include "runtime/platform/host_clock.h"
#include "runtime/savestate/selfcheck.h"

u32 sdl_audio_device = 0;
rab_ring s_drc;
// Set once the ring is initialised and cleared on close. Until then the callback plays silence and
// nothing is pushed.
u8 s_drc_ready = 0;
// Interleaved stereo, two samples per frame. The pump and the movie-skip fade both use it.
i16 sdl_audio_buf[k_audio_pump_frames * 2];
int g_audio_host_rate = 0;
// Frames of fade-in still to come; 0 means full gain.
int sdl_audio_fadein_left = 0;
// 0 plays, 1 is closed for a movie skip (no mid-frame pump, SPU output suppressed), 2 lets the
// mid-frame pump run but discards what it pops.
int s_audio_gate = 0;
int g_turbo_audio_sink_active = 0;
int g_turbo_audio_sink_enabled = 0;
// A one-shot request to throw away the SPU's pending output; the next pump carries it out and
// clears it.
int g_audio_cycle_resync = 0;
// Makes the next ring pump accept the current underrun count as its baseline, so underruns from an
// intended silence aren't traced.
int g_audio_unmute_resync = 0;
u64 audio_bridge_inits = 0, audio_stream_clears = 0, audio_host_closes = 0, g_legacy_underruns = 0,
    g_turbo_audio_sink_frames = 0;

namespace {

// Audio trace event kinds.
enum : u32 { k_ev_pump = 2, k_ev_skip = 3, k_ev_underrun = 4, k_ev_mute = 5, k_ev_unmute = 6, k_ev_sink = 10 };

// Per-frame update state.
int s_muted = 0;
// Updates that stay muted after a movie skip ends, which bridges short gaps between skipped
// frames.
int s_hangover = 0;
int s_sink_was_active = 0;
// Pump state.
int s_had_audio = 0;
u64 s_prev_underruns = 0;

// Catch-up sink of audio-driven pacing.
struct CatchupSink {
    // Stays set over several frames, until the host is ahead of its deadline again or the
    // preconditions fail.
    int engaged;
    u64 last_underruns;
} s_catchup{};

u64 s_diag_last_tick = 0;
int s_legacy = -1;  // HALCYNE_AUDIO_LEGACY, read once

bool device_open() { return sdl_audio_device != 0; }
bool ring_ready() { return s_drc_ready != 0; }
// Replayed frames have been heard already, so they must neither produce output nor change the mute
// and sink state.
bool resimulating() { return psx_netplay_is_resimulating() || psx_selfcheck_resim_active(); }

// Pushes frames into the ring under the stream lock (ring mode) or queues them (legacy).
void deliver(const i16* frames, int count) {
    if (count <= 0 || !device_open()) return;
    if (audio_legacy_mode()) {
        audio_trace_pcm(2, frames, count);
        // Four bytes per frame: two channels of 16 bits.
        psx_sdl_audio_queue(sdl_audio_device, frames, static_cast<u32>(count) * 4);
        // Lets the pump count an emptied queue as one underrun rather than one per call.
        s_had_audio = 1;
    } else if (ring_ready()) {
        psx_sdl_audio_lock(sdl_audio_device);
        rab_push(&s_drc, frames, count);
        psx_sdl_audio_unlock(sdl_audio_device);
    }
}

// The pump's cycle resync: stale SPU output is flushed once after a pause or a state load.
bool cycle_resync(bool clear_stream) {
    // Returns true when it flushed, and the pump then ends without delivering anything. Callers
    // run spu_catch_up first so that the samples it produces are flushed as well.
    if (!g_audio_cycle_resync) return false;
    spu_output_flush();
    g_audio_cycle_resync = 0;
    if (clear_stream) {
        psx_sdl_audio_clear();
        ++audio_stream_clears;
    } else {
        g_audio_unmute_resync = 1;
    }
    return true;
}

void scale_fade_in(i16* frames, int count) {
    if (sdl_audio_fadein_left <= 0) return;
    const int m = count < sdl_audio_fadein_left ? count : sdl_audio_fadein_left;
    for (int i = 0; i < m; ++i) {
        // The gain follows the frames still to fade, so the ramp continues across calls. With the
        // full length left it starts at 0, with a quarter left at 0.75.
        const double g = 1.0 - static_cast<double>(sdl_audio_fadein_left - i) / k_audio_fade_frames;
        frames[i * 2] = static_cast<i16>(frames[i * 2] * g);
        frames[i * 2 + 1] = static_cast<i16>(frames[i * 2 + 1] * g);
    }
    sdl_audio_fadein_left -= m;
}

void scale_volume(i16* frames, int count) {
    // A percentage: at 50 a sample of 1000 becomes 500. From 100 up the samples are left alone.
    const int v = host_volume_get();
    if (v >= 100) return;
    for (int i = 0; i < count * 2; ++i) frames[i] = static_cast<i16>(frames[i] * v / 100);
}

void catchup_sink_clear(u64 underruns) {
    s_catchup.engaged = 0;
    s_catchup.last_underruns = underruns;
}

// Audio-driven pacing only: after an underrun while the host is a period or more behind its
// deadline, sink frames whenever the ring has refilled to its target until the host catches up.
void catchup_sink_update(int* sink) {
    const u64 underruns = s_drc.underruns.load(std::memory_order_relaxed);
    if (!psx_audio_sync_enabled()) {
        // Keeps the count current while the mode is off, so that old underruns don't trigger the
        // sink when it is switched on.
        s_catchup.last_underruns = underruns;
        return;
    }
    // A count lower than the last one means the ring was set up anew; the baseline restarts from
    // it.
    if (psx_netplay_active() || !present_should_wall_pace() || underruns < s_catchup.last_underruns ||
        s_frame_pacer == 0 || *sink || g_frame_period_ms <= 0.0) {
        catchup_sink_clear(underruns);
        return;
    }
    const u64 now = psx_host_perf_counter();
    const u64 period = static_cast<u64>(g_frame_period_ms / 1000.0 * static_cast<double>(psx_host_perf_frequency()));
    // Tested first because the subtraction below is unsigned and would wrap for a deadline still
    // ahead.
    if (now < s_frame_pacer) {
        s_catchup.engaged = 0;
    } else if (underruns > s_catchup.last_underruns && now - s_frame_pacer >= period) {
        s_catchup.engaged = 1;
    }
    s_catchup.last_underruns = underruns;
    // Below the target the frames still go to the ring, so catching up doesn't starve the device.
    if (s_catchup.engaged && rab_fill_ms(&s_drc) >= s_drc.cfg.target_ms) *sink = 1;
}

}  // namespace

bool audio_legacy_mode() {
    if (s_legacy < 0) s_legacy = psx_env_flag("HALCYNE_AUDIO_LEGACY", false) ? 1 : 0;
    return s_legacy == 1;
}

void sdl_drc_callback(void*, u8* buffer, int bytes) {
    i16* out = reinterpret_cast<i16*>(buffer);
    const int frames = bytes / 4;
    // The device can be open without a ring, and its buffer must still be filled.
    if (!ring_ready()) {
        for (int i = 0; i < bytes / 2; ++i) out[i] = 0;
        return;
    }
    rab_pull(&s_drc, out, frames);
    audio_trace_pcm(2, out, frames);
}

void host_audio_startup(int headless, int latency_ms) {
    debug_observers().audio_trace_init();
    if (!headless) {
        if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            psx_log_info("audio unavailable (%s); running silent", SDL_GetError());
        } else {
            const bool legacy = audio_legacy_mode();
            // A null callback puts the device in queueing mode, which legacy delivery relies on.
            psx_audio_spec want{44100, AUDIO_S16LSB, 2, 0, 1024, legacy ? nullptr : sdl_drc_callback, nullptr};
            psx_audio_spec have{};
            sdl_audio_device = psx_sdl_audio_open(&want, &have);
            if (!device_open()) {
                psx_log_info("no audio device (%s); running silent", SDL_GetError());
            } else {
                if (!legacy) {
                    // Closing the device keeps the ring's memory, so it is released here before a
                    // new one is set up.
                    rab_free(&s_drc);  // a ring kept from an earlier open
                    s_drc_ready = 0;
                    rab_config c{};
                    rab_config_defaults(&c);
                    c.in_rate = 44100.0;
                    c.out_rate = have.freq;
                    c.target_ms = latency_ms > 0 ? latency_ms : 180;
                    const int rc = rab_init(&s_drc, &c);
                    if (rc == 0) {
                        ++audio_bridge_inits;
                        s_drc_ready = 1;
                    } else {
                        psx_log_info("audio ring unavailable (code %d); the device plays silence", rc);
                    }
                }
                g_audio_host_rate = have.freq;
                debug_observers().audio_trace_set_tap_rate(2, have.freq);
                psx_sdl_audio_resume(sdl_audio_device);
            }
        }
    }
    // Installed with or without a device: a silent run has to drain the SPU too.
    psx_set_midframe_audio_pump(sdl_audio_pump_midframe);
    spu_set_output_gate(spu_output_suppressed);
    sdl_audio_pump(false);
}

void host_audio_shutdown() {
    if (!device_open()) return;
    if (audio_legacy_mode()) {
        psx_sdl_audio_clear();
        ++audio_stream_clears;
    }
    psx_sdl_audio_close(sdl_audio_device);
    sdl_audio_device = 0;
    s_drc_ready = 0;  // the ring's memory is kept for the next open
    ++audio_host_closes;
}

// The SPU asks this through the gate installed at startup, so s_audio_gate has to be set before
// the SPU catches up.
int spu_output_suppressed() { return resimulating() || s_audio_gate == 1 ? 1 : 0; }

void sdl_audio_pump_midframe() {
    if (s_audio_gate == 1) return;
    sdl_audio_pump(s_audio_gate == 2);
}

// Brings the SPU up to date, then pops at most one buffer. The frames are delivered, or discarded
// when sinking, without a device, without a ring, or when the legacy queue is over its cap.
void sdl_audio_pump(bool sink) {
    const bool legacy = audio_legacy_mode();
    const bool dev = device_open();
    bool push = false;
    u32 aux = 0;
    if (!legacy && dev && !sink) {
        if (ring_ready()) {
            const u64 underruns = s_drc.underruns.load(std::memory_order_relaxed);
            if (g_audio_unmute_resync) {
                s_prev_underruns = underruns;
                g_audio_unmute_resync = 0;
            } else if (underruns > s_prev_underruns) {
                audio_trace_event(k_ev_underrun, static_cast<i32>(underruns - s_prev_underruns), 1);
                s_prev_underruns = underruns;
            }
            // Runs before the available count is read, so that this call includes the samples
            // produced up to now.
            spu_catch_up();
            if (cycle_resync(false)) return;
            push = true;
            aux = static_cast<u32>(s_drc.fill_ms.load(std::memory_order_relaxed));
        } else {
            spu_catch_up();
            if (cycle_resync(false)) return;
        }
    } else if (legacy && dev && !sink) {
        const u32 q = psx_sdl_audio_queued_size();
        if (q == 0 && s_had_audio) {
            ++g_legacy_underruns;
            s_had_audio = 0;
            audio_trace_event(k_ev_underrun, 0, 0);
        }
        // Over the cap the frames are still popped below but not queued, which keeps the latency
        // bounded.
        push = q <= k_audio_legacy_cap_bytes;
        if (!push) audio_trace_event(k_ev_skip, static_cast<i32>(q), 0);
        aux = q;
        spu_catch_up();
        if (cycle_resync(true)) return;
    } else {
        spu_catch_up();
        if (cycle_resync(legacy && dev)) return;
    }

    u32 n = spu_output_available();
    if (n == 0) return;
    // The buffer holds k_audio_pump_frames, so the excess is dropped before the pop. When sinking,
    // dropped frames count as sunk too.
    if (n > static_cast<u32>(k_audio_pump_frames)) {
        const u32 drop = n - k_audio_pump_frames;
        spu_output_drop(drop);
        if (sink) g_turbo_audio_sink_frames += drop;
        n = k_audio_pump_frames;
    }
    audio_trace_event(k_ev_pump, static_cast<i32>(n), aux);
    n = spu_output_pop(sdl_audio_buf, n);
    if (sink) {
        g_turbo_audio_sink_frames += n;
        audio_trace_event(k_ev_sink, static_cast<i32>(n), 0);
        return;
    }
    if (!push || !dev) return;
    scale_fade_in(sdl_audio_buf, static_cast<int>(n));
    scale_volume(sdl_audio_buf, static_cast<int>(n));
    deliver(sdl_audio_buf, static_cast<int>(n));
}

// Call before sdl_audio_update, which takes the result. With audio-driven pacing, manual fast
// forward sinks unless its multiplier is 1.0; otherwise both the turbo frame and the enable flag
// are needed. The catch-up sink can turn a 0 into a 1, never the reverse.
int turbo_audio_sink_decide(int turbo_frame) {
    if (resimulating()) return 0;
    int sink = 0;
    if (psx_audio_sync_enabled()) {
        const double speed = manual_fast_forward_multiplier();
        sink = psx_bios_hle_boot_turbo_active() || (fast_forward_manual_active() && speed != 1.0) ? 1 : 0;
    } else {
        sink = turbo_frame && g_turbo_audio_sink_enabled ? 1 : 0;
    }
    if (device_open() && ring_ready()) {
        catchup_sink_update(&sink);
    } else {
        catchup_sink_clear(0);
    }
    debug_observers().audio_trace_note_frame(s_frame_count);
    return sink;
}

void sdl_audio_update(bool sink, bool movie_skip) {
    if (resimulating()) return;
    if (movie_skip) {
        // The fade-out happens on the first skipped frame alone; later ones just keep the gate
        // closed and renew the hangover.
        if (!s_muted) {
            const int volume = host_volume_get();
            const int fade = sdl_audio_fadein_left;
            sdl_audio_fadein_left = 0;
            // Must run while the gate is still as the last frame left it, since closing it
            // suppresses the SPU's output.
            spu_catch_up();
            const int n = static_cast<int>(spu_output_pop(sdl_audio_buf, k_audio_fade_frames));
            // Fade what is left of the frame out instead of cutting it off.
            const double g0 = (1.0 - static_cast<double>(fade) / k_audio_fade_frames) * volume / 100.0;
            // Starts at the gain already reached, so a skip during a fade-in doesn't jump. With a
            // quarter of the fade-in left and volume 80, g0 is 0.75 × 0.8 = 0.6. Volume is
            // included here because this path bypasses scale_volume. With n = 0 the loop and its
            // division are skipped.
            for (int i = 0; i < n; ++i) {
                const double g = g0 * (1.0 - static_cast<double>(i) / n);
                sdl_audio_buf[i * 2] = static_cast<i16>(sdl_audio_buf[i * 2] * g);
                sdl_audio_buf[i * 2 + 1] = static_cast<i16>(sdl_audio_buf[i * 2 + 1] * g);
            }
            audio_trace_event(k_ev_mute, n, 0);
            deliver(sdl_audio_buf, n);
            s_muted = 1;
        }
        s_audio_gate = 1;
        s_hangover = 8;
        s_presentation_fast_forward = 1;
        return;
    }
    if (s_muted) {
        // The gate stays closed for eight more updates after the last skipped frame; the ninth
        // unmutes with a fade-in.
        if (s_hangover > 0) {
            --s_hangover;
            return;
        }
        s_muted = 0;
        sdl_audio_fadein_left = k_audio_fade_frames;
        audio_trace_event(k_ev_unmute, k_audio_fade_frames, 0);
        g_audio_unmute_resync = 1;
    }
    if (sink) {
        if (!s_sink_was_active) audio_trace_event(k_ev_mute, 0, 2);
        s_sink_was_active = 1;
        g_turbo_audio_sink_active = 1;
        // Set before pumping so that later mid-frame pumps discard their output as well.
        s_audio_gate = 2;
        sdl_audio_pump(true);
        return;
    }
    g_turbo_audio_sink_active = 0;
    if (s_sink_was_active) {
        s_sink_was_active = 0;
        int fade = k_audio_fade_frames;
        // With audio-driven pacing the ring handles the return from the sink itself, under the
        // lock because the callback uses it too, and the fade-in is left out.
        if (psx_audio_sync_enabled() && ring_ready() && !audio_legacy_mode()) {
            psx_sdl_audio_lock(sdl_audio_device);
            rab_resume_after_sink(&s_drc);
            psx_sdl_audio_unlock(sdl_audio_device);
            fade = 0;
        }
        sdl_audio_fadein_left = fade;
        audio_trace_event(k_ev_unmute, fade, 2);
        g_audio_unmute_resync = 1;
    }
    // Opened before the pump, because the SPU's catch-up inside it checks the gate.
    s_audio_gate = 0;
    sdl_audio_pump(false);
}

void audio_fade_in_reset() { sdl_audio_fadein_left = 0; }

void audio_buffer_diagnostics_tick() {
    if (!psx_audio_sync_diagnostics() || !ring_ready()) return;
    const u64 now = psx_host_perf_counter();
    const u64 freq = psx_host_perf_frequency();
    // At most one line per second; a last tick of 0 lets the first call print at once.
    if (s_diag_last_tick != 0 && now - s_diag_last_tick < freq) return;
    s_diag_last_tick = now;
    // The lock keeps the callback from changing the ring between these reads, so the figures
    // belong together.
    psx_sdl_audio_lock(sdl_audio_device);
    const double target = s_drc.cfg.target_ms;
    const double fill = rab_fill_ms(&s_drc);
    const unsigned long long underruns = s_drc.underruns.load(std::memory_order_relaxed);
    const unsigned long long overflow = s_drc.overflow_frames.load(std::memory_order_relaxed);
    psx_sdl_audio_unlock(sdl_audio_device);
    std::fprintf(stderr,
                 "audio-buffer time_ms=%.1f configured_target_ms=%d active_target_ms=%.1f fill_ms=%.2f underruns=%llu "
                 "overflow_frames=%llu device_closes=%llu stream_clears=%llu bridge_initializations=%llu\n",
                 static_cast<double>(now) * 1000.0 / static_cast<double>(freq), psx_audio_sync_target(180), target,
                 fill, underruns, overflow, static_cast<unsigned long long>(audio_host_closes),
                 static_cast<unsigned long long>(audio_stream_clears),
                 static_cast<unsigned long long>(audio_bridge_inits));
}

// Any output pointer may be null. Returns 1 if a device or a ready ring backs the figures, 0 when
// running silent.
int psx_audio_out_stats(double* fill_ms, double* target_ms, u64* underruns, u64* overflow_frames, double* correction,
                        int* legacy, int* host_rate) {
    const bool is_legacy = audio_legacy_mode();
    if (legacy) *legacy = is_legacy ? 1 : 0;
    if (host_rate) *host_rate = g_audio_host_rate;
    if (is_legacy || !ring_ready()) {
        // 176400 bytes are one second of 44100 Hz stereo at 16 bits, so 17640 queued bytes read as
        // 100 ms.
        if (fill_ms) *fill_ms = device_open() ? psx_sdl_audio_queued_size() / 176400.0 * 1000.0 : 0.0;
        if (target_ms) *target_ms = 0.0;
        if (underruns) *underruns = g_legacy_underruns;
        if (overflow_frames) *overflow_frames = 0;
        if (correction) *correction = 0.0;
        return device_open() ? 1 : 0;
    }
    rab_stats st{};
    rab_get_stats(&s_drc, &st);
    if (fill_ms) *fill_ms = st.fill_ms;
    if (target_ms) *target_ms = s_drc.cfg.target_ms;
    if (underruns) *underruns = st.underruns;
    if (overflow_frames) *overflow_frames = st.overflow_frames;
    if (correction) *correction = st.correction;
    return 1;
}

void host_audio_reset_for_tests() {
    // Comes first: closing depends on the cached legacy mode and raises the counters that are
    // zeroed below.
    host_audio_shutdown();
    sdl_audio_fadein_left = 0;
    s_audio_gate = 0;
    g_turbo_audio_sink_active = g_turbo_audio_sink_enabled = 0;
    g_audio_cycle_resync = g_audio_unmute_resync = 0;
    audio_bridge_inits = audio_stream_clears = audio_host_closes = g_legacy_underruns = g_turbo_audio_sink_frames = 0;
    g_audio_host_rate = 0;
    s_muted = s_hangover = s_sink_was_active = s_had_audio = 0;
    s_prev_underruns = 0;
    s_catchup = {};
    s_diag_last_tick = 0;
    s_legacy = -1;
}
