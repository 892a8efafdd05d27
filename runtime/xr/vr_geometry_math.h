// Geometry tests of the VR views: a bounded 3 x 3 inverse, a box against an eye's frustum, a ray
// against a box. Double precision, no state; a refusal leaves the outputs untouched.
#pragma once

#include "psx_types.h"

// limits = (minimum |determinant|, maximum |determinant|, maximum |entry| of the inverse).
int psx_vr_inverse3x3(const double m[9], const double limits[3], double out[9]);

// box = (min x, min y, min z, max x, max y, max z) in guest coordinates, seen through
// r2 * (r1 * corner + t1) + t2. 1 visible, 0 not, -1 when the inputs cannot tell.
int psx_vr_box_visible(const i16 box[6], const double r1[9], const double t1[3], const double r2[9], const double t2[3],
                       double focal_x, double focal_y, double centre_x, double centre_y, int width, int height);

// 1 with the entry distance (clamped to t_min..t_max) when the ray meets the box, else 0.
int psx_vr_ray_box(const double origin[3], const double dir[3], const i16 box[6], double t_min, double t_max,
                   double* out_t);
