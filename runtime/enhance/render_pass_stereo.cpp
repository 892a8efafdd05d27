// Stereo pairs, local pairs and local views: two eye transactions run back to back from one
// checkpoint, published only when both eyes drew from the same machine state; the shed policy
// skips pairs that cost more than the frame budget. Also the mod API around render passes.
#include <SDL_timer.h>

#include <cstdio>
#include <cstdlib>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "psx_mod_plugin.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/cpu/interp.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/frame_trace.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/enhance/render_pass_stereo_internal.h"
#include "runtime/enhance/render_passes.h"
#include "runtime/enhance/stereo_shed_policy.h"
#include "runtime/gte/gte.h"
#include "runtime/render/gl_renderer.h"

namespace {

constexpr double k_cycles_per_ms = 33868.8;
constexpr double k_budget_share = 0.8;
constexpr u64 k_span_budget = 1000000;

RenderStereoStats s_stereo{};
StereoShedPolicy s_shed{};
int s_busy = 0;

// The pair geometry the shed policy was last reset for.
struct ShedGeometry {
    int known;
    u32 period;
    u16 w, h;
};
ShedGeometry s_geometry{};

double s_vr_budget_ms = 0.0;
double s_env_budget_ms = -1.0;  // -1: PSX_STEREO_SHED_BUDGET_MS not read yet
u64 s_last_request_ms = 0;
int s_have_request = 0;

// The frame trace's plugin sub-stages of the eye pass being traced.
int s_sub_eye = -1;
u8 s_sub_open[k_frame_trace_stages] = {};
u64 s_sub_start[k_frame_trace_stages] = {};

double s_ms_per_tick = 0.0;
u64 ticks() { return SDL_GetPerformanceCounter(); }
double ms_since(u64 t0) {
    if (s_ms_per_tick <= 0.0) {
        const u64 f = SDL_GetPerformanceFrequency();
        s_ms_per_tick = f ? 1000.0 / static_cast<double>(f) : 0.0;
    }
    return static_cast<double>(ticks() - t0) * s_ms_per_tick;
}
u64 us_of(double ms) { return ms > 0.0 ? static_cast<u64>(ms * 1000.0) : 0; }

double env_budget_ms() {
    if (s_env_budget_ms < 0.0) {
        s_env_budget_ms = 0.0;
        char v[32] = {};
        if (psx_env_str_fresh("PSX_STEREO_SHED_BUDGET_MS", v, sizeof v) && v[0]) {
            char* end = nullptr;
            const double ms = std::strtod(v, &end);
            if (end != v && ms > 0.0 && ms < 1000.0) s_env_budget_ms = ms;
        }
    }
    return s_env_budget_ms;
}

bool request_ok(const PSXModStereoRequest* r, bool check_period) {
    return r && r->size >= 16 && (!check_period || (r->period >= 1 && r->period <= 8)) && r->w != 0 && r->h != 0 &&
           r->x + r->w <= 1024 && r->y + r->h <= 512;
}

struct EyeDraw {
    PSXModStereoEyeCallback callback;
    void* user;
    u32 eye;
};
int stereo_eye_draw(CPUState* ctx, void* user, u32) {
    const EyeDraw* d = static_cast<const EyeDraw*>(user);
    return d->callback(ctx, d->user, d->eye);
}

void refresh_shed_figures(u64 now) {
    const u32 streak = stereo_shed_policy_streak_sheds(&s_shed);
    s_stereo.shed_streak = streak;
    if (streak > s_stereo.shed_streak_max) s_stereo.shed_streak_max = streak;
    s_stereo.shed_streak_ms = stereo_shed_policy_streak_ms(&s_shed, now);
    s_stereo.avg_pair_ms = stereo_shed_policy_avg_ms(&s_shed);
    s_stereo.last_pair_age_ms = stereo_shed_policy_pair_age_ms(&s_shed, now);
    s_stereo.shedding = s_shed.shedding;
}

void flush_pending_cycles() {
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
}

// Steps 4 and 5: the budget, first match, and a policy reset when the geometry changed.
void give_budget(const PSXModStereoRequest* r) {
    const double env = env_budget_ms();
    if (env > 0.0) {
        s_stereo.budget_ms = env;
        s_stereo.budget_source = 2;
    } else if (s_vr_budget_ms > 0.0) {
        s_stereo.budget_ms = s_vr_budget_ms;
        s_stereo.budget_source = 1;
    } else {
        s_stereo.budget_ms = static_cast<double>(r->period) * g_psx_vblank_cycles / k_cycles_per_ms * k_budget_share;
        s_stereo.budget_source = 0;
    }
    if (!s_geometry.known || s_geometry.period != r->period || s_geometry.w != r->w || s_geometry.h != r->h) {
        if (s_geometry.known) ++s_stereo.budget_resets;
        stereo_shed_policy_reset(&s_shed);
        s_geometry = ShedGeometry{1, r->period, r->w, r->h};
    }
    stereo_shed_policy_set_budget(&s_shed, s_stereo.budget_ms);
}

void log_streak_end() {
    std::fprintf(stderr, "halcyne: stereo shed streak ended after %llu skipped, %u ms\n",
                 static_cast<unsigned long long>(s_stereo.shed_streak), s_stereo.shed_streak_ms);
}

int render_pair(CPUState* ctx, const PSXModStereoRequest* r, PSXModStereoEyeCallback callback, void* user, int local) {
    if (s_busy) return 0;
    // 1-2.
    const u64 pair_id = ++s_stereo.attempts;
    s_stereo.last_eye = -1;
    if (!ctx || !callback || !request_ok(r, true)) {
        ++s_stereo.refused;
        s_stereo.last_failure = "arguments";
        return 0;
    }
    if (transaction_status(local ? 3 : 1) != 0) {
        ++s_stereo.refused;
        s_stereo.last_failure = "status";
        return 0;
    }
    // 3.
    const u64 now = render_pass_internal::host_ms_now();
    // The pair's figures join the record the headset frame may have opened already.
    const bool traced = psx_frame_trace_enabled() != 0;
    if (traced) {
        psx_frame_trace_open();
        if (s_have_request) psx_frame_trace_add(0, (now >= s_last_request_ms ? now - s_last_request_ms : 0) * 1000);
        psx_frame_trace_attempt(pair_id, 0, 0);
    }
    s_last_request_ms = now;
    s_have_request = 1;
    // 4-5.
    give_budget(r);
    // 6.
    const bool was_streak = s_shed.shedding != 0;
    if (!local && stereo_shed_policy_should_shed(&s_shed, now)) {
        ++s_stereo.shed;
        ++s_stereo.stale_frames;
        refresh_shed_figures(now);
        s_stereo.shedding = 1;
        if (traced) {
            psx_frame_trace_attempt(pair_id, static_cast<int>(s_stereo.shed_streak), static_cast<int>(s_stereo.shed_streak_ms));
            psx_frame_trace_flag(k_ft_stale | k_ft_shed);
            psx_frame_trace_commit();
        }
        return 0;
    }
    if (was_streak) log_streak_end();
    s_stereo.shedding = s_shed.shedding;

    // 7.
    flush_pending_cycles();
    const u64 start_cycle = psx_cycle_count, start_stores = g_bus_store_count;
    for (int e = 0; e < 2; ++e) s_stereo.eye_cycles[e] = s_stereo.eye_hashes[e] = 0;
    s_stereo.last_failure = nullptr;
    RenderPassStats before{};
    render_pass_get_stats(&before);
    gl_renderer_stereo_stage_reset();
    render_pass_internal::next_plan_serial();
    const RenderPassRequest tr{16, 0, r->x, r->y, r->w, r->h};
    s_busy = 1;
    render_pass_internal::stereo_clear_baseline();
    const u64 t0 = ticks();

    // 8.
    for (u32 eye = 0; eye < 2 && !s_stereo.last_failure; ++eye) {
        s_stereo.last_eye = static_cast<i32>(eye);
        if (psx_cycle_count != start_cycle || g_bus_store_count != start_stores) {
            s_stereo.last_failure = "checkpoint_changed";
            break;
        }
        EyeDraw draw{callback, user, eye};
        if (!render_transaction(ctx, &tr, stereo_eye_draw, &draw, static_cast<int>(eye) + 2 * local)) {
            RenderPassStats now_stats{};
            render_pass_get_stats(&now_stats);
            render_pass_internal::stereo_eye_failure(now_stats.aborted > before.aborted ? "eye_abort"
                                                                                        : "eye_refused_or_discarded");
        }
    }
    // 9.
    if (!s_stereo.last_failure) {
        RenderPassStats after{};
        render_pass_get_stats(&after);
        if (after.verify_mismatch > before.verify_mismatch || s_stereo.eye_cycles[0] != s_stereo.eye_cycles[1] ||
            (render_pass_verification_enabled() && s_stereo.eye_hashes[0] != s_stereo.eye_hashes[1]))
            s_stereo.last_failure = "eye_checkpoint_mismatch";
    }
    // 10.
    s_stereo.last_pair_ms = ms_since(t0);
    const u64 done = render_pass_internal::host_ms_now();
    if (!s_stereo.last_failure) {
        const u64 p0 = ticks();
        if (gl_renderer_stereo_publish(pair_id, start_cycle, s_stereo.eye_view)) {
            // 11.
            ++s_stereo.pairs;
            s_stereo.last_pair_id = pair_id;
            s_stereo.last_guest_cycle = start_cycle;
            stereo_shed_policy_note_pair(&s_shed, s_stereo.last_pair_ms, done, 1);
            refresh_shed_figures(done);
            if (traced) {
                psx_frame_trace_add(1, us_of(s_stereo.last_pair_ms));
                psx_frame_trace_add(30, us_of(ms_since(p0)));
                double scene_ms = 0, present_ms = 0;
                int age = 0;
                if (gl_renderer_perf_latest_gpu(&scene_ms, &present_ms, &age))
                    psx_frame_trace_gpu_sample(static_cast<int>(scene_ms * 1000.0), static_cast<int>(present_ms * 1000.0),
                                               age);
                psx_frame_trace_result(1, pair_id, -1, nullptr);
                psx_frame_trace_commit();
            }
            s_busy = 0;
            return 1;
        }
        s_stereo.last_failure = "pair_publish";
    }
    // 12.
    ++s_stereo.failed;
    s_stereo.last_failed_attempt = pair_id;
    s_stereo.retained_pair_id = s_stereo.last_pair_id;
    s_stereo.last_failed_eye = s_stereo.last_eye;
    s_stereo.last_failed_reason = s_stereo.last_failure;
    gl_renderer_stereo_stage_reset();
    stereo_shed_policy_note_pair(&s_shed, s_stereo.last_pair_ms, done, 0);
    ++s_stereo.stale_frames;
    refresh_shed_figures(done);
    if (traced) {
        psx_frame_trace_add(1, us_of(s_stereo.last_pair_ms));
        psx_frame_trace_result(0, pair_id, s_stereo.last_eye, s_stereo.last_failure);
        psx_frame_trace_commit();
    }
    s_busy = 0;
    return 0;
}

}  // namespace

