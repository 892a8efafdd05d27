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

struct CPUState;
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

// ---- The laser draw ----
// While the laser trigger is held each eye's picture gets a red line from the tracked weapon's
// muzzle along its barrel to the first level or object surface the ray meets in the game's
// world, with a square dot at the hit. The inputs are filled for the current eye by the eye
// draw (the level capture, the two-player shot camera) and the first-person weapon draw.

inline constexpr u32 k_laser_max_levels = 8;
inline constexpr u32 k_laser_max_objects = 64;
inline constexpr u32 k_gp0_port = 0x1F801810u;
inline constexpr u32 k_laser_line_command = 0x400000B0u;  // opaque monochrome line, red
inline constexpr u32 k_laser_dot_command = 0x280000B0u;   // opaque monochrome quad, red

struct VrLaserLevel {
    u32 root, table, count;  // tree root, vertex table, vertex count
};

struct VrLaserInputs {
    VrLaserLevel levels[k_laser_max_levels];
    u32 level_count;
    bool level_valid, geometry_failed, geometry_captured;
    u32 weapon_id;
    u32 weapon_control[8];  // the composed GTE block the weapon was drawn with
    bool weapon_valid;
    // The game's camera: world to camera, its inverse, and the translation.
    double camera_rotation[3][3], camera_inverse[3][3], camera_translation[3];
};
VrLaserInputs& vr_laser_inputs();

// One eye's last laser ray in the game's world.
struct VrLaserResult {
    u32 valid, hit, mp;
    double origin[3], direction[3];
    double distance;
    u32 surfaces;
};
static_assert(sizeof(VrLaserResult) == 80);
const VrLaserResult* vr_laser_result(u32 eye);
// Hits and misses drawn per eye.
u32 vr_laser_hits(u32 eye);
u32 vr_laser_misses(u32 eye);

// Activation: every input, result and count back to its start.
void vr_laser_reset();
// The eye draw starts: that eye's result and the per-eye inputs are cleared.
void vr_laser_eye_reset(u32 eye);
// The level routine during an eye pass: the camera, the projection and the level's tree.
void vr_laser_level_capture(const CPUState* cpu);
// The tracked weapon's block as the first-person draw applied it.
void vr_laser_set_weapon(const u32 block[8], u32 weapon_id);
// The two-player eye: the laser camera from the shot camera when it is this player's and fresh;
// false leaves the camera as it was.
bool vr_laser_set_shot_camera(u32 player);
// Draws the current eye's laser through the GP0 port (after the eye's guest drawing).
void vr_laser_draw();
// "osrv.vr.laser".
int vr_laser_command(const char* argument, char* reply, u32 capacity);
