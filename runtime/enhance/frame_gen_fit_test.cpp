// The camera fit on synthetic point clouds: a known motion recovered through outliers, each
// refusal with its reason, the pairing's ambiguity rule, a static scene, placement at t = 0 and
// t = 1, edge anchoring of a neighbour, the reprojection matrices and the overlays' lerp.
#include "runtime/enhance/frame_gen_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One projection distance for the whole file. Recorded screen positions are built as x * kH / z,
// so a point at x = 100, z = 1000 lands at 25.6, and source and screen position agree before any
// fit runs.
constexpr float kH = 256.0f;

struct Pt {
    u32 id;
    double x, y, z;
};

// Deterministic pseudo-random numbers of the tests' own.
struct Rng {
    u32 s;
    double next() {
        s = s * 1103515245u + 12345u;
        return ((s >> 8) & 0xFFFF) / 65535.0;
    }
};

// Ids run from 100 by index, whatever the seed, so they are never 0, the id of a vertex without
// source. Two clouds share ids even when their points differ. Depth stays between 500 and 2000,
// which keeps the division by z in prim_of sound and the projections within 205 pixels of the
// centre, well inside the draw area.
std::vector<Pt> cloud(int n, u32 seed) {
    Rng r{seed};
    std::vector<Pt> p;
    for (int i = 0; i < n; ++i)
        p.push_back({static_cast<u32>(100 + i), r.next() * 800 - 400, r.next() * 600 - 300, 500 + r.next() * 1500});
    return p;
}

// B = R A + T with R the rotation of `angle` about the unit axis.
std::vector<Pt> moved(const std::vector<Pt>& a, double angle, const double axis[3], const double t[3]) {
    // Rodrigues' rotation formula, row by row; the axis must have unit length or R also scales.
    // Ids and order are kept, so b[i] is the same point as a[i], which the outlier and placement
    // tests rely on. With an angle of 0, R is the identity and the axis plays no part.
    const double c = std::cos(angle), s = std::sin(angle), C = 1 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    const double R[9] = {c + x * x * C,     x * y * C - z * s, x * z * C + y * s, y * x * C + z * s, c + y * y * C,
                         y * z * C - x * s, z * x * C - y * s, z * y * C + x * s, c + z * z * C};
    std::vector<Pt> b;
    for (const Pt& p : a)
        b.push_back({p.id, R[0] * p.x + R[1] * p.y + R[2] * p.z + t[0], R[3] * p.x + R[4] * p.y + R[5] * p.z + t[1],
                     R[6] * p.x + R[7] * p.y + R[8] * p.z + t[2]});
    return b;
}

// Primitives over the points, three to a triangle cycling through them (`count` triangles, at
// least enough to use every point), all in one draw area.
struct Prims {
    std::vector<FgPrim> v;
    // The set points into v, so take it again after the vector grows. Both counts are the full
    // size of the list.
    FgPrimSet set() { return FgPrimSet{v.data(), static_cast<u32>(v.size()), static_cast<u32>(v.size())}; }
};
// Builds a triangle whose corners all have a source. The key hash and the area rectangle are
// constant, so lists differ in area_hash alone when a test wants separate views.
FgPrim prim_of(const Pt* p[3], u32 area_hash) {
    FgPrim f{};
    f.area_hash = area_hash;
    f.key_hash = 7;
    f.area[0] = -1000, f.area[1] = -1000, f.area[2] = 1000, f.area[3] = 1000;
    for (int k = 0; k < 3; ++k) {
        f.src_id[k] = p[k]->id;
        f.src[k][0] = static_cast<float>(p[k]->x);
        f.src[k][1] = static_cast<float>(p[k]->y);
        f.src[k][2] = static_cast<float>(p[k]->z);
        f.h[k] = kH;
        f.x[k] = static_cast<float>(p[k]->x * kH / p[k]->z);
        f.y[k] = static_cast<float>(p[k]->y * kH / p[k]->z);
    }
    return f;
}
Prims prims(const std::vector<Pt>& pts, int count = 0, u32 area_hash = 1) {
    Prims out;
    const int n = static_cast<int>(pts.size());
    // Rounds up so that each point is used: 200 points give 67 triangles, and the last of the 201
    // corners wraps to point 0. A larger `count` repeats triangles: 60 points with 30 triangles
    // make triangle 20 equal to triangle 0.
    const int tris = std::max(count, (n + 2) / 3);
    for (int i = 0; i < tris; ++i) {
        const Pt* p[3] = {&pts[(3 * i) % n], &pts[(3 * i + 1) % n], &pts[(3 * i + 2) % n]};
        out.v.push_back(prim_of(p, area_hash));
    }
    return out;
}

