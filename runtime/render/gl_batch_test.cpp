// The OpenGL back end's batch rules and tables: line quads, sampling windows, the replacement
// budget and the coherence ring without a context; on a real context (llvmpipe under Xvfb in
// CI) the batch limits and break reasons, the blend class of subtraction, untextured
// primitives inside the textured batch and the replacement cache's least-recently-used
// eviction. Context tests skip when no GL context can be made (fail under CI).
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "runtime/bus/video_timing.h"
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

GlFlatVertex at(float x, float y) { return GlFlatVertex{x, y, 0.25f, 0.5f, 0.75f, 1.0f}; }

TEST(GlLineQuad, ThreeShapes) {
    struct Point {
        float x, y;
    };
    struct Case {
        const char* what;
        GlLineRecord line;
        Point want[6];
    } const cases[] = {
        // x-major, rising by 2 over 4: the ends move by the slope over half a pixel.
        {"x-major",
         {at(0, 0), at(4, 2)},
         {{0.0f, -0.25f}, {5.0f, 2.25f}, {0.0f, 0.75f}, {5.0f, 2.25f}, {0.0f, 0.75f}, {5.0f, 3.25f}}},
        // y-major going up-left: half a pixel across x, the x ends moved by the slope.
        {"y-major",
         {at(3, 6), at(1, 2)},
         {{3.25f, 7.0f}, {0.75f, 2.0f}, {4.25f, 7.0f}, {0.75f, 2.0f}, {4.25f, 7.0f}, {1.75f, 2.0f}}},
        // No length: a one-pixel square.
        {"point",
         {at(7, 9), at(7, 9)},
         {{7.0f, 9.0f}, {8.0f, 9.0f}, {7.0f, 10.0f}, {8.0f, 9.0f}, {7.0f, 10.0f}, {8.0f, 10.0f}}},
    };
    for (const Case& c : cases) {
        GlFlatVertex q[6];
        line_to_quad(c.line, q);
        for (int i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(q[i].x, c.want[i].x) << c.what << " vertex " << i;
            EXPECT_FLOAT_EQ(q[i].y, c.want[i].y) << c.what << " vertex " << i;
            EXPECT_FLOAT_EQ(q[i].a, 1.0f) << c.what;
        }
    }
}

TEST(GlSamplingWindow, SpritesAndTriangles) {
    struct Axis {
        int t0, t1, lo, hi, s0, s1;
    } const sprites[] = {
        {0, 16, 0, 15, 0, 16},       // u0 0, width 16
        {15, 0, 1, 15, 16, 1},       // mirrored: drawn with 16 and 1
        {250, 266, 0, 255, 250, 266},  // across u 256
    };
    for (const Axis& a : sprites) {
        int lo, hi, s0, s1;
        gl_rect_uv_axis(a.t0, a.t1, &lo, &hi, &s0, &s1);
        EXPECT_EQ(lo, a.lo) << a.t0 << ".." << a.t1;
        EXPECT_EQ(hi, a.hi) << a.t0 << ".." << a.t1;
        EXPECT_EQ(s0, a.s0);
        EXPECT_EQ(s1, a.s1);
    }
    // u falling to the right: every u one larger, the window's minimum one larger.
    const int xs[3] = {0, 16, 0}, ys[3] = {0, 0, 16};
    int us[3] = {15, 0, 15}, vs[3] = {0, 0, 15};
    GlUvWindow w = gl_tri_uv_window(xs, ys, us, vs, 0);
    EXPECT_EQ(us[0], 16);
    EXPECT_EQ(us[1], 1);
    EXPECT_EQ(w.u0, 1);
    EXPECT_EQ(w.u1, 15);
    EXPECT_EQ(vs[2], 15);
    EXPECT_EQ(w.v1, 14);
    // No area: coordinates and window as given.
    const int flat_y[3] = {5, 5, 5};
    int fu[3] = {15, 0, 7}, fv[3] = {3, 3, 3};
    w = gl_tri_uv_window(xs, flat_y, fu, fv, 0);
    EXPECT_EQ(fu[0], 15);
    EXPECT_EQ(w.u0, 0);
    EXPECT_EQ(w.u1, 15);
}

