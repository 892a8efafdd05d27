/*
 * Runs the session's half of netplay: it picks the mod commit, holds a frame until the front end
 * admits it, keeps a picture on screen meanwhile and ends the session. Calls to the front end go
 * through one function table, s_front, which can be swapped at run time. netplay_barrier_admit is
 * the centre: it polls that table, stages local input, presents held frames and hands a failure to
 * netplay_soft_exit, which either requests the lobby or ends the process. Separate flags record
 * that the software rasterizer owns VRAM. No lock guards the file-level state, so calls must not
 * overlap between threads.
 */
#include "runtime/session/netplay_glue.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/debug/crash_trace.h"
#include "runtime/debug/debug_server.h"
#include "runtime/debug/freeze_heartbeat.h"
#include "runtime/debug/guest_cycle_profile.h"
#include "runtime/devices/sio.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/frame_present.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/hle/scheduler.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/keybinds.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/sw_present.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_config.h"
#include "runtime/netplay/netplay_profile.h"
#include "runtime/netplay/netplay_texts.h"
#include "runtime/platform/host_clock.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/savestate/selfcheck.h"
#include "runtime/savestate/start_trace.h"
#include "runtime/session/launch.h"
#include "runtime/session/menu_host.h"
#include "runtime/session/pause_loops.h"
#include "runtime/session/startup.h"

std::string g_netplay_exit_reason_text;

namespace {

// The front end of this build: never admits, never disconnects.
void np_none() {}
int np_zero() { return 0; }
u32 np_zero_u() { return 0; }
int np_no_desync(u32*, u32*, u32*) { return 0; }
void np_no_stage(const void*) {}
const char* np_empty() { return ""; }
// Initialised by position, so the entries must follow the field order of PsxNetplayFrontOps; many
// share a signature, and swapping two of those would still compile. With this table poll_admit
// stays 0, so the barrier loop is never left through an admit.
const PsxNetplayFrontOps k_front{np_none, np_zero,   np_zero,    np_zero_u, np_zero,  np_zero_u, np_zero_u, np_no_desync,
                                 np_zero, np_no_stage, np_empty, np_zero_u, np_empty, np_zero,   np_zero};
PsxNetplayFrontOps s_front = k_front;

// -1 means the environment has not been read yet; timing_on turns it into 0 or 1.
int s_np_timing_enabled = -1;
// 0 means no present has been seen, which is why a clock reading of 0 is stored as 1.
u64 s_present_last_ms = 0;
// Filled up to 128 entries and then left alone, so it holds the first gaps since a reset, not the
// latest.
u32 s_present_gaps_ms[128];
u32 s_present_gaps_n = 0;
// Performance-counter ticks, not milliseconds: time waiting in the barrier, time between one
// barrier's end and the next one's start, and the number of those intervals. An
// s_np_last_admit_end of 0 means there is no earlier barrier to measure from.
u64 s_np_admit_ticks = 0, s_np_guest_ticks = 0, s_np_timing_frames = 0, s_np_last_admit_end = 0;
u64 s_hold_last_ms = 0;

// Looks only at the first character: "1" and "yes" turn timing on, while unset, empty, "0" and
// "01" leave it off. The answer is cached, so a later change of the environment has no effect
// until the reset for tests.
bool timing_on() {
    if (s_np_timing_enabled < 0) {
        const char* v = std::getenv("PSX_NETPLAY_TIMING");
        s_np_timing_enabled = v && v[0] && v[0] != '0' ? 1 : 0;
    }
    return s_np_timing_enabled == 1;
}

// The static is set on first use and kept for the life of the process;
// netplay_timing_reset_for_tests does not make it read the environment again.
u32 admit_stall_limit() {
    static const u32 limit = netplay_admit_stall_limit_ms(std::getenv("PSX_NET_ADMIT_STALL_MS"));
    return limit;
}

}  // namespace

// Copies the table, so the caller's may be a local. Every member must be set, because the barrier
// calls them without a null check.
void psx_netplay_set_front_ops(const PsxNetplayFrontOps* ops) { s_front = ops ? *ops : k_front; }

int host_pause_refuse_netplay(const char*) { return psx_netplay_active() ? 1 : 0; }

