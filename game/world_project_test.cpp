// One eye over a level mesh: the eye from a render pose, the triangles it selects, their clipped
// projections and the screen triangles drawn from them.

#include "game/world_project.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "runtime/gte/gte.h"

namespace {

// A host-built mesh: one triangle per three vertices, in order.
class Mesh {
public:
    // Corners left over after the last full three become vertices without a triangle. The bound is
    // written i + 2 < size because size - 2 would wrap for an empty list.
    explicit Mesh(const std::vector<std::array<i16, 3>>& corners) {
        for (const auto& c : corners) vertices_.push_back({c[0], c[1], c[2], 0});
        for (u32 i = 0; i + 2 < corners.size(); i += 3) {
            WorldTriangle t{};
            t.v[0] = i, t.v[1] = i + 1, t.v[2] = i + 2;
            triangles_.push_back(t);
        }
        // The pointers are taken only once both vectors are full, since a later push_back could
        // move their storage.
        mesh_.vertex_count = static_cast<u32>(vertices_.size());
        mesh_.vertices = vertices_.data();
        mesh_.triangle_count = mesh_.triangle_capacity = static_cast<u32>(triangles_.size());
        mesh_.triangles = triangles_.data();
    }
    const WorldMesh* get() const { return &mesh_; }

private:
    std::vector<WorldVertex> vertices_;
    std::vector<WorldTriangle> triangles_;
    WorldMesh mesh_{};
};

// Identity rotation and no translation make view space equal mesh space, so expected values can be
// worked out by hand: screen x is 100 * x / z + 160 and screen y is 100 * y / z + 120.
WorldEye eye(double far = 0) {
    WorldEye e{};
    e.rotation[0] = e.rotation[4] = e.rotation[8] = 1;
    e.focal_x = e.focal_y = 100;
    e.centre_x = 160;
    e.centre_y = 120;
    e.width = 320;
    e.height = 240;
    e.far_depth = far;
    return e;
}

TEST(WorldEyeFromView, FocalCentreAndPoseFromTheRenderPose) {
    gte_render_pose pose{};
    pose.size = sizeof pose;
    // The pose's rotation is fixed point with 4096 as 1.0, so the 2048 below is expected back as
    // 0.5.
    pose.rotation[0] = pose.rotation[4] = pose.rotation[8] = 4096;
    pose.rotation[1] = 2048;
    pose.translation[0] = -23;
    pose.translation[2] = 700;
    WorldEye e{};
    e.far_depth = 55;
    ASSERT_EQ(osrv_world_eye_from_view(&pose, 160, 120, 320, 240, &e), 1);
    EXPECT_EQ(e.focal_x, 400.0) << "no projection flag";
    EXPECT_EQ(e.focal_y, 400.0);
    EXPECT_EQ(e.centre_x, 160.0);
    EXPECT_EQ(e.rotation[1], 0.5);
    EXPECT_EQ(e.rotation[8], 1.0);
    EXPECT_EQ(e.translation[0], -23.0);
    EXPECT_EQ(e.translation[2], 700.0);
    EXPECT_EQ(e.width, 320);
    EXPECT_EQ(e.far_depth, 55.0) << "left as it was";

    pose.projection = 1;
    // Scales and offsets carry 16 fraction bits: 256 << 16 reads back as 256.0. The offsets add to
    // the centre passed in, so 160 - 8 gives 152 and 120 + 0.5 gives 120.5.
    pose.projection_scale_x = 256 << 16;
    pose.projection_scale_y = 120 << 16;
    pose.projection_offset_x = -(8 << 16);
    pose.projection_offset_y = 1 << 15;
    // pose.rotation[1] still holds 2048 from the first half, so a rotation[1] of 0 below can only
    // come from the camera matrix.
    pose.float_pose = 1;
    pose.camera[0][0] = pose.camera[1][1] = pose.camera[2][2] = 1;
    pose.camera[0][2] = 0.25;
    pose.camera_translation[1] = 1.5;
    ASSERT_EQ(osrv_world_eye_from_view(&pose, 160, 120, 320, 240, &e), 1);
    EXPECT_EQ(e.focal_x, 256.0);
    EXPECT_EQ(e.focal_y, 120.0);
    EXPECT_EQ(e.centre_x, 152.0);
    EXPECT_EQ(e.centre_y, 120.5);
    EXPECT_EQ(e.rotation[2], 0.25);
    EXPECT_EQ(e.rotation[1], 0.0) << "the floating pose replaces the fixed one";
    EXPECT_EQ(e.translation[1], 1.5);

    // Snapshot of the last good result. The five refused calls that follow all target the same
    // eye, and one comparison at the end covers them together.
    const WorldEye before = e;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(osrv_world_eye_from_view(&pose, 160, 120, 0, 240, &e), 0);
    EXPECT_EQ(osrv_world_eye_from_view(&pose, nan, 120, 320, 240, &e), 0);
    EXPECT_EQ(osrv_world_eye_from_view(nullptr, 160, 120, 320, 240, &e), 0);
    pose.camera[1][0] = nan;
    EXPECT_EQ(osrv_world_eye_from_view(&pose, 160, 120, 320, 240, &e), 0);
    // Put back to a finite value so that the zero scale is the only reason left for the next
    // refusal.
    pose.camera[1][0] = 0;
    pose.projection_scale_y = 0;
    EXPECT_EQ(osrv_world_eye_from_view(&pose, 160, 120, 320, 240, &e), 0) << "focal y 0";
    EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0) << "a refusal leaves the eye";
}