TEST(GlHdBudget, EnvironmentValues) {
    constexpr u64 kMiB = 1024ull * 1024ull;
    EXPECT_EQ(hd_gl_budget_parse("10"), 64 * kMiB);
    EXPECT_EQ(hd_gl_budget_parse("99999"), 16384 * kMiB);
    EXPECT_EQ(hd_gl_budget_parse(nullptr), 2048 * kMiB);
    EXPECT_EQ(hd_gl_budget_parse("512"), 512 * kMiB);
    EXPECT_EQ(hd_gl_budget_parse("lots"), 2048 * kMiB);
}

TEST(GlCoherence, RingEdgesAndPresentTiles) {
    for (u64& w : s_present_dirty) w = 0;
    const u64 marks = s_probe_dirty_marks;
    coh_record(3, 0, 0, 100, 100);  // copy source: no tile
    coh_record(6, 0, 0, 100, 100);  // pack: no tile
    coh_record(5, 1100, 0, 1200, 10);  // a draw entirely right of VRAM
    for (u64 w : s_present_dirty) EXPECT_EQ(w, 0u);
    EXPECT_EQ(s_probe_dirty_marks, marks);
    coh_record(5, 17, 33, 40, 40);  // tiles 1..2 of rows 2
    EXPECT_EQ(s_present_dirty[2], 0x6u);
    EXPECT_EQ(s_probe_dirty_marks, marks + 1);
    const u64 frames = s_frame_count;
    s_frame_count = 0x100000007ull;  // the low 32 bits of the host frame counter
    for (int i = 0; i < 70000; ++i) coh_record(9, i & 1023, 0, i & 1023, 0);
    s_frame_count = frames;
    const u64 seq = gl_renderer_coh_total();
    GlCohEvent e{};
    EXPECT_EQ(gl_renderer_coh_get(seq, &e), 0);
    ASSERT_EQ(gl_renderer_coh_get(seq - 1, &e), 1);
    EXPECT_EQ(e.kind, 9);
    EXPECT_EQ(e.frame, 7u);
    EXPECT_EQ(e.x0, 69999 & 1023);
    EXPECT_EQ(gl_renderer_coh_get(seq - 65536, &e), 1);
    EXPECT_EQ(gl_renderer_coh_get(seq - 65537, &e), 0);
}

// ---- On a context ----

class GlBatch : public ::testing::Test {
protected:
    void SetUp() override {
        vram_.assign(1024 * 512, 0);
        // A 15-bit texture page at x 768 whose texels are all 0x7C1F.
        for (int y = 0; y < 256; ++y)
            for (int x = 768; x < 1024; ++x) vram_[static_cast<size_t>(y) * 1024 + x] = 0x7C1F;
        if (auto why = gl_.open("halcyne GL batch test", vram_.data(), 1); !why.empty()) SKIP_OR_FAIL_UNDER_CI(why);
        t_ = gl_renderer_test_table();
        t_->set_draw_area(0, 0, 1023, 511);
        t_->set_color_modulation(128, 128, 128, 1);
        gl_renderer_flush_cpu_uploads();
        gl_renderer_test_reset_counters();
    }
    void TearDown() override {
        if (gl_.context) {
            t_->set_mask_bits(0, 0);
            t_->set_texture_filter(0);
            t_->set_texture_window(0);
            t_->set_semi_transparency(0, 0);
            gl_renderer_set_texture_window_batching(0);
        }
        gl_.close(vram_.data());
    }
    // A textured triangle covering the pixel (x, y) only.
    void pixel_triangle(int x, int y) {
        t_->draw_textured_triangle(x, y, 0, 0, x + 1, y, 1, 0, x, y + 1, 0, 1, 0, 0, 12 | 2 << 7);
    }
    GlBatchDiag diag() {
        GlBatchDiag d{};
        gl_renderer_batch_diag(&d);
        return d;
    }

    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
    gl_test::Context gl_;
};

