// OpenGL back end: the drawing slots. Each decides whether the software rasterizer also draws
// into the CPU copy (no GL raster, dual raster, HD authority, a 24-bit display), then turns the
// primitive into batch vertices: untextured triangles, rectangles and lines into the flat batch,
// textured triangles and sprites into the textured batch, with their sampling windows.
#include <algorithm>
#include <cstdlib>

#include "runtime/common/env.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_sw_span.h"
#include "runtime/host/mod_services.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/texpack/hd_textures.h"

i32 s_prim_shaded = 0, s_prim_rect = 0;

namespace {

constexpr int kW = 1024, kH = 512;

bool authority() { return s_cpu_auth_dual || s_hd_native_authority; }

// Runs a software draw, in faithful mode under HD authority.
template <typename F>
void sw_draw(F&& f) {
    if (!s_hd_native_authority) {
        f();
        return;
    }
    const int faithful = sw_faithful_authority();
    sw_set_faithful_authority(1);
    f();
    sw_set_faithful_authority(faithful);
}

// 0: software only; 1: GL only; 2: software, then GL; 3: GL, then software (textured under HD
// authority).
int slot_plan(bool textured) {
    if (!s_raster_ok) return 0;
    depth24_upload_policy();
    if (!s_raster_ok) return 0;
    if (s_depth24_skip_up || (authority() && !s_pass_active && !s_fg_drawing))
        return textured && s_hd_native_authority ? 3 : 2;
    return 1;
}

template <typename Sw, typename Gl>
void run_slot(bool textured, Sw&& sw, Gl&& gl) {
    const int plan = slot_plan(textured);
    if (plan == 0 || plan == 2) sw_draw(sw);
    if (plan == 0) return;
    gl();
    if (plan == 3) sw_draw(sw);
}

void end_triangle() { s_pc_valid = s_pq_valid = s_projected_uv_valid = s_pz_valid = 0; }

int semi_now() { return s_semi_en ? s_semi_mode : -1; }

inline float chan15(u16 c, int shift) { return static_cast<float>(((c >> shift) & 31) << 3) / 255.0f; }

GlFlatVertex flat_vertex(float x, float y, u16 c, float code) {
    return GlFlatVertex{x, y, chan15(c, 0), chan15(c, 5), chan15(c, 10), code};
}

// Bounding box of a primitive: dirty records and the "draw" event.
void note_draw(const int* xs, const int* ys, int n, int precise) {
    int x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, xs[i]);
        x1 = std::max(x1, xs[i]);
        y0 = std::min(y0, ys[i]);
        y1 = std::max(y1, ys[i]);
    }
    if (precise) {
        ++x1;
        ++y1;
    }
    x0 = std::max(x0, s_area_x1);
    y0 = std::max(y0, s_area_y1);
    x1 = std::min(x1, s_area_x2);
    y1 = std::min(y1, s_area_y2);
    const int cx0 = std::max(x0, 0), cy0 = std::max(y0, 0), cx1 = std::min(x1, kW - 1), cy1 = std::min(y1, kH - 1);
    if (cx0 <= cx1 && cy0 <= cy1) {
        dirty_grow(&s_pack_dirty, cx0, cy0, cx1, cy1);
        if (s_out_scale > 1) dirty_grow(&s_stencil_stale, cx0, cy0, cx1, cy1);
        if (!authority() && !s_depth24_skip_up) {
            dirty_grow(&s_cpu_dirty, cx0, cy0, cx1, cy1);
            s_gpu_dirty = 1;
        }
    }
    coh_record(5, x0, y0, x1, y1);
}

void flush_flat(int site) {
    if (s_fb_n <= 0) return;
    batch_site_note(1, site);
    flush_flat_batch_impl();
}
void flush_tex(int site) {
    if (s_tb_n <= 0) return;
    batch_site_note(0, site);
    flush_tex_batch_impl();
}

// The first steps of every untextured primitive: the textured batch and pending uploads go
// first, then the primitive is counted and its box noted.
void geometry_prologue(const int* xs, const int* ys, int n) {
    flush_tex(kSiteFlatTex);
    if (s_raster_ok) flush_pending_uploads();
    ++s_scene_prims;
    ++s_bdg_prims;
    note_draw(xs, ys, n, s_pc_valid);
}

// Ends the flat batch when the primitive cannot join it, or makes room.
void flat_batch_admit(int mode, int semi, int gate, int depth, int b3d, int limit) {
    if (s_fb_n > 0 && (s_fb_mode != mode || s_fb_semi != semi || s_fb_mask != s_mask_set || s_fb_gate != gate ||
                       s_fb_depth != depth || s_fb_b3d != b3d))
        flush_flat(kSiteFlatBreak);
    if (s_fb_n > limit) flush_flat(kSiteFlatFull);
    s_fb_mode = mode;
    s_fb_semi = semi;
    s_fb_mask = s_mask_set;
    s_fb_gate = gate;
    s_fb_depth = depth;
    s_fb_b3d = b3d;
}

