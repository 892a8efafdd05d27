/*
 * Runs the host's work for one guest vertical blank. sdl_vblank_present calls
 * sdl_vblank_present_body, which goes through its numbered steps in order: debug input, menus and
 * pause loops, pads, speed and audio decisions, hooks, pacing, a late input sample, presenting.
 * The caller then services the render thread and, in netplay, the peer barrier and its own pacing.
 * HostFrameResult carries the netplay flag, the skip-pacing flag and the port 1 override from the
 * first function to the second. Key and button edges are found by comparing with state kept from
 * the previous frame, so the body has to run once per guest frame.
 */
#include "runtime/frame/host_frame.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "runtime/cdrom/cdrom.h"
#include "runtime/common/env.h"
#include "runtime/common/run_mode.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/interp.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/sio.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/disc_tray.h"
#include "runtime/frame/dynres_driver.h"
#include "runtime/frame/event_drain.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/frame_present.h"
#include "runtime/frame/frame_session_client.h"
#include "runtime/frame/frame_stats.h"
#include "runtime/frame/host_audio.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/frame/runtime_diag.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/hle/bios_hle.h"
#include "runtime/hle/scheduler.h"
#include "runtime/host/debug_observers.h"
#include "runtime/host/frame_pacer.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/local_mouse.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/rumble.h"
#include "runtime/host/session_services.h"
#include "runtime/host/sw_present.h"
#include "runtime/native/overlay_loader.h"
#include "runtime/netplay/netplay.h"
#include "runtime/platform/host_clock.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/savestate/savestate.h"
#include "runtime/savestate/savestate_menu.h"
#include "runtime/savestate/selfcheck.h"

u8 s_digital_pad_injected_frame = 0;
// Whether the menu chord was down at the last check; the menu opens on the change from up to down.
bool runtime_menu_chord_was = false;
bool s_render_thread_tried = false;
std::vector<void (*)()> mod_frame_hooks;

// Nonzero adds a second pad sample between the pacing wait and the present (step 22).
int g_low_latency_input = 1;

namespace {

// Time of the last device refresh, shared by both players, so one player's refresh also delays the
// other's retry.
u64 s_last_retry_ms = 0;  // recover_disconnected_controllers
bool s_savestate_toggle_was_down = false;
bool s_rewind_toggle_was_down = false;

u64 host_ms() { return SDL_GetTicks64(); }

// Counts the movie frames that reach the division test. It does not move outside a movie, and
// present_session_reset zeroes it so that the next such frame is shown.
u32 s_netplay_depth24_present_skip = 0;
int s_net_fmv_div = 0;  // PSX_NET_FMV_PRESENT_DIV, read once

// Netplay 24-bit movies: only every d-th frame is shown. 1 when this frame is not shown.
int netplay_fmv_present_skip() {
    if (!gpu_display_is_depth24() || !mdec_recently_active(8)) return 0;
    if (s_net_fmv_div == 0) {
        s_net_fmv_div = 2;
        // Takes exactly one digit from 1 to 8; anything else, such as "12" or an empty value,
        // leaves the divisor at 2. A 1 turns the skipping off.
        if (const char* v = psx_env_str("PSX_NET_FMV_PRESENT_DIV"); v && v[0] >= '1' && v[0] <= '8' && v[1] == 0)
            s_net_fmv_div = v[0] - '0';
    }
    if (s_net_fmv_div <= 1) return 0;
    // The old count is tested, so the first frame is shown: with a divisor of 3, counts 0, 1, 2, 3
    // give shown, skipped, skipped, shown.
    return (s_netplay_depth24_present_skip++ % static_cast<u32>(s_net_fmv_div)) != 0 ? 1 : 0;
}

// A pad hotkey naming one button: its bit, else -1.
int single_button(i32 hotkey) {
    // Pad hotkeys are stored as 1000 plus a button mask. 1016 gives mask 16, a single bit, and
    // returns 4; 1048 gives mask 48, where 48 & 47 is 32, so it is a combination and returns -1.
    if (hotkey <= 1000) return -1;
    const u32 v = static_cast<u32>(hotkey - 1000);
    if (v == 0 || (v & (v - 1)) != 0) return -1;
    return __builtin_ctz(v);
}

// Bit b stands for SDL controller button b, the same numbering single_button returns, so the
// result can be combined directly with a claim mask. Without a pad it is 0, which also empties the
// claim latch.
u32 p1_pressed_mask() {
    SDL_GameController* pad = g_players[0].gamepad;
    if (!pad) return 0;
    u32 mask = 0;
    for (int b = 0; b < 26; ++b)
        if (SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b))) mask |= 1u << b;
    return mask;
}

