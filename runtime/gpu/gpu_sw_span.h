// Span arithmetic of the software rasterizer, shared with its tests.
#pragma once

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
