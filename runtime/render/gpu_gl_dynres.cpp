// Live internal-scale switching of the GL renderer: the step between two frames that changes
// the scale of the high-resolution surface without losing what is on screen, its entry points
// (dynamic resolution's steps, the live resolution setting) and its statistics.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "runtime/common/env.h"
#include "runtime/enhance/dynres_control.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/gpu/gpu.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/render_thread.h"

i32 s_dyn_pending = 0;

namespace {

constexpr int kDynW = 1024, kDynH = 512;
constexpr u64 kDynMiB = 1ull << 20;

GLuint s_dyn_tl_tex = 0, s_dyn_tl_fbo = 0;
GLuint s_dyn_tl_prog = 0, s_dyn_seed_prog = 0, s_dyn_rs_prog = 0;
i32 s_dyn_timing = -1;
GlDynresStats s_dyn_stats{};
// The surface of the level just left, kept while dynamic resolution is on so that stepping back
// to it allocates nothing (a driver zero-fills a new surface, which costs more than the whole
// rest of a switch). One surface at most, never above the ceiling and within the VRAM budget
// together with the surface in use: no more memory than a switch holds anyway while both the
// old and the new surface exist.
struct DynSpare {
    GLuint tex = 0, rb = 0, fbo = 0;
    int scale = 0;
};
DynSpare s_dyn_spare;
std::atomic<u8> s_dyn_stats_lock{0};
GLint s_dyn_tl_uHr = -1, s_dyn_tl_uS = -1, s_dyn_seed_uSrc = -1, s_dyn_seed_uS = -1;
GLint s_dyn_rs_uSrc = -1, s_dyn_rs_uOld = -1, s_dyn_rs_uNew = -1, s_dyn_rs_uOff = -1, s_dyn_rs_uSrcOff = -1;

const char* const kDynVs = R"(#version 330 core
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
// The top-left sub-pixel of each native pixel.
const char* const kDynNativeFs = R"(#version 330 core
uniform sampler2D u_hr;
uniform int u_s;
out vec4 o_color;
void main() { o_color = texelFetch(u_hr, ivec2(gl_FragCoord.xy) * u_s, 0); }
)";
const char* const kDynSeedFs = R"(#version 330 core
uniform sampler2D u_src;
uniform int u_s;
out vec4 o_color;
void main() { o_color = texelFetch(u_src, ivec2(gl_FragCoord.xy) / u_s, 0); }
)";
// Each native pixel's sub-pixels map proportionally onto its old sub-pixels.
const char* const kDynRescaleFs = R"(#version 330 core
uniform sampler2D u_src;
uniform int u_old, u_new;
uniform ivec2 u_off, u_src_off;
out vec4 o_color;
void main() {
    ivec2 d = ivec2(gl_FragCoord.xy) - u_off;
    ivec2 b = d / u_new;
    ivec2 r = d - b * u_new;
    o_color = texelFetch(u_src, u_src_off + b * u_old + (r * u_old) / u_new, 0);
}
)";

struct DynRect {
    int x, y, w, h;
};

// The emulation thread while the render thread owns the context.
bool dyn_emu_side() { return s_rth_on && !rt_on_render_thread() && !rt_held(); }

void dyn_stats_lock() {
    while (s_dyn_stats_lock.exchange(1, std::memory_order_acquire)) {
    }
}
void dyn_stats_unlock() { s_dyn_stats_lock.store(0, std::memory_order_release); }

void dyn_count(u64 GlDynresStats::* field) {
    dyn_stats_lock();
    ++(s_dyn_stats.*field);
    dyn_stats_unlock();
}

bool dyn_timing_on() {
    if (s_dyn_timing < 0) {
        const char* v = psx_env_str("PSX_DYNRES_TIMING");
        s_dyn_timing = v && *v && v[0] != '0' ? 1 : 0;
    }
    return s_dyn_timing == 1;
}

double dyn_ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

GLuint dyn_build(const char* fs) { return build_program(kDynVs, fs); }

void dyn_delete_tex(GLuint* t) {
    if (*t) p_glDeleteTextures(1, t);
    *t = 0;
}
void dyn_delete_fbo(GLuint* f) {
    if (*f) p_glDeleteFramebuffers(1, f);
    *f = 0;
}
void dyn_delete_rb(GLuint* r) {
    if (*r) p_glDeleteRenderbuffers(1, r);
    *r = 0;
}

