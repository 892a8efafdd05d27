// Software rasterizer. Every primitive is drawn into VRAM at 1x, again into the scaled copy at
// s-times coordinates when one exists, and into the current wide surface when the widescreen
// engine has selected one. Texels are always fetched from VRAM at 1x.
//
// Spans are written a row at a time: a row's colours or texels are worked out first, then
// stored by a loop made for the primitive's semi-transparency and mask rules. At 2x and above
// the scaled copy and the wide surface are drawn by the worker pool (gpu_sw_pool.h) while VRAM
// itself is drawn at once by the calling thread, so VRAM is always current. Queued commands
// sample VRAM later, so a write to VRAM first waits for the queued commands that sample the
// area it touches (the read tiles below).
#include "runtime/gpu/gpu_sw_renderer.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <memory>
#include <new>
#include <thread>
#include <type_traits>

#include "runtime/common/log.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_pool.h"
#include "runtime/gpu/gpu_sw_span.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/gpu/gpu_ws.h"

i32 g_ws_bd_stretch_on = 1;
i32 g_ws_bd_stretch_pct = 0;
i32 g_ws_bd_phase_thresh = 0, g_ws_bd_phase_mode = 0;

namespace {

constexpr int kVramW = 1024;
constexpr int kVramH = 512;

// ---- Render state ----
u16* g_vram = nullptr;
int g_clip_x1 = 0, g_clip_y1 = 0, g_clip_x2 = 1023, g_clip_y2 = 511;
int g_semi_trans_enabled = 0, g_semi_trans_mode = 0;
int g_mask_set_bit = 0, g_mask_check_bit = 0;
int g_tw_mask_x = 0, g_tw_mask_y = 0, g_tw_off_x = 0, g_tw_off_y = 0;
int g_raw_texture = 0;
// The modulation colour's whole 8-bit channels, which the texel colour rule multiplies by.
int g_mod8_r = 128, g_mod8_g = 128, g_mod8_b = 128;
// The 24-bit vertex colours of the next Gouraud triangle, when its caller has them: the
// 15-bit arguments drop the low bits the console interpolates with.
bool g_gouraud24_valid = false;
u32 g_gouraud24[3] = {0, 0, 0};
bool g_line24_valid = false;  // the same for the next shaded line
u32 g_line24[2] = {0, 0};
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

// Rasterizing threads asked for (0: one per processor the process may run on, at most 8).
int s_threads_req = 0;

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

DrawState draw_state() {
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

const u16* clut_cache_row(int clut_x, int clut_y, int entries);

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

template <int Depth>
u16 texel_fetch_bilinear(const Tex& t, float u, float v, const int lim[4]) {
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

inline u16 texel_fetch_bilinear(const Tex& t, float u, float v, const int lim[4]) {
    switch (t.depth) {
        case 0: return texel_fetch_bilinear<0>(t, u, v, lim);
        case 1: return texel_fetch_bilinear<1>(t, u, v, lim);
        default: return texel_fetch_bilinear<2>(t, u, v, lim);
    }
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

// ---- Commands ----

enum TriKind { kFlat, kGouraud, kTextured, kShadedTextured };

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

void run_queued(const void* p, SwRowSplit sp) {
    const Cmd& c = *static_cast<const Cmd*>(p);
    c.run(c, sp);
}

// ---- Read tiles ----
// The VRAM areas queued commands sample, in tiles of 32 x 16 pixels: the number of the last
// command that samples each tile. A write to VRAM waits until those commands are finished.
constexpr int kTileW = 32, kTileH = 16;
constexpr int kTilesX = kVramW / kTileW, kTilesY = kVramH / kTileH;
u64 s_tile_read[kTilesX * kTilesY] = {};
u64 s_read_newest = 0;    // the newest command that samples VRAM
u64 s_read_finished = 0;  // commands up to this one are known to be finished

bool threaded() { return g_scale > 1 && sw_pool_threads() > 1 && gr_backend() == 0; }

void sync_pool() {
    sw_pool_join();
    s_read_finished = s_read_newest;
}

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

void clut_cache_invalidate() { s_clut.valid = false; }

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

// x0..x1, y0..y1 inclusive, inside VRAM.
void note_reads(int x0, int x1, int y0, int y1, u64 seq) {
    for (int ty = y0 / kTileH; ty <= y1 / kTileH; ++ty)
        for (int tx = x0 / kTileW; tx <= x1 / kTileW; ++tx) s_tile_read[ty * kTilesX + tx] = seq;
    s_read_newest = seq;
}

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

void note_reads_wrapped(int x, int y, int w, int h, u64 seq) {
    if (w <= 0 || h <= 0) return;
    for_wrapped(x, y, w, h, [&](int x0, int x1, int y0, int y1) { note_reads(x0, x1, y0, y1, seq); });
}

// Before the caller writes VRAM pixels x0..x1, y0..y1 (inclusive, inside VRAM): waits for the
// queued commands that still sample them.
void before_write(int x0, int x1, int y0, int y1) {
    if (s_read_newest <= s_read_finished) return;
    u64 need = 0;
    for (int ty = y0 / kTileH; ty <= y1 / kTileH; ++ty)
        for (int tx = x0 / kTileW; tx <= x1 / kTileW; ++tx) need = std::max(need, s_tile_read[ty * kTilesX + tx]);
    if (need <= s_read_finished) return;
    sw_pool_wait(need);
    s_read_finished = need;
}

void before_write_wrapped(int x, int y, int w, int h) {
    if (s_read_newest <= s_read_finished || w <= 0 || h <= 0) return;
    for_wrapped(x, y, w, h, [](int x0, int x1, int y0, int y1) { before_write(x0, x1, y0, y1); });
}

// Before drawing into VRAM inside x0..x1, y0..y1 (any integers): the part inside the drawing area.
void before_draw(i64 x0, i64 x1, i64 y0, i64 y1) {
    if (s_read_newest <= s_read_finished) return;
    x0 = std::max<i64>(x0, g_clip_x1);
    x1 = std::min<i64>(x1, g_clip_x2);
    y0 = std::max<i64>(y0, g_clip_y1);
    y1 = std::min<i64>(y1, g_clip_y2);
    if (x0 > x1 || y0 > y1) return;
    before_write(static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0), static_cast<int>(y1));
}

// The texel range of a textured primitive (before wrapping).
struct UvRange {
    int u0, u1, v0, v1;
};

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

void note_texture_reads(const Tex& t, const UvRange& uv, u64 seq) {
    texture_areas(t, uv, [&](int x0, int x1, int y0, int y1) { note_reads(x0, x1, y0, y1, seq); });
}

// Whether a textured primitive drawn into VRAM within x0..x1, y0..y1 may sample pixels it
// draws: then its spans are worked out a pixel at a time, each texel read after the pixels
// before it are stored.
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

// Runs a command on a scaled target: queued, with the calling thread drawing its own rows at
// once, or all of it here. Returns the queued command's number, 0 when it ran here.
u64 submit(const Cmd& c) {
    if (!threaded()) {
        c.run(c, kAllRows);
        return 0;
    }
    std::memcpy(sw_pool_slot(), &c, sizeof c);
    const u64 seq = sw_pool_publish(run_queued);
    c.run(c, sw_pool_split(0));
    return seq;
}

// ---- Triangles ----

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

// Attributes interpolated over a triangle: r, g, b, u, v, u q, v q, q.
constexpr int kAttrs = 8;
// Added to every interpolated value before it is truncated, so that a value the plane puts
// exactly on an integer reaches it whatever the float steps lose on the way.
constexpr double kAttrSlack = 1.0 / 16384.0;
// Added to point-sampled texel coordinates besides: they round to the nearest texel.
constexpr float kUvRound = 0.5f + static_cast<float>(kAttrSlack);
// The largest fraction above a texel coordinate that still truncates to it.
constexpr float kUvTop = 0.99f;

void vertex_attrs(const TriVert& v, float out[kAttrs]) {
    out[0] = static_cast<float>(v.r >> 3);
    out[1] = static_cast<float>(v.g >> 3);
    out[2] = static_cast<float>(v.b >> 3);
    out[3] = v.u;
    out[4] = v.v;
    out[5] = v.u * v.q;
    out[6] = v.v * v.q;
    out[7] = v.q;
}

// Four pixels at a time of the spans below, lane by lane the same float and integer steps as
// the loops that finish them. Each returns how many pixels it did (a multiple of 4).

// Gouraud colours whose channels stay inside 0..31.
inline int colours4(const float* tb, int n, const float lc[3], const float dc[3], u16* out) {
    const __m128 l0 = _mm_set1_ps(lc[0]), l1 = _mm_set1_ps(lc[1]), l2 = _mm_set1_ps(lc[2]);
    const __m128 d0 = _mm_set1_ps(dc[0]), d1 = _mm_set1_ps(dc[1]), d2 = _mm_set1_ps(dc[2]);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 t = _mm_loadu_ps(tb + i);
        const __m128i r = _mm_cvttps_epi32(_mm_add_ps(l0, _mm_mul_ps(d0, t)));
        const __m128i g = _mm_cvttps_epi32(_mm_add_ps(l1, _mm_mul_ps(d1, t)));
        const __m128i b = _mm_cvttps_epi32(_mm_add_ps(l2, _mm_mul_ps(d2, t)));
        const __m128i c = _mm_or_si128(_mm_or_si128(r, _mm_slli_epi32(g, 5)), _mm_slli_epi32(b, 10));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(c, c));
    }
    return i;
}

// The VRAM offsets of the words holding four texels at u, v (each 0..255), after the texture
// window, and for CLUT textures the shift of each texel's index in its word: the address
// arithmetic of texel_fetch_depth done for four lanes at once.
template <int Depth>
inline void texel_words4(const Tex& t, __m128i u, __m128i v, int* offset, int* shift) {
    u = _mm_or_si128(_mm_and_si128(u, _mm_set1_epi32(t.and_u)), _mm_set1_epi32(t.or_u));
    v = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32(t.and_v)), _mm_set1_epi32(t.or_v));
    constexpr int kPerWord = 2 - Depth;  // log2 of the texels in a word
    const __m128i row = _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(v, _mm_set1_epi32(t.page_y)), _mm_set1_epi32(511)), 10);
    const __m128i col = _mm_and_si128(_mm_add_epi32(_mm_set1_epi32(t.page_x), _mm_srli_epi32(u, kPerWord)),
                                      _mm_set1_epi32(1023));
    _mm_store_si128(reinterpret_cast<__m128i*>(offset), _mm_add_epi32(row, col));
    if constexpr (Depth < 2)
        _mm_store_si128(reinterpret_cast<__m128i*>(shift),
                        _mm_slli_epi32(_mm_and_si128(u, _mm_set1_epi32((1 << kPerWord) - 1)), 4 - kPerWord));
}

