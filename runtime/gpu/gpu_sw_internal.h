// What the software rasterizer's files share (gpu_sw_renderer.cpp, gpu_sw_triangles.cpp,
// gpu_sw_lines_rects.cpp, gpu_sw_texels.cpp): the render state, the surfaces, the commands the
// worker pool runs, and the per-pixel helpers of the span loops (the write rule and the texel
// fetch), inline here so that every file's inner loops keep them inlined.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <memory>
#include <type_traits>

#include "psx_types.h"
#include "runtime/gpu/gpu_sw_pool.h"
#include "runtime/gpu/gpu_vram_dirty.h"

namespace gpu_sw_internal {

constexpr int kVramW = 1024;
constexpr int kVramH = 512;

// ---- Render state (gpu_sw_renderer.cpp) ----
extern u16* g_vram;
extern int g_clip_x1, g_clip_y1, g_clip_x2, g_clip_y2;
extern int g_semi_trans_enabled, g_semi_trans_mode;
extern int g_mask_set_bit, g_mask_check_bit;
extern int g_tw_mask_x, g_tw_mask_y, g_tw_off_x, g_tw_off_y;
extern int g_raw_texture;
// The modulation colour's whole 8-bit channels, which the texel colour rule multiplies by.
extern int g_mod8_r, g_mod8_g, g_mod8_b;
// The 24-bit vertex colours of the next Gouraud triangle, when its caller has them: the
// 15-bit arguments drop the low bits the console interpolates with.
extern bool g_gouraud24_valid;
extern u32 g_gouraud24[3];
extern bool g_line24_valid;  // the same for the next shaded line
extern u32 g_line24[2];
extern int g_texture_filter;
extern int g_precise_valid;
extern i32 g_precise_x16[3], g_precise_y16[3];
extern int g_perspective_valid;
extern float g_perspective_q[3];
extern int g_uv_lim[4];

// ---- Scaled copy ----
extern int g_scale;
extern std::unique_ptr<u16[]> g_hr;
extern int g_hr_w, g_hr_h;

// ---- Wide surfaces ----
extern int g_wide_w, g_wide_off;
extern u16* g_wide_cur;
extern int g_wide_cur_base;
extern int view_shift, view_pad_left, view_pad_right;

// ---- Raster surfaces ----

// A drawing target. The clip rectangle is inclusive and already lies inside the surface.
struct Surface {
    u16* px;
    int pitch, height, scale;
    int x1, y1, x2, y2;
    bool vram;
};

inline Surface make_surface(u16* px, int pitch, int height, int scale, int x1, int y1, int x2, int y2,
                            bool is_vram) {
    return Surface{px, pitch, height, scale, std::max(x1, 0), std::max(y1, 0),
                   std::min(x2, pitch - 1), std::min(y2, height - 1), is_vram};
}

inline Surface vram_surface() {
    return make_surface(g_vram, kVramW, kVramH, 1, g_clip_x1, g_clip_y1, g_clip_x2, g_clip_y2, true);
}

inline Surface hr_surface() {
    const int s = g_scale;
    return make_surface(g_hr.get(), g_hr_w, g_hr_h, s, s * g_clip_x1, s * g_clip_y1,
                        s * (g_clip_x2 + 1) - 1, s * (g_clip_y2 + 1) - 1, false);
}

inline Surface wide_surface() {
    const int s = g_scale;
    return make_surface(g_wide_cur, g_wide_w * s, kVramH * s, s, s * view_pad_left, s * g_clip_y1,
                        s * (g_wide_w - view_pad_right) - 1, s * (g_clip_y2 + 1) - 1, false);
}

inline void mark_row(const Surface& s, int y) {
    if (s.vram && g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(y));
}

inline u16* surface_row(const Surface& s, int y) { return s.px + static_cast<size_t>(y) * s.pitch; }

// ---- Per-primitive state ----

// The render state a primitive is drawn with, taken when it is submitted (queued commands
// carry their own copy).
struct DrawState {
    int semi;    // semi-transparency mode, -1 when off
    bool check;  // leave pixels whose bit 15 is set
    u16 set;     // 0x8000 when the mask bit is forced on
    bool raw;    // texels unmodulated
    bool filter;
    int mr, mg, mb;  // 8-bit modulation channels (128 leaves a texel unchanged)
    int uv_lim[4];
};

inline DrawState draw_state() {
    DrawState st;
    st.semi = g_semi_trans_enabled ? g_semi_trans_mode : -1;
    st.check = g_mask_check_bit != 0;
    st.set = g_mask_set_bit ? 0x8000 : 0;
    st.raw = g_raw_texture != 0;
    st.filter = g_texture_filter != 0;
    st.mr = g_mod8_r;
    st.mg = g_mod8_g;
    st.mb = g_mod8_b;
    std::copy(g_uv_lim, g_uv_lim + 4, st.uv_lim);
    return st;
}

// ---- Per-pixel write rule ----

// Per-channel blend of 5-bit fields, done on all three at once: the channels are spread to
// bits 0, 11 and 22 of a 32-bit word so that carries and borrows stay inside each field.
constexpr u32 kSpreadGuard = 0x20u | 0x20u << 11 | 0x20u << 22;
inline u32 spread(u32 c) { return (c & 0x1F) | (c & 0x3E0) << 6 | (c & 0x7C00) << 12; }
inline u16 unspread(u32 s) { return static_cast<u16>((s & 0x1F) | (s >> 6 & 0x3E0) | (s >> 12 & 0x7C00)); }
inline u32 saturate(u32 sum) { return sum | ((sum & kSpreadGuard) >> 5) * 31; }

template <int Mode>
inline u16 blend(u16 b, u16 f) {
    const u32 B = spread(b), F = spread(f);
    if constexpr (Mode == 0) {
        return unspread((B + F) >> 1);
    } else if constexpr (Mode == 1) {
        return unspread(saturate(B + F));
    } else if constexpr (Mode == 2) {
        const u32 d = (B | kSpreadGuard) - F;
        return unspread(d & ((d & kSpreadGuard) >> 5) * 31);
    } else {
        return unspread(saturate(B + (F >> 2 & (0x7u | 0x7u << 11 | 0x7u << 22))));
    }
}

inline u16 blend_mode(int mode, u16 b, u16 f) {
    switch (mode) {
        case 0: return blend<0>(b, f);
        case 1: return blend<1>(b, f);
        case 2: return blend<2>(b, f);
        default: return blend<3>(b, f);
    }
}

// Span stores. Each returns whether it wrote any pixel (for the dirty rows of VRAM). Mode is
// the semi-transparency mode or -1; Check the mask check.

// Eight pixels at a time (SSE2): the blend of the 5-bit channels of 16-bit lanes (bit 15
// clear), as blend() does for one.
template <int Mode>
inline __m128i blend8(__m128i b, __m128i f) {
    if constexpr (Mode == 0) {
        // (b + f) >> 1 in each channel: the common bits plus half of the differing ones.
        const __m128i half = _mm_srli_epi16(_mm_and_si128(_mm_xor_si128(b, f), _mm_set1_epi16(0x7BDE)), 1);
        return _mm_add_epi16(_mm_and_si128(b, f), half);
    } else {
        const __m128i m = _mm_set1_epi16(31);
        auto channel = [&](int shift) {
            const __m128i bc = _mm_and_si128(_mm_srli_epi16(b, shift), m);
            const __m128i fc = _mm_and_si128(_mm_srli_epi16(f, shift), m);
            __m128i r;
            if constexpr (Mode == 1) r = _mm_min_epi16(_mm_add_epi16(bc, fc), m);
            else if constexpr (Mode == 2) r = _mm_subs_epu16(bc, fc);
            else r = _mm_min_epi16(_mm_add_epi16(bc, _mm_srli_epi16(fc, 2)), m);
            return _mm_slli_epi16(r, shift);
        };
        return _mm_or_si128(_mm_or_si128(channel(0), channel(5)), channel(10));
    }
}

// Stores eight pixels at p: colours c with the bit 15 to store, nothing where `skip` is set,
// blended where `semi` is set; the mask check keeps pixels whose bit 15 is set. True when any
// pixel was stored.
template <int Mode, bool Check>
inline bool store8(u16* p, __m128i c, __m128i skip, __m128i semi, __m128i set) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i low = _mm_set1_epi16(0x7FFF);
    __m128i v = _mm_and_si128(c, low);
    if constexpr (Mode >= 0) {
        const __m128i bl = blend8<Mode>(_mm_and_si128(d, low), v);
        v = _mm_or_si128(_mm_and_si128(semi, bl), _mm_andnot_si128(semi, v));
    }
    const __m128i out = _mm_or_si128(_mm_or_si128(v, _mm_andnot_si128(low, c)), set);
    __m128i keep = skip;
    if constexpr (Check) keep = _mm_or_si128(keep, _mm_srai_epi16(d, 15));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, out)));
    return _mm_movemask_epi8(keep) != 0xFFFF;
}

