// The laser's ray tests over the guest's strip lists and level trees.
#include "game/vr_laser.h"

#include <cmath>
#include <initializer_list>

#include "psx_mod_plugin.h"
#include "runtime/gte/gte.h"
#include "runtime/xr/vr_geometry_math.h"

namespace {

constexpr u32 k_index_mask = 0x1FFFu;
constexpr u32 k_strip_end = 0x1FFFu;
constexpr u32 k_node_bytes = 36;
constexpr u32 k_leaf_triangles = 0x1000;
constexpr u32 k_max_vertices = 8192;

bool in_ram(u32 a, u32 bytes) { return a >= 0x80000000u && static_cast<u64>(a) + bytes <= 0x80200000ull; }
bool finite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

void vertex(u32 table, u32 index, double out[3]) {
    const u32 at = table + 8 * index;
    const u32 xy = psx_mod_read_word(at);
    out[0] = static_cast<i16>(xy);
    out[1] = static_cast<i16>(xy >> 16);
    out[2] = static_cast<i16>(psx_mod_read_half(at + 4));
}

// Two-sided ray and triangle; lowers *best on a hit in (0.001, *best].
bool ray_triangle(const double o[3], const double d[3], const double v0[3], const double v1[3], const double v2[3],
                  double* best) {
    const double e1[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
    const double e2[3] = {v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
    const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (det > -1e-9 && det < 1e-9) return false;
    const double s[3] = {o[0] - v0[0], o[1] - v0[1], o[2] - v0[2]};
    const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
    if (!(u >= 0 && u <= 1)) return false;
    const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    if (!(v >= 0 && u + v <= 1)) return false;
    const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
    if (!(t > 0.001 && t <= *best)) return false;
    *best = t;
    return true;
}

VrLaserProjection g_projection;

}  // namespace

VrLaserProjection& vr_laser_projection() { return g_projection; }

bool vr_laser_project(const gte_render_pose& pose, const double point[3], double* x, double* y) {
    if (!point || !x || !y || !finite3(point) || !(point[2] > 1)) return false;
    double scale_x = 400.0 * 65536, scale_y = 400.0 * 65536, offset_x = 0, offset_y = 0;
    if (pose.projection == 1) {
        if (pose.projection_scale_x <= 0 || pose.projection_scale_y <= 0) return false;
        scale_x = pose.projection_scale_x;
        scale_y = pose.projection_scale_y;
        offset_x = pose.projection_offset_x;
        offset_y = pose.projection_offset_y;
    }
    double fx = point[0] * scale_x / point[2], fy = point[1] * scale_y / point[2];
    if (pose.projection_h_divisor != 0) {
        if (g_projection.h == 0) return false;
        const double k = static_cast<double>(g_projection.h) / pose.projection_h_divisor;
        fx *= k;
        fy *= k;
    }
    const double sx = (offset_x + g_projection.offset_x + fx) / 65536.0;
    const double sy = (offset_y + g_projection.offset_y + fy) / 65536.0;
    if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
    *x = sx;
    *y = sy;
    return true;
}

int osrv_vr_ray_strip_tris(u32 strips, u32 triangles, u32 vertices, u32 vertex_count, u32 header_bytes,
                           const double origin[3], const double direction[3], double max_distance, double* distance) {
    if ((strips & 3u) || !origin || !direction || !distance || header_bytes < 8) return -1;
    if (!finite3(origin) || !finite3(direction) || !std::isfinite(max_distance) || !(max_distance > 0)) return -1;
    const u64 budget = 20ull * triangles;
    u64 consumed = 0;
    double best = max_distance;
    bool hit = false;
    u32 at = strips;
    u32 a = 0, b = 0, c = 0;
    bool strip_open = false;
    for (u32 done = 0; done < triangles;) {
        if (!strip_open) {
            if (!in_ram(at, header_bytes)) return -1;
            const u32 w0 = psx_mod_read_word(at), w1 = psx_mod_read_word(at + 4);
            a = w0 & k_index_mask;
            b = (w0 >> 16) & k_index_mask;
            c = w1 & k_index_mask;
            at += header_bytes;
            consumed += header_bytes;
            strip_open = true;
        } else {
            if (!in_ram(at, 4)) return -1;
            const u32 word = psx_mod_read_word(at);
            at += 4;
            consumed += 4;
            if ((word & 0xFFFFu) == k_strip_end) {
                strip_open = false;
                continue;
            }
            const u32 n = word & k_index_mask;
            if (word & 0x8000u) {
                a = c;  // (c, b, n)
            } else {
                const u32 pb = b;
                a = pb;  // (b, c, n)
                b = c;
            }
            c = n;
        }
        if (consumed > budget) return -1;
        if (a >= vertex_count || b >= vertex_count || c >= vertex_count) return -1;
        if (!in_ram(vertices + 8 * a, 8) || !in_ram(vertices + 8 * b, 8) || !in_ram(vertices + 8 * c, 8)) return -1;
        double v0[3], v1[3], v2[3];
        vertex(vertices, a, v0);
        vertex(vertices, b, v1);
        vertex(vertices, c, v2);
        if (ray_triangle(origin, direction, v0, v1, v2, &best)) hit = true;
        ++done;
    }
    if (!in_ram(at, 2) || psx_mod_read_half(at) != k_strip_end) return -1;
    if (!hit) return 0;
    *distance = best;
    return 1;
}

int osrv_vr_ray_tree_tris(u32 root, u32 vertices, u32 vertex_count, const double origin[3], const double direction[3],
                          double max_distance, double* distance) {
    if (!origin || !direction || !distance) return -1;
    u32 stack[k_laser_tree_stack];
    u32 depth = 0, visits = 0;
    u64 triangles = 0;
    double best = max_distance;
    bool hit = false;
    stack[depth++] = root;
    while (depth) {
        const u32 node = stack[--depth];
        if (++visits > k_laser_tree_visits) return -1;
        if ((node & 3u) || !in_ram(node, k_node_bytes)) return -1;
        i16 box[6];
        const u32 w[3] = {psx_mod_read_word(node), psx_mod_read_word(node + 4), psx_mod_read_word(node + 8)};
        for (int i = 0; i < 6; ++i) box[i] = static_cast<i16>(w[i / 2] >> (16 * (i & 1)));
        for (int i = 0; i < 3; ++i)
            if (box[i] > box[i + 3]) return -1;
        double entry = 0;
        if (!psx_vr_ray_box(origin, direction, box, 0, best, &entry)) continue;
        const u32 count = psx_mod_read_word(node + 0x0C);
        if (count == 0) {
            for (u32 at : {0x18u, 0x20u, 0x1Cu}) {
                const u32 child = psx_mod_read_word(node + at);
                if (!child) continue;
                if (depth == k_laser_tree_stack) return -1;
                stack[depth++] = child;
            }
            continue;
        }
        if (count > k_leaf_triangles) return -1;
        triangles += count;
        if (triangles > k_laser_tree_triangles) return -1;
        if (!std::isfinite(best) || !(best > 0)) return -1;
        if (vertex_count < 1 || vertex_count > k_max_vertices || !in_ram(vertices, 8 * vertex_count)) return -1;
        if (!finite3(origin) || !finite3(direction)) return -1;
        double t = 0;
        const int r = osrv_vr_ray_strip_tris(psx_mod_read_word(node + 0x18), count, vertices, vertex_count, 8, origin,
                                             direction, best, &t);
        if (r < 0) return -1;
        if (r == 1) {
            best = t;
            hit = true;
        }
    }
    if (!hit) return 0;
    *distance = best;
    return 1;
}
