// Software rasterizer. Every primitive is drawn into VRAM at 1x, again into the scaled copy at
// s-times coordinates when one exists, and into the current wide surface when the widescreen
// engine has selected one. Texels are always fetched from VRAM at 1x.
#include "runtime/gpu/gpu_sw_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/gpu/gpu_ws.h"

i32 g_ws_bd_stretch_on = 1;
i32 g_ws_bd_stretch_pct = 0;

namespace {

constexpr int kVramW = 1024;
constexpr int kVramH = 512;

// ---- Render state ----
u16* g_vram = nullptr;
int g_clip_x1 = 0, g_clip_y1 = 0, g_clip_x2 = 1023, g_clip_y2 = 511;
int g_semi_trans_enabled = 0, g_semi_trans_mode = 0;
int g_mask_set_bit = 0, g_mask_check_bit = 0;
int g_tw_mask_x = 0, g_tw_mask_y = 0, g_tw_off_x = 0, g_tw_off_y = 0;
int g_mod_r = 16, g_mod_g = 16, g_mod_b = 16, g_raw_texture = 0;
int g_texture_filter_req = 0, g_texture_filter = 0;
int g_faithful_authority = 0;
int g_precise_valid = 0;
i32 g_precise_x16[3] = {}, g_precise_y16[3] = {};
int g_perspective_valid = 0;
float g_perspective_q[3] = {1.0f, 1.0f, 1.0f};
u32 g_perspective_triangles = 0;
int g_uv_lim[4] = {0, 0, 255, 255};

// ---- Scaled copy ----
int g_scale = 1;
std::unique_ptr<u16[]> g_hr;
int g_hr_w = kVramW, g_hr_h = kVramH;

// ---- Wide surfaces ----
int g_wide_w = 0, g_wide_off = 0;
std::unique_ptr<u16[]> g_wide_surf[4];
int g_wide_base[4] = {-1, -1, -1, -1};
u16* g_wide_cur = nullptr;
int g_wide_cur_base = 0;
int view_enabled = 0, view_shift = 0, view_pad_left = 0, view_pad_right = 0;

int (*s_backdrop_query)() = nullptr;

// ---- Raster surfaces ----

// A drawing target. The clip rectangle is inclusive and already lies inside the surface.
struct Surface {
    u16* px;
    int pitch, height, scale;
    int x1, y1, x2, y2;
    bool vram;
};

Surface make_surface(u16* px, int pitch, int height, int scale, int x1, int y1, int x2, int y2,
                     bool is_vram) {
    return Surface{px, pitch, height, scale, std::max(x1, 0), std::max(y1, 0),
                   std::min(x2, pitch - 1), std::min(y2, height - 1), is_vram};
}

Surface vram_surface() {
    return make_surface(g_vram, kVramW, kVramH, 1, g_clip_x1, g_clip_y1, g_clip_x2, g_clip_y2, true);
}

Surface hr_surface() {
    const int s = g_scale;
    return make_surface(g_hr.get(), g_hr_w, g_hr_h, s, s * g_clip_x1, s * g_clip_y1,
                        s * (g_clip_x2 + 1) - 1, s * (g_clip_y2 + 1) - 1, false);
}

Surface wide_surface() {
    const int s = g_scale;
    return make_surface(g_wide_cur, g_wide_w * s, kVramH * s, s, s * view_pad_left, s * g_clip_y1,
                        s * (g_wide_w - view_pad_right) - 1, s * (g_clip_y2 + 1) - 1, false);
}

inline void mark_row(const Surface& s, int y) {
    if (s.vram && g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(y));
}

// ---- Per-pixel write rule ----

// Per-channel blend of 5-bit fields, done on all three at once: the channels are spread to
// bits 0, 11 and 22 of a 32-bit word so that carries and borrows stay inside each field.
constexpr u32 kSpreadGuard = 0x20u | 0x20u << 11 | 0x20u << 22;
inline u32 spread(u32 c) { return (c & 0x1F) | (c & 0x3E0) << 6 | (c & 0x7C00) << 12; }
inline u16 unspread(u32 s) { return static_cast<u16>((s & 0x1F) | (s >> 6 & 0x3E0) | (s >> 12 & 0x7C00)); }
inline u32 saturate(u32 sum) { return sum | ((sum & kSpreadGuard) >> 5) * 31; }

__attribute__((always_inline)) inline u16 blend(u16 b, u16 f) {
    const u32 B = spread(b), F = spread(f);
    switch (g_semi_trans_mode) {
        case 0: return unspread((B + F) >> 1);
        case 1: return unspread(saturate(B + F));
        case 2: {
            const u32 d = (B | kSpreadGuard) - F;
            return unspread(d & ((d & kSpreadGuard) >> 5) * 31);
        }
        default: return unspread(saturate(B + (F >> 2 & (0x7u | 0x7u << 11 | 0x7u << 22))));
    }
}

// Stores colour c with the given bit 15 unless the mask check protects the destination.
__attribute__((always_inline)) inline bool put(u16* p, u16 c, bool semi, u16 bit15) {
    const u16 d = *p;
    if (g_mask_check_bit && (d & 0x8000)) return false;
    if (semi) c = blend(d, c);
    *p = static_cast<u16>((c & 0x7FFF) | bit15 | (g_mask_set_bit ? 0x8000 : 0));
    return true;
}

inline u16 modulate(u16 t, int mr, int mg, int mb) {
    const int r = std::min(((t & 31) * mr) >> 4, 31);
    const int g = std::min(((t >> 5 & 31) * mg) >> 4, 31);
    const int b = std::min(((t >> 10 & 31) * mb) >> 4, 31);
    return static_cast<u16>(r | g << 5 | b << 10);
}

// The textured rule: transparent texels are skipped, semi-transparency only where the texel
// has bit 15, and the texel's bit 15 is kept.
__attribute__((always_inline)) inline bool put_texel(u16* p, u16 texel, bool raw, int mr, int mg, int mb) {
    if (texel == 0) return false;
    const u16 c = raw ? static_cast<u16>(texel & 0x7FFF) : modulate(texel, mr, mg, mb);
    const u16 bit = texel & 0x8000;
    return put(p, c, g_semi_trans_enabled && bit, bit);
}

// ---- Texel fetch ----

struct Tex {
    const u16* vram;
    int page_x, page_y;
    int depth;  // 0 4-bit, 1 8-bit, 2 15-bit
    int clut_x, clut_y;
    int and_u, or_u, and_v, or_v;
    bool window;
};

Tex make_tex(u16 clut_x, u16 clut_y, u16 texpage) {
    Tex t{};
    t.vram = g_vram;
    t.page_x = (texpage & 15) * 64;
    t.page_y = (texpage >> 4 & 1) * 256;
    const int depth = texpage >> 7 & 3;
    t.depth = depth >= 2 ? 2 : depth;
    t.clut_x = clut_x;
    t.clut_y = clut_y & 511;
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

// u and v in 0..255; the raw texel or CLUT entry, 0 meaning transparent.
template <int Depth>
inline u16 texel_fetch_depth(const Tex& t, int u, int v) {
    u = (u & t.and_u) | t.or_u;
    v = (v & t.and_v) | t.or_v;
    const u16* row = t.vram + ((v + t.page_y) & 511) * kVramW;
    switch (Depth) {
        case 0: {
            const u16 w = row[(t.page_x + u / 4) & 1023];
            const int index = w >> (4 * (u & 3)) & 15;
            return t.vram[t.clut_y * kVramW + ((t.clut_x + index) & 1023)];
        }
        case 1: {
            const u16 w = row[(t.page_x + u / 2) & 1023];
            const int index = w >> (8 * (u & 1)) & 255;
            return t.vram[t.clut_y * kVramW + ((t.clut_x + index) & 1023)];
        }
        default:
            return row[(t.page_x + u) & 1023];
    }
}

inline u16 texel_fetch(const Tex& t, int u, int v) {
    switch (t.depth) {
        case 0: return texel_fetch_depth<0>(t, u, v);
        case 1: return texel_fetch_depth<1>(t, u, v);
        default: return texel_fetch_depth<2>(t, u, v);
    }
}

// Float texture coordinates to integers, truncating, kept in a range where the conversion is
// defined whatever the interpolation produced.
inline int trunc_coord(float f) {
    if (!(f > -1.0e6f)) return -1000000;
    if (f > 1.0e6f) return 1000000;
    return static_cast<int>(f);
}

u16 texel_fetch_bilinear(const Tex& t, float u, float v) {
    const int iu = trunc_coord(std::floor(u)), iv = trunc_coord(std::floor(v));
    const int fu = static_cast<int>((u - std::floor(u)) * 256.0f);
    const int fv = static_cast<int>((v - std::floor(v)) * 256.0f);
    int pu = iu & 255, pv = iv & 255;
    int nu = (fu >= 128 ? iu + 1 : iu - 1) & 255;
    int nv = (fv >= 128 ? iv + 1 : iv - 1) & 255;
    const int wu = std::min(std::abs(fu - 128), 128), wv = std::min(std::abs(fv - 128), 128);
    if (!t.window) {
        pu = std::clamp(pu, g_uv_lim[0], std::max(g_uv_lim[0], g_uv_lim[2]));
        nu = std::clamp(nu, g_uv_lim[0], std::max(g_uv_lim[0], g_uv_lim[2]));
        pv = std::clamp(pv, g_uv_lim[1], std::max(g_uv_lim[1], g_uv_lim[3]));
        nv = std::clamp(nv, g_uv_lim[1], std::max(g_uv_lim[1], g_uv_lim[3]));
    }
    const u16 primary = texel_fetch(t, pu, pv);
    if (primary == 0) return 0;
    const u16 tap[4] = {primary, texel_fetch(t, nu, pv), texel_fetch(t, pu, nv), texel_fetch(t, nu, nv)};
    int wt[4] = {(256 - wu) * (256 - wv), wu * (256 - wv), (256 - wu) * wv, wu * wv};
    int total = 0, r = 0, g = 0, b = 0, masked = 0;
    for (int k = 0; k < 4; ++k) {
        if (k > 0 && tap[k] == 0) wt[k] = 0;
        total += wt[k];
        r += wt[k] * (tap[k] & 31);
        g += wt[k] * (tap[k] >> 5 & 31);
        b += wt[k] * (tap[k] >> 10 & 31);
        if (tap[k] & 0x8000) masked += wt[k];
    }
    const u16 bit = 2 * masked >= total ? 0x8000 : 0;
    return static_cast<u16>((r / total) | (g / total) << 5 | (b / total) << 10 | bit);
}

inline float filter_offset(int scale) { return 0.5f / static_cast<float>(std::max(scale, 1)) - 1.0f / 64.0f; }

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

void set_rect_uv_limits(int u0, int v0, int u1, int v1) { sw_rect_uv_limits(u0, v0, u1, v1, g_uv_lim); }

// ---- Triangles ----

enum TriKind { kFlat, kGouraud, kTextured, kShadedTextured };

struct TriVert {
    int x, y;
    int r, g, b;  // 5-bit channels
    float u, v;
    float q;  // perspective weight
};

struct TriStyle {
    u16 colour;
    const Tex* tex;
    bool raw;
    bool perspective;
};

// An edge in signed 32.32 fixed point, stepping from its upper vertex.
struct Edge {
    i64 x;
    i64 slope;
    int ya;
    i64 at(int y) const { return (x + slope * (y - ya) + 0xFFFFF800LL) >> 32; }
};

Edge make_edge(int xa, int ya, int xb, int yb) {
    Edge e{static_cast<i64>(xa) * 4294967296LL, 0, ya};
    const i64 dx = static_cast<i64>(xb) - xa, dy = static_cast<i64>(yb) - ya;
    if (dy > 0) {
        const i64 r = dx > 0 ? dy - 1 : (dx < 0 ? -(dy - 1) : 0);
        e.slope = (dx * 4294967296LL + r) / dy;
    }
    return e;
}

// Attributes interpolated along edges: r, g, b, u, v, u q, v q, q.
constexpr int kAttrs = 8;

void vertex_attrs(const TriVert& v, float out[kAttrs]) {
    out[0] = static_cast<float>(v.r);
    out[1] = static_cast<float>(v.g);
    out[2] = static_cast<float>(v.b);
    out[3] = v.u;
    out[4] = v.v;
    out[5] = v.u * v.q;
    out[6] = v.v * v.q;
    out[7] = v.q;
}

template <int N>
inline void lerp_attrs(const float* a, const float* b, float t, float* out) {
    for (int i = 0; i < N; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
}

template <int K, int Depth>
void raster_triangle(const Surface& s, const TriVert in[3], const TriStyle& st) {
    constexpr bool kShaded = K == kGouraud || K == kShadedTextured;
    constexpr bool kTex = K == kTextured || K == kShadedTextured;
    const TriVert* a = &in[0];
    const TriVert* b = &in[1];
    const TriVert* c = &in[2];
    if (b->y < a->y) std::swap(a, b);
    if (c->y < b->y) std::swap(b, c);
    if (b->y < a->y) std::swap(a, b);
    const TriVert& T = *a;
    const TriVert& M = *b;
    const TriVert& B = *c;
    if (T.y == B.y || !s.px) return;
    const int ylo = std::max(T.y, s.y1), yhi = std::min(B.y - 1, s.y2);
    if (ylo > yhi) return;
    const Edge e_long = make_edge(T.x, T.y, B.x, B.y);
    const Edge e_up = make_edge(T.x, T.y, M.x, M.y);
    const Edge e_down = make_edge(M.x, M.y, B.x, B.y);

    float at[kAttrs], am[kAttrs], ab[kAttrs];
    vertex_attrs(T, at);
    vertex_attrs(M, am);
    vertex_attrs(B, ab);
    const bool persp = kTex && st.perspective;
    const bool filter = kTex && g_texture_filter;
    const float d = filter_offset(s.scale);
    const bool semi_all = g_semi_trans_enabled != 0;
    const int mr = g_mod_r, mg = g_mod_g, mb = g_mod_b;
    const Tex tex = kTex ? *st.tex : Tex{};  // a local copy stays in registers

    for (int y = ylo; y <= yhi; ++y) {
        const bool upper = y < M.y;
        const i64 xl = e_long.at(y);
        const i64 xs = upper ? e_up.at(y) : e_down.at(y);
        if (xl == xs) continue;
        const i64 left = std::min(xl, xs), right = std::max(xl, xs);
        const int x0 = static_cast<int>(std::max<i64>(left, s.x1));
        const int x1 = static_cast<int>(std::min<i64>(right, static_cast<i64>(s.x2) + 1));
        if (x0 >= x1) continue;
        u16* row = s.px + static_cast<size_t>(y) * s.pitch;
        bool any = false;
        if constexpr (K == kFlat) {
            for (int x = x0; x < x1; ++x) any |= put(row + x, st.colour, semi_all, 0);
        } else {
            float L[kAttrs], S[kAttrs];
            const float pl = static_cast<float>(y - T.y) / static_cast<float>(B.y - T.y);
            lerp_attrs<kAttrs>(at, ab, pl, L);
            if (upper) {
                const float ps = static_cast<float>(y - T.y) / static_cast<float>(M.y - T.y);
                lerp_attrs<kAttrs>(at, am, ps, S);
            } else {
                const float ps = static_cast<float>(y - M.y) / static_cast<float>(B.y - M.y);
                lerp_attrs<kAttrs>(am, ab, ps, S);
            }
            const float* lv = xl < xs ? L : S;
            const float* rv = xl < xs ? S : L;
            int lc[3] = {0, 0, 0}, dc[3] = {0, 0, 0};
            if constexpr (kShaded) {
                for (int k = 0; k < 3; ++k) {
                    lc[k] = static_cast<int>(lv[k]);
                    dc[k] = static_cast<int>(rv[k]) - lc[k];
                }
            }
            const float span = static_cast<float>(right - left);
            for (int x = x0; x < x1; ++x) {
                const float t = static_cast<float>(x - left) / span;
                int cr = 0, cg = 0, cb = 0;
                if constexpr (kShaded) {
                    cr = std::clamp(lc[0] + static_cast<int>(static_cast<float>(dc[0]) * t), 0, 31);
                    cg = std::clamp(lc[1] + static_cast<int>(static_cast<float>(dc[1]) * t), 0, 31);
                    cb = std::clamp(lc[2] + static_cast<int>(static_cast<float>(dc[2]) * t), 0, 31);
                }
                if constexpr (K == kGouraud) {
                    any |= put(row + x, static_cast<u16>(cr | cg << 5 | cb << 10), semi_all, 0);
                } else if constexpr (kTex) {
                    float u = lv[3] + (rv[3] - lv[3]) * t;
                    float v = lv[4] + (rv[4] - lv[4]) * t;
                    if (persp) {
                        const float q = lv[7] + (rv[7] - lv[7]) * t;
                        if (q > 1e-12f) {
                            u = (lv[5] + (rv[5] - lv[5]) * t) / q;
                            v = (lv[6] + (rv[6] - lv[6]) * t) / q;
                        }
                    }
                    const u16 texel = filter ? texel_fetch_bilinear(tex, u + d, v + d)
                                             : texel_fetch_depth<Depth>(tex, trunc_coord(u) & 255, trunc_coord(v) & 255);
                    if constexpr (K == kTextured) any |= put_texel(row + x, texel, st.raw, mr, mg, mb);
                    else any |= put_texel(row + x, texel, st.raw, cr, cg, cb);
                }
            }
        }
        if (any) mark_row(s, y);
    }
}

template <int K>
void raster_triangle(const Surface& s, const TriVert in[3], const TriStyle& st) {
    if constexpr (K == kTextured || K == kShadedTextured) {
        switch (st.tex->depth) {
            case 0: raster_triangle<K, 0>(s, in, st); return;
            case 1: raster_triangle<K, 1>(s, in, st); return;
            default: raster_triangle<K, 2>(s, in, st); return;
        }
    } else {
        raster_triangle<K, 2>(s, in, st);
    }
}

int round_fixed(i64 p) {
    return p >= 0 ? static_cast<int>((p + 0x8000) >> 16) : -static_cast<int>((0x8000 - p) >> 16);
}

// How primitives land in the wide target: x becomes s (x + shift), backdrop primitives first
// stretched about the centre of the 4:3 image.
struct WideMap {
    int s;
    int shift;
    bool stretch;
    float factor, centre;
};

bool backdrop_now() {
    int (*q)() = s_backdrop_query ? s_backdrop_query : psx_ws_prim_in_backdrop;
    return (q() & 3) != 0;
}

WideMap wide_map(bool stretchable) {
    WideMap m{g_scale, view_shift + g_wide_off - g_wide_cur_base, false, 1.0f, 0.0f};
    const int D = g_wide_w - 2 * g_wide_off;
    if (stretchable && g_ws_bd_stretch_on && g_wide_w > 0 && D > 0 && backdrop_now()) {
        m.stretch = true;
        m.factor = g_ws_bd_stretch_pct >= 1 ? static_cast<float>(g_ws_bd_stretch_pct) / 100.0f
                                            : static_cast<float>(g_wide_w) / static_cast<float>(D);
        m.centre = static_cast<float>(g_wide_cur_base) + static_cast<float>(D) / 2.0f;
    }
    return m;
}

int stretch_x(const WideMap& m, int x) {
    if (!m.stretch) return x;
    return static_cast<int>(std::lround((static_cast<float>(x) - m.centre) * m.factor + m.centre));
}

template <int K>
void draw_triangle_targets(const TriVert v[3], const TriStyle& st) {
    raster_triangle<K>(vram_surface(), v, st);
    const int s = g_scale;
    if (g_hr) {
        TriVert sv[3] = {v[0], v[1], v[2]};
        for (int i = 0; i < 3; ++i) {
            if (g_precise_valid) {
                sv[i].x = round_fixed(static_cast<i64>(g_precise_x16[i]) * s);
                sv[i].y = round_fixed(static_cast<i64>(g_precise_y16[i]) * s);
            } else {
                sv[i].x = v[i].x * s;
                sv[i].y = v[i].y * s;
            }
        }
        raster_triangle<K>(hr_surface(), sv, st);
    }
    if (g_wide_cur) {
        const WideMap m = wide_map(!g_precise_valid);
        TriVert wv[3] = {v[0], v[1], v[2]};
        for (int i = 0; i < 3; ++i) {
            if (g_precise_valid) {
                wv[i].x = round_fixed(static_cast<i64>(g_precise_x16[i]) * s) + s * m.shift;
                wv[i].y = round_fixed(static_cast<i64>(g_precise_y16[i]) * s);
            } else {
                wv[i].x = s * (stretch_x(m, v[i].x) + m.shift);
                wv[i].y = s * v[i].y;
            }
        }
        raster_triangle<K>(wide_surface(), wv, st);
    }
}

void finish_triangle() {
    g_precise_valid = 0;
    g_perspective_valid = 0;
}

TriVert vert(int x, int y) { return TriVert{x, y, 0, 0, 0, 0.0f, 0.0f, 1.0f}; }

void set_colour15(TriVert& v, u16 c) {
    v.r = c & 31;
    v.g = c >> 5 & 31;
    v.b = c >> 10 & 31;
}

void set_colour24(TriVert& v, u32 c) {
    v.r = static_cast<int>(c >> 3 & 31);
    v.g = static_cast<int>(c >> 11 & 31);
    v.b = static_cast<int>(c >> 19 & 31);
}

// Common set-up of the two textured drivers; false when nothing is drawn.
bool textured_setup(TriVert v[3], const int u[3], const int tv[3]) {
    if (static_cast<i64>(v[2].x - v[0].x) * (v[1].y - v[0].y) ==
        static_cast<i64>(v[2].y - v[0].y) * (v[1].x - v[0].x))
        return false;
    for (int i = 0; i < 3; ++i) {
        v[i].u = static_cast<float>(u[i]);
        v[i].v = static_cast<float>(tv[i]);
        v[i].q = g_perspective_valid ? g_perspective_q[i] : 1.0f;
    }
    if (g_texture_filter) {
        const int xs[3] = {v[0].x, v[1].x, v[2].x}, ys[3] = {v[0].y, v[1].y, v[2].y};
        sw_tri_uv_limits(xs, ys, u, tv, g_perspective_valid, g_uv_lim);
    }
    return true;
}

// ---- Rectangles ----

void raster_flat_rect(const Surface& s, int x, int y, int w, int h, u16 c) {
    if (w <= 0 || h <= 0 || !s.px) return;
    const int xa = std::max(x, s.x1), xb = static_cast<int>(std::min<i64>(static_cast<i64>(x) + w - 1, s.x2));
    const int ya = std::max(y, s.y1), yb = static_cast<int>(std::min<i64>(static_cast<i64>(y) + h - 1, s.y2));
    const bool semi = g_semi_trans_enabled != 0;
    for (int row = ya; row <= yb; ++row) {
        u16* p = s.px + static_cast<size_t>(row) * s.pitch;
        bool any = false;
        for (int col = xa; col <= xb; ++col) any |= put(p + col, c, semi, 0);
        if (any) mark_row(s, row);
    }
}

// Each texel covers k x k surface pixels, k the surface's scale.
void raster_textured_rect(const Surface& s, int x, int y, int w, int h, int u, int v, const Tex& t) {
    if (w <= 0 || h <= 0 || !s.px) return;
    const int k = std::max(s.scale, 1);
    const int xa = std::max(x, s.x1), xb = static_cast<int>(std::min<i64>(static_cast<i64>(x) + w - 1, s.x2));
    const int ya = std::max(y, s.y1), yb = static_cast<int>(std::min<i64>(static_cast<i64>(y) + h - 1, s.y2));
    const bool filter = g_texture_filter != 0, raw = g_raw_texture != 0;
    const float d = filter_offset(k), fk = static_cast<float>(k);
    for (int row = ya; row <= yb; ++row) {
        const int j = row - y;
        u16* p = s.px + static_cast<size_t>(row) * s.pitch;
        const int tv = (v + j / k) & 255;
        const float fv = static_cast<float>(v) + static_cast<float>(j) / fk + d;
        bool any = false;
        for (int col = xa; col <= xb; ++col) {
            const int i = col - x;
            const u16 texel = filter ? texel_fetch_bilinear(t, static_cast<float>(u) + static_cast<float>(i) / fk + d, fv)
                                     : texel_fetch(t, (u + i / k) & 255, tv);
            any |= put_texel(p + col, texel, raw, g_mod_r, g_mod_g, g_mod_b);
        }
        if (any) mark_row(s, row);
    }
}

// The texture rectangle [u0, u1) x [v0, v1) mapped onto w x h pixels; u1 < u0 mirrors.
void raster_textured_rect_scaled(const Surface& s, int x, int y, int w, int h, int u0, int v0,
                                 int u1, int v1, const Tex& t) {
    if (w < 1 || h < 1 || !s.px) return;
    const int xa = std::max(x, s.x1), xb = static_cast<int>(std::min<i64>(static_cast<i64>(x) + w - 1, s.x2));
    const int ya = std::max(y, s.y1), yb = static_cast<int>(std::min<i64>(static_cast<i64>(y) + h - 1, s.y2));
    const bool filter = g_texture_filter != 0, raw = g_raw_texture != 0;
    const float d = filter_offset(s.scale);
    const i64 du = static_cast<i64>(u1) - u0, dv = static_cast<i64>(v1) - v0;
    for (int row = ya; row <= yb; ++row) {
        const i64 j = row - y;
        u16* p = s.px + static_cast<size_t>(row) * s.pitch;
        const int tv = static_cast<int>((v0 + j * dv / h) & 255);
        const float fv = static_cast<float>(v0) + static_cast<float>(dv) * static_cast<float>(j) / static_cast<float>(h) + d;
        bool any = false;
        for (int col = xa; col <= xb; ++col) {
            const i64 i = col - x;
            const u16 texel =
                filter ? texel_fetch_bilinear(t, static_cast<float>(u0) + static_cast<float>(du) * static_cast<float>(i) / static_cast<float>(w) + d, fv)
                       : texel_fetch(t, static_cast<int>((u0 + i * du / w) & 255), tv);
            any |= put_texel(p + col, texel, raw, g_mod_r, g_mod_g, g_mod_b);
        }
        if (any) mark_row(s, row);
    }
}

// ---- Lines ----

// The k x k block of one line point; each pixel is clipped on its own.
inline void plot_block(const Surface& s, int X, int Y, int k, u16 c, bool semi) {
    for (int j = 0; j < k; ++j) {
        const int y = Y + j;
        if (y < s.y1 || y > s.y2) continue;
        u16* row = s.px + static_cast<size_t>(y) * s.pitch;
        bool any = false;
        for (int i = 0; i < k; ++i) {
            const int x = X + i;
            if (x < s.x1 || x > s.x2) continue;
            any |= put(row + x, c, semi, 0);
        }
        if (any) mark_row(s, y);
    }
}

void draw_line_common(int x0, int y0, u16 c0, int x1, int y1, u16 c1, bool shaded) {
    if (!g_vram) return;
    const Surface vs = vram_surface();
    const bool hr = g_hr != nullptr, wide = g_wide_cur != nullptr;
    const Surface hs = hr ? hr_surface() : vs;
    const Surface ws = wide ? wide_surface() : vs;
    const int s = g_scale, shift = view_shift + g_wide_off - g_wide_cur_base;
    const bool semi = g_semi_trans_enabled != 0;
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const int n = std::max(std::max(dx, -dy), 1);
    const int r0 = c0 & 31, g0 = c0 >> 5 & 31, b0 = c0 >> 10 & 31;
    const int dr = (c1 & 31) - r0, dg = (c1 >> 5 & 31) - g0, db = (c1 >> 10 & 31) - b0;
    int err = dx + dy, x = x0, y = y0;
    for (int k = 0;; ++k) {
        u16 c = c0;
        if (shaded) {
            const i64 kk = k;
            c = static_cast<u16>((r0 + kk * dr / n) | (g0 + kk * dg / n) << 5 | (b0 + kk * db / n) << 10);
        }
        plot_block(vs, x, y, 1, c, semi);
        if (hr) plot_block(hs, s * x, s * y, s, c, semi);
        if (wide) plot_block(ws, s * (x + shift), s * y, s, c, semi);
        if (x == x1 && y == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// ---- Transfers and read-out ----

inline int wrap(i64 v, int m) {
    const i64 r = v % m;
    return static_cast<int>(r < 0 ? r + m : r);
}

// Fills the s x s block of VRAM pixel (x, y) in the scaled copy.
inline void hr_block(int x, int y, u16 value) {
    const int s = g_scale;
    for (int j = 0; j < s; ++j) {
        u16* p = g_hr.get() + static_cast<size_t>(y * s + j) * g_hr_w + static_cast<size_t>(x) * s;
        for (int i = 0; i < s; ++i) p[i] = value;
    }
}

void rebuild_scaled_copy() {
    const int s = g_scale;
    for (int y = 0; y < kVramH; ++y) {
        u16* line = g_hr.get() + static_cast<size_t>(y * s) * g_hr_w;
        const u16* src = g_vram + static_cast<size_t>(y) * kVramW;
        for (int x = 0; x < kVramW; ++x)
            for (int i = 0; i < s; ++i) line[x * s + i] = src[x];
        for (int j = 1; j < s; ++j) std::memcpy(line + static_cast<size_t>(j) * g_hr_w, line, sizeof(u16) * g_hr_w);
    }
}

inline u32 to_argb(u16 p) {
    const u32 r = p & 31, g = p >> 5 & 31, b = p >> 10 & 31;
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
}

inline u32* out_row(u32* out, int pitch_bytes, i64 row) {
    return reinterpret_cast<u32*>(reinterpret_cast<u8*>(out) + row * pitch_bytes);
}

// ---- Wide surfaces ----

size_t wide_pixels() {
    return static_cast<size_t>(g_wide_w) * g_scale * static_cast<size_t>(kVramH) * g_scale;
}

void free_wide_surfaces() {
    for (int i = 0; i < 4; ++i) {
        g_wide_surf[i].reset();
        g_wide_base[i] = -1;
    }
    g_wide_cur = nullptr;
}

u16* wide_find(int base) {
    for (int i = 0; i < 4; ++i)
        if (g_wide_surf[i] && g_wide_base[i] == base) return g_wide_surf[i].get();
    return nullptr;
}

u16* wide_find_or_create(int base) {
    if (g_wide_w <= 0) return nullptr;
    if (u16* p = wide_find(base)) return p;
    for (int i = 0; i < 4; ++i) {
        if (g_wide_surf[i]) continue;
        u16* p = new (std::nothrow) u16[wide_pixels()]();
        if (!p) return nullptr;
        g_wide_surf[i].reset(p);
        g_wide_base[i] = base;
        return p;
    }
    return nullptr;
}

void wide_rows(int y, int h, int* first, int* end) {
    const i64 s = g_scale;
    *first = static_cast<int>(std::max<i64>(0, s * y));
    *end = static_cast<int>(std::min<i64>(s * (static_cast<i64>(y) + h), static_cast<i64>(kVramH) * s));
}

int wide_read_out(u32* out, int pitch_bytes, const u16* surf, int first_row, int rows) {
    if (rows <= 0) return 0;
    const int W = g_wide_w * g_scale, H = kVramH * g_scale;
    for (int k = 0; k < rows; ++k) {
        const int r = std::clamp(first_row + k, 0, H - 1);
        const u16* src = surf + static_cast<size_t>(r) * W;
        u32* o = out_row(out, pitch_bytes, k);
        for (int i = 0; i < W; ++i) o[i] = to_argb(src[i]);
    }
    return W * rows;
}

}  // namespace

// ---- State ----

void sw_renderer_init(u16* vram) {
    g_vram = vram;
    g_clip_x1 = 0;
    g_clip_y1 = 0;
    g_clip_x2 = kVramW - 1;
    g_clip_y2 = kVramH - 1;
    g_semi_trans_enabled = g_semi_trans_mode = 0;
    g_mask_set_bit = g_mask_check_bit = 0;
    g_tw_mask_x = g_tw_mask_y = g_tw_off_x = g_tw_off_y = 0;
    g_mod_r = g_mod_g = g_mod_b = 16;
    g_raw_texture = 0;
    g_texture_filter_req = g_texture_filter = 0;
    g_precise_valid = g_perspective_valid = 0;
    g_uv_lim[0] = g_uv_lim[1] = 0;
    g_uv_lim[2] = g_uv_lim[3] = 255;
}

void sw_renderer_rebind_vram(u16* vram) { g_vram = vram; }

void sw_renderer_set_scale(int scale) {
    g_hr.reset();
    g_hr_w = kVramW;
    g_hr_h = kVramH;
    free_wide_surfaces();
    g_scale = std::clamp(scale, 1, 4);
    if (g_scale > 1) {
        const size_t n = static_cast<size_t>(kVramW) * g_scale * kVramH * g_scale;
        g_hr.reset(new (std::nothrow) u16[n]());
        if (g_hr) {
            g_hr_w = kVramW * g_scale;
            g_hr_h = kVramH * g_scale;
        } else {
            g_scale = 1;
        }
    }
}

int sw_renderer_scale() { return g_scale; }

void sw_set_faithful_authority(int on) {
    g_faithful_authority = on ? 1 : 0;
    if (g_faithful_authority) {
        g_precise_valid = 0;
        g_perspective_valid = 0;
        g_texture_filter = 0;
    } else {
        g_texture_filter = g_texture_filter_req;
    }
}

int sw_faithful_authority() { return g_faithful_authority; }

void sw_set_texture_filter(int on) {
    g_texture_filter_req = on ? 1 : 0;
    g_texture_filter = g_texture_filter_req && !g_faithful_authority;
}

int sw_texture_filter() { return g_texture_filter; }

void sw_set_semi_transparency(int enabled, int mode) {
    g_semi_trans_enabled = enabled ? 1 : 0;
    g_semi_trans_mode = mode & 3;
}

void sw_set_mask_bits(int set_mask, int check_mask) {
    g_mask_set_bit = set_mask ? 1 : 0;
    g_mask_check_bit = check_mask ? 1 : 0;
}

void sw_set_texture_window(u32 word) {
    g_tw_mask_x = static_cast<int>(word & 31);
    g_tw_mask_y = static_cast<int>(word >> 5 & 31);
    g_tw_off_x = static_cast<int>(word >> 10 & 31);
    g_tw_off_y = static_cast<int>(word >> 15 & 31);
}

void sw_set_color_modulation(int r, int g, int b, int raw) {
    g_mod_r = r >> 3;
    g_mod_g = g >> 3;
    g_mod_b = b >> 3;
    g_raw_texture = raw ? 1 : 0;
}

void sw_set_precise_triangle(int valid, i32 x0, i32 y0, i32 x1, i32 y1, i32 x2, i32 y2) {
    g_precise_x16[0] = x0;
    g_precise_y16[0] = y0;
    g_precise_x16[1] = x1;
    g_precise_y16[1] = y1;
    g_precise_x16[2] = x2;
    g_precise_y16[2] = y2;
    g_precise_valid = valid && !g_faithful_authority;
}

void sw_set_perspective_triangle(int enabled, float q0, float q1, float q2) {
    g_perspective_q[0] = q0;
    g_perspective_q[1] = q1;
    g_perspective_q[2] = q2;
    if (enabled && q0 > 0.0f && q1 > 0.0f && q2 > 0.0f) {
        ++g_perspective_triangles;
        g_perspective_valid = !g_faithful_authority;
    } else {
        g_perspective_valid = 0;
    }
}

u32 sw_perspective_triangle_count() { return g_perspective_triangles; }

void sw_set_draw_area(int left, int top, int right, int bottom) {
    g_clip_x1 = std::clamp(left, 0, kVramW - 1);
    g_clip_y1 = std::clamp(top, 0, kVramH - 1);
    g_clip_x2 = std::clamp(right, 0, kVramW - 1);
    g_clip_y2 = std::clamp(bottom, 0, kVramH - 1);
}

void sw_get_draw_area(int* left, int* top, int* right, int* bottom) {
    if (left) *left = g_clip_x1;
    if (top) *top = g_clip_y1;
    if (right) *right = g_clip_x2;
    if (bottom) *bottom = g_clip_y2;
}

void sw_set_draw_offset(int, int) {}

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

// ---- Triangles ----

void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 c) {
    if (g_vram) {
        const TriVert v[3] = {vert(x0, y0), vert(x1, y1), vert(x2, y2)};
        draw_triangle_targets<kFlat>(v, TriStyle{c, nullptr, false, false});
    }
    finish_triangle();
}

void sw_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2,
                              u16 c2) {
    if (g_vram) {
        TriVert v[3] = {vert(x0, y0), vert(x1, y1), vert(x2, y2)};
        set_colour15(v[0], c0);
        set_colour15(v[1], c1);
        set_colour15(v[2], c2);
        draw_triangle_targets<kGouraud>(v, TriStyle{0, nullptr, false, false});
    }
    finish_triangle();
}

void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, u16 clut_x, u16 clut_y,
                               u16 texpage) {
    TriVert v[3] = {vert(x0, y0), vert(x1, y1), vert(x2, y2)};
    const int us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    if (g_vram && textured_setup(v, us, vs)) {
        const Tex t = make_tex(clut_x, clut_y, texpage);
        draw_triangle_targets<kTextured>(v, TriStyle{0, &t, g_raw_texture != 0, g_perspective_valid != 0});
    }
    finish_triangle();
}

void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1,
                                      int u1, int v1, u32 c1, int x2, int y2, int u2, int v2,
                                      u32 c2, u16 clut_x, u16 clut_y, u16 texpage, int raw) {
    TriVert v[3] = {vert(x0, y0), vert(x1, y1), vert(x2, y2)};
    const int us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    if (g_vram && textured_setup(v, us, vs)) {
        set_colour24(v[0], c0);
        set_colour24(v[1], c1);
        set_colour24(v[2], c2);
        const Tex t = make_tex(clut_x, clut_y, texpage);
        draw_triangle_targets<kShadedTextured>(v, TriStyle{0, &t, raw != 0, g_perspective_valid != 0});
    }
    finish_triangle();
}

// ---- Rectangles ----

void sw_draw_flat_rect(int x, int y, int w, int h, u16 c) {
    if (!g_vram) return;
    raster_flat_rect(vram_surface(), x, y, w, h, c);
    const int s = g_scale;
    if (g_hr) raster_flat_rect(hr_surface(), s * x, s * y, s * w, s * h, c);
    if (!g_wide_cur) return;
    const Surface ws = wide_surface();
    const int D = g_wide_w - 2 * g_wide_off;
    if (D > 0 && x <= g_wide_cur_base && x + w - g_wide_cur_base >= D) {
        // Background fills reach into the margins.
        raster_flat_rect(ws, 0, s * y, ws.pitch, s * h, c);
        return;
    }
    const WideMap m = wide_map(true);
    const int l = stretch_x(m, x), r = stretch_x(m, x + w);
    if (m.stretch && (r - l <= 0 || h <= 0)) return;
    raster_flat_rect(ws, s * (l + m.shift), s * y, s * (r - l), s * h, c);
}

void sw_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 clut_x, u16 clut_y,
                           u16 texpage) {
    if (!g_vram) return;
    if (g_texture_filter) set_rect_uv_limits(u, v, u + w, v + h);
    const Tex t = make_tex(clut_x, clut_y, texpage);
    raster_textured_rect(vram_surface(), x, y, w, h, u, v, t);
    const int s = g_scale;
    if (g_hr) raster_textured_rect(hr_surface(), s * x, s * y, s * w, s * h, u, v, t);
    if (!g_wide_cur) return;
    const WideMap m = wide_map(true);
    if (m.stretch) {
        const int l = stretch_x(m, x), r = stretch_x(m, x + w);
        if (r - l <= 0 || h <= 0) return;
        raster_textured_rect_scaled(wide_surface(), s * (l + m.shift), s * y, s * (r - l), s * h, u, v,
                                    u + w, v + h, t);
    } else {
        raster_textured_rect(wide_surface(), s * (x + m.shift), s * y, s * w, s * h, u, v, t);
    }
}

