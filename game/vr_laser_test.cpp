// The laser's ray tests on hand-built strip lists and level trees in guest RAM, and its draw over
// a one-leaf level with the GP0 port recorded.
#include "game/vr_laser.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/engine_map.h"
#include "game/game_plugins.h"
#include "game/osrv_digests.h"
#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "mod_system/plugin/test/plugin_host_scope.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/common/env.h"
#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/enhance/test/render_pass_test_util.h"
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


// ---- The laser draw ----

std::vector<u32> g_gp0;
const PsxBusDevices k_gp0_recorder = {
    [](u32) -> u32 { return 0; }, [](u32, u32) {}, [](i32) {}, [](u32) -> u32 { return 0; }, [](u32, u32) {},
    [](u32) -> u32 { return 0; }, [](u32, u32) {}, [](u32) -> u32 { return 0; }, [](u32, u32) {},
    []() -> u32 { return 0; }, []() -> u32 { return 0; }, [](u32 w) { g_gp0.push_back(w); }, [](u32) {},
    [](u32) {}, [](u32) -> u32 { return 0; }, [](u32, u32) {}, [](u32) -> u16 { return 0; }, [](u32, u16) {},
};

constexpr u32 k_record = 0x80130000u, k_level_object = 0x80131000u;

// A square of two triangles at world z = 1000 as the level's one leaf, captured the way the
// level routine's entry sees it: identity camera, the game's offsets and H = 400.
class VrLaserDrawTest : public VrLaserRayTest {
protected:
    void SetUp() override {
        VrLaserRayTest::SetUp();
        vertex(0, 0, 0, 1000);
        vertex(1, 400, 0, 1000);
        vertex(2, 0, 400, 1000);
        vertex(3, 400, 400, 1000);
        words(k_strips, {header(0, 1), 2, 3, 0x1FFFu});
        const i16 box[6] = {0, 0, 1000, 400, 400, 1000};
        node(0, box, 2, k_strips);
        for (auto [at, word] : {std::pair{0x8009A4F8u, 0x0C026658u}, {0x80010D54u, 0x8CD1002Cu},
                                {0x80010E98u, 0x32881FFFu}})
            psx_write_word(at, word);
        psx_write_word(k_record + 8, k_level_object);
        psx_write_word(k_record + 0x2C, k_vertices);
        psx_write_word(k_record + 0x3C, 4);
        psx_write_word(k_level_object + 0x14, k_nodes);
        g_gp0.clear();
        psx_bus_set_devices(&k_gp0_recorder);
        vr_laser_reset();
        VrDiagnosticState& g = vr_state();
        g = VrDiagnosticState{};
        g.pair_active = true;
        g.laser_synthetic = true;
    }
    void TearDown() override {
        psx_bus_set_devices(nullptr);
        vr_set_eye_render_pose(0, nullptr);
        vr_state() = VrDiagnosticState{};
        vr_laser_reset();
        VrLaserRayTest::TearDown();
    }
    // The eye pass reaches the level routine.
    void capture(i32 ofx = 256, i32 ofy = 120) {
        CPUState c{};
        c.gpr[4] = k_nodes;
        c.gpr[18] = k_record;
        c.gpr[31] = 0x8009A500u;
        c.cop2_ctrl[0] = c.cop2_ctrl[2] = c.cop2_ctrl[4] = 0x1000u;
        c.cop2_ctrl[24] = static_cast<u32>(ofx * 65536);
        c.cop2_ctrl[25] = static_cast<u32>(ofy * 65536);
        c.cop2_ctrl[26] = 400;
        vr_laser_level_capture(&c);
    }
    static u32 dot_vertex(i32 x, i32 y) { return (static_cast<u32>(y) & 0x7FFu) << 16 | (static_cast<u32>(x) & 0x7FFu); }
};

