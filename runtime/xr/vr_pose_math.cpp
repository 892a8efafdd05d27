/*
 * Turns OpenXR eye and tracked poses into transforms relative to a captured origin, in the game's
 * axes and units. Both public functions validate their inputs, get rotations from matrix(),
 * subtract the two positions and flip axes with k_axes. The view takes origin space into the eye,
 * while the transform takes the tracked pose into the origin's frame, so each inverts the other's
 * matrix. Results are built in locals and copied out last, which leaves the outputs alone on a
 * refusal.
 */
#include "runtime/xr/vr_pose_math.h"

#include <cmath>

#include "runtime/gte/gte.h"

namespace {

// As a diagonal matrix S this is its own inverse, so S * R * S re-expresses R in the flipped axes.
// Two sign changes keep the determinant at +1, so a rotation stays a rotation.
constexpr double k_axes[3] = {1.0, -1.0, -1.0};  // OpenXR axes to the game camera's

bool finite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
bool units_ok(double u) { return std::isfinite(u) && u >= 1.0 && u <= 65536.0; }

}  // namespace

namespace vr_pose_math_internal {

int matrix(const double q[4], double out[9]) {
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(q[i])) return 0;
    const double n2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // A zero quaternion fails the lower bound and an overflowed square the upper, so the division
    // below is always by a root between about 0.71 and 1.22.
    if (!(n2 >= 0.5 && n2 <= 1.5)) return 0;
    const double n = std::sqrt(n2);
    const double x = q[0] / n, y = q[1] / n, z = q[2] / n, w = q[3] / n;
    out[0] = 1 - 2 * (y * y + z * z);
    out[1] = 2 * (x * y - w * z);
    out[2] = 2 * (x * z + w * y);
    out[3] = 2 * (x * y + w * z);
    out[4] = 1 - 2 * (x * x + z * z);
    out[5] = 2 * (y * z - w * x);
    out[6] = 2 * (x * z - w * y);
    out[7] = 2 * (y * z + w * x);
    out[8] = 1 - 2 * (x * x + y * y);
    return 1;
}

}  // namespace vr_pose_math_internal

using vr_pose_math_internal::matrix;

int vr_pose_to_view(const double eye_q[4], const double eye_p[3], const double origin_q[4], const double origin_p[3],
                    const double fov[4], double units_per_meter, int width, int height, gte_render_pose* out) {
    double e[9], o[9];
    if (!out || !matrix(eye_q, e) || !matrix(origin_q, o)) return 0;
    if (!units_ok(units_per_meter) || height < 1 || height > 512 || width < 1 || width > 1024) return 0;
    if (!finite3(eye_p) || !finite3(origin_p)) return 0;
    // The limit sits just under pi/2, where the tangent is still finite (about 93) and rises with
    // the angle.
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(fov[i]) || !(std::fabs(fov[i]) < 1.56)) return 0;
    const double tan_l = std::tan(fov[0]), tan_r = std::tan(fov[1]);
    const double tan_u = std::tan(fov[2]), tan_d = std::tan(fov[3]);
    // Refuses swapped or nearly closed edges. It also bounds the focal length: 1024 / 0.05 =
    // 20480, which times 65536 still fits an i32.
    if (!(tan_r - tan_l > 0.05) || !(tan_u - tan_d > 0.05)) return 0;

    // M = S * E^T * O * S: the origin's frame seen from the eye.
    double m[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            // Walking k down the columns of e multiplies by its transpose, which for a rotation is
            // the inverse.
            for (int k = 0; k < 3; ++k) sum += e[k * 3 + r] * o[k * 3 + c];
            m[r * 3 + c] = k_axes[r] * k_axes[c] * sum;
        }
    // t = units * S * E^T * (origin_p - eye_p)
    const double d[3] = {origin_p[0] - eye_p[0], origin_p[1] - eye_p[1], origin_p[2] - eye_p[2]};
    double t[3];
    for (int r = 0; r < 3; ++r) {
        const double sum = e[0 * 3 + r] * d[0] + e[1 * 3 + r] * d[1] + e[2 * 3 + r] * d[2];
        t[r] = units_per_meter * k_axes[r] * sum;
        if (!(std::fabs(t[r]) <= 65536.0)) return 0;
    }
    const double focal_x = width / (tan_r - tan_l);
    const double focal_y = height / (tan_u - tan_d);
    if (!std::isfinite(focal_x) || !std::isfinite(focal_y)) return 0;
    // Distance of the optical centre from the image centre. With width 320, tan_l -1.2 and tan_r
    // 0.8, focal_x is 160 and the offset 192 - 160 = 32; a symmetric view gives 0.
    const double offset_x = -tan_l * focal_x - width / 2.0;
    const double offset_y = tan_u * focal_y - height / 2.0;
    if (!std::isfinite(offset_x) || !(std::fabs(offset_x) <= 32767.0)) return 0;
    if (!std::isfinite(offset_y) || !(std::fabs(offset_y) <= 32767.0)) return 0;

    gte_render_pose v{};
    v.size = sizeof(gte_render_pose);
    for (int i = 0; i < 9; ++i) {
        v.camera[i / 3][i % 3] = m[i];
        // Here 4096 stands for 1.0, so 0.5 becomes 2048.
        v.rotation[i] = static_cast<i32>(std::lround(m[i] * 4096.0));
    }
    for (int i = 0; i < 3; ++i) {
        v.camera_translation[i] = t[i];
        v.translation[i] = static_cast<i32>(std::lround(t[i]));
    }
    v.projection = 1;
    v.projection_h_divisor = 0;
    v.projection_scale_x = static_cast<i32>(std::lround(focal_x * 65536.0));
    v.projection_scale_y = static_cast<i32>(std::lround(focal_y * 65536.0));
    v.projection_offset_x = static_cast<i32>(std::lround(offset_x * 65536.0));
    v.projection_offset_y = static_cast<i32>(std::lround(offset_y * 65536.0));
    v.float_pose = 1;
    *out = v;
    return 1;
}

int vr_pose_to_transform(const double q[4], const double p[3], const double origin_q[4], const double origin_p[3],
                         double units_per_meter, double out_rotation[9], double out_translation[3]) {
    double a[9], o[9];
    if (!out_rotation || !out_translation || !matrix(q, a) || !matrix(origin_q, o)) return 0;
    if (!units_ok(units_per_meter) || !finite3(p) || !finite3(origin_p)) return 0;
    // Pose minus origin, the reverse of the view's difference. With identity rotations and 100
    // units per metre, a hand 0.5 m above the origin gets y = -50.
    const double d[3] = {p[0] - origin_p[0], p[1] - origin_p[1], p[2] - origin_p[2]};
    double t[3];
    for (int r = 0; r < 3; ++r) {
        const double sum = o[0 * 3 + r] * d[0] + o[1 * 3 + r] * d[1] + o[2 * 3 + r] * d[2];
        t[r] = units_per_meter * k_axes[r] * sum;
        if (!(std::fabs(t[r]) <= 65536.0)) return 0;
    }
    // S * O^T * A * S
    double rot[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) sum += o[k * 3 + r] * a[k * 3 + c];
            rot[r * 3 + c] = k_axes[r] * k_axes[c] * sum;
        }
    for (int i = 0; i < 9; ++i) out_rotation[i] = rot[i];
    for (int i = 0; i < 3; ++i) out_translation[i] = t[i];
    return 1;
}
