// OpenGL back end: the native-wide surfaces. Every frame buffer the guest draws while a wide
// target is set also lands in a surface wider than the display (up to four, one per frame-buffer
// base, at the output scale): the 4:3 picture in the middle, the widened projection's geometry in
// the margins. The batches draw into it through wide_target_begin/end; the centre can instead be
// copied from the VRAM surface (the centre-mirror fast path); read-back and presentation take the
// picture from here.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/post_fx.h"
#include "runtime/render/render_thread.h"

// Mirrors guest drawing into four surface slots kept as parallel arrays, where a slot is in use
// while its framebuffer handle is non-zero. Configuration fixes the width and margin, setting a
// target finds or allocates the slot of a base, and each batch then draws between wide_batch_begin
// and wide_batch_end. Coordinates stay in unscaled VRAM or surface pixels until they reach GL,
// where they are multiplied by the scale. Work still pending is flushed before the target or view
// changes, because batches read that state when they are drawn. Drawn boxes collect the area whose
// mask stencil no longer matches the colours, and the rebuild functions consume them.
i32 g_wide_w = 0, g_wide_off = 0, g_wide_cur_base = 0;
GLuint g_wide_cur = 0;
i32 s_view_enabled = 0, s_view_shift = 0, s_view_pad_left = 0, s_view_pad_right = 0;
GLuint s_wide_fbo[4] = {}, s_wide_tex[4] = {}, s_wide_rb[4] = {};
// Scale each surface was allocated at. Reads and stencil rebuilds size the surface by this value,
// not by the current output scale.
i32 s_wide_as[4] = {};
// Box per slot awaiting a stencil rebuild, in unscaled surface pixels with exclusive x1 and y1. It
// is empty when x0 >= x1 or y0 >= y1.
i32 s_wst_x0[4] = {}, s_wst_x1[4] = {}, s_wst_y0[4] = {}, s_wst_y1[4] = {};
i32 s_dyn_wide_y0[4] = {}, s_dyn_wide_y1[4] = {};
// Values of s_ws_ablate: 1 skips wide batches and clears, 2 makes wide_batch_begin return 2, and 3
// leaves the framebuffer binding alone in wide_target_begin and wide_target_end. s_bd_gate holds
// the running batch's stretch mode from begin to end.
i32 s_wide_fast = 1, s_ws_ablate = 0, s_wide_refused_logged = 0, s_bd_gate = 0;
u64 s_cw_wide_cfgs = 0, s_cw_wide_sets = 0, s_cw_wide_clears = 0, s_cw_fbo_creates = 0;
double s_cw_wide_ms = 0.0;
u64 s_wst_rebuilds = 0, s_wst_px = 0, s_wst_deferred = 0, s_bdg_applied = 0, s_wide_triangle_recovery_count = 0;