// Cross-multiplies, so unreduced ratios match too: 42:18 gives 42 * 9 = 378 = 18 * 21, hence 2.
// The products are taken in long long because large terms could overflow an int.
int netplay_aspect_code(int num, int den) {
    if (num <= 0 || den <= 0) return 0;
    const long long n = num, d = den;
    if (n * 9 == d * 21) return 2;
    if (n * 9 == d * 16) return 1;
    return 0;
}

// With the netplay profile on, the aspect has to be in place before the commit, and one that is
// refused is replaced by 0. Otherwise the content negotiation switch and then the presence of
// lobby match capabilities choose the commit variant.
bool netplay_commit_mods(const std::filesystem::path& disc, std::string& error) {
    if (psx_mod_netplay_profile()) {
        // No lobby in this build hands match capabilities: the user's aspect counts.
        const int code = netplay_aspect_code(g_video_aspect_num, g_video_aspect_den);
        if (!psx_mod_netplay_set_aspect(code)) psx_mod_netplay_set_aspect(0);
        return mod_services().commit_netplay(disc, error);
    }
    if (!g_netplay_content_negotiation) return mod_services().commit_netplay_view(disc, error);
    if (psx_lobby_match_caps()->present) return mod_services().commit_for_netplay(disc, error);
    return mod_services().commit_for_direct_netplay(disc, error);
}

// The returned text lives in a static buffer: the caller must not free it, and the next call
// overwrites it, so copy it to keep it.
const char* netplay_start_failure(int code, const PsxNetplayConfig& config) {
    static char why[192];
    char detail[192] = "";
    netplay_start_failure_text(code, 0, config.bind, config.peer, -1, 0, detail, why, sizeof why);
    const bool has_detail = detail[0] != '\0';
    std::fprintf(stderr, "halcyne: netplay start failed (%d) \xE2\x80\x94 %s%s%s%s (slot=%d bind=%s peer=%s)\n", code, why,
                 has_detail ? " [system: " : "", has_detail ? detail : "", has_detail ? "]" : "", config.slot,
                 config.bind, config.peer);
    return why;
}

// On the lobby route this returns and the caller has to leave its own loop; otherwise it ends the
// process with code 0. A null reason is treated as an empty one.
void netplay_soft_exit(const char* reason) {
    if (!reason) reason = "";
    // The reason is replaced before anything uses it, so the player's text, the crash trace and
    // the printed line all agree.
    if (std::strcmp(reason, "netplay_peer_disconnect") == 0 && s_front.boot_mismatch_since_ms())
        reason = "netplay_boot_mismatch";
    const char* text = netplay_exit_reason_text(reason);
    g_netplay_exit_reason_text = text ? text : "";
    psx_crash_trace_set_exit_origin(reason);
    // The flag is cleared first, so that the cadence is applied with the override already lifted.
    if (g_netplay_vsync_forced_off) {
        g_netplay_vsync_forced_off = 0;
        apply_present_cadence();  // the renderers and the latency ring take the effective interval
    }
    // Comes before the split, so the session is shut down on both ways out.
    psx_netplay_shutdown();
    if (g_netplay_from_lobby) {
        std::printf("halcyne: netplay ended (%s) \xE2\x80\x94 returning to lobby\n", reason);
        std::fflush(stdout);
        psx_request_return_to_lobby();
        return;
    }
    if (!g_netplay_exit_reason_text.empty()) std::fprintf(stderr, "halcyne: %s\n", g_netplay_exit_reason_text.c_str());
    psx_pause_end_process(reason, 0);
}

void apply_netplay_local_viewport_aspect(bool on) {
    // Turning the viewport off leaves the display aspect as it was; only the cases below set it.
    if (!on || g_netplay_local_viewport != 1 || g_netplay_local_viewport_aspect == 0) {
        gpu_ws_set_netplay_local_viewport(0, 0);
        return;
    }
    gpu_ws_set_netplay_local_viewport(1, psx_netplay_local_port());
    const bool user_21_9 = netplay_aspect_code(g_video_aspect_num, g_video_aspect_den) == 2;
    switch (g_netplay_local_viewport_aspect) {
        case 1: psx_mod_set_fixed_display_aspect(16, 9); break;
        case 2: psx_mod_set_fixed_display_aspect(21, 9); break;
        case 3:
            psx_mod_set_fixed_display_aspect(16, 9);
            psx_mod_set_adaptive_display_aspect(21, 9);
            break;
        // Follows the user's own aspect but knows just two results: 21:9 stays 21:9, and
        // everything else, 4:3 included, becomes 16:9.
        case 4: psx_mod_set_fixed_display_aspect(user_21_9 ? 21 : 16, 9); break;
        default: break;
    }
}

