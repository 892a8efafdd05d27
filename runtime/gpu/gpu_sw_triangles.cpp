// Software rasterizer: triangles. Flat, Gouraud, textured and shaded textured triangles are
// walked a row at a time between their edges, their colours and texel coordinates taken from the
// triangle's plane: the console's fixed-point walk where neither filtering nor perspective asks
// otherwise, else float steps along each span. Each is drawn into VRAM here and queued for the
// scaled copy and the wide surface.
#include <algorithm>
#include <emmintrin.h>
#include <type_traits>

#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_sw_internal.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_sw_span.h"

using namespace gpu_sw_internal;

namespace {

enum TriKind { kFlat, kGouraud, kTextured, kShadedTextured };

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

}  // namespace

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
