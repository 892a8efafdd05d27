// The selected level for one eye made drawable: triangles clipped against a near plane and
// projected to the screen, then flattened into screen-space triangles. Pure functions.
#pragma once

#include "game/world_select.h"

struct WorldPolygonVertex {
    double x, y, z;  // view space
    double screen_x, screen_y;
};

struct WorldPolygon {
    u32 triangle;
    u8 vertex_count;  // 3 or 4
    u8 pad[3];
    WorldPolygonVertex v[4];  // unused vertices are 0
};
static_assert(sizeof(WorldPolygon) == 168);

struct WorldProjectStats {
    u32 processed;
    u32 culled;  // entirely at or behind the near plane
    u32 clipped;
    u32 written;
};

struct WorldDraw {
    u32 triangle;
    u32 unused;
    double screen[3][2];
};
static_assert(sizeof(WorldDraw) == 56);

struct WorldDrawStats {
    u32 accepted;
    u32 written;
    u32 rejected;
};

// 0 on success, 1 for bad arguments, 12 when `capacity` polygons are already written.
u32 osrv_world_project_eye(const WorldMesh* mesh, const WorldEye* eye, double near, WorldPolygon* out, u32 capacity,
                           WorldProjectStats* stats);
// Fans of each polygon; non-finite screen values are rejected. 0, 1 or 12 as above.
u32 osrv_world_drawlist(const WorldPolygon* polygons, u32 count, WorldDraw* out, u32 capacity,
                        WorldDrawStats* stats);