TEST(WorldSelect, BoxTestFarDepthAndCapacity) {
    const Mesh mesh({
        {0, 0, 200}, {10, 0, 200}, {0, 10, 200},           // in front, beyond depth 100
        {0, 0, -500}, {10, 0, -500}, {0, 10, -500},        // behind the eye
        {0, 0, 50}, {10, 0, 200}, {0, 10, 200},            // one vertex nearer than 100
        {32761, 0, 200}, {32767, 0, 200}, {32761, 10, 200}, // too far out for the box test to tell
    });
    u32 out[8] = {};
    WorldSelectStats stats{};
    // A far depth of 0 sets no limit here: the triangles at depth 200 are kept, while 100 drops
    // them further down.
    WorldEye e = eye(0);
    ASSERT_EQ(osrv_world_select_eye(mesh.get(), &e, out, 8, &stats), 0u);
    EXPECT_EQ(stats.tested, 4u);
    EXPECT_EQ(stats.selected, 3u);
    EXPECT_EQ(stats.rejected, 1u);
    // The last triangle projects to about x = 100 * 32761 / 200 + 160 = 16540, far off a 320 wide
    // screen, yet it counts as both selected and uncertain.
    EXPECT_EQ(stats.uncertain, 1u) << "kept although the box test could not decide";
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 2u);
    EXPECT_EQ(out[2], 3u);

    e.far_depth = 100;
    ASSERT_EQ(osrv_world_select_eye(mesh.get(), &e, out, 8, &stats), 0u);
    EXPECT_EQ(stats.selected, 1u) << "only the triangle with a vertex within depth 100";
    EXPECT_EQ(out[0], 2u);
    EXPECT_EQ(stats.rejected, 3u);

    e.far_depth = 0;
    ASSERT_EQ(osrv_world_select_eye(mesh.get(), &e, nullptr, 0, &stats), 12u);
    EXPECT_EQ(stats.tested, 1u) << "stops at the first kept triangle";
    EXPECT_EQ(stats.selected, 0u);
    // Triangle 0 takes the only slot, triangle 1 is rejected without needing one, and triangle 2
    // finds no room. That makes three tested and one selected.
    ASSERT_EQ(osrv_world_select_eye(mesh.get(), &e, out, 1, &stats), 12u);
    EXPECT_EQ(stats.selected, 1u);
    EXPECT_EQ(stats.tested, 3u);
}

