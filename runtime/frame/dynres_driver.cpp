/*
 * Drives dynamic internal resolution: each tick measures how the time since the previous tick was
 * spent, feeds one of two controllers, and steps the renderer to the level it answers with. The
 * vblank controller works from busy time on this thread, the other from render-thread costs, and
 * the driver switches between them as the render thread starts or stops. State lives in g_dynres,
 * where cumulative counters are kept beside their previous values and used as differences.
 * dynres_setup must run before ticks have any effect. Renderer and controller calls go through the
 * s_ops table, so they can be replaced as a set.
 */
#include "runtime/frame/dynres_driver.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/common/env.h"
#include "runtime/common/log.h"
#include "runtime/common/text_out.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/devices/mdec.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/gpu/gpu.h"
#include "runtime/host/game_window.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/native/overlay_loader.h"
#include "runtime/netplay/netplay.h"
#include "runtime/platform/host_clock.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/render_thread.h"

DynresDriver g_dynres{};

namespace {

using ull = unsigned long long;

int real_gl_active() { return g_gl_active; }
int real_display_lines() { return psx_sdl_display_pixel_height(nullptr); }

// Initialised by position, so the order must match the declaration of DynresDriverOps; two swapped
// entries of the same type would still compile. The frequency belongs to the counter just above
// it, and the two must be changed together.
const DynresDriverOps k_real_ops = {
    real_gl_active,
    gl_renderer_dynamic_resolution_ceiling,
    real_display_lines,
    gl_renderer_dynres_stats,
    gl_renderer_step_internal_scale_now,
    gl_renderer_host_ledger,
    gl_renderer_render_thread_active,
    gl_renderer_render_thread_measure,
    gl_renderer_render_thread_costs,
    rt_get_stats,
    gl_renderer_frame_gen_costs,
    gl_renderer_frame_gen_hold,
    psx_host_perf_counter,
    1000000000ull,
    dynres_default_params,
    dynres_init,
    dynres_sample,
    dynres_hold,
    dynres_force,
    dynres_note_step_cost,
    dynres_up_blocked_s,
    dynrt_default_params,
    dynrt_init,
    dynrt_sample,
    dynrt_hold,
    dynrt_arm_descent,
    dynrt_force,
    dynrt_up_blocked_s,
    gl_renderer_set_dynamic_resolution,
};

// Holds a pointer to the table, not a copy, so a table given to dynres_set_ops must outlive its
// use.
const DynresDriverOps* s_ops = &k_real_ops;

FILE* trace_file() { return static_cast<FILE*>(g_dynres.trace); }

double now_s() { return static_cast<double>(s_ops->counter()) / static_cast<double>(s_ops->freq); }

int live_level() {
    GlDynresStats st{};
    s_ops->renderer_stats(&st);
    return st.level;
}

bool dynres_wanted() { return video_dynres_wanted(); }

// Encodes a fixed scale as -100 minus the multiplier, so -101 is 1x, -104 is 4x and -132 is 32x.
bool is_multiplier(i32 r) { return r <= -101 && r >= -132; }

// Turns the configured minimum into a scale between 1 and the ceiling. The environment value wins
// over the setting when it is not 0. A minimum in lines is rounded up to a whole scale: 720 lines
// over a reference of 240 gives 3, and 1080 gives (1080 + 239) / 240 = 5.
int floor_for(int ceiling) {
    int a = s_ops->display_lines();
    if (g_video_match_max_lines > 0 && a > g_video_match_max_lines) a = g_video_match_max_lines;
    const int ref = g_video_ref_lines > 0 ? g_video_ref_lines : 240;
    i32 r = effective_internal_resolution();
    if (r == -2) r = -1;
    i32 min = g_video_dynres_min_env != 0 ? g_video_dynres_min_env : g_video_dynres_min;
    // A minimum of -1 follows the internal resolution setting if that is not 0; otherwise -1 stays
    // and the display height, after its cap, becomes the target below.
    if (min == -1 && r != 0) min = r;
    int floor = 1;
    if (is_multiplier(min)) {
        floor = -min - 100;
    } else if (min == -1 || min == -2 || min > 1) {
        const i64 target = min > 1 ? min : a;
        floor = target <= ref ? 1 : static_cast<int>((target + ref - 1) / ref);
    }
    // The inner max keeps the clamp bounds in order even for a ceiling below 1.
    return std::clamp(floor, 1, std::max(1, ceiling));
}

// Copies the text, cutting it to the buffer, and treats null as no reason.
void set_hold_reason(const char* reason) {
    std::snprintf(g_dynres.hold_reason, sizeof g_dynres.hold_reason, "%s", reason ? reason : "");
}

// Sums two cumulative wait times in nanoseconds; callers subtract an earlier reading to get the
// stall of one tick.
u64 ring_waits() {
    rt_stats st{};
    s_ops->rt_stats(&st);
    return st.frames_ahead_wait_ns + st.ring_full_wait_ns;
}

// Matches by text, so these strings must stay identical to the reasons set in dynres_tick_with.
bool arms_descent(const char* reason) {
    return reason && (!std::strcmp(reason, "savestate load") || !std::strcmp(reason, "game entry") ||
                      !std::strcmp(reason, "window resize"));
}

// Returns the decision only if it was made at exactly this tick's time. Otherwise the trace column
// stays empty instead of repeating an older decision.
const char* decision_now(const char* text, double decision_t, double now) {
    return text && decision_t == now ? text : "";
}

void close_trace() {
    // Clearing the pointer after closing keeps later trace writes and a second close away from the
    // dead file.
    if (FILE* f = trace_file()) std::fclose(f);
    g_dynres.trace = nullptr;
}

// Re-initialises the incoming controller at the live level, carrying a forced level over.
void switch_to_render_thread(double now, double hold, const char* reason) {
    DynresDriver& d = g_dynres;
    s_ops->render_thread_measure(1);
    DynrtParams p{};
    s_ops->dynrt_default_params(&p);
    s_ops->dynrt_init(&d.rt, &p, d.vb.floor, d.vb.ceiling, live_level());
    if (d.vb.forced > 0) s_ops->dynrt_force(&d.rt, d.vb.forced);
    // Costs and waits are cumulative, so their baselines are taken at the switch; the first sample
    // then covers only what came after it.
    s_ops->render_thread_costs(d.prev_costs);
    d.prev_ring_waits = ring_waits();
    if (!reason) reason = "render thread started";
    if (arms_descent(reason)) s_ops->dynrt_arm_descent(&d.rt);
    s_ops->dynrt_hold(&d.rt, now, hold);
    set_hold_reason(reason);
    d.rt_mode = 1;
}

// The reverse switch: stops render-thread measurement and restarts the vblank controller at the
// live level, with the same range and any forced level taken from the outgoing controller.
void switch_to_vblank(double now, double hold, const char* reason) {
    DynresDriver& d = g_dynres;
    s_ops->render_thread_measure(0);
    DynresParams p{};
    s_ops->dynres_default_params(&p);
    const int forced = d.rt.forced;
    s_ops->dynres_init(&d.vb, &p, d.vb.floor, d.vb.ceiling, live_level());
    if (forced > 0) s_ops->dynres_force(&d.vb, forced);
    if (!reason) reason = "render thread stopped";
    s_ops->dynres_hold(&d.vb, now, hold);
    set_hold_reason(reason);
    d.rt_mode = 0;
}

int sample_vblank(double now, double period, double interval, double busy, int disturbed) {
    DynresDriver& d = g_dynres;
    const DynresSample s{period, interval, busy, disturbed};
    const int level = s_ops->dynres_sample(&d.vb, now, &s);
    // The window count changes less often than ticks arrive, so the trace gets at most one line
    // per completed window. Each line is flushed so it can be read while the game runs.
    if (FILE* f = trace_file(); f && d.vb.windows != d.trace_vb_windows) {
        std::fprintf(f, "%.3f,%d,%.3f,%d,%.2f,%s\n", now - d.trace_origin, level, d.vb.load, d.vb.late, d.vb.vblank_hz,
                     decision_now(d.vb.last_reason, d.vb.last_decision_s, now));
        std::fflush(f);
    }
    d.trace_vb_windows = d.vb.windows;
    return level;
}

int sample_render_thread(double now, double period, double interval, int disturbed) {
    DynresDriver& d = g_dynres;
    u64 costs[6];
    s_ops->render_thread_costs(costs);
    // Slot 0 counts finished frames, 1 to 3 hold nanoseconds of render, CPU and GPU time, and 4
    // counts frames with a GPU time. CPU and GPU averages therefore divide by different counts.
    const u64 frames = costs[0] - d.prev_costs[0];
    const double render_s = static_cast<double>(costs[1] - d.prev_costs[1]) * 1e-9;
    d.cpu_ms_sum += static_cast<double>(costs[2] - d.prev_costs[2]) * 1e-6;
    d.gpu_ms_sum += static_cast<double>(costs[3] - d.prev_costs[3]) * 1e-6;
    d.cpu_count += frames;
    d.gpu_count += costs[4] - d.prev_costs[4];
    std::memcpy(d.prev_costs, costs, sizeof costs);
    const u64 waits = ring_waits();
    const double stall = static_cast<double>(waits - d.prev_ring_waits) * 1e-9;
    d.prev_ring_waits = waits;

    u64 generated = 0, measured = 0, cost_ns = 0;
    s_ops->frame_gen_costs(&generated, &measured, &cost_ns);
    // The cost per generated frame is averaged over newly measured ones. With no new measurement
    // the last average stays in use, which also avoids dividing by zero.
    if (measured > d.prev_fg_measured)
        d.fg_cost_per_frame = static_cast<double>(cost_ns - d.prev_fg_cost_ns) * 1e-9 /
                              static_cast<double>(measured - d.prev_fg_measured);
    // Generation cost is carried until a tick in which a rendered frame finishes. Two generated
    // frames at 1.5 ms during a tick with no finished frame add 3 ms to the next tick that has
    // one. A disturbed tick discards the carried cost.
    d.fg_carried += static_cast<double>(generated - d.prev_fg_generated) * d.fg_cost_per_frame;
    d.prev_fg_generated = generated;
    d.prev_fg_measured = measured;
    d.prev_fg_cost_ns = cost_ns;
    double fg = 0.0;
    if (frames == 0) {
        if (disturbed) d.fg_carried = 0.0;
    } else {
        fg = disturbed ? 0.0 : d.fg_carried;
        d.fg_carried = 0.0;
    }

    // Saved before sampling, because the sample can change d.rt.level and the drop test below
    // needs the old value.
    const int before = d.rt.level;
    const DynrtSample s{period, interval, static_cast<i32>(std::min<u64>(frames, 0x7FFFFFFF)), render_s + fg, stall, disturbed, fg};
    const int level = s_ops->dynrt_sample(&d.rt, now, &s);
    if (level < before) {
        s_ops->frame_gen_hold(0, 0.25);
    } else if (d.rt.over > 0 && d.rt.load >= 1.0 - d.rt.params.budget_margin) {
        s_ops->frame_gen_hold(1, 0.1);
    }
    // CPU and GPU averages are published and their sums restarted once per controller window, with
    // or without a trace file. A window without measured frames gives 0.
    if (d.rt.windows != d.trace_rt_windows) {
        d.cpu_ms = d.cpu_count ? d.cpu_ms_sum / static_cast<double>(d.cpu_count) : 0.0;
        d.gpu_ms = d.gpu_count ? d.gpu_ms_sum / static_cast<double>(d.gpu_count) : 0.0;
        d.cpu_ms_sum = d.gpu_ms_sum = 0.0;
        d.cpu_count = d.gpu_count = 0;
        if (FILE* f = trace_file()) {
            if (!d.trace_rt_header) {
                std::fputs("# render thread: t_s,level,load,bp_share,guest_hz,cpu_ms,gpu_ms,guest_bound,decision\n", f);
                d.trace_rt_header = 1;
            }
            std::fprintf(f, "%.3f,%d,%.3f,%.3f,%.2f,%.2f,%.2f,%d,%s\n", now - d.trace_origin, level, d.rt.load,
                         d.rt.bp_share, d.rt.guest_hz, d.cpu_ms, d.gpu_ms, d.rt.guest_bound,
                         decision_now(d.rt.last_reason, d.rt.last_decision_s, now));
            std::fflush(f);
        }
    }
    d.trace_rt_windows = d.rt.windows;
    return level;
}

}  // namespace