// The textured batch's keys of a primitive. Untextured primitives sample nothing: they join a
// batch whatever its texture source, sampling mode and window.
struct TexBatchKey {
    bool textured;
    GLuint hd_tex;
    int cls, split, filter, gate, depth, b3d;
};

// Ends the textured batch when the primitive cannot join it (counting why), makes room, and
// sets an empty batch's fields from the primitive.
void tex_batch_admit(const TexBatchKey& k) {
    const int twin[4] = {s_tw_mask_x, s_tw_mask_y, s_tw_off_x, s_tw_off_y};
    if (s_tb_n > 0) {
        const bool sampled = k.textured && s_tb_has_tex;
        int reason = -1;
        if (k.split || (sampled && (s_tb_bank_tex != s_selected_bank_tex ||
                                    s_tb_bank_live_clut != s_selected_bank_live_clut || s_tb_hd_tex != k.hd_tex)))
            reason = 0;
        else if (s_tb_semi != k.cls)
            reason = 1;
        else if (s_tb_mask != s_mask_set)
            reason = 2;
        else if (sampled && s_mask_check && s_tb_filter != k.filter)
            reason = 3;
        else if (s_tb_gate != k.gate)
            reason = 4;
        else if (sampled && !(!s_mask_check && s_twin_batching) && !std::equal(twin, twin + 4, s_tb_twin))
            reason = 5;
        else if (s_tb_depth != k.depth || (s_bcls_on && s_tb_b3d != k.b3d))
            reason = 7;
        if (reason >= 0) {
            ++s_batch_reason[reason];
            flush_tex(kSiteTexBreak);
        }
    }
    if (s_tb_n > kTexBatchMax - 3) {
        ++s_batch_reason[6];
        flush_tex(kSiteTexFull);
    }
    if (s_tb_n == 0) {
        s_tb_semi = k.cls;
        s_tb_mask = s_mask_set;
        s_tb_gate = k.gate;
        s_tb_depth = k.depth;
        s_tb_b3d = k.b3d;
        s_tb_has_tex = 0;
        s_tb_bank_tex = 0;
        s_tb_bank_live_clut = 0;
        s_tb_hd_tex = 0;
    }
    if (k.textured && !s_tb_has_tex) {
        // The first textured primitive brings the batch's texture source, sampling mode and window.
        s_tb_has_tex = 1;
        s_tb_bank_tex = s_selected_bank_tex;
        s_tb_bank_live_clut = s_selected_bank_live_clut;
        s_tb_hd_tex = k.hd_tex;
        s_tb_filter = k.filter;
        std::copy(twin, twin + 4, s_tb_twin);
    }
}

// An untextured primitive is drawn by the textured program inside the textured batch where
// that batch's draw does what the flat batch's would: no native-wide target, window tiles,
// glow marks or precision depth, and a blend class without per-batch blend state (opaque, or
// modes other than subtraction with the mask test off). Mixed runs of textured and untextured
// primitives then stay one draw, in submission order.
bool flat_joins_textured(int semi, int depth) {
    if (g_wide_cur || s_hiw || s_bcls_on || depth != 0 || (s_pc_valid && s_pz_valid)) return false;
    const int cls = gl_batch_classify(semi, s_mask_check, 1).cls;
    return cls == 4 || cls == -1;
}

bool s_line_runs = true;

// Appends one untextured triangle (n = 3) or line (n = 2, its end drawn twice) to the textured
// batch: texel depth 3 marks a triangle, 4 a line.
void untextured_vertices(const float* px, const float* py, const u16* colours, int n, int semi, int gate,
                         bool dither) {
    tex_batch_admit(TexBatchKey{false, 0, gl_batch_classify(semi, s_mask_check, 1).cls, 0, 0, gate, 0, 0});
    if (dither) s_tb_dither = 1;
    s_tb_needs |= kTexNeedsUntextured | (n == 3 ? kTexNeedsWalk : kTexNeedsLine);
    const float semi_field = static_cast<float>((semi < 0 ? 0 : semi + 1) + (dither ? 8 : 0));
    GlTexVertex* out = s_tb + s_tb_n;
    for (int i = 0; i < 3; ++i) {
        const int k = std::min(i, n - 1);
        GlTexVertex& v = out[i];
        v = GlTexVertex{};
        v.x = px[k];
        v.y = py[k];
        v.r = chan15(colours[k], 0);
        v.g = chan15(colours[k], 5);
        v.b = chan15(colours[k], 10);
        v.a = 1.0f;
        v.depth = n == 3 ? 3.0f : 4.0f;
        v.semi = semi_field;
    }
    s_tb_n += 3;
}

