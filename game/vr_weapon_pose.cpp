// The tracked weapon pose and its compositions with the game's GTE control block.
#include "game/vr_weapon_pose.h"

#include <cmath>
#include <cstdio>

#include "game/vr_diagnostic_state.h"
#include "game/vr_weapon.h"
#include "psx_mod_plugin.h"
#include "runtime/xr/openxr.h"
#include "runtime/xr/vr_pose_math.h"

// Turns the right hand's pose into a rotation and translation, and applies such a delta to the
// eight-word block that places the weapon. vr_weapon_prepare_delta picks the source (forced loss,
// synthetic pose or tracked hand) and leaves the result in these globals, while the compositions
// take their delta as arguments. They unpack the block, work in doubles, check every result
// against its integer range and pack last, so a refusal leaves the block as it was. The later
// functions carry points and directions through a block to get shots, and move flash quads and
// node quaternions.
double g_weapon_delta_rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
double g_weapon_delta_translation[3] = {0, 0, 0};
bool g_weapon_absolute = false;
u32 g_weapon_profile_last_id = 0;

namespace {

constexpr u32 k_max_pose_age_ms = 150;
// A double holds both limits exactly, so the range test before a cast is exact. Casting a double
// outside the i32 range is undefined behaviour.
constexpr double k_i32_min = -2147483648.0, k_i32_max = 2147483647.0;
// Set once a refusal has been printed, so a lost hand does not print a line per call; both reset
// functions clear it.
bool s_tracking_reported = false;

// Halves away from zero.
double nearest(double v) { return std::round(v); }

bool finite(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}
bool finite3x3(const double m[3][3]) { return finite(&m[0][0], 9); }

// The cast to i16 extends the sign: a half of 0xFFFF reads as -1, not 65535.
i32 half(u32 word, int hi) { return static_cast<i16>(hi ? word >> 16 : word & 0xFFFFu); }

void unpack(const u32 block[8], i16 m[9], i32 t[3]) {
    // Element i sits in word i / 2, in the high half when i is odd: element 5 is the high half of
    // word 2, and element 8 the low half of word 4.
    for (int i = 0; i < 9; ++i) m[i] = static_cast<i16>(half(block[i / 2], i & 1));
    for (int i = 0; i < 3; ++i) t[i] = static_cast<i32>(block[5 + i]);
}

// The block must still hold its old words on entry, because the high half of word 4 is carried
// over from it. Each low element passes through u16 first; otherwise a negative one would fill the
// high half with ones.
void pack(u32 block[8], const i16 m[9], const i32 t[3]) {
    for (int w = 0; w < 4; ++w)
        block[w] = static_cast<u16>(m[2 * w]) | (static_cast<u32>(static_cast<u16>(m[2 * w + 1])) << 16);
    block[4] = (block[4] & 0xFFFF0000u) | static_cast<u16>(m[8]);
    for (int i = 0; i < 3; ++i) block[5 + i] = static_cast<u32>(t[i]);
}

// NaN fails both comparisons and so counts as not fitting. The test takes the value as given:
// 32767.4 does not fit, though it would round to 32767.
bool fits_i16(double v) { return v >= -32768.0 && v <= 32767.0; }
bool fits_i32(double v) { return v >= k_i32_min && v <= k_i32_max; }

// Both low flag bits are required: 0xF passes, 0x1 does not.
bool pose_ok(const PsxOpenXrHandPose& p) { return p.active && (p.flags & 3u) == 3u; }

void trace_reject(const VrDiagnosticState& g, const PsxOpenXrHands* h) {
    // The flag is set only while tracing is on, so refusals made with the trace off do not use up
    // the one line.
    if (!g.weapon_trace || s_tracking_reported) return;
    s_tracking_reported = true;
    if (!h) {
        std::printf("osrv-vr-weapon: tracking guard reject reason=unavailable\n");
        return;
    }
    const PsxOpenXrHandPose& grip = h->pose[2];
    const PsxOpenXrHandPose& aim = h->pose[3];
    std::printf("osrv-vr-weapon: tracking guard reject reason=pose focused=%u synthetic=%u origin=%u age=%u "
                "grip=%u/%u aim=%u/%u grip_pos=%.6f,%.6f,%.6f aim_q=%.6f,%.6f,%.6f,%.6f\n",
                h->focused, h->synthetic, h->origin_valid, h->age_ms, grip.active, grip.flags,
                aim.active, aim.flags, grip.position_m[0], grip.position_m[1], grip.position_m[2],
                aim.orientation_xyzw[0], aim.orientation_xyzw[1], aim.orientation_xyzw[2], aim.orientation_xyzw[3]);
}

}  // namespace