// Runs one fit on construction and keeps its results for the test to read. `other` is the frame
// the motion starts from and `placed` the one whose vertices get verdicts, three per triangle,
// indexed 3 * i + corner.
struct FitRun {
    FgFit fit{};
    std::vector<FgVertexVerdict> verdicts;
    bool ok = false;
    FitRun(Prims& other, Prims& placed, const FgCamParams* params = nullptr) {
        FgCamParams d;
        fg_cam_defaults(&d);
        verdicts.resize(3 * placed.v.size());
        const FgPrimSet o = other.set(), p = placed.set();
        ok = fg_cam_fit(&o, &p, params ? params : &d, &fit, verdicts.data());
    }
};

TEST(FrameGenFit, KnownMotionThroughOutliers) {
    const std::vector<Pt> a = cloud(200, 1);
    const double axis[3] = {0.6, 0.8, 0.0}, t[3] = {12, -7, 30};
    std::vector<Pt> b = moved(a, 0.15, axis, t);
    Rng r{9};
    // Shifts 60 of the 200 points by 150 to 250 in x and by -120 in y after the true motion. The
    // other 140 still obey it exactly, which gives the inlier count expected below.
    for (size_t i = 0; i < b.size(); ++i)
        if (i % 10 < 3) b[i].x += 150 + 100 * r.next(), b[i].y -= 120;  // 30 % outliers
    Prims pa = prims(a), pb = prims(b);
    FitRun f(pa, pb);
    ASSERT_TRUE(f.ok) << f.fit.reason;
    ASSERT_EQ(f.fit.views, 1u);
    const FgFitView& v = f.fit.view[0];
    // There are 201 corners but 200 pairs, because point 0 is drawn twice and its id counts once.
    EXPECT_EQ(v.pairs, 200u);
    EXPECT_EQ(v.inliers, 140u);
    // The quaternion holds w first and then the axis times the sine of half the angle, so the turn
    // of 0.15 appears as 0.075.
    const double want[4] = {std::cos(0.075), 0.6 * std::sin(0.075), 0.8 * std::sin(0.075), 0.0};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(v.q[i], want[i], 1e-6) << "quaternion " << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v.t[i], t[i], 1e-3) << "translation " << i;
    // The four counters together account for each corner of the placed list, 201 here, whether or
    // not the camera's motion explains it.
    EXPECT_EQ(f.fit.camera + f.fit.object + f.fit.neighbour + f.fit.unchanged, 3 * pb.v.size());
    EXPECT_GT(f.fit.camera, 0u);
}

