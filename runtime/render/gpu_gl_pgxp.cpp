// OpenGL back end: what it does with the precision shadows of 3D triangles beyond placing their
// vertices. An optional depth buffer for opaque 3D triangles (cleared through the flat batch,
// tested in two passes), perspective-correct colour, seam expansion that grows depth-tested
// triangles by a fraction of a pixel so neighbours close at high resolution, a triangle log
// switched by a file, and triangles given in homogeneous coordinates, clipped before drawing.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/common/env.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"

// Holds the switches for precise 3D triangles and the arithmetic that turns their extra positions
// and depths into depth codes, grown outlines and clipped polygons. The setters store a mode and
// recompute one flag, which the GPU emulation reads through a hook to learn whether precise data
// is worth preparing. For depth, a triangle is first judged by pgxp_tri_depth_mode,
// depth_before_tri then clears the buffer if a clear is due, and depth_apply_ex and
// depth_restore_ex bracket the batch draw. Projected triangles are clipped, cut into a fan and
// sent down the ordinary textured path, with their exact values left in shared statics for the
// length of that call.
i32 s_pgxp_depth = 0, s_pgxp_cpersp = 0, s_pgxp_seam = 0, s_pgxp_render_wanted = 0;
float s_pgxp_depth_threshold = 4096.0f;
// Average depth of the last depth-tested triangle; depth_before_tri measures the jump to the next
// one from it.
float s_depth_last_avg = 0.0f;
u64 s_depth_tris = 0, s_depth_clears = 0, s_seam_tris = 0, s_depth_clear_reason[5] = {};
// Exact texture coordinates of the projected piece being drawn, meaningful while
// s_projected_uv_valid is set.
float s_projected_u[3] = {}, s_projected_v[3] = {};
i32 s_projected_uv_valid = 0;