TEST_F(GlBatch, FullBatchFlushesOnceAndLosesNothing) {
    for (int i = 0; i < 2731; ++i) pixel_triangle(i % 64, i / 64);
    EXPECT_EQ(diag().reason[6], 1u);
    EXPECT_EQ(diag().total, 1u);
    EXPECT_EQ(s_tb_n, 3);
    std::vector<u16> v(1024 * 64);
    t_->vram_transfer_out(0, 0, 1024, 64, v.data());
    int drawn = 0;
    for (int i = 0; i < 2731; ++i) drawn += v[static_cast<size_t>(i / 64) * 1024 + i % 64] == 0x7C1F;
    EXPECT_EQ(drawn, 2731);
    EXPECT_EQ(v[static_cast<size_t>(42) * 1024 + 63], 0) << "nothing past the last triangle";
}

TEST_F(GlBatch, SamplingModeBreaksOnlyWhileTheMaskIsChecked) {
    pixel_triangle(0, 0);
    t_->set_texture_filter(1);
    pixel_triangle(2, 0);
    EXPECT_EQ(diag().reason[3], 0u);
    t_->set_texture_filter(0);
    t_->set_mask_bits(0, 1);
    pixel_triangle(4, 0);
    t_->set_texture_filter(1);
    pixel_triangle(6, 0);
    EXPECT_EQ(diag().reason[3], 1u);
}

TEST_F(GlBatch, TextureWindowBreaksUnlessBatchedWithoutTheMaskCheck) {
    gl_renderer_set_texture_window_batching(1);
    pixel_triangle(0, 0);
    t_->set_texture_window(0x21);
    pixel_triangle(2, 0);
    EXPECT_EQ(diag().reason[5], 0u);
    gl_renderer_set_texture_window_batching(0);
    t_->set_texture_window(0);
    pixel_triangle(4, 0);
    t_->set_texture_window(0x21);
    pixel_triangle(6, 0);
    EXPECT_EQ(diag().reason[5], 1u);
    gl_renderer_set_texture_window_batching(1);
    t_->set_mask_bits(0, 1);
    pixel_triangle(8, 0);
    t_->set_texture_window(0);
    pixel_triangle(10, 0);
    EXPECT_EQ(diag().reason[5], 2u);
}

TEST_F(GlBatch, SubtractionIsNeverTheDualSourceClass) {
    t_->set_semi_transparency(1, 0);
    pixel_triangle(0, 0);
    EXPECT_EQ(s_tb_semi, 4);
    t_->set_semi_transparency(1, 2);
    pixel_triangle(2, 0);
    EXPECT_EQ(s_tb_semi, 2);
    EXPECT_EQ(diag().reason[1], 1u);
    t_->set_semi_transparency(0, 0);
    pixel_triangle(4, 0);
    EXPECT_EQ(s_tb_semi, 4);
}

// Flushes of one batch table counted under a site.
u64 site_count(int table, int site) {
    i32 ids[128];
    u64 counts[128];
    const int n = gl_renderer_batch_sites(table, ids, counts, 128);
    for (int i = 0; i < n; ++i)
        if (ids[i] == site) return counts[i];
    return 0;
}

