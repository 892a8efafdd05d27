// The GL renderer's live scale switch on a real context (llvmpipe under Xvfb): 2x, 4x and back
// keeps the displayed rectangle and the drawing area texel-exact while the rest is reseeded
// from the native copy, a refused surface leaves the scale alone, a step during a render pass
// waits for the next present, and a live scale is fitted to the texture limit and the budget.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/enhance/dynres_control.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/render/test/render_scenes.h"

namespace {

namespace rs = render_scenes;

// A native rectangle of the high-resolution surface at the current scale, RGBA8 rows.
std::vector<u32> read_surface(int x, int y, int w, int h) {
    const int S = s_hr_scale;
    std::vector<u32> out(static_cast<size_t>(w) * S * h * S);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
    p_glReadPixels(x * S, y * S, w * S, h * S, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return out;
}

// Whether every native pixel of the rectangle is one colour in all its sub-pixels.
bool blocks_uniform(const std::vector<u32>& img, int w, int h, int S) {
    const int pitch = w * S;
    for (int by = 0; by < h; ++by)
        for (int bx = 0; bx < w; ++bx) {
            const u32 c = img[static_cast<size_t>(by * S) * pitch + bx * S];
            for (int sy = 0; sy < S; ++sy)
                for (int sx = 0; sx < S; ++sx)
                    if (img[static_cast<size_t>(by * S + sy) * pitch + bx * S + sx] != c) return false;
        }
    return true;
}

class GlDynres : public ::testing::Test {
protected:
    void SetUp() override {
        vram_ = rs::start_image();
        if (auto why = gl_.open("halcyne GL dynamic resolution test", vram_.data(), 2); !why.empty())
            SKIP_OR_FAIL_UNDER_CI(why);
        t_ = gl_renderer_test_table();
        ASSERT_EQ(s_hr_scale, 2);
        // Display at VRAM (0, 0), 320 x 240; the drawing area beside it at x 320.
        gpu_write_gp1(0x03000000);
        gpu_write_gp1(0x05000000);
        gpu_write_gp1(0x06000000 | 0x260 | (0xC60 << 12));
        gpu_write_gp1(0x07000000 | 16 | (256 << 10));
        gpu_write_gp1(0x08000001);
        GpuDisplayInfo d{};
        gpu_get_display_info(&d);
        ASSERT_EQ(d.disabled, 0);
        ASSERT_EQ(d.width, 320);
        ASSERT_EQ(d.height, 240);
        testing::internal::CaptureStdout();
        gl_renderer_set_dynamic_resolution(1);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(gl_renderer_dynamic_resolution_ceiling(), 2);
    }
    void TearDown() override {
        gl_renderer_test_refuse_surfaces_above(0);
        s_pass_active = 0;
        gl_renderer_set_dynamic_resolution(0);
        gl_.close(vram_.data());
    }
    // Sub-pixel detail at 2x: slanted edges in the display, in the drawing area and outside both.
    void draw_scene() {
        t_->set_draw_area(0, 0, 1023, 511);
        for (int x0 : {0, 320, 700}) {
            t_->draw_flat_triangle(x0 + 10, 10, x0 + 300, 47, x0 + 40, 230, rs::rgb15(31, 8, 2));
            t_->draw_gouraud_triangle(x0 + 200, 5, rs::rgb15(0, 31, 0), x0 + 310, 200, rs::rgb15(0, 0, 31), x0 + 20,
                                      180, rs::rgb15(31, 31, 0));
        }
        t_->set_draw_area(320, 0, 639, 239);
        gl_flush_batches(kSiteDiag);
    }
    int step(int scale, std::string* log = nullptr) {
        testing::internal::CaptureStdout();
        const int ok = gl_renderer_step_internal_scale_now(scale);
        const std::string out = testing::internal::GetCapturedStdout();
        if (log) *log = out;
        return ok;
    }
    gl_test::Context gl_;
    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
};

TEST_F(GlDynres, UpAndDownKeepsTheDisplayAndTheDrawingAreaExact) {
    // Raise the ceiling to 4x through the live setting, then come back to 2x.
    ASSERT_EQ(gl_renderer_set_internal_scale_live(4), 4);
    ASSERT_EQ(step(2), 1);
    ASSERT_EQ(s_hr_scale, 2);
    draw_scene();
    const auto display = read_surface(0, 0, 320, 240);
    const auto area = read_surface(320, 0, 320, 240);
    ASSERT_FALSE(blocks_uniform(read_surface(700, 0, 320, 240), 320, 240, 2)) << "the scene has sub-pixel detail";
    GlDynresStats before{};
    gl_renderer_dynres_stats(&before);

    ASSERT_EQ(step(4), 1);
    EXPECT_EQ(s_hr_scale, 4);
    EXPECT_EQ(s_out_scale, 4);
    EXPECT_FLOAT_EQ(s_shift_hr, 0.5f / 4 - 0.015625f);
    GlDynresStats mid{};
    gl_renderer_dynres_stats(&mid);
    EXPECT_EQ(mid.level, 4);
    EXPECT_EQ(mid.rects_preserved, 2u);  // the drawing area lies beside the display
    EXPECT_EQ(mid.last_from, 2);
    EXPECT_EQ(mid.last_to, 4);
    ASSERT_EQ(step(2), 1);
    EXPECT_EQ(s_hr_scale, 2);

    EXPECT_EQ(read_surface(0, 0, 320, 240), display);
    EXPECT_EQ(read_surface(320, 0, 320, 240), area);
    // Outside them the surface was reseeded from one sub-pixel of each native pixel.
    EXPECT_TRUE(blocks_uniform(read_surface(700, 0, 320, 240), 320, 240, 2));
    GlDynresStats after{};
    gl_renderer_dynres_stats(&after);
    EXPECT_EQ(after.steps, before.steps + 2);
    EXPECT_EQ(after.hr_reallocs, before.hr_reallocs + 2);
    EXPECT_EQ(after.ceiling, 4);

    // A step to the scale in force touches nothing; 0 means 1x and above the ceiling means it.
    EXPECT_EQ(step(2), 1);
    gl_renderer_dynres_stats(&mid);
    EXPECT_EQ(mid.steps, after.steps);
    EXPECT_EQ(step(0), 1);
    EXPECT_EQ(s_hr_scale, 1);
    EXPECT_EQ(step(9), 1);
    EXPECT_EQ(s_hr_scale, 4);
}

TEST_F(GlDynres, OverlappingRectanglesKeepTheirPixelsAndTheRestIsReseededEverywhere) {
    // The drawing area overlaps the display's corner: the seed must cover every piece of VRAM
    // outside both, also where the surface coming back still holds an older picture.
    ASSERT_EQ(gl_renderer_set_internal_scale_live(4), 4);
    ASSERT_EQ(step(2), 1);
    t_->set_draw_area(0, 0, 1023, 511);
    for (int x0 : {0, 180, 500, 760})
        for (int y0 : {0, 200, 330})
            t_->draw_flat_triangle(x0 + 5, y0 + 3, x0 + 250, y0 + 40, x0 + 30, y0 + 170, rs::rgb15(31, 20, x0 / 40));
    t_->set_draw_area(200, 100, 519, 339);
    gl_flush_batches(kSiteDiag);
    struct Probe {
        int x, y, w, h;
    };
    const Probe outside[] = {{0, 340, 1024, 172}, {520, 0, 504, 340}, {0, 240, 200, 100}, {320, 0, 200, 100}};
    for (const Probe& p : outside)
        ASSERT_FALSE(blocks_uniform(read_surface(p.x, p.y, p.w, p.h), p.w, p.h, 2)) << p.x << "," << p.y;
    const auto display = read_surface(0, 0, 320, 240);
    const auto area = read_surface(200, 100, 320, 240);

    ASSERT_EQ(step(4), 1);
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.rects_preserved, 2u);
    ASSERT_EQ(step(2), 1);
    EXPECT_EQ(read_surface(0, 0, 320, 240), display);
    EXPECT_EQ(read_surface(200, 100, 320, 240), area);
    for (const Probe& p : outside)
        EXPECT_TRUE(blocks_uniform(read_surface(p.x, p.y, p.w, p.h), p.w, p.h, 2)) << p.x << "," << p.y;
}

TEST_F(GlDynres, DrawingAreaInsideTheDisplayIsOneRectangle) {
    t_->set_draw_area(0, 0, 319, 239);
    ASSERT_EQ(step(1), 1);
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.rects_preserved, 1u);
    gpu_write_gp1(0x03000001);  // display off (a movie's blank): only the drawing area
    t_->set_draw_area(320, 0, 639, 239);
    ASSERT_EQ(step(2), 1);
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.rects_preserved, 1u);
}