// Null restores the real table. The table should be in place before dynres_setup, which
// initialises the controllers through it.
void dynres_set_ops(const DynresDriverOps* ops) { s_ops = ops ? ops : &k_real_ops; }
const DynresDriverOps* dynres_default_ops() { return &k_real_ops; }

void dynres_setup() {
    // Must come before the reset below, which would otherwise overwrite the only pointer to the
    // open file.
    close_trace();
    g_dynres = DynresDriver{};
    DynresDriver& d = g_dynres;
    if (s_ops->gl_active() && s_ops->set_dynamic_resolution) s_ops->set_dynamic_resolution(dynres_wanted() ? 1 : 0);
    const int ceiling = s_ops->ceiling();
    // Returning here leaves enabled at 0, so ticks do nothing and the status reports a floor of 0.
    if (!s_ops->gl_active() || ceiling <= 1) {
        if (s_ops->gl_active() && dynres_wanted())
            psx_log_info(
                "dynamic resolution off: the internal scale is fixed here (1x, the high-resolution window, or "
                "dual raster)");
        return;
    }
    const int floor = floor_for(ceiling);
    DynresParams vp{};
    s_ops->dynres_default_params(&vp);
    // Both controllers get the same range and start at the ceiling, so either can take over
    // whichever mode the first tick finds.
    s_ops->dynres_init(&d.vb, &vp, floor, ceiling, ceiling);
    DynrtParams rp{};
    s_ops->dynrt_default_params(&rp);
    s_ops->dynrt_init(&d.rt, &rp, floor, ceiling, ceiling);
    // With floor equal to ceiling there is nothing to adjust, so the driver stays inert unless a
    // level is forced below.
    d.enabled = ceiling > floor ? 1 : 0;

    if (const long long force = psx_env_int("PSX_DYNRES_FORCE", 0); force > 0) {
        d.enabled = 1;
        // Limited to the int range before the cast. The renderer is stepped to the level the
        // controller accepted, which may differ from the one requested.
        const int level = static_cast<int>(std::min<long long>(force, 0x7FFFFFFF));
        const int accepted = s_ops->dynres_force(&d.vb, level);
        s_ops->dynrt_force(&d.rt, level);
        s_ops->step_now(accepted);
    }
    if (const char* path = psx_env_str("PSX_DYNRES_TRACE"); path && *path) {
        if (FILE* f = std::fopen(path, "w")) {
            std::fputs("t_s,level,load,late,vblank_hz,decision\n", f);
            std::fflush(f);
            d.trace = f;
        } else {
            psx_log_info("cannot write the dynamic-resolution trace %s", path);
        }
    }
    d.trace_origin = now_s();
    const int ref = g_video_ref_lines > 0 ? g_video_ref_lines : 240;
    // Line counts are scale times reference: 2x..5x over 240 lines is logged as 480..1200.
    psx_log_info("dynamic resolution %s: %dx..%dx (%d..%d lines)", d.enabled ? "on" : "inert (floor = ceiling)",
                 d.vb.floor, d.vb.ceiling, d.vb.floor * ref, d.vb.ceiling * ref);
}

