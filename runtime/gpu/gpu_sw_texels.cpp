// Software rasterizer: texel fetch set-up and the CLUT cache. A textured primitive's texel
// source (page, depth, texture window, the CLUT as the cache holds it), the bounds that keep
// bilinear taps inside the texels a primitive samples, and the VRAM areas it may sample, which
// queued commands note so that writes wait for them. The per-pixel fetches themselves are
// inline in gpu_sw_internal.h.
#include <algorithm>

#include "runtime/gpu/gpu_sw_internal.h"
#include "runtime/gpu/gpu_sw_renderer.h"

using namespace gpu_sw_internal;

namespace {

// ---- CLUT cache ----

// The console reads a CLUT into a cache when a primitive needs one it does not hold (another
// position, or 256 entries where 16 are held) and looks its texels up there: a primitive
// drawing over its own CLUT, or a fill over a CLUT in use, changes nothing the cache holds until
// it is read again. Drawing an untextured primitive, an upload or a copy empties it. The cached
// entries sit in a row of their own at their VRAM columns; queued commands keep the row they were
// given, so a ring of rows is used and the queue drained before one is taken again.
constexpr int kClutRows = 64;
u16 s_clut_rows[kClutRows][kVramW];
int s_clut_next = 0;
struct ClutCache {
    bool valid;
    int x, y, entries;
    const u16* row;
} s_clut{};

const u16* clut_cache_row(int clut_x, int clut_y, int entries) {
    clut_x &= 1023;
    clut_y &= 511;
    if (s_clut.valid && s_clut.x == clut_x && s_clut.y == clut_y && s_clut.entries >= entries) return s_clut.row;
    if (s_clut_next == 0) sync_pool();
    u16* row = s_clut_rows[s_clut_next];
    s_clut_next = (s_clut_next + 1) % kClutRows;
    const u16* src = g_vram + clut_y * kVramW;
    for (int i = 0; i < entries; ++i) row[(clut_x + i) & 1023] = src[(clut_x + i) & 1023];
    s_clut = ClutCache{true, clut_x, clut_y, entries, row};
    return row;
}

// The VRAM areas a textured primitive may sample, through f(x0, x1, y0, y1) (inclusive, inside
// VRAM): its texels widened for rounding and filter taps, the whole page where that wraps or a
// texture window applies. CLUTs are read from the cache's own rows, which no drawing changes.
template <class F>
void texture_areas(const Tex& t, UvRange uv, F&& f) {
    uv.u0 -= 2;
    uv.v0 -= 2;
    uv.u1 += 2;
    uv.v1 += 2;
    if (t.and_u != ~0 || uv.u0 < 0 || uv.u1 > 255) uv.u0 = 0, uv.u1 = 255;
    if (t.and_v != ~0 || uv.v0 < 0 || uv.v1 > 255) uv.v0 = 0, uv.v1 = 255;
    const int shift = 2 - t.depth;
    const int c0 = t.page_x + (uv.u0 >> shift), c1 = t.page_x + (uv.u1 >> shift);
    for_wrapped(c0, t.page_y + uv.v0, c1 - c0 + 1, uv.v1 - uv.v0 + 1, f);
}

// ---- Texel bounds ----

void page_rule(int& lo, int& hi) {
    if (lo / 256 == hi / 256) {
        lo &= 255;
        hi &= 255;
    } else {
        lo = 0;
        hi = 255;
    }
}

void rect_axis(int a, int b, int& lo, int& hi) {
    lo = std::min(a, b);
    hi = std::max(a, b);
    if (b - a > 0 && lo < hi) --hi;
    if (b - a < 0 && lo < hi) ++lo;
    page_rule(lo, hi);
}

}  // namespace

