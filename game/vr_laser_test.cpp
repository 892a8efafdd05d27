// The laser's ray tests on hand-built strip lists and level trees in guest RAM.
#include "game/vr_laser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/gte/gte.h"

namespace vr_laser_tests {
namespace {

constexpr u32 k_vertices = 0x80100000u, k_strips = 0x80110000u, k_nodes = 0x80120000u;

// The plane z = 50: a square of two triangles and a fifth vertex that tells the windings apart.
constexpr i16 k_plane[][2] = {{0, 0}, {100, 0}, {0, 100}, {100, 100}, {200, 200}};

class VrLaserRayTest : public interp_test::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        for (u32 i = 0; i < 5; ++i) vertex(i, k_plane[i][0], k_plane[i][1], 50);
    }
    static void vertex(u32 i, i16 x, i16 y, i16 z) {
        psx_write_word(k_vertices + 8 * i, static_cast<u16>(x) | static_cast<u32>(static_cast<u16>(y)) << 16);
        psx_write_word(k_vertices + 8 * i + 4, static_cast<u16>(z) | 0xBEEF0000u);
    }
    // Writes words from `at`; returns the address after them.
    static u32 words(u32 at, const std::vector<u32>& w) {
        for (u32 x : w) psx_write_word(at, x), at += 4;
        return at;
    }
    // The first word of a strip header: indices a and b (the second word holds c).
    static u32 header(u32 a, u32 b) { return a | b << 16; }
    static int ray(u32 strips, u32 triangles, double x, double y, double* t, double max = 1000, double oz = 0,
                   u32 header_bytes = 8) {
        const double o[3] = {x, y, oz}, d[3] = {0, 0, 1};
        return osrv_vr_ray_strip_tris(strips, triangles, k_vertices, 5, header_bytes, o, d, max, t);
    }
    // Node n: its box, triangle count and the words at +0x18, +0x1C, +0x20.
    static u32 node(u32 n, const i16 box[6], u32 count, u32 w18, u32 w1c = 0, u32 w20 = 0) {
        const u32 at = k_nodes + 36 * n;
        for (int i = 0; i < 6; ++i) psx_write_half(at + 2 * i, static_cast<u16>(box[i]));
        psx_write_word(at + 0x0C, count);
        psx_write_word(at + 0x18, w18);
        psx_write_word(at + 0x1C, w1c);
        psx_write_word(at + 0x20, w20);
        return at;
    }
};

TEST_F(VrLaserRayTest, StripWindingFollowsBit15) {
    // Bit 15 set: (0,1,2), (2,1,3), then (1,3,4). Clear: (0,1,2), (1,2,3), then (2,3,4).
    const u32 turned = k_strips, straight = k_strips + 0x100;
    words(words(turned, {header(0, 1), 2, 3 | 0x8000u, 4}), {0x1FFFu});
    words(words(straight, {header(0, 1), 2, 3, 4}), {0xAB001FFFu});
    struct Case {
        u32 list;
        double x, y;
        int expect;
    } cases[] = {
        {turned, 33, 33, 1},   {turned, 66, 66, 1},   {turned, 133, 100, 1},  {turned, 100, 133, 0},
        {straight, 33, 33, 1}, {straight, 66, 66, 1}, {straight, 100, 133, 1}, {straight, 133, 100, 0},
    };
    for (const Case& c : cases) {
        double t = -1;
        EXPECT_EQ(ray(c.list, 3, c.x, c.y, &t), c.expect) << c.list << " " << c.x << "," << c.y;
        if (c.expect == 1) {
            EXPECT_DOUBLE_EQ(t, 50.0);
        }
    }
}

TEST_F(VrLaserRayTest, StripDistancesAndMalformedLists) {
    // Two strips of one triangle each: the nearer at z = 50, the other at z = 20 from vertices 5..7.
    vertex(5, 0, 0, 20);
    vertex(6, 100, 0, 20);
    vertex(7, 0, 100, 20);
    const u32 list = k_strips;
    words(words(list, {header(0, 1), 2, 0x1FFFu, header(5, 6), 7}), {0x1FFFu});
    const double o[3] = {10, 10, 0}, d[3] = {0, 0, 1};
    double t = -1;
    ASSERT_EQ(osrv_vr_ray_strip_tris(list, 2, k_vertices, 8, 8, o, d, 1000, &t), 1);
    EXPECT_DOUBLE_EQ(t, 20.0) << "the nearest of both strips";
    EXPECT_EQ(osrv_vr_ray_strip_tris(list, 2, k_vertices, 8, 8, o, d, 20.0, &t), 1) << "exactly at the best distance";
    EXPECT_EQ(osrv_vr_ray_strip_tris(list, 2, k_vertices, 8, 8, o, d, 19.5, &t), 0);

    // A triangle 0.001 ahead is too near; a little further it counts.
    words(list + 0x100, {header(0, 1), 2, 0x1FFFu});
    EXPECT_EQ(ray(list + 0x100, 1, 10, 10, &t, 1000, 50 - 0.001), 0);
    EXPECT_EQ(ray(list + 0x100, 1, 10, 10, &t, 1000, 50 - 0.002), 1);

    const u32 bad = k_strips + 0x200;
    words(bad, {header(0, 1), 2, 3});  // no end after the last triangle
    EXPECT_EQ(ray(bad, 1, 10, 10, &t), -1) << "missing 0x1FFF";
    words(bad, {header(0, 1), 9, 0x1FFFu});
    EXPECT_EQ(ray(bad, 1, 10, 10, &t), -1) << "index past the vertex count";
    EXPECT_EQ(ray(bad + 2, 1, 10, 10, &t), -1) << "unaligned list";
    words(bad, {header(0, 1), 2, 0, 0, 0, 0, 0, 0, 0x1FFFu});
    EXPECT_EQ(ray(bad, 1, 10, 10, &t, 1000, 0, 32), -1) << "more than 20 bytes per triangle";
    EXPECT_EQ(ray(0x801FFFFCu, 1, 10, 10, &t), -1) << "header outside RAM";
}