void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  u16 clut_x, u16 clut_y, u16 texpage) {
    if (!g_vram || w < 1 || h < 1) return;
    if (g_texture_filter) set_rect_uv_limits(u0, v0, u1, v1);
    const Tex t = make_tex(clut_x, clut_y, texpage);
    raster_textured_rect_scaled(vram_surface(), x, y, w, h, u0, v0, u1, v1, t);
    const int s = g_scale;
    if (g_hr) raster_textured_rect_scaled(hr_surface(), s * x, s * y, s * w, s * h, u0, v0, u1, v1, t);
    if (!g_wide_cur) return;
    const WideMap m = wide_map(true);
    const int l = stretch_x(m, x), r = stretch_x(m, x + w);
    if (r - l <= 0) return;
    raster_textured_rect_scaled(wide_surface(), s * (l + m.shift), s * y, s * (r - l), s * h, u0, v0,
                                u1, v1, t);
}

// ---- Lines ----

void sw_draw_line(int x0, int y0, int x1, int y1, u16 c) { draw_line_common(x0, y0, c, x1, y1, c, false); }

void sw_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1) {
    draw_line_common(x0, y0, c0, x1, y1, c1, true);
}

// ---- Fills and copies ----

void sw_fill_rect(int x, int y, int w, int h, u16 c) {
    if (!g_vram || w <= 0 || h <= 0) return;
    x &= 1023;
    y &= 511;
    const int cw = std::min(w, kVramW), ch = std::min(h, kVramH);
    for (int j = 0; j < ch; ++j) {
        const int row = (y + j) & 511;
        u16* p = g_vram + static_cast<size_t>(row) * kVramW;
        for (int i = 0; i < cw; ++i) p[(x + i) & 1023] = c;
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(row));
    }
    if (!g_hr) return;
    const int s = g_scale;
    const int sw = std::min(s * cw, g_hr_w), sh = std::min(s * ch, g_hr_h);
    for (int j = 0; j < sh; ++j) {
        u16* p = g_hr.get() + static_cast<size_t>((s * y + j) % g_hr_h) * g_hr_w;
        for (int i = 0; i < sw; ++i) p[(s * x + i) % g_hr_w] = c;
    }
}