namespace {

// A negative value means not read yet. The getters below clamp to zero or more, so a value once
// read is not mistaken for an unread one.
float s_depth_near = -1.0f, s_depth_tol = -1.0f, s_seam_px = -1.0f;

// Tuning values from the environment, read on first use; empty or unset gives the default.
float env_float(const char* name, float fallback) {
    const char* v = psx_env_str(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const float f = std::strtof(v, &end);
    // A number followed by other text is accepted for its leading part, so "12px" gives 12. Text
    // without a number leaves end at v and gives the fallback, as do "inf" and "nan".
    return end && end != v && std::isfinite(f) ? f : fallback;
}

float depth_near() {
    // A negative setting becomes 0, which lets a triangle at any positive depth take part in the
    // depth test.
    if (s_depth_near < 0.0f) s_depth_near = std::max(0.0f, env_float("PSX_PGXP_DEPTH_NEAR", 1024.0f));
    return s_depth_near;
}

float depth_tol() {
    // Held between 0 and 0.5, so a setting of 0.9 acts as 0.5.
    if (s_depth_tol < 0.0f) s_depth_tol = std::clamp(env_float("PSX_PGXP_DEPTH_TOL", 0.02f), 0.0f, 0.5f);
    return s_depth_tol;
}

float seam_px() {
    if (s_seam_px < 0.0f) s_seam_px = std::max(0.0f, env_float("PSX_PGXP_SEAM_PX", 1.0f));
    return s_seam_px;
}

// The triangle log: its path (read once) and the open file.
int s_log_read = 0;
// Stays empty when no log is wanted; pgxp_tri_log tests the first character.
char s_log_path[400] = {};
std::FILE* s_log = nullptr;

// Site ids of the depth-clear flushes.
enum : int { kSiteDepthClear = 50 };

}  // namespace

// One enabled feature is enough to make precise data wanted; extra lets a caller add a reason of
// its own. The result is 0 or 1, whatever the inputs hold.
int pgxp_wanted_now(int extra) {
    return (s_pgxp_depth || s_pgxp_cpersp || s_pgxp_seam > 0 || s_bcls_on || extra) ? 1 : 0;
}

// ---- Settings ----

int gl_renderer_set_pgxp_depth(int on) {
    // The sync comes before the first write, because the drawing code reads the same statics.
    gl_renderer_render_thread_sync("set_pgxp_depth");
    // Depths left from an earlier spell with the buffer on would reject new triangles, so a switch
    // in either direction requests a clear, counted under reason 0.
    s_depth_need_clear = 1;
    s_depth_need_reason = 0;
    s_pgxp_depth = on ? 1 : 0;
    // Until a triangle brings new depths, pgxp_tri_depth_mode answers 0.
    s_pz_valid = 0;
    s_pgxp_render_wanted = pgxp_wanted_now(0);
    return s_pgxp_render_wanted;
}
int gl_renderer_get_pgxp_depth() { return s_pgxp_depth; }

int gl_renderer_set_pgxp_color_perspective(int on) {
    gl_renderer_render_thread_sync("set_pgxp_color_perspective");
    s_pgxp_cpersp = on ? 1 : 0;
    s_pgxp_render_wanted = pgxp_wanted_now(0);
    return s_pgxp_render_wanted;
}
int gl_renderer_get_pgxp_color_perspective() { return s_pgxp_cpersp; }

int gl_renderer_set_pgxp_seam(int mode) {
    gl_renderer_render_thread_sync("set_pgxp_seam");
    // Mode 0 is off, 1 a width in output pixels, 2 half a native unit. Values outside are pulled
    // in, so 5 becomes 2.
    s_pgxp_seam = std::clamp(mode, 0, 2);
    s_pgxp_render_wanted = pgxp_wanted_now(0);
    return s_pgxp_render_wanted;
}
int gl_renderer_get_pgxp_seam() { return s_pgxp_seam; }

void gl_renderer_set_pgxp_depth_threshold(float threshold) {
    gl_renderer_render_thread_sync("set_pgxp_depth_threshold");
    // Zero or a negative threshold turns off the clears caused by a depth jump.
    s_pgxp_depth_threshold = threshold;
}
float gl_renderer_get_pgxp_depth_threshold() { return s_pgxp_depth_threshold; }

int gl_renderer_pgxp_render_wanted() { return s_pgxp_render_wanted; }

void gl_renderer_pgxp_render_stats(u64* tris, u64* clears, u64* seams) {
    gl_renderer_render_thread_sync("pgxp_render_stats");
    if (tris) *tris = s_depth_tris;
    if (clears) *clears = s_depth_clears;
    if (seams) *seams = s_seam_tris;
}

// Index 0 counts clears after a change of the setting, 3 those after a jump in depth, 4 those at a
// new frame. The frame count is also the return value, so out may be null.
u64 gl_renderer_pgxp_depth_clear_reasons(u64 out[5]) {
    gl_renderer_render_thread_sync("pgxp_depth_clear_reasons");
    if (out)
        for (int i = 0; i < 5; ++i) out[i] = s_depth_clear_reason[i];
    return s_depth_clear_reason[4];
}

// Puts the cached settings back to unread and closes the log, so the next use reads the
// environment again.
void gl_renderer_pgxp_reread_env_for_tests() {
    s_depth_near = s_depth_tol = s_seam_px = -1.0f;
    if (s_log) std::fclose(s_log);
    s_log = nullptr;
    s_log_read = 0;
}

// Reports the values in force after clamping, reading the environment first if that has not
// happened yet.
void gl_renderer_pgxp_tuning(float* near_limit, float* tolerance, float* seam) {
    if (near_limit) *near_limit = depth_near();
    if (tolerance) *tolerance = depth_tol();
    if (seam) *seam = seam_px();
}

// ---- Depth ----

int pgxp_tri_depth_mode(int semi) {
    // A semi value of 0 or more names a blend mode, and such triangles stay out of the depth
    // buffer. Both the precise positions and the depths must be valid.
    if (!s_pgxp_depth || semi >= 0 || !s_pc_valid || !s_pz_valid) return 0;
    // The nearest vertex decides. With the default limit of 1024, depths 900, 2000 and 3000 give
    // 0, while 1024, 2000 and 3000 give 1.
    return std::min({s_pz[0], s_pz[1], s_pz[2]}) >= depth_near() ? 1 : 0;
}

void depth_before_tri() {
    const float avg = (s_pz[0] + s_pz[1] + s_pz[2]) / 3.0f;
    // A jump away from the viewer starts a new layer; a jump towards it does not. With the default
    // 4096, going from an average of 1000 to 5200 clears, going from 5200 to 1000 keeps the
    // buffer.
    if (s_depth_used && s_pgxp_depth_threshold > 0.0f && avg - s_depth_last_avg >= s_pgxp_depth_threshold) {
        s_depth_need_clear = 1;
        s_depth_need_reason = 3;
    }
    // Updated for each triangle, so the threshold applies between neighbours in drawing order and
    // a slow drift does not add up to a clear.
    s_depth_last_avg = avg;
    if (s_depth_need_clear) {
        s_depth_need_clear = 0;
        // Triangles already queued belong to the old depths and must be drawn before the clear.
        // The quad below also overwrites the batch array from its start.
        gl_flush_batches(kSiteDepthClear);
        // Two triangles over the draw area and the native-wide margins, far depth, no colour.
        const float l = static_cast<float>(s_area_x1 - 1024), r = static_cast<float>(s_area_x2 + 1 + 1024);
        // The area's last line is inclusive, hence the added one: y2 = 239 puts the bottom edge at
        // 240.
        const float t = static_cast<float>(s_area_y1), b = static_cast<float>(s_area_y2 + 1);
        const GlFlatVertex quad[6] = {{l, t, 0, 0, 0, -1.0f}, {r, t, 0, 0, 0, -1.0f}, {l, b, 0, 0, 0, -1.0f},
                                      {r, t, 0, 0, 0, -1.0f}, {r, b, 0, 0, 0, -1.0f}, {l, b, 0, 0, 0, -1.0f}};
        s_fb_mode = GL_TRIANGLES;
        s_fb_semi = -1;
        s_fb_mask = s_mask_set;
        s_fb_gate = 0;
        // Mode 2 is the one depth_apply_ex turns into unconditional depth writes with colour
        // masked off.
        s_fb_depth = 2;
        s_fb_b3d = 0;
        std::copy(quad, quad + 6, s_fb);
        s_fb_n = 6;
        batch_site_note(1, kSiteDepthClear);
        flush_flat_batch_impl();
        ++s_depth_clears;
        // The clamp keeps the reason inside the five counters.
        ++s_depth_clear_reason[std::clamp(s_depth_need_reason, 0, 4)];
        // A line with C marks the clear between the logged triangles, so the log shows which
        // triangles shared one depth buffer.
        if (std::FILE* f = pgxp_tri_log()) std::fputs("C\n", f);
    }
    ++s_depth_tris;
    // From here on pgxp_note_frame_start has something to clear.
    s_depth_used = 1;
}

namespace {

// u_zbias of the drawing program in use (the textured programs differ in their locations).
void set_zbias(float v) {
    GLint prog = 0;
    p_glGetIntegerv(GL_CURRENT_PROGRAM, &prog);
    // A program without this uniform reports location -1, and GL ignores a write to that location.
    if (prog > 0) p_glUniform1f(p_glGetUniformLocation(static_cast<GLuint>(prog), "u_zbias"), v);
}

}  // namespace

// Sets the GL state for one batch: mode 1 tests against stored depths, mode 2 is the clear quad,
// and other modes change nothing. depth_restore_ex must follow with the same mode.
void depth_apply_ex(int mode, int textured) {
    (void)textured;
    if (mode == 1) {
        p_glEnable(GL_DEPTH_TEST);
        // Equal depth passes, so a later surface in the same plane still covers the earlier one,
        // as drawing order demands.
        p_glDepthFunc(GL_LEQUAL);
        // Colour is drawn without writing depth, so the triangles of one batch do not hide each
        // other; depth_restore_ex writes their depths afterwards.
        p_glDepthMask(GL_FALSE);
        set_zbias(depth_tol());
    } else if (mode == 2) {
        p_glEnable(GL_DEPTH_TEST);
        // GL writes depth only while the depth test is enabled, so the test is on with a
        // comparison that lets everything through.
        p_glDepthFunc(GL_ALWAYS);
        p_glDepthMask(GL_TRUE);
        // Stencil content must not hold back part of the clear.
        p_glDisable(GL_STENCIL_TEST);
        p_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    }
}

// Ends what depth_apply_ex began. In mode 1 it draws the same count vertices again, so the batch's
// program and vertex array must still be bound.
void depth_restore_ex(int mode, int textured, int count) {
    if (mode == 1) {
        // The depth-only pass: the batch's own depths, unbiased, nothing else touched.
        set_zbias(0.0f);
        if (textured) p_glUniform1i(s_tex_cur->semipass, 0);
        GLint stencil = 0, blend = 0;
        // The caller's stencil and blend switches are asked for, since they differ between batches
        // and are put back after the pass.
        p_glGetIntegerv(GL_STENCIL_TEST, &stencil);
        p_glGetIntegerv(GL_BLEND, &blend);
        p_glDisable(GL_STENCIL_TEST);
        p_glDisable(GL_BLEND);
        p_glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        p_glDepthMask(GL_TRUE);
        // The test is still on with less-or-equal, so where triangles overlap the nearest depth is
        // what remains.
        p_glDrawArrays(GL_TRIANGLES, 0, count);
        p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (stencil) p_glEnable(GL_STENCIL_TEST);
        if (blend) p_glEnable(GL_BLEND);
        p_glDepthMask(GL_TRUE);
        p_glDisable(GL_DEPTH_TEST);
    } else if (mode == 2) {
        p_glDepthMask(GL_TRUE);
        p_glDisable(GL_DEPTH_TEST);
        p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    } else {
        // Depth writes are left enabled on each branch; with them off, a later glClear of the
        // depth buffer would have no effect.
        p_glDepthMask(GL_TRUE);
        p_glDisable(GL_DEPTH_TEST);
    }
}

// Marks the buffer as stale at a frame boundary. The clear waits for the next depth-tested
// triangle, so a frame without one costs nothing.
void pgxp_note_frame_start() {
    if (!s_depth_used) return;
    s_depth_need_clear = 1;
    s_depth_need_reason = 4;
}

// ---- Depth codes ----

float flat_depth_code(float code, float z, int cp, int dither, int mask) {
    // Packs depth and flags into one float. Depths above 65535 travel as a negative float whose
    // low three mantissa bits are flags; smaller ones are added to the ordinary code in steps of
    // two.
    if (z > 65535.0f) {
        u32 bits;
        // Clearing the low bits lowers the value slightly; the added 2 keeps it above 65535. With
        // z = 70000, dither and mask set and cp clear, the result is -70002.0390625.
        const float zz = z + 2.0f;
        std::memcpy(&bits, &zz, 4);
        bits = 0x80000000u | (bits & ~7u) | (dither ? 4u : 0u) | (cp ? 2u : 0u) | (mask ? 1u : 0u);
        float out;
        std::memcpy(&out, &bits, 4);
        return out;
    }
    if (z <= 0.0f) return code;
    // The parity of the code survives because an even number is added. Code 1 with z = 1000.4 and
    // cp = 1 gives 1 + 2 * (1000 + 65536) = 133073, which a float holds exactly.
    return code + 2.0f * (std::floor(z + 0.5f) + 65536.0f * static_cast<float>(cp));
}

// Same idea for textured vertices with the signs the other way round: large depths are positive,
// small ones negative, and 1 means no depth. With cp set, z = 1000 gives -66536 and z = 70000
// gives 70002.015625.
float tex_depth_code(float z, int cp) {
    if (z > 65535.0f) {
        u32 bits;
        const float zz = z + 2.0f;
        std::memcpy(&bits, &zz, 4);
        bits = (bits & ~7u) | (cp ? 2u : 0u);
        float out;
        std::memcpy(&out, &bits, 4);
        return out;
    }
    if (z <= 0.0f) return 1.0f;
    return -(z + 65536.0f * static_cast<float>(cp));
}

// ---- Seams ----

float pgxp_seam_width() {
    // At native scale nothing is grown. In mode 1 the width is a share of an output pixel turned
    // into native units, so 1 pixel at scale 4 is 0.25.
    if (s_out_scale <= 1) return 0.0f;
    if (s_pgxp_seam == 1) return seam_px() / static_cast<float>(s_out_scale);
    if (s_pgxp_seam == 2) return 0.5f;
    return 0.0f;
}

// Pushes the three edges outwards by w and fills weights with the new corners' barycentric weights
// in the old triangle. It returns 0, with the corners untouched and the weights unset, for a zero
// width or a degenerate triangle.
int seam_expand(float x[3], float y[3], float w, float weights[9]) {
    if (w <= 0.0f) return 0;
    const double a2 = (static_cast<double>(x[1]) - x[0]) * (static_cast<double>(y[2]) - y[0]) -
                      (static_cast<double>(x[2]) - x[0]) * (static_cast<double>(y[1]) - y[0]);
    // The weights are divided by this doubled area, so a sliver close to zero is refused.
    if (std::fabs(a2) < 0.0001) return 0;
    double nx[3], ny[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const double dx = static_cast<double>(x[j]) - x[i], dy = static_cast<double>(y[j]) - y[i];
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len < 0.00001) return 0;
        // Outward: to the right of the edge for a positive area, to its left otherwise.
        const double sgn = a2 > 0 ? 1.0 : -1.0;
        nx[i] = sgn * dy / len;
        ny[i] = -sgn * dx / len;
    }
    float nxs[3], nys[3];
    for (int i = 0; i < 3; ++i) {
        const int a = (i + 2) % 3, b = i;  // the edges into and out of vertex i
        double sx = nx[a] + nx[b], sy = ny[a] + ny[b];
        const double d = 1.0 + nx[a] * nx[b] + ny[a] * ny[b];
        // Dividing the summed normals by d moves both edges by exactly w; for (0,0), (10,0),
        // (0,10) and w = 0.25 the first corner goes to (-0.25,-0.25). At a needle-sharp corner d
        // nears zero and the point would shoot far out, so its shift is fixed at 2 * w.
        if (d < 0.25) {
            const double len = std::sqrt(sx * sx + sy * sy);
            if (len > 0.000001) {
                sx *= 2.0 / len;
                sy *= 2.0 / len;
            }
        } else {
            sx /= d;
            sy /= d;
        }
        nxs[i] = static_cast<float>(x[i] + w * sx);
        nys[i] = static_cast<float>(y[i] + w * sy);
    }
    for (int k = 0; k < 3; ++k) {
        const double px = nxs[k], py = nys[k];
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3, l = (i + 2) % 3;
            // Row k holds new corner k. The weights sum to 1 but reach outside 0 to 1, as the
            // corner lies outside: in the example above they are 1.05, -0.025 and -0.025.
            weights[3 * k + i] = static_cast<float>(((x[j] - px) * (y[l] - py) - (x[l] - px) * (y[j] - py)) / a2);
        }
    }
    // The corners are replaced last, because the weights are measured against the old ones.
    for (int k = 0; k < 3; ++k) {
        x[k] = nxs[k];
        y[k] = nys[k];
    }
    ++s_seam_tris;
    return 1;
}