// The pixels the console's line walk takes from (ax, ay) to (bx, by), with their colours: runs
// of one colour along the major axis, each given to `run` as a rectangle (x, y, w, h, colour).
// The walk runs from the left end in 32.32 fixed point, x (and y when it steps upwards) from just
// short of the pixel centre; 8-bit colours (the 15-bit ones with no low bits) step from the walk's
// first point by 12-bit steps, truncated, from half a step up.
template <typename F>
void line_walk_runs(int ax, int ay, int bx, int by, u16 c0, u16 c1, F run) {
    const int steps = std::max(std::abs(bx - ax), std::abs(by - ay));
    const bool flip = steps > 0 && ax > bx;
    const int lx = flip ? bx : ax, ly = flip ? by : ay;
    const int dx = flip ? ax - bx : bx - ax, dy = flip ? ay - by : by - ay;
    const i64 sx = steps ? sw_line_step(dx, steps) : 0, sy = steps ? sw_line_step(dy, steps) : 0;
    i64 fx = (static_cast<i64>(lx) << 32) + (i64{1} << 31) - 1024;
    i64 fy = (static_cast<i64>(ly) << 32) + (i64{1} << 31) - (sy < 0 ? 1024 : 0);
    const u16 ca = flip ? c1 : c0, cb = flip ? c0 : c1;
    int acc[3], dc[3];
    for (int i = 0; i < 3; ++i) {
        const int a = ((ca >> (5 * i)) & 31) << 3, b = ((cb >> (5 * i)) & 31) << 3;
        acc[i] = (a << 12) + 0x800;
        dc[i] = steps ? (b - a) * 4096 / steps : 0;
    }
    const bool xmajor = std::abs(dx) >= std::abs(dy);
    int first_x = 0, first_y = 0, last_x = 0, last_y = 0;
    u16 colour = 0;
    for (int k = 0; k <= steps + 1; ++k) {
        int x = 0, y = 0;
        u16 c = 0;
        if (k <= steps) {
            x = static_cast<int>(fx >> 32);
            y = static_cast<int>(fy >> 32);
            for (int i = 0; i < 3; ++i) {
                c = static_cast<u16>(c | (std::clamp(acc[i] >> 12, 0, 255) >> 3) << (5 * i));
                acc[i] += dc[i];
            }
            fx += sx;
            fy += sy;
        }
        if (k > 0) {
            const bool same = k <= steps && c == colour && (xmajor ? y == first_y : x == first_x);
            if (same) {
                last_x = x;
                last_y = y;
                continue;
            }
            if (xmajor) {
                const int x0 = std::min(first_x, last_x), x1 = std::max(first_x, last_x);
                run(x0, first_y, x1 - x0 + 1, 1, colour);
            } else {
                const int y0 = std::min(first_y, last_y), y1 = std::max(first_y, last_y);
                run(first_x, y0, 1, y1 - y0 + 1, colour);
            }
            if (k > steps) break;
        }
        first_x = last_x = x;
        first_y = last_y = y;
        colour = c;
    }
}

void untextured_in_tex_batch(const int* xs, const int* ys, const float* px, const float* py, const u16* colours,
                             int n, int semi) {
    if (s_raster_ok) flush_pending_uploads();
    ++s_scene_prims;
    ++s_bdg_prims;
    note_draw(xs, ys, n, s_pc_valid);
    flush_flat(kSiteTexFlat);
    const bool dither = s_dither_mode && s_dither_bit && s_prim_shaded;
    if (n == 2 && !dither && s_line_runs && s_hr_scale > 1) {
        // The walked line's pixels as rectangles: the programs then need no line walk, and
        // every pixel they shade is one the line takes. At 1x the triangles cost more than the
        // walk saves.
        line_walk_runs(xs[0], ys[0], xs[1], ys[1], colours[0], colours[1], [&](int x, int y, int w, int h, u16 c) {
            const u16 cs[3] = {c, c, c};
            const float ax[3] = {static_cast<float>(x), static_cast<float>(x + w), static_cast<float>(x)};
            const float ay[3] = {static_cast<float>(y), static_cast<float>(y), static_cast<float>(y + h)};
            const float bx[3] = {static_cast<float>(x + w), static_cast<float>(x), static_cast<float>(x + w)};
            const float by[3] = {static_cast<float>(y), static_cast<float>(y + h), static_cast<float>(y + h)};
            untextured_vertices(ax, ay, cs, 3, semi, 0, false);
            untextured_vertices(bx, by, cs, 3, semi, 0, false);
        });
        return;
    }
    untextured_vertices(px, py, colours, n, semi, n == 3 ? bd_prim_gate(xs, 0) : 0, dither);
}

float line_code(bool shaded) {
    const bool dither = s_dither_mode && s_dither_bit && shaded;
    return static_cast<float>(s_mask_set + (dither ? 262144 : 0));
}

}  // namespace