TEST(FrameGenFit, RefusalsAndTheirReasons) {
    const double axis[3] = {0, 1, 0}, none[3] = {0, 0, 0};
    struct Case {
        const char* what;
        std::vector<Pt> a, b;
        const char* reason;
    };
    std::vector<Case> cases;
    {
        const std::vector<Pt> a = cloud(23, 2);
        cases.push_back({"23 pairs", a, a, "few pairs"});
    }
    {
        const std::vector<Pt> a = cloud(24, 3);
        std::vector<Pt> b = a;
        // Leaves points 0 to 10 in place and moves the other 13, each by a different amount: point
        // 11 by (520, 143), point 23 by (1000, 299). With no translation in common they cannot
        // outvote the 11 still points. The 24 pairs get past the refusal that stops 23.
        for (int i = 11; i < 24; ++i) b[i].x += 80 + 40 * i, b[i].y += 13 * i;
        cases.push_back({"24 pairs, 11 inliers", a, b, "few inliers"});
    }
    {
        const std::vector<Pt> a = cloud(60, 4);
        cases.push_back({"a turn of 0.4 rad", a, moved(a, 0.4, axis, none), "camera turned too far"});
    }
    {
        const std::vector<Pt> a = cloud(60, 5);
        // The depths lie between 500 and 2000, about 1250 in the middle, so half the depth is near
        // 625 and a shift of 900 exceeds it.
        const double far[3] = {900, 0, 0};
        cases.push_back({"a move beyond half the depth", a, moved(a, 0.0, axis, far), "camera moved too far"});
    }
    for (Case& c : cases) {
        // Thirty triangles give 90 corners for each cloud, so the number of distinct points
        // decides the case and not the number of vertices.
        Prims pa = prims(c.a, 30), pb = prims(c.b, 30);
        FitRun f(pa, pb);
        EXPECT_FALSE(f.ok) << c.what;
        EXPECT_STREQ(f.fit.reason, c.reason) << c.what;
        for (const FgVertexVerdict& v : f.verdicts) ASSERT_EQ(v.state, 0) << c.what << ": a failed fit changes nothing";
    }
    // Five drawing viewports with source points.
    Prims five;
    const std::vector<Pt> a = cloud(30, 6);
    // The same 30 points are added under five area hashes. Since the hash is all that differs,
    // each copy becomes a view of its own.
    for (u32 key = 1; key <= 5; ++key) {
        Prims p = prims(a, 10, key);
        five.v.insert(five.v.end(), p.v.begin(), p.v.end());
    }
    FitRun f5(five, five);
    EXPECT_FALSE(f5.ok);
    EXPECT_STREQ(f5.fit.reason, "too many views");
    Prims flat = prims(a);
    // Clearing the ids takes away the sources while the triangles keep their screen positions, so
    // the fit has nothing to pair.
    for (FgPrim& p : flat.v) p.src_id[0] = p.src_id[1] = p.src_id[2] = 0;
    FitRun f0(flat, flat);
    EXPECT_STREQ(f0.fit.reason, "no projections");
    // A small failing view is ignored; with partial fits allowed a large one is dropped.
    Prims mixed = prims(a, 30, 1), small = prims(cloud(10, 7), 4, 2);
    mixed.v.insert(mixed.v.end(), small.v.begin(), small.v.end());
    Prims other = prims(a, 30, 1);
    FitRun fm(other, mixed);
    EXPECT_TRUE(fm.ok) << fm.fit.reason;
    EXPECT_EQ(fm.fit.view[1].ok, 0);
    EXPECT_STREQ(fm.fit.view[1].reason, "few pairs");
}

// Gives one id two candidates in the other list. With the nearest at 1.0, a second at 1.5 fails
// the rule since 1.0 is more than 0.75, and 59 pairs remain; a second at 2.5 passes since 1.0 is
// within 1.25, and all 60 pair.
TEST(FrameGenFit, AmbiguousIdsArePaired) {
    const std::vector<Pt> a = cloud(60, 8);
    for (double second : {1.5, 2.5}) {
        std::vector<Pt> other = a;
        Pt twin = a[7];
        other[7].x += 1.0;
        twin.x += second;
        other.push_back(twin);
        // Thirty triangles are enough to draw the twin, which sits at index 60 of the 61 points.
        Prims po = prims(other, 30), pb = prims(a, 30);
        FitRun f(po, pb);
        ASSERT_TRUE(f.ok) << f.fit.reason;
        EXPECT_EQ(f.fit.view[0].pairs, second == 1.5 ? 59u : 60u)
            << "nearest at 1.0, second at " << second << ": paired only when at most half as far";
    }
}