namespace {

// Surface height in unscaled lines, the full height of VRAM, so a VRAM line keeps its number in
// the wide surface.
constexpr int kH = 512;

// The feedback program and its uniforms (0 / -1 until built).
GLuint s_fb_prog = 0;
GLint s_fb_uRect = -1, s_fb_uSize = -1, s_fb_uSrc = -1, s_fb_uDstScale = -1, s_fb_uSrcDelta = -1, s_fb_uMod = -1,
      s_fb_uRaw = -1, s_fb_uAccurate = -1;

int s_stencil_full = -1;  // PSX_GL_WIDE_STENCIL_FULL, read once

void wide_locs_reset();

// Site ids of the wide operations' flushes.
enum : int {
    kSiteWideConfigure = 40,
    kSiteWideView = 41,
    kSiteWideTarget = 42,
    kSiteWideClear = 43,
    kSiteWideMargins = 44,
    kSiteWideFeedback = 45,
    kSiteWideRead = 46,
    kSiteWideDump = 47,
};

// Clamped to 1 so that sizes, scissors and divisors built from the scale cannot become zero.
int out_scale() { return std::max(1, s_out_scale); }

// Times one wide operation into s_cw_wide_ms.
struct WideTimer {
    // Started on construction and added up in the destructor, so early returns from the timed
    // function are counted as well.
    u64 t0 = SDL_GetPerformanceCounter();
    ~WideTimer() {
        const u64 f = std::max<u64>(1, SDL_GetPerformanceFrequency());
        s_cw_wide_ms += static_cast<double>(SDL_GetPerformanceCounter() - t0) * 1000.0 / static_cast<double>(f);
    }
};

// An empty batch returns before the site is noted, so the notes cover real flushes only.
void flush_flat_site(int site) {
    if (s_fb_n <= 0) return;
    batch_site_note(1, site);
    flush_flat_batch_impl();
}
void flush_tex_site(int site) {
    if (s_tb_n <= 0) return;
    batch_site_note(0, site);
    flush_tex_batch_impl();
}

int slot_of_fbo(GLuint fbo) {
    // Free slots hold handle 0, so without this test a lookup of 0 would match the first free
    // slot.
    if (!fbo) return -1;
    for (int i = 0; i < 4; ++i)
        if (s_wide_fbo[i] == fbo) return i;
    return -1;
}

int slot_of_base(int base) {
    for (int i = 0; i < 4; ++i)
        if (s_wide_fbo[i] && s_wide_base[i] == base) return i;
    return -1;
}

// True when the middle of the surface can be copied from VRAM instead of drawn. The render thread
// reads its own s_rths_ values, while other callers ask the live widescreen state. An enabled view
// rules the copy out, as wide_blit_center places the picture without the view shift.
bool centre_mirror_condition() {
    const bool rt = rt_on_render_thread();
    const int viewport_w = rt ? s_rths_vp_w : gpu_ws_netplay_local_viewport_width();
    // A background composed across the whole width (tags, phase or flat backdrop) is drawn into
    // the centre too: a copy of the 4:3 picture would cover it.
    const int full = rt ? s_rths_bg_full : gpu_ws_background_requires_full_composite();
    return s_wide_fast && viewport_w <= 0 && !full && !s_view_enabled;
}

// Expands a 5-bit channel the way the current blend mode stores it: 31 becomes 248/255 with
// accurate blending and 1.0 without.
float chan5(int v) { return s_accurate_blend ? static_cast<float>(v * 8) / 255.0f : static_cast<float>(v) / 31.0f; }

// Builds the quad from gl_VertexID alone: vertices 0 to 3 give the corners (0,0), (1,0), (0,1) and
// (1,1) of u_rect. Dividing by u_size maps surface pixels to clip space, so x = 120 on a 480 wide
// surface lands at -0.5.
const char* kFeedbackVs = R"(#version 330 core
uniform vec4 u_rect;
uniform vec2 u_size;
void main() {
    vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vec2 p = mix(u_rect.xy, u_rect.zw, c);
    gl_Position = vec4(p / u_size * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Turns the fragment position back into unscaled pixels, adds the source offset, then rescales by
// the source's own factor, taken from its height (1024 rows give 2). Black with clear alpha counts
// as transparent and is dropped, while black with alpha set is drawn. Colours are cut to 5 bits
// before modulation, where a u_mod of about 128 leaves them unchanged.
const char* kFeedbackFs = R"(#version 330 core
uniform sampler2D u_src;
uniform float u_dst_scale;
uniform vec2 u_src_delta;
uniform vec3 u_mod;
uniform int u_raw;
uniform int u_accurate;
out vec4 o_col;
void main() {
    vec2 n = gl_FragCoord.xy / u_dst_scale + u_src_delta;
    float k = float(textureSize(u_src, 0).y) / 512.0;
    vec4 t = texelFetch(u_src, ivec2(floor(n * k)), 0);
    if (t.a < 0.5 && t.r == 0.0 && t.g == 0.0 && t.b == 0.0) discard;
    vec3 c5 = floor(floor(t.rgb * 255.0 + 0.5) / 8.0);
    vec3 c = u_accurate != 0 ? c5 * 8.0 / 255.0 : c5 / 31.0;
    if (u_raw == 0) c = clamp(c * (u_mod / 255.0 * 2.0), 0.0, 1.0);
    o_col = vec4(c, 1.0);
}
)";

// Built on first use with the context current. After a failed build the handle stays 0, so the
// caller skips its draw and the next call tries again.
bool feedback_program() {
    if (s_fb_prog) return true;
    s_fb_prog = build_program(kFeedbackVs, kFeedbackFs);
    if (!s_fb_prog) return false;
    auto loc = [](const char* n) { return p_glGetUniformLocation(s_fb_prog, n); };
    s_fb_uRect = loc("u_rect");
    s_fb_uSize = loc("u_size");
    s_fb_uSrc = loc("u_src");
    s_fb_uDstScale = loc("u_dst_scale");
    s_fb_uSrcDelta = loc("u_src_delta");
    s_fb_uMod = loc("u_mod");
    s_fb_uRaw = loc("u_raw");
    s_fb_uAccurate = loc("u_accurate");
    return true;
}

}  // namespace

// ---- Surfaces ----

int wide_alloc_surface(int k, GLuint* tex, GLuint* rb, GLuint* fbo) {
    *tex = *rb = *fbo = 0;
    // Counted before the attempt, so failed allocations are included.
    ++s_cw_fbo_creates;
    const int W = k * g_wide_w, H = k * kH;
    // Clears errors left by earlier calls. Otherwise the glGetError test below would blame them on
    // this allocation and throw away a good surface.
    gl_drain_errors();
    p_glGenTextures(1, tex);
    p_glBindTexture(GL_TEXTURE_2D, *tex);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    gl_texture_params(*tex);
    p_glGenRenderbuffers(1, rb);
    p_glBindRenderbuffer(GL_RENDERBUFFER, *rb);
    p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, W, H);
    p_glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // An error while reserving storage, such as running out of memory, stops here before a
    // framebuffer is built on it.
    const bool ok = p_glGetError() == GL_NO_ERROR && make_fbo(fbo, *tex, *rb);
    if (!ok) {
        if (*fbo) p_glDeleteFramebuffers(1, fbo);
        p_glDeleteTextures(1, tex);
        p_glDeleteRenderbuffers(1, rb);
        *tex = *rb = *fbo = 0;
        return 0;
    }
    // Fresh texture storage has undefined contents, so it is cleared at once. Scissor and stencil
    // mask both restrict glClear, hence they are opened first.
    p_glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    p_glDisable(GL_SCISSOR_TEST);
    p_glClearColor(0, 0, 0, 0);
    p_glStencilMask(0xFF);
    p_glClearStencil(0);
    p_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return 1;
}

// Queued draws may still aim at these surfaces, so they are flushed before the handles are
// deleted. Without a context only the bookkeeping is reset.
void wide_free_all() {
    if (s_ctx) hiw_flush_pending_queue(kSiteWideConfigure);
    for (int i = 0; i < 4; ++i) {
        if (s_ctx) {
            if (s_wide_fbo[i]) p_glDeleteFramebuffers(1, &s_wide_fbo[i]);
            if (s_wide_tex[i]) p_glDeleteTextures(1, &s_wide_tex[i]);
            if (s_wide_rb[i]) p_glDeleteRenderbuffers(1, &s_wide_rb[i]);
        }
        s_wide_fbo[i] = s_wide_tex[i] = s_wide_rb[i] = 0;
        // Unused slots get -1 because 0 is a valid frame-buffer base.
        s_wide_base[i] = -1;
        s_wide_as[i] = 0;
        s_wst_x0[i] = s_wst_x1[i] = s_wst_y0[i] = s_wst_y1[i] = 0;
    }
    g_wide_cur = 0;
}

// For a context that is already gone: handles are zeroed without GL calls, since their names mean
// nothing in the next context. The cached uniform locations must go too, because a new program may
// receive an old program's number and would then match a stale entry.
void wide_forget_context() {
    for (int i = 0; i < 4; ++i) {
        s_wide_fbo[i] = s_wide_tex[i] = s_wide_rb[i] = 0;
        s_wide_base[i] = -1;
        s_wide_as[i] = 0;
        s_wst_x0[i] = s_wst_x1[i] = s_wst_y0[i] = s_wst_y1[i] = 0;
    }
    g_wide_cur = 0;
    s_fb_prog = 0;
    s_wide_refused_logged = 0;
    wide_locs_reset();
}