// Carries a three-part attribute to the grown corners, in place; stride is the distance between
// vertices in floats. With q it is perspective-correct, without it linear.
void seam_attr(const float weights[9], float* first, int stride, const float* q) {
    float orig[3][3];
    // The originals are copied out first, since the loop below overwrites them corner by corner.
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c) orig[i][c] = first[i * stride + c];
    for (int k = 0; k < 3; ++k) {
        const float* b = weights + 3 * k;
        for (int c = 0; c < 3; ++c) {
            double affine = 0.0;
            for (int i = 0; i < 3; ++i) affine += static_cast<double>(b[i]) * orig[i][c];
            double v = affine;
            if (q) {
                double num = 0.0, den = 0.0;
                for (int i = 0; i < 3; ++i) {
                    num += static_cast<double>(b[i]) * q[i] * orig[i][c];
                    den += static_cast<double>(b[i]) * q[i];
                }
                // Where the weighted sum is not clearly positive the linear value stands. Results
                // are not clamped: 100, 200, 200 under weights 1.05, -0.025, -0.025 gives 95.
                if (den > 1e-12) v = num / den;
            }
            first[k * stride + c] = static_cast<float>(v);
        }
    }
}

// Carries depths to the grown corners by weighting 1 / z, which is what varies linearly on screen.
// Depths 1000, 2000, 2000 with weights 1.05, -0.025, -0.025 give about 975.6.
void seam_sz(const float weights[9], float z[3]) {
    const float orig[3] = {z[0], z[1], z[2]};
    const bool big = orig[0] > 65535.0f || orig[1] > 65535.0f || orig[2] > 65535.0f;
    // A triangle of small depths is held at 65535, so extrapolation cannot push it into the
    // large-depth encoding.
    const double hi = big ? 2147483648.0 : 65535.0;
    for (int k = 0; k < 3; ++k) {
        double s = 0.0;
        for (int i = 0; i < 3; ++i)
            if (orig[i] > 0.0f) s += static_cast<double>(weights[3 * k + i]) / orig[i];
        // A sum at or near zero has no usable inverse, so the corner keeps its own depth.
        const double v = s <= 1e-9 ? orig[k] : 1.0 / s;
        z[k] = static_cast<float>(std::clamp(v, 1.0, hi));
    }
}