// ---- Untextured primitives ----

void gpu_geometry(const int xs[3], const int ys[3], const u16 colours[3], int semi) {
    const int depth = pgxp_tri_depth_mode(semi);
    if (flat_joins_textured(semi, depth)) {
        float px[3], py[3];
        for (int i = 0; i < 3; ++i) {
            px[i] = s_pc_valid ? s_pc_x[i] : static_cast<float>(xs[i]);
            py[i] = s_pc_valid ? s_pc_y[i] : static_cast<float>(ys[i]);
        }
        untextured_in_tex_batch(xs, ys, px, py, colours, 3, semi);
        pgxp_log_triangle('G', depth, semi, px, py);
        return;
    }
    geometry_prologue(xs, ys, 3);
    const int gate = bd_prim_gate(xs, 0);
    if (depth == 1) depth_before_tri();
    const int b3d = s_bcls_on && s_pc_valid && s_pz_valid;
    flat_batch_admit(GL_TRIANGLES, semi, gate, depth, b3d, kFlatBatchMax - 3);
    const bool dither = s_dither_mode && s_dither_bit && s_prim_shaded;
    const float code = static_cast<float>(s_mask_set + (dither ? 262144 : 0));
    GlFlatVertex* v = s_fb + s_fb_n;
    float px[3], py[3];
    for (int i = 0; i < 3; ++i) {
        px[i] = s_pc_valid ? s_pc_x[i] : static_cast<float>(xs[i]);
        py[i] = s_pc_valid ? s_pc_y[i] : static_cast<float>(ys[i]);
        v[i] = flat_vertex(px[i], py[i], colours[i], code);
    }
    if (s_pc_valid && s_pz_valid) {
        float z[3] = {s_pz[0], s_pz[1], s_pz[2]};
        float wts[9];
        if (depth == 1 && s_pgxp_seam && seam_expand(px, py, pgxp_seam_width(), wts)) {
            float inv[3];
            for (int i = 0; i < 3; ++i) inv[i] = z[i] > 0.0f ? 1.0f / z[i] : 0.0f;
            const float* q = s_pgxp_cpersp ? (s_pq_valid ? s_pq : inv) : nullptr;
            seam_attr(wts, &v[0].r, 6, q);
            seam_sz(wts, z);
            for (int i = 0; i < 3; ++i) {
                v[i].x = px[i];
                v[i].y = py[i];
            }
        }
        for (int i = 0; i < 3; ++i) v[i].a = flat_depth_code(code, z[i], s_pgxp_cpersp, dither, s_mask_set);
    }
    pgxp_log_triangle('G', depth, semi, px, py);
    s_fb_n += 3;
}

void line_to_quad(const GlLineRecord& line, GlFlatVertex out[6]) {
    const float ax = line.a.x + 0.5f, ay = line.a.y + 0.5f, bx = line.b.x + 0.5f, by = line.b.y + 0.5f;
    const float dx = bx - ax, dy = by - ay;
    float o, g, mx, my, sy, ey;
    if (std::abs(dx) >= std::abs(dy)) {
        o = dx < 0.0f ? -0.5f : 0.5f;
        g = dx != 0.0f ? dy * o / dx : 0.0f;
        sy = ay - g;
        ey = by + g;
        mx = 0.0f;
        my = 0.5f;
    } else {
        g = dy >= 0.0f ? 0.5f : -0.5f;
        o = dx * g / dy;
        sy = ay - g;
        ey = by + g;
        mx = 0.5f;
        my = 0.0f;
    }
    const float sx = ax - o, ex = bx + o;
    auto at = [](const GlFlatVertex& c, float x, float y) { return GlFlatVertex{x, y, c.r, c.g, c.b, c.a}; };
    out[0] = at(line.a, sx - mx, sy - my);
    out[1] = at(line.b, ex - mx, ey - my);
    out[2] = at(line.a, sx + mx, sy + my);
    out[3] = at(line.b, ex - mx, ey - my);
    out[4] = at(line.a, sx + mx, sy + my);
    out[5] = at(line.b, ex + mx, ey + my);
}

void gl_line_runs_for_tests(int on) { s_line_runs = on != 0; }