// Texel entries of n pixels (a multiple of 4) of the console walk, attribute k's numerator
// a[k] at the first pixel and d[k] more a pixel, all inside 32-bit lanes; values are the
// numerators shifted down. Clamp keeps texel coordinates inside [lo, hi]; Shaded modulates by
// the colours (clamped to 0..255), else by the primitive's. With `lut`, CLUT textures take their
// entries from it by index.
template <int Depth, bool Shaded, bool Clamp>
int entries4(const Tex& tex, const DrawState& st, const i32* a, const i32* d, int shift_by, int n, const int* lo,
             const int* hi, u32* lut, u32* out) {
    const __m128i m255 = _mm_set1_epi32(255), m31 = _mm_set1_epi32(31), by = _mm_cvtsi32_si128(shift_by);
    const __m128i mr = _mm_set1_epi32(st.mr), mg = _mm_set1_epi32(st.mg), mb = _mm_set1_epi32(st.mb);
    if (!Shaded && std::max({st.mr, st.mg, st.mb}) > 255) return 0;  // products beyond 16 bits
    __m128i acc[5], step[5];
    for (int k = Shaded ? 0 : 3; k < 5; ++k) {
        acc[k] = _mm_setr_epi32(a[k], static_cast<i32>(static_cast<u32>(a[k]) + static_cast<u32>(d[k])),
                                static_cast<i32>(static_cast<u32>(a[k]) + 2u * static_cast<u32>(d[k])),
                                static_cast<i32>(static_cast<u32>(a[k]) + 3u * static_cast<u32>(d[k])));
        step[k] = _mm_set1_epi32(static_cast<i32>(4u * static_cast<u32>(d[k])));
    }
    // Values clamped to [l, h] (both inside 0..32767) through 16-bit lanes, which saturate.
    auto clamp16 = [](__m128i x, int l, int h) {
        x = _mm_packs_epi32(x, x);
        x = _mm_min_epi16(_mm_max_epi16(x, _mm_set1_epi16(static_cast<short>(l))), _mm_set1_epi16(static_cast<short>(h)));
        return _mm_unpacklo_epi16(x, _mm_setzero_si128());
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        alignas(16) int offset[4], shift[4];
        __m128i value[5] = {};
        for (int k = Shaded ? 0 : 3; k < 5; ++k) {
            value[k] = _mm_sra_epi32(acc[k], by);
            acc[k] = _mm_add_epi32(acc[k], step[k]);
        }
        __m128i u = value[3], v = value[4];
        if constexpr (Clamp) {
            u = clamp16(u, lo[0], hi[0]);
            v = clamp16(v, lo[1], hi[1]);
        }
        texel_words4<Depth>(tex, _mm_and_si128(u, m255), _mm_and_si128(v, m255), offset, shift);
        constexpr int kIndexMask = Depth == 0 ? 15 : 255;
        if (lut) {
            if constexpr (Depth < 2) {
                for (int k = 0; k < 4; ++k) {
                    const int index = tex.vram[offset[k]] >> shift[k] & kIndexMask;
                    u32 e = lut[index];
                    if (e == kUnfilled)
                        e = lut[index] = texel_entry(tex.clut[(tex.clut_x + index) & 1023], st.raw, st.mr, st.mg, st.mb);
                    out[i + k] = e;
                }
            }
            continue;
        }
        alignas(16) int texel[4];
        for (int k = 0; k < 4; ++k) {
            if constexpr (Depth < 2)
                texel[k] = tex.clut[(tex.clut_x + (tex.vram[offset[k]] >> shift[k] & kIndexMask)) & 1023];
            else
                texel[k] = tex.vram[offset[k]];
        }
        const __m128i tx = _mm_load_si128(reinterpret_cast<const __m128i*>(texel));
        __m128i e;
        if (st.raw) {
            e = tx;
        } else {
            __m128i cr = mr, cg = mg, cb = mb;
            if constexpr (Shaded) {
                cr = clamp16(value[0], 0, 255);
                cg = clamp16(value[1], 0, 255);
                cb = clamp16(value[2], 0, 255);
            }
            // Channel times 8-bit colour >> 7, at most 31; the products fit the low 16 bits of a lane.
            auto mod = [&](__m128i ch, __m128i m) {
                return _mm_min_epi16(_mm_srli_epi32(_mm_mullo_epi16(ch, m), 7), m31);
            };
            const __m128i r = mod(_mm_and_si128(tx, m31), cr);
            const __m128i g = mod(_mm_and_si128(_mm_srli_epi32(tx, 5), m31), cg);
            const __m128i b = mod(_mm_and_si128(_mm_srli_epi32(tx, 10), m31), cb);
            e = _mm_or_si128(_mm_or_si128(r, _mm_slli_epi32(g, 5)),
                             _mm_or_si128(_mm_slli_epi32(b, 10), _mm_and_si128(tx, _mm_set1_epi32(0x8000))));
        }
        const __m128i transparent = _mm_cmpeq_epi32(tx, _mm_setzero_si128());
        e = _mm_or_si128(_mm_andnot_si128(transparent, e), _mm_and_si128(transparent, _mm_set1_epi32(static_cast<int>(kSkip))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), e);
    }
    return i;
}