// Starts from the identity in relative mode, so every false return leaves a delta that changes
// nothing. A forced loss wins over a synthetic pose, and a synthetic pose wins over the tracked
// hand.
bool vr_weapon_prepare_delta() {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) g_weapon_delta_rotation[i][j] = i == j ? 1.0 : 0.0;
        g_weapon_delta_translation[i] = 0.0;
    }
    g_weapon_absolute = false;
    const VrDiagnosticState& g = vr_state();
    if (g.weapon_force_tracking_loss) return false;
    // The flat probe accepts a synthetic pose of all zeros, which gives an identity delta and true
    // without asking for the hands.
    if (g.weapon_flat_probe || g.weapon_synthetic_x != 0 || g.weapon_synthetic_yaw_mdeg != 0) {
        // Thousandths of a degree to radians: 90000 gives half of pi, and so 1 at [0][2] and -1 at
        // [2][0], a turn about y.
        const double a = g.weapon_synthetic_yaw_mdeg / 180000.0 * M_PI;
        g_weapon_delta_rotation[0][0] = std::cos(a);
        g_weapon_delta_rotation[0][2] = std::sin(a);
        g_weapon_delta_rotation[2][0] = -std::sin(a);
        g_weapon_delta_rotation[2][2] = std::cos(a);
        // The synthetic x goes in unscaled; units_per_meter applies only to the tracked path.
        g_weapon_delta_translation[0] = g.weapon_synthetic_x;
        return true;
    }
    PsxOpenXrHands hands{};
    // The size must be filled in before the call, and osrv_vr_weapon_track_delta refuses a
    // structure whose size differs.
    hands.size = sizeof hands;
    if (!psx_mod_openxr_hands(&hands)) {
        trace_reject(g, nullptr);
        return false;
    }
    // The tracked delta stays in locals until the calibration checks below have passed, so a
    // refusal there still leaves the identity in the globals.
    double rotation[3][3], translation[3];
    if (!osrv_vr_weapon_track_delta(&hands, g.units_per_meter, rotation, translation)) {
        trace_reject(g, &hands);
        return false;
    }
    // The last recorded weapon must have a calibration, and any id but 0 also needs the calibrated
    // setting. These two refusals print no trace line.
    if (!osrv_vr_weapon_calibration_find(g_weapon_profile_last_id)) return false;
    if (g_weapon_profile_last_id != 0 && !g.weapon_calibrated) return false;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) g_weapon_delta_rotation[i][j] = rotation[i][j];
        g_weapon_delta_translation[i] = translation[i];
    }
    g_weapon_absolute = true;
    return true;
}

// Reads the hands afresh and touches none of the globals. It ignores the synthetic pose and the
// calibration checks, and leaves the outputs unwritten when it returns false.
bool vr_weapon_tracked_hand(double rotation[3][3], double translation[3]) {
    const VrDiagnosticState& g = vr_state();
    if (g.weapon_force_tracking_loss) return false;
    PsxOpenXrHands hands{};
    hands.size = sizeof hands;
    return psx_mod_openxr_hands(&hands) && osrv_vr_weapon_track_delta(&hands, g.units_per_meter, rotation, translation);
}

