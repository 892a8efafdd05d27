// Software rasterizer: lines and rectangles. Flat, textured and scaled textured rectangles
// (sprites) are clipped to the surface and drawn a row at a time, a texel covering s x s pixels
// of a surface at scale s; lines follow the console's fixed-point walk, each point a block of
// the surface's scale. Each is drawn into VRAM here and queued for the scaled copy and the wide
// surface.
#include <algorithm>
#include <cstdlib>

#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_sw_internal.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_sw_span.h"

using namespace gpu_sw_internal;

namespace {

// ---- Rectangles ----

struct RectClip {
    int xa, xb, ya, yb;
};

RectClip clip_rect(const Surface& s, int x, int y, int w, int h) {
    return RectClip{std::max(x, s.x1), static_cast<int>(std::min<i64>(static_cast<i64>(x) + w - 1, s.x2)),
                    std::max(y, s.y1), static_cast<int>(std::min<i64>(static_cast<i64>(y) + h - 1, s.y2))};
}

void raster_flat_rect(const Cmd& c, SwRowSplit sp) {
    const Surface& s = c.s;
    const RectArgs& r = c.rect;
    if (r.w <= 0 || r.h <= 0 || !s.px) return;
    const RectClip k = clip_rect(s, r.x, r.y, r.w, r.h);
    if (k.xa > k.xb) return;
    const u16 colour = static_cast<u16>(r.colour & 0x7FFF);
    sw_for_rows(k.ya, k.yb, sp, [&](int row) {
        if (store_span<FillSpan>(c.st, surface_row(s, row) + k.xa, k.xb - k.xa + 1, colour, c.st.set)) mark_row(s, row);
    });
}

// Texel entries of the columns i0 .. i0 + n - 1 of a sprite row whose texels cover k pixels
// each: texel (u + i / k) AND 255 for column i.
void sprite_row_entries(const Cmd& c, int u, int i0, int n, int k, int tv, u32* out) {
    int q = i0 / k, rem = i0 % k;
    for (int i = 0; i < n;) {
        const u32 e = texel_entry(texel_fetch(c.tex, (u + q) & 255, tv), c.st.raw, c.st.mr, c.st.mg, c.st.mb);
        const int run = std::min(k - rem, n - i);
        for (int j = 0; j < run; ++j) out[i + j] = e;
        i += run;
        ++q;
        rem = 0;
    }
}

// Each texel covers k x k surface pixels, k the surface's scale.
void raster_textured_rect(const Cmd& c, SwRowSplit sp) {
    const Surface& s = c.s;
    const RectArgs& r = c.rect;
    if (r.w <= 0 || r.h <= 0 || !s.px) return;
    const int k = std::max(s.scale, 1);
    const RectClip rc = clip_rect(s, r.x, r.y, r.w, r.h);
    if (rc.xa > rc.xb) return;
    const int n = rc.xb - rc.xa + 1, i0 = rc.xa - r.x;
    const float d = filter_offset(k), fk = static_cast<float>(k);
    u32 eb[kChunk];
    int have_tv = -1;  // the texel row eb holds, when the row fits in it
    sw_for_rows(rc.ya, rc.yb, sp, [&](int row) {
        const int j = row - r.y;
        u16* p = surface_row(s, row) + rc.xa;
        bool any = false;
        if (c.st.filter) {
            const float fv = static_cast<float>(r.v0) + static_cast<float>(j) / fk + d;
            const SwRatio ratio(k, static_cast<i64>(i0) + n);
            for (int xc = 0; xc < n; xc += c.chunk) {
                const int m = std::min(c.chunk, n - xc);
                for (int i = 0; i < m; ++i) {
                    const float fu = static_cast<float>(r.u0) + ratio(static_cast<i64>(i0) + xc + i) + d;
                    eb[i] = texel_entry(texel_fetch_bilinear(c.tex, fu, fv, c.st.uv_lim), c.st.raw, c.st.mr, c.st.mg,
                                        c.st.mb);
                }
                any |= store_span<TexelSpan>(c.st, p + xc, m, static_cast<const u32*>(eb), c.st.set);
            }
        } else {
            const int tv = (r.v0 + j / k) & 255;
            if (n <= kChunk && c.chunk == kChunk) {
                if (tv != have_tv) sprite_row_entries(c, r.u0, i0, n, k, tv, eb);
                have_tv = tv;
                any = store_span<TexelSpan>(c.st, p, n, static_cast<const u32*>(eb), c.st.set);
            } else {
                for (int xc = 0; xc < n; xc += c.chunk) {
                    const int m = std::min(c.chunk, n - xc);
                    sprite_row_entries(c, r.u0, i0 + xc, m, k, tv, eb);
                    any |= store_span<TexelSpan>(c.st, p + xc, m, static_cast<const u32*>(eb), c.st.set);
                }
            }
        }
        if (any) mark_row(s, row);
    });
}

// The texture rectangle [u0, u1) x [v0, v1) mapped onto w x h pixels; u1 < u0 mirrors.
void raster_textured_rect_scaled(const Cmd& c, SwRowSplit sp) {
    const Surface& s = c.s;
    const RectArgs& r = c.rect;
    if (r.w < 1 || r.h < 1 || !s.px) return;
    const RectClip rc = clip_rect(s, r.x, r.y, r.w, r.h);
    if (rc.xa > rc.xb) return;
    const int n = rc.xb - rc.xa + 1;
    const i64 i0 = static_cast<i64>(rc.xa) - r.x;
    const float d = filter_offset(s.scale);
    const i64 du = static_cast<i64>(r.u1) - r.u0, dv = static_cast<i64>(r.v1) - r.v0;
    // Column i takes texel u0 + trunc(i du / w): a quotient and remainder stepped per pixel.
    const i64 mag = std::abs(du), step_q = mag / r.w, step_r = mag % r.w;
    const int sign = du < 0 ? -1 : 1;
    const i64 q0 = i0 * mag / r.w, r0 = i0 * mag % r.w;
    u32 eb[kChunk];
    sw_for_rows(rc.ya, rc.yb, sp, [&](int row) {
        const i64 j = row - r.y;
        u16* p = surface_row(s, row) + rc.xa;
        bool any = false;
        if (c.st.filter) {
            const float fv = static_cast<float>(r.v0) +
                             static_cast<float>(dv) * static_cast<float>(j) / static_cast<float>(r.h) + d;
            const float fdu = static_cast<float>(du), fw = static_cast<float>(r.w);
            const SwRatio ratio(r.w, mag * (i0 + n));
            for (int xc = 0; xc < n; xc += c.chunk) {
                const int m = std::min(c.chunk, n - xc);
                for (int i = 0; i < m; ++i) {
                    const i64 col = i0 + xc + i;
                    const float a = ratio.exact ? ratio(du * col) : fdu * static_cast<float>(col) / fw;
                    const float fu = static_cast<float>(r.u0) + a + d;
                    eb[i] = texel_entry(texel_fetch_bilinear(c.tex, fu, fv, c.st.uv_lim), c.st.raw, c.st.mr, c.st.mg,
                                        c.st.mb);
                }
                any |= store_span<TexelSpan>(c.st, p + xc, m, static_cast<const u32*>(eb), c.st.set);
            }
        } else {
            const int tv = static_cast<int>((r.v0 + j * dv / r.h) & 255);
            i64 q = q0, rem = r0;
            for (int xc = 0; xc < n; xc += c.chunk) {
                const int m = std::min(c.chunk, n - xc);
                for (int i = 0; i < m; ++i) {
                    const int tu = static_cast<int>((r.u0 + sign * q) & 255);
                    eb[i] = texel_entry(texel_fetch(c.tex, tu, tv), c.st.raw, c.st.mr, c.st.mg, c.st.mb);
                    q += step_q;
                    rem += step_r;
                    if (rem >= r.w) {
                        rem -= r.w;
                        ++q;
                    }
                }
                any |= store_span<TexelSpan>(c.st, p + xc, m, static_cast<const u32*>(eb), c.st.set);
            }
        }
        if (any) mark_row(s, row);
    });
}

void set_rect(Cmd& c, RasterFn run, int x, int y, int w, int h) {
    c.run = run;
    c.rect.x = x;
    c.rect.y = y;
    c.rect.w = w;
    c.rect.h = h;
}

// Draws a rectangle into VRAM here and queues it for the scaled copy (x, y, w, h at 1x); `uv`
// for textured ones. Returns the queued command's number.
u64 draw_rect_vram_hr(Cmd& c, RasterFn run, int x, int y, int w, int h, const UvRange* uv) {
    set_rect(c, run, x, y, w, h);
    c.s = vram_surface();
    const i64 x0 = x, x1 = static_cast<i64>(x) + w - 1, y0 = y, y1 = static_cast<i64>(y) + h - 1;
    before_draw(x0, x1, y0, y1);
    c.chunk = uv && samples_own_pixels(c.tex, *uv, x0, x1, y0, y1) ? 1 : kChunk;
    c.run(c, kAllRows);
    c.chunk = kChunk;
    if (!g_hr) return 0;
    const int s = g_scale;
    set_rect(c, run, s * x, s * y, s * w, s * h);
    c.s = hr_surface();
    return submit(c);
}

UvRange rect_uv(int u0, int v0, int u1, int v1) {
    return UvRange{std::min(u0, u1), std::max(u0, u1), std::min(v0, v1), std::max(v0, v1)};
}

// ---- Lines ----

// The k x k block of one line point; each pixel is clipped on its own.
inline void plot_block(const Cmd& c, int X, int Y, int k, u16 colour, SwRowSplit sp) {
    const Surface& s = c.s;
    for (int j = 0; j < k; ++j) {
        const int y = Y + j;
        if (y < s.y1 || y > s.y2 || !sw_owns_row(sp, y)) continue;
        const int xa = std::max(X, s.x1), xb = std::min(X + k - 1, s.x2);
        if (xa > xb) continue;
        if (store_span<FillSpan>(c.st, surface_row(s, y) + xa, xb - xa + 1, colour, c.st.set)) mark_row(s, y);
    }
}

// The console walks max(|dx|, |dy|) + 1 points from the left end in 32.32 fixed point, x (and y
// when it steps upwards) starting just short of the pixel centre. Shaded colours step their
// 8-bit channels from the first end point by the change over the steps with 12 fraction bits,
// truncated, from half a step up.
void raster_line(const Cmd& c, SwRowSplit sp) {
    const LineArgs& l = c.line;
    if (!c.s.px) return;
    const int steps = std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0));
    const bool flip = steps > 0 && l.x0 > l.x1;
    const int xa = flip ? l.x1 : l.x0, ya = flip ? l.y1 : l.y0;
    const int dx = flip ? l.x0 - l.x1 : l.x1 - l.x0, dy = flip ? l.y0 - l.y1 : l.y1 - l.y0;
    const i64 sx = steps ? sw_line_step(dx, steps) : 0, sy = steps ? sw_line_step(dy, steps) : 0;
    i64 fx = (static_cast<i64>(xa) << 32) + (i64{1} << 31) - 1024;
    i64 fy = (static_cast<i64>(ya) << 32) + (i64{1} << 31) - (sy < 0 ? 1024 : 0);
    // Colours from the walk's first point: the far end's when the walk starts at the second.
    const u32 ca = flip ? l.e1 : l.e0, cb = flip ? l.e0 : l.e1;
    int acc[3], step[3];
    for (int k = 0; k < 3; ++k) {
        const int a = static_cast<int>(ca >> (8 * k) & 255), b = static_cast<int>(cb >> (8 * k) & 255);
        acc[k] = (a << 12) + 0x800;
        step[k] = steps ? ((b - a) * 4096) / steps : 0;
    }
    for (int i = 0; i <= steps; ++i, fx += sx, fy += sy) {
        u16 colour = l.c0;
        if (l.shaded) {
            colour = 0;
            for (int k = 0; k < 3; ++k) {
                colour = static_cast<u16>(colour | (std::clamp(acc[k] >> 12, 0, 255) >> 3) << (5 * k));
                acc[k] += step[k];
            }
        }
        const int x = static_cast<int>(fx >> 32), y = static_cast<int>(fy >> 32);
        plot_block(c, l.k * (x + l.shift), l.k * y, l.k, static_cast<u16>(colour & 0x7FFF), sp);
    }
}