void gpu_geometry_line(const int xs[2], const int ys[2], const u16 colours[2], int semi) {
    if (flat_joins_textured(semi, 0)) {
        const float px[2] = {static_cast<float>(xs[0]), static_cast<float>(xs[1])},
                    py[2] = {static_cast<float>(ys[0]), static_cast<float>(ys[1])};
        untextured_in_tex_batch(xs, ys, px, py, colours, 2, semi);
        return;
    }
    geometry_prologue(xs, ys, 2);
    const float code = line_code(s_prim_shaded != 0);
    const GlLineRecord rec{flat_vertex(static_cast<float>(xs[0]), static_cast<float>(ys[0]), colours[0], code),
                           flat_vertex(static_cast<float>(xs[1]), static_cast<float>(ys[1]), colours[1], code)};
    if (s_hiw) {
        // Window tiles draw a listed line as its quad.
        GlFlatVertex quad[6];
        line_to_quad(rec, quad);
        flat_batch_admit(GL_TRIANGLES, semi, 0, 0, s_fb_b3d, kFlatBatchMax - 6);
        if (s_fbl_n < kLineListMax) {
            s_fbl_at[s_fbl_n] = s_fb_n;
            s_fbl[2 * s_fbl_n] = rec.a;
            s_fbl[2 * s_fbl_n + 1] = rec.b;
            ++s_fbl_n;
        }
        std::copy(quad, quad + 6, s_fb + s_fb_n);
        s_fb_n += 6;
        return;
    }
    // Lines stay lines at every scale: the line program walks them as the console does, one
    // native pixel thick.
    flat_batch_admit(GL_LINES, semi, 0, 0, s_fb_b3d, kFlatBatchMax - 2);
    s_fb[s_fb_n] = rec.a;
    s_fb[s_fb_n + 1] = rec.b;
    s_fb_n += 2;
}

// ---- Sampling windows ----

GlUvWindow gl_tri_uv_window(const int xs[3], const int ys[3], int us[3], int vs[3], int perspective) {
    int lim[4];
    sw_tri_uv_limits(xs, ys, us, vs, perspective, lim);
    if (!perspective) {
        const i64 a2 = static_cast<i64>(xs[1] - xs[0]) * (ys[2] - ys[0]) - static_cast<i64>(xs[2] - xs[0]) * (ys[1] - ys[0]);
        if (a2 != 0) {
            // A coordinate falling to the right or down samples one texel further along, as the
            // console's texel walk does.
            auto falls = [&](const int c[3]) {
                const i64 gx = static_cast<i64>(c[0]) * (ys[1] - ys[2]) + static_cast<i64>(c[1]) * (ys[2] - ys[0]) +
                               static_cast<i64>(c[2]) * (ys[0] - ys[1]);
                const i64 gy = static_cast<i64>(c[0]) * (xs[2] - xs[1]) + static_cast<i64>(c[1]) * (xs[0] - xs[2]) +
                               static_cast<i64>(c[2]) * (xs[1] - xs[0]);
                i64 g = gx == 0 ? gy : gy == 0 ? gx : 0;
                if (a2 < 0) g = -g;
                return g < 0;
            };
            if (falls(us))
                for (int i = 0; i < 3; ++i) ++us[i];
            if (falls(vs))
                for (int i = 0; i < 3; ++i) ++vs[i];
        }
    }
    return GlUvWindow{lim[0], lim[1], lim[2], lim[3]};
}

void gl_rect_uv_axis(int t0, int t1, int* lo, int* hi, int* s0, int* s1) {
    int lim[4];
    sw_rect_uv_limits(t0, 0, t1, 0, lim);
    *lo = lim[0];
    *hi = lim[2];
    const int shift = t1 < t0 ? 1 : 0;
    *s0 = t0 + shift;
    *s1 = t1 + shift;
}

// ---- Textured primitives ----

namespace {

// The texture pack's replacement for the draw as a cached GL texture (0: none), with the image's
// placement and mode in `out`. The pack's image is let go at once: the texture holds its texels.
GLuint hd_replacement(int texpage, int clut_x, int clut_y, const GlUvWindow& win, int semi, GlHdImage& out) {
    // Only while the CPU copy is VRAM's authority: a switch still waiting for an open transfer
    // draws from the GPU's VRAM as before.
    if (!s_hd_native_authority || !gpu_hd_textures_active()) return 0;
    const int uv[4] = {win.u0, win.v0, win.u1, win.v1};
    const u32 window = static_cast<u32>(s_tw_mask_x | s_tw_mask_y << 5 | s_tw_off_x << 10 | s_tw_off_y << 15);
    GpuHdTextureImage image{};
    if (!gpu_hd_textures_acquire_gl_draw(static_cast<u16>(texpage), static_cast<u16>(clut_x),
                                         static_cast<u16>(clut_y), uv, window, semi >= 0 ? 1 : 0, &image))
        return 0;
    out = GlHdImage{image.pixels, static_cast<i32>(image.width), static_cast<i32>(image.height),
                    static_cast<i32>(image.stride), image.key, image.generation, image.source_x, image.source_y,
                    static_cast<i32>(image.source_width), static_cast<i32>(image.source_height), image.mode};
    const GLuint tex = hd_gl_texture(out);
    gpu_hd_textures_release_image(&image);
    if (tex) gpu_hd_textures_note_applied();
    return tex;
}

}  // namespace