// Slot 0 rewind, 1 save-state menu.
bool p1_hotkey_down(int slot, i32 hotkey) {
    if (!g_players[0].gamepad) return false;
    return hotkey_shortcut_down(slot, hotkey) != 0;
}

// Looks after the first two players, and of those the ones with device kind 2. It returns after a
// refresh, so one call refreshes the devices at most once and never goes on with player data read
// before it.
void recover_disconnected_controllers() {
    for (int p = 0; p < 2; ++p) {
        PlayerInput& pl = g_players[p];
        if (pl.device_kind != 2) continue;
        if (pl.gamepad && !SDL_GameControllerGetAttached(pl.gamepad)) {
            std::fprintf(stderr, "halcyne input: detached controller slot=%d instance=%d; recovering\n", p + 1,
                         pl.instance_id);
            s_last_retry_ms = host_ms();
            refresh_player_devices();
            return;
        }
        // With no pad open, a new search starts only after at least 500 ms, so a missing
        // controller does not cause a refresh on every frame.
        if (!pl.gamepad && host_ms() - s_last_retry_ms > 499) {
            s_last_retry_ms = host_ms();
            refresh_player_devices();
            return;
        }
    }
}

// The pause and menu loops that hold the guest inside this frame.
void run_pause_loops(bool runtime_menu) {
    // Each condition is read after the loop before it has returned, so a menu or pause that one
    // loop leaves open is still served in this frame. The low-latency step passes false and leaves
    // the runtime menu to the next frame's step 9.
    if (runtime_menu && session_services().runtime_menu_is_open()) frame_session_client().runtime_menu_loop();
    if (savestate_menu_open) frame_session_client().savestate_menu_pause_loop();
    if (psx_rewind_is_open()) frame_session_client().rewind_pause_loop();
    if (psx_host_pause_depth() > 0) frame_session_client().pause_loop();
}

}  // namespace

// Runs every frame, so it follows window resizing without needing an event; the renderers are
// touched only when the aspect pair changes.
void host_apply_adaptive_view() {
    if (!g_ws_adaptive_view || !g_sdl_window) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(g_sdl_window, &w, &h);
    if (w <= 0 || h <= 0) return;
    int num = 4, den = 3;
    host_adaptive_aspect(w, h, g_ws_adaptive_max_num, g_ws_adaptive_max_den, &num, &den);
    // The wide surface is the guest's display width plus its margins, so the GPU limit narrows
    // the aspect by that width, not the window's.
    if (g_ws_native_wide && num * 3 > den * 4) gl_renderer_fit_wide_aspect(gpu_display_width(), &num, &den);
    if (num == g_video_aspect_num && den == g_video_aspect_den) return;
    g_video_aspect_num = num;
    g_video_aspect_den = den;
    gl_renderer_set_display_aspect(num, den);
    vk_renderer_set_display_aspect(num, den);
    if (sdl_renderer) {
        const int s = g_video_scale > 0 ? g_video_scale : 1;
        // Multiplies before dividing to keep precision: scale 2 at 16:9 gives 2 * 16 * 480 / 9 =
        // 1706 by a height of 960, the fraction dropped.
        g_logical_w = s * num * 480 / den;
        SDL_RenderSetLogicalSize(sdl_renderer, g_logical_w, s * 480);
    }
    // Comes last because the projection has to follow the aspect stored above.
    refresh_widescreen_projection();
}