// Returns the surface of a base, allocating it on first use, or 0 if wide output is off, the size
// exceeds the GPU limit, or no slot is free. Callers treat 0 as having no wide target.
GLuint wide_fbo_for(int base) {
    if (g_wide_w <= 0) return 0;
    const int found = slot_of_base(base);
    if (found >= 0) return s_wide_fbo[found];
    if (s_gl_max_dim > 0) {
        // Tested at the larger of the two scales, in 64 bits. A width of 700 at 4x needs
        // 2800x2048, which a limit of 2048 refuses.
        const int e = std::max({s_alloc_scale, s_out_scale, 1});
        if (static_cast<i64>(g_wide_w) * e > s_gl_max_dim || static_cast<i64>(kH) * e > s_gl_max_dim) {
            // Reported once; a change of width or a lost context arms the message again.
            if (!s_wide_refused_logged) {
                std::printf("halcyne: GL native-wide surface %dx%d at %dx exceeds the GPU limit %d; presenting 4:3\n",
                            g_wide_w * e, kH * e, e, s_gl_max_dim);
                std::fflush(stdout);
            }
            s_wide_refused_logged = 1;
            return 0;
        }
    }
    int k = 0;
    while (k < 4 && s_wide_fbo[k]) ++k;
    // Nothing is evicted, so a fifth base gets no surface until the slots are released.
    if (k == 4) return 0;
    if (!wide_alloc_surface(out_scale(), &s_wide_tex[k], &s_wide_rb[k], &s_wide_fbo[k])) return 0;
    s_wide_as[k] = out_scale();
    s_wide_base[k] = base;
    // A slot can be reused after a release, so the ranges of its former surface are emptied.
    s_dyn_wide_y0[k] = s_dyn_wide_y1[k] = 0;
    s_wst_x0[k] = s_wst_x1[k] = s_wst_y0[k] = s_wst_y1[k] = 0;
    return s_wide_fbo[k];
}

int wide_cur_slot() { return slot_of_fbo(g_wide_cur); }

namespace {

// Uniform locations a wide draw sets, per drawing program (looked up on first use).
struct WideLocs {
    GLuint prog;
    GLint xoff, xhalf, shift, xscale, xcenter, escale;
};
// Entries with prog 0 are free. A program that finds no free entry overwrites the first one, which
// costs the displaced program a new lookup.
WideLocs s_wide_locs[6] = {};

void wide_locs_reset() {
    for (WideLocs& l : s_wide_locs) l = WideLocs{};
}

// A uniform the program lacks yields location -1, which glUniform calls ignore, so one table
// serves programs with different uniform sets. The reference points into the table and is good
// until its entry is replaced.
const WideLocs& wide_locs(GLuint prog) {
    for (WideLocs& l : s_wide_locs)
        if (l.prog == prog) return l;
    WideLocs* slot = s_wide_locs;
    for (WideLocs& l : s_wide_locs)
        if (l.prog == 0) {
            slot = &l;
            break;
        }
    auto loc = [prog](const char* n) { return p_glGetUniformLocation(prog, n); };
    *slot = WideLocs{prog,           loc("u_xoff"),    loc("u_xhalf"), loc("u_shift"),
                     loc("u_xscale"), loc("u_xcenter"), loc("u_escale")};
    return *slot;
}

// x through the backdrop stretch of scale k about centre c.
float stretch_map(float x, float k, float c) {
    // A positive k scales the whole line about c. A negative k leaves the middle alone and
    // stretches only what lies beyond h on either side, by -k.
    if (k == 1.0f) return x;
    if (k > 0.0f) return (x - c) * k + c;
    // h is half the surface width divided by the stretch. With width 480, k = -1.5 and c = 160, h
    // is 160 and the right edge zone starts at 320, so x = 330 maps to 320 + 10 * 1.5 = 335.
    const float h = -(static_cast<float>(g_wide_w) * 0.5f) / k;
    if (x < c - h) return (c - h) + (x - (c - h)) * -k;
    if (x > c + h) return (c + h) + (x - (c + h)) * -k;
    return x;
}

}  // namespace

// Decides whether a batch goes to the wide target and prepares it. A result of 0 means there is
// nothing to draw now; otherwise the target and uniforms are set and wide_batch_end has to follow.
// With a queue pointer it draws nothing: it records the box, sets *queue to 1 and returns 0. The
// uniforms go to the program in use, so prog must already be current.
int wide_batch_begin(GLuint prog, int gate, float x_min, float x_max, float y_min, float y_max, int fast_ok,
                     int* queue) {
    if (queue) *queue = 0;
    if (!g_wide_cur || s_ws_ablate == 1) return 0;
    float k = 1.0f, c = 0.0f;
    // The stretch is computed (and counted) once: here for a direct draw, by the queue otherwise.
    if (!queue) wide_bd_scale(gate, &k, &c);
    // Offset from VRAM x to surface x. With margin 80, base 320 and no shift it is -240, so VRAM
    // column 320 lands on surface column 80.
    const int t = g_wide_off + s_view_shift - g_wide_cur_base;
    // A batch wholly inside the 4:3 picture is skipped, because wide_blit_center brings those
    // pixels over from VRAM.
    if (fast_ok && mirror_x_center_only(static_cast<int>(std::floor(x_min)), static_cast<int>(std::ceil(x_max))))
        return 0;
    if (queue) {
        // The drawn box takes the stretch without counting it.
        const u64 applied = s_bdg_applied;
        wide_bd_scale(gate, &k, &c);
        s_bdg_applied = applied;
    }
    // Records the touched area for a later stencil rebuild; batches drawn under the mask check
    // leave the box as it is.
    if (!s_mask_check) {
        const int idx = wide_cur_slot();
        if (idx >= 0) {
            const float a = stretch_map(x_min, k, c), b = stretch_map(x_max, k, c);
            // Padded by two pixels on each side, plus one on the far side because the end is
            // exclusive. With an offset of 0, columns 10 to 20 give a box from 8 to 23.
            wst_add(idx, t + static_cast<int>(std::floor(std::min(a, b))) - 2, static_cast<int>(std::floor(y_min)) - 2,
                    t + static_cast<int>(std::ceil(std::max(a, b))) + 3, static_cast<int>(std::ceil(y_max)) + 3);
        }
    }
    if (queue) {
        *queue = 1;
        return 0;
    }
    // Kept for wide_set_bd_scale, which has no gate parameter of its own.
    s_bd_gate = gate;
    gl_perf_mirror_begin();
    const WideLocs& l = wide_locs(prog);
    wide_target_begin(t, l.xoff, l.xhalf, l.shift);
    p_glUniform1f(l.xscale, k);
    p_glUniform1f(l.xcenter, c);
    // The console walk runs at the surface's scale (the window keeps VRAM at 1x).
    if (s_hiw) p_glUniform1i(l.escale, out_scale());
    // The target and uniforms are set up the same way for both results; 2 only tells the caller
    // that ablation mode 2 is on.
    return s_ws_ablate == 2 ? 2 : 1;
}

// Puts back the neutral stretch and the VRAM values of the uniforms. It needs the same program as
// the matching begin, still in use, or the wide settings would stay in that program for its next
// VRAM draw.
void wide_batch_end(GLuint prog) {
    const WideLocs& l = wide_locs(prog);
    p_glUniform1f(l.xscale, 1.0f);
    p_glUniform1f(l.xcenter, 0.0f);
    if (s_hiw) p_glUniform1i(l.escale, s_hr_scale);
    wide_target_end(l.xoff, l.xhalf, l.shift);
    s_bd_gate = 0;
    gl_perf_mirror_end();
}