void sw_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    if (!g_vram || w <= 0 || h <= 0) return;
    w = std::min(w, kVramW);
    static u16 row_buf[kVramW];
    static u16 block_buf[4 * 4 * kVramW];
    const int s = g_scale;
    const bool hr = g_hr != nullptr;
    const u16 set = g_mask_set_bit ? 0x8000 : 0;
    for (int n = 0; n < h; ++n) {
        const int srow = (sy + n) & 511;
        const u16* src = g_vram + static_cast<size_t>(srow) * kVramW;
        for (int i = 0; i < w; ++i) row_buf[i] = src[(sx + i) & 1023];
        if (hr) {
            for (int k = 0; k < s; ++k) {
                const u16* hs = g_hr.get() + static_cast<size_t>(s * srow + k) * g_hr_w;
                for (int i = 0; i < w; ++i)
                    for (int a = 0; a < s; ++a)
                        block_buf[(static_cast<size_t>(k) * w + i) * s + a] = hs[s * ((sx + i) & 1023) + a];
            }
        }
        const int drow = (dy + n) & 511;
        u16* dst = g_vram + static_cast<size_t>(drow) * kVramW;
        for (int i = 0; i < w; ++i) {
            const int dcol = (dx + i) & 1023;
            if (g_mask_check_bit && (dst[dcol] & 0x8000)) continue;
            dst[dcol] = static_cast<u16>(row_buf[i] | set);
            if (!hr) continue;
            for (int k = 0; k < s; ++k) {
                u16* hd = g_hr.get() + static_cast<size_t>(s * drow + k) * g_hr_w + static_cast<size_t>(s) * dcol;
                for (int a = 0; a < s; ++a)
                    hd[a] = static_cast<u16>(block_buf[(static_cast<size_t>(k) * w + i) * s + a] | set);
            }
        }
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(drow));
    }
}