void draw_line_common(int x0, int y0, u16 c0, int x1, int y1, u16 c1, bool shaded) {
    if (!g_vram) return;
    clut_cache_invalidate();
    Cmd c = new_cmd();
    c.run = raster_line;
    auto c24 = [](u16 c) {
        return static_cast<u32>(widen5(c & 31) | widen5(c >> 5 & 31) << 8 | widen5(c >> 10 & 31) << 16);
    };
    u32 e0 = c24(c0), e1 = c24(c1);
    // The caller's 24-bit colours stand for the 15-bit ones only when they reduce to them.
    if (g_line24_valid && gpu_color15(g_line24[0]) == (c0 & 0x7FFF) && gpu_color15(g_line24[1]) == (c1 & 0x7FFF)) {
        e0 = g_line24[0];
        e1 = g_line24[1];
    }
    g_line24_valid = false;
    c.line = LineArgs{x0, y0, x1, y1, c0, c1, shaded, 1, 0, e0, e1};
    c.s = vram_surface();
    before_draw(std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1));
    c.run(c, kAllRows);
    const int s = g_scale;
    if (g_hr) {
        c.s = hr_surface();
        c.line.k = s;
        submit(c);
    }
    if (g_wide_cur) {
        c.s = wide_surface();
        c.line.k = s;
        c.line.shift = view_shift + g_wide_off - g_wide_cur_base;
        submit(c);
    }
}

}  // namespace