template <int K, int Depth, bool Persp, bool Filter>
void raster_triangle(const Cmd& c, SwRowSplit sp) {
    constexpr bool kShaded = K == kGouraud || K == kShadedTextured;
    const Surface& s = c.s;
    const DrawState& st = c.st;
    const TriVert* a = &c.tri.v[0];
    const TriVert* b = &c.tri.v[1];
    const TriVert* d = &c.tri.v[2];
    if (b->y < a->y) std::swap(a, b);
    if (d->y < b->y) std::swap(b, d);
    if (b->y < a->y) std::swap(a, b);
    const TriVert& T = *a;
    const TriVert& M = *b;
    const TriVert& B = *d;
    if (T.y == B.y || !s.px) return;
    const int ylo = std::max(T.y, s.y1), yhi = std::min(B.y - 1, s.y2);
    if (ylo > yhi) return;
    const Edge e_long = make_edge(T.x, T.y, B.x, B.y);
    const Edge e_up = make_edge(T.x, T.y, M.x, M.y);
    const Edge e_down = make_edge(M.x, M.y, B.x, B.y);

    // Attributes lie on the triangle's plane, stepped per pixel from the top vertex: a span's
    // values are the plane's at its integer ends, whatever the edges' sub-pixel positions.
    // The attributes the primitive uses: colours, texel coordinates, perspective terms.
    constexpr int kFirstAttr = kShaded ? 0 : 3;
    constexpr int kEndAttr = K == kFlat || K == kGouraud ? 3 : (Persp ? kAttrs : 5);
    double at[kAttrs], gx[kAttrs] = {}, gy[kAttrs] = {};
    float uv_lo[2] = {0.0f, 0.0f}, uv_hi[2] = {0.0f, 0.0f};
    const bool scaled = s.scale > 1;
    float corner_move[5] = {0, 0, 0, 0, 0};  // back from the scaled pixels' texel coordinates
    if constexpr (K != kFlat) {
        float ft[kAttrs], fm[kAttrs], fb[kAttrs];
        vertex_attrs(T, ft);
        vertex_attrs(M, fm);
        vertex_attrs(B, fb);
        const double mx = M.x - T.x, my = M.y - T.y, bx = B.x - T.x, by = B.y - T.y;
        const double area = mx * by - bx * my;
        const double inv = area != 0.0 ? 1.0 / area : 0.0;
        for (int k = 0; k < kAttrs; ++k) at[k] = ft[k];
        for (int k = kFirstAttr; k < kEndAttr; ++k) {
            const double dm = static_cast<double>(fm[k]) - ft[k], db = static_cast<double>(fb[k]) - ft[k];
            gx[k] = (dm * by - db * my) * inv;
            gy[k] = (db * mx - dm * bx) * inv;
        }
        // A texel coordinate rounded to the nearest texel is the one at the pixel's middle:
        // the s x s pixels of a scaled surface that stand for one 1x pixel take their texel
        // coordinates (s - 1) / 2 surface pixels up and left of themselves, so that they meet
        // about the 1x pixel's own position. Taken at their own positions, a texture of a texel
        // a pixel would land half a 1x pixel left of and above the 1x picture. Colours
        // truncate: a 1x pixel's colour is the plane's at its top-left corner, as the first
        // pixel of its block takes it. Filtered samples move to each pixel's middle by the
        // filter's own offset.
        if (scaled && !Filter) {
            const double back = (s.scale - 1) * 0.5;
            for (int k = std::max(kFirstAttr, 3); k < kEndAttr; ++k) {
                at[k] -= back * (gx[k] + gy[k]);
                corner_move[k - 3] = static_cast<float>(back * (gx[k] + gy[k]));
            }
        }
        for (int k = 0; k < 3; ++k) at[k] += kAttrSlack;
        // Point samples stay inside the vertices' texel range: only the pixels of a scaled
        // surface, between 1x positions, could round past its ends (1x pixels lie inside the
        // triangle, so their coordinates inside the range).
        for (int k = 0; k < 2; ++k) {
            const float c[3] = {ft[3 + k], fm[3 + k], fb[3 + k]};
            uv_lo[k] = std::min({c[0], c[1], c[2]});
            uv_hi[k] = std::max({c[0], c[1], c[2]}) + kUvTop;
        }
        // Texel coordinates round to the nearest texel: a coordinate half-way across a texel
        // already samples the next one. Filtered sampling keeps the plane's own value.
        if constexpr (!Filter) {
            at[3] += kUvRound;
            at[4] += kUvRound;
        }
    }
    // The console's walk, where neither filtering nor perspective asks otherwise: each
    // attribute's steps per pixel in x and y have 12 fraction bits, truncated toward zero, and
    // its value at a pixel is the first vertex's value, half a step up, plus the steps to the
    // pixel, truncated. On a scaled surface the 1x steps hold per 1x pixel: a block's first
    // pixel takes its 1x pixel's value, and texel coordinates of the other pixels are taken
    // (s - 1) / 2 surface pixels up and left, about the 1x pixel's middle.
    constexpr bool kFixed = K != kFlat && !Persp && !Filter;
    SwFixedPlane fp{};
    if constexpr (kFixed) fp = sw_fixed_plane<kFirstAttr, Persp ? 5 : kEndAttr>(c.tri.v, T, M, B, s.scale);
    const int uv_min[2] = {static_cast<int>(uv_lo[0]), static_cast<int>(uv_lo[1])};
    const int uv_max[2] = {static_cast<int>(uv_hi[0] - kUvTop), static_cast<int>(uv_hi[1] - kUvTop)};
    const float fd = filter_offset(s.scale);
    const Tex tex = c.tex;  // a local copy stays in registers
    const u16 flat = static_cast<u16>(c.tri.colour & 0x7FFF);
    u32 lut[Depth == 0 ? 16 : 256];
    if constexpr (K == kTextured && Depth < 2 && !Filter) std::fill_n(lut, Depth == 0 ? 16 : 256, kUnfilled);

    sw_for_rows(ylo, yhi, sp, [&](int y) {
        const bool upper = y < M.y;
        const i64 xl = e_long.at(y);
        const i64 xs = upper ? e_up.at(y) : e_down.at(y);
        if (xl == xs) return;
        const i64 left = std::min(xl, xs), right = std::max(xl, xs);
        const int x0 = static_cast<int>(std::max<i64>(left, s.x1));
        const int x1 = static_cast<int>(std::min<i64>(right, static_cast<i64>(s.x2) + 1));
        if (x0 >= x1) return;
        u16* row = surface_row(s, y);
        bool any = false;
        if constexpr (K == kFlat) {
            any = store_span<FillSpan>(st, row + x0, x1 - x0, flat, st.set);
        } else if constexpr (kFixed) {
            // Numerators of each attribute at the span's first pixel; a pixel adds 2 G.
            i64 acc[5] = {0, 0, 0, 0, 0};
            for (int k = kFirstAttr; k < kEndAttr; ++k)
                acc[k] = fp.n0[k] + fp.gx[k] * (2 * (static_cast<i64>(x0) - fp.ox) - fp.m[k]) +
                         fp.gy[k] * (2 * (static_cast<i64>(y) - fp.oy) - fp.m[k]);
            const bool corner_row = scaled && y % s.scale == 0;
            const int sc = s.scale;
            // Locals the stores below cannot alias, so that they stay in registers.
            const Tex tx = tex;
            const bool raw = st.raw;
            const int mr = st.mr, mg = st.mg, mb = st.mb;
            u32* const lt = lut;
            auto value = [&](i64 a) { return sw_plane_value(fp, a); };
            alignas(16) int va[5][kChunk];
            for (int xc = x0; xc < x1; xc += c.chunk) {
                const int n = std::min(c.chunk, x1 - xc);
                if constexpr (K == kGouraud) {
                    for (int k = 0; k < 3; ++k) sw_plane_values(fp, acc[k], fp.step[k], n, va[k]);
                    u16 cb[kChunk];
                    for (int i = 0; i < n; ++i)
                        cb[i] = static_cast<u16>(std::clamp(va[0][i], 0, 255) >> 3 | (std::clamp(va[1][i], 0, 255) >> 3) << 5 |
                                                 (std::clamp(va[2][i], 0, 255) >> 3) << 10);
                    any |= store_span<ColourSpan>(st, row + xc, n, static_cast<const u16*>(cb), st.set);
                } else {
                    u32 eb[kChunk];
                    constexpr bool kIndexed = K == kTextured && Depth < 2;
                    const bool use_lut = kIndexed && c.chunk == kChunk;
                    // The entry of pixel i at texel (iu, iv), shaded by its colours in va.
                    auto entry = [&](int i, int iu, int iv) {
                        if constexpr (kIndexed) {
                            if (use_lut) {
                                const int index = texel_index<Depth>(tx, iu & 255, iv & 255);
                                u32 e = lt[index];
                                if (e == kUnfilled) e = lt[index] = texel_entry(tx.clut[(tx.clut_x + index) & 1023], raw, mr, mg, mb);
                                return e;
                            }
                        }
                        const u16 texel = texel_fetch_depth<Depth>(tx, iu & 255, iv & 255);
                        if constexpr (K == kTextured) return texel_entry(texel, raw, mr, mg, mb);
                        auto ch = [&](int k) { return std::clamp(va[k][i], 0, 255); };
                        return texel_entry(texel, raw, ch(0), ch(1), ch(2));
                    };
                    // Four pixels at a time where the numerators fit 32-bit lanes (the last
                    // four may run past the span: their entries go unused).
                    const int n4 = (n + 3) & ~3;
                    bool lanes = fp.pow2;
                    i32 a32[5] = {}, d32[5] = {};
                    for (int k = kFirstAttr; k < kEndAttr; ++k) {
                        lanes = lanes && sw_plane_lanes(acc[k], fp.step[k], n4);
                        a32[k] = static_cast<i32>(acc[k]);
                        d32[k] = static_cast<i32>(fp.step[k]);
                    }
                    int done = 0;
                    if (lanes) {
                        constexpr bool kSh = K == kShadedTextured;
                        u32* const l = use_lut ? lut : nullptr;
                        done = scaled ? entries4<Depth, kSh, true>(tx, st, a32, d32, fp.shift, n4, uv_min, uv_max, l, eb)
                                      : entries4<Depth, kSh, false>(tx, st, a32, d32, fp.shift, n4, uv_min, uv_max, l, eb);
                    }
                    if (!done) {
                        for (int k = kFirstAttr; k < kEndAttr; ++k) sw_plane_values(fp, acc[k], fp.step[k], n, va[k]);
                        // The pixels between 1x positions stay inside the vertices' texel range.
                        for (int i = 0; scaled && i < n; ++i) {
                            va[3][i] = std::clamp(va[3][i], uv_min[0], uv_max[0]);
                            va[4][i] = std::clamp(va[4][i], uv_min[1], uv_max[1]);
                        }
                        for (int i = 0; i < n; ++i) eb[i] = entry(i, va[3][i], va[4][i]);
                    }
                    // A block's first pixel takes its 1x pixel's texel.
                    for (int i = corner_row ? (sc - xc % sc) % sc : n; i < n; i += sc) {
                        if constexpr (K == kShadedTextured)
                            for (int k = 0; k < 3; ++k) va[k][i] = value(acc[k] + fp.step[k] * i);
                        eb[i] = entry(i, value(acc[3] + fp.step[3] * i + fp.corner[3]), value(acc[4] + fp.step[4] * i + fp.corner[4]));
                    }
                    any |= store_span<TexelSpan>(st, row + xc, n, static_cast<const u32*>(eb), st.set);
                }
                for (int k = kFirstAttr; k < kEndAttr; ++k) acc[k] += fp.step[k] * n;
            }
        } else {
            alignas(16) float lv[kAttrs] = {}, rv[kAttrs] = {};
            {
                // Two attributes at a time, in double.
                const __m128d dx = _mm_set1_pd(static_cast<double>(left - T.x)), dy = _mm_set1_pd(y - T.y);
                const __m128d span = _mm_set1_pd(static_cast<double>(right - left));
                for (int k = kFirstAttr & ~1; k < kEndAttr; k += 2) {
                    const __m128d g = _mm_loadu_pd(gx + k);
                    const __m128d l = _mm_add_pd(_mm_add_pd(_mm_loadu_pd(at + k), _mm_mul_pd(g, dx)),
                                                 _mm_mul_pd(_mm_loadu_pd(gy + k), dy));
                    _mm_storel_pi(reinterpret_cast<__m64*>(lv + k), _mm_cvtpd_ps(l));
                    _mm_storel_pi(reinterpret_cast<__m64*>(rv + k), _mm_cvtpd_ps(_mm_add_pd(l, _mm_mul_pd(g, span))));
                }
            }
            float lc[3] = {0, 0, 0};
            float dc[3] = {0, 0, 0};
            // The span parameter (x - left) / (right - left) of each pixel, as the float
            // division gives it.
            const SwRatio ratio(right - left, right - left);
            // Colours stay inside 0..31 without clamping when the span's first and last pixels'
            // do (the values are monotonic along the span; the right end itself is not drawn
            // and may lie past the triangle's range).
            bool clampless = true;
            if constexpr (kShaded) {
                const float t_last = ratio(right - left - 1);
                for (int k = 0; k < 3; ++k) {
                    lc[k] = lv[k];
                    dc[k] = rv[k] - lv[k];
                    const float last = lc[k] + dc[k] * t_last;
                    clampless = clampless && std::min(lv[k], last) > -1.0f && std::max(lv[k], last) < 32.0f;
                }
            }
            const float du = rv[3] - lv[3], dv = rv[4] - lv[4];
            const float duq = rv[5] - lv[5], dvq = rv[6] - lv[6], dq = rv[7] - lv[7];
            // Affine coordinates lie between their values at both ends of the span: when those
            // are in range, every pixel's converts without the range checks.
            auto in_range = [](float f) { return f > -1.0e6f && f < 1.0e6f; };
            const bool plain_coords =
                !Persp && in_range(lv[3]) && in_range(lv[3] + du) && in_range(lv[4]) && in_range(lv[4] + dv);
            const bool corner_row = scaled && !Filter && y % s.scale == 0;
            // Entries of CLUT textures by index, filled as they are met (not when the primitive
            // samples its own pixels, whose CLUT it may be drawing over).
            constexpr bool kIndexed = K == kTextured && Depth < 2 && !Filter;
            const bool use_lut = kIndexed && c.chunk == kChunk;
            float tb[kChunk];
            for (int xc = x0; xc < x1; xc += c.chunk) {
                const int n = std::min(c.chunk, x1 - xc);
                const i64 k0 = xc - left;
                if (ratio.exact) {
                    // Four at a time: the same double products, rounded to float alike. The
                    // numerators are integers well inside a double's exact range.
                    const __m128d inv = _mm_set1_pd(ratio.inv), four = _mm_set1_pd(4.0);
                    __m128d ka = _mm_set_pd(static_cast<double>(k0 + 1), static_cast<double>(k0));
                    __m128d kb = _mm_add_pd(ka, _mm_set1_pd(2.0));
                    int i = 0;
                    for (; i + 4 <= n; i += 4) {
                        const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(ka, inv)), hi = _mm_cvtpd_ps(_mm_mul_pd(kb, inv));
                        _mm_storeu_ps(tb + i, _mm_movelh_ps(lo, hi));
                        ka = _mm_add_pd(ka, four);
                        kb = _mm_add_pd(kb, four);
                    }
                    for (; i < n; ++i) tb[i] = sw_ratio(k0 + i, ratio.inv);
                } else {
                    for (int i = 0; i < n; ++i) tb[i] = static_cast<float>(k0 + i) / ratio.fb;
                }
                auto colour = [&](auto clamp, int k, float t) {
                    const int v = static_cast<int>(lc[k] + dc[k] * t);
                    if constexpr (decltype(clamp)::value) return std::clamp(v, 0, 31);
                    else return v;
                };
                if constexpr (K == kGouraud) {
                    u16 cb[kChunk];
                    auto span = [&](auto clamp) {
                        int i = 0;
                        if constexpr (!decltype(clamp)::value) i = colours4(tb, n, lc, dc, cb);
                        for (; i < n; ++i) {
                            const float t = tb[i];
                            cb[i] = static_cast<u16>(colour(clamp, 0, t) | colour(clamp, 1, t) << 5 |
                                                     colour(clamp, 2, t) << 10);
                        }
                    };
                    if (clampless) span(std::false_type{});
                    else span(std::true_type{});
                    any |= store_span<ColourSpan>(st, row + xc, n, static_cast<const u16*>(cb), st.set);
                } else {
                    u32 eb[kChunk];
                    // The texel entries of np pixels at span parameters tp into ep, their texel
                    // coordinates moved by o (u, v, u q, v q, q).
                    auto span = [&](auto clamp, auto plain, const float* tp, int np, u32* ep, const float* o) {
                        const float lu = lv[3] + o[0], lvv = lv[4] + o[1];
                        const float luq = lv[5] + o[2], lvq = lv[6] + o[3], lq = lv[7] + o[4];
                        int i = 0;
                        for (; i < np; ++i) {
                            const float t = tp[i];
                            float u = lu + du * t;
                            float v = lvv + dv * t;
                            if constexpr (Persp) {
                                const float q = lq + dq * t;
                                if (q > 1e-12f) {
                                    u = (luq + duq * t) / q + (Filter ? 0.0f : kUvRound);
                                    v = (lvq + dvq * t) / q + (Filter ? 0.0f : kUvRound);
                                }
                            }
                            if (!Filter && scaled) {
                                u = std::clamp(u, uv_lo[0], uv_hi[0]);
                                v = std::clamp(v, uv_lo[1], uv_hi[1]);
                            }
                            int iu, iv;
                            if constexpr (decltype(plain)::value) {
                                iu = static_cast<int>(u) & 255;
                                iv = static_cast<int>(v) & 255;
                            } else {
                                iu = trunc_coord(u) & 255;
                                iv = trunc_coord(v) & 255;
                            }
                            if constexpr (kIndexed) {
                                if (use_lut) {
                                    const int index = texel_index<Depth>(tex, iu, iv);
                                    u32 e = lut[index];
                                    if (e == kUnfilled)
                                        e = lut[index] = texel_entry(tex.clut[(tex.clut_x + index) & 1023], st.raw, st.mr,
                                                                     st.mg, st.mb);
                                    ep[i] = e;
                                    continue;
                                }
                            }
                            u16 texel;
                            if constexpr (Filter) texel = texel_fetch_bilinear<Depth>(tex, u + fd, v + fd, st.uv_lim);
                            else texel = texel_fetch_depth<Depth>(tex, iu, iv);
                            if constexpr (K == kTextured) {
                                ep[i] = texel_entry(texel, st.raw, st.mr, st.mg, st.mb);
                            } else {
                                ep[i] = texel_entry(texel, st.raw, colour(clamp, 0, t) << 3, colour(clamp, 1, t) << 3,
                                                    colour(clamp, 2, t) << 3);
                            }
                        }
                    };
                    // One pass for the span; on a scaled surface's block rows a second pass for
                    // the first pixel of each block, which takes its 1x pixel's texel as the GPU
                    // back ends' walks give it (their 1x read-back is made of these). Both passes
                    // share one copy of the span's code, so the 1x row stays as small as it was.
                    static constexpr float kNoMove[5] = {0, 0, 0, 0, 0};
                    const float* tp = tb;
                    const float* move = kNoMove;
                    u32* ep = eb;
                    int np = n;
                    bool plain = plain_coords;
                    float tc[kChunk];
                    u32 ec[kChunk];
                    int k = 1, i0 = 0;
                    for (int pass = 0;; ++pass) {
                        if (plain) {
                            if (clampless) span(std::false_type{}, std::true_type{}, tp, np, ep, move);
                            else span(std::true_type{}, std::true_type{}, tp, np, ep, move);
                        } else {
                            if (clampless) span(std::false_type{}, std::false_type{}, tp, np, ep, move);
                            else span(std::true_type{}, std::false_type{}, tp, np, ep, move);
                        }
                        if (pass == 1) {
                            for (int j = 0; j < np; ++j) eb[i0 + j * k] = ec[j];
                            break;
                        }
                        if (!corner_row) [[likely]] break;
                        k = s.scale, i0 = (k - xc % k) % k;
                        const float cu = lv[3] + corner_move[0], cv = lv[4] + corner_move[1];
                        plain = plain_coords && in_range(cu) && in_range(cu + du) && in_range(cv) && in_range(cv + dv);
                        np = 0;
                        for (int i = i0; i < n; i += k) tc[np++] = tb[i];
                        tp = tc, ep = ec, move = corner_move;
                    }
                    any |= store_span<TexelSpan>(st, row + xc, n, static_cast<const u32*>(eb), st.set);
                }
            }
        }
        if (any) mark_row(s, y);
    });
}