void dyn_spare_free() {
    dyn_delete_fbo(&s_dyn_spare.fbo);
    dyn_delete_tex(&s_dyn_spare.tex);
    dyn_delete_rb(&s_dyn_spare.rb);
    s_dyn_spare.scale = 0;
}

u64 dyn_surface_bytes(int scale) { return static_cast<u64>(scale) * scale * 4 * kDynMiB; }

// Keeps the surface being replaced as the spare when it may be wanted again, else deletes it.
void dyn_park_or_delete(GLuint tex, GLuint rb, GLuint fbo, int alloc_scale, int next_scale) {
    const bool keep = s_dyn_on && alloc_scale >= 1 && alloc_scale <= s_alloc_scale && alloc_scale != next_scale &&
                      (s_vram_budget == 0 ||
                       dyn_surface_bytes(alloc_scale) + dyn_surface_bytes(next_scale) <= s_vram_budget);
    dyn_spare_free();
    if (keep) {
        s_dyn_spare = DynSpare{tex, rb, fbo, alloc_scale};
        return;
    }
    dyn_delete_fbo(&fbo);
    dyn_delete_tex(&tex);
    dyn_delete_rb(&rb);
}

// The spare when it is at the scale wanted, its depth and stencil cleared as a new surface's
// are. Any other spare is freed first, so that no more than two surfaces ever exist.
bool dyn_take_spare(int scale, GLuint* tex, GLuint* rb, GLuint* fbo) {
    if (s_dyn_spare.fbo == 0 || s_dyn_spare.scale != scale || hr_surface_refused(scale)) {
        dyn_spare_free();
        return false;
    }
    *tex = s_dyn_spare.tex;
    *rb = s_dyn_spare.rb;
    *fbo = s_dyn_spare.fbo;
    s_dyn_spare = DynSpare{};
    p_glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    p_glDisable(GL_SCISSOR_TEST);
    p_glStencilMask(0xFF);
    p_glClearStencil(0);
    p_glClearDepth(1.0);
    p_glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

DynRect dyn_clip(DynRect r) {
    const int x0 = std::clamp(r.x, 0, kDynW), y0 = std::clamp(r.y, 0, kDynH);
    const int x1 = std::clamp(r.x + r.w, 0, kDynW), y1 = std::clamp(r.y + r.h, 0, kDynH);
    return DynRect{x0, y0, x1 - x0, y1 - y0};
}

bool dyn_inside(const DynRect& a, const DynRect& outer) {
    return a.x >= outer.x && a.y >= outer.y && a.x + a.w <= outer.x + outer.w && a.y + a.h <= outer.y + outer.h;
}

// The parts of VRAM outside the given rectangles, as rows of bands: at most 5 bands of at most
// 3 pieces for two rectangles.
int dyn_outside(const DynRect* rects, int n, DynRect out[16]) {
    int ys[6] = {0, kDynH};
    int ny = 2;
    for (int i = 0; i < n; ++i) {
        ys[ny++] = rects[i].y;
        ys[ny++] = rects[i].y + rects[i].h;
    }
    std::sort(ys, ys + ny);
    int count = 0;
    for (int b = 0; b + 1 < ny; ++b) {
        const int y0 = ys[b], y1 = ys[b + 1];
        if (y1 <= y0) continue;
        DynRect cover[2];
        int nc = 0;
        for (int i = 0; i < n; ++i)
            if (rects[i].w > 0 && rects[i].y <= y0 && rects[i].y + rects[i].h >= y1) cover[nc++] = rects[i];
        if (nc == 2 && cover[1].x < cover[0].x) std::swap(cover[0], cover[1]);
        int x = 0;
        for (int i = 0; i < nc; ++i) {
            if (cover[i].x > x) out[count++] = DynRect{x, y0, cover[i].x - x, y1 - y0};
            x = std::max(x, cover[i].x + cover[i].w);
        }
        if (x < kDynW) out[count++] = DynRect{x, y0, kDynW - x, y1 - y0};
    }
    return count;
}

// The displayed rectangle and the drawing area, the two places that keep full quality.
int dyn_preserved_rects(DynRect out[2]) {
    int disabled = 1, dx = 0, dy = 0, dw = 0, dh = 0;
    if (rt_on_render_thread()) {
        if (s_dyn_rth_disp_valid) {
            disabled = s_dyn_rth_disp[0];
            dx = s_dyn_rth_disp[1];
            dy = s_dyn_rth_disp[2];
            dw = s_dyn_rth_disp[3];
            dh = s_dyn_rth_disp[4];
        }
    } else {
        GpuDisplayInfo d{};
        gpu_get_display_info(&d);
        disabled = d.disabled;
        dx = d.display_x;
        dy = d.display_y;
        dw = d.width;
        dh = d.height;
    }
    int n = 0;
    DynRect display{};
    const bool have_display = !disabled && dw > 0 && dh > 0;
    if (have_display) {
        display = dyn_clip(DynRect{dx, dy, dw, dh});
        if (display.w > 0 && display.h > 0) out[n++] = display;
    }
    const int aw = s_area_x2 - s_area_x1 + 1, ah = s_area_y2 - s_area_y1 + 1;
    if (aw > 0 && ah > 0) {
        const DynRect area = dyn_clip(DynRect{s_area_x1, s_area_y1, aw, ah});
        if (area.w > 0 && area.h > 0 && !(n > 0 && dyn_inside(area, display))) out[n++] = area;
    }
    return n;
}

void dyn_blit(GLuint src_fbo, int sx, int sy, int sw, int sh, GLuint dst_fbo, int dx, int dy) {
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src_fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst_fbo);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBlitFramebuffer(sx, sy, sx + sw, sy + sh, dx, dy, dx + sw, dy + sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void dyn_blit_scaled(GLuint src_fbo, int sx, int sy, int sw, int sh, GLuint dst_fbo, int dx, int dy, int dw, int dh) {
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src_fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst_fbo);
    p_glDisable(GL_SCISSOR_TEST);
    p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    p_glBlitFramebuffer(sx, sy, sx + sw, sy + sh, dx, dy, dx + dw, dy + dh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

// The framebuffer that reads a texture the switch copies from (the scratch, the native copy or
// a widescreen surface), 0 for any other.
GLuint source_fbo_of(GLuint tex) {
    if (tex == 0) return 0;
    if (tex == s_scratch_tex) return s_scratch_fbo;
    if (tex == s_dyn_tl_tex) return s_dyn_tl_fbo;
    for (int k = 0; k < 4; ++k)
        if (tex == s_wide_tex[k]) return s_wide_fbo[k];
    return 0;
}

void dyn_set_shift(float shift) {
    const std::pair<GLuint, GLint> progs[] = {{s_geo_prog, s_geo_uShift}, {s_tex_prog, s_tex_uShift},
                                              {s_blit_prog, s_uBlitShift}};
    for (const auto& [prog, loc] : progs) {
        if (!prog || loc < 0) continue;
        p_glUseProgram(prog);
        p_glUniform1f(loc, shift);
    }
    p_glUseProgram(0);
}

// A widescreen surface rescaled in place, through the scratch texture, in bands of 64 rows:
// from the top when the scale shrinks and from the bottom when it grows, so that no source row
// is overwritten before it is read.
bool dyn_wide_in_place(int k, int old_scale, int target, int y0, int y1) {
    const int band = 64;
    if (!stage_tex_grow(s_scratch_tex, &s_scratch_w, &s_scratch_h, g_wide_w * old_scale, band * old_scale,
                        "copy/stencil scratch", &s_scratch_refused_logged))
        return false;
    const int bands = (y1 - y0 + band - 1) / band;
    for (int i = 0; i < bands; ++i) {
        const int j = target < old_scale ? i : bands - 1 - i;
        const int y = y0 + j * band, h = std::min(band, y1 - y);
        dyn_blit(s_wide_fbo[k], 0, y * old_scale, g_wide_w * old_scale, h * old_scale, s_scratch_fbo, 0, 0);
        dyn_rescale_rect(s_scratch_tex, 0, 0, old_scale, s_wide_fbo[k], 0, y, g_wide_w, h, target);
    }
    return true;
}

// Carries each widescreen surface over to the target scale.
void dyn_carry_wide(int old_scale, int target, u64* reallocs) {
    if (g_wide_w <= 0) return;
    for (int k = 0; k < 4; ++k) {
        if (!s_wide_fbo[k]) continue;
        int y0 = 0, y1 = kDynH;
        if (s_dyn_wide_y1[k] > s_dyn_wide_y0[k]) {
            y0 = std::clamp(s_dyn_wide_y0[k], 0, kDynH);
            y1 = std::clamp(s_dyn_wide_y1[k], y0, kDynH);
        }
        GLuint tex = 0, rb = 0, fbo = 0;
        if (wide_alloc_surface(target, &tex, &rb, &fbo)) {
            if (y1 > y0) dyn_rescale_rect(s_wide_tex[k], 0, y0 * old_scale, old_scale, fbo, 0, y0, g_wide_w, y1 - y0, target);
            if (g_wide_cur == s_wide_fbo[k]) g_wide_cur = fbo;
            dyn_delete_fbo(&s_wide_fbo[k]);
            dyn_delete_tex(&s_wide_tex[k]);
            dyn_delete_rb(&s_wide_rb[k]);
            s_wide_fbo[k] = fbo;
            s_wide_tex[k] = tex;
            s_wide_rb[k] = rb;
            s_wide_as[k] = target;
            ++*reallocs;
        } else if (s_wide_as[k] < target || !(y1 > y0 && dyn_wide_in_place(k, old_scale, target, y0, y1))) {
            // Recreated on demand at the new scale.
            if (g_wide_cur == s_wide_fbo[k]) g_wide_cur = 0;
            dyn_delete_fbo(&s_wide_fbo[k]);
            dyn_delete_tex(&s_wide_tex[k]);
            dyn_delete_rb(&s_wide_rb[k]);
            s_wide_base[k] = -1;
            s_wide_as[k] = 0;
            s_wst_x0[k] = s_wst_x1[k] = s_wst_y0[k] = s_wst_y1[k] = 0;
            continue;
        }
        wst_add(k, 0, 0, g_wide_w, kDynH);
    }
}

}  // namespace

void dyn_pass_begin(GLuint program, GLuint framebuffer, int x, int y, int width, int height, GLuint texture) {
    p_glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    p_glViewport(x, y, width, height);
    p_glDisable(GL_SCISSOR_TEST);
    p_glDisable(GL_BLEND);
    p_glDisable(GL_STENCIL_TEST);
    p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    p_glUseProgram(program);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, texture);
    p_glBindVertexArray(s_empty_vao);
}

void dyn_rescale_rect(GLuint source, int source_x, int source_y, int old_scale, GLuint target, int x, int y, int width,
                      int height, int new_scale) {
    if (width <= 0 || height <= 0) return;
    if (new_scale % old_scale == 0 && source_fbo_of(source)) {
        // A whole multiple: each old sub-pixel becomes a block, which a nearest blit gives
        // exactly and a software rasterizer copies much faster than it runs the program.
        dyn_blit_scaled(source_fbo_of(source), source_x, source_y, width * old_scale, height * old_scale, target,
                        x * new_scale, y * new_scale, width * new_scale, height * new_scale);
        return;
    }
    dyn_pass_begin(s_dyn_rs_prog, target, x * new_scale, y * new_scale, width * new_scale, height * new_scale, source);
    p_glUniform1i(s_dyn_rs_uSrc, 0);
    p_glUniform1i(s_dyn_rs_uOld, old_scale);
    p_glUniform1i(s_dyn_rs_uNew, new_scale);
    p_glUniform2i(s_dyn_rs_uOff, x * new_scale, y * new_scale);
    p_glUniform2i(s_dyn_rs_uSrcOff, source_x, source_y);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
}

int dyn_resources() {
    if (!s_ctx) return 0;
    auto build = [](GLuint* prog, const char* fs) {
        if (!*prog) *prog = dyn_build(fs);
        return *prog != 0;
    };
    if (!build(&s_dyn_tl_prog, kDynNativeFs) || !build(&s_dyn_seed_prog, kDynSeedFs) ||
        !build(&s_dyn_rs_prog, kDynRescaleFs))
        return 0;
    s_dyn_tl_uHr = p_glGetUniformLocation(s_dyn_tl_prog, "u_hr");
    s_dyn_tl_uS = p_glGetUniformLocation(s_dyn_tl_prog, "u_s");
    s_dyn_seed_uSrc = p_glGetUniformLocation(s_dyn_seed_prog, "u_src");
    s_dyn_seed_uS = p_glGetUniformLocation(s_dyn_seed_prog, "u_s");
    s_dyn_rs_uSrc = p_glGetUniformLocation(s_dyn_rs_prog, "u_src");
    s_dyn_rs_uOld = p_glGetUniformLocation(s_dyn_rs_prog, "u_old");
    s_dyn_rs_uNew = p_glGetUniformLocation(s_dyn_rs_prog, "u_new");
    s_dyn_rs_uOff = p_glGetUniformLocation(s_dyn_rs_prog, "u_off");
    s_dyn_rs_uSrcOff = p_glGetUniformLocation(s_dyn_rs_prog, "u_src_off");
    if (s_dyn_tl_fbo) return 1;
    p_glGenTextures(1, &s_dyn_tl_tex);
    p_glBindTexture(GL_TEXTURE_2D, s_dyn_tl_tex);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kDynW, kDynH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    gl_texture_params(s_dyn_tl_tex);
    if (!make_fbo(&s_dyn_tl_fbo, s_dyn_tl_tex, 0)) {
        dyn_delete_fbo(&s_dyn_tl_fbo);
        dyn_delete_tex(&s_dyn_tl_tex);
        return 0;
    }
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_dyn_tl_fbo);
    p_glDisable(GL_SCISSOR_TEST);
    p_glClearColor(0, 0, 0, 0);
    p_glClear(GL_COLOR_BUFFER_BIT);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return 1;
}