// ---- Rectangles ----

void sw_draw_flat_rect(int x, int y, int w, int h, u16 c) {
    clut_cache_invalidate();
    if (!g_vram) return;
    Cmd cmd = new_cmd();
    cmd.rect.colour = c;
    draw_rect_vram_hr(cmd, raster_flat_rect, x, y, w, h, nullptr);
    if (!g_wide_cur) return;
    const int s = g_scale;
    cmd.s = wide_surface();
    const int D = g_wide_w - 2 * g_wide_off;
    if (D > 0 && x <= g_wide_cur_base && x + w - g_wide_cur_base >= D) {
        // Background fills reach into the margins.
        set_rect(cmd, raster_flat_rect, 0, s * y, cmd.s.pitch, s * h);
        submit(cmd);
        return;
    }
    const WideMap m = wide_map(true);
    const int l = stretch_x(m, x), r = stretch_x(m, x + w);
    if (m.stretch && (r - l <= 0 || h <= 0)) return;
    set_rect(cmd, raster_flat_rect, s * (l + m.shift), s * y, s * (r - l), s * h);
    submit(cmd);
}

void sw_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 clut_x, u16 clut_y,
                           u16 texpage) {
    if (!g_vram) return;
    if (g_texture_filter) set_rect_uv_limits(u, v, u + w, v + h);
    Cmd cmd = new_cmd();
    cmd.tex = make_tex(clut_x, clut_y, texpage);
    cmd.rect.u0 = u;
    cmd.rect.v0 = v;
    const UvRange uv = rect_uv(u, v, u + w - 1, v + h - 1);
    u64 seq = draw_rect_vram_hr(cmd, raster_textured_rect, x, y, w, h, &uv);
    const int s = g_scale;
    if (g_wide_cur) {
        const WideMap m = wide_map(true);
        cmd.s = wide_surface();
        if (m.stretch) {
            const int l = stretch_x(m, x), r = stretch_x(m, x + w);
            if (r - l > 0 && h > 0) {
                set_rect(cmd, raster_textured_rect_scaled, s * (l + m.shift), s * y, s * (r - l), s * h);
                cmd.rect.u1 = u + w;
                cmd.rect.v1 = v + h;
                seq = std::max(seq, submit(cmd));
            }
        } else {
            set_rect(cmd, raster_textured_rect, s * (x + m.shift), s * y, s * w, s * h);
            seq = std::max(seq, submit(cmd));
        }
    }
    if (seq) note_texture_reads(cmd.tex, uv, seq);
}