template <int K, int Depth>
RasterFn pick_triangle_depth(bool persp, bool filter) {
    if (persp) return filter ? raster_triangle<K, Depth, true, true> : raster_triangle<K, Depth, true, false>;
    return filter ? raster_triangle<K, Depth, false, true> : raster_triangle<K, Depth, false, false>;
}

template <int K>
RasterFn pick_triangle(int depth, bool persp, bool filter) {
    if constexpr (K == kFlat || K == kGouraud) {
        return raster_triangle<K, 2, false, false>;
    } else {
        switch (depth) {
            case 0: return pick_triangle_depth<K, 0>(persp, filter);
            case 1: return pick_triangle_depth<K, 1>(persp, filter);
            default: return pick_triangle_depth<K, 2>(persp, filter);
        }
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

// Draws the command's triangle into VRAM here and queues it for the scaled copy and the wide
// target; `uv` (textured triangles) says which texels the queued ones sample.
template <int K>
void draw_triangle_targets(const TriVert v[3], Cmd& c, const UvRange* uv) {
    c.run = pick_triangle<K>(c.tex.depth, g_perspective_valid != 0 && uv, c.st.filter && uv);
    std::copy(v, v + 3, c.tri.v);
    c.s = vram_surface();
    const i64 x0 = std::min({v[0].x, v[1].x, v[2].x}), x1 = std::max({v[0].x, v[1].x, v[2].x});
    const i64 y0 = std::min({v[0].y, v[1].y, v[2].y}), y1 = std::max({v[0].y, v[1].y, v[2].y}) - 1;
    before_draw(x0, x1, y0, y1);
    c.chunk = uv && samples_own_pixels(c.tex, *uv, x0, x1, y0, y1) ? 1 : kChunk;
    c.run(c, kAllRows);
    c.chunk = kChunk;
    const int s = g_scale;
    u64 seq = 0;
    if (g_hr) {
        for (int i = 0; i < 3; ++i) {
            if (g_precise_valid) {
                c.tri.v[i].x = round_fixed(static_cast<i64>(g_precise_x16[i]) * s);
                c.tri.v[i].y = round_fixed(static_cast<i64>(g_precise_y16[i]) * s);
            } else {
                c.tri.v[i].x = v[i].x * s;
                c.tri.v[i].y = v[i].y * s;
            }
        }
        c.s = hr_surface();
        seq = submit(c);
    }
    if (g_wide_cur) {
        const WideMap m = wide_map(!g_precise_valid);
        for (int i = 0; i < 3; ++i) {
            if (g_precise_valid) {
                c.tri.v[i].x = round_fixed(static_cast<i64>(g_precise_x16[i]) * s) + s * m.shift;
                c.tri.v[i].y = round_fixed(static_cast<i64>(g_precise_y16[i]) * s);
            } else {
                c.tri.v[i].x = s * (stretch_x(m, v[i].x) + m.shift);
                c.tri.v[i].y = s * v[i].y;
            }
        }
        c.s = wide_surface();
        seq = std::max(seq, submit(c));
    }
    if (seq && uv) note_texture_reads(c.tex, *uv, seq);
}

void finish_triangle() {
    g_precise_valid = 0;
    g_perspective_valid = 0;
    g_gouraud24_valid = false;
}

TriVert vert(int x, int y) { return TriVert{x, y, 0, 0, 0, 0.0f, 0.0f, 1.0f}; }

// A 5-bit channel as the 8-bit one of the 24-bit colour that reduces to it with no low bits.
inline int widen5(int c) { return c << 3; }

void set_colour15(TriVert& v, u16 c) {
    v.r = widen5(c & 31);
    v.g = widen5(c >> 5 & 31);
    v.b = widen5(c >> 10 & 31);
}

void set_colour24(TriVert& v, u32 c) {
    v.r = static_cast<int>(c & 255);
    v.g = static_cast<int>(c >> 8 & 255);
    v.b = static_cast<int>(c >> 16 & 255);
}

// Common set-up of the two textured drivers; false when nothing is drawn.
bool textured_setup(TriVert v[3], const int u[3], const int tv[3], UvRange* uv) {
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
    *uv = UvRange{std::min({u[0], u[1], u[2]}), std::max({u[0], u[1], u[2]}), std::min({tv[0], tv[1], tv[2]}),
                  std::max({tv[0], tv[1], tv[2]})};
    return true;
}

Cmd new_cmd() {
    Cmd c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.st = draw_state();
    c.chunk = kChunk;
    return c;
}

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

// ---- Row fills and replication ----

void raster_row_fill(const Cmd& c, SwRowSplit sp) {
    const RowFillArgs& f = c.fill;
    auto fill_rows = [&](int first, int last) {
        sw_for_rows(first, last, sp, [&](int row) {
            u16* p = f.px + static_cast<size_t>(row) * f.pitch;
            for (int k = 0; k < 2; ++k)
                if (f.len[k] > 0) std::fill_n(p + f.col[k], f.len[k], f.colour);
        });
    };
    if (f.rows <= 0) return;
    const int head = std::min(f.rows, f.modulus - f.row0);
    fill_rows(f.row0, f.row0 + head - 1);
    if (head < f.rows) fill_rows(0, f.rows - head - 1);
}

void submit_row_fill(u16* px, int pitch, int modulus, int row0, int rows, int col0, int len0, int col1, int len1,
                     u16 colour) {
    Cmd c = new_cmd();
    c.run = raster_row_fill;
    c.fill = RowFillArgs{px, pitch, modulus, row0, rows, {col0, col1}, {len0, len1}, colour};
    submit(c);
}

// Each VRAM pixel of the rectangle as its s x s block of the scaled copy.
void raster_replicate(const Cmd& c, SwRowSplit sp) {
    const ReplicateArgs& r = c.rep;
    const int s = c.s.scale;
    const int xw = std::min(r.w, kVramW - r.x);
    auto copy_run = [&](u16* hr_row, const u16* src, int x, int n) {
        u16* out = hr_row + static_cast<size_t>(x) * s;
        for (int i = 0; i < n; ++i)
            for (int a = 0; a < s; ++a) out[i * s + a] = src[x + i];
    };
    for (int j = 0; j < r.h; ++j) {
        const int vr = (r.y + j) & 511;
        const u16* src = c.tex.vram + static_cast<size_t>(vr) * kVramW;
        sw_for_rows(vr * s, vr * s + s - 1, sp, [&](int row) {
            u16* hr_row = surface_row(c.s, row);
            copy_run(hr_row, src, r.x, xw);
            if (xw < r.w) copy_run(hr_row, src, 0, r.w - xw);
        });
    }
}

// Queues the scaled copy's update for VRAM pixels just written (no mask rules apply).
void replicate_to_hr(int x, int y, int w, int h) {
    if (!g_hr || w <= 0 || h <= 0) return;
    Cmd c = new_cmd();
    c.run = raster_replicate;
    c.s = make_surface(g_hr.get(), g_hr_w, g_hr_h, g_scale, 0, 0, g_hr_w - 1, g_hr_h - 1, false);
    c.tex.vram = g_vram;
    c.rep = ReplicateArgs{x & 1023, y & 511, std::min(w, kVramW), std::min(h, kVramH)};
    if (const u64 seq = submit(c)) note_reads_wrapped(c.rep.x, c.rep.y, c.rep.w, c.rep.h, seq);
}

// ---- Transfers and read-out ----

inline int wrap(i64 v, int m) {
    const i64 r = v % m;
    return static_cast<int>(r < 0 ? r + m : r);
}

inline u32 to_argb(u16 p) {
    const u32 r = p & 31, g = p >> 5 & 31, b = p >> 10 & 31;
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
}

inline u32* out_row(u32* out, int pitch_bytes, i64 row) {
    return reinterpret_cast<u32*>(reinterpret_cast<u8*>(out) + row * pitch_bytes);
}

// VRAM row `row`, columns x .. x + n - 1 wrapping (n at most 1024), through f(dst, count, column).
template <class F>
inline void vram_row_runs(int x, int n, F&& f) {
    x &= 1023;
    const int head = std::min(n, kVramW - x);
    f(0, head, x);
    if (head < n) f(head, n - head, 0);
}

// ---- Wide surfaces ----

size_t wide_pixels() {
    return static_cast<size_t>(g_wide_w) * g_scale * static_cast<size_t>(kVramH) * g_scale;
}

void free_wide_surfaces() {
    sync_pool();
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

// Queued commands hold the surfaces they draw into: finish them before those go away.
struct PoolGuard {
    ~PoolGuard() { sw_pool_join(); }
} s_pool_guard;

}  // namespace

// ---- State ----

void sw_renderer_init(u16* vram) {
    sync_pool();
    g_vram = vram;
    clut_cache_invalidate();
    g_clip_x1 = 0;
    g_clip_y1 = 0;
    g_clip_x2 = kVramW - 1;
    g_clip_y2 = kVramH - 1;
    g_semi_trans_enabled = g_semi_trans_mode = 0;
    g_mask_set_bit = g_mask_check_bit = 0;
    g_tw_mask_x = g_tw_mask_y = g_tw_off_x = g_tw_off_y = 0;
    g_mod8_r = g_mod8_g = g_mod8_b = 128;
    g_gouraud24_valid = false;
    g_raw_texture = 0;
    g_texture_filter_req = g_texture_filter = 0;
    g_precise_valid = g_perspective_valid = 0;
    g_uv_lim[0] = g_uv_lim[1] = 0;
    g_uv_lim[2] = g_uv_lim[3] = 255;
}

void sw_renderer_rebind_vram(u16* vram) {
    if (vram != g_vram) sync_pool();
    g_vram = vram;
}

void sw_renderer_set_scale(int scale) {
    sync_pool();
    g_hr.reset();
    g_hr_w = kVramW;
    g_hr_h = kVramH;
    free_wide_surfaces();
    if (scale > 4) psx_log_info("software renderer: scale %d is drawn at 4x, its largest", scale);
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
        sw_renderer_set_threads(s_threads_req);
    }
}

int sw_renderer_scale() { return g_scale; }

void sw_renderer_set_threads(int n) {
    s_threads_req = std::max(n, 0);
    int threads = n;
    if (threads <= 0) {
        // The processors this process may run on.
        cpu_set_t set;
        CPU_ZERO(&set);
        const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                                     : static_cast<int>(std::thread::hardware_concurrency());
        threads = std::clamp(cpus, 1, 8);
    }
    if (threads != sw_pool_threads()) sync_pool();
    sw_pool_set_threads(threads);
}

int sw_renderer_threads() { return sw_pool_threads(); }

void sw_renderer_sync() { sync_pool(); }

void sw_renderer_vram_will_change(int x, int y, int w, int h) { before_write_wrapped(x, y, w, h); }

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

void sw_set_gouraud_colours24(u32 c0, u32 c1, u32 c2) {
    g_gouraud24[0] = c0 & 0xFFFFFF;
    g_gouraud24[1] = c1 & 0xFFFFFF;
    g_gouraud24[2] = c2 & 0xFFFFFF;
    g_gouraud24_valid = true;
}

void sw_clear_gouraud_colours24() { g_gouraud24_valid = false; }

void sw_set_line_colours24(u32 c0, u32 c1) {
    g_line24[0] = c0 & 0xFFFFFF;
    g_line24[1] = c1 & 0xFFFFFF;
    g_line24_valid = true;
}

void sw_clear_line_colours24() { g_line24_valid = false; }

void sw_set_color_modulation(int r, int g, int b, int raw) {
    g_mod8_r = r & 255;
    g_mod8_g = g & 255;
    g_mod8_b = b & 255;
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
    clut_cache_invalidate();
    if (g_vram) {
        const TriVert v[3] = {vert(x0, y0), vert(x1, y1), vert(x2, y2)};
        Cmd cmd = new_cmd();
        cmd.tri.colour = c;
        draw_triangle_targets<kFlat>(v, cmd, nullptr);
    }
    finish_triangle();
}

void sw_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2,
                              u16 c2) {
    clut_cache_invalidate();
    if (g_vram) {
        TriVert v[3] = {vert(x0, y0), vert(x1, y1), vert(x2, y2)};
        const u16 c15[3] = {c0, c1, c2};
        for (int i = 0; i < 3; ++i) {
            // The caller's 24-bit colours stand for these 15-bit ones only when they reduce to them.
            if (g_gouraud24_valid && gpu_color15(g_gouraud24[i]) == (c15[i] & 0x7FFF)) set_colour24(v[i], g_gouraud24[i]);
            else set_colour15(v[i], c15[i]);
        }
        Cmd cmd = new_cmd();
        draw_triangle_targets<kGouraud>(v, cmd, nullptr);
    }
    finish_triangle();
}