void gpu_textured_triangle(const int xs[3], const int ys[3], const int us_in[3], const int vs_in[3],
                           const float colours[9], int texpage, int clut_x, int clut_y, int raw, int semi,
                           const GlUvWindow* window) {
    const int dither = s_dither_mode && s_dither_bit && !raw && !s_prim_rect;
    const bool bank = s_selected_bank_tex != 0;
    const bool is3d = s_prim_rect ? false : (s_pc_valid || s_pq_valid);
    int filter = 0;
    if (!bank) {
        if (is3d) {
            filter = s_tex_filter + (s_tex_lod ? 16 : 0);
        } else {
            filter = s_tex_filter == 2 ? 0 : s_tex_filter;
        }
    }
    int us[3] = {us_in[0], us_in[1], us_in[2]}, vs[3] = {vs_in[0], vs_in[1], vs_in[2]};
    GlUvWindow win{};
    if (window) {
        win = *window;
    } else if (s_pc_valid) {
        win = gl_tri_uv_window(xs, ys, us, vs, s_pq_valid);
    } else {
        // Triangles at integer positions are walked as the console walks them (the programs'
        // console walk), which already picks the console's texels: no coordinate shift.
        int su[3] = {us[0], us[1], us[2]}, sv[3] = {vs[0], vs[1], vs[2]};
        win = gl_tri_uv_window(xs, ys, su, sv, s_pq_valid);
    }
    ++s_scene_prims_tex;
    const int page_x = (texpage & 15) * 64, page_y = ((texpage >> 4) & 1) * 256;
    int depth = (texpage >> 7) & 3;
    if (depth == 3) depth = 2;
    if (s_raster_ok) flush_pending_uploads();
    if (s_pack_dirty.valid) {
        if (bank) {
            if (s_selected_bank_live_clut) flush_pack_if_sampling(-1, 0, depth, clut_x, clut_y);
        } else {
            flush_pack_if_sampling(page_x, page_y, depth, clut_x, clut_y);
        }
    }
    // A replacement texture from the texture pack samples the image instead of VRAM.
    GlHdImage hd{};
    const GLuint hd_tex = bank ? 0 : hd_replacement(texpage, clut_x, clut_y, win, semi, hd);
    // Nearest-texel programs read VRAM pages decoded through their CLUT.
    float cache_x = 0.0f, cache_y = 0.0f;
    const int cache_slot =
        bank || hd_tex ? 0 : gl_page_cache_slot(page_x, page_y, depth, clut_x, clut_y, &cache_x, &cache_y);
    ++s_scene_prims;
    ++s_bdg_prims;
    note_draw(xs, ys, 3, s_pc_valid);
    flush_flat(kSiteTexFlat);
    const int tdepth = s_prim_rect ? 0 : pgxp_tri_depth_mode(semi);
    if (tdepth == 1) depth_before_tri();

    const int gate = bd_prim_gate(xs, 1);
    const int batchable = bank ? mod_services().texture_bank_batchable(1, s_mask_check, semi) : 1;
    const GlBatchClass cls = gl_batch_classify(semi, s_mask_check, batchable);
    const int b3d = s_bcls_on && s_pc_valid && s_pz_valid;
    tex_batch_admit(TexBatchKey{true, hd_tex, cls.cls, cls.split, filter, gate, tdepth, b3d});
    // The batch the admission may have started holds the slot too.
    if (cache_slot) gl_page_cache_touch(cache_slot);
    const float packed_twin =
        static_cast<float>(s_tw_mask_x | s_tw_mask_y << 5 | s_tw_off_x << 10 | s_tw_off_y << 15);
    const float semi_field = static_cast<float>((semi < 0 ? 0 : semi + 1) + (dither ? 8 : 0));
    GlTexVertex* out = s_tb + s_tb_n;
    for (int i = 0; i < 3; ++i) {
        GlTexVertex& v = out[i];
        v = GlTexVertex{};
        v.x = s_pc_valid ? s_pc_x[i] : static_cast<float>(xs[i]);
        v.y = s_pc_valid ? s_pc_y[i] : static_cast<float>(ys[i]);
        v.u = s_projected_uv_valid ? s_projected_u[i] : static_cast<float>(us[i]);
        v.v = s_projected_uv_valid ? s_projected_v[i] : static_cast<float>(vs[i]);
        v.r = colours[3 * i];
        v.g = colours[3 * i + 1];
        v.b = colours[3 * i + 2];
        v.a = 1.0f;
        v.tpage_x = static_cast<float>(page_x);
        v.tpage_y = static_cast<float>(page_y);
        v.clut_x = static_cast<float>(clut_x);
        v.clut_y = static_cast<float>(clut_y);
        v.depth = static_cast<float>(depth);
        v.raw = static_cast<float>(raw ? 1 : 0);
        v.u_min = static_cast<float>(win.u0);
        v.v_min = static_cast<float>(win.v0);
        v.u_max = static_cast<float>(win.u1);
        v.v_max = static_cast<float>(win.v1);
        v.semi = semi_field;
        v.q = s_pq_valid ? s_pq[i] : 0.0f;
        v.twin = packed_twin;
        v.filter = static_cast<float>(filter + (s_prim_rect ? 32 : 0));
        // Without a replacement texture its source rectangle is free: the decoded page's origin.
        v.hd_x = hd_tex ? static_cast<float>(hd.src_x) : cache_x;
        v.hd_y = hd_tex ? static_cast<float>(hd.src_y) : cache_y;
        if (hd_tex) {
            v.hd_w = static_cast<float>(hd.src_w);
            v.hd_h = static_cast<float>(hd.src_h);
            v.hd_mode = static_cast<float>(hd.mode);
        }
    }
    if (s_pc_valid && s_pz_valid && !s_prim_rect) {
        float z[3] = {s_pz[0], s_pz[1], s_pz[2]};
        float px[3] = {out[0].x, out[1].x, out[2].x}, py[3] = {out[0].y, out[1].y, out[2].y};
        float wts[9];
        if (tdepth == 1 && s_pgxp_seam && seam_expand(px, py, pgxp_seam_width(), wts)) {
            float inv[3];
            for (int i = 0; i < 3; ++i) inv[i] = z[i] > 0.0f ? 1.0f / z[i] : 0.0f;
            const float* pq = s_pq_valid ? s_pq : nullptr;
            const float* cq = s_pgxp_cpersp ? (s_pq_valid ? s_pq : inv) : nullptr;
            seam_attr(wts, &out[0].r, 27, cq);
            const float r[3] = {out[0].r, out[1].r, out[2].r};
            seam_attr(wts, &out[0].u, 27, pq);  // u, v (and r, put back below)
            for (int i = 0; i < 3; ++i) out[i].r = r[i];
            if (s_pq_valid)
                for (int k = 0; k < 3; ++k)
                    out[k].q = wts[3 * k] * s_pq[0] + wts[3 * k + 1] * s_pq[1] + wts[3 * k + 2] * s_pq[2];
            seam_sz(wts, z);
            for (int i = 0; i < 3; ++i) {
                out[i].x = px[i];
                out[i].y = py[i];
            }
        }
        for (int i = 0; i < 3; ++i) out[i].a = tex_depth_code(z[i], s_pgxp_cpersp);
    }
    if (!s_prim_rect) {
        const float lx[3] = {out[0].x, out[1].x, out[2].x}, ly[3] = {out[0].y, out[1].y, out[2].y};
        pgxp_log_triangle('T', tdepth, semi, lx, ly);
    }
    if (filter != 0 || hd_tex != 0) s_tb_plain = 0;
    if (dither) s_tb_dither = 1;
    if (!s_prim_rect) s_tb_needs |= kTexNeedsWalk;
    if (depth != 2) s_tb_needs |= kTexNeedsIndexed;
    if (!cache_slot) s_tb_needs |= kTexNeedsDirect;
    if (s_tw_mask_x | s_tw_mask_y) s_tb_needs |= kTexNeedsWindow;
    for (int i = 0; i < 3; ++i)
        if (out[i].q > 0.0f || out[i].a != 1.0f) s_tb_needs |= kTexNeedsPerspective;
    s_tb_n += 3;
    if (cls.split) flush_tex(kSiteTexAlone);
}