void vr_weapon_pose_reports_clear() { s_tracking_reported = false; }

void vr_weapon_pose_reset() {
    s_tracking_reported = false;
    g_weapon_absolute = false;
}

bool osrv_vr_weapon_track_delta(const PsxOpenXrHands* h, double units, double out_rotation[3][3],
                                double out_translation[3]) {
    if (!h || !out_rotation || !out_translation || h->size != sizeof(PsxOpenXrHands)) return false;
    // The age is unsigned and its limit inclusive: 150 ms passes, 151 does not, and 0xFFFFFFFF
    // counts as very old.
    if (!h->focused || !h->origin_valid || h->age_ms > k_max_pose_age_ms) return false;
    if (!std::isfinite(units) || units < 1.0 || units > 65536.0) return false;
    const PsxOpenXrHandPose& grip = h->pose[2];
    const PsxOpenXrHandPose& aim = h->pose[3];
    if (!pose_ok(grip) || !pose_ok(aim)) return false;
    double q[4], p[3], oq[4], op[3];
    for (int i = 0; i < 4; ++i) {
        // The direction comes from the aim pose and the position from the grip pose, which is why
        // both must be good. Both are taken relative to the same origin.
        q[i] = aim.orientation_xyzw[i];
        oq[i] = h->origin_orientation_xyzw[i];
    }
    for (int i = 0; i < 3; ++i) {
        p[i] = grip.position_m[i];
        op[i] = h->origin_position_m[i];
    }
    double r[9], t[3];
    if (!vr_pose_to_transform(q, p, oq, op, units, r, t) || !finite(r, 9) || !finite(t, 3)) return false;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out_rotation[i][j] = r[3 * i + j];
        out_translation[i] = t[i];
    }
    return true;
}

// The new rotation is D x M, and the new translation is pivot + D (t - pivot) + 4096 delta. With a
// zero pivot and delta, a quarter turn about y takes (10, 20, 30) to (30, 20, -10). Results stay
// in locals until all twelve fit, so the outputs may be the same arrays as the inputs.
bool osrv_vr_weapon_compose_gte(const i16 matrix[9], const i32 translation[3], const double d[3][3],
                                const i32 pivot[3], const double delta[3], i16 out_matrix[9],
                                i32 out_translation[3]) {
    if (!matrix || !translation || !d || !pivot || !delta || !out_matrix || !out_translation) return false;
    if (!finite3x3(d) || !finite(delta, 3)) return false;
    i16 m[9];
    i32 t[3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double v = nearest(d[i][0] * matrix[j] + d[i][1] * matrix[3 + j] + d[i][2] * matrix[6 + j]);
            // An entry that is too large is refused, not clamped, since clamping single entries
            // would skew the rotation.
            if (!fits_i16(v)) return false;
            m[3 * i + j] = static_cast<i16>(v);
        }
    for (int i = 0; i < 3; ++i) {
        double v = pivot[i] + 4096.0 * delta[i];
        for (int k = 0; k < 3; ++k) v += d[i][k] * (static_cast<double>(translation[k]) - pivot[k]);
        v = nearest(v);
        if (!std::isfinite(v) || !fits_i32(v)) return false;
        t[i] = static_cast<i32>(v);
    }
    for (int i = 0; i < 9; ++i) out_matrix[i] = m[i];
    for (int i = 0; i < 3; ++i) out_translation[i] = t[i];
    return true;
}

bool osrv_vr_weapon_compose_gte_control(u32 block[8], const double rotation[3][3], const i32 pivot[3],
                                        const double translation[3]) {
    if (!block || !translation) return false;
    i16 m[9];
    i32 t[3];
    unpack(block, m, t);
    // osrv_vr_weapon_compose_gte multiplies its delta by 4096, so dividing here first makes the
    // caller's translation count in the block's own units.
    const double d[3] = {translation[0] / 4096.0, translation[1] / 4096.0, translation[2] / 4096.0};
    i16 om[9];
    i32 ot[3];
    if (!osrv_vr_weapon_compose_gte(m, t, rotation, pivot, d, om, ot)) return false;
    pack(block, om, ot);
    return true;
}

