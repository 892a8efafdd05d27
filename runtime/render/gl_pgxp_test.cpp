// Precision geometry of the OpenGL back end: the depth decision and its clears, the setters and
// tuning variables, seam expansion and its re-derived attributes, the homogeneous clip of
// projected triangles and the switch-file triangle log; then, on a real context, depth-tested
// triangles keeping the nearer one and a projected triangle behind the near plane drawn as two
// pieces. Context tests skip when no GL context can be made (fail under CI).
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/host/game_window.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/test/gl_test_context.h"

namespace {

namespace fs = std::filesystem;

void set_tri(float z0, float z1, float z2) {
    s_pc_valid = 1;
    s_pz[0] = z0;
    s_pz[1] = z1;
    s_pz[2] = z2;
    s_pz_valid = 1;
}

struct PgxpReset {
    PgxpReset() { reset(); }
    ~PgxpReset() { reset(); }
    static void reset() {
        gl_renderer_set_pgxp_depth(0);
        gl_renderer_set_pgxp_color_perspective(0);
        gl_renderer_set_pgxp_seam(0);
        gl_renderer_set_pgxp_depth_threshold(4096.0f);
        s_pc_valid = s_pz_valid = s_pq_valid = 0;
        s_depth_used = 0;
        s_depth_need_clear = 0;
    }
};

TEST(GlPgxp, DepthModeAndClearReasons) {
    PgxpReset r;
    gl_renderer_set_pgxp_depth(1);
    set_tri(2000, 3000, 900);
    EXPECT_EQ(pgxp_tri_depth_mode(-1), 0);  // nearer than the 1024 limit
    set_tri(2000, 3000, 1500);
    EXPECT_EQ(pgxp_tri_depth_mode(-1), 1);
    EXPECT_EQ(pgxp_tri_depth_mode(0), 0);  // semi-transparent
    s_pz_valid = 0;
    EXPECT_EQ(pgxp_tri_depth_mode(-1), 0);  // no depths
    gl_renderer_set_pgxp_depth(0);
    set_tri(2000, 3000, 1500);
    EXPECT_EQ(pgxp_tri_depth_mode(-1), 0);

    // A jump away from the viewer clears (reason 3); one towards it does not.
    gl_renderer_set_pgxp_depth(1);  // requests a clear, reason 0
    u64 before[5], after[5];
    gl_renderer_pgxp_depth_clear_reasons(before);
    set_tri(1000, 1000, 1000);
    depth_before_tri();
    set_tri(6000, 6000, 6000);
    depth_before_tri();
    set_tri(1000, 1000, 1000);
    depth_before_tri();
    gl_renderer_pgxp_depth_clear_reasons(after);
    EXPECT_EQ(after[0] - before[0], 1u);
    EXPECT_EQ(after[3] - before[3], 1u);
    EXPECT_EQ(s_depth_used, 1);
    // A new frame requests one while depth is in use.
    pgxp_note_frame_start();
    EXPECT_EQ(s_depth_need_clear, 1);
    EXPECT_EQ(s_depth_need_reason, 4);
    // A threshold of 0 disables jump clears.
    s_depth_need_clear = 0;
    gl_renderer_set_pgxp_depth_threshold(0.0f);
    gl_renderer_pgxp_depth_clear_reasons(before);
    set_tri(1000, 1000, 1000);
    depth_before_tri();
    set_tri(60000, 60000, 60000);
    depth_before_tri();
    gl_renderer_pgxp_depth_clear_reasons(after);
    EXPECT_EQ(after[3], before[3]);
}

TEST(GlPgxp, SettersAndTuning) {
    PgxpReset r;
    EXPECT_EQ(gl_renderer_set_pgxp_seam(5), 1);
    EXPECT_EQ(gl_renderer_get_pgxp_seam(), 2);
    EXPECT_EQ(gl_renderer_set_pgxp_seam(-1), 0);  // nothing else wants precise vertices
    EXPECT_EQ(gl_renderer_get_pgxp_seam(), 0);
    gl_renderer_set_pgxp_color_perspective(1);
    EXPECT_EQ(gl_renderer_set_pgxp_seam(-1), 1);  // perspective colour still does
    EXPECT_EQ(gl_renderer_pgxp_render_wanted(), 1);
    EXPECT_EQ(gl_renderer_set_pgxp_color_perspective(0), 0);
    EXPECT_EQ(gl_renderer_set_pgxp_depth(1), 1);
    EXPECT_EQ(gl_renderer_get_pgxp_depth(), 1);

    // Seam widths: fine mode is one output pixel in VRAM pixels, none at scale 1.
    const i32 saved = s_out_scale;
    gl_renderer_set_pgxp_seam(1);
    s_out_scale = 4;
    EXPECT_FLOAT_EQ(pgxp_seam_width(), 0.25f);
    gl_renderer_set_pgxp_seam(2);
    EXPECT_FLOAT_EQ(pgxp_seam_width(), 0.5f);
    s_out_scale = 1;
    EXPECT_FLOAT_EQ(pgxp_seam_width(), 0.0f);
    s_out_scale = saved;

    struct Env {
        const char *tol, *seam;
        float want_tol, want_seam;
    };
    for (const Env& e : {Env{"0.9", "-3", 0.5f, 0.0f}, Env{"", "2.5", 0.02f, 2.5f}, Env{"-1", "", 0.0f, 1.0f}}) {
        setenv("PSX_PGXP_DEPTH_TOL", e.tol, 1);
        setenv("PSX_PGXP_SEAM_PX", e.seam, 1);
        psx_env_reset_for_tests();
        gl_renderer_pgxp_reread_env_for_tests();
        float near_limit = 0, tol = 0, seam = 0;
        gl_renderer_pgxp_tuning(&near_limit, &tol, &seam);
        EXPECT_FLOAT_EQ(tol, e.want_tol) << e.tol;
        EXPECT_FLOAT_EQ(seam, e.want_seam) << e.seam;
        EXPECT_FLOAT_EQ(near_limit, 1024.0f);
    }
    unsetenv("PSX_PGXP_DEPTH_TOL");
    unsetenv("PSX_PGXP_SEAM_PX");
    psx_env_reset_for_tests();
    gl_renderer_pgxp_reread_env_for_tests();
}

// How far vertex k moved.
float moved(const float x0[3], const float y0[3], const float x1[3], const float y1[3], int k) {
    return std::hypot(x1[k] - x0[k], y1[k] - y0[k]);
}

TEST(GlPgxp, SeamExpansion) {
    const float w = 0.25f;
    float wts[9];
    {
        // A right angle: the corner moves along the bisector by w * sqrt(2); every vertex moves
        // outward and the weights rebuild the new positions from the old vertices.
        const float x0[3] = {0, 10, 0}, y0[3] = {0, 0, 10};
        float x[3] = {0, 10, 0}, y[3] = {0, 0, 10};
        const u64 before = s_seam_tris;
        ASSERT_EQ(seam_expand(x, y, w, wts), 1);
        EXPECT_EQ(s_seam_tris, before + 1);
        EXPECT_NEAR(moved(x0, y0, x, y, 0), w * std::sqrt(2.0f), 1e-4);
        EXPECT_LT(x[0], 0.0f);
        EXPECT_LT(y[0], 0.0f);
        for (int k = 0; k < 3; ++k) {
            float rx = 0, ry = 0, sum = 0;
            for (int i = 0; i < 3; ++i) {
                rx += wts[3 * k + i] * x0[i];
                ry += wts[3 * k + i] * y0[i];
                sum += wts[3 * k + i];
            }
            EXPECT_NEAR(rx, x[k], 1e-4);
            EXPECT_NEAR(ry, y[k], 1e-4);
            EXPECT_NEAR(sum, 1.0f, 1e-5);
        }
        // The opposite winding moves outward too.
        float xr[3] = {0, 0, 10}, yr[3] = {0, 10, 0};
        ASSERT_EQ(seam_expand(xr, yr, w, wts), 1);
        EXPECT_LT(xr[0], 0.0f);
        EXPECT_LT(yr[0], 0.0f);
    }
    {
        // A 170 degree corner (at vertex 1) and the sharp corners it leaves: no vertex moves
        // more than twice the width.
        const double a = 170.0 * M_PI / 180.0;
        const float x0[3] = {-20, 0, static_cast<float>(20 * std::cos(M_PI - a))};
        const float y0[3] = {0, 0, static_cast<float>(20 * std::sin(M_PI - a))};
        float x[3] = {x0[0], x0[1], x0[2]}, y[3] = {y0[0], y0[1], y0[2]};
        ASSERT_EQ(seam_expand(x, y, w, wts), 1);
        for (int k = 0; k < 3; ++k) EXPECT_LE(moved(x0, y0, x, y, k), 2 * w + 1e-5) << k;
        EXPECT_GT(moved(x0, y0, x, y, 1), w * 0.99f);  // the flat corner still moves
    }
    // Refused: no width, no area, a zero-length edge.
    float x[3] = {0, 10, 20}, y[3] = {0, 0, 0};
    EXPECT_EQ(seam_expand(x, y, w, wts), 0);
    float xa[3] = {0, 10, 0}, ya[3] = {0, 0, 10};
    EXPECT_EQ(seam_expand(xa, ya, 0.0f, wts), 0);
    float xb[3] = {5, 5, 0}, yb[3] = {5, 5, 10};
    EXPECT_EQ(seam_expand(xb, yb, w, wts), 0);

    // Attributes: affine, perspective-weighted, and depths through 1 / SZ.
    const float id[9] = {0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float col[9] = {0, 0, 0, 1, 1, 1, 0.5f, 0.5f, 0.5f};
    seam_attr(id, col, 3, nullptr);
    EXPECT_FLOAT_EQ(col[0], 0.5f);
    float col2[9] = {0, 0, 0, 1, 1, 1, 0.5f, 0.5f, 0.5f};
    const float q[3] = {1.0f, 3.0f, 1.0f};
    seam_attr(id, col2, 3, q);
    EXPECT_FLOAT_EQ(col2[0], 0.75f);  // (0.5 * 1 * 0 + 0.5 * 3 * 1) / (0.5 + 1.5)
    float z[3] = {1000, 3000, 70000};
    seam_sz(id, z);
    EXPECT_FLOAT_EQ(z[0], 1500.0f);  // 1 / (0.5 / 1000 + 0.5 / 3000)
    EXPECT_FLOAT_EQ(z[2], 70000.0f);
}

TEST(GlPgxp, ProjectedClipMatchesTheAnalyticClip) {
    // Vertex 2 lies behind the near plane (W = 0.5): the clip keeps a quadrilateral whose new
    // corners sit where W = 1 on the two edges into vertex 2.
    const GlProjectedVertex v[3] = {{100, 100, 2, 0, 0, 1, 0, 0}, {300, 100, 2, 100, 0, 0, 1, 0},
                                    {100, 50, 0.5, 0, 100, 0, 0, 1}};
    GlProjectedVertex out[8];
    const int n = gl_clip_projected(v, -1e6, 1e6, -1e6, 1e6, out);
    ASSERT_EQ(n, 4);
    int on_plane = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(out[i].w, 1.0 - 1e-9);
        if (std::fabs(out[i].w - 1.0) < 1e-9) ++on_plane;
    }
    EXPECT_EQ(on_plane, 2);
    // Edge 1 -> 2: t = (2 - 1) / (2 - 0.5) = 2 / 3.
    bool found = false;
    for (int i = 0; i < n; ++i)
        if (std::fabs(out[i].x - (300 + (100 - 300) * 2.0 / 3)) < 1e-9 && std::fabs(out[i].u - 100.0 / 3) < 1e-9)
            found = true;
    EXPECT_TRUE(found);
    // Entirely outside the region: nothing.
    EXPECT_EQ(gl_clip_projected(v, 500, 1e6, -1e6, 1e6, out), 0);
    // Entirely inside: the triangle itself.
    const GlProjectedVertex in[3] = {{10, 10, 1, 0, 0, 1, 1, 1}, {20, 10, 1, 0, 0, 1, 1, 1}, {10, 20, 1, 0, 0, 1, 1, 1}};
    EXPECT_EQ(gl_clip_projected(in, 0, 100, 0, 100, out), 3);
}

TEST(GlPgxp, TriangleLogFollowsItsSwitchFile) {
    const char* tmp = std::getenv("HALCYNE_TEST_TMP");
    const fs::path dir = fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
                         ("pgxp_log_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path log = dir / "tris.txt", on = dir / "tris.txt.on";
    fs::remove(log);
    fs::remove(on);
    setenv("PSX_PGXP_TRI_LOG", log.c_str(), 1);
    psx_env_reset_for_tests();
    gl_renderer_pgxp_reread_env_for_tests();
    const float xs[3] = {1, 2, 3}, ys[3] = {4, 5, 6};
    s_pz_valid = 0;
    pgxp_log_triangle('G', 0, -1, xs, ys);
    EXPECT_FALSE(fs::exists(log));
    std::ofstream(on.string()).put('\n');
    pgxp_log_triangle('T', 1, -1, xs, ys);
    fs::remove(on);
    pgxp_log_triangle('G', 0, 2, xs, ys);  // closes the log, writes nothing
    std::ifstream in(log.string());
    std::string line, all;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        all = line;
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(all.rfind("T 1 -1 0 1.000 4.000 0.0 2.000 5.000 0.0 3.000 6.000 0.0 area", 0), 0u) << all;
    unsetenv("PSX_PGXP_TRI_LOG");
    psx_env_reset_for_tests();
    gl_renderer_pgxp_reread_env_for_tests();
    fs::remove_all(dir);
}

// ---- On a real context ----

class GlPgxpLive : public ::testing::Test {
protected:
    void SetUp() override {
        vram_.assign(1024 * 512, 0);
        if (auto why = gl_.open("halcyne GL pgxp test", vram_.data(), 1); !why.empty()) SKIP_OR_FAIL_UNDER_CI(why);
        t_ = gl_renderer_test_table();
        t_->init(vram_.data());
        gl_renderer_flush_cpu_uploads();
        t_->set_draw_area(0, 0, 1023, 511);
    }
    void TearDown() override {
        PgxpReset::reset();
        if (gl_.context) t_->wide_configure(0, 0);
        gl_.close(vram_.data());
    }
    // An opaque 3D triangle at depth z (16.16 precise vertices).
    void tri3d(int x0, int y0, int x1, int y1, int x2, int y2, float z, u16 c) {
        t_->set_precise_triangle(1, x0 << 16, y0 << 16, x1 << 16, y1 << 16, x2 << 16, y2 << 16);
        t_->set_depth_triangle(1, z, z, z);
        t_->draw_flat_triangle(x0, y0, x1, y1, x2, y2, c);
    }
    u16 pixel(int x, int y) {
        u16 p = 0;
        t_->vram_transfer_out(x, y, 1, 1, &p);
        return p;
    }
    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
    gl_test::Context gl_;
};

TEST_F(GlPgxpLive, DepthKeepsTheNearerTriangle) {
    u64 tris0 = 0, clears0 = 0;
    gl_renderer_pgxp_render_stats(&tris0, &clears0, nullptr);
    gl_renderer_set_pgxp_depth(1);
    // Depth orders batches (a batch's own triangles keep the guest's order): a read-back ends
    // each batch here.
    tri3d(10, 10, 100, 10, 10, 100, 2000, 0x001F);  // near, red
    EXPECT_EQ(pixel(20, 20), 0x001F);
    tri3d(0, 0, 120, 0, 0, 120, 5000, 0x03E0);  // far, green, drawn later
    EXPECT_EQ(pixel(20, 20), 0x001F);
    EXPECT_EQ(pixel(110, 5), 0x03E0);  // outside the near one
    u64 tris = 0, clears = 0;
    gl_renderer_pgxp_render_stats(&tris, &clears, nullptr);
    EXPECT_EQ(tris - tris0, 2u);
    EXPECT_GE(clears - clears0, 1u);
    gl_renderer_set_pgxp_depth(0);
    tri3d(0, 0, 120, 0, 0, 120, 5000, 0x03E0);
    EXPECT_EQ(pixel(20, 20), 0x03E0);
}

TEST_F(GlPgxpLive, ProjectedTriangleBehindTheNearPlaneDrawsTwoPieces) {
    t_->wide_configure(428, 54);
    t_->wide_set_target(0);
    EXPECT_EQ(gl_renderer_projective_supported(), 1);
    const GlProjectedVertex v[3] = {{100, 100, 2, 0, 0, 1, 1, 1}, {300, 100, 2, 100, 0, 1, 1, 1},
                                    {100, 50, 0.5, 0, 100, 1, 1, 1}};
    u64 prims0 = 0, tex0 = 0;
    gl_renderer_scene_prim_counts(&prims0, &tex0);
    gl_renderer_draw_projected_triangle(v, 12 | 2 << 7, 0, 0, 1, -1, 1);
    u64 prims = 0, tex = 0;
    gl_renderer_scene_prim_counts(&prims, &tex);
    EXPECT_EQ(tex - tex0, 2u);
    EXPECT_EQ(s_pc_valid, 0);
    EXPECT_EQ(s_projected_uv_valid, 0);
    t_->wide_disable_target();
    EXPECT_EQ(gl_renderer_projective_supported(), 0);
}

}  // namespace