void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, u16 clut_x, u16 clut_y,
                               u16 texpage) {
    TriVert v[3] = {vert(x0, y0), vert(x1, y1), vert(x2, y2)};
    const int us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    UvRange uv{};
    if (g_vram && textured_setup(v, us, vs, &uv)) {
        Cmd cmd = new_cmd();
        cmd.tex = make_tex(clut_x, clut_y, texpage);
        draw_triangle_targets<kTextured>(v, cmd, &uv);
    }
    finish_triangle();
}

void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1,
                                      int u1, int v1, u32 c1, int x2, int y2, int u2, int v2,
                                      u32 c2, u16 clut_x, u16 clut_y, u16 texpage, int raw) {
    TriVert v[3] = {vert(x0, y0), vert(x1, y1), vert(x2, y2)};
    const int us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    UvRange uv{};
    if (g_vram && textured_setup(v, us, vs, &uv)) {
        set_colour24(v[0], c0);
        set_colour24(v[1], c1);
        set_colour24(v[2], c2);
        Cmd cmd = new_cmd();
        cmd.st.raw = raw != 0;
        cmd.tex = make_tex(clut_x, clut_y, texpage);
        draw_triangle_targets<kShadedTextured>(v, cmd, &uv);
    }
    finish_triangle();
}

// ---- Rectangles ----