TEST_F(VrLaserDrawTest, TheSyntheticRayDrawsTheLineAndDotWithoutACalibratedWeapon) {
    // From the camera point (120, 100, 240) straight ahead: the start projects to (456, 286.7),
    // the hit at z = 1000 to (304, 160); with offsets of -300 the start is negative on both axes.
    struct Case {
        i32 ofx, ofy;
        std::vector<u32> words;
    } cases[] = {
        {256, 120, {0x400000B0u, 287u << 16 | 456u, 160u << 16 | 304u, 0x280000B0u, dot_vertex(302, 158),
                    dot_vertex(306, 158), dot_vertex(302, 162), dot_vertex(306, 162)}},
        {-300, -300, {0x400000B0u, 0xFF7BFF9Cu, 0xFEFCFF04u, 0x280000B0u, 0x06FA0702u, 0x06FA0706u, 0x06FE0702u,
                      0x06FE0706u}},
    };
    for (const Case& c : cases) {
        vr_laser_eye_reset(0);
        capture(c.ofx, c.ofy);
        ASSERT_TRUE(vr_laser_inputs().level_valid);
        ASSERT_FALSE(vr_laser_inputs().weapon_valid);
        g_gp0.clear();
        vr_laser_draw();
        EXPECT_EQ(g_gp0, c.words) << c.ofx;
        const VrLaserResult& r = *vr_laser_result(0);
        EXPECT_EQ(r.valid, 1u);
        EXPECT_EQ(r.hit, 1u);
        EXPECT_EQ(r.surfaces, 1u);
        EXPECT_DOUBLE_EQ(r.distance, 760.0);
        EXPECT_DOUBLE_EQ(r.origin[0], 120.0);
    }
    EXPECT_EQ(vr_laser_hits(0), 2u);

    // The weapon's own ray needs the tracked weapon; without it nothing is drawn.
    vr_state().laser_synthetic = false;
    vr_state().laser_grip = true;
    g_gp0.clear();
    vr_laser_draw();
    EXPECT_TRUE(g_gp0.empty());
    EXPECT_EQ(vr_laser_hits(0) + vr_laser_misses(0), 2u);
}

TEST_F(VrLaserDrawTest, AHitFarOffScreenDrawsTheClippedLineWithoutTheDot) {
    // An eye turned 80 degrees about y, placed so the ray starts at eye (0, 0, 100): the hit lies
    // far right of the screen on the centre row.
    const double a = 80 * M_PI / 180, c = std::cos(a), s = std::sin(a);
    gte_render_pose pose{};
    pose.size = sizeof pose;
    pose.float_pose = 1;
    const double rotation[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) pose.camera[i][j] = rotation[i][j];
    const double start[3] = {120, 100, 240}, placed[3] = {0, 0, 100};
    for (int i = 0; i < 3; ++i)
        pose.camera_translation[i] = placed[i] - (rotation[i][0] * start[0] + rotation[i][1] * start[1] +
                                                  rotation[i][2] * start[2]);
    vr_set_eye_render_pose(0, &pose);
    capture();
    vr_laser_draw();
    EXPECT_EQ(g_gp0, (std::vector<u32>{0x400000B0u, 120u << 16 | 256u, 120u << 16 | 1023u}));
    EXPECT_EQ(vr_laser_result(0)->hit, 1u);
    EXPECT_EQ(vr_laser_hits(0), 1u);

    // Nothing to hit within the range: a miss at full range, drawn without the dot.
    vr_set_eye_render_pose(0, nullptr);
    vr_state().laser_range_m = 1;  // 716 units: short of the level
    g_gp0.clear();
    vr_laser_draw();
    ASSERT_EQ(g_gp0.size(), 3u);
    EXPECT_EQ(vr_laser_misses(0), 1u);
    EXPECT_DOUBLE_EQ(vr_laser_result(0)->distance, vr_state().units_per_meter);
}

TEST_F(VrLaserDrawTest, MalformedGeometryOrAMissingTriggerDrawsNothing) {
    capture();
    vr_state().laser_synthetic = false;  // no trigger held
    vr_laser_draw();
    EXPECT_TRUE(g_gp0.empty());
    vr_state().laser_synthetic = true;
    words(k_strips, {header(0, 1), 2, 3, 0x1234u});  // the list no longer ends after its triangles
    vr_laser_draw();
    EXPECT_TRUE(g_gp0.empty());
    EXPECT_EQ(vr_laser_result(0)->valid, 0u);
    EXPECT_EQ(vr_laser_hits(0) + vr_laser_misses(0), 0u) << "a stopped draw counts nothing";

    // A level whose record does not point back at its tree marks the geometry failed.
    words(k_strips, {header(0, 1), 2, 3, 0x1FFFu});
    psx_write_word(k_level_object + 0x14, k_nodes + 36);
    vr_laser_eye_reset(0);
    capture();
    EXPECT_TRUE(vr_laser_inputs().geometry_failed);
    vr_laser_draw();
    EXPECT_TRUE(g_gp0.empty());
}

