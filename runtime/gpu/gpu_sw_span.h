// Span arithmetic of the software rasterizer, shared with its tests.
#pragma once

#include <algorithm>

#include "psx_types.h"

// fl(a / b) for integers |a| < 2^24 and 0 < b < 2^24, from b's double reciprocal. a / b is
// never a float rounding midpoint and lies at least 2^-49 (relative) away from one, while the
// double product is within 2^-52 of a / b: both round to the same float.
constexpr i64 kSwExactRatioLimit = i64{1} << 24;
inline float sw_ratio(i64 a, double inv_b) { return static_cast<float>(static_cast<double>(a) * inv_b); }

// fl(a / b) for numerators up to `a_max` in magnitude: the reciprocal product when that is
// exact, else the float division.
struct SwRatio {
    double inv;
    float fb;
    bool exact;
    SwRatio(i64 b, i64 a_max)
        : inv(1.0 / static_cast<double>(b)),
          fb(static_cast<float>(b)),
          exact(b > 0 && b < kSwExactRatioLimit && a_max < kSwExactRatioLimit) {}
    float operator()(i64 a) const { return exact ? sw_ratio(a, inv) : static_cast<float>(a) / fb; }
};

inline i64 sw_floor_div(i64 a, i64 b) {
    const i64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The console's attribute plane on one surface of scale s: the value of attribute k at surface
// pixel (X, Y) is floor(N / den) with N = n0 + gx (2 (X - ox) - m) + gy (2 (Y - oy) - m), gx and gy
// the 1x steps (12 fraction bits) and den = 2 s 4096; m moves texel coordinates of a scaled
// surface to the 1x pixel's middle, `corner` back for a block's first pixel.
struct SwFixedPlane {
    i64 gx[5], gy[5], n0[5], step[5], corner[5];
    int m[5];
    i64 ox, oy, den;
    int shift;
    bool pow2;
};

// V has x, y, 8-bit r, g, b and u, v (texel coordinates); T, M and B are the vertices sorted by y.
template <int First, int End, class V>
SwFixedPlane sw_fixed_plane(const V* v, const V& T, const V& M, const V& B, int scale) {
    SwFixedPlane p{};
    const i64 s = std::max(scale, 1);
    const V& O = v[0];  // the values start at the primitive's first vertex
    p.ox = O.x;
    p.oy = O.y;
    p.den = 2 * s * 4096;
    p.pow2 = (p.den & (p.den - 1)) == 0;
    p.shift = 0;
    while ((i64{1} << p.shift) < p.den) ++p.shift;
    auto attr = [](const V& t, int k) -> i64 {
        switch (k) {
            case 0: return t.r;
            case 1: return t.g;
            case 2: return t.b;
            case 3: return static_cast<i64>(t.u);
            default: return static_cast<i64>(t.v);
        }
    };
    const i64 mx = M.x - T.x, my = M.y - T.y, bx = B.x - T.x, by = B.y - T.y;
    const i64 area = mx * by - bx * my;
    for (int k = First; k < End; ++k) {
        const i64 dm = attr(M, k) - attr(T, k), db = attr(B, k) - attr(T, k);
        if (area != 0) {
            // trunc(n 4096 s / area): on a scaled surface n and area carry s and s squared.
            p.gx[k] = (dm * by - db * my) * 4096 * s / area;
            p.gy[k] = (db * mx - dm * bx) * 4096 * s / area;
        }
        p.m[k] = k >= 3 ? static_cast<int>(s - 1) : 0;
        p.n0[k] = 2 * s * ((attr(O, k) << 12) + 0x800);
        p.step[k] = 2 * p.gx[k];
        p.corner[k] = (p.gx[k] + p.gy[k]) * p.m[k];
    }
    return p;
}

// The value at numerator a.
inline int sw_plane_value(const SwFixedPlane& p, i64 a) {
    return p.pow2 ? static_cast<int>(a >> p.shift) : static_cast<int>(sw_floor_div(a, p.den));
}

// The values of n pixels from numerator a, a pixel adding d. Inside a triangle the numerators
// stay small and 32-bit lanes hold them; only the steep planes of slivers need 64 bits.
inline bool sw_plane_lanes(i64 a, i64 d, int n) {
    constexpr i64 kLane = i64{1} << 30;
    const i64 b = a + d * (n - 1);
    return a > -kLane && a < kLane && b > -kLane && b < kLane;
}

inline void sw_plane_values(const SwFixedPlane& p, i64 a, i64 d, int n, int* out) {
    if (!sw_plane_lanes(a, d, n)) {
        for (int i = 0; i < n; ++i) out[i] = sw_plane_value(p, a + d * i);
        return;
    }
    const i32 a32 = static_cast<i32>(a), d32 = static_cast<i32>(d), shift = p.shift;
    if (p.pow2) {
        for (int i = 0; i < n; ++i) out[i] = (a32 + d32 * i) >> shift;
    } else {
        const i32 den = static_cast<i32>(p.den);
        for (int i = 0; i < n; ++i) {
            const i32 v = a32 + d32 * i, q = v / den;
            out[i] = q - (v % den < 0);
        }
    }
}

// A line's steps in 32.32 fixed point: d / steps, rounded away from zero.
inline i64 sw_line_step(i64 d, i64 steps) {
    i64 n = d * (i64{1} << 32);
    if (n < 0) n -= steps - 1;
    if (n > 0) n += steps - 1;
    return n / steps;
}