// ---- Transfers ----

void sw_vram_write(int x, int y, u16 value) {
    if (!g_vram) return;
    x &= 1023;
    y &= 511;
    g_vram[static_cast<size_t>(y) * kVramW + x] = value;
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(y));
    if (g_hr) hr_block(x, y, value);
}

u16 sw_vram_read(int x, int y) {
    if (!g_vram) return 0;
    return g_vram[static_cast<size_t>(y & 511) * kVramW + (x & 1023)];
}

void sw_vram_transfer_in(int x, int y, int w, int h, const u16* src) {
    if (!src || !g_vram || w <= 0 || h <= 0) return;
    if (x == 0 && y == 0 && w == kVramW && h == kVramH) {
        std::memmove(g_vram, src, sizeof(u16) * kVramW * kVramH);
        gpu_vram_dirty_mark_all();
        if (g_hr) rebuild_scaled_copy();
        return;
    }
    if (!g_hr && x >= 0 && y >= 0 && x + w <= kVramW && y + h <= kVramH) {
        for (int j = 0; j < h; ++j) {
            std::memmove(g_vram + static_cast<size_t>(y + j) * kVramW + x, src + static_cast<size_t>(j) * w,
                         sizeof(u16) * w);
            if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(y + j));
        }
        return;
    }
    for (int j = 0; j < h; ++j) {
        const int row = (y + j) & 511;
        for (int i = 0; i < w; ++i) {
            const int col = (x + i) & 1023;
            const u16 value = src[static_cast<size_t>(j) * w + i];
            g_vram[static_cast<size_t>(row) * kVramW + col] = value;
            if (g_hr) hr_block(col, row, value);
        }
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(row));
    }
}

