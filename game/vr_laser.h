// The laser sight's ray tests against the game's own render geometry in guest RAM: triangle
// strip lists and the level's bounding-box trees of strips.
//
// Strip list: each strip starts with a header (8 bytes in level trees, 16 in object models)
// whose first two words give the first triangle (word 0 bits 0..12 index a, bits 16..28 index b;
// word 1 bits 0..12 index c). Each following word adds vertex n (bits 0..12): with bit 15 set the
// next triangle is (c, b, n), else (b, c, n). A word whose low half is 0x1FFF ends the strip and
// the next header follows; after the last triangle the next halfword must be 0x1FFF.
// Vertices are 8 bytes: s16 x, y, z and 2 bytes unread.
//
// Both tests answer -1 for malformed data, 0 for no hit, 1 for a hit with the nearest distance
// (0.001 < t <= the best so far; a hit exactly at the best distance replaces it).
#pragma once

#include "psx_types.h"

struct gte_render_pose;

inline constexpr u32 k_laser_tree_stack = 256;
inline constexpr u32 k_laser_tree_visits = 8192;
inline constexpr u32 k_laser_tree_triangles = 65536;

int osrv_vr_ray_strip_tris(u32 strips, u32 triangles, u32 vertices, u32 vertex_count, u32 header_bytes,
                           const double origin[3], const double direction[3], double max_distance, double* distance);

int osrv_vr_ray_tree_tris(u32 root, u32 vertices, u32 vertex_count, const double origin[3], const double direction[3],
                          double max_distance, double* distance);

// The laser camera's projection for the current eye, set by the stereo frame.
struct VrLaserProjection {
    i32 offset_x = 0, offset_y = 0;  // 16 fraction bits, added to the pose's offsets
    u32 h = 0;                       // the game's H, for poses that scale by it
};
VrLaserProjection& vr_laser_projection();

// Screen position of an eye-space point under the eye's pose; false when it does not project
// (not finite, z at most 1, a replaced projection without positive scales, H scaling without H).
bool vr_laser_project(const gte_render_pose& pose, const double point[3], double* x, double* y);