TEST_F(VrLaserDrawTest, TheLaserCommandReadsTheEyeAndTheLevels) {
    capture();
    vr_laser_draw();
    char reply[1024];
    for (const char* arg : {"", "eye=0"}) {
        ASSERT_EQ(vr_laser_command(arg, reply, sizeof reply), 1) << arg;
        cJSON* j = cJSON_Parse(reply);
        ASSERT_NE(j, nullptr) << reply;
        EXPECT_EQ(cJSON_GetObjectItem(j, "valid")->valueint, 1);
        EXPECT_EQ(cJSON_GetObjectItem(j, "hit")->valueint, 1);
        EXPECT_EQ(cJSON_GetObjectItem(j, "levels")->valueint, 1);
        EXPECT_EQ(cJSON_GetObjectItem(j, "weapon_valid")->valueint, 0);
        EXPECT_DOUBLE_EQ(cJSON_GetObjectItem(j, "distance")->valuedouble, 760.0);
        EXPECT_DOUBLE_EQ(cJSON_GetArrayItem(cJSON_GetObjectItem(j, "direction"), 2)->valuedouble, 1.0);
        EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(j, "control")), 8);
        cJSON_Delete(j);
    }
    ASSERT_EQ(vr_laser_command("eye=1", reply, sizeof reply), 1);
    EXPECT_EQ(std::string(reply).rfind("{\"valid\":0,\"hit\":0,\"eye\":1,", 0), 0u) << reply;
    ASSERT_EQ(vr_laser_command("level=0", reply, sizeof reply), 1);
    EXPECT_EQ(std::string(reply), "{\"valid\":1,\"root\":" + std::to_string(k_nodes) + ",\"table\":" +
                                      std::to_string(k_vertices) + ",\"count\":4}");
    ASSERT_EQ(vr_laser_command("level=7", reply, sizeof reply), 1);
    EXPECT_EQ(std::string(reply).rfind("{\"valid\":0,", 0), 0u);
    for (const char* arg : {"level=8", "eye=2", "level=01", "level=", "eye=0 ", "status"})
        EXPECT_EQ(vr_laser_command(arg, reply, sizeof reply), 0) << arg;

    // The eye's next draw stops (the list no longer ends after its triangles): the eye reads cleared.
    words(k_strips, {header(0, 1), 2, 3, 0x1234u});
    vr_laser_eye_reset(0);
    capture();
    vr_laser_draw();
    ASSERT_EQ(vr_laser_command("eye=0", reply, sizeof reply), 1);
    EXPECT_EQ(std::string(reply).rfind("{\"valid\":0,\"hit\":0,\"eye\":0,", 0), 0u) << reply;
}

// ---- The laser in the stereo pair ----

using namespace interp_test;

constexpr u32 k_frame_render = 0x80053BB4u, k_wait = 0x8009D828u, k_level = 0x80099960u;
constexpr u32 k_level_call = 0x8009A4F0u;  // calls the level routine from 0x8009A4F8
constexpr u32 k_put_draw_env = 0x80018BB8u, k_draw_otag = 0x80018B48u, k_stop = 0x80108000u;
constexpr u32 k_ot = 0x80150000u;
constexpr u32 s2 = 18;
constexpr u32 ctc2(u32 rt, u32 rd) { return 0x48C00000u | (rt << 16) | (rd << 11); }
const char* const k_pair_vars[] = {"OSRV_VR_STEREO_PROOF", "PSX_STEREO_SHED", "OSRV_VR_EYE_GUEST_SUBMIT",
                                   "OSRV_VR_LASER_SYNTHETIC", "OSRV_VR_OPENXR", "RECOMPLAUNCHER", "OSRV_VR_EYE_OFFSET"};