void sw_vram_transfer_out(int x, int y, int w, int h, u16* dst) {
    if (!dst || !g_vram || w <= 0 || h <= 0) return;
    if (x == 0 && y == 0 && w == kVramW && h == kVramH) {
        std::memmove(dst, g_vram, sizeof(u16) * kVramW * kVramH);
        return;
    }
    if (x >= 0 && y >= 0 && x + w <= kVramW && y + h <= kVramH) {
        for (int j = 0; j < h; ++j)
            std::memmove(dst + static_cast<size_t>(j) * w, g_vram + static_cast<size_t>(y + j) * kVramW + x,
                         sizeof(u16) * w);
        return;
    }
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            dst[static_cast<size_t>(j) * w + i] = g_vram[static_cast<size_t>((y + j) & 511) * kVramW + ((x + i) & 1023)];
}

// ---- Display read-out ----

int sw_render_display(u32* out, int pitch_bytes, int x, int y, int w, int h) {
    if (!out || !g_vram || w <= 0 || h <= 0) return 0;
    for (int j = 0; j < h; ++j) {
        const u16* src = g_vram + static_cast<size_t>((y + j) & 511) * kVramW;
        u32* o = out_row(out, pitch_bytes, j);
        for (int i = 0; i < w; ++i) o[i] = to_argb(src[(x + i) & 1023]);
    }
    return w * h;
}