void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  u16 clut_x, u16 clut_y, u16 texpage) {
    if (!g_vram || w < 1 || h < 1) return;
    if (g_texture_filter) set_rect_uv_limits(u0, v0, u1, v1);
    Cmd cmd = new_cmd();
    cmd.tex = make_tex(clut_x, clut_y, texpage);
    cmd.rect.u0 = u0;
    cmd.rect.v0 = v0;
    cmd.rect.u1 = u1;
    cmd.rect.v1 = v1;
    const UvRange uv = rect_uv(u0, v0, u1, v1);
    u64 seq = draw_rect_vram_hr(cmd, raster_textured_rect_scaled, x, y, w, h, &uv);
    const int s = g_scale;
    if (g_wide_cur) {
        const WideMap m = wide_map(true);
        const int l = stretch_x(m, x), r = stretch_x(m, x + w);
        if (r - l > 0) {
            set_rect(cmd, raster_textured_rect_scaled, s * (l + m.shift), s * y, s * (r - l), s * h);
            cmd.s = wide_surface();
            seq = std::max(seq, submit(cmd));
        }
    }
    if (seq) note_texture_reads(cmd.tex, uv, seq);
}

// ---- Wide tiles ----

void sw_wide_emit_tile(int x, int y, int u, int v, u16 clut_x, u16 clut_y, u16 texpage, int r, int g, int b,
                       int raw, int semi_mode) {
    sw_set_color_modulation(r, g, b, raw);
    sw_set_semi_transparency(semi_mode >= 0 ? 1 : 0, semi_mode >= 0 ? semi_mode : 0);
    if (!g_vram || !g_wide_cur) return;
    Cmd cmd = new_cmd();
    cmd.tex = make_tex(clut_x, clut_y, texpage);
    cmd.rect.u0 = u;
    cmd.rect.v0 = v;
    const int s = g_scale;
    const Surface w = wide_surface();
    // The tile's band is a frame's 240 rows, whatever the drawing area.
    cmd.s = make_surface(w.px, w.pitch, w.height, s, w.x1, 0, w.x2, 240 * s - 1, false);
    set_rect(cmd, raster_textured_rect, s * (x + view_shift + g_wide_off - g_wide_cur_base), s * y, 16 * s, 16 * s);
    if (const u64 seq = submit(cmd)) note_texture_reads(cmd.tex, rect_uv(u, v, u + 15, v + 15), seq);
}

// ---- Lines ----

void sw_draw_line(int x0, int y0, int x1, int y1, u16 c) { draw_line_common(x0, y0, c, x1, y1, c, false); }

void sw_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1) {
    draw_line_common(x0, y0, c0, x1, y1, c1, true);
}