namespace {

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

}  // namespace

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
    before_write_wrapped(x, y, cw, ch);
    for (int j = 0; j < ch; ++j) {
        const int row = (y + j) & 511;
        u16* p = g_vram + static_cast<size_t>(row) * kVramW;
        vram_row_runs(x, cw, [&](int, int n, int col) { std::fill_n(p + col, n, c); });
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(row));
    }
    if (!g_hr) return;
    const int s = g_scale;
    const int sw = std::min(s * cw, g_hr_w), sh = std::min(s * ch, g_hr_h);
    const int col0 = (s * x) % g_hr_w, head = std::min(sw, g_hr_w - col0);
    submit_row_fill(g_hr.get(), g_hr_w, g_hr_h, (s * y) % g_hr_h, sh, col0, head, 0, sw - head, c);
}

void sw_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    clut_cache_invalidate();
    if (!g_vram || w <= 0 || h <= 0) return;
    // The scaled copy's rows are read across every thread's share.
    sync_pool();
    w = std::min(w, kVramW);
    static u16 row_buf[kVramW];
    static u16 block_buf[4 * 4 * kVramW];
    const int s = g_scale;
    const bool hr = g_hr != nullptr;
    const u16 set = g_mask_set_bit ? 0x8000 : 0;
    for (int n = 0; n < h; ++n) {
        const int srow = (sy + n) & 511;
        const u16* src = g_vram + static_cast<size_t>(srow) * kVramW;
        vram_row_runs(sx, w, [&](int at, int len, int col) { std::memcpy(row_buf + at, src + col, sizeof(u16) * len); });
        if (hr) {
            for (int k = 0; k < s; ++k) {
                const u16* hs = g_hr.get() + static_cast<size_t>(s * srow + k) * g_hr_w;
                u16* bb = block_buf + static_cast<size_t>(k) * w * s;
                vram_row_runs(sx, w, [&](int at, int len, int col) {
                    std::memcpy(bb + static_cast<size_t>(at) * s, hs + static_cast<size_t>(col) * s, sizeof(u16) * len * s);
                });
            }
        }
        const int drow = (dy + n) & 511;
        u16* dst = g_vram + static_cast<size_t>(drow) * kVramW;
        vram_row_runs(dx, w, [&](int at, int len, int col) {
            for (int i = 0; i < len; ++i) {
                const int dcol = col + i;
                if (g_mask_check_bit && (dst[dcol] & 0x8000)) continue;
                dst[dcol] = static_cast<u16>(row_buf[at + i] | set);
                if (!hr) continue;
                for (int k = 0; k < s; ++k) {
                    u16* hd = g_hr.get() + static_cast<size_t>(s * drow + k) * g_hr_w + static_cast<size_t>(s) * dcol;
                    const u16* hb = block_buf + (static_cast<size_t>(k) * w + at + i) * s;
                    for (int a = 0; a < s; ++a) hd[a] = static_cast<u16>(hb[a] | set);
                }
            }
        });
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(drow));
    }
}