void dynres_set_enabled(int on) { g_dynres.enabled = on ? 1 : 0; }

// Adds up ticks for the whole session; dynres_tick_with takes the difference since its last call
// and leaves that wait out of the busy time.
void dynres_note_pacer_wait(u64 ticks) {
    if (g_dynres.enabled) g_dynres.pacer_wait_ticks += ticks;
}

// Takes effect at the next tick that gets past its baseline, which then clears it. A second call
// before that replaces the first, and 0 or less requests no hold.
void dynres_note_resume_hold(double seconds) { g_dynres.pending_hold = seconds; }

// Gathers the live inputs and passes them on; dynres_tick_with holds all the logic and can be run
// on made-up inputs. Without a window the size stays 0 by 0.
void dynres_tick() {
    if (!g_dynres.enabled || !s_ops->gl_active()) return;
    DynresFrameInputs in{};
    in.game_started = fntrace_is_game_started() ? 1 : 0;
    in.fast_forward = s_presentation_fast_forward;
    GpuDisplayInfo disp{};
    gpu_get_display_info(&disp);
    in.no_display_or_fmv = disp.disabled || disp.depth24 || mdec_recently_active(2) ? 1 : 0;
    in.overlay_compile = autocompile_busy();
    in.resim = psx_netplay_is_resimulating();
    if (g_sdl_window) SDL_GetWindowSizeInPixels(g_sdl_window, &in.window_w, &in.window_h);
    dynres_tick_with(in);
}