TEST(WorldSelect, RefusesBadArguments) {
    const Mesh mesh({{0, 0, 200}, {10, 0, 200}, {0, 10, 200}});
    const Mesh empty({});
    u32 out[2];
    WorldSelectStats stats{};
    WorldEye e = eye(-1);
    EXPECT_EQ(osrv_world_select_eye(mesh.get(), &e, out, 2, &stats), 1u) << "a negative far depth";
    // The eye is rebuilt before each new fault, so every refusal has a single cause.
    e = eye();
    e.focal_y = 0;
    EXPECT_EQ(osrv_world_select_eye(mesh.get(), &e, out, 2, &stats), 1u);
    e = eye();
    e.rotation[3] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(osrv_world_select_eye(mesh.get(), &e, out, 2, &stats), 1u);
    e = eye();
    EXPECT_EQ(osrv_world_select_eye(mesh.get(), &e, out, 2, nullptr), 1u);
    EXPECT_EQ(osrv_world_select_eye(mesh.get(), &e, nullptr, 2, &stats), 1u);
    // An empty mesh succeeds with no output buffer as long as the capacity is 0 too. A null buffer
    // with a capacity of 1 is refused even though nothing would be written.
    EXPECT_EQ(osrv_world_select_eye(empty.get(), &e, nullptr, 0, &stats), 0u);
    EXPECT_EQ(osrv_world_select_eye(empty.get(), &e, nullptr, 1, &stats), 1u);
}

TEST(WorldProject, ClipsAgainstTheNearPlane) {
    const Mesh mesh({
        {0, 0, 10}, {10, 0, 10}, {0, 10, 10},    // in front
        {0, 0, 10}, {10, 0, 10}, {0, 10, -10},   // R behind: four vertices
        {0, 0, 10}, {10, 0, -10}, {0, 10, -10},  // Q and R behind: three
        {0, 0, 1}, {10, 0, 1}, {0, 10, 1},       // on the plane: culled
    });
    const WorldEye e = eye();
    WorldPolygon out[4];
    WorldProjectStats stats{};
    ASSERT_EQ(osrv_world_project_eye(mesh.get(), &e, 1.0, out, 4, &stats), 0u);
    // The four processed triangles split into one culled and three written; the two clipped ones
    // are among the written.
    EXPECT_EQ(stats.processed, 4u);
    EXPECT_EQ(stats.culled, 1u);
    EXPECT_EQ(stats.clipped, 2u);
    EXPECT_EQ(stats.written, 3u);

    EXPECT_EQ(out[0].vertex_count, 3);
    // Exact comparison works because 10 * 100 / 10 + 160 = 260 has no rounding.
    EXPECT_EQ(out[0].v[1].screen_x, 10 * 100 / 10.0 + 160);
    EXPECT_EQ(out[0].v[2].screen_y, 10 * 100 / 10.0 + 120);
    EXPECT_EQ(out[0].v[3].z, 0.0) << "unused vertices stay 0";

    const WorldPolygon& four = out[1];
    EXPECT_EQ(four.triangle, 1u);
    ASSERT_EQ(four.vertex_count, 4);
    // Q, the cut of Q-R, the cut of R-P, P.
    const double want[4][3] = {{10, 0, 10}, {5.5, 4.5, 1}, {0, 4.5, 1}, {0, 0, 10}};
    // x and y get a tolerance because the cut fractions, 9 / 20 on Q-R and 11 / 20 on R-P, are not
    // exact in binary. z is compared exactly, since a cut stores the near value itself and the
    // other vertices are untouched.
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(four.v[k].x, want[k][0], 1e-12) << k;
        EXPECT_NEAR(four.v[k].y, want[k][1], 1e-12) << k;
        EXPECT_EQ(four.v[k].z, want[k][2]) << k;
    }
    // At z = 1 the division changes nothing, so the cut lands at 550 + 160 = 710.
    EXPECT_NEAR(four.v[1].screen_x, 5.5 * 100 + 160, 1e-9);

    const WorldPolygon& three = out[2];
    EXPECT_EQ(three.triangle, 2u);
    ASSERT_EQ(three.vertex_count, 3);
    EXPECT_NEAR(three.v[0].x, 4.5, 1e-12);  // the cut of P-Q
    EXPECT_NEAR(three.v[1].y, 4.5, 1e-12);  // the cut of R-P
    EXPECT_EQ(three.v[2].z, 10.0);          // P

    ASSERT_EQ(osrv_world_project_eye(mesh.get(), &e, 1.0, out, 0, &stats), 12u);
    EXPECT_EQ(stats.written, 0u);
    EXPECT_EQ(osrv_world_project_eye(mesh.get(), &e, 1.0, nullptr, 1, &stats), 1u) << "no output";
    // The first triangle fills the single slot. The second is counted as processed before the full
    // buffer is noticed, hence 2 processed and 1 written.
    ASSERT_EQ(osrv_world_project_eye(mesh.get(), &e, 1.0, out + 0, 1, &stats), 12u);
    EXPECT_EQ(stats.written, 1u);
    EXPECT_EQ(stats.processed, 2u);
    EXPECT_EQ(osrv_world_project_eye(mesh.get(), &e, 0.0, out, 4, &stats), 1u) << "near 0";
    EXPECT_EQ(osrv_world_project_eye(mesh.get(), &e, std::nan(""), out, 4, &stats), 1u);
}