// Variant for geometry already in surface pixels: there is no x offset, and the scissor spans the
// whole width, ignoring the view padding.
void wide_full_band_begin(GLuint prog) {
    const int s = out_scale();
    p_glBindFramebuffer(GL_FRAMEBUFFER, g_wide_cur);
    p_glViewport(0, 0, s * g_wide_w, s * kH);
    wide_band_scissor_x(0, g_wide_w);
    const WideLocs& l = wide_locs(prog);
    if (s_hiw) {
        p_glUniform1f(l.shift, s_shift_hi);
        p_glUniform1i(l.escale, out_scale());
    }
    p_glUniform1f(l.xoff, 0.0f);
    p_glUniform1f(l.xhalf, static_cast<float>(g_wide_w) * 0.5f);
}

void wide_full_band_end(GLuint prog) {
    const WideLocs& l = wide_locs(prog);
    if (s_hiw) {
        p_glUniform1f(l.shift, s_shift_hr);
        p_glUniform1i(l.escale, s_hr_scale);
    }
    p_glUniform1f(l.xoff, 0.0f);
    // Half of VRAM's 1024 columns, the horizontal half size for ordinary drawing.
    p_glUniform1f(l.xhalf, 512.0f);
    hr_begin();
}

// ---- Drawing a batch into the target ----

void wide_band_scissor_x(int x, int w) {
    const int s = out_scale();
    int first = s_area_y1, last = s_area_y2;
    if (s_pass_active) {
        first = std::max(first, s_pass_y);
        last = std::min(last, s_pass_y + s_pass_h - 1);
    }
    const int y0 = std::max(first, 0);
    // An area turned inside out gives zero rows. A negative height would make glScissor fail and
    // leave the previous rectangle in force.
    const int rows = std::max(0, std::min(last, kH - 1) + 1 - y0);
    p_glScissor(x * s, y0 * s, std::max(0, w) * s, rows * s);
    p_glEnable(GL_SCISSOR_TEST);
}

// Points drawing at the wide surface, with t as the x offset from VRAM to surface columns.
// Programs without a shift uniform pass -1 for shift_loc.
void wide_target_begin(int t, GLint xoff_loc, GLint xhalf_loc, GLint shift_loc) {
    const int s = out_scale();
    if (s_ws_ablate != 3) p_glBindFramebuffer(GL_FRAMEBUFFER, g_wide_cur);
    if (s_hiw && shift_loc >= 0) p_glUniform1f(shift_loc, s_shift_hi);
    p_glViewport(0, 0, s * g_wide_w, s * kH);
    // The padding columns of the current view are scissored away, so batches cannot draw there.
    wide_band_scissor_x(s_view_pad_left, g_wide_w - s_view_pad_left - s_view_pad_right);
    p_glUniform1f(xoff_loc, static_cast<float>(t));
    p_glUniform1f(xhalf_loc, static_cast<float>(g_wide_w) * 0.5f);
}

void wide_target_end(GLint xoff_loc, GLint xhalf_loc, GLint shift_loc) {
    if (s_hiw && shift_loc >= 0) p_glUniform1f(shift_loc, s_shift_hr);
    p_glUniform1f(xoff_loc, 0.0f);
    p_glUniform1f(xhalf_loc, 512.0f);
    // Mode 3 never bound the wide surface in wide_target_begin, so there is no target to switch
    // back from.
    if (s_ws_ablate != 3) hr_begin();
}

// Works out the backdrop stretch in VRAM coordinates. Mode 0 gives the identity, mode 2 a negative
// scale that stretch_map reads as edges only, and other modes a plain scale. It also bumps
// s_bdg_applied, so a caller that only wants the numbers has to restore that counter.
void wide_bd_scale(int mode, float* scale, float* centre) {
    *scale = 1.0f;
    *centre = 0.0f;
    // Width of the 4:3 picture between the margins. A percentage of 0 or less picks the stretch
    // that fills the surface: width 480 with margins of 80 gives 480 / 320 = 1.5.
    const int cw = g_wide_w - 2 * g_wide_off;
    if (mode == 0 || !g_ws_bd_stretch_on || g_wide_w <= 0 || cw <= 0) return;
    float k = g_ws_bd_stretch_pct <= 0 ? static_cast<float>(g_wide_w) / static_cast<float>(cw)
                                       : static_cast<float>(g_ws_bd_stretch_pct) / 100.0f;
    *centre = static_cast<float>(g_wide_cur_base) + static_cast<float>(cw) * 0.5f;
    if (mode == 2) {
        // For the edge stretch a percentage of its own takes precedence over the general one.
        if (g_ws_tex_edge_pct > 0) k = static_cast<float>(g_ws_tex_edge_pct) / 100.0f;
        k = -k;
        ++s_bdg_applied;
    } else if (k != 1.0f) {
        ++s_bdg_applied;
    }
    *scale = k;
}

// Sets the stretch for the batch now open. Outside a batch s_bd_gate is 0, so the uniforms become
// 1 and 0.
void wide_set_bd_scale(GLint scale_loc, GLint centre_loc) {
    float k = 1.0f, c = 0.0f;
    wide_bd_scale(s_bd_gate, &k, &c);
    p_glUniform1f(scale_loc, k);
    p_glUniform1f(centre_loc, c);
}

// Both ends are inclusive. With base 320 and a 320 wide picture, columns 320 to 639 pass and a
// batch reaching 640 does not.
int mirror_x_center_only(int x0, int x1) {
    const int cw = g_wide_w - 2 * g_wide_off;
    return centre_mirror_condition() && cw > 0 && g_wide_cur_base <= x0 && x1 < g_wide_cur_base + cw ? 1 : 0;
}