// ---- Triangle log ----

std::FILE* pgxp_tri_log() {
    if (!s_log_read) {
        s_log_read = 1;
        const char* p = psx_env_str("PSX_PGXP_TRI_LOG");
        // A path too long for the buffer is ignored as a whole, not cut short.
        if (p && *p && std::strlen(p) < sizeof s_log_path) std::snprintf(s_log_path, sizeof s_log_path, "%s", p);
    }
    if (!s_log_path[0]) return nullptr;
    char on[420];
    std::snprintf(on, sizeof on, "%s.on", s_log_path);
    struct stat st;
    if (::stat(on, &st) != 0) {
        if (s_log) std::fclose(s_log);
        s_log = nullptr;
        return nullptr;
    }
    // Opened for appending, so switching off and on keeps earlier lines. A failed open returns
    // null and is tried again at the next call.
    if (!s_log) s_log = std::fopen(s_log_path, "a");
    return s_log;
}

void pgxp_log_triangle(char kind, int depth_mode, int semi, const float* xs, const float* ys) {
    std::FILE* f = pgxp_tri_log();
    if (!f) return;
    // One line per triangle: kind, depth mode, semi, depth validity, then x, y, z of each corner
    // and the draw area. Invalid depths are written as 0.
    std::fprintf(f, "%c %d %d %d", kind, depth_mode, semi, s_pz_valid);
    for (int i = 0; i < 3; ++i)
        std::fprintf(f, " %.3f %.3f %.1f", static_cast<double>(xs[i]), static_cast<double>(ys[i]),
                     s_pz_valid ? static_cast<double>(s_pz[i]) : 0.0);
    std::fprintf(f, " area %d %d %d %d\n", s_area_x1, s_area_y1, s_area_x2, s_area_y2);
}

