/*
 * Turns mouse motion, held controls and weapon ammo into the numbers a guest game can use: angle
 * steps, fixed-point matrices, pad bits and slot indexes. Motion is added to a caller-owned
 * accumulator and later drained as whole angle units, which the angle functions can apply to a
 * pitch and yaw. The geometry works in doubles or 64-bit integers and narrows to 16 or 32 bits at
 * the end. No state is kept here between calls, so the accumulator and the zoom amount belong to
 * the caller.
 */
#include "game/ovq_mkb_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double k_pi = 3.14159265358979323846;
constexpr double k_angle = 2.0 * k_pi / k_osrv_mkb_turn;  // radians per angle unit
constexpr i64 k_turn = k_osrv_mkb_turn;
constexpr i64 k_half_turn = k_turn / 2;
// 4,096 mouse units make a full turn at gain 1, since 2^28 / 65,536 = 4,096.
constexpr double k_unit = 65536.0;  // angle units per mouse unit at gain 1

i16 to_i16(double v) { return static_cast<i16>(std::lround(v)); }

// Into -2^27..2^27 after a remainder towards zero.
i64 centred(i64 v) {
    // The remainder lies strictly within one turn of zero, so a single fold by a turn is enough.
    // Three quarters of a turn becomes minus one quarter.
    v %= k_turn;
    if (v > k_half_turn) v -= k_turn;
    if (v < -k_half_turn) v += k_turn;
    return v;
}

i32 to_i32_clamped(double v) {
    return static_cast<i32>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

void take(OsrvMkbMouse* mouse, double scale, i32* x, i32* y) {
    // Computed wide: the accumulator at gain 8 is worth about 5 x 10^11 units.
    const i32 tx = to_i32_clamped(std::trunc(mouse->x * scale));
    const i32 ty = to_i32_clamped(-std::trunc(mouse->y * scale));
    // Subtracts exactly what was handed out, so slow motion is not lost to truncation: a product
    // of 2.75 yields 2 and leaves 0.75 of a unit pending. Since ty carries the opposite sign, y is
    // reduced by adding.
    mouse->x -= tx / scale;
    mouse->y += ty / scale;
    *x = tx;
    *y = ty;
}

}  // namespace

// The range test comes first because shifting a 32-bit value by 32 or more is undefined.
bool osrv_mkb_zoom_supported(u32 weapon) { return weapon < 18 && ((0x3FF13u >> weapon) & 1u); }

double osrv_mkb_zoom_step(double amount, bool zoom_in) {
    double next = std::clamp(amount + (zoom_in ? 1.0 : -1.0) / 3.0, 0.0, 1.0);
    // Thirds are inexact in binary, so three steps can end a hair away from 0 or 1; snapping makes
    // the ends exact.
    if (next < 1e-9) next = 0;
    if (next > 0.999999999) next = 1;
    return next;
}