// Keyboard pad words are active low, so a clear bit 3 means Start is held. The keybind call
// numbers players from 1, hence p + 1. Another device kind, a missing gamepad or a player outside
// 0..1 counts as not held.
int netplay_sdl_start_held(int p) {
    if (p < 0 || p > 1) return 0;
    const PlayerInput& pl = g_players[p];
    if (pl.device_kind == 2)
        return pl.gamepad && SDL_GameControllerGetButton(pl.gamepad, SDL_CONTROLLER_BUTTON_START) ? 1 : 0;
    if (pl.device_kind == 1) return (psx_keybinds_pad_word(psx_host_keyboard_state(), p + 1) & (1 << 3)) == 0 ? 1 : 0;
    return 0;
}

void netplay_note_present() {
    if (!psx_netplay_active() || !timing_on()) return;
    const u64 now = psx_pause_ticks();
    // The first present only sets the reference: presents at 1000, 1017 and 1050 record gaps of 17
    // and 33. A clock that went backwards records nothing.
    if (s_present_last_ms && now >= s_present_last_ms && s_present_gaps_n < 128)
        s_present_gaps_ms[s_present_gaps_n++] = static_cast<u32>(now - s_present_last_ms);
    s_present_last_ms = now ? now : 1;
}

// Rounds before clamping: 16.683 gives 17, 50.0 gives 33 and 5.0 gives 8.
int netplay_hold_min_gap_ms(double period) {
    int gap = static_cast<int>(std::lround(period));
    if (gap > 33) gap = 33;
    if (gap < 8) gap = 8;
    return gap;
}

// The whole text must be a number from 2000 to 600000, so "5000x", "1000" and "700000" all give
// the default of 20000. A number too large for strtoull comes back as its maximum and fails the
// range test as well.
u32 netplay_admit_stall_limit_ms(const char* text) {
    if (text && *text) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(text, &end, 10);
        if (end != text && *end == '\0' && v >= 2000 && v <= 600000) return static_cast<u32>(v);
    }
    return 20000;
}

// Hands out the live array, not a copy: later presents append to it, and only the first
// returned-count entries are meaningful.
u32 netplay_present_gaps(const u32** gaps) {
    if (gaps) *gaps = s_present_gaps_ms;
    return s_present_gaps_n;
}

void netplay_timing_reset_for_tests() {
    s_np_timing_enabled = -1;
    s_present_last_ms = 0;
    s_present_gaps_n = 0;
    s_hold_last_ms = 0;
}

// Called on many passes of the barrier loop, so it limits itself: with a 17 ms gap and the last
// held present at 1000, calls up to 1016 present nothing and the one at 1017 does.
void netplay_hold_last_present_tick() {
    const u64 now = psx_pause_ticks();
    const u64 gap = static_cast<u64>(netplay_hold_min_gap_ms(g_frame_period_ms > 0 ? g_frame_period_ms : g_guest_frame_period_ms));
    const bool throttled = s_hold_last_ms && now >= s_hold_last_ms && now - s_hold_last_ms < gap;
    if (g_gl_active) {
        // Stands before the throttle test, so interpolation is suspended even by a call that
        // presents nothing.
        gl_renderer_set_interpolation_suspended(1);
        if (throttled) return;
        if (gl_renderer_present_hold_last()) {
            netplay_note_present();
            // Stamped only after a successful present, so a failed one is tried again on the next
            // call instead of waiting out the gap.
            s_hold_last_ms = now ? now : 1;
        }
        return;
    }
    if (g_vk_active || throttled) return;
    if (host_present_held_sw_frame(1)) {
        netplay_note_present();
        s_hold_last_ms = now ? now : 1;
    }
}