// ---- Projected triangles ----

int gl_renderer_projective_supported() {
    if (s_pass_active) return s_raster_ok;
    // While recording, the surface the render thread will have is the recorder's mirror.
    const bool wide = rth_recording() ? s_rthm_cur != 0 : g_wide_cur != 0;
    return s_raster_ok && wide && !s_cpu_auth_dual && !s_hd_native_authority && !s_depth24_skip_up ? 1 : 0;
}

// Clips against five planes in turn and returns the corner count, 0 when nothing is left. The
// input keeps its homogeneous form, so corners behind the eye are handled before a division by w.
int gl_clip_projected(const GlProjectedVertex in[3], double left, double right, double top, double bottom,
                      GlProjectedVertex out[8]) {
    GlProjectedVertex a[9], b[9];
    int n = 3;
    for (int i = 0; i < 3; ++i) a[i] = in[i];
    // Zero or more means inside. The side limits are multiplied by w instead of dividing x and y,
    // which is valid because plane 0 has already kept w at 1 or more.
    auto dist = [&](int plane, const GlProjectedVertex& v) {
        switch (plane) {
            case 0: return v.w - 1.0;
            case 1: return v.x - left * v.w;
            case 2: return right * v.w - v.x;
            case 3: return v.y - top * v.w;
            default: return bottom * v.w - v.y;
        }
    };
    GlProjectedVertex* src = a;
    GlProjectedVertex* dst = b;
    for (int plane = 0; plane < 5 && n > 0; ++plane) {
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const GlProjectedVertex& prev = src[(i + n - 1) % n];
            const GlProjectedVertex& cur = src[i];
            const double dp = dist(plane, prev), dc = dist(plane, cur);
            if ((dp >= 0) != (dc >= 0) && m < 9) {
                // The signs differ here, so the divisor is not zero. From w = 3 to w = 0 the
                // distances are 2 and -1, t is 2/3 and the new corner has w = 1.
                const double t = dp / (dp - dc);
                GlProjectedVertex v;
                const double* p = &prev.x;
                const double* c = &cur.x;
                double* o = &v.x;
                // Walks the vertex as eight doubles in a row starting at x, so the struct must
                // keep that layout. Interpolating before the division keeps texture and colour
                // right in perspective.
                for (int k = 0; k < 8; ++k) o[k] = p[k] + (c[k] - p[k]) * t;
                dst[m++] = v;
            }
            if (dc >= 0 && m < 9) dst[m++] = cur;
        }
        // Each plane adds at most one corner to a convex polygon, so three grow to at most 3 + 5 =
        // 8, the size of out.
        n = std::min(m, 8);
        std::swap(src, dst);
    }
    for (int i = 0; i < n; ++i) out[i] = src[i];
    return n;
}