double osrv_mkb_zoom_ease(double amount) {
    const double t = std::clamp(amount, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

void osrv_mkb_mouse_reset(OsrvMkbMouse* mouse) { *mouse = {}; }

void osrv_mkb_mouse_motion(OsrvMkbMouse* mouse, double dx, double dy) {
    // Must precede the clamps: std::clamp passes a NaN through, and it would then stay in every
    // later sum.
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        osrv_mkb_mouse_reset(mouse);
        return;
    }
    const double m = k_osrv_mkb_mouse_limit;
    mouse->x = std::clamp(mouse->x + std::clamp(dx, -m, m), -m, m);
    mouse->y = std::clamp(mouse->y + std::clamp(dy, -m, m), -m, m);
}

void osrv_mkb_mouse_take(OsrvMkbMouse* mouse, i32* x, i32* y) { take(mouse, k_unit, x, y); }

bool osrv_mkb_mouse_take_scaled(OsrvMkbMouse* mouse, double gain, i32* x, i32* y) {
    if (!std::isfinite(gain) || gain <= 0 || gain > 8) return false;
    take(mouse, gain * k_unit, x, y);
    return true;
}

void osrv_mkb_angles(i32 pitch, i32 yaw, i32 dpitch, i32 dyaw, i32* out_pitch, i32* out_yaw) {
    *out_pitch = static_cast<i32>(
        std::clamp<i64>(i64{pitch} + dpitch, -k_osrv_mkb_pitch_limit, k_osrv_mkb_pitch_limit));
    // The remainder keeps the sign of the dividend, so yaw 0 turned by -1 gives -1 here and 2^28 -
    // 1 after the correction.
    i64 y = (i64{yaw} + dyaw) % k_turn;
    if (y < 0) y += k_turn;
    *out_yaw = static_cast<i32>(y);
}

i32 osrv_mkb_view_matrix(i32 pitch, i32 yaw, const i32 position[3], i16 matrix[9], i32 translation[3]) {
    const double sp = std::sin(pitch * k_angle), cp = std::cos(pitch * k_angle);
    const double sy = std::sin(yaw * k_angle), cy = std::cos(yaw * k_angle);
    const double rows[9] = {cy * 8192,      0,          -sy * 8192,     //
                            sp * sy * 5120, cp * 5120,  sp * cy * 5120,  //
                            sy * cp * 8192, -sp * 8192, cp * cy * 8192};
    for (int i = 0; i < 9; ++i) matrix[i] = to_i16(rows[i]);
    for (int i = 0; i < 3; ++i) {
        i64 sum = 0;  // at most 3 x 2^31 x 2^13: exact in 64 bits and in a double
        // Uses the rounded matrix elements, not the exact rows, so the translation matches the
        // matrix the caller receives. With both angles 0 and position (0, 0, 65536), the sum is
        // 65,536 x 8,192 = 2^29 and translation[2] is -2.
        for (int j = 0; j < 3; ++j) sum += i64{position[j]} * matrix[i * 3 + j];
        translation[i] = static_cast<i32>(std::lround(-static_cast<double>(sum) / k_turn));
    }
    return translation[2];
}

void osrv_mkb_screen_centre(u32 width, u32 height, i16* x, i16* y) {
    *x = static_cast<i16>(width ? width / 2 : 256);
    *y = static_cast<i16>(height ? height / 2 : 120);
}

void osrv_mkb_forward(i32 pitch, i32 yaw, double out[3]) {
    const double sp = std::sin(pitch * k_angle), cp = std::cos(pitch * k_angle);
    const double sy = std::sin(yaw * k_angle), cy = std::cos(yaw * k_angle);
    out[0] = sy * cp;
    out[1] = -sp;
    out[2] = cp * cy;
}

bool osrv_mkb_center_target(const i32 origin[3], const i32 target[3], i32 pitch, i32 yaw, i32 out[3]) {
    // Widened before subtracting, as the difference of two 32-bit coordinates can overflow 32
    // bits.
    const double d[3] = {double(target[0]) - origin[0], double(target[1]) - origin[1], double(target[2]) - origin[2]};
    const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(distance >= 65536.0)) return false;
    double f[3];
    osrv_mkb_forward(pitch, yaw, f);
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<i32>(std::lround(std::clamp(origin[i] + f[i] * distance, -2147483648.0, 2147483647.0)));
    return true;
}

bool osrv_mkb_shot_matrix(const i32 origin[3], const i32 target[3], i16 out[9]) {
    const double dx = double(target[0]) - origin[0], dy = double(target[1]) - origin[1],
                 dz = double(target[2]) - origin[2];
    const double length = std::hypot(std::hypot(dx, dy), dz);
    if (!(length >= 65536.0)) return false;
    const double f[3] = {dx / length, dy / length, dz / length};
    const double h = std::hypot(f[0], f[2]);
    // h is the horizontal part of the unit direction and divides both vectors below; near vertical
    // it approaches zero and leaves no usable right vector.
    if (!(h >= 0.001)) return false;
    const double right[3] = {f[2] / h, 0, -f[0] / h};
    const double up[3] = {-f[0] * f[1] / h, h, -f[1] * f[2] / h};
    for (int i = 0; i < 3; ++i) {
        // Right, up and forward become the columns, each row holding one axis. A level shot along
        // +z gives 4,096 on the diagonal and 0 elsewhere.
        out[i * 3 + 0] = to_i16(right[i] * 4096);
        out[i * 3 + 1] = to_i16(up[i] * 4096);
        out[i * 3 + 2] = to_i16(f[i] * 4096);
    }
    return true;
}