// ---- What the transaction reports ----

namespace render_pass_internal {

void stereo_eye_started(unsigned eye, u64 cycle, u64 hash_before) {
    if (eye > 1) return;
    s_stereo.eye_cycles[eye] = cycle;
    s_stereo.eye_hashes[eye] = hash_before;
}

void stereo_eye_view(unsigned eye) {
    if (eye <= 1) gte_render_view_get(s_stereo.eye_view[eye]);
}

void stereo_eye_checkpoint(int baseline_path, int full, u32 ram_bytes) {
    if (baseline_path) ++s_stereo.checkpoint_reuses;
    if (full) {
        ++s_stereo.checkpoint_saves;
        s_stereo.checkpoint_ram_bytes += ram_bytes;
    }
}

void stereo_eye_failure(const char* reason) {
    if (!s_stereo.last_failure) s_stereo.last_failure = reason;
}

void stereo_substage_eye(int eye) {
    s_sub_eye = eye == 0 || eye == 1 ? eye : -1;
    if (s_sub_eye < 0)
        for (u8& o : s_sub_open) o = 0;
}

void stereo_reset_session() {
    s_stereo = RenderStereoStats{};
    s_stereo.last_eye = -1;
    s_stereo.last_failed_eye = -1;
    s_busy = 0;
    stereo_shed_policy_init(&s_shed);
    stereo_shed_policy_configure_from_env(&s_shed);
    stereo_shed_policy_reset(&s_shed);
    s_geometry = ShedGeometry{};
    s_vr_budget_ms = 0.0;
    s_have_request = 0;
    stereo_substage_eye(-1);
}

void stereo_test_reread_env() { s_env_budget_ms = -1.0; }

}  // namespace render_pass_internal