// One colour (bit 15 clear) on n pixels: flat primitives.
struct FillSpan {
    template <int Mode, bool Check>
    static bool run(u16* p, int n, u16 c, u16 set) {
        if constexpr (Mode < 0 && !Check) {
            std::fill_n(p, n, static_cast<u16>(c | set));
            return n > 0;
        } else {
            bool any = false;
            int i = 0;
            const __m128i cv = _mm_set1_epi16(static_cast<short>(c)), sv = _mm_set1_epi16(static_cast<short>(set));
            const __m128i none = _mm_setzero_si128(), all = _mm_set1_epi16(-1);
            for (; i + 8 <= n; i += 8) any |= store8<Mode, Check>(p + i, cv, none, all, sv);
            for (; i < n; ++i) {
                const u16 d = p[i];
                if (Check && (d & 0x8000)) continue;
                u16 v = c;
                if constexpr (Mode >= 0) v = blend<Mode>(d, v);
                p[i] = static_cast<u16>(v | set);
                any = true;
            }
            return any;
        }
    }
};

// Colours c[0..n) with bit 15 clear: Gouraud primitives.
struct ColourSpan {
    template <int Mode, bool Check>
    static bool run(u16* p, int n, const u16* c, u16 set) {
        if constexpr (Mode < 0 && !Check) {
            for (int i = 0; i < n; ++i) p[i] = static_cast<u16>(c[i] | set);
            return n > 0;
        } else {
            bool any = false;
            int i = 0;
            const __m128i sv = _mm_set1_epi16(static_cast<short>(set));
            const __m128i none = _mm_setzero_si128(), all = _mm_set1_epi16(-1);
            for (; i + 8 <= n; i += 8)
                any |= store8<Mode, Check>(p + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i)), none, all, sv);
            for (; i < n; ++i) {
                const u16 d = p[i];
                if (Check && (d & 0x8000)) continue;
                u16 v = c[i];
                if constexpr (Mode >= 0) v = blend<Mode>(d, v);
                p[i] = static_cast<u16>(v | set);
                any = true;
            }
            return any;
        }
    }
};