void dyn_forget_context() {
    s_dyn_spare = DynSpare{};  // the context took it with it
    s_dyn_tl_tex = s_dyn_tl_fbo = 0;
    s_dyn_tl_prog = s_dyn_seed_prog = s_dyn_rs_prog = 0;
    s_dyn_pending = 0;
}

int dyn_apply(int scale) {
    if (s_alloc_scale <= 0 || !s_raster_ok || !s_ctx || s_hiw) {
        dyn_count(&GlDynresStats::refused);
        return 0;
    }
    const int target = std::min(std::max(scale, 1), s_alloc_scale);
    const int old = s_hr_scale;
    if (target == old) return 1;
    if (s_pass_active) {
        // Applied after the next present, once the pass is over.
        dyn_count(&GlDynresStats::deferred);
        s_dyn_pending = target;
        return 0;
    }
    const bool timing = dyn_timing_on();
    using clock = std::chrono::steady_clock;
    auto phase_end = [timing] {
        if (timing) p_glFinish();
        return clock::now();
    };

    // Drain.
    const auto t0 = clock::now();
    gl_flush_batches(kSiteDiag);
    flush_pending_uploads();
    hiw_flush_pending_queue(kSiteDiag);
    if (s_pack_dirty.valid && !s_fg_drawing) pack_flush();
    const auto t1 = phase_end();

    // Native copy of all of VRAM.
    dyn_pass_begin(s_dyn_tl_prog, s_dyn_tl_fbo, 0, 0, kDynW, kDynH, s_hr_tex);
    p_glUniform1i(s_dyn_tl_uHr, 0);
    p_glUniform1i(s_dyn_tl_uS, old);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);

    // The rectangles that keep full quality, side by side in the scratch texture.
    DynRect rects[2];
    int nrects = dyn_preserved_rects(rects);
    int sx[2] = {0, 0};
    {
        int need_w = 0, need_h = 0, kept = 0;
        for (int i = 0; i < nrects; ++i) {
            const int w = need_w + rects[i].w * old, h = std::max(need_h, rects[i].h * old);
            if (s_gl_max_dim > 0 && (w > s_gl_max_dim || h > s_gl_max_dim)) break;
            sx[i] = need_w;
            need_w = w;
            need_h = h;
            kept = i + 1;
        }
        nrects = kept;
        if (nrects > 0 && !stage_tex_grow(s_scratch_tex, &s_scratch_w, &s_scratch_h, need_w, need_h,
                                          "copy/stencil scratch", &s_scratch_refused_logged))
            nrects = 0;
        for (int i = 0; i < nrects; ++i)
            dyn_blit(s_hr_fbo, rects[i].x * old, rects[i].y * old, rects[i].w * old, rects[i].h * old, s_scratch_fbo,
                     sx[i], 0);
    }
    const auto t2 = phase_end();

    // The surface at the target scale.
    u64 hr_reallocs = 0;
    GLuint tex = 0, rb = 0, fbo = 0;
    if (dyn_take_spare(target, &tex, &rb, &fbo) || hr_alloc_surface(target, &tex, &rb, &fbo)) {
        dyn_park_or_delete(s_hr_tex, s_hr_rb, s_hr_fbo, s_hr_alloc, target);
        s_hr_tex = tex;
        s_hr_rb = rb;
        s_hr_fbo = fbo;
        s_hr_alloc = target;
        hr_reallocs = 1;
    } else if (s_hr_alloc < target) {
        std::printf("halcyne: dynamic resolution %dx -> %dx refused (the surface could not be allocated)\n", old,
                    target);
        std::fflush(stdout);
        gl_reset_draw_state();
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        dyn_count(&GlDynresStats::refused);
        return 0;
    }

    // Reseed from the native copy, then the saved rectangles rescaled.
    // The seed maps each native pixel onto a target x target block: a nearest blit of the native
    // copy gives exactly that. It leaves out the saved rectangles, which are drawn back whole.
    DynRect seed[16];
    const int nseed = dyn_outside(rects, nrects, seed);
    for (int i = 0; i < nseed; ++i)
        dyn_blit_scaled(s_dyn_tl_fbo, seed[i].x, seed[i].y, seed[i].w, seed[i].h, s_hr_fbo, seed[i].x * target,
                        seed[i].y * target, seed[i].w * target, seed[i].h * target);
    const auto t3 = phase_end();
    for (int i = 0; i < nrects; ++i)
        dyn_rescale_rect(s_scratch_tex, sx[i], 0, old, s_hr_fbo, rects[i].x, rects[i].y, rects[i].w, rects[i].h,
                         target);
    const auto t4 = phase_end();

    u64 wide_reallocs = 0;
    dyn_carry_wide(old, target, &wide_reallocs);

    // The scratch texture back to the size the new scale needs.
    const int keep_w = std::min(kDynW * target, 2048), keep_h = std::min(kDynH * target, 2048);
    if (s_scratch_tex && (s_scratch_w > keep_w || s_scratch_h > keep_h)) {
        p_glBindTexture(GL_TEXTURE_2D, s_scratch_tex);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, keep_w, keep_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        p_glBindTexture(GL_TEXTURE_2D, 0);
        s_scratch_w = keep_w;
        s_scratch_h = keep_h;
    }
    gl_reset_draw_state();
    p_glBindVertexArray(0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const auto t5 = phase_end();

    // Commit: everything that follows the scale.
    s_out_scale = s_hr_scale = target;
    s_shift_hr = s_shift_hi = 0.5f / static_cast<float>(target) - 0.015625f;
    dyn_set_shift(s_shift_hr);
    s_stencil_valid = 0;
    s_stencil_stale = GlDirtyRect{0, 0, kDynW - 1, kDynH - 1, 1};
    if (s_mask_check) rebuild_mask_stencils();
    for (u64& w : s_present_dirty) w = ~0ull;
    // The pass backup and the generation images were made at the old scale.
    gl_pass_invalidate_backup();
    pass_gen_clear_all();
    const auto t6 = clock::now();

    dyn_stats_lock();
    ++s_dyn_stats.steps;
    s_dyn_stats.last_from = old;
    s_dyn_stats.last_to = target;
    s_dyn_stats.last_ms = dyn_ms(t0, t6);
    s_dyn_stats.prep_ms = dyn_ms(t0, t1);
    s_dyn_stats.seed_ms = dyn_ms(t1, t3);
    s_dyn_stats.rects_ms = dyn_ms(t3, t4);
    s_dyn_stats.wide_ms = dyn_ms(t4, t5);
    s_dyn_stats.rects_preserved = static_cast<u64>(nrects);
    s_dyn_stats.hr_reallocs += hr_reallocs;
    s_dyn_stats.wide_reallocs += wide_reallocs;
    dyn_stats_unlock();
    if (timing) {
        std::printf(
            "halcyne: dynamic resolution %dx -> %dx in %.2f ms (drain %.2f, 1x+rects %.2f, reseed %.2f, rects back "
            "%.2f, wide %.2f)\n",
            old, target, dyn_ms(t0, t6), dyn_ms(t0, t1), dyn_ms(t1, t2), dyn_ms(t2, t3), dyn_ms(t3, t4),
            dyn_ms(t4, t5));
        std::fflush(stdout);
    }
    return 1;
}