// ---- Pairs ----

int psx_mod_render_stereo(CPUState* ctx, const PSXModStereoRequest* request, PSXModStereoEyeCallback callback,
                          void* user) {
    return render_pair(ctx, request, callback, user, 0);
}

int psx_mod_render_local_pair(CPUState* ctx, const PSXModStereoRequest* request, PSXModStereoEyeCallback callback,
                              void* user) {
    return render_pair(ctx, request, callback, user, 1);
}

u32 psx_mod_render_stereo_status() { return s_busy ? 6u : transaction_status(1); }

int psx_mod_render_capture_rgba_pair(CPUState* ctx, const PSXModStereoRequest* request, RenderPassCallback callback,
                                     void* user_left, void* user_right, void* rgba_out, u32 out_bytes) {
    // 1.
    if (s_busy || !ctx || !callback || !user_left || !user_right || !rgba_out || !request_ok(request, false))
        return 0;
    if (static_cast<u64>(out_bytes) < static_cast<u64>(request->w) * request->h * 8u) return 0;
    if (transaction_status(1) != 0) return 0;
    // 2.
    const u64 t0 = ticks();
    flush_pending_cycles();
    render_pass_internal::next_plan_serial();
    s_busy = 1;
    gl_renderer_stereo_stage_reset();
    render_pass_internal::stereo_set_capture(1, 1);
    render_pass_internal::stereo_clear_baseline();
    // 3.
    const RenderPassRequest tr{16, 0, request->x, request->y, request->w, request->h};
    const u64 cycle = psx_cycle_count, stores = g_bus_store_count;
    const int left = render_transaction(ctx, &tr, callback, user_left, 0);
    if (psx_cycle_count != cycle || g_bus_store_count != stores) render_pass_internal::stereo_clear_baseline();
    const int right = left ? render_transaction(ctx, &tr, callback, user_right, 1) : 0;
    // 4.
    render_pass_internal::stereo_set_capture(0, 0);
    render_pass_internal::stereo_clear_baseline();
    const bool trace = psx_frame_trace_enabled();
    if (trace) psx_frame_trace_add(19, us_of(ms_since(t0)));
    int result = 0;
    if (left && right) {
        const u64 r0 = ticks();
        result = gl_renderer_stereo_stage_readback_pair(request->w, request->h, rgba_out);
        if (trace) psx_frame_trace_add(20, us_of(ms_since(r0)));
    }
    gl_renderer_stereo_stage_reset();
    s_busy = 0;
    if (trace) psx_frame_trace_add(18, us_of(ms_since(t0)));
    return result;
}