// Copies the 4:3 picture, over the full VRAM height, into the middle of the surface. It does
// nothing when the mirror condition fails, because then the batches have drawn the centre
// themselves and a copy would overwrite it.
void wide_blit_center(GLuint fbo, int base) {
    const int cw = g_wide_w - 2 * g_wide_off;
    if (!centre_mirror_condition() || g_wide_w <= 0 || cw <= 0 || !fbo) return;
    const int k = slot_of_fbo(fbo);
    // The copy replaces the colours of the whole centre, so that area joins the box for the next
    // stencil rebuild.
    if (k >= 0) wst_add(k, g_wide_off, 0, g_wide_off + cw, kH);
    const int s = out_scale(), S = std::max(1, s_hr_scale);
    // The bloom-source marks (stencil bit 1) travel with the colour while the window holds them.
    const GLbitfield bits = GL_COLOR_BUFFER_BIT | (s_bcls_on && s_hiw ? GL_STENCIL_BUFFER_BIT : 0);
    // VRAM columns [c0, c1) of a window tile into the centre, at full scale.
    auto from_tile = [&](const GlHiwTile& t, int c0, int c1) {
        // Tile columns count from the tile's own x0 and surface columns from the base plus the
        // margin. The filter has to be GL_NEAREST, since GL rejects a blit that includes stencil
        // with any other.
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
        p_glBlitFramebuffer((c0 - t.x0) * s, 0, (c1 - t.x0) * s, kH * s, (g_wide_off + c0 - base) * s, 0,
                            (g_wide_off + c1 - base) * s, kH * s, bits, GL_NEAREST);
    };
    // One tile covering the whole picture is the preferred source. It is asked for only if the
    // range does not run past column 1024; otherwise the copy is pieced together below.
    const GlHiwTile* t = s_hiw && s_raster_ok && base + cw <= 1024 ? hiw_ensure(base, base + cw) : nullptr;
    gl_perf_mirror_begin();
    // Blits are clipped by the scissor of the draw framebuffer, so a leftover rectangle would cut
    // the copy short.
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    if (t) {
        from_tile(*t, base, base + cw);
    } else {
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
        // Columns wrap at the VRAM edge: the part past 1024 comes from column 0 on.
        const int first = std::min(cw, 1024 - base);
        // With base 832 and 320 columns, the first blit takes 192 columns and the second takes the
        // other 128 from column 0.
        if (first > 0)
            p_glBlitFramebuffer(base * S, 0, (base + first) * S, kH * S, g_wide_off * s, 0, (g_wide_off + first) * s,
                                kH * s, bits, GL_NEAREST);
        if (first < cw)
            p_glBlitFramebuffer(0, 0, (cw - first) * S, kH * S, (g_wide_off + first) * s, 0, (g_wide_off + cw) * s,
                                kH * s, bits, GL_NEAREST);
        // What the tiles hold of it, at full scale over the scaled-up 1x copy.
        if (s_hiw)
            for (int i = 0; i < s_hiw_n; ++i) {
                const int c0 = std::max(base, s_hiw_t[i].x0), c1 = std::min(base + cw, s_hiw_t[i].x0 + s_hiw_t[i].w);
                if (c0 < c1) from_tile(s_hiw_t[i], c0, c1);
            }
    }
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl_perf_mirror_end();
}

// ---- Drawn boxes and the mask stencil ----

void wst_add(int k, int x0, int y0, int x1, int y1) {
    if (k < 0 || k > 3) return;
    // Clipped to the surface first, so a rectangle fully outside leaves the stored box unchanged.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, g_wide_w);
    y1 = std::min(y1, kH);
    if (x0 >= x1 || y0 >= y1) return;
    // An empty box is replaced, not merged. Its zero coordinates would otherwise pull the union
    // out to the top left corner.
    if (s_wst_x0[k] >= s_wst_x1[k] || s_wst_y0[k] >= s_wst_y1[k]) {
        s_wst_x0[k] = x0;
        s_wst_y0[k] = y0;
        s_wst_x1[k] = x1;
        s_wst_y1[k] = y1;
        return;
    }
    s_wst_x0[k] = std::min(s_wst_x0[k], x0);
    s_wst_y0[k] = std::min(s_wst_y0[k], y0);
    s_wst_x1[k] = std::max(s_wst_x1[k], x1);
    s_wst_y1[k] = std::max(s_wst_y1[k], y1);
}

// Rebuilds the stencil inside the slot's box and then empties it. With bit 0 of flags set, only
// the margins are rebuilt and the centre part stays in the box for a later call.
void wst_rebuild(int k, int flags) {
    if (k < 0 || k > 3 || !s_wide_fbo[k]) return;
    const int x0 = s_wst_x0[k], x1 = s_wst_x1[k], y0 = s_wst_y0[k], y1 = s_wst_y1[k];
    if (x0 >= x1 || y0 >= y1) return;
    const int s = std::max(1, s_wide_as[k]), W = g_wide_w * s, H = kH * s;
    // Takes unscaled columns and applies the surface's own scale; s_wst_px counts unscaled pixels.
    auto rebuild = [&](int a, int b) {
        rebuild_target_stencil_tiled(s_wide_fbo[k], W, H, a * s, y0 * s, (b - a) * s, (y1 - y0) * s);
        ++s_wst_rebuilds;
        s_wst_px += static_cast<u64>(b - a) * static_cast<u64>(y1 - y0);
    };
    const int R = g_wide_w - g_wide_off;
    auto empty = [&] { s_wst_x0[k] = s_wst_x1[k] = s_wst_y0[k] = s_wst_y1[k] = 0; };
    if (!(flags & 1) || g_wide_off <= 0 || g_wide_off >= R) {
        rebuild(x0, x1);
        empty();
        return;
    }
    // With width 480 and margin 80 the centre spans 80 to 400. A box from 40 to 420 rebuilds 40 to
    // 80 and 400 to 420, and keeps 80 to 400 with its rows unchanged.
    if (x0 < g_wide_off) rebuild(x0, std::min(x1, g_wide_off));
    if (x1 > R) rebuild(std::max(x0, R), x1);
    if (x1 > g_wide_off && x0 < R) {
        s_wst_x0[k] = std::max(x0, g_wide_off);
        s_wst_x1[k] = std::min(x1, R);
        ++s_wst_deferred;
    } else {
        empty();
    }
}

// Makes the next wide_stencil_full call read the environment again.
void wide_stencil_full_forget() { s_stencil_full = -1; }

int wide_stencil_full() {
    if (s_stencil_full < 0) {
        const char* v = psx_env_str("PSX_GL_WIDE_STENCIL_FULL");
        // Only a value starting with 1 switches it on; unset or other text means off.
        s_stencil_full = v && v[0] == '1' ? 1 : 0;
    }
    return s_stencil_full;
}

// Brings the current target's stencil up to date while the mask check is on, so the test sees what
// earlier batches drew. It leaves the work to wide_rebuild_stencils at scale 1, in full mode and
// while the centre is mirrored.
void wide_stencil_ready() {
    if (!g_wide_cur || !s_mask_check || s_out_scale <= 1) return;
    if (wide_stencil_full()) return;
    const int k = slot_of_fbo(g_wide_cur);
    if (k < 0 || s_wst_x0[k] >= s_wst_x1[k] || s_wst_y0[k] >= s_wst_y1[k]) return;
    if (centre_mirror_condition()) return;
    // Queued draws have already added their box but not yet their pixels. Rebuilding first would
    // empty the box and miss them.
    hiw_flush_pending_queue(kSiteStencil);
    wst_rebuild(k, 0);
}

