/*
 * Each function checks its inputs, works in locals and writes its output only when nothing can
 * fail any more, which is how a refusal leaves the caller's buffer alone. The three entry points
 * don't call each other and share only the finiteness check. Limits on computed values in the
 * inverse and the box test are written in negated form, !(value <= limit), so a NaN is refused
 * like a value out of range.
 */
#include "runtime/xr/vr_geometry_math.h"

#include <algorithm>
#include <cmath>

namespace {

bool all_finite(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

}  // namespace

// Divides the adjugate (the transposed cofactors, row-major like m) by the determinant. m is read
// in full before out is written, so both may be the same array.
int psx_vr_inverse3x3(const double m[9], const double limits[3], double out[9]) {
    if (!m || !limits || !out || !all_finite(m, 9)) return 0;
    if (!std::isfinite(limits[0]) || limits[0] < 0.0) return 0;
    // Infinity passes here and means no upper bound; the minimum above has to be finite.
    if (std::isnan(limits[1]) || !(limits[1] > 0.0) || std::isnan(limits[2]) || !(limits[2] > 0.0)) return 0;
    const double det =
        m[0] * (m[4] * m[8] - m[5] * m[7]) + m[1] * (m[5] * m[6] - m[3] * m[8]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (!std::isfinite(det) || !(std::fabs(det) >= limits[0]) || !(std::fabs(det) <= limits[1])) return 0;
    const double adj[9] = {
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
    };
    double inv[9];
    for (int i = 0; i < 9; ++i) {
        inv[i] = adj[i] / det;
        // With a minimum of 0 a zero determinant gets this far; the division then gives infinity
        // or NaN, which is refused here.
        if (!std::isfinite(inv[i]) || !(std::fabs(inv[i]) <= limits[2])) return 0;
    }
    std::copy(inv, inv + 9, out);
    return 1;
}

// A box counts as hidden only when all eight corners fail the same one of five planes, so a box
// close to a corner of the view can give 1 without touching it.
int psx_vr_box_visible(const i16 box[6], const double r1[9], const double t1[3], const double r2[9], const double t2[3],
                       double focal_x, double focal_y, double centre_x, double centre_y, int width, int height) {
    if (!box || !r1 || !t1 || !r2 || !t2 || width <= 0 || height <= 0) return -1;
    if (!all_finite(r1, 9) || !all_finite(t1, 3) || !all_finite(r2, 9) || !all_finite(t2, 3)) return -1;
    const double proj[4] = {focal_x, focal_y, centre_x, centre_y};
    if (!all_finite(proj, 4) || !(focal_x > 0.0) || !(focal_y > 0.0)) return -1;
    for (int a = 0; a < 3; ++a)
        if (box[a] > box[a + 3]) return -1;
    unsigned inside = 0;
    for (int i = 0; i < 8; ++i) {
        const double c[3] = {static_cast<double>((i & 1) ? box[3] : box[0]),
                             static_cast<double>((i & 2) ? box[4] : box[1]),
                             static_cast<double>((i & 4) ? box[5] : box[2])};
        double u[3], v[3];
        for (int r = 0; r < 3; ++r) u[r] = r1[r * 3] * c[0] + r1[r * 3 + 1] * c[1] + r1[r * 3 + 2] * c[2] + t1[r];
        for (int r = 0; r < 3; ++r) v[r] = r2[r * 3] * u[0] + r2[r * 3 + 1] * u[1] + r2[r * 3 + 2] * u[2] + t2[r];
        const double x = v[0], y = v[1], z = v[2];
        if (!all_finite(v, 3) || !(std::fabs(x) < 32760.0) || !(std::fabs(y) < 32760.0) || !(std::fabs(z) < 65530.0))
            return -1;
        if (z >= -1.0) inside |= 1;
        // The side planes are multiplied through by z, so a corner level with the eye needs no
        // division. For z > 0 this reads centre_x + focal_x * x / z >= -2 - 2 / z, a margin of
        // just over two pixels.
        if ((centre_x + 2) * z + focal_x * x >= -2.0) inside |= 2;
        if ((width - centre_x + 2) * z - focal_x * x >= -2.0) inside |= 4;
        if ((centre_y + 2) * z + focal_y * y >= -2.0) inside |= 8;
        if ((height - centre_y + 2) * z - focal_y * y >= -2.0) inside |= 16;
    }
    return inside == 31 ? 1 : 0;
}

// Narrows t_min..t_max by the slab between each pair of faces. t counts in lengths of dir, which
// need not be a unit vector.
int psx_vr_ray_box(const double origin[3], const double dir[3], const i16 box[6], double t_min, double t_max,
                   double* out_t) {
    if (!origin || !dir || !box || !out_t) return 0;
    if (!all_finite(origin, 3) || !all_finite(dir, 3) || !std::isfinite(t_min) || !std::isfinite(t_max)) return 0;
    if (t_min > t_max) return 0;
    for (int a = 0; a < 3; ++a) {
        const double lo = box[a], hi = box[a + 3];
        // The min and max below would sort an inverted pair into a valid slab, so it has to be
        // refused first.
        if (lo > hi) return 0;
        // A ray this close to parallel is either within the slab for its whole length or misses
        // the box; skipping the division keeps huge quotients out of the interval.
        if (std::fabs(dir[a]) < 1e-9) {
            if (origin[a] < lo || origin[a] > hi) return 0;
            continue;
        }
        const double inv = 1.0 / dir[a];
        const double t1 = (hi - origin[a]) * inv;
        const double t2 = (lo - origin[a]) * inv;
        t_min = std::max(t_min, std::min(t1, t2));
        t_max = std::min(t_max, std::max(t1, t2));
        if (t_max < t_min) return 0;
    }
    *out_t = t_min;
    return 1;
}
