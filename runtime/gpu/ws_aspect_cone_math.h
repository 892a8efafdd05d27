// The pure geometry of the widescreen view hooks: the aspect cone test and the widening of a
// half field-of-view angle. Margins are in guest pixels on a 320-pixel basis.
#pragma once

#include "psx_types.h"

// Whether (x, z, y) lies inside the camera's view cone along the forward vector (Fx, Fz, Fy),
// Q12) with half angle acos(cos / 1024), widened horizontally by (160 + extra) / 160.
int psx_ws_aspect_cone_contains(i32 x, i32 z, i32 y, i32 fx, i32 fz, i32 fy, i32 cos_q10, i32 extra);
// A Q12 half angle (1..1023) widened so its tangent grows by (160 + m) / 160.
i32 psx_ws_widen_angle_q12(i32 a, i32 m);
