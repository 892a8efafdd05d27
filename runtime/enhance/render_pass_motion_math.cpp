// The motion sets' arithmetic: orthonormal test, quaternions, slerp with its linear fallback,
// rounding and clamping. Apart from the sets so that it reaches no guest memory.
#include "runtime/enhance/render_pass_motion_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Blends two guest rotations, and whole matrices around them, and decides whether two rotations
// are close enough to be one value a frame apart. Both rotation functions first test for
// orthonormal rows: pairs that pass go through quaternions, others are compared and blended
// element by element. Reflections are made into rotations by negating the third row before the
// quaternion step, and blend_rotation negates it back afterwards. No state is kept between calls,
// and results return to guest units (4096 is 1.0) through the rounding helpers.
constexpr double k_row_tolerance = 4096.0 * 0.04;           // row length 4096 +- 4 %
constexpr double k_dot_tolerance = 0.04 * 4096.0 * 4096.0;  // |row . row| for distinct rows
constexpr double k_linear_angle = 0.000001;                 // below this slerp is plain linear

struct Quat {
    double w, x, y, z;
};

}  // namespace

namespace render_pass_motion_internal {

i32 round_i32(double v) {
    const double r = std::round(v);
    // The bounds are tested while the value is still a double, because casting an out-of-range
    // double to an integer is undefined.
    if (r > 2147483647.0) return 2147483647;
    if (r < -2147483648.0) return static_cast<i32>(-2147483647 - 1);
    return static_cast<i32>(r);
}
i16 round_i16(double v) {
    const double r = std::round(v);
    return static_cast<i16>(std::clamp(r, -32768.0, 32767.0));
}

}  // namespace render_pass_motion_internal

namespace {

using namespace render_pass_motion_internal;

// Accepts row lengths from about 3932 to 4260, so a matrix scaled by 1.1 fails and takes the
// element-wise path.
bool orthonormal(const i16* m) {
    double row[3][3];
    for (int i = 0; i < 9; ++i) row[i / 3][i % 3] = m[i];
    for (int r = 0; r < 3; ++r) {
        const double len = std::sqrt(row[r][0] * row[r][0] + row[r][1] * row[r][1] + row[r][2] * row[r][2]);
        if (std::fabs(len - 4096.0) > k_row_tolerance) return false;
    }
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b) {
            const double dot = row[a][0] * row[b][0] + row[a][1] * row[b][1] + row[a][2] * row[b][2];
            if (std::fabs(dot) > k_dot_tolerance) return false;
        }
    return true;
}