bool osrv_mkb_mounted_pitch(i32 height, i32 offset_x, i32 offset_z, bool target, i32 pitch, i32* out_height,
                            i32* out_pitch) {
    const double x = std::hypot(double(offset_x), double(offset_z));
    if (!(x >= 1)) return false;
    const double a = pitch * k_angle;
    // The arc is set by fixed vertical extents at horizontal distance x, so its angles narrow as
    // the gun offset grows.
    const double low = std::atan2(target ? -27.0 : -110.0, x);
    const double high = std::atan2(target ? 15.0 : 60.0, x);
    const double angle = std::min(high, std::max(low, a));
    // Positive pitch lowers the camera. With height 100, x 60, target false and a pitch beyond 45
    // degrees, the angle stops at 45 degrees and the result is (100 - 60) x 65,536 = 2,621,440.
    const double h = (height - std::tan(angle) * x) * 65536.0;
    // Checked before either output is written, so a false return leaves both untouched.
    if (!(h >= INT32_MIN && h <= INT32_MAX)) return false;
    *out_height = static_cast<i32>(std::llround(h));
    *out_pitch = static_cast<i32>(std::llround(angle / k_angle));
    return true;
}

i32 osrv_mkb_mounted_yaw(i32 current, i32 centre, i32 delta, i32 limit) {
    // Works relative to centre, so the limit holds across the wrap point. A limit of 256 allows
    // 2^24 units, a sixteenth of a turn, to each side.
    i64 r = centred((i64{delta} % k_turn) + current - centre);
    if (limit > 0) r = std::clamp<i64>(r, -i64{limit} * 65536, i64{limit} * 65536);
    return static_cast<i32>(centred(centre + r));
}

void osrv_mkb_stick_pair(bool left, bool right, bool forward, bool backward, u32* x, u32* y) {
    *x = left && !right ? 0 : right && !left ? 255 : 128;
    *y = forward && !backward ? 0 : backward && !forward ? 255 : 128;
}

// A cleared bit means pressed, so this can add presses but never release one already in buttons:
// 0xFFFF with up alone becomes 0xFFEF.
u32 osrv_mkb_menu_buttons(u32 buttons, bool left, bool right, bool up, bool down, bool confirm, bool back) {
    if (up && !down) buttons &= ~0x10u;
    if (down && !up) buttons &= ~0x40u;
    if (right && !left) buttons &= ~0x20u;
    if (left && !right) buttons &= ~0x80u;
    if (confirm) buttons &= ~0x4000u;
    if (back) buttons &= ~0x1000u;
    return buttons;
}

// Presses Cross, Triangle and Square in the same active-low way, leaving the d-pad bits alone.
u32 osrv_mkb_action_aliases(u32 buttons, bool confirm, bool back, bool square) {
    if (confirm) buttons &= ~0x4000u;
    if (back) buttons &= ~0x1000u;
    if (square) buttons &= ~0x8000u;
    return buttons;
}

int osrv_mkb_weapon_slot(const i32* ammo, const i32* reserve, const u32* flags, int count, int current, int steps,
                         int requested) {
    if (!ammo || !reserve || !flags || count <= 0 || count > 8 || current < 0 || current >= count) return -1;
    const auto selectable = [&](int i) {
        // Ammo of -1 rules a slot out whatever else it holds; otherwise loaded ammo, reserve or
        // either of flag bits 1 and 8 is enough.
        return ammo[i] != -1 && (ammo[i] != 0 || reserve[i] != 0 || (flags[i] & 9u) != 0);
    };
    // A request takes priority over steps and gets no fallback to a neighbouring slot.
    if (requested >= 0) return requested < count && selectable(requested) ? requested : -1;
    if (steps == 0 || count == 1) return -1;
    // Going back is adding count - 1 modulo count, which avoids a negative remainder: from slot 0
    // of 8, (0 + 7) % 8 = 7. Only the sign of steps matters.
    const int direction = steps > 0 ? 1 : count - 1;
    // Visits the other count - 1 slots once each, so the current slot is never returned here.
    for (int n = 1, i = (current + direction) % count; n < count; ++n, i = (i + direction) % count)
        if (selectable(i)) return i;
    return -1;
}