// ---- Transfers ----

void sw_vram_write(int x, int y, u16 value) {
    if (!g_vram) return;
    x &= 1023;
    y &= 511;
    before_write(x, x, y, y);
    g_vram[static_cast<size_t>(y) * kVramW + x] = value;
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(y));
    replicate_to_hr(x, y, 1, 1);
}

u16 sw_vram_read(int x, int y) {
    if (!g_vram) return 0;
    return g_vram[static_cast<size_t>(y & 511) * kVramW + (x & 1023)];
}

void sw_vram_transfer_in(int x, int y, int w, int h, const u16* src) {
    clut_cache_invalidate();
    if (!src || !g_vram || w <= 0 || h <= 0) return;
    before_write_wrapped(x, y, w, h);
    if (x == 0 && y == 0 && w == kVramW && h == kVramH) {
        std::memmove(g_vram, src, sizeof(u16) * kVramW * kVramH);
        gpu_vram_dirty_mark_all();
        replicate_to_hr(0, 0, kVramW, kVramH);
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
        u16* dst = g_vram + static_cast<size_t>(row) * kVramW;
        const u16* line = src + static_cast<size_t>(j) * w;
        if (w <= kVramW) {
            vram_row_runs(x, w, [&](int at, int n, int col) { std::memmove(dst + col, line + at, sizeof(u16) * n); });
        } else {
            for (int i = 0; i < w; ++i) dst[(x + i) & 1023] = line[i];
        }
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(row));
    }
    replicate_to_hr(x, y, w, h);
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
    sync_pool();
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
    const int W = g_wide_w * g_scale;
    submit_row_fill(surf, W, kVramH * g_scale, first, end - first, 0, W, 0, 0, c);
}