// A game whose frame render sets an identity camera and calls the level routine the way the
// level draw does (from 0x8009A4F8, with the tree in a0 and its record in s2), under the real
// plugin host and render passes; each eye submits through the game's DrawOTag.
class VrLaserPairTest : public VrLaserDrawTest {
protected:
    void SetUp() override {
        VrLaserDrawTest::SetUp();
        vr_state() = VrDiagnosticState{};
        for (const char* v : k_pair_vars) ::unsetenv(v);
        ::setenv("OSRV_VR_STEREO_PROOF", "1", 1);
        ::setenv("PSX_STEREO_SHED", "0", 1);
        ::setenv("OSRV_VR_EYE_GUEST_SUBMIT", "1", 1);
        ::setenv("OSRV_VR_LASER_SYNTHETIC", "1", 1);
        psx_env_reset_for_tests();
        render_pass_set_renderer(&k_render_pass_quiet_renderer);
        render_pass_reset_session();
        RenderPassRequest r{16, 0, 0, 0, 8, 8};  // the first pass makes the checkpoint's copies
        render_transaction(&cpu, &r, [](CPUState*, void*, u32) { return 1; }, nullptr, 0);
        render_pass_reset_session();
        std::vector<u32> render = {addiu(sp, sp, -16), sw(ra, 0, sp), sw(s2, 4, sp), addiu(t0, zero, 0x1000),
                                   ctc2(t0, 0), ctc2(zero, 1), ctc2(t0, 2), ctc2(zero, 3), ctc2(t0, 4),
                                   ctc2(zero, 5), ctc2(zero, 6), ctc2(zero, 7), lui(t0, 256), ctc2(t0, 24),
                                   lui(t0, 120), ctc2(t0, 25), addiu(t0, zero, 400), ctc2(t0, 26),
                                   lui(a0, k_nodes >> 16), ori(a0, a0, k_nodes & 0xFFFF), lui(s2, k_record >> 16),
                                   ori(s2, s2, k_record & 0xFFFF), jal(k_level_call), nop, jal(k_wait), nop,
                                   lw(s2, 4, sp), lw(ra, 0, sp), nop, jr(ra), addiu(sp, sp, 16)};
        place(k_frame_render, render, 0xF0);
        place(k_level_call, {addiu(sp, sp, -8), sw(ra, 0, sp), jal(k_level), nop, lw(ra, 0, sp), nop, jr(ra),
                             addiu(sp, sp, 8)},
              32);
        for (u32 at : {k_level, k_wait, k_put_draw_env, k_draw_otag})
            place(at, {jr(ra), nop}, osrv_vr_engine_map_find(role_at(at))->digest_bytes);
        psx_write_word(0x800A9350u, k_ot);
        psx_write_word(0x800A933Cu, 0);
        psx_write_word(k_ot + 2044, 0x00FFFFFFu);  // an empty table
        scope_ = std::make_unique<plugin_test::PluginHostScope>();
        testing::internal::CaptureStdout();
        psx_register_osrv_vr_diagnostic_plugin();
        plugin_test::PluginHostScope::commit({plugin_test::plan_plugin(k_vr_diagnostic_plugin_id)});
        mod_runtime_activate_plugins();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(mod_runtime_activation_error(), nullptr);
        std::vector<OsrvDigestRow> rows;
        for (u32 id : {3u, 4u, 12u, 14u, 16u}) {
            const EngineMapBinding* b = osrv_vr_engine_map_find(id);
            rows.push_back({b->role, b->function, b->digest_bytes, guest_range_fnv1a(b->function, b->digest_bytes)});
        }
        osrv_digests_set(rows);
    }
    void TearDown() override {
        scope_.reset();
        osrv_digests_clear();
        render_pass_set_renderer(nullptr);
        render_pass_reset_session();
        for (const char* v : k_pair_vars) ::unsetenv(v);
        psx_env_reset_for_tests();
        VrLaserDrawTest::TearDown();
    }
    static u32 role_at(u32 function) {
        for (u32 i = 0; i < osrv_vr_engine_map_count(); ++i)
            if (osrv_vr_engine_map_at(i)->function == function) return i;
        return 0;
    }
    void place(u32 address, std::vector<u32> code, u32 bytes) {
        code.resize(bytes / 4, nop);
        for (u32 i = 0; i < code.size(); ++i) psx_write_word(address + 4 * i, code[i]);
        dirty_ram_mark_executable_range(address & 0x1FFFFFu, bytes);
    }
    void frame() {
        testing::internal::CaptureStdout();
        cpu.gpr[sp] = 0x801FFF00u;
        cpu.gpr[ra] = k_stop;
        run(k_frame_render, k_stop);
        testing::internal::GetCapturedStdout();
    }
    std::unique_ptr<plugin_test::PluginHostScope> scope_;
};

TEST_F(VrLaserPairTest, EachEyeOfThePairDrawsTheLaserAfterItsSubmission) {
    frame();
    ASSERT_EQ(vr_state().attempts, 1u);
    for (u32 eye = 0; eye < 2; ++eye) {
        EXPECT_EQ(vr_laser_hits(eye), 1u) << eye;
        const VrLaserResult& r = *vr_laser_result(eye);
        EXPECT_EQ(r.hit, 1u) << eye;
        EXPECT_DOUBLE_EQ(r.distance, 760.0) << eye;
    }
    EXPECT_EQ(vr_laser_inputs().level_count, 1u) << "the level routine's tree, once per eye";
    u32 lines = 0;
    for (u32 w : g_gp0) lines += w == 0x400000B0u;
    EXPECT_EQ(lines, 2u);

    // Outside a pair the level routine leaves the laser alone, and the laser off draws nothing.
    vr_state().laser = false;
    frame();
    EXPECT_EQ(vr_state().attempts, 2u);
    EXPECT_EQ(vr_laser_hits(0), 1u);
    EXPECT_FALSE(vr_laser_result(0)->valid);
}

}  // namespace
}  // namespace vr_laser_tests
