// The VR math: eye views, tracked transforms, the bounded inverse, box visibility and ray hits,
// with the refusals that keep values the guest's fixed-point types cannot hold out of the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/gte/gte.h"
#include "runtime/xr/vr_geometry_math.h"
#include "runtime/xr/vr_pose_math.h"

namespace {

// Quaternions are x, y, z, w, so the identity has its 1 last.
constexpr double k_id_q[4] = {0, 0, 0, 1};
constexpr double k_zero[3] = {0, 0, 0};
// A quarter of pi, whose tangent is 1: a view from -k_45 to k_45 spans exactly 2 units of tangent,
// which keeps the expected scales whole.
constexpr double k_45 = 0.7853981633974483;
// Serves both as a bad input and, in the inverse's limits, as a valid "no maximum".
constexpr double k_inf = std::numeric_limits<double>::infinity();
constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();

// One row of inputs for vr_pose_to_view. fov holds left, right, up and down angles in radians,
// units is guest units per metre, and expect is the return value. The origin's position isn't in
// the row because every case uses zero.
struct ViewCase {
    const char* what;
    double eye_q[4];
    double eye_p[3];
    double origin_q[4];
    double fov[4];
    double units;
    int width, height;
    int expect;
};

// A sentinel pose: a refusal must leave it as it was.
gte_render_pose sentinel() {
    gte_render_pose p;
    // Every byte is set, not just chosen fields, because the refusal check compares the whole
    // object with memcmp.
    std::memset(&p, 0x5A, sizeof p);
    return p;
}

// The first row is accepted and each refused row departs from it in what its name says, so a
// failure points at one check. Quaternions of 0.7 have squared length 0.49; 70 m at 1000 units is
// 70,000, past 65,536. In the last row the tangents are about 48.1 and 49.3, so 1024 pixels cover
// a gap of only 1.2 and the view's centre lies some 42,000 pixels off the axis.
TEST(VrPoseMath, ViewChecksRefuseAndLeaveTheOutputUntouched) {
    const ViewCase cases[] = {
        {"identity", {0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0, 1}, {-k_45, k_45, k_45, -k_45}, 1000, 512, 240, 1},
        {"eye quaternion 0.49", {0.7, 0, 0, 0}, {0, 0, 0}, {0, 0, 0, 1}, {-k_45, k_45, k_45, -k_45}, 1000, 512, 240, 0},
        {"origin quaternion 0.49", {0, 0, 0, 1}, {0, 0, 0}, {0, 0.7, 0, 0}, {-k_45, k_45, k_45, -k_45}, 1000, 512, 240, 0},
        {"NaN quaternion", {k_nan, 0, 0, 1}, {0, 0, 0}, {0, 0, 0, 1}, {-k_45, k_45, k_45, -k_45}, 1000, 512, 240, 0},
        {"units 0.5", {0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0, 1}, {-k_45, k_45, k_45, -k_45}, 0.5, 512, 240, 0},
        {"units 65537", {0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0, 1}, {-k_45, k_45, k_45, -k_45}, 65537, 512, 240, 0},
        {"height 513", {0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0, 1}, {-k_45, k_45, k_45, -k_45}, 1000, 512, 513, 0},
        {"width 1025", {0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0, 1}, {-k_45, k_45, k_45, -k_45}, 1000, 1025, 240, 0},
        {"width 0", {0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0, 1}, {-k_45, k_45, k_45, -k_45}, 1000, 0, 240, 0},
        {"infinite position", {0, 0, 0, 1}, {k_inf, 0, 0}, {0, 0, 0, 1}, {-k_45, k_45, k_45, -k_45}, 1000, 512, 240, 0},
        {"fov 1.56 refused", {0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0, 1}, {-1.56, k_45, k_45, -k_45}, 1000, 512, 240, 0},
        {"fov 1.559 accepted", {0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0, 1}, {-1.559, k_45, k_45, -k_45}, 1000, 512, 240, 1},
        {"tangent gap 0.05", {0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0, 1}, {0, std::atan(0.05), k_45, -k_45}, 1000, 512, 240, 0},
        {"vertical tangent gap 0.05", {0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0, 1}, {-k_45, k_45, std::atan(0.05), 0}, 1000, 512, 240, 0},
        {"translation past 65536", {0, 0, 0, 1}, {70, 0, 0}, {0, 0, 0, 1}, {-k_45, k_45, k_45, -k_45}, 1000, 512, 240, 0},
        {"offset past 32767", {0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0, 1}, {1.55, 1.5505, k_45, -k_45}, 1000, 1024, 240, 0},
    };
    for (const ViewCase& c : cases) {
        gte_render_pose out = sentinel();
        const gte_render_pose before = out;
        const int got = vr_pose_to_view(c.eye_q, c.eye_p, c.origin_q, k_zero, c.fov, c.units, c.width, c.height, &out);
        EXPECT_EQ(got, c.expect) << c.what;
        if (!c.expect) {
            EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0) << c.what;
        }
    }
    // The same inputs as the accepted first row, so the null output alone must cause the refusal.
    const double fov[4] = {-k_45, k_45, k_45, -k_45};
    EXPECT_EQ(vr_pose_to_view(k_id_q, k_zero, k_id_q, k_zero, fov, 1000, 512, 240, nullptr), 0);
}