// ---- Local views ----

int psx_mod_render_local_view(CPUState* ctx, const PSXModStereoRequest* request, RenderPassCallback callback,
                              void* user) {
    if (!request || request->size < 16 || request->x + request->w > 1024 || request->y + request->h > 512) {
        render_pass_internal::local_view_refused(psx_mod_render_local_view_status());
        return 0;
    }
    const RenderPassRequest tr{request->size, 0, request->x, request->y, request->w, request->h};
    return render_transaction(ctx, &tr, callback, user, -2);
}

u32 psx_mod_render_local_view_status() { return transaction_status(2); }

// ---- Inside a pass ----

int psx_mod_run_guest_span(CPUState* ctx, u32 start, u32 end) {
    if (!g_psx_render_pass_active || !ctx) return 0;
    const int ok = dirty_ram_run_span(ctx, start, end, k_span_budget) ? 1 : 0;
    render_pass_internal::note_span(ok);
    return ok;
}

// ---- Settings ----

int psx_mod_set_render_pass_netplay(int on) {
    render_pass_set_netplay_enabled(on);
    return 1;
}

int psx_mod_set_render_pass_flip(u32 shown) {
    if (shown > 1) return 0;
    gl_renderer_pass_set_flip_shown(static_cast<int>(shown));
    return 1;
}

int psx_mod_set_stereo_presentation(u32 mode) {
    if (mode > 1) return 0;
    return gl_renderer_stereo_set_presentation(mode);
}

int psx_mod_set_local_pair_presentation(int mode) { return gl_renderer_local_pair_set_presentation(mode); }

double psx_mod_stereo_set_budget_ms(double ms) {
    s_vr_budget_ms = ms > 0.0 && ms < 1000.0 ? ms : 0.0;
    return s_vr_budget_ms;
}

void psx_mod_stereo_reset_budget() {
    stereo_shed_policy_reset(&s_shed);
    ++s_stereo.budget_resets;
    s_geometry = ShedGeometry{};
    s_vr_budget_ms = 0.0;
}

// ---- The frame trace ----

void psx_mod_frame_trace_note(const char* text) {
    psx_frame_trace_note(text);
    psx_frame_trace_flag(k_ft_scene);
}

void psx_mod_frame_trace_stage_begin(u32 index) {
    if (s_sub_eye < 0 || index >= k_frame_trace_stages) return;
    s_sub_open[index] = 1;
    s_sub_start[index] = ticks();
}

void psx_mod_frame_trace_stage_end(u32 index) {
    if (s_sub_eye < 0 || index >= k_frame_trace_stages || !s_sub_open[index]) return;
    s_sub_open[index] = 0;
    psx_frame_trace_add(index, us_of(ms_since(s_sub_start[index])));
}

void render_stereo_get_stats(RenderStereoStats* out) {
    if (out) *out = s_stereo;
}