// The same turn about a pivot, but with a pivot in doubles and a translation added directly in
// block units, with no factor of 4096.
bool osrv_vr_weapon_compose_absolute_gte_control(u32 block[8], const double d[3][3], const double translation[3],
                                                 const double pivot[3]) {
    if (!block || !d || !translation || !pivot) return false;
    if (!finite3x3(d) || !finite(translation, 3) || !finite(pivot, 3)) return false;
    i16 m[9], om[9];
    i32 t[3], ot[3];
    unpack(block, m, t);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double v = nearest(d[i][0] * m[j] + d[i][1] * m[3 + j] + d[i][2] * m[6 + j]);
            if (!fits_i16(v)) return false;
            om[3 * i + j] = static_cast<i16>(v);
        }
    for (int i = 0; i < 3; ++i) {
        double v = pivot[i] + translation[i];
        for (int k = 0; k < 3; ++k) v += d[i][k] * (t[k] - pivot[k]);
        v = nearest(v);
        if (!std::isfinite(v) || !fits_i32(v)) return false;
        ot[i] = static_cast<i32>(v);
    }
    pack(block, om, ot);
    return true;
}

// Builds the rotation and translation from the calibration and the hand alone. The block's old
// ones are not read; only the high half of word 4 survives, through pack().
bool osrv_vr_weapon_calibrated_control(u32 block[8], const double d[3][3], const double translation[3],
                                       double x, const VrWeaponCalibration* c) {
    if (!block || !d || !translation || !c) return false;
    if (!finite3x3(d) || !finite(translation, 3) || !std::isfinite(x) || x < 1.0 || x > 65536.0) return false;
    // Written as a negated comparison so that NaN is refused along with values below 1.
    if (!(c->model_units_per_metre >= 1.0)) return false;
    // The size factor in Q12: x = 850 with 340 model units per metre is 2.5 times, so s is 10240.
    const double s = x / c->model_units_per_metre * 4096.0;
    i16 om[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The minus sign flips y between the calibration's basis and the rotation. A basis
            // entry of -1 at [1][1] therefore comes out positive under an identity rotation.
            const double v = s * (d[i][0] * c->basis[0][j] - d[i][1] * c->basis[1][j] + d[i][2] * c->basis[2][j]);
            // The range is tested before rounding, so 32767.4 is refused even though it would
            // round to a value that fits.
            if (!std::isfinite(v) || !fits_i16(v)) return false;
            om[3 * i + j] = static_cast<i16>(nearest(v));
        }
    i32 ot[3];
    const double* g = c->controller_offset;
    for (int i = 0; i < 3; ++i) {
        // The mount offset is added along the block's axes without being turned, while the
        // controller offset turns with the hand. Both are in metres, scaled by x: -0.2 at x = 850
        // moves the weapon by -170.
        double v = x * c->mount_offset[i] + translation[i] + x * (d[i][0] * g[0] - d[i][1] * g[1] + d[i][2] * g[2]);
        // The grip pivot is taken off through the rounded matrix, not the exact one, so the matrix
        // rounding cancels at the grip and only the translation's own rounding is left there.
        for (int j = 0; j < 3; ++j) v -= om[3 * i + j] / 4096.0 * c->grip_pivot[j];
        v = nearest(v);
        if (!std::isfinite(v) || !fits_i32(v)) return false;
        ot[i] = static_cast<i32>(v);
    }
    pack(block, om, ot);
    return true;
}