// Bit i of `allowed` belongs to hotkeys[i], and entry 0 must be the rewind key, which has its own
// extra condition. Combinations claim nothing, so their buttons are not held back from the guest
// through this mask.
u32 host_pad_hotkey_claim_mask(const i32 hotkeys[4], u32 allowed, bool rewind_claimable) {
    u32 claim = 0;
    for (int i = 0; i < 4; ++i) {
        if (!(allowed & (1u << i))) continue;
        if (i == 0 && !rewind_claimable) continue;
        const int b = single_button(hotkeys[i]);
        if (b >= 0) claim |= 1u << b;
    }
    return claim;
}

void host_update_p1_claims(u32 claim, u32 pressed) {
    // A claimed button stays claimed until it is released, even if its hotkey stops claiming
    // meanwhile. With claim 0x10 and pressed 0x10 the latch is 0x10; if the claim then drops to 0
    // while the button is held, it stays 0x10; on release it becomes 0.
    g_p1_claim_latched = (g_p1_claim_latched | claim) & pressed;
    // The current claim is added even for buttons that are up, so a press is already claimed on
    // its first frame.
    g_p1_claimed_buttons = g_p1_claim_latched | claim;
}

// Gives the window's own aspect, held between 4:3 and the given maximum. 1920 x 1080 has a common
// divisor of 120 and gives 16:9.
void host_adaptive_aspect(int w, int h, int max_num, int max_den, int* num, int* den) {
    *num = 4;
    *den = 3;
    if (w <= 0 || h <= 0) return;
    // The w - 1 allows one pixel of rounding: 1281 x 960 compares 3840 < 3840 and stays 4:3
    // instead of becoming 427:320, while 1282 x 960 compares 3840 < 3843 and counts as wider.
    if (!(4LL * h < 3LL * (w - 1))) return;
    // Cross-multiplied in 64 bits to avoid fractions and overflow. For 3440 x 1440 with a 16:9
    // maximum, 30960 >= 23040, so 16:9 is used. A maximum of zero or less means no upper limit.
    if (max_num > 0 && max_den > 0 && static_cast<long long>(w) * max_den >= static_cast<long long>(h) * max_num) {
        *num = max_num;
        *den = max_den;
        return;
    }
    const int g = std::gcd(w, h);
    *num = w / g;
    *den = h / g;
}

// Such frames pace and sample input again before presenting; a netplay frame is paced after its
// barrier instead.
bool host_frame_offline(bool netplay, bool selfcheck_resim) { return !netplay && !selfcheck_resim; }

void mod_register_frame_hook(void (*hook)()) {
    // A null hook is ignored. Duplicates are kept, so a hook registered twice runs twice per
    // frame.
    if (hook) mod_frame_hooks.push_back(hook);
}

void present_session_reset() {
    frame_present_reset();
    frame_stats_reset();
    s_frame_pacer = 0;
    fast_forward_present_reset();
    s_netplay_depth24_present_skip = 0;
    s_d24_cutover_blank = 0;
    audio_fade_in_reset();
    gpu_vblank_clear_deferred_present();
    smooth_60_reset();
}

