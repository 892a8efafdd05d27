// Temporal frame blending on the GL renderer: the last two distinct guest frames kept as
// textures and presented, for each guest frame interval, as a series of blends at the present
// rate on the schedule of frame_interpolation. The two frame present paths capture into it and
// hand the interval over; host video configures it and leaves the cadence to it.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/common/env.h"
#include "runtime/common/log.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/frame_interpolation.h"
#include "runtime/host/debug_observers.h"
#include "runtime/host/frame_pacer.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/render_thread.h"
#include "runtime/xr/openxr.h"

int g_frame_interpolation = 0;
int g_frame_interpolation_fps = 0;
int g_frame_interpolation_blend = 0;

// s_interp_valid counts the captured frames in hand: 0 for none, 1 for a single frame, 2 for a
// pair. s_interp_cur and s_interp_prev index s_interp_tex and mean nothing while it is 0.
i32 s_interp_enabled = 0, s_interp_suspended = 0, s_interp_valid = 0, s_interp_cur = 0, s_interp_prev = 0;
i32 s_interp_w = 0, s_interp_h = 0, s_interp_force_4_3 = 0, s_interp_linear = 0, s_interp_source_path = -1;
u64 s_interp_idle_ticks = 0, s_interp_present_ticks = 0, s_interp_intervals = 0;