bool osrv_vr_weapon_calibrated_point(const double d[3][3], const double translation[3], double x,
                                     const VrWeaponCalibration* c, const double point[3], double out[3]) {
    if (!d || !translation || !c || !point || !out) return false;
    if (!finite3x3(d) || !finite(translation, 3) || !finite(point, 3) || !std::isfinite(x) || x < 1.0 ||
        x > 65536.0 || !(c->model_units_per_metre >= 1.0))
        return false;
    const double k = x / c->model_units_per_metre;
    const double* g = c->controller_offset;
    double local[3];  // K (p - grip pivot)
    for (int j = 0; j < 3; ++j) {
        local[j] = 0;
        // The point is measured from the grip pivot before the basis turns it, so the grip pivot
        // itself gives zero and lands at the hand's translation plus the turned controller offset.
        for (int m = 0; m < 3; ++m) local[j] += c->basis[j][m] * (point[m] - c->grip_pivot[m]);
    }
    double r[3];
    for (int i = 0; i < 3; ++i) {
        r[i] = translation[i] + x * (d[i][0] * g[0] - d[i][1] * g[1] + d[i][2] * g[2]) +
               k * (d[i][0] * local[0] - d[i][1] * local[1] + d[i][2] * local[2]);
    }
    if (!finite(r, 3)) return false;
    for (int i = 0; i < 3; ++i) out[i] = r[i];
    return true;
}

// Scales the whole block by the largest of 16, 8, 4, 2 and 1 that fits, to keep more bits. A
// largest entry of 4096 gives 65536, then 32768, then 16384, so the factor is 4 if the translation
// also fits. The caller needs out_scale to undo it.
bool osrv_vr_weapon_precision_control(u32 block[8], double* out_scale) {
    if (!block || !out_scale) return false;
    i16 m[9];
    i32 t[3];
    unpack(block, m, t);
    double f = 16.0;
    auto matrix_over = [&] {
        for (i16 e : m)
            if (std::fabs(f * e) > 32767.0) return true;
        return false;
    };
    auto translation_over = [&] {
        for (i32 v : t)
            if (!fits_i32(f * v)) return true;
        return false;
    };
    while (f >= 1.0 && matrix_over()) f /= 2;
    while (f >= 1.0 && translation_over()) f /= 2;
    // Both loops stop once f falls to 0.5, which means that not even factor 1 passed.
    if (f < 1.0) return false;
    i16 om[9];
    i32 ot[3];
    for (int i = 0; i < 9; ++i) om[i] = static_cast<i16>(nearest(m[i] * f));
    for (int i = 0; i < 3; ++i) ot[i] = static_cast<i32>(nearest(t[i] * f));
    pack(block, om, ot);
    *out_scale = f;
    return true;
}

bool osrv_vr_weapon_model_ray(const u32 block[8], const double p[3], const double v[3], double out_point[3],
                              double out_direction[3]) {
    if (!block || !p || !v || !out_point || !out_direction || !finite(p, 3) || !finite(v, 3)) return false;
    i16 m[9];
    i32 t[3];
    unpack(block, m, t);
    double op[3], od[3];
    for (int i = 0; i < 3; ++i) {
        // The point takes the translation and the direction does not. The direction keeps the
        // block's scale and is not normalised.
        op[i] = t[i];
        od[i] = 0;
        for (int k = 0; k < 3; ++k) {
            op[i] += m[3 * i + k] / 4096.0 * p[k];
            od[i] += m[3 * i + k] / 4096.0 * v[k];
        }
    }
    // Refuses a direction that has almost vanished, from a zero input or a collapsed matrix, since
    // no angle can be taken from it.
    if (std::sqrt(od[0] * od[0] + od[1] * od[1] + od[2] * od[2]) < 0.01) return false;
    for (int i = 0; i < 3; ++i) {
        out_point[i] = op[i];
        out_direction[i] = od[i];
    }
    return true;
}