// Texel entries: the colour with the texel's bit 15, or kSkip for a transparent texel.
// Semi-transparency applies where the texel has bit 15, which is kept.
constexpr u32 kSkip = 0x10000;

struct TexelSpan {
    template <int Mode, bool Check>
    static bool run(u16* p, int n, const u32* e, u16 set) {
        bool any = false;
        int i = 0;
        const __m128i sv = _mm_set1_epi16(static_cast<short>(set));
        for (; i + 8 <= n; i += 8) {
            const __m128i e0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + i));
            const __m128i e1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + i + 4));
            // The low halves, sign-extended so that packing keeps them exactly; the skip bits.
            const __m128i c = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(e0, 16), 16),
                                              _mm_srai_epi32(_mm_slli_epi32(e1, 16), 16));
            const __m128i skip = _mm_cmpgt_epi16(_mm_packs_epi32(_mm_srli_epi32(e0, 16), _mm_srli_epi32(e1, 16)),
                                                 _mm_setzero_si128());
            any |= store8<Mode, Check>(p + i, c, skip, _mm_srai_epi16(c, 15), sv);
        }
        for (; i < n; ++i) {
            const u32 v = e[i];
            if (v & kSkip) continue;
            const u16 d = p[i];
            if (Check && (d & 0x8000)) continue;
            const u16 bit = static_cast<u16>(v & 0x8000);
            u16 c = static_cast<u16>(v & 0x7FFF);
            if constexpr (Mode >= 0)
                if (bit) c = blend<Mode>(d, c);
            p[i] = static_cast<u16>(c | bit | set);
            any = true;
        }
        return any;
    }
};