void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y,
                       int texpage, int semi) {
    GlUvWindow win{};
    int su0, su1, sv0, sv1;
    gl_rect_uv_axis(u0, u1, &win.u0, &win.u1, &su0, &su1);
    gl_rect_uv_axis(v0, v1, &win.v0, &win.v1, &sv0, &sv1);
    const float m[3] = {static_cast<float>(s_mod_r) / 255.0f, static_cast<float>(s_mod_g) / 255.0f,
                        static_cast<float>(s_mod_b) / 255.0f};
    const float colours[9] = {m[0], m[1], m[2], m[0], m[1], m[2], m[0], m[1], m[2]};
    const int xa[3] = {x, x + w, x}, ya[3] = {y, y, y + h}, ua[3] = {su0, su1, su0}, va[3] = {sv0, sv0, sv1};
    gpu_textured_triangle(xa, ya, ua, va, colours, texpage, clut_x, clut_y, s_mod_raw, semi, &win);
    const int xb[3] = {x + w, x, x + w}, yb[3] = {y, y + h, y + h}, ub[3] = {su1, su0, su1}, vb[3] = {sv0, sv1, sv1};
    gpu_textured_triangle(xb, yb, ub, vb, colours, texpage, clut_x, clut_y, s_mod_raw, semi, &win);
}

// ---- The table's drawing slots ----