void sw_wide_clear_margins(int base, int y, int h, u16 c, int sides) {
    u16* surf = wide_find_or_create(base);
    if (!surf) return;
    const int W = g_wide_w * g_scale, e = g_scale * g_wide_off;
    if (e <= 0 || 2 * e >= W) return;
    int first = 0, end = 0;
    wide_rows(y, h, &first, &end);
    submit_row_fill(surf, W, kVramH * g_scale, first, end - first, 0, (sides & 1) ? e : 0, W - e, (sides & 2) ? e : 0,
                    c);
}

void sw_wide_feedback_rect(int src_base, int sx, int sy, int dx, int dy, int w, int h, int r,
                           int g, int b, int raw, int mode) {
    if (g_wide_w < 1) return;
    const u16* src = wide_find(src_base);
    if (!src || !g_wide_cur || src == g_wide_cur || w <= 0 || h <= 0) return;
    // Reads the source surface across every thread's rows.
    sync_pool();
    const bool semi = mode >= 0 && mode <= 3;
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
            if (semi) c = blend_mode(mode, *d, c);
            *d = static_cast<u16>(c | 0x8000);
        }
    }
}

int sw_render_wide_display(u32* out, int pitch_bytes, int base, int y, int h, int capacity) {
    if (g_wide_w <= 0 || !out || h <= 0 || pitch_bytes < 0) return 0;
    const u16* surf = wide_find(base);
    if (!surf) return 0;
    sync_pool();
    return wide_read_out(out, pitch_bytes, surf, g_scale * y,
                         wide_rows_that_fit(g_wide_w * g_scale, pitch_bytes, g_scale * h, capacity));
}

int sw_wide_dump_full(u32* out, int capacity, int* out_w, int* out_h, int base) {
    if (g_wide_w <= 0 || !out) return 0;
    const u16* surf = wide_find(base);
    if (!surf) return 0;
    const int W = g_wide_w * g_scale, H = kVramH * g_scale;
    if (capacity < 0 || static_cast<size_t>(capacity) < static_cast<size_t>(W) * H) return 0;
    sync_pool();
    const int n = wide_read_out(out, W * static_cast<int>(sizeof(u32)), surf, 0, H);
    if (out_w) *out_w = W;
    if (out_h) *out_h = H;
    return n;
}

void sw_set_backdrop_query(int (*query)()) { s_backdrop_query = query; }

const u16* sw_scaled_copy_pixels() {
    sync_pool();
    return g_hr.get();
}

// Empty slots: dithering (the software rasterizer never dithers), depth, texture-pack notes,
// the upload gate, texture banks and the VRAM sync.
const GpuBackend SW_BACKEND = {
    .name = "software",
    .init = sw_renderer_init,
    .set_scale = sw_renderer_set_scale,
    .scale = sw_renderer_scale,
    .set_texture_filter = sw_set_texture_filter,
    .texture_filter = sw_texture_filter,
    .set_semi_transparency = sw_set_semi_transparency,
    .set_mask_bits = sw_set_mask_bits,
    .set_texture_window = sw_set_texture_window,
    .set_color_modulation = sw_set_color_modulation,
    .set_precise_triangle = sw_set_precise_triangle,
    .set_perspective_triangle = sw_set_perspective_triangle,
    .set_dither = nullptr,
    .fill_rect = sw_fill_rect,
    .copy_rect = sw_copy_rect,
    .draw_flat_triangle = sw_draw_flat_triangle,
    .draw_gouraud_triangle = sw_draw_gouraud_triangle,
    .draw_textured_triangle = sw_draw_textured_triangle,
    .draw_shaded_textured_triangle = sw_draw_shaded_textured_triangle,
    .draw_flat_rect = sw_draw_flat_rect,
    .draw_textured_rect = sw_draw_textured_rect,
    .draw_textured_rect_scaled = sw_draw_textured_rect_scaled,
    .draw_line = sw_draw_line,
    .draw_shaded_line = sw_draw_shaded_line,
    .render_display = sw_render_display,
    .render_display_hires = sw_render_display_hires,
    .vram_write = sw_vram_write,
    .vram_read = sw_vram_read,
    .vram_transfer_in = sw_vram_transfer_in,
    .vram_transfer_out = sw_vram_transfer_out,
    .set_draw_area = sw_set_draw_area,
    .get_draw_area = sw_get_draw_area,
    .set_draw_offset = sw_set_draw_offset,
    .wide_configure = sw_wide_configure,
    .wide_set_view = sw_wide_set_view,
    .wide_set_target = sw_wide_set_target,
    .wide_disable_target = sw_wide_disable_target,
    .wide_clear = sw_wide_clear,
    .wide_clear_margins = sw_wide_clear_margins,
    .render_wide_display = sw_render_wide_display,
    .wide_dump_full = sw_wide_dump_full,
    .set_depth_triangle = nullptr,
    .hd_texture_note = nullptr,
    .vram_upload_open = nullptr,
    .wide_feedback_rect = sw_wide_feedback_rect,
    .select_texture_bank = nullptr,  // no texture banks
    .select_texture_bank_live_clut = nullptr,
    .sync_cpu_vram = nullptr,  // the CPU copy of VRAM is the picture
};