namespace gpu_sw_internal {

void clut_cache_invalidate() { s_clut.valid = false; }

Tex make_tex(u16 clut_x, u16 clut_y, u16 texpage) {
    Tex t{};
    t.vram = g_vram;
    t.page_x = (texpage & 15) * 64;
    t.page_y = (texpage >> 4 & 1) * 256;
    const int depth = texpage >> 7 & 3;
    t.depth = depth >= 2 ? 2 : depth;
    t.clut_x = clut_x;
    t.clut = t.depth < 2 ? clut_cache_row(clut_x, clut_y, t.depth == 0 ? 16 : 256) : g_vram + (clut_y & 511) * kVramW;
    t.window = g_tw_mask_x != 0 || g_tw_mask_y != 0;
    t.and_u = t.and_v = ~0;
    t.or_u = t.or_v = 0;
    if (t.window) {
        t.and_u = ~(g_tw_mask_x * 8);
        t.or_u = (g_tw_off_x & g_tw_mask_x) * 8;
        t.and_v = ~(g_tw_mask_y * 8);
        t.or_v = (g_tw_off_y & g_tw_mask_y) * 8;
    }
    return t;
}

void set_rect_uv_limits(int u0, int v0, int u1, int v1) { sw_rect_uv_limits(u0, v0, u1, v1, g_uv_lim); }

void note_texture_reads(const Tex& t, const UvRange& uv, u64 seq) {
    texture_areas(t, uv, [&](int x0, int x1, int y0, int y1) { note_reads(x0, x1, y0, y1, seq); });
}

bool samples_own_pixels(const Tex& t, const UvRange& uv, i64 x0, i64 x1, i64 y0, i64 y1) {
    x0 = std::max<i64>(x0, g_clip_x1);
    x1 = std::min<i64>(x1, g_clip_x2);
    y0 = std::max<i64>(y0, g_clip_y1);
    y1 = std::min<i64>(y1, g_clip_y2);
    if (x0 > x1 || y0 > y1) return false;
    bool hit = false;
    texture_areas(t, uv, [&](int a0, int a1, int b0, int b1) {
        hit = hit || (a0 <= x1 && x0 <= a1 && b0 <= y1 && y0 <= b1);
    });
    return hit;
}

}  // namespace gpu_sw_internal

void sw_rect_uv_limits(int u0, int v0, int u1, int v1, int out[4]) {
    rect_axis(u0, u1, out[0], out[2]);
    rect_axis(v0, v1, out[1], out[3]);
}

void sw_tri_uv_limits(const int x[3], const int y[3], const int u[3], const int v[3],
                      int perspective, int out[4]) {
    int umin = std::min({u[0], u[1], u[2]}), umax = std::max({u[0], u[1], u[2]});
    int vmin = std::min({v[0], v[1], v[2]}), vmax = std::max({v[0], v[1], v[2]});
    if (!perspective) {
        const i64 area = static_cast<i64>(x[1] - x[0]) * (y[2] - y[0]) -
                         static_cast<i64>(x[2] - x[0]) * (y[1] - y[0]);
        if (area != 0) {
            const i64 sign = area > 0 ? 1 : -1;
            auto trim = [&](const int c[3], int& lo, int& hi) {
                const i64 gx = sign * (static_cast<i64>(c[0]) * (y[1] - y[2]) +
                                       static_cast<i64>(c[1]) * (y[2] - y[0]) +
                                       static_cast<i64>(c[2]) * (y[0] - y[1]));
                const i64 gy = sign * (static_cast<i64>(c[0]) * (x[2] - x[1]) +
                                       static_cast<i64>(c[1]) * (x[0] - x[2]) +
                                       static_cast<i64>(c[2]) * (x[1] - x[0]));
                if ((gx != 0) == (gy != 0) || lo >= hi) return;
                if ((gx != 0 ? gx : gy) > 0) --hi;
                else ++lo;
            };
            trim(u, umin, umax);
            trim(v, vmin, vmax);
        }
    }
    page_rule(umin, umax);
    page_rule(vmin, vmax);
    out[0] = umin;
    out[1] = vmin;
    out[2] = umax;
    out[3] = vmax;
}
