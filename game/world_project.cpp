/*
 * Turns the triangles of a mesh into screen-space triangles in two passes that a caller runs one
 * after the other. The first moves each triangle into view space, cuts it at the near plane and
 * projects what is left as a polygon of three or four vertices. The second splits those polygons
 * into fans and drops non-finite ones. The passes share no state beyond the polygon array, and
 * both stop with 12 once the output is full, keeping what was written.
 */
#include "game/world_project.h"

#include <cmath>

namespace {

struct ViewPoint {
    double x, y, z;
};

ViewPoint to_view(const WorldEye& eye, const WorldVertex& v) {
    const double* r = eye.rotation;
    return {r[0] * v.x + r[1] * v.y + r[2] * v.z + eye.translation[0],
            r[3] * v.x + r[4] * v.y + r[5] * v.z + eye.translation[1],
            r[6] * v.x + r[7] * v.y + r[8] * v.z + eye.translation[2]};
}

// Both callers pass ends on opposite sides of the plane. From (10, 0, 10) to (0, 10, -10) with
// near 1, t is -9 / -20 = 0.45, giving (5.5, 4.5, 1). z is set to near itself, so rounding can't
// move the cut off the plane.
ViewPoint on_near_plane(const ViewPoint& s, const ViewPoint& e, double near) {
    double t = e.z == s.z ? 0.0 : (near - s.z) / (e.z - s.z);
    if (std::isnan(t)) t = 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return {s.x + (e.x - s.x) * t, s.y + (e.y - s.y) * t, near};
}

bool finite_screen(const WorldPolygonVertex& v) { return std::isfinite(v.screen_x) && std::isfinite(v.screen_y); }

}  // namespace

u32 osrv_world_project_eye(const WorldMesh* mesh, const WorldEye* eye, double near, WorldPolygon* out, u32 capacity,
                           WorldProjectStats* stats) {
    if (!stats) return 1;
    *stats = {};
    if (!mesh || !osrv_world_eye_valid(eye, false) || !std::isfinite(near) || !(near > 0)) return 1;
    if (mesh->triangle_count == 0) return !out && capacity != 0 ? 1 : 0;
    if (!mesh->vertices || !mesh->triangles || (!out && capacity != 0)) return 1;
    for (u32 i = 0; i < mesh->triangle_count; ++i) {
        const WorldTriangle& t = mesh->triangles[i];
        ++stats->processed;
        const ViewPoint p[3] = {to_view(*eye, mesh->vertices[t.v[0]]), to_view(*eye, mesh->vertices[t.v[1]]),
                                to_view(*eye, mesh->vertices[t.v[2]])};
        // Strictly greater: a vertex on the plane, or with a NaN depth, counts as behind.
        const bool front[3] = {p[0].z > near, p[1].z > near, p[2].z > near};
        ViewPoint poly[4];
        u32 n = 0;
        if (front[0] && front[1] && front[2]) {
            poly[0] = p[0], poly[1] = p[1], poly[2] = p[2];
            n = 3;
        } else if (front[0] || front[1] || front[2]) {
            // Edges P-Q, Q-R, R-P against z = near.
            for (u32 k = 0; k < 3; ++k) {
                const u32 s = k, e = (k + 1) % 3;
                if (front[e]) {
                    if (!front[s]) poly[n++] = on_near_plane(p[s], p[e], near);
                    poly[n++] = p[e];
                } else if (front[s]) {
                    poly[n++] = on_near_plane(p[s], p[e], near);
                }
            }
        }
        if (n < 3) {
            ++stats->culled;
            continue;
        }
        if (!(front[0] && front[1] && front[2])) ++stats->clipped;
        // Checked after the counters, so processed and clipped include the triangle that found no
        // room.
        if (stats->written == capacity) return 12;
        WorldPolygon& w = out[stats->written++];
        w = {};
        w.triangle = i;
        w.vertex_count = static_cast<u8>(n);
        // Each z here is at least near, which is above 0, so the divisions can't hit zero.
        for (u32 k = 0; k < n; ++k)
            w.v[k] = {poly[k].x, poly[k].y, poly[k].z, poly[k].x * eye->focal_x / poly[k].z + eye->centre_x,
                      poly[k].y * eye->focal_y / poly[k].z + eye->centre_y};
    }
    return 0;
}

u32 osrv_world_drawlist(const WorldPolygon* polygons, u32 count, WorldDraw* out, u32 capacity, WorldDrawStats* stats) {
    if (!stats) return 1;
    *stats = {};
    if ((count != 0 && !polygons) || (capacity != 0 && !out)) return 1;
    for (u32 i = 0; i < count; ++i) {
        const WorldPolygon& p = polygons[i];
        if (p.vertex_count != 3 && p.vertex_count != 4) {
            ++stats->rejected;
            continue;
        }
        ++stats->accepted;
        const u32 fans = p.vertex_count - 2u;
        // Vertex 0 belongs to every fan, so one bad value there rejects them all.
        if (!std::isfinite(p.v[0].screen_x)) {
            stats->rejected += fans;
            continue;
        }
        for (u32 f = 0; f < fans; ++f) {
            const WorldPolygonVertex* v[3] = {&p.v[0], &p.v[f + 1], &p.v[f + 2]};
            if (!finite_screen(*v[0]) || !finite_screen(*v[1]) || !finite_screen(*v[2])) {
                ++stats->rejected;
                continue;
            }
            if (stats->written == capacity) return 12;
            WorldDraw& d = out[stats->written++];
            d.triangle = p.triangle;
            for (int k = 0; k < 3; ++k) d.screen[k][0] = v[k]->screen_x, d.screen[k][1] = v[k]->screen_y;
        }
    }
    return 0;
}