TEST(FrameGenFit, PlacementStaticScenesEndsAndAnchoring) {
    // A static scene: identity motion, every source vertex camera-placed, no displacement.
    const std::vector<Pt> a = cloud(60, 10);
    Prims pa = prims(a, 30);
    FitRun st(pa, pa);
    ASSERT_TRUE(st.ok);
    EXPECT_NEAR(st.fit.view[0].q[0], 1.0, 1e-12);
    EXPECT_NEAR(std::hypot(st.fit.view[0].t[0], st.fit.view[0].t[1], st.fit.view[0].t[2]), 0.0, 1e-9);
    EXPECT_EQ(st.fit.camera, 3 * pa.v.size());
    const FgPrimSet sa = pa.set();
    std::vector<float> x(3 * pa.v.size()), y(x.size());
    for (double t : {0.0, 0.3, 0.9}) {
        fg_cam_place(&sa, &st.fit, st.verdicts.data(), t, x.data(), y.data(), nullptr);
        for (size_t i = 0; i < pa.v.size(); ++i)
            for (int k = 0; k < 3; ++k) ASSERT_NEAR(x[3 * i + k], pa.v[i].x[k], 1e-3) << "static at t " << t;
    }

    // A moving camera: t = 1 gives the recorded positions, t = 0 those of the other frame.
    const double axis[3] = {0, 1, 0}, t3[3] = {20, 5, -40};
    const std::vector<Pt> b = moved(a, 0.1, axis, t3);
    Prims pb = prims(b, 30);
    // A neighbour: a source-less vertex 0.5 pixel from the middle of an edge 0-1 that no other
    // edge passes near.
    const auto edge_dist = [](float px, float py, float ax, float ay, float bx, float by) {
        const double ex = bx - ax, ey = by - ay, l2 = ex * ex + ey * ey;
        const double u = l2 > 0 ? std::clamp(((px - ax) * ex + (py - ay) * ey) / l2, 0.0, 1.0) : 0.0;
        return std::hypot(ax + u * ex - px, ay + u * ey - py);
    };
    size_t pick = 0;
    // Triangles 0 to 19 use each of the 60 points once; the ten after them are repeats.
    for (size_t c = 0; c < 20; ++c) {
        const FgPrim& q = pb.v[c];
        const float mx = 0.5f * (q.x[0] + q.x[1]), my = 0.5f * (q.y[0] + q.y[1]);
        double nearest = 1e9;
        for (size_t i = 0; i < pb.v.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                const FgPrim& r = pb.v[i];
                // The repeated triangles contain the same edge again, so an edge with the same end
                // positions in either direction is skipped. Otherwise the candidate would be at
                // distance 0 from its own copy and never qualify.
                const bool same = (r.x[k] == q.x[0] && r.x[(k + 1) % 3] == q.x[1]) || (r.x[k] == q.x[1] && r.x[(k + 1) % 3] == q.x[0]);
                if (!same) nearest = std::min(nearest, edge_dist(mx, my, r.x[k], r.y[k], r.x[(k + 1) % 3], r.y[(k + 1) % 3]));
            }
        // The neighbour will lie half a pixel from this middle, so a gap above 2 leaves every
        // other edge more than 1.5 pixels from it and the anchor is unambiguous.
        if (nearest > 2) {
            pick = c;
            break;
        }
    }
    // A copy and not a reference, because the push_back below may move the vector's storage while
    // e is still needed for the expected values.
    const FgPrim e = pb.v[pick];
    FgPrim nb = e;
    const float mx = 0.5f * (e.x[0] + e.x[1]), my = 0.5f * (e.y[0] + e.y[1]);
    const float ex = e.x[1] - e.x[0], ey = e.y[1] - e.y[0], el = std::hypot(ex, ey);
    nb.src_id[1] = nb.src_id[2] = 0;
    // Steps half a pixel from the middle along the edge's normal. For an edge from (0,0) to (10,0)
    // this gives (5, 0.5). Corner 2 goes 300 pixels further right and down, and corner 0 reuses
    // the source of e's third corner.
    nb.x[1] = mx - 0.5f * ey / el, nb.y[1] = my + 0.5f * ex / el;
    nb.x[2] = nb.x[1] + 300, nb.y[2] = nb.y[1] + 300;
    nb.src_id[0] = e.src_id[2];
    for (int c = 0; c < 3; ++c) nb.src[0][c] = e.src[2][c];
    nb.x[0] = e.x[2], nb.y[0] = e.y[2];
    pb.v.push_back(nb);
    FitRun mv(pa, pb);
    ASSERT_TRUE(mv.ok) << mv.fit.reason;
    const u32 ni = static_cast<u32>(pb.v.size() - 1);
    EXPECT_EQ(mv.verdicts[3 * ni + 1].state, k_fg_v_neighbour);
    const FgPrimSet sb = pb.set();
    x.resize(3 * pb.v.size()), y.resize(x.size());
    fg_cam_place(&sb, &mv.fit, mv.verdicts.data(), 1.0, x.data(), y.data(), nullptr);
    for (size_t i = 0; i < pb.v.size(); ++i)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(x[3 * i + k], pb.v[i].x[k]) << "t = 1: as recorded";
    fg_cam_place(&sb, &mv.fit, mv.verdicts.data(), 0.0, x.data(), y.data(), nullptr);
    // Triangle i of pb and of pa show the same points, so they compare directly. The last triangle
    // is left out because the neighbour has no counterpart in pa.
    for (size_t i = 0; i + 1 < pb.v.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(x[3 * i + k], pa.v[i].x[k], 1e-2) << "t = 0: where the point was in the other frame";
            ASSERT_NEAR(y[3 * i + k], pa.v[i].y[k], 1e-2);
        }
    fg_cam_place(&sb, &mv.fit, mv.verdicts.data(), 0.5, x.data(), y.data(), nullptr);
    // The neighbour's foot on the edge is exactly its middle, so both ends weigh the same and its
    // displacement is the plain mean of theirs.
    const double d0 = x[3 * pick] - e.x[0], d1 = x[3 * pick + 1] - e.x[1];
    EXPECT_NEAR(x[3 * ni + 1] - nb.x[1], 0.5 * (d0 + d1), 1e-3) << "the neighbour takes the edge's mean";
    EXPECT_EQ(mv.fit.clamped, 0u);

    // The reprojection matrices carry placed points to time t; at t = 0 back onto the other list.
    float M[9], o[3];
    // The placed list is B = R A + T, so at t = 0 the matrix must undo that and take b[3] to a[3].
    // The older variant starts from A and at t = 1 must arrive at b[3]. A view the fit does not
    // have and a null fit both return false.
    ASSERT_TRUE(fg_view_affine(&mv.fit, 0, 0.0, M, o));
    const Pt& p = b[3];
    const double back_x = M[0] * p.x + M[1] * p.y + M[2] * p.z + o[0];
    EXPECT_NEAR(back_x, a[3].x, 1e-2);
    ASSERT_TRUE(fg_view_affine_older(&mv.fit, 0, 1.0, M, o));
    EXPECT_NEAR(M[0] * a[3].x + M[1] * a[3].y + M[2] * a[3].z + o[0], p.x, 1e-2);
    EXPECT_FALSE(fg_view_affine(&mv.fit, 1, 0.5, M, o));
    EXPECT_FALSE(fg_view_affine(nullptr, 0, 0.5, M, o));
}