void gl_renderer_draw_projected_triangle(const GlProjectedVertex v[3], int tpage, int clut_x, int clut_y, int raw,
                                         int semi, int perspective) {
    if (rth_recording()) {
        // If the recorder does not accept the triangle, drawing is taken back and goes on below on
        // this thread.
        if (rth_record_projected(v, tpage, clut_x, clut_y, raw, semi, perspective)) return;
        rth_take_back("projected_oversize");
    }
    if (!s_raster_ok || g_wide_w <= 0) return;
    const double shift = s_view_shift + g_wide_off;
    // The clip covers both the wide surface and the draw area, plus one unit on each side. With
    // base 0, shift 53, width 426 and an area from 0 to 319 it runs from -54 to 374.
    const double left = std::min(static_cast<double>(g_wide_cur_base) - shift, static_cast<double>(s_area_x1)) - 1;
    const double right =
        std::max(static_cast<double>(g_wide_w) - (shift - g_wide_cur_base), static_cast<double>(s_area_x2 + 1)) + 1;
    const double top = s_area_y1 - 1, bottom = s_area_y2 + 1;
    GlProjectedVertex c[8];
    const int n = gl_clip_projected(v, left, right, top, bottom, c);
    GlUvWindow win{};
    // The texture window comes from the unclipped triangle, so the pieces of the fan share it.
    win.u0 = win.u1 = static_cast<i32>(v[0].u);
    win.v0 = win.v1 = static_cast<i32>(v[0].v);
    for (int i = 1; i < 3; ++i) {
        win.u0 = std::min(win.u0, static_cast<i32>(v[i].u));
        win.u1 = std::max(win.u1, static_cast<i32>(v[i].u));
        win.v0 = std::min(win.v0, static_cast<i32>(v[i].v));
        win.v1 = std::max(win.v1, static_cast<i32>(v[i].v));
    }
    // The clipped polygon is convex, so a fan from corner 0 covers it: five corners give three
    // triangles, fewer than three give none.
    for (int i = 1; i + 1 < n; ++i) {
        const GlProjectedVertex* p[3] = {&c[0], &c[i], &c[i + 1]};
        int xs[3], ys[3], us[3], vs[3];
        float cols[9];
        for (int k = 0; k < 3; ++k) {
            const double X = p[k]->x / p[k]->w, Y = p[k]->y / p[k]->w;
            // Rounded down, not towards zero, so -0.5 becomes -1. The exact position goes
            // alongside in s_pc_x and s_pc_y.
            xs[k] = static_cast<int>(std::floor(X));
            ys[k] = static_cast<int>(std::floor(Y));
            s_pc_x[k] = static_cast<float>(X);
            s_pc_y[k] = static_cast<float>(Y);
            s_pq[k] = static_cast<float>(1.0 / p[k]->w);
            s_projected_u[k] = static_cast<float>(p[k]->u);
            s_projected_v[k] = static_cast<float>(p[k]->v);
            us[k] = static_cast<int>(p[k]->u);
            vs[k] = static_cast<int>(p[k]->v);
            cols[3 * k] = static_cast<float>(p[k]->r);
            cols[3 * k + 1] = static_cast<float>(p[k]->g);
            cols[3 * k + 2] = static_cast<float>(p[k]->b);
        }
        s_pc_valid = 1;
        s_pq_valid = perspective ? 1 : 0;
        s_projected_uv_valid = 1;
        gpu_textured_triangle(xs, ys, us, vs, cols, tpage, clut_x, clut_y, raw, semi, &win);
        s_pz_valid = 0;
    }
    // An ordinary triangle drawn next must not pick up these positions and coordinates.
    s_pc_valid = s_pq_valid = s_projected_uv_valid = s_pz_valid = 0;
}

namespace {
// The native-wide redraw of clamped textured polygons hands its projected triangles over here.
void draw_projected_from_gpu(const GpuProjectedVertex v[3], u32 tpage, u32 clut_x, u32 clut_y, int blend, int raw,
                             int perspective) {
    GlProjectedVertex g[3];
    for (int i = 0; i < 3; ++i) g[i] = GlProjectedVertex{v[i].x, v[i].y, v[i].w, v[i].u, v[i].v, v[i].r, v[i].g, v[i].b};
    // The hook passes blend before raw while the renderer takes raw before semi, so the two change
    // places here.
    gl_renderer_draw_projected_triangle(g, static_cast<int>(tpage), static_cast<int>(clut_x), static_cast<int>(clut_y),
                                        raw, blend, perspective);
}
}  // namespace

// The GPU emulation asks whether to prepare precise triangles and draws projected ones here.
void gl_pgxp_install_hooks() {
    // The function is handed over, not the flag's present value, so later setting changes are
    // seen.
    g_gpu_precision_renderer.pgxp_render_wanted = gl_renderer_pgxp_render_wanted;
    g_gpu_precision_renderer.draw_projected_triangle = draw_projected_from_gpu;
}