void netplay_barrier_admit(int) {
    SDL_PumpEvents();
    // Drops quit events already queued on entry; one that arrives during the wait is still seen by
    // the event loop below.
    SDL_FlushEvent(SDL_QUIT);
    const bool timing = timing_on();
    const u64 t0 = psx_host_perf_counter();
    // Time since the previous admit is what the guest spent running its frame; the first barrier
    // has no such start and is not counted.
    if (timing && s_np_last_admit_end && t0 > s_np_last_admit_end) {
        s_np_guest_ticks += t0 - s_np_last_admit_end;
        ++s_np_timing_frames;
    }
    freeze_heartbeat_set_paused(1);
    // Both readings are unsigned 32-bit, so the difference stays right when the tick counter
    // wraps.
    const u32 start = psx_pause_ticks();
    u32 next_report = 2000;
    bool desync_logged = false;
    while (!s_front.poll_admit()) {
        s_front.pump();
        const u32 waited = psx_pause_ticks() - start;
        // The specific causes are tested before the general stall limit, so when several hold at
        // once the exit reason names the cause.
        if (s_front.peer_disconnected()) {
            netplay_soft_exit("netplay_peer_disconnect");
            if (psx_return_to_lobby_requested()) return;
        }
        // The rollback layer gives the time the mismatch began; it is final once it has lasted 3 s.
        if (const u32 since = s_front.boot_mismatch_since_ms(), now = psx_pause_ticks();
            netplay_boot_mismatch_final(since, now, 3000)) {
            std::fprintf(stderr, "halcyne: netplay boot digest mismatch held %u ms \xE2\x80\x94 returning to lobby\n",
                         now - since);
            netplay_soft_exit("netplay_boot_mismatch");
            return;
        }
        if (s_front.load_failed()) {
            netplay_soft_exit("netplay_load_failed");
            return;
        }
        if (s_front.load_barrier_ms() >= 90000) {
            std::fprintf(stderr,
                         "halcyne: netplay state barrier timeout sim=%u stall=%s lead=%d \xE2\x80\x94 returning to lobby\n",
                         s_front.sim_tick(), s_front.stall_text(), s_front.lead());
            netplay_soft_exit("netplay_load_stall");
            return;
        }
        if (s_front.link_down_ms() >= 90000) {
            std::fprintf(stderr,
                         "halcyne: netplay link stall timeout sim=%u stall=%s lead=%d \xE2\x80\x94 returning to lobby\n",
                         s_front.sim_tick(), s_front.stall_text(), s_front.lead());
            netplay_soft_exit("netplay_link_stall");
            return;
        }
        if (waited > admit_stall_limit()) {
            std::fprintf(stderr,
                         "halcyne: netplay admit stall timeout sim=%u stall=%s lead=%d \xE2\x80\x94 returning to lobby\n",
                         s_front.sim_tick(), s_front.stall_text(), s_front.lead());
            netplay_soft_exit("netplay_admit_stall");
            return;
        }
        // The threshold moves by 2000 per report, so a long wait logs at about 2, 4 and 6 seconds.
        if (waited >= next_report) {
            const bool linking = s_front.link_down_ms() > 0;
            std::fprintf(stderr, "halcyne: netplay admit waiting sim=%u stall=%s lead=%d (%llums%s)\n", s_front.sim_tick(),
                         s_front.stall_text(), s_front.lead(), static_cast<unsigned long long>(waited),
                         linking ? ", linking" : "");
            if (linking) std::fprintf(stderr, "halcyne: netplay link not up: %s\n", s_front.link_diagnosis());
            next_report += 2000;
        }
        u32 tick = 0, local = 0, remote = 0;
        // A desync does not end the wait by itself: it is logged once, each pass is slowed by 16
        // ms, and the loop goes on until an admit or one of the exits.
        if (s_front.input_desync(&tick, &local, &remote)) {
            if (!desync_logged) {
                std::fprintf(stderr, "halcyne: netplay INPUT desync tick=%u local=%08x remote=%08x \xE2\x80\x94 stalled\n", tick,
                             local, remote);
                desync_logged = true;
            }
            SDL_Delay(16);
        }
        if (s_front.needs_local_sample()) {
            // Starts neutral: buttons are active low, so 0xFFFF means none pressed, and 0x80 is
            // the middle of each stick axis.
            PsxPadSample pad{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 1, 1};
            const int port = psx_netplay_local_port();
            capture_pad_slot_view(static_cast<u32>(port), &pad, 0, 1);
            if (psx_start_bisect_enabled())
                psx_start_bisect_log("cap", s_front.sim_tick(), netplay_sdl_start_held(port), (pad.buttons & 0x0008) == 0,
                                     -1, -1, 0, psx_netplay_rb_tip_holding(), psx_netplay_rb_is_resimulating());
            s_front.stage_local(&pad);
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // An event the sink takes skips the tests below, so an Escape used there does not end
            // the session.
            if (psx_host_input_sink_dispatch(&e)) continue;
            if (e.type == SDL_QUIT) {
                netplay_soft_exit("sdl_window_close");
                return;
            }
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) {
                netplay_soft_exit("netplay_barrier_escape");
                return;
            }
            if (e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED) refresh_player_devices();
        }
        if (psx_netplay_rb_tip_holding() || s_front.media_busy()) netplay_hold_last_present_tick();
        starvation_watchdog_heartbeat();
        // The heartbeat counts as running only around the flush, and is paused again for the rest
        // of the wait.
        freeze_heartbeat_set_paused(0);
        psx_netplay_rb_flush_resume();
        freeze_heartbeat_set_paused(1);
    }
    // Reached only by an admitted frame; the early returns above add nothing to the totals.
    if (timing) {
        const u64 now = psx_host_perf_counter();
        s_np_admit_ticks += now - t0;
        s_np_last_admit_end = now;
    }
    freeze_heartbeat_set_paused(0);
}

