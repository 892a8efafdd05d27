// One eye's camera over a decoded level mesh: the eye built from a render pose, and the triangles
// whose boxes that eye can see. Pure functions over host memory.
#pragma once

#include "game/world_decode.h"

struct gte_render_pose;

struct WorldEye {
    double rotation[9];  // row-major; view = rotation x vertex + translation
    double translation[3];
    double focal_x, focal_y;  // screen x = view x x focal x / view z + centre x
    double centre_x, centre_y;
    i32 width, height;
    double far_depth;  // selection only: 0 = no limit; negative is refused
};

struct WorldSelectStats {
    u32 selected;
    u32 tested;
    u32 rejected;
    u32 uncertain;  // kept although the box test could not decide
};

// 1 on success, 0 on failure. The far depth is left as it was.
int osrv_world_eye_from_view(const gte_render_pose* pose, double centre_x, double centre_y, i32 width, i32 height,
                             WorldEye* out);

// 0 on success, 1 for bad arguments, 12 when `capacity` indices are already written.
u32 osrv_world_select_eye(const WorldMesh* mesh, const WorldEye* eye, u32* out_indices, u32 capacity,
                          WorldSelectStats* stats);

// Every eye value finite, positive focal values and viewport; `far` also tests the far depth.
bool osrv_world_eye_valid(const WorldEye* eye, bool far);