// A hand-made fit: one camera sliding along x, its points placed at t = 0.5.
TEST(FrameGenFit, PlacementCountsUndisplacedCameraVerticesAndMarginsOfCutViews) {
    FgFit fit{};
    fit.ok = 1;
    fit.views = 2;
    // A w of 1 is the identity rotation, which leaves the translation as the whole motion.
    for (FgFitView& v : fit.view) v.q[0] = 1.0;
    fit.view[0].t[0] = 10.0;  // B = A + (10, 0, 0)
    fit.view[1].t[0] = 10.0;
    const float big[4] = {0, 0, 320, 240}, small[4] = {300, 0, 310, 10};
    std::copy(big, big + 4, fit.view[0].area);
    std::copy(small, small + 4, fit.view[1].area);
    const auto camera_vertex = [](FgPrim& p, int k, float x, float y, float z) {
        p.src_id[k] = 50 + k;
        p.src[k][0] = x, p.src[k][1] = y, p.src[k][2] = z;
        p.h[k] = kH;
        p.x[k] = x * kH / z, p.y[k] = y * kH / z;
    };
    // Triangle 0: a camera vertex that moves, a camera vertex without depth (no displacement of
    // its own) and a neighbour well away from the edge between them.
    FgPrim a{};
    camera_vertex(a, 0, 100, 0, 1000);
    // Depth 0.5 is too near to yield a displacement. The recorded position is still finite, 0.1 *
    // 256 / 0.5 = 51.2, and must come back unchanged.
    camera_vertex(a, 1, 0.1f, 0.1f, 0.5f);
    a.x[2] = 150, a.y[2] = 150;
    // Triangle 1, in the small view: a camera vertex half a pixel inside its left edge.
    FgPrim b{};
    camera_vertex(b, 0, 300.5f * 1000 / kH, 5.0f * 1000 / kH, 1000);
    b.x[1] = b.x[0], b.y[1] = b.y[0] + 1, b.x[2] = b.x[0] + 1, b.y[2] = b.y[0];
    std::vector<FgPrim> v{a, b};
    const FgPrimSet set{v.data(), 2, 2};
    // Each verdict starts as unplaced with view -1. The second field names the view, so vd[3]
    // belongs to the small view 1 and the first triangle to view 0.
    std::vector<FgVertexVerdict> vd(6, FgVertexVerdict{0, -1, 0, 0, 0, 0});
    vd[0] = {k_fg_v_camera, 0, 1, 0, 0, 0};
    vd[1] = {k_fg_v_camera, 0, 1, 0, 0, 0};
    vd[2] = {k_fg_v_neighbour, 0, 0, 0, 0, 0};
    vd[3] = {k_fg_v_camera, 1, 1, 0, 0, 0};
    std::vector<float> x(6), y(6);
    float margins[4 * k_fg_max_views];
    fg_cam_place(&set, &fit, vd.data(), 0.5, x.data(), y.data(), nullptr);
    // The source x goes from 100 to 95, so the screen position goes from 25.6 to 24.32, a move of
    // -1.28. The neighbour averages this with the 0 of the vertex without depth and moves by
    // -0.64.
    const double moved = (95.0 - 100.0) * kH / 1000.0;  // q = p - (1 - t) T at t = 0.5
    EXPECT_NEAR(x[0] - a.x[0], moved, 1e-4);
    EXPECT_EQ(x[1], a.x[1]);
    EXPECT_NEAR(x[2] - a.x[2], 0.5 * moved, 1e-4) << "the neighbour takes the mean of both camera vertices";
    // Under reprojection the small view is cut: it does not move, yet its vertex at the left edge
    // still asks for the half pixel of strip it lies from that edge.
    fit.reprojection = 1;
    fg_cam_place(&set, &fit, vd.data(), 0.5, x.data(), y.data(), margins);
    EXPECT_EQ(x[3], b.x[0]);
    // Margins hold four values per view, so index 4 is the left side of view 1. The vertex at
    // 300.5 against an edge at 300 asks for 0.5.
    EXPECT_NEAR(margins[4 + 0], b.x[0] - small[0], 1e-4);
}