void sdl_vblank_present_body(HostFrameResult* r) {
    *r = {0, 0, -1};
    psx_scheduler_top_level_resume_clear();
    int turbo_state = 0;
    int presented = 0;
    // The destructor runs on every way out of the body, the early returns included. It holds
    // references, so it reports the final values: the turbo state is 0 if the frame ends before
    // step 13, and `presented` stays 0 unless step 23 is reached.
    struct Exit {
        int& turbo;
        int& presented;
        ~Exit() {
            if (runtime_perf_enabled()) runtime_perf_mark_frame_end(psx_host_perf_counter());
            post_load_probe_on_vblank(turbo, presented);
        }
    } exit_marks{turbo_state, presented};

    // 2: debug server, frame count, overrides, span stamp.
    debug_server_poll();
    ++s_frame_count;
    const int port1 = debug_observers().input_override();
    const int port2 = debug_observers().input_override_port2();
    // Read once and applied after both pad samples (steps 10 and 22), so the two work from the
    // same debug input.
    const PadDebugFrame debug_pad = pad_debug_frame_read(port1);
    s_digital_pad_injected_frame = port1 >= 0 ? 1 : 0;
    debug_observers().frame_stamp(static_cast<u32>(s_frame_count), static_cast<u32>(psx_dirty_ram_instr_count()), 0);

    // 3-4: local mouse, OpenXR receipt, statistics and diagnostics.
    psx_local_mouse_begin(g_sdl_window, local_mouse_live(port1));
    debug_observers().openxr_ready_report_tick(s_frame_count);
    frame_report_tick();
    runtime_perf_frame_tick();
    runtime_perf_diag_tick();
    audio_buffer_diagnostics_tick();
    fps_telemetry_tick();
    stack_usage_probe_tick();

    // 5: overlay capture and the code provider's poll.
    {
        // The span hook's start (0 without a hook) is not the perf counter's: each keeps its own.
        const bool perf = runtime_perf_enabled() != 0;
        const u64 t = host_span_begin();
        const u64 p = perf ? psx_host_perf_counter() : 0;
        overlay_autocapture_tick();
        host_span_end(1, t, 0);
        if (perf) runtime_perf_section_end(p, k_perf_autocapture);
        const u64 t2 = host_span_begin();
        const u64 p2 = perf ? psx_host_perf_counter() : 0;
        if (const CodeProviderOps* ops = code_provider_active(); ops && ops->poll_main) ops->poll_main();
        host_span_end(2, t2, 0);
        if (perf) runtime_perf_section_end(p2, k_perf_provider_poll);
    }

    // 6: plugin disc requests.
    {
        int value = 0;
        const int request = mod_services().disc_request(&value);
        if (psx_disc_tray_auto_poll(request, value) > 0)
            host_osd_push("Disc unavailable. Open game menu to choose another.", 5000);
    }

    // 7: headless runtime menu.
    if (g_headless && session_services().runtime_menu_is_open()) frame_session_client().runtime_menu_loop();

    // 8: player-1 button claims.
    {
        // The order is fixed by host_pad_hotkey_claim_mask: rewind first, then the order of the
        // bits in g_direct_shortcut_allowed.
        const i32 hotkeys[4] = {g_hotkey_pad_rewind, g_hotkey_pad_save_state_menu, g_hotkey_pad_fast_forward,
                                g_hotkey_pad_fast_forward_toggle};
        const bool rewind_ok = g_rewind_enabled && !psx_rewind_title_blocked();
        host_update_p1_claims(host_pad_hotkey_claim_mask(hotkeys, g_direct_shortcut_allowed, rewind_ok),
                              p1_pressed_mask());
    }

    // 9: interactive input, menus and pause loops. Without a window a signal's shutdown ends the
    // run here, on the emulation thread, so nothing runs the machine while the process exits.
    if (g_headless && debug_observers().crash_take_soft_exit()) {
        frame_session_client().shutdown_runtime();
        std::exit(0);
    }
    if (!g_headless) {
        psx_local_mouse_begin(g_sdl_window, local_mouse_live(port1));
        // A false result ends the frame before the pads, audio and presenting.
        if (!drain_host_events()) return;
        frame_session_client().pause_service();

        SDL_GameController* pad = g_players[0].gamepad;
        const bool chord = pad && SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_BACK) &&
                           SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_LEFTSTICK);
        if (chord && !runtime_menu_chord_was) {
            // Having no window counts as having focus.
            const bool focus = !g_sdl_window || (SDL_GetWindowFlags(g_sdl_window) & SDL_WINDOW_INPUT_FOCUS);
            if (focus && !savestate_menu_open && !psx_rewind_is_open()) session_services().runtime_menu_open();
        }
        // Stored even when the menu was refused, so a chord held while the window gains focus does
        // not open it late.
        runtime_menu_chord_was = chord;

        // May replace the controllers. Below this call `pad` is only tested for null, and
        // p1_hotkey_down reads g_players again; do not pass the old pointer to SDL from here on.
        recover_disconnected_controllers();

        if (pad && g_hotkey_pad_save_state_menu) {
            const bool down = p1_hotkey_down(1, g_hotkey_pad_save_state_menu);
            if (down && !s_savestate_toggle_was_down && !psx_rewind_is_open()) {
                psx_local_mouse_reset();
                if (savestate_menu_open) {
                    savestate_menu_open = 0;
                    savestate_menu_key_direction = 0;
                    savestate_menu_sync();
                    host_osd_push("Save states closed", 800);
                } else {
                    savestate_menu_open = 1;
                    savestate_menu_ignore_toggle_release = 1;
                    savestate_menu_open_key = 0;
                    savestate_menu_sync();
                }
            }
            // Updated also when an open rewind blocked the press, so the button has to be released
            // before it can toggle the menu.
            s_savestate_toggle_was_down = down;
        }
        if (pad && g_hotkey_pad_rewind) {
            const bool down = p1_hotkey_down(0, g_hotkey_pad_rewind);
            if (down && !s_rewind_toggle_was_down && !psx_rewind_is_open()) {
                psx_local_mouse_reset();
                psx_rewind_toggle();
            }
            s_rewind_toggle_was_down = down;
        }
        fast_forward_toggle_poll_buttons();
        psx_rewind_note_frame();
        psx_rewind_present_tick(host_ms());
        // Has to follow everything above that can open a menu, so that a menu opened in this frame
        // holds the guest before the pads are sampled.
        run_pause_loops(true);
    } else if (psx_host_pause_depth() > 0) {
        frame_session_client().pause_loop();
    }

    // 10: pads into the serial port.
    r->netplay = psx_netplay_active() ? 1 : 0;
    // Kept for the netplay barrier, which runs after the body has returned.
    r->port1_override = port1;
    if (r->netplay) {
        psx_netplay_finish_frame();
    } else {
        if (g_offline_pad_count > 2 && fntrace_is_game_started() && !sio_get_multitap()) {
            sio_set_multitap(1);
            for (int port = 0; port < 2; ++port) {
                // A port on a multitap without analog support is made a plain digital pad, with
                // its sticks set to the centre value 128.
                if (sio_pad_on_multitap(port) && !sio_get_multitap_analog()) {
                    sio_set_pad_config_capable(port, 0);
                    sio_set_pad_analog(port, 0, 128, 128, 128, 128);
                }
            }
        }
        mod_services().controller_source_begin_frame();
        // During a self-check replay the recorded input stands, so the live sample and all
        // overrides are left out.
        if (!psx_selfcheck_replay_input()) {
            if (g_headless) {
                u16 mash = 0;
                // Without a window the order of precedence is the debug override, then the
                // self-check's mash input, then -1 for both slots.
                if (port1 >= 0) {
                    apply_input_override_to_sio(port1);
                } else if (psx_selfcheck_mash_override(&mash)) {
                    apply_input_override_to_sio(mash);
                } else {
                    sio_set_pad_state_slot(0, -1);
                    sio_set_pad_state_slot(1, -1);
                }
            } else {
                sample_pad_into_sio(port1);
            }
            // These three follow the main sample so that they act on top of it. Step 22 samples
            // again and has to repeat them in the same order.
            apply_input_override_port2(port2);
            apply_pad_debug_frame(debug_pad);
            env_pad_hold_apply();
        }
        psx_selfcheck_finish_frame(g_offline_pad_count > 2 && !sio_get_multitap() ? 1 : 0);
    }

    // 11: rumble.
    if (!g_headless || psx_env_str("PSX_RUMBLE_TRACE") != nullptr) update_controller_rumble();

    // 12: latency ring, CD boost.
    debug_observers().latency_frame_begin();
    if (!psx_netplay_is_resimulating()) cdrom_savestate_boost_vblank();

    // 13: turbo loads, movie skip, fast forward, audio.
    turbo_state = turbo_load_frame_decide();
    load_transition_note(cdrom_data_read_active(),
                         fntrace_is_game_started() && (cdrom_load_in_progress() || cdrom_savestate_cd_wait_active()),
                         turbo_state, static_cast<u32>(turbo_load_run()));
    // This and the next call come before the audio update, which needs this frame's movie-skip
    // state.
    fmv_auto_skip_tick();
    fast_forward_frame_state();
    // Placed before the headless return, so the audio state advances without a window too. After a
    // movie skip the output stays muted for eight more frames; after a skip or a turbo sink it
    // returns with a fade of 1,764 samples, a little over two guest frames of 735.
    sdl_audio_update(turbo_audio_sink_decide(turbo_state) != 0, fmv_skip_engaged() != 0);

    // 14: plugin frame hooks, in registration order; a hook registered by a hook runs from the
    // next frame on.
    const size_t hooks = mod_frame_hooks.size();
    // Indexed, not iterated, because a hook that registers another may make the vector reallocate.
    for (size_t i = 0; i < hooks; ++i) mod_frame_hooks[i]();

    // 15-16: adaptive view and widescreen engagement.
    host_apply_adaptive_view();
    if (g_ws_engaged) {
        refresh_widescreen_projection();
    } else if (fntrace_is_game_started()) {
        // Engages once, on the first frame after the game has started; later frames take the
        // branch above.
        g_ws_engaged = 1;
        g_ws_projection_mode = -1;
        refresh_widescreen_projection();
    }

    // 17: headless runs never present and never pace.
    if (g_headless) {
        r->skip_pacing = 1;
        return;
    }

    // 18-20: panel cadence, fast-forward presentation, netplay movie division.
    if (g_sdl_window) refresh_host_display_cadence(0, 0);
    // A frame dropped here also misses step 22, so the guest keeps the pad sample from step 10.
    if (fast_forward_present_gate()) {
        r->skip_pacing = 1;
        return;
    }
    // Leaves skip_pacing clear: the movie frame is not shown, but the caller still waits for its
    // time, so the movie keeps its speed.
    if (r->netplay && netplay_fmv_present_skip()) return;

    // 21: pacing before presenting.
    const bool offline = host_frame_offline(r->netplay != 0, psx_selfcheck_resim_active() != 0);
    if (offline) {
        // The wait comes before the late input sample; the other way round, the sample would age
        // by the length of the wait.
        if (!fast_forward_manual_active() && !turbo_load_paced_this_frame() && present_should_wall_pace()) {
            const u64 t = psx_host_perf_counter();
            const u64 waited = frame_pacer_wait(&s_frame_pacer, g_frame_period_ms);
            dynres_note_pacer_wait(waited);
            g_frame_report_wait_ticks += waited;
            if (runtime_perf_enabled()) runtime_perf_section_end(t, k_perf_pacer);
        }
        debug_observers().latency_mark(1);
    }

    // 22: low-latency input.
    if (offline && g_low_latency_input && !psx_selfcheck_input_locked()) {
        SDL_GameControllerUpdate();
        // With the local mouse in use, events are drained here in full. They may open a menu or
        // pause the run, so the pause loops run again and the mouse frame is begun anew.
        if (psx_local_mouse_installed()) {
            if (!drain_host_events()) return;
            frame_session_client().pause_service();
            run_pause_loops(false);
            psx_local_mouse_begin(g_sdl_window, local_mouse_live(port1));
        } else {
            // Only gathers events into SDL's queue; the next frame's drain handles them.
            SDL_PumpEvents();
        }
        sample_pad_into_sio(port1);
        apply_input_override_port2(port2);
        apply_pad_debug_frame(debug_pad);
        env_pad_hold_apply();
        debug_observers().latency_restamp_input();
    }

    // 23: present.
    presented = host_present_frame();
}