// Corners run around the outline, so the fans are (0, 1, 2) and (0, 2, 3). The draw list reads
// only the index, the vertex count and the screen values, so x and y can stay 0.
WorldPolygon square(u32 index) {
    WorldPolygon p{};
    p.triangle = index;
    p.vertex_count = 4;
    const double corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (int k = 0; k < 4; ++k) {
        p.v[k].z = 5;
        p.v[k].screen_x = corners[k][0];
        p.v[k].screen_y = corners[k][1];
    }
    return p;
}

TEST(WorldDrawlist, FansWithNonFiniteScreenValuesRejected) {
    WorldPolygon polygons[4] = {square(0), square(1), square(2), square(3)};
    polygons[1].v[0].screen_x = std::nan("");                           // both fans
    polygons[2].v[3].screen_y = std::numeric_limits<double>::infinity();  // the second fan
    // Neither 3 nor 4 vertices, so the whole polygon is one rejection and is not counted as
    // accepted.
    polygons[3].vertex_count = 5;
    WorldDraw out[8];
    WorldDrawStats stats{};
    ASSERT_EQ(osrv_world_drawlist(polygons, 4, out, 8, &stats), 0u);
    // Squares 0, 1 and 2 are accepted. They write 2, 0 and 1 triangles; the rejections are two
    // fans of square 1, one of square 2 and the whole of square 3, 4 in total.
    EXPECT_EQ(stats.accepted, 3u);
    EXPECT_EQ(stats.written, 3u);
    EXPECT_EQ(stats.rejected, 4u);
    EXPECT_EQ(out[0].triangle, 0u);
    EXPECT_EQ(out[0].screen[2][0], 10.0);
    EXPECT_EQ(out[1].screen[1][0], 10.0);  // (0, 2, 3)
    EXPECT_EQ(out[1].screen[2][0], 0.0);
    EXPECT_EQ(out[1].screen[2][1], 10.0);
    // Square 1 wrote nothing, so the third entry is already the first fan of square 2.
    EXPECT_EQ(out[2].triangle, 2u);

    // One square needs two slots: its first fan is written and stays, and the second returns 12.
    ASSERT_EQ(osrv_world_drawlist(polygons, 1, out, 1, &stats), 12u);
    EXPECT_EQ(stats.written, 1u);
    EXPECT_EQ(osrv_world_drawlist(nullptr, 1, out, 1, &stats), 1u);
    EXPECT_EQ(osrv_world_drawlist(polygons, 1, nullptr, 1, &stats), 1u);
    // Null pointers are accepted on both sides when the matching count and capacity are 0.
    EXPECT_EQ(osrv_world_drawlist(nullptr, 0, nullptr, 0, &stats), 0u);
}

}  // namespace