TEST_F(VrLaserRayTest, TreeFindsTheNearestLeafWithinItsLimits) {
    vertex(5, 0, 0, 20);
    vertex(6, 100, 0, 20);
    vertex(7, 0, 100, 20);
    words(k_strips, {header(0, 1), 2, 0x1FFFu});
    words(k_strips + 0x40, {header(5, 6), 7, 0x1FFFu});
    const i16 far_box[6] = {0, 0, 50, 100, 100, 50}, near_box[6] = {0, 0, 20, 100, 100, 20};
    const i16 all[6] = {-10, -10, -10, 200, 200, 200}, aside[6] = {500, 500, 500, 600, 600, 600};
    const u32 far_leaf = node(1, far_box, 1, k_strips), near_leaf = node(2, near_box, 1, k_strips + 0x40);
    const u32 missed = node(3, aside, 1, 0x12345678u);  // never opened: the ray misses its box
    const u32 root = node(0, all, 0, far_leaf, missed, near_leaf);
    const double o[3] = {10, 10, 0}, d[3] = {0, 0, 1};
    double t = -1;
    ASSERT_EQ(osrv_vr_ray_tree_tris(root, k_vertices, 8, o, d, 1000, &t), 1);
    EXPECT_DOUBLE_EQ(t, 20.0);
    const double away[3] = {0, 0, -1};
    EXPECT_EQ(osrv_vr_ray_tree_tris(root, k_vertices, 8, o, away, 1000, &t), 0);
    EXPECT_EQ(osrv_vr_ray_tree_tris(root + 2, k_vertices, 8, o, d, 1000, &t), -1) << "unaligned node";
    const i16 inverted[6] = {10, 0, 0, 0, 100, 100};
    EXPECT_EQ(osrv_vr_ray_tree_tris(node(4, inverted, 0, 0), k_vertices, 8, o, d, 1000, &t), -1) << "min above max";
    EXPECT_EQ(osrv_vr_ray_tree_tris(root, k_vertices, 0, o, d, 1000, &t), -1) << "no vertices";

    // The stack: a node that pushes itself three times.
    const u32 fork = k_nodes + 36 * 5;
    node(5, all, 0, fork, fork, fork);
    EXPECT_EQ(osrv_vr_ray_tree_tris(fork, k_vertices, 8, o, d, 1000, &t), -1) << "stack";
    // The visits: a node that pushes itself once, forever.
    const u32 loop = k_nodes + 36 * 6;
    node(6, all, 0, loop);
    EXPECT_EQ(osrv_vr_ray_tree_tris(loop, k_vertices, 8, o, d, 1000, &t), -1) << "visits";
    // The triangles: 27 visits of a leaf of 4,096 degenerate triangles is past 65,536.
    std::vector<u32> strip = {header(0, 0), 0};
    strip.resize(2 + 4095, 0);
    strip.push_back(0x1FFFu);
    words(k_strips + 0x1000, strip);
    const u32 big = node(7, all, 0x1000, k_strips + 0x1000);
    const u32 l1 = node(8, all, 0, big, big, big), l2 = node(9, all, 0, l1, l1, l1);
    const u32 l3 = node(10, all, 0, l2, l2, l2);
    EXPECT_EQ(osrv_vr_ray_tree_tris(l2, k_vertices, 8, o, d, 1000, &t), 0) << "9 x 4,096 is within";
    EXPECT_EQ(osrv_vr_ray_tree_tris(l3, k_vertices, 8, o, d, 1000, &t), -1) << "27 x 4,096 is past the limit";
}

TEST(VrLaserProject, EyePointsToScreen) {
    VrLaserProjection& p = vr_laser_projection();
    p = VrLaserProjection{256 << 16, 120 << 16, 0};
    gte_render_pose pose{};
    double x = 0, y = 0;
    const double ahead[3] = {10, -20, 200};
    ASSERT_TRUE(vr_laser_project(pose, ahead, &x, &y)) << "the game's 400-pixel projection";
    EXPECT_DOUBLE_EQ(x, 256 + 20.0);
    EXPECT_DOUBLE_EQ(y, 120 - 40.0);
    pose.projection = 1;
    pose.projection_scale_x = pose.projection_scale_y = 200 << 16;
    pose.projection_offset_x = -(6 << 16);
    ASSERT_TRUE(vr_laser_project(pose, ahead, &x, &y));
    EXPECT_DOUBLE_EQ(x, 250 + 10.0);
    EXPECT_DOUBLE_EQ(y, 120 - 20.0);
    pose.projection_h_divisor = 400;
    EXPECT_FALSE(vr_laser_project(pose, ahead, &x, &y)) << "H scaling without H";
    p.h = 800;
    ASSERT_TRUE(vr_laser_project(pose, ahead, &x, &y));
    EXPECT_DOUBLE_EQ(x, 250 + 20.0);
    const double near[3] = {0, 0, 1}, nan[3] = {0, NAN, 5};
    EXPECT_FALSE(vr_laser_project(pose, near, &x, &y)) << "z must be above 1";
    EXPECT_FALSE(vr_laser_project(pose, nan, &x, &y));
    pose.projection_scale_y = 0;
    EXPECT_FALSE(vr_laser_project(pose, ahead, &x, &y));
    p = VrLaserProjection{};
}

}  // namespace
}  // namespace vr_laser_tests