void sdl_vblank_present() {
    sync_guest_cadence_to_video_standard();
    HostFrameResult r{};
    sdl_vblank_present_body(&r);

    if (g_render_thread) {
        if (!s_render_thread_tried) {
            // Set before the attempt, so a failed start is reported once and not retried on every
            // frame.
            s_render_thread_tried = true;
            gl_renderer_set_present_thread(g_present_thread, g_present_thread_slots);
            // The start is tried only with OpenGL active and selected, and frame generation is
            // switched on only after it has succeeded.
            if (g_gl_active && gr_backend() == 1 && gl_renderer_render_thread_start(g_render_thread_frames)) {
                apply_present_cadence();
                log_present_cadence();
                std::printf("halcyne: render thread on (OpenGL, %d frame(s) in flight)\n", g_render_thread_frames);
                if (g_frame_generation) {
                    gl_renderer_set_frame_generation_method(g_frame_generation_method);
                    gl_renderer_set_frame_generation(1);
                    std::printf("halcyne: Smooth motion (frame generation) on (render thread, from surplus only)\n");
                }
            } else {
                std::printf("halcyne: render thread requested but not started (needs the OpenGL backend without "
                            "netplay, frame interpolation or a 24-bit display)\n");
                if (g_frame_generation)
                    std::printf("halcyne: Smooth motion (frame generation) needs the render thread; off\n");
            }
            std::fflush(stdout);
        }
        if (g_frame_generation) {
            // Turns the period into a rate: 20 ms gives 50 Hz. An unset period gives 0 instead of
            // a division by zero.
            const double guest = g_guest_frame_period_ms > 0.0 ? 1000.0 / g_guest_frame_period_ms : 0.0;
            const double max = g_host_refresh_max_hz.load();
            // In vsync mode 2 the display's maximum rate is used if it is known, otherwise the
            // current one.
            const double host = g_video_vsync == 2 && max > 0.0 ? max : g_host_refresh_hz.load();
            gl_renderer_frame_gen_configure(host, guest);
        }
        gl_renderer_render_thread_frame_boundary();
    } else if (g_gl_active) {
        gl_renderer_render_thread_frame_boundary();  // without the thread it only counts the frame
    }

    psx_selfcheck_flush_load();
    dynres_tick();

    // Offline frames are done here, as they were paced inside the body; the rest is for netplay.
    if (!r.netplay) return;
    if (!psx_return_to_lobby_requested()) frame_session_client().netplay_barrier_admit(r.port1_override);
    psx_netplay_rb_flush_resume();
    // None of these frames may wait: dropped or headless ones, a session going back to the lobby,
    // and rollback frames being simulated again or held.
    if (r.skip_pacing || psx_return_to_lobby_requested() || psx_netplay_is_resimulating() ||
        psx_netplay_rb_tip_holding())
        return;
    // While there is catch-up budget, each frame uses up one unit and goes without the wait.
    // During a 24-bit display the budget is left alone and the frame is paced normally.
    if (!gpu_display_is_depth24() && psx_netplay_catchup_budget() > 0) {
        psx_netplay_catchup_consume_frame();
        return;
    }
    // When frame interpolation sets the cadence itself, a second wait here would slow the game
    // down.
    if (!(g_frame_interpolation && g_gl_active && gl_renderer_interpolation_owns_cadence())) {
        const u64 t = psx_host_perf_counter();
        frame_pacer_wait(&s_frame_pacer, g_frame_period_ms);
        if (runtime_perf_enabled()) runtime_perf_section_end(t, k_perf_pacer);
    }
    // The netplay counterpart of the mark made after pacing in step 21.
    debug_observers().latency_mark(1);
}