TEST(VrPoseMath, IdentityViewAndSymmetricProjection) {
    const double fov[4] = {-k_45, k_45, k_45, -k_45};
    gte_render_pose v{};
    ASSERT_EQ(vr_pose_to_view(k_id_q, k_zero, k_id_q, k_zero, fov, 1000, 512, 240, &v), 1);
    // Rotation entries are fixed point with 4096 standing for 1.0.
    const i32 identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(v.rotation[i], identity[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v.translation[i], 0) << i;
    EXPECT_EQ(v.size, 176u);
    EXPECT_EQ(v.projection, 1u);
    EXPECT_EQ(v.projection_h_divisor, 0u);
    EXPECT_EQ(v.float_pose, 1u);
    // The scales carry 16 fraction bits: 512 pixels over 2 units of tangent is 256, and 256 *
    // 65536 = 16777216. The height gives 240 / 2 = 120 in the same way.
    EXPECT_EQ(v.projection_scale_x, 16777216);  // 256 px per unit of tangent
    EXPECT_EQ(v.projection_scale_y, 120 * 65536);
    EXPECT_EQ(v.projection_offset_x, 0);
    EXPECT_EQ(v.projection_offset_y, 0);
}

// 0.032 m at 716.418 units per metre is 22.925 units, and the sign turns because the world shifts
// opposite to the eye.
TEST(VrPoseMath, EyeRightOfTheOriginMovesTheWorldLeft) {
    const double fov[4] = {-k_45, k_45, k_45, -k_45};
    const double eye_p[3] = {0.032, 0, 0};
    gte_render_pose v{};
    ASSERT_EQ(vr_pose_to_view(k_id_q, eye_p, k_id_q, k_zero, fov, 716.4179104477612, 512, 240, &v), 1);
    // The integer translation is rounded to the nearest unit, while camera_translation keeps the
    // fraction; both are checked so that neither path can drift from the other.
    EXPECT_EQ(v.translation[0], -23);
    EXPECT_NEAR(v.camera_translation[0], -22.9253731, 1e-6);
    EXPECT_EQ(v.translation[1], 0);
    EXPECT_EQ(v.translation[2], 0);
}

TEST(VrPoseMath, HeadTurnAndLiftInGameAxes) {
    // 90 degrees about y (left turn) and 0.1 m up: the game's y is down and z forward.
    const double s = std::sqrt(0.5);
    // A turn by angle a about y is (0, sin(a/2), 0, cos(a/2)); for 90 degrees both terms are the
    // square root of 0.5.
    const double eye_q[4] = {0, s, 0, s};
    const double eye_p[3] = {0, 0.1, 0};
    const double fov[4] = {-k_45, k_45, k_45, -k_45};
    gte_render_pose v{};
    ASSERT_EQ(vr_pose_to_view(eye_q, eye_p, k_id_q, k_zero, fov, 1000, 256, 240, &v), 1);
    EXPECT_EQ(v.translation[1], 100);  // the world moves down in a view lifted up
    // A turn about y leaves the y axis at 1.0, makes the x diagonal cos 90 = 0 and puts the sine
    // in entries 2 and 6 with opposite signs.
    EXPECT_EQ(v.rotation[4], 4096);
    EXPECT_EQ(v.rotation[0], 0);
    EXPECT_EQ(std::abs(v.rotation[2]), 4096);
    EXPECT_EQ(v.rotation[2], -v.rotation[6]);
}

// The offset from the origin is (0, -0.5, -2) m. Scaled by 100 and with y and z negated for the
// game's axes, it becomes (0, 50, 200).
TEST(VrPoseMath, TransformRelativeToTheOrigin) {
    const double p[3] = {0.5, 1.0, -2.0};
    const double origin_p[3] = {0.5, 1.5, 0.0};
    double rot[9], t[3];
    ASSERT_EQ(vr_pose_to_transform(k_id_q, p, k_id_q, origin_p, 100, rot, t), 1);
    EXPECT_DOUBLE_EQ(t[0], 0.0);
    EXPECT_DOUBLE_EQ(t[1], 50.0);   // below the head: +y in game axes
    EXPECT_DOUBLE_EQ(t[2], 200.0);  // in front: +z
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(rot[i], i % 4 == 0 ? 1.0 : 0.0) << i;

    // The sevens are sentinels shared by the three refusals that follow, so a write by any of them
    // to the first entries shows in the checks at the end.
    double rot2[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7}, t2[3] = {7, 7, 7};
    const double short_q[4] = {0.7, 0, 0, 0};  // squared length 0.49
    EXPECT_EQ(vr_pose_to_transform(short_q, p, k_id_q, origin_p, 100, rot2, t2), 0);
    // 700 m at 100 units per metre is 70,000 units, the same distance that the view test refuses.
    const double far[3] = {700, 0, 0};
    EXPECT_EQ(vr_pose_to_transform(k_id_q, far, k_id_q, k_zero, 100, rot2, t2), 0);
    EXPECT_EQ(vr_pose_to_transform(k_id_q, p, k_id_q, origin_p, 0.5, rot2, t2), 0);
    EXPECT_EQ(rot2[0], 7.0);
    EXPECT_EQ(t2[0], 7.0);
}

TEST(VrGeometryMath, BoundedInverse) {
    const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Smallest determinant 0.01, no largest one, and no entry of the inverse beyond 64 in size.
    const double limits[3] = {0.01, k_inf, 64};
    double out[9];
    ASSERT_EQ(psx_vr_inverse3x3(id, limits, out), 1);
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(out[i], id[i]);

    // The determinant is 2 * (4 * 1 - 1 * 1) = 6. Multiplying m by the result must give the
    // identity, which checks the inverse without a second table of expected entries.
    const double m[9] = {2, 0, 0, 0, 4, 1, 0, 1, 1};  // det 6
    ASSERT_EQ(psx_vr_inverse3x3(m, limits, out), 1);
    double prod[9] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) prod[r * 3 + c] += m[r * 3 + k] * out[k * 3 + c];
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(prod[i], id[i], 1e-12);

    // Rows for each kind of refusal. A determinant of 10 * 10 * 10 = 1000 exceeds 100 although the
    // inverse's entries would be only 0.1. In the entry case the determinant is 0.01 * 10 * 10 =
    // 1, well inside its range, yet 1 / 0.01 = 100 exceeds 64.
    struct Refusal {
        const char* what;
        double m[9];
        double limits[3];
    } refusals[] = {
        {"determinant 0.005", {0.005, 0, 0, 0, 1, 0, 0, 0, 1}, {0.01, k_inf, 64}},
        {"determinant above the maximum", {10, 0, 0, 0, 10, 0, 0, 0, 10}, {0.01, 100, 64}},
        {"inverse entry above 64", {0.01, 0, 0, 0, 10, 0, 0, 0, 10}, {0.01, k_inf, 64}},
        {"NaN entry", {k_nan, 0, 0, 0, 1, 0, 0, 0, 1}, {0.01, k_inf, 64}},
        {"negative minimum", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {-1, k_inf, 64}},
        {"NaN maximum", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.01, k_nan, 64}},
        {"zero entry limit", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.01, k_inf, 0}},
    };
    for (const Refusal& r : refusals) {
        double o[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
        EXPECT_EQ(psx_vr_inverse3x3(r.m, r.limits, o), 0) << r.what;
        EXPECT_EQ(o[0], 9.0) << r.what;
    }
}