int sw_render_display_hires(u32* out, int pitch_bytes, int x, int y, int w, int h, int capacity) {
    if (!out || w <= 0 || h <= 0) return 0;
    if (!g_hr || g_scale <= 1) {
        const int rows = wide_rows_that_fit(w, pitch_bytes, h, capacity);
        return rows > 0 ? sw_render_display(out, pitch_bytes, x, y, w, rows) : 0;
    }
    const int s = g_scale;
    const int rows = wide_rows_that_fit(s * w, pitch_bytes, s * h, capacity);
    if (rows <= 0) return 0;
    for (int j = 0; j < rows; ++j) {
        const u16* src = g_hr.get() + static_cast<size_t>(wrap(static_cast<i64>(s) * y + j, g_hr_h)) * g_hr_w;
        u32* o = out_row(out, pitch_bytes, j);
        for (int i = 0; i < s * w; ++i) o[i] = to_argb(src[wrap(static_cast<i64>(s) * x + i, g_hr_w)]);
    }
    return (s * w) * rows;
}

// ---- Wide surfaces ----

void sw_wide_configure(int wide_width, int margin) {
    if (wide_width <= 0) {
        free_wide_surfaces();
        g_wide_w = 0;
        g_wide_off = 0;
        return;
    }
    if (wide_width == g_wide_w) {
        g_wide_off = margin;
        return;
    }
    free_wide_surfaces();
    g_wide_w = wide_width;
    g_wide_off = margin;
}

