// The motion sets' arithmetic shared with the sets (render_pass_motion_math.cpp).
#pragma once

#include "runtime/enhance/render_pass_motion.h"

namespace render_pass_motion_internal {

inline constexpr double k_pi = 3.14159265358979323846;

// Rounded to nearest (halves away from zero) and clamped.
i32 round_i32(double v);
i16 round_i16(double v);
inline double lerp(double a, double b, double t) { return a + (b - a) * t; }
// 1 when the rotation blended into out; else out keeps newer's rotation.
bool blend_rotation(const i16* older, const i16* newer, double t, double max_angle, i16* out);
// Whether two rotations may be the same value one frame apart (the pairing test).
bool rotation_plausible(const i16* older, const i16* newer, double max_angle);
// A difference on the 4096-step circle, wrapped to -2048..2047.
i32 wrap_angle(i32 d);

}  // namespace render_pass_motion_internal