template <class Op, class... A>
inline bool store_span(const DrawState& st, A... a) {
    if (st.check) {
        switch (st.semi) {
            case 0: return Op::template run<0, true>(a...);
            case 1: return Op::template run<1, true>(a...);
            case 2: return Op::template run<2, true>(a...);
            case 3: return Op::template run<3, true>(a...);
            default: return Op::template run<-1, true>(a...);
        }
    }
    switch (st.semi) {
        case 0: return Op::template run<0, false>(a...);
        case 1: return Op::template run<1, false>(a...);
        case 2: return Op::template run<2, false>(a...);
        case 3: return Op::template run<3, false>(a...);
        default: return Op::template run<-1, false>(a...);
    }
}

// Each 5-bit texel channel times the 8-bit colour channel, over 128, at most 31.
inline u16 modulate(u16 t, int mr, int mg, int mb) {
    const int r = std::min(((t & 31) * mr) >> 7, 31);
    const int g = std::min(((t >> 5 & 31) * mg) >> 7, 31);
    const int b = std::min(((t >> 10 & 31) * mb) >> 7, 31);
    return static_cast<u16>(r | g << 5 | b << 10);
}

// The texel colour rule: raw keeps the texel, else it is modulated; bit 15 stays.
inline u32 texel_entry(u16 texel, bool raw, int mr, int mg, int mb) {
    if (texel == 0) return kSkip;
    if (raw) return texel;
    return modulate(texel, mr, mg, mb) | (texel & 0x8000u);
}

// ---- Texel fetch ----

struct Tex {
    const u16* vram;
    const u16* clut;  // the CLUT's row
    int page_x, page_y;
    int depth;  // 0 4-bit, 1 8-bit, 2 15-bit
    int clut_x;
    int and_u, or_u, and_v, or_v;
    bool window;
};

// The texel source of a primitive: its page, depth, CLUT (a row of the CLUT cache) and the
// texture window, taken when it is submitted (gpu_sw_texels.cpp).
Tex make_tex(u16 clut_x, u16 clut_y, u16 texpage);
// Empties the CLUT cache: drawing an untextured primitive, an upload or a copy does.
void clut_cache_invalidate();

// u and v in 0..255; the raw texel or CLUT entry, 0 meaning transparent.
template <int Depth>
inline u16 texel_fetch_depth(const Tex& t, int u, int v) {
    u = (u & t.and_u) | t.or_u;
    v = (v & t.and_v) | t.or_v;
    const u16* row = t.vram + ((v + t.page_y) & 511) * kVramW;
    if constexpr (Depth == 0) {
        const u16 w = row[(t.page_x + u / 4) & 1023];
        const int index = w >> (4 * (u & 3)) & 15;
        return t.clut[(t.clut_x + index) & 1023];
    } else if constexpr (Depth == 1) {
        const u16 w = row[(t.page_x + u / 2) & 1023];
        const int index = w >> (8 * (u & 1)) & 255;
        return t.clut[(t.clut_x + index) & 1023];
    } else {
        return row[(t.page_x + u) & 1023];
    }
}

