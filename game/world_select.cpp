/*
 * Turns a render pose's fixed-point or floating-point values into a checked double-precision
 * camera, then walks a mesh and writes the indices of the triangles whose boxes pass the
 * visibility test and the depth limit. Both steps share one validity check; the camera builder
 * skips its far-depth part because it just carries that value over. No state is kept between
 * calls: results and counts go to the caller's structures.
 */
#include "game/world_select.h"

#include <cmath>
#include <cstring>

#include "psx_render_pose.h"
#include "runtime/xr/vr_geometry_math.h"

namespace {

constexpr double k_default_focal = 400.0;

bool all_finite(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

}  // namespace

bool osrv_world_eye_valid(const WorldEye* eye, bool far) {
    if (!eye || !all_finite(eye->rotation, 9) || !all_finite(eye->translation, 3)) return false;
    const double scalars[4] = {eye->focal_x, eye->focal_y, eye->centre_x, eye->centre_y};
    if (!all_finite(scalars, 4) || !(eye->focal_x > 0) || !(eye->focal_y > 0)) return false;
    if (eye->width <= 0 || eye->height <= 0) return false;
    return !far || (std::isfinite(eye->far_depth) && eye->far_depth >= 0);
}

int osrv_world_eye_from_view(const gte_render_pose* pose, double centre_x, double centre_y, i32 width, i32 height,
                             WorldEye* out) {
    if (!pose || !out || width <= 0 || height <= 0 || !std::isfinite(centre_x) || !std::isfinite(centre_y)) return 0;
    WorldEye eye{};
    // Read before `out` is overwritten, so the caller must have set this field even for a first
    // call.
    eye.far_depth = out->far_depth;
    if (pose->projection) {
        // Scales and offsets are 16.16 fixed point: 0x01900000 gives 400.0. The offsets shift the
        // centre passed in and do not replace it.
        eye.focal_x = pose->projection_scale_x / 65536.0;
        eye.focal_y = pose->projection_scale_y / 65536.0;
        centre_x += pose->projection_offset_x / 65536.0;
        centre_y += pose->projection_offset_y / 65536.0;
    } else {
        eye.focal_x = eye.focal_y = k_default_focal;
    }
    eye.centre_x = centre_x;
    eye.centre_y = centre_y;
    // The integer rotation has 12 fraction bits, so 4096 is 1.0. Index 5 reads camera[1][2] in the
    // floating pose.
    for (int i = 0; i < 9; ++i)
        eye.rotation[i] = pose->float_pose ? pose->camera[i / 3][i % 3] : pose->rotation[i] / 4096.0;
    for (int i = 0; i < 3; ++i)
        eye.translation[i] = pose->float_pose ? pose->camera_translation[i] : static_cast<double>(pose->translation[i]);
    eye.width = width;
    eye.height = height;
    // Checked on the local copy, so a failure leaves `out` untouched.
    if (!osrv_world_eye_valid(&eye, false)) return 0;
    *out = eye;
    return 1;
}

u32 osrv_world_select_eye(const WorldMesh* mesh, const WorldEye* eye, u32* out_indices, u32 capacity,
                          WorldSelectStats* stats) {
    if (!stats) return 1;
    *stats = {};
    if (!mesh || !osrv_world_eye_valid(eye, true)) return 1;
    if (mesh->triangle_count == 0) return !out_indices && capacity != 0 ? 1 : 0;
    // A null index buffer is accepted with capacity 0; the first triangle that passes then returns
    // 12.
    if (!mesh->vertices || !mesh->triangles || (!out_indices && capacity != 0)) return 1;
    static constexpr double k_identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static constexpr double k_zero[3] = {0, 0, 0};
    const double* r = eye->rotation;
    for (u32 i = 0; i < mesh->triangle_count; ++i) {
        const WorldTriangle& t = mesh->triangles[i];
        const WorldVertex* v[3] = {&mesh->vertices[t.v[0]], &mesh->vertices[t.v[1]], &mesh->vertices[t.v[2]]};
        // Minimum corner in 0-2, maximum in 3-5, both started from the first vertex.
        i16 box[6] = {v[0]->x, v[0]->y, v[0]->z, v[0]->x, v[0]->y, v[0]->z};
        for (int k = 1; k < 3; ++k) {
            const i16 c[3] = {v[k]->x, v[k]->y, v[k]->z};
            for (int axis = 0; axis < 3; ++axis) {
                if (c[axis] < box[axis]) box[axis] = c[axis];
                if (c[axis] > box[axis + 3]) box[axis + 3] = c[axis];
            }
        }
        const int visible = psx_vr_box_visible(box, k_identity, k_zero, r, eye->translation, eye->focal_x,
                                               eye->focal_y, eye->centre_x, eye->centre_y, eye->width, eye->height);
        ++stats->tested;
        if (visible == 0) {
            ++stats->rejected;
            continue;
        }
        // One vertex at or before the limit keeps the triangle. With a limit of 1000, depths 1200,
        // 1100 and 1000 stay; a non-finite depth also counts as near.
        if (eye->far_depth > 0) {
            bool near_enough = false;
            for (const WorldVertex* p : v) {
                const double z = r[6] * p->x + r[7] * p->y + r[8] * p->z + eye->translation[2];
                if (!std::isfinite(z) || !(z > eye->far_depth)) near_enough = true;
            }
            if (!near_enough) {
                ++stats->rejected;
                continue;
            }
        }
        if (visible < 0) ++stats->uncertain;
        // Tested after the triangle has passed, so a full buffer still returns 0 when the
        // remaining triangles are rejected.
        if (stats->selected == capacity) return 12;
        out_indices[stats->selected++] = i;
    }
    return 0;
}