namespace {

// The blend mode and the hold flag are both derived from one setting: 0 gives neither, 1 sets the
// mode, 2 sets the hold. They are never both set.
i32 s_interp_blend_mode = 0, s_interp_hold = 0, s_interp_source = 0, s_interp_diag = 0;
double s_interp_source_hz = 0.0, s_interp_target_hz = 0.0, s_interp_host_hz = 0.0;
FrameInterpolationSchedule s_interp_schedule{};
FrameFlipTracker s_interp_flip{0, 1, 0};
// The part of the guest frame interval that the next run of presents covers. It is the whole
// range, 0 to 1, unless the flip tracker narrows it for a frame held over several vblanks.
double s_interp_phase_lo = 0.0, s_interp_phase_hi = 1.0;
i32 s_interp_src_w = 0, s_interp_src_h = 0;
i32 s_interp_origin_x = -1, s_interp_origin_y = -1;
GLuint s_interp_fbo = 0;
u64 s_interp_captures = 0, s_interp_duplicates = 0, s_interp_swaps = 0;
i32 s_interp_xr_gated = 0;
double s_interp_present_cost = 0.0;  // running average of a blended present's ticks
// The cadence log's baseline.
i32 s_interp_cadence_set = 0;
u64 s_interp_cadence_t = 0, s_interp_cadence_captures = 0, s_interp_cadence_swaps = 0;
// A clock set here wins over both the vblank clock and the host clock in interp_clock.
const PsxHostClock* s_interp_clock = nullptr;
// The vblank clock (PSX_FRAME_INTERPOLATION_CLOCK=vblank): time moves only by the schedule's own
// waits, so each guest frame interval lasts exactly one interval and every present lands on its
// slot with its slot's weight, however long the machine takes to draw it. The wall-clock pacer
// keeps the program's pace meanwhile.
i32 s_interp_vblank = 0;
u64 s_interp_vblank_t = 0;
u64 vblank_now(void*) { return s_interp_vblank_t; }
// Taking the maximum keeps this clock from running backwards when a deadline has already passed.
void vblank_sleep(void*, u64 tick) { s_interp_vblank_t = std::max(s_interp_vblank_t, tick); }
const PsxHostClock k_interp_vblank_clock{vblank_now, vblank_sleep, 1'000'000'000, nullptr};

// The emulation thread while the render thread owns the context.
bool interp_emu_side() { return s_rth_on && !rt_on_render_thread() && !rt_held(); }

// True for a variable that is set, not empty and does not start with '0'. Only the first character
// counts, so "0" and "01" are off while "no" is on.
bool env_flag(const char* name) {
    const char* v = psx_env_str(name);
    return v && *v && v[0] != '0';
}

void interp_log(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// The headset takes the picture while an OpenXR session runs: blending starts over on a change.
void interp_xr_check() { interp_xr_changed(); }

// Waits until the deadline on the current clock and returns the ticks that passed. Only waits on a
// real clock are added to the idle total and the ledger.
u64 interp_wait(u64 deadline) {
    const PsxHostClock* c = interp_clock();
    if (c == &k_interp_vblank_clock) {
        // Nothing to sleep for: the wait is the clock's step. No host time went to it either.
        const u64 before = s_interp_vblank_t;
        vblank_sleep(nullptr, deadline);
        return s_interp_vblank_t - before;
    }
    const u64 waited = psx_host_wait_until_on(c, deadline, c->freq, c->freq);
    s_interp_idle_ticks += waited;
    if (s_dyn_on) s_dyn_ledger[0].fetch_add(waited, std::memory_order_relaxed);
    return waited;
}

// The first call only stores the baseline, whether or not the log is on. Later calls print the
// rates once at least five seconds have passed: 300 captures over 5.0 s give 60.00 captures/s.
void interp_cadence_log(u64 now, u64 freq) {
    if (!s_interp_cadence_set) {
        s_interp_cadence_set = 1;
        s_interp_cadence_t = now;
        s_interp_cadence_captures = s_interp_captures;
        s_interp_cadence_swaps = s_interp_swaps;
        return;
    }
    // A change of clock can put now behind the baseline, and the unsigned subtraction below would
    // then wrap to a huge elapsed time.
    if (!s_interp_diag || freq == 0 || now < s_interp_cadence_t) return;
    const double elapsed = static_cast<double>(now - s_interp_cadence_t) / static_cast<double>(freq);
    if (elapsed < 5.0) return;
    std::printf("halcyne: GL temporal-blend cadence: %.2f captures/s, %.2f presents/s (single context)\n",
                static_cast<double>(s_interp_captures - s_interp_cadence_captures) / elapsed,
                static_cast<double>(s_interp_swaps - s_interp_cadence_swaps) / elapsed);
    std::fflush(stdout);
    // The baseline moves only when a line is printed, so each line covers the time since the one
    // before it.
    s_interp_cadence_t = now;
    s_interp_cadence_captures = s_interp_captures;
    s_interp_cadence_swaps = s_interp_swaps;
}

// Gives both textures storage of the capture size with undefined contents, so the caller has to
// drop the history as well. The filters are left to interp_present_pair, which sets them at each
// draw.
void interp_alloc(int w, int h) {
    for (int i = 0; i < 2; ++i) {
        p_glBindTexture(GL_TEXTURE_2D, s_interp_tex[i]);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    p_glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

const PsxHostClock* interp_clock() {
    if (s_interp_clock) return s_interp_clock;
    return s_interp_vblank ? &k_interp_vblank_clock : psx_host_clock();
}
FrameInterpolationSchedule* interp_schedule() { return &s_interp_schedule; }
double interp_source_hz() { return s_interp_source_hz; }
int interp_hold() { return s_interp_hold; }
int interp_blend_mode() { return s_interp_blend_mode; }
int interp_flip_source() { return s_interp_source; }
int interp_xr_active() { return s_interp_xr_gated; }

// Follows the headset session's state and returns 1 only when it has changed. The new state is
// stored before the reset, so the next call sees no change and leaves the history alone.
int interp_xr_changed() {
    const int active = psx_openxr_session_active() ? 1 : 0;
    if (active == s_interp_xr_gated) return 0;
    s_interp_xr_gated = active;
    interp_reset_history();
    return 1;
}

// Drops the frame pair and the schedule but keeps the textures, counters and settings. With the
// sizes at zero and the path at -1, the next capture no longer matches, so it reallocates the
// textures and starts from slot 0.
void interp_reset_history() {
    s_interp_valid = 0;
    s_interp_w = s_interp_h = s_interp_src_w = s_interp_src_h = 0;
    s_interp_source_path = -1;
    frame_interpolation_schedule_reset(&s_interp_schedule);
    frame_flip_tracker_reset(&s_interp_flip);
    s_interp_origin_x = s_interp_origin_y = -1;
    s_interp_phase_lo = 0.0;
    s_interp_phase_hi = 1.0;
    pass_gen_clear_all();
}

void interp_forget_context() {
    // Forgotten rather than deleted, since the name belonged to the old context. The next capture
    // generates a new one.
    s_interp_fbo = 0;
    pass_gen_forget_context();
    interp_reset_history();
    // The counters, the cadence baseline, the headset gate and the suspension (which the host sets
    // again at every present) belong to the context: the next one starts them over, as the first
    // did. What host video configured (rates, blend, source) stays.
    s_interp_suspended = 0;
    s_interp_cur = s_interp_prev = 0;
    s_interp_captures = s_interp_duplicates = s_interp_swaps = 0;
    s_interp_idle_ticks = s_interp_present_ticks = s_interp_intervals = 0;
    s_interp_present_cost = 0.0;
    s_interp_cadence_set = 0;
    s_interp_cadence_t = s_interp_cadence_captures = s_interp_cadence_swaps = 0;
    s_interp_xr_gated = 0;
}

// Takes one guest frame into the pair. Returns 1 when the flip tracker finds it a repeat, leaving
// the textures untouched, and 2 when it was copied.
int interp_capture(GLuint source_fbo, int x, int y, int width, int height, int linear, int force_4_3, int path,
                   int origin_x, int origin_y, int content_changed) {
    // The rectangle arrives in native pixels while the source is drawn at the output scale:
    // 320x240 at scale 4 is read as 1280x960.
    const int g = std::max(1, s_out_scale);
    const int src_w = width * g, src_h = height * g;
    int cw = src_w, ch = src_h;
    hiw_capture_size(src_w, src_h, force_4_3, &cw, &ch);
    // Any difference in capture size, source size, path or aspect setting makes the stored frames
    // unusable as a partner for this one.
    const bool same = cw == s_interp_w && ch == s_interp_h && src_w == s_interp_src_w && src_h == s_interp_src_h &&
                      path == s_interp_source_path && (force_4_3 ? 1 : 0) == s_interp_force_4_3;
    // Without the flip source, each call counts as a new frame and is blended over its full
    // interval.
    if (!s_interp_source) {
        s_interp_phase_lo = 0.0;
        s_interp_phase_hi = 1.0;
    } else {
        const int fresh = frame_flip_is_new_frame(same ? 0 : 1, s_interp_valid == 0, content_changed, origin_x,
                                                  origin_y, s_interp_origin_x, s_interp_origin_y);
        // The origin is stored for repeats too, so the next call is compared with the last vblank
        // and not with the last captured frame.
        s_interp_origin_x = origin_x;
        s_interp_origin_y = origin_y;
        frame_flip_tracker_vblank(&s_interp_flip, fresh, &s_interp_phase_lo, &s_interp_phase_hi);
        if (!fresh) {
            // The held pair keeps being blended over the tracker's range.
            ++s_interp_duplicates;
            return 1;
        }
        pass_gen_match_flip(origin_x, origin_y, path, cw, ch);
    }
    if (!same) {
        s_interp_w = cw;
        s_interp_h = ch;
        s_interp_src_w = src_w;
        s_interp_src_h = src_h;
        s_interp_source_path = path;
        s_interp_force_4_3 = force_4_3 ? 1 : 0;
        // The reallocation below discards both images, so the history has to fall back to empty
        // along with it.
        s_interp_valid = 0;
        s_interp_cur = s_interp_prev = 0;
        interp_alloc(cw, ch);
    }
    // Writes the slot that is not needed next. Empty history uses slot 0; one frame in slot 0
    // sends the second to slot 1; with a pair, the older image is overwritten. From cur 1 and prev
    // 0 the target is 0, and afterwards cur is 0 and prev 1.
    const int target = s_interp_valid == 0 ? 0 : s_interp_valid == 1 ? 1 - s_interp_cur : s_interp_prev;
    // One blit: texel for texel at the scaled size, else fitted to the capture size.
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, source_fbo);
    if (!s_interp_fbo) p_glGenFramebuffers(1, &s_interp_fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_interp_fbo);
    p_glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_interp_tex[target], 0);
    // A scissor left enabled would clip the blit.
    p_glDisable(GL_SCISSOR_TEST);
    const bool exact = cw == src_w && ch == src_h;
    p_glBlitFramebuffer(x * g, y * g, x * g + src_w, y * g + src_h, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT,
                        !exact && linear ? GL_LINEAR : GL_NEAREST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // After the first capture both indices name the same slot. Later ones must move cur to prev
    // before cur takes the target, or the older frame would be lost.
    if (s_interp_valid == 0) {
        s_interp_valid = 1;
        s_interp_prev = target;
    } else {
        s_interp_valid = 2;
        s_interp_prev = s_interp_cur;
    }
    s_interp_cur = target;
    ++s_interp_captures;
    s_interp_linear = linear ? 1 : 0;
    return 2;
}

// Draws one blend of two textures to the window and swaps. Returns 0 without drawing or swapping
// when there is no window area or no blend program.
int interp_present_pair(GLuint older, GLuint newer, float weight, int blend_mode) {
    int W = 0, H = 0;
    if (s_win) SDL_GL_GetDrawableSize(s_win, &W, &H);
    if (W <= 0 || H <= 0 || !s_interp_prog) return 0;
    const PsxHostClock* c = interp_clock();
    const u64 t0 = c->now(c->ctx);
    // Two time bases run side by side: the present cost is measured on the interpolation clock,
    // the ledger in performance-counter ticks. On the vblank clock the cost comes out as zero, as
    // drawing does not advance it.
    const u64 sdl0 = SDL_GetPerformanceCounter();
    const GlFit f = gl_present_fit(W, H, s_aspect_num, s_aspect_den, s_interp_force_4_3);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glDisable(GL_SCISSOR_TEST);
    p_glDisable(GL_BLEND);
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_DEPTH_TEST);
    p_glViewport(0, 0, W, H);
    // Clearing and the bezel are needed only where the picture leaves part of the window
    // uncovered. The window framebuffer is bound again afterwards, so the blend lands there
    // whatever the bezel drawing left bound.
    if (!(f.x == 0 && f.y == 0 && f.w == W && f.h == H)) {
        p_glClearColor(0, 0, 0, 1);
        p_glClear(GL_COLOR_BUFFER_BIT);
        present_bezel(W, H);
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    p_glViewport(f.x, f.y, f.w, f.h);
    // The filter is applied at each present because the linear setting can change from one capture
    // to the next without a reallocation.
    const GLint filter = s_interp_linear ? GL_LINEAR : GL_NEAREST;
    const GLuint units[2] = {older, newer};
    for (int i = 0; i < 2; ++i) {
        p_glActiveTexture(GL_TEXTURE0 + i);
        p_glBindTexture(GL_TEXTURE_2D, units[i]);
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    p_glActiveTexture(GL_TEXTURE0);
    p_glUseProgram(s_interp_prog);
    p_glUniform1i(s_interp_uPrev, 0);
    p_glUniform1i(s_interp_uCurr, 1);
    p_glUniform1f(s_interp_uAlpha, weight);
    p_glUniform1i(s_interp_uBlendMode, blend_mode);
    if (s_interp_uGamma >= 0) p_glUniform1f(s_interp_uGamma, gl_renderer_get_post_gamma());
    p_glUniform4f(s_interp_uUvRect, 0.0f, 0.0f, 1.0f, 1.0f);
    // The scanline count is based on the unscaled source height: 960 rows at scale 4 are passed as
    // 240 lines.
    present_set_scanline(s_interp_uScanline, s_interp_uScanlineStrength, s_interp_uScanlineLines,
                         s_interp_uScanlineScale, static_cast<float>(s_interp_src_h / std::max(1, s_out_scale)),
                         s_interp_h, f.h);
    p_glBindVertexArray(s_empty_vao);
    // One triangle drawn with an empty vertex array: no vertex buffer is involved, so the
    // positions have to come from the vertex shader.
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    p_glActiveTexture(GL_TEXTURE1);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glActiveTexture(GL_TEXTURE0);
    pres_record(4, 0, 0, s_interp_w, s_interp_h, f.x, f.y, f.w, f.h);
    // The swap's own ticks, as the swap adds them to the ledger (performance-counter ticks).
    const u64 swap0 = s_dyn_ledger[3].load(std::memory_order_relaxed);
    gl_swap_with_osd();
    const u64 swap = s_dyn_ledger[3].load(std::memory_order_relaxed) - swap0;
    ++s_interp_swaps;
    const u64 ticks = c->now(c->ctx) - t0;
    s_interp_present_ticks += ticks;
    const double cost = static_cast<double>(ticks);
    // Three quarters of the old average plus a quarter of the new sample: 1000 followed by 2000
    // gives 1250. At zero there is no average yet and the sample is taken whole.
    s_interp_present_cost = s_interp_present_cost > 0.0 ? 0.75 * s_interp_present_cost + 0.25 * cost : cost;
    if (s_dyn_on) {
        const u64 whole = SDL_GetPerformanceCounter() - sdl0;
        s_dyn_ledger[4].fetch_add(1, std::memory_order_relaxed);
        // The swap time is counted apart, so only the rest goes into this entry. The test keeps
        // the unsigned difference from wrapping.
        if (swap < whole) s_dyn_ledger[2].fetch_add(whole - swap, std::memory_order_relaxed);
    }
    return 1;
}

// Presents one guest frame interval from start to end and blocks the calling thread on the waits
// in between. When the schedule refuses to begin, it returns with nothing presented and no wait.
void interp_present_source_interval() {
    const PsxHostClock* c = interp_clock();
    const u64 freq = c->freq;
    const u64 now = c->now(c->ctx);
    if (!frame_interpolation_schedule_begin_phase(&s_interp_schedule, now, freq, s_interp_source_hz,
                                                  s_interp_target_hz, s_interp_phase_lo, s_interp_phase_hi))
        return;
    ++s_interp_intervals;
    pass_gen_promote(s_interp_schedule.interval_start, s_interp_schedule.interval_end);
    u64 due = 0;
    float weight = 0.0f;
    // The clock is read again for each slot, so the schedule chooses the next one by the time
    // actually reached after the previous draw.
    while (frame_interpolation_schedule_next(&s_interp_schedule, c->now(c->ctx), &due, &weight)) {
        interp_wait(due);
        debug_observers().latency_mark(2);
        // An in-between image of a render pass stands in for the blend when one is current.
        if (!pass_gen_present(due) && s_ctx && s_interp_enabled) {
            // Hold shows the same end of the pair at each slot instead of a mix that moves with
            // time.
            if (s_interp_hold) weight = 1.0f;
            // The session can start or end during the wait. A change empties the history, and the
            // test below then skips the draw.
            interp_xr_check();
            if (!s_interp_suspended && !s_interp_xr_gated && s_interp_valid > 0) {
                const GLuint newer = s_interp_tex[s_interp_cur];
                // With a single frame, it stands on both sides of the blend, so the picture is
                // right at any weight.
                const GLuint older = s_interp_valid > 1 ? s_interp_tex[s_interp_prev] : newer;
                interp_present_pair(older, newer, weight, s_interp_blend_mode);
            }
        }
        debug_observers().latency_mark(3);
    }
    // Waiting out the rest of the interval makes this call last as long as the guest frame, which
    // is how it sets the program's pace.
    interp_wait(frame_interpolation_schedule_end(&s_interp_schedule));
    interp_cadence_log(c->now(c->ctx), freq);
}

// Returns 0 when nothing was captured or presented here, and 1 once the interval has been handled.
// A repeated frame also returns 1, since the held pair is still presented over its share of the
// interval.
int interp_present_path(GLuint fbo, int x, int y, int w, int h, int linear, int force_4_3, int path, int origin_x,
                        int origin_y, int content_changed) {
    if (!s_interp_enabled) return 0;
    interp_xr_check();
    if (!fbo || w <= 0 || h <= 0 || s_interp_xr_gated || s_interp_suspended) return 0;
    interp_capture(fbo, x, y, w, h, linear, force_4_3, path, origin_x, origin_y, content_changed);
    hold_capture_native_fbo(fbo, x, y, w, h, force_4_3, linear);
    interp_present_source_interval();
    return 1;
}

// The output rate wins over the host rate, and neither may fall below the guest rate: with output
// 0, host 144 and guest 60 the target is 144; with host 50 it is raised to 60. Rates outside the
// accepted range turn blending off.
void gl_renderer_set_interpolation(int enable, double host_hz, double output_hz, double guest_hz, int blend) {
    if (interp_emu_side()) rth_take_back("set_interpolation");
    double present_hz = output_hz > 0.0 ? output_hz : host_hz;
    if (present_hz < guest_hz) present_hz = guest_hz;
    const bool on = enable && guest_hz >= 1.0 && guest_hz <= 1000.0 && present_hz <= 1000.0;
    s_interp_diag = env_flag("PSX_GL_INTERP_DIAG") ? 1 : 0;
    char clock[16];
    const int vblank =
        psx_env_str_fresh("PSX_FRAME_INTERPOLATION_CLOCK", clock, sizeof clock) && std::strcmp(clock, "vblank") == 0;
    if (vblank != s_interp_vblank) {
        interp_reset_history();
        s_interp_vblank = vblank;
        // Past zero: the schedule reads a zero interval end as none.
        s_interp_vblank_t = 1'000'000'000;
    }
    // A schedule built on other rates cannot be continued, so the history starts over. While
    // blending stays off, changed rates need no reset.
    if ((on ? 1 : 0) != s_interp_enabled || (on && (guest_hz != s_interp_source_hz || present_hz != s_interp_target_hz)))
        interp_reset_history();
    s_interp_enabled = on ? 1 : 0;
    s_interp_host_hz = host_hz;
    // Values other than 1 and 2 fall back to the linear blend.
    s_interp_blend_mode = blend == 1 ? 1 : 0;
    s_interp_hold = blend == 2 ? 1 : 0;
    char line[256];
    if (on) {
        s_interp_source_hz = guest_hz;
        s_interp_target_hz = present_hz;
        std::snprintf(line, sizeof line,
                      "halcyne: GL temporal frame blending enabled: %.1f presents/s from %.3f guest frames/s on the "
                      "render thread (%s; no motion vectors)\n",
                      present_hz, guest_hz,
                      blend == 2   ? "hold, in-between frames from render passes"
                      : blend == 1 ? "change-adaptive blend"
                                   : "linear blend");
    } else {
        s_interp_source_hz = s_interp_target_hz = 0.0;
        std::snprintf(line, sizeof line, "halcyne: GL temporal frame blending disabled (host %.1f Hz)\n", host_hz);
    }
    interp_log(line);
}

// Changes the blend without a reset, so the current pair stays in use. Returns 1 when hold is now
// active.
int gl_renderer_set_interpolation_blend(int blend) {
    if (interp_emu_side()) rth_take_back("set_interpolation_blend");
    s_interp_blend_mode = blend == 1 ? 1 : 0;
    s_interp_hold = blend == 2 ? 1 : 0;
    return s_interp_hold;
}

void gl_renderer_set_interpolation_source(int source) {
    if (interp_emu_side()) rth_take_back("set_interpolation_source");
    const int flip = source == 1 ? 1 : 0;
    // The two sources pair frames and track phases differently, so a pair taken under one is not
    // carried into the other.
    if (flip != s_interp_source) interp_reset_history();
    s_interp_source = flip;
    if (s_interp_enabled && flip) interp_log("halcyne: GL temporal blending follows guest frame flips (flip-aware source)\n");
}

void gl_renderer_set_interpolation_suspended(int suspended) {
    // While commands are being recorded, the change goes into the stream to keep its place among
    // them, and the state here is not touched by this call.
    if (rth_recording()) {
        rth_record_word(RTOP_SET_INTERPOLATION_SUSPENDED, suspended ? 1 : 0);
        return;
    }
    const int v = suspended ? 1 : 0;
    // Reset only on a change: the host sets this at every present, and an unconditional reset
    // would never let a pair form.
    if (v != s_interp_suspended) interp_reset_history();
    s_interp_suspended = v;
}

// Tells whether blending is in charge of presenting right now. It is more than a query: the
// headset check can reset the history.
int interp_takes_every_vblank() {
    if (!s_ctx || !s_interp_enabled) return 0;
    interp_xr_check();
    return !s_interp_xr_gated && !s_interp_suspended ? 1 : 0;
}

int gl_renderer_interpolation_owns_cadence() {
    // The vblank clock leaves the pace to the wall-clock pacer.
    if (s_interp_vblank) return 0;
    return interp_takes_every_vblank();
}

void gl_renderer_interpolation_diag(GlInterpolationDiag* out) {
    if (!out) return;
    if (interp_emu_side()) rth_take_back("interpolation_diag");
    out->enabled = s_interp_enabled;
    out->suspended = s_interp_suspended;
    out->history = s_interp_valid;
    out->host_hz = s_interp_host_hz;
    out->target_hz = s_interp_target_hz;
    out->swaps = s_interp_swaps;
}

void gl_renderer_interpolation_source_diag(GlInterpolationSourceDiag* out) {
    if (!out) return;
    if (interp_emu_side()) rth_take_back("interpolation_source_diag");
    out->flip = s_interp_source;
    out->flip_period = s_interp_flip.period;
    out->captures = s_interp_captures;
    out->duplicates = s_interp_duplicates;
}

// In ticks of the clock that interp_clock returns; zero until a first blend has been presented in
// this context.
double gl_renderer_interpolation_present_cost() { return s_interp_present_cost; }

// The pointer itself is kept, so the clock must outlive its use here. Null goes back to the normal
// choice of clock.
void gl_renderer_test_interp_clock(const PsxHostClock* clock) { s_interp_clock = clock; }

int psx_mod_set_frame_interpolation_blend(u32 blend) {
    static const char* const k_names[] = {"linear crossfade", "motion-adaptive clarity",
                                          "hold (render passes supply in-between frames)"};
    // Checked before anything is stored, which also keeps the index into the three names in range.
    // A rejected value leaves the current blend as it was.
    if (blend > 2) {
        psx_log_error("mod rejected invalid frame-interpolation blend %u", blend);
        return 0;
    }
    g_frame_interpolation_blend = static_cast<int>(blend);
    gl_renderer_set_interpolation_blend(g_frame_interpolation_blend);
    psx_log_info("frame-interpolation blend = %s", k_names[blend]);
    return 1;
}