// Takes one measurement and makes at most one level change. The order matters: differences first,
// then new baselines, then hold rules, then any controller switch, and sampling last, so that the
// sample goes to the controller now in charge.
void dynres_tick_with(const DynresFrameInputs& in) {
    DynresDriver& d = g_dynres;
    if (!d.enabled || !s_ops->gl_active()) return;
    const u64 counter = s_ops->counter();
    const double freq = static_cast<double>(s_ops->freq);
    const double now = static_cast<double>(counter) / freq;
    u64 ledger[6];
    s_ops->host_ledger(ledger);
    // The first tick after setup has nothing to subtract from, so it only records baselines.
    if (d.prev_counter == 0) {
        d.prev_counter = counter;
        d.prev_pacer_wait_ticks = d.pacer_wait_ticks;
        std::memcpy(d.prev_ledger, ledger, sizeof ledger);
        return;
    }

    // The window since the previous tick and what of it was not the frame's own work.
    const double interval = static_cast<double>(counter - d.prev_counter) / freq;
    const double pacer_wait = static_cast<double>(d.pacer_wait_ticks - d.prev_pacer_wait_ticks) / freq;
    auto ledger_s = [&](int i) { return static_cast<double>(ledger[i] - d.prev_ledger[i]) / freq; };
    const double interp_wait = ledger_s(0);
    const double pass = ledger_s(1);
    const double swap = ledger_s(3);
    const u64 presents = ledger[4] - d.prev_ledger[4];
    // Only presents beyond the first are treated as extra work. Three presents costing 6 ms
    // together give 6 * 2 / 3 = 4 ms to take out, leaving one present's share in the frame.
    const double extra =
        presents > 1 ? ledger_s(2) * static_cast<double>(presents - 1) / static_cast<double>(presents) : 0.0;
    const double period = g_guest_frame_period_ms / 1000.0;
    // Swap time normally counts as waiting. In a late interval with no pass time it counts as work
    // instead, so that a slow swap can raise the load.
    const bool swap_busy = interval > period * d.vb.params.late_factor && pass == 0.0;
    // A level step runs at the end of a tick, after the counter was read, so its time falls into
    // the next interval. It is taken out there to keep the step from counting as frame load.
    const double step_time = static_cast<double>(d.step_ticks) / freq;
    d.step_ticks = 0;
    d.prev_counter = counter;
    d.prev_pacer_wait_ticks = d.pacer_wait_ticks;
    std::memcpy(d.prev_ledger, ledger, sizeof ledger);

    // The step line waits for this tick because only now is the length of the interval containing
    // the step known.
    if (d.step_trace_pending) {
        d.step_trace_pending = 0;
        d.step_interval_ms = interval * 1000.0;
        if (FILE* f = trace_file()) {
            std::fprintf(f, "%.3f,%d,,,,step %d->%d %.2f ms interval %.2f ms\n", now - d.trace_origin, d.step_to,
                         d.step_from, d.step_to, d.step_ms, d.step_interval_ms);
            std::fflush(f);
        }
    }

    // Why the controllers must hold still, if they must; a later rule replaces an earlier one.
    const char* reason = nullptr;
    double hold = 0.0;
    int disturbed = 0;
    if (!in.game_started) {
        reason = "boot";
        // Booting marks the samples as disturbed but asks for no timed hold.
        disturbed = 1;
    } else if (!d.prev_game_started) {
        reason = "game entry";
        hold = 5.0;
    }
    d.prev_game_started = in.game_started ? 1 : 0;
    if (in.fast_forward) reason = "fast-forward", hold = 1.0, disturbed = 1;
    if (in.no_display_or_fmv) reason = "FMV or no display", hold = 1.0, disturbed = 1;
    if (in.overlay_compile && !in.resim) reason = "overlay compile", hold = 1.0, disturbed = 1;
    if (in.resim) reason = "resim", hold = 1.0, disturbed = 1;
    // The first size seen is not a resize, since the remembered size is still 0 by 0.
    if ((in.window_w != d.last_w || in.window_h != d.last_h) && (d.last_w != 0 || d.last_h != 0))
        reason = "window resize", hold = 1.0;
    d.last_w = in.window_w;
    d.last_h = in.window_h;
    if (d.pending_hold > 0.0) {
        reason = "savestate load";
        // A load keeps the longer of the two holds and leaves disturbed as set. A 3 s request
        // during fast-forward's 1 s gives 3 s, still disturbed.
        hold = std::max(d.pending_hold, hold);
        d.pending_hold = 0.0;
    }
    // The render-thread controller holds at most 0.5 s for an entry or a load during steady play.
    const bool rt_short =
        reason && !disturbed && (!std::strcmp(reason, "game entry") || !std::strcmp(reason, "savestate load"));

    // Reduced to 0 or 1 because it is compared directly with rt_mode.
    const int rt_active = s_ops->render_thread_active() ? 1 : 0;
    if (rt_active == d.rt_mode) {
        if (d.rt_mode) {
            const double h = rt_short ? std::min(hold, 0.5) : hold;
            if (reason) {
                if (arms_descent(reason)) s_ops->dynrt_arm_descent(&d.rt);
                if (h > 0.0) s_ops->dynrt_hold(&d.rt, now, h);
                set_hold_reason(reason);
            } else if (now >= d.rt.hold_until) {
                set_hold_reason("");
            }
        } else {
            if (reason) {
                if (hold > 0.0) s_ops->dynres_hold(&d.vb, now, hold);
                set_hold_reason(reason);
            } else if (now >= d.vb.hold_until) {
                set_hold_reason("");
            }
        }
    } else if (rt_active) {
        // A switch holds for at least 1 s even with no other reason, or for 0.5 s after an
        // undisturbed game entry or load.
        switch_to_render_thread(now, rt_short ? 0.5 : std::max(1.0, hold), reason);
    } else {
        switch_to_vblank(now, std::max(1.0, hold), reason);
    }

    int level;
    if (d.rt_mode) {
        level = sample_render_thread(now, period, interval, disturbed);
    } else {
        // Busy time is what remains of the interval after waits and added work. With 16.7 ms, a 5
        // ms pacer wait, a 1 ms swap and nothing else, 10.7 ms remain.
        const double busy = interval - pacer_wait - interp_wait - (swap_busy ? 0.0 : swap) - pass - extra - step_time;
        level = sample_vblank(now, period, interval, busy, disturbed);
    }
    dynres_apply_level(level);
}

