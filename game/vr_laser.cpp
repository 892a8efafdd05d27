// The laser's ray tests over the guest's strip lists and level trees, its draw and its command.
#include "game/vr_laser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_shot.h"
#include "game/vr_viewmodel.h"
#include "game/vr_weapon.h"
#include "game/vr_weapon_pose.h"
#include "psx_cpu.h"
#include "psx_game_services.h"
#include "psx_mod_plugin.h"
#include "psx_render_pose.h"
#include "runtime/xr/vr_geometry_math.h"

namespace {

// An index has 13 bits, 0..8191, which is why a vertex table holds at most 8192 entries. Bits
// 13..15 of the halfword are not part of the index.
constexpr u32 k_index_mask = 0x1FFFu;
// The end mark is compared with a whole halfword, so 0x1FFF ends a strip while 0x9FFF is index
// 8191 with the top bit set.
constexpr u32 k_strip_end = 0x1FFFu;
// A node holds its box in bytes 0..11, the triangle count at 0x0C and three links from 0x18 to
// 0x23.
constexpr u32 k_node_bytes = 36;
constexpr u32 k_leaf_triangles = 0x1000;
constexpr u32 k_max_vertices = 8192;

// Accepts only addresses in the 2 MB from 0x80000000. The sum is 64 bits wide because a 32-bit one
// would wrap: 0xFFFFFFFC + 8 would become 4 and pass.
bool in_ram(u32 a, u32 bytes) { return a >= 0x80000000u && static_cast<u64>(a) + bytes <= 0x80200000ull; }
bool finite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Vertices are 8 bytes apart: signed x and y share the first word and z is the next halfword.
// Nothing is checked here, so callers test the address first.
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
    // Möller-Trumbore: u and v place the hit inside the triangle, and t counts lengths of d, which
    // makes it a distance only when d has length 1.
    const double e1[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
    const double e2[3] = {v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
    const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    // A determinant near 0 means that the ray runs along the plane or the triangle has no area;
    // dividing by it would give meaningless values.
    if (det > -1e-9 && det < 1e-9) return false;
    const double s[3] = {o[0] - v0[0], o[1] - v0[1], o[2] - v0[2]};
    const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
    // Written as a negated range so that a NaN fails too. The tests on v and t are written the
    // same way.
    if (!(u >= 0 && u <= 1)) return false;
    const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    if (!(v >= 0 && u + v <= 1)) return false;
    const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
    if (!(t > 0.001 && t <= *best)) return false;
    *best = t;
    return true;
}

// Screen offsets in 16.16 and H, as the last level capture or shot camera left them. Both eyes
// share them.
VrLaserProjection g_projection;

}  // namespace

VrLaserProjection& vr_laser_projection() { return g_projection; }

// Projects a point in eye space to pixels and writes x and y only on success. With a scale of 400,
// H equal to the divisor and an offset of 256 pixels, the point (100, 0, 800) lands at x = 256 +
// 100 * 400 / 800 = 306.
bool vr_laser_project(const gte_render_pose& pose, const double point[3], double* x, double* y) {
    // The depth must be above 1, which keeps the division below away from 0 and refuses points
    // behind the eye.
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
    // A divisor makes the scale follow the game's own H: 200 over a divisor of 400 halves the
    // offsets from the centre. An H of 0 would put every point on the centre, so it is refused.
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
    // Returns -1 for malformed data, 0 for a miss and 1 for a hit; the distance is written only
    // for a hit. A header needs at least 8 bytes because two words are read from it.
    if ((strips & 3u) || !origin || !direction || !distance || header_bytes < 8) return -1;
    if (!finite3(origin) || !finite3(direction) || !std::isfinite(max_distance) || !(max_distance > 0)) return -1;
    // 20 bytes per triangle covers strips of a single triangle with a 16-byte header and a 4-byte
    // end word, so a well-formed list with headers up to that size stays within it.
    const u64 budget = 20ull * triangles;
    u64 consumed = 0;
    double best = max_distance;
    bool hit = false;
    u32 at = strips;
    u32 a = 0, b = 0, c = 0;
    bool strip_open = false;
    // The loop counts triangles and not words, because an end word closes a strip without adding a
    // triangle.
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
            // The top bit chooses which edge the new triangle shares with the last one. After (1,
            // 2, 3), the word 4 gives (2, 3, 4) and 0x8004 gives (3, 2, 4). The triangle test is
            // two-sided, so the winding has no effect on a hit.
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
        // Guest data supplies the indices, so they are checked against the table before the
        // vertices are read.
        if (a >= vertex_count || b >= vertex_count || c >= vertex_count) return -1;
        if (!in_ram(vertices + 8 * a, 8) || !in_ram(vertices + 8 * b, 8) || !in_ram(vertices + 8 * c, 8)) return -1;
        double v0[3], v1[3], v2[3];
        vertex(vertices, a, v0);
        vertex(vertices, b, v1);
        vertex(vertices, c, v2);
        // A hit lowers best, so a later triangle counts only if it is as near or nearer, and the
        // nearest hit is left at the end.
        if (ray_triangle(origin, direction, v0, v1, v2, &best)) hit = true;
        ++done;
    }
    // The list must end just where the triangle count says. If not, count and data disagree and
    // the result is thrown away, even when a hit was found.
    if (!in_ram(at, 2) || psx_mod_read_half(at) != k_strip_end) return -1;
    if (!hit) return 0;
    *distance = best;
    return 1;
}