// At output scale 1 whole surfaces are rebuilt and their boxes emptied; above that only the boxes
// are. Full mode first grows each box to the entire surface, and while the centre is mirrored its
// part is put off.
void wide_rebuild_stencils() {
    if (g_wide_w <= 0) return;
    if (s_out_scale <= 1) {
        for (int k = 0; k < 4; ++k) {
            if (!s_wide_fbo[k]) continue;
            const int s = std::max(1, s_wide_as[k]);
            rebuild_target_stencil(s_wide_fbo[k], g_wide_w * s, kH * s);
            s_wst_x0[k] = s_wst_x1[k] = s_wst_y0[k] = s_wst_y1[k] = 0;
        }
        return;
    }
    const int full = wide_stencil_full();
    const int flags = !full && centre_mirror_condition() ? 1 : 0;
    for (int k = 0; k < 4; ++k) {
        if (!s_wide_fbo[k]) continue;
        if (full) wst_add(k, 0, 0, g_wide_w, kH);
        wst_rebuild(k, flags);
    }
}

// ---- The table's operations ----

void glb_wide_configure(int w, int m) {
    if (!s_raster_ok) return;
    WideTimer timer;
    ++s_cw_wide_cfgs;
    if (s_fb_n > 0 && s_fb_mode == GL_LINES) flush_flat_site(kSiteWideConfigure);
    flush_tex_site(kSiteWideConfigure);
    hiw_flush_pending_queue(kSiteWideConfigure);
    if (w <= 0) {
        wide_free_all();
        g_wide_w = g_wide_off = 0;
        return;
    }
    // Surface size depends on the width alone, so a new margin with the same width keeps the
    // surfaces and their contents.
    if (w != g_wide_w) {
        wide_free_all();
        s_wide_refused_logged = 0;
    }
    g_wide_w = w;
    g_wide_off = m;
}

void glb_wide_set_view(int enabled, int shift, int left, int right) {
    // A disabled view is normalised to zeros, so disabling it repeatedly compares equal below
    // whatever else is passed.
    if (!enabled) shift = left = right = 0;
    const int on = enabled ? 1 : 0;
    // An unchanged view returns before the flushes, so repeated calls do not split batches.
    if (on == s_view_enabled && shift == s_view_shift && left == s_view_pad_left && right == s_view_pad_right) return;
    // Pending batches were meant for the old shift and padding, which they read only when drawn.
    flush_flat_site(kSiteWideView);
    flush_tex_site(kSiteWideView);
    s_view_enabled = on;
    s_view_shift = shift;
    s_view_pad_left = left;
    s_view_pad_right = right;
}

// Selects the surface for the draws that follow and returns the address of its slot's handle, or
// null if there is none. In that case g_wide_cur is 0 and wide_batch_begin turns batches away.
void* glb_wide_set_target(int base) {
    if (!s_raster_ok) {
        g_wide_cur = 0;
        return nullptr;
    }
    WideTimer timer;
    ++s_cw_wide_sets;
    // Flushed before g_wide_cur changes, so pending batches land in the target they were issued
    // for.
    flush_flat_site(kSiteWideTarget);
    flush_tex_site(kSiteWideTarget);
    g_wide_cur = wide_fbo_for(base);
    g_wide_cur_base = base;
    const int k = slot_of_fbo(g_wide_cur);
    return k >= 0 ? static_cast<void*>(&s_wide_fbo[k]) : nullptr;
}

// The flushes come first, as a cleared target would make the pending batches skip the wide
// surface.
void glb_wide_disable_target() {
    flush_flat_site(kSiteWideTarget);
    flush_tex_site(kSiteWideTarget);
    g_wide_cur = 0;
}

namespace {

// Shared by the full clear and the margin clear. Bit 0 of sides selects the left margin and bit 1
// the right. The base need not be the current target, and its surface is allocated if it does not
// exist yet.
void wide_clear_rows(int base, int y, int h, u16 c, int sides, bool margins) {
    if (!s_raster_ok || s_ws_ablate == 1) return;
    if (margins && g_wide_off <= 0) return;
    WideTimer timer;
    ++s_cw_wide_clears;
    if (margins) flush_flat_site(kSiteWideMargins);
    flush_tex_site(margins ? kSiteWideMargins : kSiteWideClear);
    hiw_flush_pending_queue(margins ? kSiteWideMargins : kSiteWideClear);
    const GLuint fbo = wide_fbo_for(base);
    if (!fbo) return;
    const int s = out_scale();
    // Computed in 64 bits so large arguments cannot overflow, then clipped to the surface. At
    // scale 2, y = -10 with h = 20 clears rows 0 to 20.
    const i64 y0 = std::max<i64>(0, static_cast<i64>(y) * s);
    const i64 y1 = std::min<i64>((static_cast<i64>(y) + h) * s, static_cast<i64>(kH) * s);
    if (y1 <= y0) return;
    const int rows = static_cast<int>(y1 - y0);
    gl_perf_mirror_begin();
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    p_glViewport(0, 0, s * g_wide_w, s * kH);
    p_glEnable(GL_SCISSOR_TEST);
    // Bit 15 goes to alpha and to the stencil together, so colour and mask already agree here and
    // no box has to be recorded. 0x8000 clears to black with both set.
    p_glClearColor(chan5(c & 31), chan5(c >> 5 & 31), chan5(c >> 10 & 31), (c & 0x8000) ? 1.0f : 0.0f);
    p_glClearStencil((c & 0x8000) ? 1 : 0);
    p_glStencilMask(0xFF);
    const int W = s * g_wide_w;
    if (!margins) {
        p_glScissor(0, static_cast<int>(y0), W, rows);
        p_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    } else if (2 * g_wide_off * s < W) {
        // Reached only if some columns remain between the margins; otherwise the two strips would
        // cover the whole surface.
        const int mw = g_wide_off * s;
        if (sides & 1) {
            p_glScissor(0, static_cast<int>(y0), mw, rows);
            p_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        }
        if (sides & 2) {
            p_glScissor(W - mw, static_cast<int>(y0), mw, rows);
            p_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        }
    }
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_perf_mirror_end();
}

// Brings the surface of `base` up to date for reading: pending work, the centre copy.
int wide_read_prepare(int base, int site, bool flat) {
    // Returns the slot, or -1 if the base has no surface; reading does not allocate one. The flat
    // batch is flushed only when the caller asks for it.
    if (!s_ctx || g_wide_w <= 0) return -1;
    const int k = slot_of_base(base);
    if (k < 0) return -1;
    if (flat) flush_flat_site(site);
    flush_tex_site(site);
    flush_pending_uploads();
    hiw_flush_pending_queue(site);
    // Comes after the flushes and uploads, because it copies from the VRAM surface those have just
    // updated.
    wide_blit_center(s_wide_fbo[k], base);
    p_glFinish();
    return k;
}

}  // namespace