int sw_wide_width() { return g_wide_w; }

void sw_wide_set_view(int enabled, int shift, int left_pad, int right_pad) {
    view_enabled = enabled ? 1 : 0;
    view_shift = enabled ? shift : 0;
    view_pad_left = enabled ? left_pad : 0;
    view_pad_right = enabled ? right_pad : 0;
}

void* sw_wide_set_target(int base) {
    g_wide_cur = g_wide_w > 0 ? wide_find_or_create(base) : nullptr;
    g_wide_cur_base = base;
    return g_wide_cur;
}

void sw_wide_disable_target() { g_wide_cur = nullptr; }

void sw_wide_clear(int base, int y, int h, u16 c) {
    u16* surf = wide_find_or_create(base);
    if (!surf) return;
    int first = 0, end = 0;
    wide_rows(y, h, &first, &end);
    const size_t W = static_cast<size_t>(g_wide_w) * g_scale;
    for (int r = first; r < end; ++r) std::fill_n(surf + r * W, W, c);
}

void sw_wide_clear_margins(int base, int y, int h, u16 c, int sides) {
    u16* surf = wide_find_or_create(base);
    if (!surf) return;
    const int W = g_wide_w * g_scale, e = g_scale * g_wide_off;
    if (e <= 0 || 2 * e >= W) return;
    int first = 0, end = 0;
    wide_rows(y, h, &first, &end);
    for (int r = first; r < end; ++r) {
        u16* row = surf + static_cast<size_t>(r) * W;
        if (sides & 1) std::fill_n(row, e, c);
        if (sides & 2) std::fill_n(row + W - e, e, c);
    }
}