int osrv_vr_ray_tree_tris(u32 root, u32 vertices, u32 vertex_count, const double origin[3], const double direction[3],
                          double max_distance, double* distance) {
    // Walks the tree depth first with an explicit stack and uses the same return values as the
    // strip test. Only nodes whose box the ray meets are read beyond the box, so damage below the
    // others goes unnoticed.
    if (!origin || !direction || !distance) return -1;
    u32 stack[k_laser_tree_stack];
    u32 depth = 0, visits = 0;
    u64 triangles = 0;
    double best = max_distance;
    bool hit = false;
    stack[depth++] = root;
    while (depth) {
        const u32 node = stack[--depth];
        // Nodes come from guest RAM and may link back to themselves; the visit limit ends such a
        // loop.
        if (++visits > k_laser_tree_visits) return -1;
        if ((node & 3u) || !in_ram(node, k_node_bytes)) return -1;
        i16 box[6];
        const u32 w[3] = {psx_mod_read_word(node), psx_mod_read_word(node + 4), psx_mod_read_word(node + 8)};
        // Two signed halves per word, low half first: entries 0..2 are the lowest x, y, z and
        // entries 3..5 the highest. The check below refuses a box turned inside out.
        for (int i = 0; i < 6; ++i) box[i] = static_cast<i16>(w[i / 2] >> (16 * (i & 1)));
        for (int i = 0; i < 3; ++i)
            if (box[i] > box[i + 3]) return -1;
        double entry = 0;
        // The far limit is the nearest hit so far, so boxes that lie wholly behind it are skipped
        // with their subtrees.
        if (!psx_vr_ray_box(origin, direction, box, 0, best, &entry)) continue;
        const u32 count = psx_mod_read_word(node + 0x0C);
        if (count == 0) {
            // The stack hands the children back in reverse, so the one at 0x1C is tested first. A
            // full stack fails the whole test, since dropping a child could let the ray pass
            // through a wall.
            for (u32 at : {0x18u, 0x20u, 0x1Cu}) {
                const u32 child = psx_mod_read_word(node + at);
                if (!child) continue;
                if (depth == k_laser_tree_stack) return -1;
                stack[depth++] = child;
            }
            continue;
        }
        if (count > k_leaf_triangles) return -1;
        // The limit on the sum applies across leaves, on top of the limit for a single leaf.
        triangles += count;
        if (triangles > k_laser_tree_triangles) return -1;
        if (!std::isfinite(best) || !(best > 0)) return -1;
        if (vertex_count < 1 || vertex_count > k_max_vertices || !in_ram(vertices, 8 * vertex_count)) return -1;
        if (!finite3(origin) || !finite3(direction)) return -1;
        double t = 0;
        // In a leaf the word at 0x18 is the strip list; in an inner node the same word is a child.
        // Level strips have 8-byte headers.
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

// ---- The laser draw ----

namespace {

constexpr u32 k_ofx = 24, k_ofy = 25, k_h = 26;
constexpr u32 k_s2 = 18, k_ra = 31, k_a0 = 4;
constexpr double k_inverse_limits[3] = {0.01, INFINITY, 64};
// One short of the lowest value that pack_vertex can hold, which makes the clip square symmetric
// about 0.
constexpr i32 k_clip = 1023;

// Two-player geometry: the level parts and the player-type objects.
constexpr u32 k_mp_part_count = 0x8009ECE4u, k_mp_parts = 0x8009F144u, k_mp_part_bytes = 196;
constexpr u32 k_mp_object_list = 0x800A35CCu, k_mp_object_bytes = 904, k_mp_model_bytes = 184;
constexpr u32 k_mp_object_routine = 0x8006C61Cu;
// A guest address and the word expected there. The ray test uses fixed offsets into guest
// structures, so it first confirms that the guest code that defines them is in place.
struct GuestWord {
    u32 address, word;
};
// The code that builds the parts and walks the objects, as the ray test reads them.
constexpr GuestWord k_mp_geometry_words[] = {
    {0x80015630u, 0x8CD100B0u}, {0x80015634u, 0x8CD2002Cu}, {0x80015684u, 0x31081FFFu}, {0x80015718u, 0x26310010u},
    {0x80057944u, 0x8C42ECE4u}, {0x8005795Cu, 0x2451F13Cu}, {0x80057994u, 0x263100C4u}, {0x80057978u, 0x0C0251A0u},
};
// The single-player level record the level routine is called for.
constexpr u32 k_level_caller = 0x8009A500u;
// The first address is 8 bytes before k_level_caller: on this CPU a call returns past its delay
// slot, so the word checked and the return address belong to the same call site.
constexpr GuestWord k_level_words[] = {
    {0x8009A4F8u, 0x0C026658u}, {0x80010D54u, 0x8CD1002Cu}, {0x80010E98u, 0x32881FFFu}};

// One set for both eyes: the level capture, the weapon and the shot camera fill it, and draw_eye
// reads it. The eye reset clears its flags and level count.
VrLaserInputs s_inputs;
VrLaserResult s_result[2];
// Each eye's result and inputs as its last draw left them, as the laser command reports them: an
// eye's reset clears the live ones before its weapon is drawn again, and a query in between asks
// about the laser as last drawn.
VrLaserResult s_shown[2];
VrLaserInputs s_drawn[2];
u32 s_hits[2], s_misses[2];

using Mat = double[3][3];

void mul(const Mat m, const double v[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
}
// Multiplies by the transpose, which undoes mul when the matrix is a pure rotation.
void mul_t(const Mat m, const double v[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = m[0][i] * v[0] + m[1][i] * v[1] + m[2][i] * v[2];
}
double length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

bool words_match(const GuestWord* words, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (psx_mod_read_word(words[i].address) != words[i].word) return false;
    return true;
}

// Q12 rotation and translation words of a GTE-style block into the laser camera.
bool set_camera(const u32 block[8]) {
    double r[9];
    for (int i = 0; i < 9; ++i) {
        // Two elements per word, low half first, with 4096 as 1.0: element 3 is the high half of
        // word 1 and element 8 the low half of word 4. Words 5..7 hold the translation as whole
        // units.
        const u32 word = block[i / 2];
        r[i] = static_cast<i16>(i & 1 ? word >> 16 : word & 0xFFFFu) / 4096.0;
    }
    double inverse[9];
    // The inverse is worked out before anything is stored, so a matrix that cannot be inverted
    // leaves the previous camera as it was.
    if (!psx_vr_inverse3x3(r, k_inverse_limits, inverse)) return false;
    for (int i = 0; i < 9; ++i) {
        s_inputs.camera_rotation[i / 3][i % 3] = r[i];
        s_inputs.camera_inverse[i / 3][i % 3] = inverse[i];
    }
    for (int i = 0; i < 3; ++i) s_inputs.camera_translation[i] = static_cast<i32>(block[5 + i]);
    return true;
}

// The eye's view as rotation and translation (camera to eye).
bool view_transform(const gte_render_pose& pose, Mat r, double t[3]) {
    // Takes the floating-point fields when the pose has them, else the integer ones, where a
    // rotation of 4096 is 1.0 and the translation is not scaled.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r[i][j] = pose.float_pose == 1 ? pose.camera[i][j] : pose.rotation[3 * i + j] / 4096.0;
        t[i] = pose.float_pose == 1 ? pose.camera_translation[i] : static_cast<double>(pose.translation[i]);
    }
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(t[i]) || !finite3(r[i])) return false;
    return true;
}

// The pose an eye is drawn with when no render view replaced the game's: its own camera and H.
gte_render_pose game_view() {
    gte_render_pose pose{};
    pose.size = sizeof pose;
    // The identity rotation leaves camera space unchanged, and the divisor of 400 lets
    // vr_laser_project follow the captured H.
    pose.rotation[0] = pose.rotation[4] = pose.rotation[8] = 4096;
    pose.projection_h_divisor = 400;
    return pose;
}

// The checks a vertex table gets before a ray test over it.
bool vertex_data_ok(double best, u32 table, u32 count, const double o[3], const double d[3]) {
    if (!std::isfinite(best) || !(best > 0)) return false;
    if (count < 1 || count > k_max_vertices || (table & 3u) || !in_ram(table, 8 * count)) return false;
    // The squared length must reach 1e-12, so a direction of almost zero is refused before it
    // enters the tests.
    return finite3(o) && finite3(d) && d[0] * d[0] + d[1] * d[1] + d[2] * d[2] >= 1e-12;
}

// Tree test of one level or part; -1 malformed, else whether it lowered *best.
int tree_surface(u32 root, u32 table, u32 count, const double o[3], const double d[3], double* best) {
    // best passes from surface to surface: each call may only lower it, and a miss leaves it
    // alone.
    if (!vertex_data_ok(*best, table, count, o, d)) return -1;
    double t = 0;
    const int r = osrv_vr_ray_tree_tris(root, table, count, o, d, *best, &t);
    if (r == 1) *best = t;
    return r;
}

// The two-player match's parts and player objects; -1 stops the draw.
int mp_surfaces(const double o[3], const double d[3], double* best, u32* surfaces) {
    const VrDiagnosticState& g = vr_state();
    // Without the replay guard or with one changed code word the offsets below cannot be relied
    // on, so no surface is read.
    if (!g.mp_replay_guard || !words_match(k_mp_geometry_words, std::size(k_mp_geometry_words))) return -1;
    const u32 parts = psx_mod_read_word(k_mp_part_count);
    if (parts < 1 || parts > 8) return -1;
    bool hit = false;
    for (u32 i = 0; i < parts; ++i) {
        const u32 entry = k_mp_parts + k_mp_part_bytes * i;
        const u32 object = psx_mod_read_word(entry);
        if ((object & 3u) || !in_ram(object, 24)) return -1;
        // The tree root comes from the part's object, but its vertex table and count come from the
        // entry itself.
        const int r = tree_surface(psx_mod_read_word(object + 0x14), psx_mod_read_word(entry + 0x24),
                                   psx_mod_read_word(entry + 0x34), o, d, best);
        if (r < 0) return -1;
        hit = hit || r == 1;
        ++*surfaces;
    }
    u32 object = psx_mod_read_word(k_mp_object_list);
    for (u32 n = 0; object; ++n) {
        // The list is linked through guest RAM; the limit on n stops one that never ends. An
        // object that fails here fails the whole match, while those that take no part are merely
        // passed over.
        if (n == k_laser_max_objects || (object & 3u) || !in_ram(object, k_mp_object_bytes)) return -1;
        const u32 next = psx_mod_read_word(object + 4);
        const bool takes_part = psx_mod_read_word(object + 0x384) == k_mp_object_routine &&
                                !(psx_mod_read_word(object + 0x0C) & 1u);
        const u32 model = psx_mod_read_word(object + 0x114);
        if (!takes_part || !model) {
            object = next;
            continue;
        }
        if ((model & 3u) || !in_ram(model, k_mp_model_bytes)) return -1;
        // A model with one of these words set stops the draw; it is not skipped as an object
        // without triangles is.
        for (u32 zero : {0x20u, 0x28u, 0x54u, 0x58u, 0x74u})
            if (psx_mod_read_word(model + zero) != 0) return -1;
        const u32 triangles = psx_mod_read_half(model + 0xB4);
        if (triangles > k_leaf_triangles) return -1;
        if (triangles == 0) {
            object = next;
            continue;
        }
        double rotation[9], inverse[9], translation[3];
        for (u32 k = 0; k < 9; ++k) rotation[k] = static_cast<i16>(psx_mod_read_half(object + 0x354 + 2 * k)) / 4096.0;
        for (u32 k = 0; k < 3; ++k) translation[k] = static_cast<i32>(psx_mod_read_word(object + 0x368 + 4 * k));
        if (!psx_vr_inverse3x3(rotation, k_inverse_limits, inverse)) return -1;
        // The ray is moved into the object's space, which costs one transform instead of one per
        // vertex. The direction is not normalised again: o + t * d maps to oo + t * od, so t stays
        // a world distance and can be compared with best.
        const double rel[3] = {o[0] - translation[0], o[1] - translation[1], o[2] - translation[2]};
        double oo[3], od[3];
        for (int i = 0; i < 3; ++i) {
            oo[i] = inverse[3 * i] * rel[0] + inverse[3 * i + 1] * rel[1] + inverse[3 * i + 2] * rel[2];
            od[i] = inverse[3 * i] * d[0] + inverse[3 * i + 1] * d[1] + inverse[3 * i + 2] * d[2];
        }
        const u32 table = psx_mod_read_word(model + 0x2C), count = psx_mod_read_word(model + 0x3C);
        if (!vertex_data_ok(*best, table, count, oo, od)) return -1;
        double t = 0;
        // Object models have 16-byte strip headers, against 8 in the level trees.
        const int r = osrv_vr_ray_strip_tris(psx_mod_read_word(model + 0xB0), triangles, table, count, 16, oo, od,
                                             *best, &t);
        if (r < 0) return -1;
        if (r == 1) {
            *best = t;
            hit = true;
        }
        ++*surfaces;
        object = next;
    }
    return hit ? 1 : 0;
}

// Clips the segment to the square -1023..1023; false when nothing of it remains.
bool clip(double& x0, double& y0, double& x1, double& y1) {
    // t0 and t1 bound the part of the segment that is kept. From x = 0 to 2046 the square is
    // crossed at -0.5 and 0.5, so t1 drops to 0.5 and the end moves to 1023.
    double t0 = 0, t1 = 1;
    const double start[2] = {x0, y0}, extent[2] = {x1 - x0, y1 - y0};
    for (int axis = 0; axis < 2; ++axis) {
        const double s = start[axis], e = extent[axis];
        // Along an axis where the segment hardly moves there is nothing to divide by: it is either
        // inside for its whole length or outside.
        if (std::fabs(e) < 1e-12) {
            if (s < -k_clip || s > k_clip) return false;
            continue;
        }
        double a = (-k_clip - s) / e, b = (k_clip - s) / e;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    // The new ends are computed from the copies in start and extent, because the arguments are
    // overwritten here.
    x1 = start[0] + t1 * extent[0];
    y1 = start[1] + t1 * extent[1];
    x0 = start[0] + t0 * extent[0];
    y0 = start[1] + t0 * extent[1];
    return true;
}

// Screen words: the lower 16 bits of x, y above them, shifted as unsigned.
u32 pack(i32 x, i32 y) { return static_cast<u32>(y) << 16 | (static_cast<u32>(x) & 0xFFFFu); }
// Clamps and then keeps 11 bits, so -1 becomes 0x7FF. The dot needs the clamp: its centre is
// inside the clip square, but the corners reach past it by the radius.
u32 pack_vertex(i32 x, i32 y) {
    x = std::clamp(x, -1024, 1023);
    y = std::clamp(y, -1024, 1023);
    return (static_cast<u32>(y) & 0x7FFu) << 16 | (static_cast<u32>(x) & 0x7FFu);
}
void gp0(u32 word) { psx_mod_write_word(k_gp0_port, word); }

}  // namespace

// Live inputs that callers may change; the laser command reports the copy from the last draw for
// an eye.
VrLaserInputs& vr_laser_inputs() { return s_inputs; }
const VrLaserResult* vr_laser_result(u32 eye) { return eye < 2 ? &s_result[eye] : nullptr; }
u32 vr_laser_hits(u32 eye) { return eye < 2 ? s_hits[eye] : 0; }
u32 vr_laser_misses(u32 eye) { return eye < 2 ? s_misses[eye] : 0; }

void vr_laser_reset() {
    s_inputs = VrLaserInputs{};
    g_projection = VrLaserProjection{};
    for (int e = 0; e < 2; ++e) {
        s_result[e] = VrLaserResult{};
        s_shown[e] = VrLaserResult{};
        s_drawn[e] = VrLaserInputs{};
        s_hits[e] = s_misses[e] = 0;
    }
}

void vr_laser_eye_reset(u32 eye) {
    // The result is cleared for this eye only, but the inputs below are shared, so levels and
    // weapon must be captured again before either eye can draw. The camera and projection are
    // kept.
    if (eye < 2) s_result[eye] = VrLaserResult{};
    s_inputs.level_count = 0;
    s_inputs.level_valid = s_inputs.geometry_failed = s_inputs.geometry_captured = false;
    s_inputs.weapon_valid = false;
}

void vr_laser_level_capture(const CPUState* cpu) {
    const VrDiagnosticState& g = vr_state();
    // Captures only while the laser is on and a stereo pair is being drawn; at other times the
    // inputs stay untouched.
    if (!cpu || !g.laser || !g.pair_active) return;
    s_inputs.geometry_captured = true;
    const u32 root = cpu->gpr[k_a0];
    bool ok = !(root & 3u) && in_ram(root, 12);
    if (ok) {
        // The highest corner follows the lowest by 6 bytes. This is the same box test that the
        // tree walk makes on each node.
        for (u32 k = 0; k < 3 && ok; ++k)
            ok = static_cast<i16>(psx_mod_read_half(root + 6 + 2 * k)) >= static_cast<i16>(psx_mod_read_half(root + 2 * k));
    }
    u32 block[8];
    // The first eight coprocessor control registers are the rotation and translation in the form
    // set_camera takes.
    for (u32 i = 0; i < 8; ++i) block[i] = cpu->cop2_ctrl[i];
    ok = ok && set_camera(block);
    g_projection.offset_x = static_cast<i32>(cpu->cop2_ctrl[k_ofx]);
    g_projection.offset_y = static_cast<i32>(cpu->cop2_ctrl[k_ofy]);
    g_projection.h = cpu->cop2_ctrl[k_h] & 0xFFFFu;
    // For other callers the camera and projection are still taken, but no level is recorded and
    // nothing is marked as failed.
    if (ok && cpu->gpr[k_ra] == k_level_caller && words_match(k_level_words, std::size(k_level_words))) {
        const u32 s2 = cpu->gpr[k_s2];
        ok = !(s2 & 3u) && in_ram(s2, 0x40);
        // The record in s2 counts only if its object leads back to the root passed in a0, which
        // ties the vertex table to this tree.
        const u32 object = ok ? psx_mod_read_word(s2 + 8) : 0;
        const u32 count = ok ? psx_mod_read_word(s2 + 0x3C) : 0, table = ok ? psx_mod_read_word(s2 + 0x2C) : 0;
        ok = ok && !(object & 3u) && in_ram(object + 0x14, 4) && psx_mod_read_word(object + 0x14) == root &&
             count >= 1 && count <= k_max_vertices && !(table & 3u) && in_ram(table, 8 * count);
        if (ok) {
            // A root seen before gets its old slot back, so a level drawn twice is tested once,
            // with its latest table.
            u32 slot = 0;
            while (slot < s_inputs.level_count && s_inputs.levels[slot].root != root) ++slot;
            if (slot < k_laser_max_levels) {
                s_inputs.levels[slot] = {root, table, count};
                if (slot == s_inputs.level_count) ++s_inputs.level_count;
                s_inputs.level_valid = true;
            }
        }
    }
    // One bad capture is enough: the flag stays set until a reset, and draw_eye draws nothing
    // while it is.
    if (!ok) s_inputs.geometry_failed = true;
}

void vr_laser_set_weapon(const u32 block[8], u32 weapon_id) {
    if (!block) return;
    // Copied, so the caller may reuse its block. A null block leaves the previous weapon in place.
    std::memcpy(s_inputs.weapon_control, block, sizeof s_inputs.weapon_control);
    s_inputs.weapon_id = weapon_id;
    s_inputs.weapon_valid = true;
}

// Swaps in the camera recorded for this player's shot, provided it is valid and fresh. It writes
// the same fields as the level capture, so whichever runs last decides the camera that draw_eye
// uses.
bool vr_laser_set_shot_camera(u32 player) {
    const VrShotCamera& camera = vr_shot_camera();
    if (!camera.valid || camera.owner != player || !vr_capture_fresh(camera.cycle, psx_get_cycle_count())) return false;
    if (!set_camera(camera.matrix)) return false;
    // Offsets in 16.16: 256 pixels across and 60 down.
    g_projection.offset_x = 0x01000000;
    g_projection.offset_y = 0x003C0000;
    g_projection.h = 400;
    return true;
}

namespace {

void draw_eye() {
    const VrDiagnosticState& g = vr_state();
    if (!g.laser || !(g.laser_grip || g.laser_synthetic) || !g.pair_active || g.eye > 1) return;
    if (!s_inputs.level_valid || s_inputs.geometry_failed) return;
    const u32 eye = g.eye;

    // The eye's view: zoomed through the scope when the scoped weapon is held in the headset.
    gte_render_pose view = game_view();
    // If the scope is on but has no pose, the game's own view stays in use; the eye's normal pose
    // is tried only in the other branch.
    if (g.scope_active && s_inputs.weapon_id == 5 && g.openxr) {
        if (const gte_render_pose* scope = vr_scope_render_pose(eye)) view = *scope;
    } else if (const gte_render_pose* pose = vr_eye_render_pose(eye)) {
        view = *pose;
    }
    Mat R;
    double T[3];
    if (!view_transform(view, R, T)) return;

    // The ray in camera space, then in eye space.
    double P[3] = {120, 100, 240}, D[3] = {0, 0, 1};
    if (!g.laser_synthetic) {
        // A real ray needs a captured weapon with a calibration; without one the eye gets no
        // laser. The synthetic mode keeps the fixed ray above and needs neither.
        const VrWeaponCalibration* c = s_inputs.weapon_valid ? osrv_vr_weapon_calibration_find(s_inputs.weapon_id) : nullptr;
        if (!c || !osrv_vr_weapon_model_ray(s_inputs.weapon_control, c->muzzle_point, c->basis[2], P, D)) return;
    }
    double origin[3], direction[3];
    // A point takes rotation and translation, a direction only the rotation.
    mul(R, P, origin);
    mul(R, D, direction);
    for (int i = 0; i < 3; ++i) origin[i] += T[i];
    const double dl = length(direction);
    if (!std::isfinite(dl) || dl < 1e-6) return;
    for (double& v : direction) v /= dl;
    const double range = g.laser_range_m * g.units_per_meter;
    double end[3];
    // The far end at full range, used as it stands when nothing is hit.
    for (int i = 0; i < 3; ++i) end[i] = origin[i] + direction[i] * range;

    const bool mp = g.stereo_mp;
    if (s_inputs.level_count == 0 && !mp) return;

    // The ray in the game's world.
    const Mat& C = s_inputs.camera_rotation;
    const Mat& Ci = s_inputs.camera_inverse;
    // Runs the transforms backwards: remove the eye's translation and rotation, then the camera's
    // translation, then its rotation through the stored inverse. The direction skips both
    // translations.
    double rel[3] = {origin[0] - T[0], origin[1] - T[1], origin[2] - T[2]}, cam[3], ow[3], dw[3];
    mul_t(R, rel, cam);
    for (int i = 0; i < 3; ++i) cam[i] -= s_inputs.camera_translation[i];
    mul(Ci, cam, ow);
    mul_t(R, direction, cam);
    mul(Ci, cam, dw);
    const double wl = length(dw);
    // If the direction cannot be normalised, no surface is tested, and the laser is drawn at full
    // range and counted as a miss.
    const bool testable = std::isfinite(wl) && wl > 1e-6;
    double best = range;
    bool hit = false;
    u32 surfaces = 0;
    if (testable) {
        for (double& v : dw) v /= wl;
        if (mp) {
            const int r = mp_surfaces(ow, dw, &best, &surfaces);
            if (r < 0) return;
            hit = r == 1;
            if (!hit) best = range;
        }
        // Captured levels are tested in a two-player match too, starting from the nearest hit
        // found there. Malformed data ends the draw with no line at all.
        for (u32 i = 0; i < s_inputs.level_count; ++i) {
            const VrLaserLevel& level = s_inputs.levels[i];
            const int r = tree_surface(level.root, level.table, level.count, ow, dw, &best);
            if (r < 0) return;
            hit = hit || r == 1;
            ++surfaces;
        }
    }

    VrLaserResult& result = s_result[eye];
    // Stored before the projection, so the result stands even when the laser then falls off the
    // screen.
    result = VrLaserResult{1, hit ? 1u : 0u, mp ? 1u : 0u, {ow[0], ow[1], ow[2]}, {dw[0], dw[1], dw[2]}, best, surfaces};
    if (hit) {
        // best was measured in the world, so the end is found there and carried forward through
        // camera and eye. Stepping along the eye-space direction would be wrong if the camera
        // matrix scales.
        const double h[3] = {ow[0] + best * dw[0], ow[1] + best * dw[1], ow[2] + best * dw[2]};
        double c[3];
        mul(C, h, c);
        for (int i = 0; i < 3; ++i) c[i] += s_inputs.camera_translation[i];
        mul(R, c, end);
        for (int i = 0; i < 3; ++i) end[i] += T[i];
    }

    double x0, y0, x1, y1;
    if (!vr_laser_project(view, origin, &x0, &y0) || !vr_laser_project(view, end, &x1, &y1)) return;
    // Decided on the unclipped end, and its position is saved, because clip moves x1 and y1 to the
    // edge: a hit outside the square must not leave a dot there.
    const bool dot = hit && g.laser_dot_px >= 1 && x1 >= -k_clip && x1 <= k_clip && y1 >= -k_clip && y1 <= k_clip;
    const double ex = x1, ey = y1;
    if (!clip(x0, y0, x1, y1)) return;
    gp0(k_laser_line_command);
    gp0(pack(static_cast<i32>(std::lround(x0)), static_cast<i32>(std::lround(y0))));
    gp0(pack(static_cast<i32>(std::lround(x1)), static_cast<i32>(std::lround(y1))));
    if (dot) {
        // A square reaching r pixels each way: r = 2 at (100, 50) spans 98..102 and 48..52. The
        // corners go row by row, as the GPU builds a quad from points 1-2-3 and 2-3-4.
        const i32 r = static_cast<i32>(std::lround(g.laser_dot_px));
        const i32 cx = static_cast<i32>(std::lround(ex)), cy = static_cast<i32>(std::lround(ey));
        gp0(k_laser_dot_command);
        gp0(pack_vertex(cx - r, cy - r));
        gp0(pack_vertex(cx + r, cy - r));
        gp0(pack_vertex(cx - r, cy + r));
        gp0(pack_vertex(cx + r, cy + r));
    }
    // Reached only when a line was sent, so draws that stopped earlier count as neither hit nor
    // miss.
    if (hit) {
        ++s_hits[eye];
        psx_mod_counter_add("osrv.vr.laser.hit", 1);
    } else {
        ++s_misses[eye];
        psx_mod_counter_add("osrv.vr.laser.miss", 1);
    }
}

}  // namespace

void vr_laser_draw() {
    draw_eye();
    // What the command reports for the eye: its result and inputs as this draw left them (a
    // stopped draw leaves the result cleared).
    const VrDiagnosticState& g = vr_state();
    // Outside a pair nothing is copied, so the command keeps reporting the last real draw.
    if (!g.pair_active || g.eye > 1) return;
    s_shown[g.eye] = s_result[g.eye];
    s_drawn[g.eye] = s_inputs;
}

// Returns 1 when a reply was written and 0 for an unknown argument or no buffer. An empty or null
// argument asks about eye 0.
int vr_laser_command(const char* argument, char* reply, u32 capacity) {
    if (!reply || capacity == 0) return 0;
    const char* a = argument ? argument : "";
    const VrLaserInputs& in = s_inputs;
    // The digit is used directly as the index, so the level array needs at least eight entries.
    // This query reads the live inputs: after an eye reset valid is 0, though the old root and
    // table may still be printed.
    if (std::strncmp(a, "level=", 6) == 0 && a[6] >= '0' && a[6] <= '7' && a[7] == '\0') {
        const u32 d = static_cast<u32>(a[6] - '0');
        const VrLaserLevel& level = in.levels[d];
        std::snprintf(reply, capacity, "{\"valid\":%d,\"root\":%u,\"table\":%u,\"count\":%u}", d < in.level_count,
                      level.root, level.table, level.count);
        return 1;
    }
    u32 eye = 0;
    if (std::strcmp(a, "eye=1") == 0) {
        eye = 1;
    } else if (a[0] != '\0' && std::strcmp(a, "eye=0") != 0) {
        return 0;
    }
    const VrLaserResult& r = s_shown[eye];
    const VrLaserInputs& used = s_drawn[eye];
    const u32* c = used.weapon_control;
    // The grip flag is read live, while the other values are those of the eye's last draw. A reply
    // longer than capacity is cut short but still terminated.
    std::snprintf(reply, capacity,
                  "{\"valid\":%d,\"hit\":%d,\"eye\":%u,\"mp\":%d,\"weapon\":%u,\"levels\":%u,\"level_valid\":%d,"
                  "\"weapon_valid\":%d,\"grip\":%d,\"surfaces\":%u,\"distance\":%.12g,\"origin\":[%.12g,%.12g,%.12g],"
                  "\"direction\":[%.12g,%.12g,%.12g],\"control\":[%u,%u,%u,%u,%u,%u,%u,%u]}",
                  static_cast<int>(r.valid), static_cast<int>(r.hit), eye, static_cast<int>(r.mp), used.weapon_id,
                  used.level_count, used.level_valid, used.weapon_valid, vr_state().laser_grip, r.surfaces, r.distance,
                  r.origin[0], r.origin[1], r.origin[2], r.direction[0], r.direction[1], r.direction[2], c[0], c[1],
                  c[2], c[3], c[4], c[5], c[6], c[7]);
    return 1;
}