// Callers use only the sign: negative means a reflection, which no quaternion can represent.
double determinant(const i16* m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Largest-diagonal method over elements scaled to 1.0.
Quat to_quat(const i16* e) {
    double m[3][3];
    for (int i = 0; i < 9; ++i) m[i / 3][i % 3] = e[i] / 4096.0;
    Quat q;
    const double tr = m[0][0] + m[1][1] + m[2][2];
    if (tr > 0.0) {
        // Each branch divides by a value built from a large quaternion component; here s is above
        // 2, so the divisions stay well away from zero.
        const double s = std::sqrt(tr + 1.0) * 2.0;
        q = {0.25 * s, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2.0;
        q = {(m[2][1] - m[1][2]) / s, 0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s};
    } else if (m[1][1] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2.0;
        q = {(m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s};
    } else {
        const double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2.0;
        q = {(m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s};
    }
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (n > 0.0) q = {q.w / n, q.x / n, q.y / n, q.z / n};
    return q;
}

void from_quat(const Quat& q, i16* out) {
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    const double m[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                         2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                         2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
    for (int i = 0; i < 9; ++i) out[i] = round_i16(m[i] * 4096.0);
}

double quat_dot(const Quat& a, const Quat& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

void negate_third_row(i16* m) {
    // Negation happens in 32 bits and is clamped, since 32768 does not fit in 16 bits.
    for (int i = 6; i < 9; ++i) m[i] = static_cast<i16>(std::clamp(-static_cast<i32>(m[i]), -32768, 32767));
}

bool elements_close(const i16* a, const i16* b) {
    for (int i = 0; i < 9; ++i)
        if (std::abs(static_cast<i32>(a[i]) - static_cast<i32>(b[i])) > 4096) return false;
    return true;
}

}  // namespace

namespace render_pass_motion_internal {

bool blend_rotation(const i16* older, const i16* newer, double t, double max_angle, i16* out) {
    // Newer goes in first, so the early false returns leave a complete rotation in out.
    std::memcpy(out, newer, 9 * sizeof(i16));
    if (!orthonormal(older) || !orthonormal(newer)) {
        // This path ignores max_angle; the limit is one unit (4096) for an element, inclusive.
        if (!elements_close(older, newer)) return false;
        for (int i = 0; i < 9; ++i) out[i] = round_i16(lerp(older[i], newer[i], t));
        return true;
    }
    i16 a[9], b[9];
    std::memcpy(a, older, sizeof a);
    std::memcpy(b, newer, sizeof b);
    const bool ra = determinant(a) < 0.0, rb = determinant(b) < 0.0;
    if (ra != rb) return false;  // a reflection never blends into a rotation
    if (ra) negate_third_row(a), negate_third_row(b);
    const Quat qa = to_quat(a);
    Quat qb = to_quat(b);
    double dot = quat_dot(qa, qb);
    // q and -q are the same rotation; flipping one makes the blend take the shorter way.
    if (dot < 0.0) qb = {-qb.w, -qb.x, -qb.y, -qb.z}, dot = -dot;
    // Rounding can push the dot just above 1, where acos would give NaN.
    const double angle = std::acos(std::min(1.0, dot));
    const double limit = max_angle > 0.0 ? max_angle : k_pi;
    // The angle between quaternions is half the rotation: a quarter turn gives 0.785 here and
    // counts as 1.571 radians.
    if (2.0 * angle > limit) return false;
    double wa = 1.0 - t, wb = t;
    // For nearly equal rotations sin(angle) approaches zero, so the plain weights 1 - t and t stay
    // in use.
    if (angle > k_linear_angle) {
        const double s = std::sin(angle);
        wa = std::sin((1.0 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    const Quat q = {wa * qa.w + wb * qb.w, wa * qa.x + wb * qb.x, wa * qa.y + wb * qb.y, wa * qa.z + wb * qb.z};
    from_quat(q, out);
    if (ra) negate_third_row(out);
    return true;
}

// The plausibility test of pairing for rotations.
bool rotation_plausible(const i16* older, const i16* newer, double max_angle) {
    if (!orthonormal(older) || !orthonormal(newer)) return elements_close(older, newer);
    i16 a[9], b[9];
    std::memcpy(a, older, sizeof a);
    std::memcpy(b, newer, sizeof b);
    const bool ra = determinant(a) < 0.0, rb = determinant(b) < 0.0;
    if (ra != rb) return max_angle > 0.0;
    if (ra) negate_third_row(a), negate_third_row(b);
    // The absolute value does the work of the sign flip in blend_rotation.
    const double dot = std::fabs(quat_dot(to_quat(a), to_quat(b)));
    const double angle = 2.0 * std::acos(std::min(1.0, dot));
    return angle <= (max_angle > 0.0 ? max_angle : k_pi);
}

i32 wrap_angle(i32 d) {
    // Masking also brings negative differences onto the circle: 10 - 4090 = -4080 becomes 16,
    // while 4080 becomes -16. Exactly half a circle gives -2048.
    d &= 0xFFF;
    return d >= 2048 ? d - 4096 : d;
}

}  // namespace render_pass_motion_internal

using namespace render_pass_motion_internal;

int psx_motion_blend_matrix(const PsxMotionMatrix* older, const PsxMotionMatrix* newer, double t, double max_angle,
                            PsxMotionMatrix* out) {
    if (!older || !newer || !out) return 0;
    // The result is built in a local, so out may be the same object as older or newer.
    PsxMotionMatrix r = *newer;
    if (!blend_rotation(older->rotation, newer->rotation, t, max_angle, r.rotation)) {
        *out = *newer;
        return 0;
    }
    for (int i = 0; i < 3; ++i) r.translation[i] = round_i32(lerp(older->translation[i], newer->translation[i], t));
    *out = r;
    return 1;
}