void glb_wide_clear(int base, int y, int h, u16 c) { wide_clear_rows(base, y, h, c, 0, false); }

void glb_wide_clear_margins(int base, int y, int h, u16 c, int sides) { wide_clear_rows(base, y, h, c, sides, true); }

// Reads display lines at the surface's scale into dst and returns the number of pixels written, 0
// on failure. y and h are unscaled lines, and stride is in bytes.
int glb_render_wide_display(u32* dst, int stride, int base, int y, int h, int capacity) {
    if (!dst || stride < 0 || h <= 0) return 0;
    const int k = wide_read_prepare(base, kSiteWideRead, true);
    if (k < 0) return 0;
    const int s = std::max(1, s_wide_as[k]), W = s * g_wide_w;
    const i64 y0 = std::max<i64>(0, static_cast<i64>(y) * s);
    const i64 avail = static_cast<i64>(kH) * s - y0;
    const int rows = wide_rows_that_fit(W, stride, static_cast<int>(std::min<i64>(static_cast<i64>(h) * s, avail)),
                                        capacity);
    if (rows <= 0) return 0;
    // Read into a tightly packed buffer first, because the rows of dst may be further apart than
    // the image is wide.
    u32* tmp = new (std::nothrow) u32[static_cast<size_t>(W) * rows];
    if (!tmp) return 0;
    gl_read_source(s_wide_fbo[k]);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glReadPixels(0, static_cast<GLint>(y0), W, rows, GL_BGRA, GL_UNSIGNED_BYTE, tmp);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int r = 0; r < rows; ++r) {
        u32* o = reinterpret_cast<u32*>(reinterpret_cast<u8*>(dst) + static_cast<size_t>(r) * stride);
        const u32* p = tmp + static_cast<size_t>(r) * W;
        // Stored alpha carries the mask bit, so it is forced to opaque for display.
        for (int x = 0; x < W; ++x) o[x] = p[x] | 0xFF000000u;
    }
    delete[] tmp;
    return W * rows;
}

// Reads the surface from row 0 with alpha as stored. A limit of 0 or less means no cap, so dst
// then has to hold the full surface.
int glb_wide_dump_full(u32* dst, int limit, int* out_w, int* out_h, int base) {
    if (!dst) return 0;
    const int k = wide_read_prepare(base, kSiteWideDump, false);
    if (k < 0) return 0;
    const int s = std::max(1, s_wide_as[k]), W = s * g_wide_w;
    int H = s * kH;
    // The limit counts pixels and is cut to whole rows: 10000 pixels at a width of 960 give 10
    // rows.
    if (limit > 0 && static_cast<i64>(limit) < static_cast<i64>(W) * H) H = limit / W;
    if (H <= 0) return 0;
    gl_read_source(s_wide_fbo[k]);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glReadPixels(0, 0, W, H, GL_BGRA, GL_UNSIGNED_BYTE, dst);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (out_w) *out_w = W;
    if (out_h) *out_h = H;
    return W * H;
}

// Draws a rectangle of one base's surface into the current target, for a guest that reads back its
// other frame buffer. A negative mode writes without blending, and raw skips the colour
// modulation.
void glb_wide_feedback_rect(int src_base, int sx, int sy, int dx, int dy, int w, int h, int r, int g, int b, int raw,
                            int mode) {
    if (!s_raster_ok || !g_wide_cur || w <= 0 || h <= 0 || g_wide_w <= 0) return;
    flush_flat_site(kSiteWideFeedback);
    flush_tex_site(kSiteWideFeedback);
    hiw_flush_pending_queue(kSiteWideFeedback);
    const int src = slot_of_base(src_base);
    // Sampling a texture while rendering into it is undefined in GL, so source and target must be
    // different surfaces.
    if (src < 0 || s_wide_fbo[src] == g_wide_cur) return;
    if (!feedback_program()) return;
    // Same offset as in wide_batch_begin, with each side using its own base. At margin 80 and base
    // 320, dx = 330 becomes column 90.
    const int ddx = dx + g_wide_off + s_view_shift - g_wide_cur_base, ddy = dy;
    const int ssx = sx + g_wide_off + s_view_shift - src_base, ssy = sy;
    const int s = out_scale();
    p_glBindFramebuffer(GL_FRAMEBUFFER, g_wide_cur);
    p_glViewport(0, 0, s * g_wide_w, s * kH);
    wide_band_scissor_x(s_view_pad_left, g_wide_w - s_view_pad_left - s_view_pad_right);
    p_glDisable(GL_STENCIL_TEST);
    p_glUseProgram(s_fb_prog);
    // The core profile refuses to draw without a vertex array bound, even though the shader reads
    // no attributes.
    p_glBindVertexArray(s_empty_vao);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, s_wide_tex[src]);
    p_glUniform1i(s_fb_uSrc, 0);
    p_glUniform4f(s_fb_uRect, static_cast<float>(ddx), static_cast<float>(ddy), static_cast<float>(ddx + w),
                  static_cast<float>(ddy + h));
    p_glUniform2f(s_fb_uSize, static_cast<float>(g_wide_w), static_cast<float>(kH));
    p_glUniform1f(s_fb_uDstScale, static_cast<float>(s));
    // Added to the destination pixel in the shader, this gives the source pixel.
    p_glUniform2f(s_fb_uSrcDelta, static_cast<float>(ssx - ddx), static_cast<float>(ssy - ddy));
    p_glUniform3f(s_fb_uMod, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
    p_glUniform1i(s_fb_uRaw, raw ? 1 : 0);
    p_glUniform1i(s_fb_uAccurate, s_accurate_blend);
    if (mode < 0) {
        p_glDisable(GL_BLEND);
    } else {
        apply_psx_blend(mode & 3);
    }
    p_glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glDisable(GL_BLEND);
    // Resets whatever equation apply_psx_blend chose, so it does not carry over into later blended
    // draws.
    p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The draw wrote alpha 1 but no stencil, so the rectangle is queued for a rebuild.
    wst_add(slot_of_fbo(g_wide_cur), ddx, ddy, ddx + w, ddy + h);
}

// ---- Presentation ----