void dyn_after_present() {
    if (!s_dyn_pending || dyn_emu_side()) return;
    const int scale = s_dyn_pending;
    s_dyn_pending = 0;
    dyn_apply(scale);
}

void gl_renderer_set_dynamic_resolution(int enable) {
    if (dyn_emu_side()) rth_take_back("set_dynamic_resolution");
    s_dyn_on = enable ? 1 : 0;
    if (!s_ctx || !s_raster_ok) return;
    if (enable) {
        if (s_alloc_scale == 0 && !s_hiw && !s_cpu_auth_dual && s_hr_scale >= 2 && dyn_resources())
            s_alloc_scale = s_hr_scale;
    } else if (s_alloc_scale > 0) {
        s_dyn_pending = s_alloc_scale;  // back to full scale after the next present
        dyn_spare_free();
    }
}

int gl_renderer_dynamic_resolution_ceiling() { return s_dyn_on && s_raster_ok ? s_alloc_scale : 0; }

int gl_renderer_internal_scale_live_capable() { return s_ctx && s_raster_ok && !s_hiw && !s_cpu_auth_dual ? 1 : 0; }

int gl_renderer_set_internal_scale_live(int scale) {
    if (dyn_emu_side()) rth_take_back("set_internal_scale_live");
    if (!s_ctx || !s_raster_ok || s_hiw || s_cpu_auth_dual || s_pass_active) return 0;
    int fitted = scale < 2 ? 1 : std::min(scale, 32);
    while (fitted > 1 && ((s_gl_max_dim > 0 && kDynW * fitted > s_gl_max_dim) ||
                          (s_vram_budget > 0 && static_cast<u64>(fitted) * fitted * 4 * kDynMiB > s_vram_budget)))
        --fitted;
    if (s_alloc_scale == 0 && !dyn_resources()) return 0;
    const int previous = s_alloc_scale;
    s_alloc_scale = fitted;
    if (!dyn_apply(fitted) || s_hr_scale != fitted) {
        s_alloc_scale = previous;
        return 0;
    }
    if (s_dyn_spare.scale > fitted) dyn_spare_free();  // above the new ceiling: never wanted again
    s_dyn_pending = 0;
    s_req_scale = fitted;
    s_rthm_scale = fitted;
    return fitted;
}

