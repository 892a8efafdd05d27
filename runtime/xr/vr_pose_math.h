// Eye and tracked poses into the game's camera frame. OpenXR gives poses in metres with y up and z
// toward the viewer; the game's camera has y down and z forward, in guest world units. Every
// function refuses (0, outputs untouched) rather than produce values the guest's fixed-point
// types cannot hold.
#pragma once

#include "psx_types.h"

struct gte_render_pose;

// The guest view of one eye relative to the captured origin: fixed-point rotation and translation,
// the projection replacing the game's own, and the float pose. fov is (left, right, up, down) in
// radians; width 1..1024 and height 1..512 are the eye's guest image size.
int vr_pose_to_view(const double eye_q[4], const double eye_p[3], const double origin_q[4], const double origin_p[3],
                    const double fov[4], double units_per_meter, int width, int height, gte_render_pose* out);

// A tracked pose (hand, weapon) in the origin's frame with game axes, unscaled rotation and
// translation in guest units.
int vr_pose_to_transform(const double q[4], const double p[3], const double origin_q[4], const double origin_p[3],
                         double units_per_meter, double out_rotation[9], double out_translation[3]);

namespace vr_pose_math_internal {
// Quaternion (x, y, z, w) to a row-major rotation; 0 unless finite with squared length 0.5..1.5.
int matrix(const double q[4], double out[9]);
}  // namespace vr_pose_math_internal