// The CLUT index of a 4-bit or 8-bit texel.
template <int Depth>
inline int texel_index(const Tex& t, int u, int v) {
    u = (u & t.and_u) | t.or_u;
    v = (v & t.and_v) | t.or_v;
    const u16* row = t.vram + ((v + t.page_y) & 511) * kVramW;
    if constexpr (Depth == 0) return row[(t.page_x + u / 4) & 1023] >> (4 * (u & 3)) & 15;
    else return row[(t.page_x + u / 2) & 1023] >> (8 * (u & 1)) & 255;
}

// An entry of a by-index table not worked out yet (entries are at most 17 bits).
constexpr u32 kUnfilled = 0xFFFFFFFFu;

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

// The filtered fetch is always inlined: the span loops of every file that samples with it would
// otherwise call it a pixel at a time, spilling their registers around each call.
template <int Depth>
__attribute__((always_inline)) inline u16 texel_fetch_bilinear(const Tex& t, float u, float v,
                                                                const int lim[4]) {
    const int iu = trunc_coord(std::floor(u)), iv = trunc_coord(std::floor(v));
    const int fu = static_cast<int>((u - std::floor(u)) * 256.0f);
    const int fv = static_cast<int>((v - std::floor(v)) * 256.0f);
    int pu = iu & 255, pv = iv & 255;
    int nu = (fu >= 128 ? iu + 1 : iu - 1) & 255;
    int nv = (fv >= 128 ? iv + 1 : iv - 1) & 255;
    const int wu = std::min(std::abs(fu - 128), 128), wv = std::min(std::abs(fv - 128), 128);
    if (!t.window) {
        pu = std::clamp(pu, lim[0], std::max(lim[0], lim[2]));
        nu = std::clamp(nu, lim[0], std::max(lim[0], lim[2]));
        pv = std::clamp(pv, lim[1], std::max(lim[1], lim[3]));
        nv = std::clamp(nv, lim[1], std::max(lim[1], lim[3]));
    }
    const u16 primary = texel_fetch_depth<Depth>(t, pu, pv);
    if (primary == 0) return 0;
    const u16 tap[4] = {primary, texel_fetch_depth<Depth>(t, nu, pv), texel_fetch_depth<Depth>(t, pu, nv),
                        texel_fetch_depth<Depth>(t, nu, nv)};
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

__attribute__((always_inline)) inline u16 texel_fetch_bilinear(const Tex& t, float u, float v,
                                                                const int lim[4]) {
    switch (t.depth) {
        case 0: return texel_fetch_bilinear<0>(t, u, v, lim);
        case 1: return texel_fetch_bilinear<1>(t, u, v, lim);
        default: return texel_fetch_bilinear<2>(t, u, v, lim);
    }
}

inline float filter_offset(int scale) { return 0.5f / static_cast<float>(std::max(scale, 1)) - 1.0f / 64.0f; }

// ---- Texel bounds (gpu_sw_texels.cpp) ----
// The bilinear taps' bounds of a rectangle, set for the next primitive.
void set_rect_uv_limits(int u0, int v0, int u1, int v1);

// ---- Commands ----

// Spans are worked out in pieces of this many pixels, then stored.
constexpr int kChunk = 256;

struct TriVert {
    int x, y;
    int r, g, b;  // 8-bit channels
    float u, v;
    float q;  // perspective weight
};

struct Cmd;
using RasterFn = void (*)(const Cmd& c, SwRowSplit sp);

struct RectArgs {
    int x, y, w, h;
    int u0, v0, u1, v1;
    u16 colour;
};

// The console's line walk plotted as k x k blocks at (k (x + shift), k y); e0 and e1 are the
// end colours' 8-bit channels 0xBBGGRR of a shaded line.
struct LineArgs {
    int x0, y0, x1, y1;
    u16 c0, c1;
    bool shaded;
    int k, shift;
    u32 e0, e1;
};

// Rows row0 .. row0 + rows - 1 (each modulo `modulus`) of a pixel array, at most two column
// runs each, set to one colour.
struct RowFillArgs {
    u16* px;
    int pitch, modulus, row0, rows;
    int col[2], len[2];
    u16 colour;
};

// A VRAM rectangle (inside 1024 x 512, wrapping) replicated into the scaled copy.
struct ReplicateArgs {
    int x, y, w, h;
};

// One drawing operation on one target: everything it needs, by value, so that it can run
// later on any thread.
struct Cmd {
    RasterFn run;
    int chunk;  // pixels worked out at a time: kChunk, or 1 where a primitive samples its own pixels
    Surface s;
    DrawState st;
    Tex tex;
    union {
        struct {
            TriVert v[3];
            u16 colour;
        } tri;
        RectArgs rect;
        LineArgs line;
        RowFillArgs fill;
        ReplicateArgs rep;
    };
};
static_assert(sizeof(Cmd) <= kSwPoolSlotBytes, "a command fits a pool slot");
static_assert(std::is_trivially_copyable_v<Cmd>, "commands are copied into the pool's slots");

constexpr SwRowSplit kAllRows{0, 1, nullptr};

inline Cmd new_cmd() {
    Cmd c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.st = draw_state();
    c.chunk = kChunk;
    return c;
}

// ---- Read tiles and the queue (gpu_sw_renderer.cpp) ----

// Columns x .. x + w - 1 and rows y .. y + h - 1 of VRAM, each wrapping; w and h at least 1.
template <class F>
void for_wrapped(int x, int y, int w, int h, F&& f) {
    x &= 1023;
    y &= 511;
    w = std::min(w, kVramW);
    h = std::min(h, kVramH);
    const int xw = std::min(w, kVramW - x), yh = std::min(h, kVramH - y);
    f(x, x + xw - 1, y, y + yh - 1);
    if (xw < w) f(0, w - xw - 1, y, y + yh - 1);
    if (yh < h) {
        f(x, x + xw - 1, 0, h - yh - 1);
        if (xw < w) f(0, w - xw - 1, 0, h - yh - 1);
    }
}

// Waits until every queued command is finished.
void sync_pool();
// Notes that queued command `seq` samples VRAM pixels x0..x1, y0..y1 (inclusive, inside VRAM).
void note_reads(int x0, int x1, int y0, int y1, u64 seq);
// Before drawing into VRAM inside x0..x1, y0..y1 (any integers): the part inside the drawing area.
void before_draw(i64 x0, i64 x1, i64 y0, i64 y1);
// Runs a command on a scaled target: queued, with the calling thread drawing its own rows at
// once, or all of it here. Returns the queued command's number, 0 when it ran here.
u64 submit(const Cmd& c);

// The texel range of a textured primitive (before wrapping).
struct UvRange {
    int u0, u1, v0, v1;
};

// Notes the VRAM areas a textured primitive drawn by queued command `seq` samples
// (gpu_sw_texels.cpp).
void note_texture_reads(const Tex& t, const UvRange& uv, u64 seq);
// Whether a textured primitive drawn into VRAM within x0..x1, y0..y1 may sample pixels it
// draws: then its spans are worked out a pixel at a time, each texel read after the pixels
// before it are stored.
bool samples_own_pixels(const Tex& t, const UvRange& uv, i64 x0, i64 x1, i64 y0, i64 y1);

// ---- Wide target ----

// How primitives land in the wide target: x becomes s (x + shift), backdrop primitives first
// stretched about the centre of the 4:3 image.
struct WideMap {
    int s;
    int shift;
    bool stretch;
    float factor, centre;
};

// The map of the current primitive; `stretchable` when a backdrop may stretch it.
WideMap wide_map(bool stretchable);

inline int stretch_x(const WideMap& m, int x) {
    if (!m.stretch) return x;
    return static_cast<int>(std::lround((static_cast<float>(x) - m.centre) * m.factor + m.centre));
}

// A 5-bit channel as the 8-bit one of the 24-bit colour that reduces to it with no low bits.
inline int widen5(int c) { return c << 3; }

}  // namespace gpu_sw_internal