TEST(FrameGenFit, OverlaysMoveHalfwayOnlyWhenClose) {
    struct Case {
        float shift;
        float want;  // position at s = 0.5
    };
    // The limit passed below is 24 pixels: a shift of 20 is within it and moves by half, while 30
    // is beyond it and stays. An overlay that did not move at all is not flagged either.
    const Case cases[] = {{20, 10}, {30, 0}, {0, 0}};
    for (const Case& c : cases) {
        FgPrim p{};
        p.key_hash = 5, p.area_hash = 9;
        p.x[0] = 10, p.x[1] = 30, p.x[2] = 10, p.y[0] = 10, p.y[1] = 10, p.y[2] = 30;
        FgPrim q = p;
        for (int k = 0; k < 3; ++k) q.x[k] += c.shift;
        std::vector<FgPrim> pv{p}, qv{q};
        const FgPrimSet ps{pv.data(), 1, 1}, qs{qv.data(), 1, 1};
        // The outputs start at the older positions, so an overlay that is not moved must still
        // read 10.
        float x[3] = {p.x[0], p.x[1], p.x[2]}, y[3] = {p.y[0], p.y[1], p.y[2]};
        fg_hud_lerp(&ps, &qs, 0.5, x, y, 24);
        EXPECT_FLOAT_EQ(x[0], 10 + c.want) << "moved " << c.shift;
        // Starts at a value that is neither answer, so a flag left unwritten fails the check.
        u8 flag = 9;
        fg_hud_match(&ps, &qs, 24, &flag);
        EXPECT_EQ(flag, c.want != 0 ? 1 : 0) << "moved " << c.shift;
    }
}

TEST(FrameGenFit, FlipFitChoosesTheSourceAndRefusesClampedPlacement) {
    const std::vector<Pt> a = cloud(60, 12);
    const double axis[3] = {0, 1, 0}, fwd[3] = {0, 0, 30};
    const std::vector<Pt> b = moved(a, 0.0, axis, fwd);
    Prims older = prims(a, 30), newer = prims(b, 30);
    const FgPrimSet so = older.set(), sn = newer.set();
    std::vector<FgVertexVerdict> verdicts(3 * 30);
    std::vector<float> x(90), y(90);
    FgFit fit{};
    // Starts at -1 so that a choice never written cannot pass for either list.
    int source_is_older = -1;
    FgFlipFit in{&so, &sn, 0, 4, 0, 0, 320};
    EXPECT_TRUE(fg_cam_fit_flip(&in, &fit, verdicts.data(), x.data(), y.data(), &source_is_older));
    EXPECT_EQ(source_is_older, 0) << "the older list, mapped onto the newer, moved back";
    // With the lists swapped, placing the newer one would mean a z translation of -30, while
    // placing the older one from the newer gives +30. The choice therefore turns round.
    in.older = &sn, in.newer = &so;
    EXPECT_TRUE(fg_cam_fit_flip(&in, &fit, verdicts.data(), x.data(), y.data(), &source_is_older));
    EXPECT_EQ(source_is_older, 1) << "older placed from newer with a positive z translation";
    // The lists are still swapped, so the input that just chose the older list must now give the
    // newer one because of the method alone.
    in.method = 1;
    EXPECT_TRUE(fg_cam_fit_flip(&in, &fit, verdicts.data(), x.data(), y.data(), &source_is_older));
    EXPECT_EQ(source_is_older, 0) << "reprojection always places the newer list";
    EXPECT_EQ(fit.reprojection, 1);
}

}  // namespace