// The first transform is the identity, so t2 alone places the box. With focal 160 and centre 160
// on a 320-pixel image, the left edge runs along x = -z, before the small margin.
TEST(VrGeometryMath, BoxAgainstTheFrustum) {
    const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double zero[3] = {0, 0, 0};
    const double ahead[3] = {0, 0, 1000};
    const double nan3[3] = {k_nan, 0, 0};
    const double far_ahead[3] = {0, 0, 40000};
    // At z near 1000 the left edge is near x = -1000: a box from -1100 to -900 has corners on both
    // sides and is visible, one ending at -2500 is not. The last row needs the far translation
    // because an i16 corner can't pass 65530 alone: 32767 + 40000 = 72767.
    struct Case {
        const char* what;
        i16 box[6];
        const double* t2;
        int width;
        double focal;
        int expect;
    } cases[] = {
        {"in front, centred", {-10, -10, -10, 10, 10, 10}, ahead, 320, 160, 1},
        {"entirely behind", {-10, -10, -200, 10, 10, -50}, zero, 320, 160, 0},
        {"straddling the left edge", {-1100, -10, -10, -900, 10, 10}, ahead, 320, 160, 1},
        {"wholly left of the image", {-3000, -10, -10, -2500, 10, 10}, ahead, 320, 160, 0},
        {"min above max", {10, -10, -10, -10, 10, 10}, ahead, 320, 160, -1},
        {"no width", {-10, -10, -10, 10, 10, 10}, ahead, 0, 160, -1},
        {"focal 0", {-10, -10, -10, 10, 10, 10}, ahead, 320, 0, -1},
        {"not finite", {-10, -10, -10, 10, 10, 10}, nan3, 320, 160, -1},
        {"corner past 65530", {-10, -10, 32000, 10, 10, 32767}, far_ahead, 320, 160, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(psx_vr_box_visible(c.box, id, zero, id, c.t2, c.focal, c.focal, 160, 120, c.width, 240), c.expect)
            << c.what;
    const i16 box[6] = {-10, -10, -10, 10, 10, 10};
    EXPECT_EQ(psx_vr_box_visible(box, nullptr, zero, id, ahead, 160, 160, 160, 120, 320, 240), -1);
}

TEST(VrGeometryMath, RayAgainstABox) {
    const i16 box[6] = {-10, -10, -10, 10, 10, 10};
    // From z = -50 the ray enters at -10 after 40 units, so a t_max of 30 is too short. From
    // inside, the slab gives -10..10 and the entry is clamped to t_min, 0. Pointing away gives
    // -60..-40, which ends before t_min.
    struct Case {
        const char* what;
        double o[3], d[3];
        double t_min, t_max;
        int expect;
        double t;
    } cases[] = {
        {"straight through", {0, 0, -50}, {0, 0, 1}, 0, 1000, 1, 40},
        {"from inside", {0, 0, 0}, {0, 0, 1}, 0, 1000, 1, 0},
        {"parallel, outside its slab", {20, 0, -50}, {0, 0, 1}, 0, 1000, 0, 0},
        {"parallel, inside its slab", {5, 5, -50}, {0, 0, 1}, 0, 1000, 1, 40},
        {"pointing away", {0, 0, -50}, {0, 0, -1}, 0, 1000, 0, 0},
        {"too short", {0, 0, -50}, {0, 0, 1}, 0, 30, 0, 0},
        {"t_min above t_max", {0, 0, -50}, {0, 0, 1}, 5, 1, 0, 0},
        {"not finite", {k_nan, 0, -50}, {0, 0, 1}, 0, 1000, 0, 0},
    };
    for (const Case& c : cases) {
        // No row expects a negative distance, so -1 left in place proves that a miss wrote
        // nothing.
        double t = -1;
        EXPECT_EQ(psx_vr_ray_box(c.o, c.d, box, c.t_min, c.t_max, &t), c.expect) << c.what;
        if (c.expect) {
            EXPECT_DOUBLE_EQ(t, c.t) << c.what;
        } else {
            EXPECT_EQ(t, -1.0) << c.what;
        }
    }
    // Swapped x bounds are a miss, not a box to be put in order.
    const i16 bad[6] = {10, -10, -10, -10, 10, 10};
    double t = -1;
    const double o[3] = {0, 0, -50}, d[3] = {0, 0, 1};
    EXPECT_EQ(psx_vr_ray_box(o, d, bad, 0, 1000, &t), 0);
}

}  // namespace
