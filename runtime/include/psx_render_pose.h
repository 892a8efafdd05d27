// The render pose: the camera under which the geometry coprocessor re-renders guest geometry, as
// plugins hand it to a render view or the headset hands it back (176 bytes, little-endian).
#pragma once

#include <cstddef>

#include "psx_types.h"

struct gte_render_pose {
    u32 size;                    // 0 disables the rotation
    i32 rotation[9];             // row-major, 4.12
    i32 translation[3];          // view, in TR units
    u32 projection;              // 1: the fields below replace the game's projection
    u32 projection_h_divisor;    // 0 = no H scaling of the replacement projection
    i32 projection_scale_x;      // 16.16 pixels per unit of tangent
    i32 projection_scale_y;
    i32 projection_offset_x;     // 16.16, added to OFX
    i32 projection_offset_y;     // 16.16, added to OFY
    u32 float_pose;              // 1: camera and camera_translation are present
    double camera[3][3];         // row-major
    double camera_translation[3];  // TR units
};
static_assert(sizeof(gte_render_pose) == 176);
static_assert(offsetof(gte_render_pose, camera) == 80);