namespace {

// The step as the emulation thread makes it while the render thread runs: recorded with the
// display of the moment (the render thread must not read live GPU registers). 1 when recorded
// or nothing to do, 0 when the caller must apply it directly, -1 when it already did.
int dyn_step_recorded(int scale) {
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    if (d.depth24) {
        rth_take_back("depth24");
        return 0;
    }
    if (scale == s_rthm_scale) return 1;
    const RtpDynStep p{scale, d.disabled ? 1 : 0, d.display_x, d.display_y, d.width, d.height};
    if (void* m = rt_cmd_begin(RTOP_DYN_STEP, 0, sizeof p)) {
        std::memcpy(m, &p, sizeof p);
        if (rt_cmd_commit()) {
            s_rthm_scale = scale;
            return 1;
        }
    }
    rth_take_back("dyn_step");
    return 0;
}

}  // namespace

int gl_renderer_step_internal_scale_now(int scale) {
    if (s_alloc_scale <= 0 || !s_raster_ok) return 0;
    const int target = std::min(std::max(scale, 1), s_alloc_scale);
    if (dyn_emu_side() && dyn_step_recorded(target)) return 1;
    s_dyn_pending = 0;
    dyn_apply(target);
    return s_hr_scale == target ? 1 : 0;
}

int gl_renderer_request_internal_scale(int scale) {
    if (s_alloc_scale <= 0 || !s_raster_ok) return 0;
    const int target = std::min(std::max(scale, 1), s_alloc_scale);
    if (dyn_emu_side() && dyn_step_recorded(target)) return 1;
    if (target == s_hr_scale) return 0;
    s_dyn_pending = target;
    return 1;
}

void gl_renderer_dynres_stats(GlDynresStats* out) {
    if (!out) return;
    dyn_stats_lock();
    *out = s_dyn_stats;
    dyn_stats_unlock();
    if (dyn_emu_side()) {
        out->level = s_rthm_scale;
        out->pending = 0;
    } else {
        out->level = s_hr_scale;
        out->pending = s_dyn_pending;
    }
    out->ceiling = gl_renderer_dynamic_resolution_ceiling();
    if (!s_raster_ok) out->level = out->ceiling = 0;
}