bool osrv_vr_weapon_animated_shot(const u32 block[8], const double point[3], const double direction[3],
                                  const double basis[3][3], const double origin[3], i32 out_origin[3],
                                  i32 out_angles[3]) {
    if (!basis || !origin || !out_origin || !out_angles || !finite3x3(basis) || !finite(origin, 3)) return false;
    double P[3], V[3];
    if (!osrv_vr_weapon_model_ray(block, point, direction, P, V)) return false;
    double u[3];
    i32 o[3];
    for (int k = 0; k < 3; ++k) {
        // Each row of the basis is one output axis, so the dot products express the direction, and
        // the point measured from `origin`, along those axes.
        u[k] = basis[k][0] * V[0] + basis[k][1] * V[1] + basis[k][2] * V[2];
        const double w = (P[0] - origin[0]) * basis[k][0] + (P[1] - origin[1]) * basis[k][1] +
                         (P[2] - origin[2]) * basis[k][2];
        // The limit keeps the 16.16 value inside an i32: 32767 x 65536 is 2147418112, just below
        // the maximum.
        if (!std::isfinite(w) || std::fabs(w) > 32767.0) return false;
        o[k] = static_cast<i32>(nearest(w * 65536.0));
    }
    if (!finite(u, 3) || std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) < 0.01) return false;
    // Yaw is 0 along +z. Along -x it is -1024 units, which wraps to 3072. Pitch is not wrapped and
    // stays within 1024 either way, positive when the y component is negative.
    double yaw = std::atan2(u[0], u[2]) * k_angle_units_per_radian;
    if (yaw < 0) yaw += 4096.0;
    const double pitch = std::atan2(-u[1], std::hypot(u[0], u[2])) * k_angle_units_per_radian;
    for (int k = 0; k < 3; ++k) out_origin[k] = o[k];
    out_angles[0] = static_cast<i32>(nearest(pitch * 65536.0));
    out_angles[1] = static_cast<i32>(nearest(yaw * 65536.0));
    out_angles[2] = 0;
    return true;
}

bool osrv_vr_weapon_muzzle_shot(const u32 block[8], const VrWeaponCalibration* c, const double basis[3][3],
                                const double origin[3], i32 out_origin[3], i32 out_angles[3]) {
    // The calibration is checked here because its fields are read before the inner call makes its
    // own checks.
    if (!c) return false;
    return osrv_vr_weapon_animated_shot(block, c->muzzle_point, c->basis[2], basis, origin, out_origin, out_angles);
}

bool osrv_vr_weapon_translate_flash_quad(const u32 quad[4], double tx, double ty, u32 out[4]) {
    if (!quad || !out || !std::isfinite(tx) || !std::isfinite(ty)) return false;
    if (tx < 0 || tx > 1023 || ty < 0 || ty > 1023) return false;
    double mx = 0, my = 0;
    for (int i = 0; i < 4; ++i) {
        mx += half(quad[i], 0);
        my += half(quad[i], 1);
    }
    // One rounded shift, from the mean of the four corners to the target, is used for all corners,
    // so the quad keeps its shape. Corners at 10 and 20 with target 100 shift by 85, to 95 and
    // 105.
    const i32 dx = static_cast<i32>(nearest(tx - mx / 4)), dy = static_cast<i32>(nearest(ty - my / 4));
    u32 moved[4];
    for (int i = 0; i < 4; ++i) {
        const i32 x = half(quad[i], 0) + dx, y = half(quad[i], 1) + dy;
        // One corner outside 0..1023 refuses the whole quad, with nothing written. It also means
        // the packing below needs no mask.
        if (x < 0 || x > 1023 || y < 0 || y > 1023) return false;
        moved[i] = static_cast<u32>(x) | (static_cast<u32>(y) << 16);
    }
    for (int i = 0; i < 4; ++i) out[i] = moved[i];
    return true;
}

