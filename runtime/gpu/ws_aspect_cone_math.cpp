/*
 * Tests a point against a view cone and widens a half angle, both by scaling the horizontal
 * tangent by (160 + margin) / 160, in doubles and without shared state.
 */
#include "runtime/gpu/ws_aspect_cone_math.h"

#include <cmath>
#include <numbers>

int psx_ws_aspect_cone_contains(i32 x, i32 z, i32 y, i32 fx, i32 fz, i32 fy, i32 cos_q10, i32 extra) {
    if (cos_q10 < 1 || cos_q10 > 1023 || extra < 0) return 0;
    const double X = x, Z = z, Y = y, Fx = fx, Fz = fz, Fy = fy;
    const double L = std::hypot(Fx, Fz);
    if (L < 1.0) return 0;
    const double depth = (Fx * X + Fz * Z + Y * Fy) / 4096.0;
    if (depth <= 0.0) return 0;
    const double w = cos_q10 / 1024.0;
    // Tangent from the cosine: cos_q10 = 512 gives w = 0.5 and t of about 1.73.
    const double t = std::sqrt((1.0 - w * w) / (w * w));
    const double vertical = (Fx * Fy * X - L * L * Y + Fy * Fz * Z) / (4096.0 * L);
    if (std::fabs(vertical) > t * depth) return 0;
    const double lateral = (Fz * X - Z * Fx) / L;
    return (extra + 160.0) / 160.0 * t * depth >= std::fabs(lateral) ? 1 : 0;
}

i32 psx_ws_widen_angle_q12(i32 a, i32 m) {
    if (m <= 0 || a == 0) return a;
    // The cast turns a negative angle into a large value, so it also returns 1023.
    if (static_cast<u32>(a) > 1023) return 1023;
    const double turn = 2.0 * std::numbers::pi;
    // With a = 512 (45 degrees) and m = 160 the tangent doubles, giving 722.
    const double r = std::lround(std::atan((m + 160.0) / 160.0 * std::tan(a * turn / 4096.0)) * 4096.0 / turn);
    if (r <= 0) return 1;
    if (r > 1023) return 1023;
    return static_cast<i32>(r);
}