// Steps the renderer only if the level differs from the live one, and times the step. The cost
// goes to the vblank controller, to the next tick's busy time and to the trace.
void dynres_apply_level(int level) {
    DynresDriver& d = g_dynres;
    const int live = live_level();
    if (level == live) return;
    const u64 t0 = s_ops->counter();
    // A refused step records nothing. The live level is unchanged, so the next tick compares again
    // and can retry.
    if (!s_ops->step_now(level)) return;
    const u64 ticks = s_ops->counter() - t0;
    const double seconds = static_cast<double>(ticks) / static_cast<double>(s_ops->freq);
    s_ops->dynres_note_step_cost(&d.vb, seconds);
    // Added rather than assigned, because several steps can happen before the next tick; the other
    // step fields describe only the last one.
    d.step_ticks += ticks;
    d.step_from = live;
    d.step_to = level;
    d.step_ms = seconds * 1000.0;
    d.step_trace_pending = 1;
}

// Forces the active controller and steps at once. The result is the level the controller put in
// force, or -1 when the driver is off.
int psx_dynres_force(int level) {
    DynresDriver& d = g_dynres;
    if (!d.enabled) return -1;
    const int in_force = d.rt_mode ? s_ops->dynrt_force(&d.rt, level) : s_ops->dynres_force(&d.vb, level);
    dynres_apply_level(in_force);
    return in_force;
}

