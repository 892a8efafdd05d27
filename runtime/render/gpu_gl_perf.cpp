// OpenGL back end: GPU timing of each present (PSX_FRAME_TRACE). Every present is bracketed by
// a timer query, the scene drawn before it by another; the results of a slot are read four
// presents later, when the GPU has long finished them, so reading never stalls.
#include <SDL.h>

#include <algorithm>

#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/gpu_gl_rt_control.h"
#include "runtime/render/gpu_gl_internal.h"

namespace {

struct PerfSlot {
    double total_ms, cpu_flush_ms, batches, prims, cpu_wide_ms, wide_sets, fbo_creates;
    u64 enter, number, frame;
    i32 wide, scene_begun, present_begun;
    u32 mirror_dropped;
};
PerfSlot s_slot[4];
double s_present_wall[4] = {};
u64 s_prims_mark = 0;

double ms(u64 ticks) { return static_cast<double>(ticks) * 1000.0 / static_cast<double>(s_pf_freq ? s_pf_freq : 1); }

u64 query_ns(GLuint q) {
    GLuint64 v = 0;
    p_glGetQueryObjectui64v(q, GL_QUERY_RESULT, &v);
    return v;
}

void read_slot(int b) {
    const PerfSlot& s = s_slot[b];
    GlPerfFrame f{};
    f.total_ms = s.total_ms;
    f.scene_gpu_ms = s.scene_begun ? static_cast<double>(query_ns(s_pf_scene_q[b])) / 1e6 : 0.0;
    f.present_gpu_ms = s.present_begun ? static_cast<double>(query_ns(s_pf_present_q[b])) / 1e6 : 0.0;
    u64 mirror = 0;
    if (s_mq_ok && s_mq_q) {
        for (int n = 0; n < s_mq_ring_used[b]; ++n) {
            const u64 t0 = query_ns(s_mq_q[b * 2048 + 2 * n]), t1 = query_ns(s_mq_q[b * 2048 + 2 * n + 1]);
            if (t1 > t0) mirror += t1 - t0;
        }
    }
    f.mirror_gpu_ms = static_cast<double>(mirror) / 1e6;
    f.prims = s.prims;
    f.mirror_passes = s_mq_ring_used[b] + s.mirror_dropped;
    f.cpu_flush_ms = s.cpu_flush_ms;
    f.batches = s.batches;
    f.cpu_wide_ms = s.cpu_wide_ms;
    f.wide_sets = s.wide_sets;
    f.fbo_creates = s.fbo_creates;
    f.layout = s.wide;
    f.host_frame = s.frame;
    f.present_wall_ms = s_present_wall[b];
    const u64 seq = s_pf_ring_seq.load(std::memory_order_relaxed);
    s_pf_ring[seq & 255] = f;
    s_pf_ring_seq.store(seq + 1, std::memory_order_relaxed);
}

}  // namespace

// The present's own timing stands aside while the render thread times whole frames with its
// timer queries (frame timing or frame generation): the two would nest.
bool gl_perf_timing_active() {
    if (!s_pf_on || !s_ctx) return false;
    return !(s_rth_on && (s_rthf_want || s_fg_on) && s_rthf_qok > 0);
}

// The backdrop-gate values of the last frame presented, for the debug server.
GlBackdropDiag s_bdg_frame{};

void gl_renderer_backdrop_diag(GlBackdropDiag* out) {
    if (out) *out = s_bdg_frame;
}

void gl_perf_present_enter() {
    // Every present closes the frame's backdrop-gate values and starts the next frame's.
    s_bdg_frame = GlBackdropDiag{s_bdg_applied, s_bdg_prims, static_cast<i32>(g_wide_cur), g_wide_cur_base, g_wide_w,
                                 g_wide_off};
    s_bdg_applied = s_bdg_prims = 0;
    // Each present starts the next frame: depth drawn in this one is cleared before the next's.
    pgxp_note_frame_start();
    // A recorded present latched the widescreen gate counters when it was recorded.
    if (!gl_on_render_thread()) psx_ws_dbg_gate_frame_snapshot();
    if (!gl_perf_timing_active()) return;
    const u64 now = SDL_GetPerformanceCounter();
    PerfSlot& s = s_slot[s_pf_b];
    s.total_ms = s_pf_last_enter ? ms(now - s_pf_last_enter) : 0.0;
    s_pf_last_enter = now;
    s.enter = now;
    s.prims = static_cast<double>(s_scene_prims - s_prims_mark);
    s_prims_mark = s_scene_prims;
    s.cpu_flush_ms = s_cw_flush_ms;
    s.batches = static_cast<double>(s_cw_batches);
    s.cpu_wide_ms = s_cw_wide_ms;
    s.wide_sets = static_cast<double>(s_cw_wide_sets);
    s.fbo_creates = static_cast<double>(s_cw_fbo_creates);
    s_cw_flush_ms = 0.0;
    s_cw_batches = 0;
    s_cw_wide_ms = 0.0;
    s_cw_wide_sets = s_cw_fbo_creates = s_cw_wide_cfgs = s_cw_wide_clears = 0;
    if (s_pf_scene_active) {
        p_glEndQuery(GL_TIME_ELAPSED);
        s_pf_scene_active = 0;
    }
    p_glBeginQuery(GL_TIME_ELAPSED, s_pf_present_q[s_pf_b]);
    s.present_begun = 1;
}

void gl_perf_present_exit(int wide) {
    if (!gl_perf_timing_active()) return;
    PerfSlot& s = s_slot[s_pf_b];
    if (s.present_begun) p_glEndQuery(GL_TIME_ELAPSED);
    s_present_wall[s_pf_b] = ms(SDL_GetPerformanceCounter() - s.enter);
    s.wide = wide ? 1 : 0;
    s.number = static_cast<u64>(s_pf_count);
    s.frame = s_host_frame;
    s_pf_b = (s_pf_b + 1) & 3;
    if (s_pf_count > 3) read_slot(s_pf_b);
    s_mq_ring_used[s_pf_b] = 0;
    s_slot[s_pf_b].mirror_dropped = 0;
    s_slot[s_pf_b].present_begun = 0;
    ++s_pf_count;
    p_glBeginQuery(GL_TIME_ELAPSED, s_pf_scene_q[s_pf_b]);
    s_slot[s_pf_b].scene_begun = 1;
    s_pf_scene_active = 1;
}

void gl_perf_mirror_begin() {
    if (!gl_perf_timing_active() || !s_mq_ok || !s_mq_q) return;
    const int n = s_mq_ring_used[s_pf_b];
    if (n >= 1024) {
        ++s_slot[s_pf_b].mirror_dropped;
        return;
    }
    p_glQueryCounter(s_mq_q[s_pf_b * 2048 + 2 * n], GL_TIMESTAMP);
    s_mq_open = 1;
}

void gl_perf_mirror_end() {
    if (!s_mq_open) return;
    s_mq_open = 0;
    if (!s_pf_on || !s_mq_ok || !s_mq_q) return;
    const int n = s_mq_ring_used[s_pf_b];
    p_glQueryCounter(s_mq_q[s_pf_b * 2048 + 2 * n + 1], GL_TIMESTAMP);
    s_mq_ring_used[s_pf_b] = n + 1;
}