void sw_wide_feedback_rect(int src_base, int sx, int sy, int dx, int dy, int w, int h, int r,
                           int g, int b, int raw, int mode) {
    if (g_wide_w < 1) return;
    const u16* src = wide_find(src_base);
    if (!src || !g_wide_cur || src == g_wide_cur || w <= 0 || h <= 0) return;
    const int saved_enabled = g_semi_trans_enabled, saved_mode = g_semi_trans_mode;
    if (mode >= 0 && mode <= 3) {
        g_semi_trans_enabled = 1;
        g_semi_trans_mode = mode;
    } else {
        g_semi_trans_enabled = 0;
    }
    const Surface ds = wide_surface();
    const int s = g_scale, W = g_wide_w * s, H = kVramH * s;
    const int mr = r >> 3, mg = g >> 3, mb = b >> 3;
    auto channel = [](int c, int m) { const int p = c * m; return p > 511 ? 31 : p >> 4; };
    for (int k = 0; k < s * h; ++k) {
        const int srow = s * sy + k, drow = s * dy + k;
        if (srow < 0 || srow >= H || drow < ds.y1 || drow > ds.y2) continue;
        for (int i = 0; i < s * w; ++i) {
            const int scol = s * (sx + g_wide_off + view_shift - src_base) + i;
            if (scol < 0 || scol >= W) continue;
            const u16 sp = src[static_cast<size_t>(srow) * W + scol];
            if (sp == 0) continue;
            const int dcol = s * (g_wide_off + view_shift + dx - g_wide_cur_base) + i;
            if (dcol < ds.x1 || dcol > ds.x2) continue;
            u16* d = g_wide_cur + static_cast<size_t>(drow) * W + dcol;
            if (g_mask_check_bit && (*d & 0x8000)) continue;
            u16 c = raw ? static_cast<u16>(sp & 0x7FFF)
                        : static_cast<u16>(channel(sp & 31, mr) | channel(sp >> 5 & 31, mg) << 5 |
                                           channel(sp >> 10 & 31, mb) << 10);
            if (g_semi_trans_enabled) c = blend(*d, c);
            *d = static_cast<u16>(c | 0x8000);
        }
    }
    g_semi_trans_enabled = saved_enabled;
    g_semi_trans_mode = saved_mode;
}

int sw_render_wide_display(u32* out, int pitch_bytes, int base, int y, int h, int capacity) {
    if (g_wide_w <= 0 || !out || h <= 0 || pitch_bytes < 0) return 0;
    const u16* surf = wide_find(base);
    if (!surf) return 0;
    return wide_read_out(out, pitch_bytes, surf, g_scale * y,
                         wide_rows_that_fit(g_wide_w * g_scale, pitch_bytes, g_scale * h, capacity));
}

int sw_wide_dump_full(u32* out, int capacity, int* out_w, int* out_h, int base) {
    if (g_wide_w <= 0 || !out) return 0;
    const u16* surf = wide_find(base);
    if (!surf) return 0;
    const int W = g_wide_w * g_scale, H = kVramH * g_scale;
    if (capacity < 0 || static_cast<size_t>(capacity) < static_cast<size_t>(W) * H) return 0;
    const int n = wide_read_out(out, W * static_cast<int>(sizeof(u32)), surf, 0, H);
    if (out_w) *out_w = W;
    if (out_h) *out_h = H;
    return n;
}

void sw_set_backdrop_query(int (*query)()) { s_backdrop_query = query; }

// Empty slots: dithering (the software rasterizer never dithers), depth, texture-pack notes,
// the upload gate, texture banks and the VRAM sync.
const GpuBackend SW_BACKEND = {
    "software",
    sw_renderer_init,
    sw_renderer_set_scale,
    sw_renderer_scale,
    sw_set_texture_filter,
    sw_texture_filter,
    sw_set_semi_transparency,
    sw_set_mask_bits,
    sw_set_texture_window,
    sw_set_color_modulation,
    sw_set_precise_triangle,
    sw_set_perspective_triangle,
    nullptr,
    sw_fill_rect,
    sw_copy_rect,
    sw_draw_flat_triangle,
    sw_draw_gouraud_triangle,
    sw_draw_textured_triangle,
    sw_draw_shaded_textured_triangle,
    sw_draw_flat_rect,
    sw_draw_textured_rect,
    sw_draw_textured_rect_scaled,
    sw_draw_line,
    sw_draw_shaded_line,
    sw_render_display,
    sw_render_display_hires,
    sw_vram_write,
    sw_vram_read,
    sw_vram_transfer_in,
    sw_vram_transfer_out,
    sw_set_draw_area,
    sw_get_draw_area,
    sw_set_draw_offset,
    sw_wide_configure,
    sw_wide_set_view,
    sw_wide_set_target,
    sw_wide_disable_target,
    sw_wide_clear,
    sw_wide_clear_margins,
    sw_render_wide_display,
    sw_wide_dump_full,
    nullptr,
    nullptr,
    nullptr,
    sw_wide_feedback_rect,
    nullptr,  // no texture banks
    nullptr,
    nullptr,  // the CPU copy of VRAM is the picture
};