namespace {
int s_netplay_sw_gpu_locked = 0;
// Meaningful only while the lock is set: it tells which scale a repeated call must restore.
int s_netplay_gl_present = 0;
}  // namespace

void psx_frontend_netplay_force_sw_gpu() {
    const int window_scale = std::clamp(static_cast<int>(g_video_scale), 1, 32);
    if (s_netplay_sw_gpu_locked) {
        gr_set_scale(s_netplay_gl_present ? window_scale : 1);
        return;
    }
    // Set before the present path is known to work, so it stays on even when the call returns
    // without locking.
    sw_set_faithful_authority(1);
    if (g_gl_active) {
        // OpenGL stays the presenter; the software rasterizer owns VRAM, so the GPU copy must
        // be current before it takes over.
        if (!gl_renderer_cpu_auth_dual()) gl_renderer_sync_cpu();
        if (g_vk_active) {
            vk_renderer_shutdown();
            g_vk_active = 0;
        }
        gl_renderer_set_cpu_auth_dual(1);
        gr_set_backend(1);
        gr_set_scale(window_scale);
        gl_renderer_restage_vram_after_savestate();
        gl_renderer_invalidate_present();
        s_netplay_gl_present = 1;
        s_netplay_sw_gpu_locked = 1;
        latency_ring_set_backend("opengl");
        std::fprintf(stderr, "halcyne: netplay dual-raster (SW@1x CPU-auth + OpenGL@%dx present; no FBO readback)\n",
                     window_scale);
        return;
    }
    gr_set_backend(0);
    gr_set_scale(1);
    if (ensure_sw_sdl_present() != 0) {
        // Left unlocked: the next call tries the present path again.
        std::fprintf(stderr,
                     "halcyne: netplay SW GPU forced but present path failed (expect black/empty window \u2014 will "
                     "retry)\n");
        return;
    }
    s_netplay_gl_present = 0;
    s_netplay_sw_gpu_locked = 1;
    latency_ring_set_backend("software");
    std::fprintf(stderr, "halcyne: netplay software GPU (CPU-authoritative VRAM; sim scale 1)\n");
}

int psx_netplay_sw_gpu_locked() { return s_netplay_sw_gpu_locked; }

// Leaves the backend and the scale as they are; a caller that needs others sets them itself.
void netplay_sw_gpu_clear() {
    s_netplay_sw_gpu_locked = s_netplay_gl_present = 0;
    sw_set_faithful_authority(0);
}