// Null outputs are skipped. Level and ceiling come from the renderer even when the driver is off,
// while the floor is then 0.
void psx_dynres_summary(int* enabled, int* level, int* floor, int* ceiling) {
    const DynresDriver& d = g_dynres;
    if (enabled) *enabled = d.enabled;
    if (level) *level = live_level();
    if (floor) *floor = d.enabled ? (d.rt_mode ? d.rt.floor : d.vb.floor) : 0;
    if (ceiling) *ceiling = s_ops->ceiling();
}

double psx_dynres_load() {
    const DynresDriver& d = g_dynres;
    if (!d.enabled) return 0.0;
    return d.rt_mode ? d.rt.load : d.vb.load;
}

// Writes the members of a JSON object without the outer braces, so the caller must supply them.
// The two modes share most keys, and only the render-thread form carries a mode member.
int psx_dynres_status_json(char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    const DynresDriver& d = g_dynres;
    const double now = now_s();
    GlDynresStats st{};
    s_ops->renderer_stats(&st);
    const int ref = g_video_ref_lines > 0 ? g_video_ref_lines : 240;
    const bool rt = d.rt_mode != 0;
    const int floor = d.enabled ? (rt ? d.rt.floor : d.vb.floor) : 0;

    char up[256] = "";
    if (d.enabled) {
        size_t len = 0;
        // Lists only levels that are still blocked, such as "4":12.5. Starting an entry no later
        // than offset 231 leaves at least 25 of the 256 bytes for it.
        for (int level = floor; level <= (rt ? d.rt.ceiling : d.vb.ceiling) && len <= 231; ++level) {
            const double s =
                rt ? s_ops->dynrt_up_blocked_s(&d.rt, level, now) : s_ops->dynres_up_blocked_s(&d.vb, level, now);
            if (!(s > 0.0)) continue;
            const int n = std::snprintf(up + len, sizeof up - len, "%s\"%d\":%.1f", len ? "," : "", level, s);
            if (n < 0 || static_cast<size_t>(n) >= sizeof up - len) break;
            len += static_cast<size_t>(n);
        }
    }
    char hold[64], last[128];
    // Both reasons are escaped first because they go inside quoted strings.
    psx_json_escape(d.hold_reason, hold, sizeof hold);
    const char* reason = rt ? d.rt.last_reason : d.vb.last_reason;
    psx_json_escape(reason ? reason : "", last, sizeof last);
    // Past deadlines are shown as 0 instead of a negative remainder.
    const double hold_s = std::max(0.0, (rt ? d.rt.hold_until : d.vb.hold_until) - now);
    const double down_blocked = std::max(0.0, (rt ? d.rt.down_blocked_until : d.vb.down_blocked_until) - now);
    int n;
    if (!rt) {
        const DynresController& c = d.vb;
        n = std::snprintf(
            buffer, size,
            "\"enabled\":%d,\"requested\":%d,\"ceiling\":%d,\"floor\":%d,\"level\":%d,\"internal_lines\":%d,"
            "\"forced\":%d,\"load\":%.3f,\"late\":%d,\"vblank_hz\":%.2f,\"scaled_share\":%.3f,\"hold\":\"%s\","
            "\"hold_s\":%.2f,\"last_reason\":\"%s\",\"downs\":%llu,\"ups\":%llu,\"undos\":%llu,\"relapses\":%llu,"
            "\"windows\":%llu,\"held_windows\":%llu,\"steps\":%llu,\"deferred\":%llu,\"last_from\":%d,\"last_to\":%d,"
            "\"last_ms\":%.3f,\"last_interval_ms\":%.3f,\"last_prep_ms\":%.3f,\"last_seed_ms\":%.3f,"
            "\"last_rects_ms\":%.3f,\"last_wide_ms\":%.3f,\"hr_reallocs\":%llu,\"wide_reallocs\":%llu,"
            "\"step_cost_ms\":%.3f,\"down_blocked_s\":%.1f,\"up_blocked\":{%s}",
            d.enabled, dynres_wanted() ? 1 : 0, st.ceiling, floor, st.level, st.level * ref, c.forced, c.load, c.late,
            c.vblank_hz, c.scaled_share, hold, hold_s, last, static_cast<ull>(c.downs), static_cast<ull>(c.ups),
            static_cast<ull>(c.undos), static_cast<ull>(c.relapses), static_cast<ull>(c.windows),
            static_cast<ull>(c.held_windows), static_cast<ull>(st.steps), static_cast<ull>(st.deferred), st.last_from,
            st.last_to, st.last_ms, d.step_interval_ms, st.prep_ms, st.seed_ms, st.rects_ms, st.wide_ms,
            static_cast<ull>(st.hr_reallocs), static_cast<ull>(st.wide_reallocs), c.step_cost_s * 1000.0, down_blocked,
            up);
    } else {
        const DynrtController& c = d.rt;
        n = std::snprintf(
            buffer, size,
            "\"mode\":\"render_thread\",\"enabled\":%d,\"requested\":%d,\"ceiling\":%d,\"floor\":%d,\"level\":%d,"
            "\"internal_lines\":%d,\"forced\":%d,\"load\":%.3f,\"budget\":%.3f,\"bp_share\":%.3f,\"guest_hz\":%.2f,"
            "\"cpu_ms\":%.3f,\"gpu_ms\":%.3f,\"guest_bound\":%d,\"over\":%d,\"scaled_share\":%.3f,\"hold\":\"%s\","
            "\"hold_s\":%.2f,\"last_reason\":\"%s\",\"downs\":%llu,\"ups\":%llu,\"undos\":%llu,\"relapses\":%llu,"
            "\"windows\":%llu,\"held_windows\":%llu,\"guest_bound_windows\":%llu,\"thin_windows\":%llu,"
            "\"steps\":%llu,\"last_from\":%d,\"last_to\":%d,\"last_ms\":%.3f,\"frames_measured\":%llu,"
            "\"gpu_frames\":%llu,\"frames_dropped\":%llu,\"down_blocked_s\":%.1f,\"up_blocked\":{%s},"
            "\"fast_downs\":%llu,\"descent_armed\":%d",
            d.enabled, dynres_wanted() ? 1 : 0, st.ceiling, floor, st.level, st.level * ref, c.forced, c.load,
            1.0 - c.params.budget_margin, c.bp_share, c.guest_hz, d.cpu_ms, d.gpu_ms, c.guest_bound, c.over, c.scaled_share,
            hold, hold_s, last, static_cast<ull>(c.downs), static_cast<ull>(c.ups), static_cast<ull>(c.undos),
            static_cast<ull>(c.relapses), static_cast<ull>(c.windows), static_cast<ull>(c.held_windows),
            static_cast<ull>(c.guest_bound_windows), static_cast<ull>(c.thin_windows), static_cast<ull>(st.steps),
            st.last_from, st.last_to, st.last_ms, static_cast<ull>(d.prev_costs[0]), static_cast<ull>(d.prev_costs[4]),
            static_cast<ull>(d.prev_costs[5]), down_blocked, up, static_cast<ull>(c.fast_downs), c.descent_armed);
    }
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // snprintf returns the length it wanted, so cut output is reported as size - 1, the characters
    // actually stored. A caller that gets size - 1 may hold incomplete text.
    return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}