TEST_F(GlDynres, RefusedSurfaceKeepsTheScale) {
    ASSERT_EQ(gl_renderer_set_internal_scale_live(4), 4);
    ASSERT_EQ(step(2), 1);
    GlDynresStats before{};
    gl_renderer_dynres_stats(&before);
    gl_renderer_test_refuse_surfaces_above(2);
    std::string log;
    EXPECT_EQ(step(4, &log), 0);
    EXPECT_EQ(log, "halcyne: dynamic resolution 2x -> 4x refused (the surface could not be allocated)\n");
    EXPECT_EQ(s_hr_scale, 2);
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.refused, before.refused + 1);
    EXPECT_EQ(st.level, 2);

    // Shrinking when no new surface can be had reuses the larger one.
    ASSERT_EQ(step(1), 1);  // allowed: 1x <= 2x
    gl_renderer_test_refuse_surfaces_above(0);
    EXPECT_EQ(step(2), 1);
}

TEST_F(GlDynres, StepDuringARenderPassWaitsForTheNextPresent) {
    s_pass_active = 1;
    EXPECT_EQ(step(1), 0);
    EXPECT_EQ(s_hr_scale, 2);
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.deferred, 1u);
    EXPECT_EQ(st.pending, 1);
    s_pass_active = 0;
    testing::internal::CaptureStdout();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s_hr_scale, 1);
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.pending, 0);
    EXPECT_EQ(st.level, 1);
}

TEST_F(GlDynres, LiveScaleFitsTheTextureLimitAndTheBudget) {
    const i32 max_dim = s_gl_max_dim;
    const u64 budget = s_vram_budget;
    s_vram_budget = 64ull << 20;
    EXPECT_EQ(gl_renderer_set_internal_scale_live(16), 4);  // 4^2 x 4 MiB = 64 MiB
    EXPECT_EQ(s_hr_scale, 4);
    s_vram_budget = budget;
    s_gl_max_dim = 8192;
    if (max_dim == 0 || max_dim >= 8192) {
        EXPECT_EQ(gl_renderer_set_internal_scale_live(16), 8);
        EXPECT_EQ(s_hr_scale, 8);
        EXPECT_EQ(gl_renderer_dynamic_resolution_ceiling(), 8);
    }
    s_gl_max_dim = max_dim;
    s_pass_active = 1;
    EXPECT_EQ(gl_renderer_set_internal_scale_live(2), 0);
    s_pass_active = 0;
    EXPECT_EQ(gl_renderer_set_internal_scale_live(1), 1);
    EXPECT_EQ(s_hr_scale, 1);
    EXPECT_EQ(gl_renderer_internal_scale_live_capable(), 1);
}

}  // namespace