void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 c) {
    run_slot(
        false, [&] { sw_draw_flat_triangle(x0, y0, x1, y1, x2, y2, c); },
        [&] {
            const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
            const u16 cs[3] = {c, c, c};
            gpu_geometry(xs, ys, cs, semi_now());
        });
    end_triangle();
}

void glb_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2, u16 c2) {
    run_slot(
        false, [&] { sw_draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2); },
        [&] {
            const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
            const u16 cs[3] = {c0, c1, c2};
            s_prim_shaded = 1;
            gpu_geometry(xs, ys, cs, semi_now());
            s_prim_shaded = 0;
        });
    end_triangle();
}

void glb_draw_flat_rect(int x, int y, int w, int h, u16 c) {
    run_slot(
        false, [&] { sw_draw_flat_rect(x, y, w, h, c); },
        [&] {
            if (w <= 0 || h <= 0) return;
            const u16 cs[3] = {c, c, c};
            const int xa[3] = {x, x + w, x}, ya[3] = {y, y, y + h};
            const int xb[3] = {x + w, x, x + w}, yb[3] = {y, y + h, y + h};
            const int band = g_wide_w - 2 * g_wide_off;
            if (!(g_wide_cur && g_wide_cur_base >= x && band > 0 && x + w - g_wide_cur_base >= band)) {
                gpu_geometry(xa, ya, cs, semi_now());
                gpu_geometry(xb, yb, cs, semi_now());
                return;
            }
            // A rectangle covering the whole band is a background: it fills the wide surface edge
            // to edge instead of being drawn there offset.
            flush_flat(kSiteFullBand);
            flush_tex(kSiteFullBand);
            s_wide_suppress = 1;
            gpu_geometry(xa, ya, cs, semi_now());
            gpu_geometry(xb, yb, cs, semi_now());
            flush_flat(kSiteFullBand);
            s_wide_suppress = 0;
            wide_full_band_rect(y, h, c, semi_now());
        });
}

void glb_draw_line(int x0, int y0, int x1, int y1, u16 c) {
    run_slot(
        false, [&] { sw_draw_line(x0, y0, x1, y1, c); },
        [&] {
            const int xs[2] = {x0, x1}, ys[2] = {y0, y1};
            const u16 cs[2] = {c, c};
            gpu_geometry_line(xs, ys, cs, semi_now());
        });
}

void glb_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1) {
    run_slot(
        false, [&] { sw_draw_shaded_line(x0, y0, c0, x1, y1, c1); },
        [&] {
            const int xs[2] = {x0, x1}, ys[2] = {y0, y1};
            const u16 cs[2] = {c0, c1};
            s_prim_shaded = 1;
            gpu_geometry_line(xs, ys, cs, semi_now());
            s_prim_shaded = 0;
        });
}

void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                int u2, int v2, u16 cx, u16 cy, u16 tp) {
    run_slot(
        true, [&] { sw_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, tp); },
        [&] {
            const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
            const float r = static_cast<float>(s_mod_r) / 255.0f, g = static_cast<float>(s_mod_g) / 255.0f,
                        b = static_cast<float>(s_mod_b) / 255.0f;
            const float cs[9] = {r, g, b, r, g, b, r, g, b};
            gpu_textured_triangle(xs, ys, us, vs, cs, tp, cx, cy, s_mod_raw, semi_now(), nullptr);
        });
    end_triangle();
}

void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1, int u1, int v1,
                                       u32 c1, int x2, int y2, int u2, int v2, u32 c2, u16 cx, u16 cy, u16 tp,
                                       int raw) {
    run_slot(
        true,
        [&] {
            sw_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, cx, cy, tp,
                                             raw);
        },
        [&] {
            const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
            float cs[9];
            const u32 c[3] = {c0, c1, c2};
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k) cs[3 * i + k] = static_cast<float>((c[i] >> (8 * k)) & 255) / 255.0f;
            gpu_textured_triangle(xs, ys, us, vs, cs, tp, cx, cy, raw, semi_now(), nullptr);
        });
    end_triangle();
}

void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 cx, u16 cy, u16 tp) {
    run_slot(
        true, [&] { sw_draw_textured_rect(x, y, w, h, u, v, cx, cy, tp); },
        [&] {
            s_prim_rect = 1;
            if (w > 0 && h > 0) gpu_textured_rect(x, y, w, h, u, v, u + w, v + h, cx, cy, tp, semi_now());
            s_prim_rect = 0;
        });
}

void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, u16 cx, u16 cy,
                                   u16 tp) {
    run_slot(
        true, [&] { sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, cx, cy, tp); },
        [&] {
            s_prim_rect = 1;
            if (w > 0 && h > 0) gpu_textured_rect(x, y, w, h, u0, v0, u1, v1, cx, cy, tp, semi_now());
            s_prim_rect = 0;
        });
}