bool osrv_vr_weapon_relative_delta(const double a[3][3], const double ta[3], const double b[3][3],
                                   const double tb[3], double out_rotation[3][3], double out_translation[3]) {
    if (!a || !ta || !b || !tb || !out_rotation || !out_translation) return false;
    double r[3][3], t[3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[j][0] + a[i][1] * b[j][1] + a[i][2] * b[j][2];
    for (int i = 0; i < 3; ++i) t[i] = ta[i] - (r[i][0] * tb[0] + r[i][1] * tb[1] + r[i][2] * tb[2]);
    if (!finite3x3(r) || !finite(t, 3)) return false;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out_rotation[i][j] = r[i][j];
        out_translation[i] = t[i];
    }
    return true;
}

bool osrv_vr_weapon_rotate_node_q12(i16 quaternion[4], const double m[3][3]) {
    if (!quaternion || !m || !finite3x3(m)) return false;
    double q[4];  // x, y, z, w
    const double trace = m[0][0] + m[1][1] + m[2][2];
    // With a positive trace w is above 0.5, so dividing by it is well behaved. Otherwise the
    // largest diagonal entry picks the component to divide by. A half turn about z has trace -1
    // and takes the last branch, giving z = 1 and w = 0.
    if (trace > 0) {
        q[3] = std::sqrt(trace + 1) / 2;
        q[0] = (m[2][1] - m[1][2]) / (4 * q[3]);
        q[1] = (m[0][2] - m[2][0]) / (4 * q[3]);
        q[2] = (m[1][0] - m[0][1]) / (4 * q[3]);
    } else {
        int i = 0;
        if (m[1][1] >= m[i][i]) i = 1;
        if (m[2][2] >= m[i][i]) i = 2;
        if (i == 0) {
            q[0] = std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]) / 2;
            q[3] = (m[2][1] - m[1][2]) / (4 * q[0]);
            q[1] = (m[0][1] + m[1][0]) / (4 * q[0]);
            q[2] = (m[0][2] + m[2][0]) / (4 * q[0]);
        } else if (i == 1) {
            q[1] = std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]) / 2;
            q[3] = (m[0][2] - m[2][0]) / (4 * q[1]);
            q[0] = (m[0][1] + m[1][0]) / (4 * q[1]);
            q[2] = (m[1][2] + m[2][1]) / (4 * q[1]);
        } else {
            q[2] = std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]) / 2;
            q[3] = (m[1][0] - m[0][1]) / (4 * q[2]);
            q[0] = (m[0][2] + m[2][0]) / (4 * q[2]);
            q[1] = (m[1][2] + m[2][1]) / (4 * q[2]);
        }
    }
    // A matrix that is not a rotation can put a negative number under the root or a zero in the
    // divisor; both end up here as non-finite values.
    if (!finite(q, 4)) return false;
    double n[4];
    for (int i = 0; i < 4; ++i) n[i] = quaternion[i] / 4096.0;
    const double len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2] + n[3] * n[3];
    // Only a nearly unit quaternion is accepted. A lone component of 2048 has squared length 0.25
    // and is refused, and an all-zero one never reaches the division.
    if (len2 < 0.75 || len2 > 1.25) return false;
    const double len = std::sqrt(len2);
    for (double& v : n) v /= len;
    // The matrix's quaternion is the left factor, so its turn is applied after the node's own
    // rotation.
    const double r[4] = {
        q[3] * n[0] + q[0] * n[3] + q[1] * n[2] - q[2] * n[1],
        q[3] * n[1] - q[0] * n[2] + q[1] * n[3] + q[2] * n[0],
        q[3] * n[2] + q[0] * n[1] - q[1] * n[0] + q[2] * n[3],
        q[3] * n[3] - q[0] * n[0] - q[1] * n[1] - q[2] * n[2],
    };
    i16 out[4];
    for (int i = 0; i < 4; ++i) {
        const double v = nearest(r[i] * 4096.0);
        if (!fits_i16(v)) return false;
        out[i] = static_cast<i16>(v);
    }
    for (int i = 0; i < 4; ++i) quaternion[i] = out[i];
    return true;
}