TEST_F(GlBatch, UntexturedPrimitivesJoinTheTexturedBatch) {
    // Sprite, additive rectangle over it, line, Gouraud triangle, a semi-transparent textured
    // triangle: one batch and one draw while the mask is not checked, in submission order.
    t_->set_draw_area(0, 0, 1023, 511);
    t_->draw_textured_rect(0, 0, 16, 16, 0, 0, 0, 0, 12 | 2 << 7);
    t_->set_semi_transparency(1, 1);
    t_->draw_flat_rect(4, 4, 8, 8, 0x0421);
    t_->set_semi_transparency(0, 0);
    t_->draw_line(0, 20, 15, 20, 0x03E0);
    t_->draw_gouraud_triangle(20, 0, 0x001F, 30, 0, 0x001F, 20, 10, 0x001F);
    t_->set_semi_transparency(1, 0);
    pixel_triangle(40, 0);
    EXPECT_EQ(s_fb_n, 0) << "nothing waits in the flat batch";
    EXPECT_EQ(s_tb_n, 21);
    const u64 draws = s_gl_draw_calls;
    std::vector<u16> v(1024 * 32);
    t_->vram_transfer_out(0, 0, 1024, 32, v.data());
    EXPECT_EQ(s_gl_draw_calls - draws, 1u);
    EXPECT_EQ(diag().total, 1u);
    EXPECT_EQ(site_count(0, kSiteFlatTex) + site_count(1, kSiteTexFlat) + site_count(1, kSiteFlatBreak), 0u);
    auto px = [&](int x, int y) { return v[static_cast<size_t>(y) * 1024 + x]; };
    EXPECT_EQ(px(1, 1), 0x7C1F) << "the sprite";
    EXPECT_EQ(px(5, 5), 0x7C3F) << "B + F over the sprite";
    EXPECT_EQ(px(7, 20), 0x03E0) << "the line";
    EXPECT_EQ(px(21, 1), 0x001F) << "the triangle";
    EXPECT_EQ(px(16, 20), 0) << "past the line's end";

    // With the mask checked, a semi-transparent untextured primitive needs the flat batch's
    // own blend state; so does subtraction.
    t_->set_mask_bits(0, 1);
    t_->set_semi_transparency(0, 0);
    pixel_triangle(50, 0);
    t_->set_semi_transparency(1, 1);
    t_->draw_flat_rect(60, 0, 4, 4, 0x0421);
    EXPECT_EQ(s_fb_n, 6);
    EXPECT_EQ(site_count(0, kSiteFlatTex), 1u);
    t_->set_mask_bits(0, 0);
    t_->set_semi_transparency(1, 2);
    t_->draw_flat_rect(70, 0, 4, 4, 0x0421);
    EXPECT_EQ(s_fb_n, 6);
    EXPECT_EQ(s_tb_n, 0);
}

TEST_F(GlBatch, ReplacementCacheEvictsTheLeastRecentlyUsed) {
    const u8 px[4] = {1, 2, 3, 255};
    auto image = [&](u32 id) { return GlHdImage{px, 1, 1, 4, id, ~id, 0, 0, 1, 1, 1}; };
    // Anisotropy on a driver that may lack the filter, and an error left from elsewhere: the
    // upload is still accepted.
    s_tex_aniso = 16;
    p_glBindTexture(0xBAD, 0);
    const GLuint first = hd_gl_texture(image(1));
    ASSERT_NE(first, 0u);
    s_tex_aniso = 1;
    for (u32 id = 2; id <= 4096; ++id) ASSERT_NE(hd_gl_texture(image(id)), 0u) << id;
    EXPECT_EQ(hd_gl_texture(image(1)), first) << "a hit keeps its texture";
    gl_renderer_test_set_pending(0, 3, 0);
    ASSERT_NE(hd_gl_texture(image(5000)), 0u);
    EXPECT_EQ(s_tb_n, 0) << "the pending batch is drawn before a texture goes";
    EXPECT_EQ(hd_gl_find(2, ~2u), -1) << "the oldest use left";
    EXPECT_GE(hd_gl_find(1, ~1u), 0);
    EXPECT_GE(hd_gl_find(5000, ~5000u), 0);
    EXPECT_EQ(s_hd_gl_cache_bytes, 4096u * 4u);
    // A stride other than width x 4 is not used.
    GlHdImage odd = image(6000);
    odd.stride = 8;
    EXPECT_EQ(hd_gl_texture(odd), 0u);
}

}  // namespace