int gl_wide_present_slot(int base, int y, int h) {
    // Only looks up the slot and notes the shown lines; it neither flushes nor copies the centre.
    const int k = slot_of_base(base);
    if (!s_ctx || g_wide_w <= 0 || k < 0) return -1;
    // Under dynamic allocation a rescale carries only the lines shown so far.
    const int y0 = std::max(y, 0), y1 = std::min(y + h, kH);
    if (s_alloc_scale && y0 < y1) {
        // The first range replaces the empty one, and later ranges widen it.
        if (s_dyn_wide_y0[k] >= s_dyn_wide_y1[k]) {
            s_dyn_wide_y0[k] = y0;
            s_dyn_wide_y1[k] = y1;
        } else {
            s_dyn_wide_y0[k] = std::min(s_dyn_wide_y0[k], y0);
            s_dyn_wide_y1[k] = std::max(s_dyn_wide_y1[k], y1);
        }
    }
    return k;
}

// Tells the post effects where the centre's stencil and depth can be found while the centre is a
// plain copy. It does not apply when the window tiles are in use.
void wide_note_center_mask(int base, int y, int h) {
    const int span = g_wide_w - 2 * g_wide_off;
    if (s_hiw || !centre_mirror_condition() || span <= 0 || !s_hr_fbo || !s_hr_rb) return;
    // The centre shows the display's own columns of the scaled surface, which holds their
    // stencil marks and depth.
    float gw = 1024.0f, gh = static_cast<float>(kH);
    // When the surface is allocated larger than the scale in use, VRAM fills only part of it.
    // Allocated at 4 and used at 2, the extent becomes 2048 by 1024, so fractions of it still hit
    // the right texels.
    if (s_hr_scale > 0 && s_hr_scale < s_hr_alloc) {
        const float ratio = static_cast<float>(s_hr_alloc) / static_cast<float>(s_hr_scale);
        gw *= ratio;
        gh *= ratio;
    }
    const float w = static_cast<float>(g_wide_w);
    postfx_note_center(s_hr_fbo, s_hr_rb, s_hr_tex, gw, gh, base, y, span, h, static_cast<float>(g_wide_off) / w,
                       static_cast<float>(g_wide_off + span) / w);
}

// ---- Public switches ----

int gl_renderer_set_wide_fast(int on) {
    // centre_mirror_condition reads this switch on the render thread too, so that thread is
    // synchronised before it changes.
    gl_renderer_render_thread_sync("set_wide_fast");
    s_wide_fast = on ? 1 : 0;
    return s_wide_fast;
}
int gl_renderer_get_wide_fast() { return s_wide_fast; }

void gl_renderer_set_ws_ablate(int v) {
    gl_renderer_render_thread_sync("set_ws_ablate");
    // Values outside 0 to 3 turn ablation off.
    s_ws_ablate = v >= 0 && v < 4 ? v : 0;
}
int gl_renderer_get_ws_ablate() { return s_ws_ablate; }

// Narrows the aspect num:den when the surface it needs would exceed the GPU limit, where a is the
// width of the 4:3 picture. Returns 1 if the ratio was replaced and 0 if it fits or the arguments
// are unusable.
int gl_renderer_fit_wide_aspect(int a, int* num, int* den) {
    if (!s_raster_ok || s_gl_max_dim <= 0 || a <= 0 || !num || !den || *den <= 0 || *num <= 0) return 0;
    // Same scale as the limit test in wide_fbo_for.
    const int e = std::max({s_out_scale, s_alloc_scale, 1});
    // The widest surface allowed. (A limit below 512 x e leaves no surface at all, but the
    // narrowing still follows the width the limit allows.)
    const i64 M = std::max<i64>(1, s_gl_max_dim / e);
    const i64 n = *num, d = *den;
    i64 want = a;
    // Width for the aspect, with each margin rounded to the nearest column. For 16:9 and a = 320
    // the margin is 3876 / 72 = 53, so the width is 426. Aspects of 4:3 or narrower need just a.
    if (4 * d < 3 * n) want = a + 2 * ((4 * d + a * (3 * n - 4 * d)) / (8 * d));
    if (M >= want) return 0;
    // Aims one column below the limit, because rounding the margins can add one. With M = 400 and
    // a = 320 the ratio becomes 133:80, whose width rounds up from 399 to exactly 400.
    if (a < M - 1) {
        i64 p = 4 * (M - 1), q = 3 * static_cast<i64>(a);
        i64 x = p, y = q;
        // Euclid's algorithm leaves the greatest common divisor in x. With M = 401 and a = 320,
        // 1600:960 reduces by 320 to 5:3.
        while (y) {
            const i64 t = x % y;
            x = y;
            y = t;
        }
        *num = static_cast<int>(p / x);
        *den = static_cast<int>(q / x);
    } else {
        *num = 4;
        *den = 3;
    }
    return 1;
}

void gl_renderer_note_wide_triangle_recovery(int n) {
    // Counted in command order, against the target the render thread has then.
    if (rth_recording()) {
        rth_record_word(RTOP_NOTE_WIDE_TRIANGLE_RECOVERY, n);
        return;
    }
    // n is only a flag: a non-zero call adds one, whatever its size, and only while a wide target
    // is set.
    if (n && s_raster_ok && g_wide_cur) ++s_wide_triangle_recovery_count;
}
u64 gl_renderer_wide_triangle_recovery_count() {
    // Synchronised first so that notes recorded earlier are included in the count.
    gl_renderer_render_thread_sync("wide_triangle_recovery_count");
    return s_wide_triangle_recovery_count;
}

// Copies the state into a view for tests. Free slots report base -1, and boxes are stored as x0,
// y0, x1, y1 in unscaled pixels.
void gl_renderer_test_wide_state(GlWideView* o) {
    *o = GlWideView{};
    o->width = g_wide_w;
    o->margin = g_wide_off;
    o->cur_base = g_wide_cur_base;
    o->cur_slot = wide_cur_slot();
    o->view_enabled = s_view_enabled;
    o->refused_logged = s_wide_refused_logged;
    for (int i = 0; i < 4; ++i) {
        o->base[i] = s_wide_fbo[i] ? s_wide_base[i] : -1;
        o->alloc_scale[i] = s_wide_as[i];
        o->fbo[i] = s_wide_fbo[i];
        o->box[i][0] = s_wst_x0[i];
        o->box[i][1] = s_wst_y0[i];
        o->box[i][2] = s_wst_x1[i];
        o->box[i][3] = s_wst_y1[i];
    }
    o->configures = s_cw_wide_cfgs;
    o->sets = s_cw_wide_sets;
    o->clears = s_cw_wide_clears;
    o->creates = s_cw_fbo_creates;
    o->rebuilds = s_wst_rebuilds;
    o->deferred = s_wst_deferred;
    o->bd_applied = s_bdg_applied;
}
