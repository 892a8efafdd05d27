// The OpenGL back end's native-wide surfaces on a real context (llvmpipe under Xvfb): a 16:9 wide
// frame over two frame-buffer bases (margin geometry, clears, margin clears, a full-band
// background, a feedback rectangle) read back against the software rasterizer's wide surfaces
// at 1x and 4x, the centre-mirror path against the full double draw, the surface slots' edge
// cases, the bounded read-out and the presentation of a wide frame. Tests skip without GL (fail under CI).
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_config.h"
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/host/game_window.h"
#include "runtime/host/sw_present.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/post_fx.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/render/test/render_scenes.h"

namespace {

namespace rs = render_scenes;
namespace fs = std::filesystem;
constexpr int kWideW = 428, kMargin = 54, kRows = 240;

u16 rgb(int r, int g, int b) { return rs::rgb15(r, g, b); }

// The wide frame: base 0 gets a full-band background, margin geometry and clears; base 320 a
// frame of its own with a feedback rectangle taken from base 0's surface.
void wide_frame(const GpuBackend* t) {
    t->wide_configure(kWideW, kMargin);
    t->wide_set_view(0, 0, 0, 0);
    t->set_draw_area(0, 0, 319, 239);
    t->wide_set_target(0);
    t->fill_rect(0, 0, 320, kRows, rgb(0, 0, 6));  // the guest's clear, mirrored in the surface
    t->wide_clear(0, 0, kRows, rgb(0, 0, 6));
    t->draw_flat_rect(0, 0, 320, 200, rgb(2, 4, 8));
    t->wide_clear_margins(0, 200, 40, rgb(20, 0, 20), 3);
    t->draw_flat_triangle(-50, 10, 60, 20, 0, 90, rgb(31, 0, 0));
    t->draw_gouraud_triangle(250, 30, rgb(31, 0, 0), 370, 60, rgb(0, 31, 0), 280, 150, rgb(0, 0, 31));
    t->set_color_modulation(128, 128, 128, 1);
    t->draw_textured_rect(100, 100, 64, 64, 0, 0, rs::kClutX, rs::kClut4Y, rs::kPage4);
    t->draw_textured_triangle(-40, 150, 0, 0, 40, 150, 120, 0, -40, 230, 0, 120, rs::kClutX, rs::kClut8Y, rs::kPage8);
    t->draw_line(-30, 195, 350, 180, rgb(31, 31, 31));
    t->set_semi_transparency(1, 1);
    t->draw_flat_rect(150, 20, 100, 40, rgb(8, 8, 8));
    t->set_semi_transparency(0, 0);
    t->draw_flat_triangle(20, 120, 90, 120, 50, 170, rgb(0, 20, 31));  // inside the 4:3 centre
    // The second frame buffer.
    t->set_draw_area(320, 0, 639, 239);
    t->wide_set_target(320);
    t->fill_rect(320, 0, 320, kRows, rgb(4, 0, 0));
    t->wide_clear(320, 0, kRows, rgb(4, 0, 0));
    t->draw_flat_triangle(280, 40, 400, 40, 300, 160, rgb(0, 31, 0));
    t->draw_gouraud_triangle(600, 20, rgb(31, 31, 0), 700, 100, rgb(0, 31, 31), 610, 200, rgb(31, 0, 31));
    // Into base 320's left margin from base 0's: the centre is the VRAM copy's business.
    t->wide_feedback_rect(0, -50, 0, 290, 120, 30, 80, 128, 128, 128, 0, -1);
    t->wide_disable_target();
}

class GlWide : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        vram_ = rs::start_image();
        if (auto why = gl_.open("halcyne GL wide test", vram_.data(), GetParam(), {.aspect_w = 16, .aspect_h = 9}); !why.empty())
            SKIP_OR_FAIL_UNDER_CI(why);
        t_ = gl_renderer_test_table();
        S_ = s_out_scale;
        ASSERT_EQ(S_, GetParam());
        gl_renderer_set_wide_fast(1);
        gl_renderer_set_ws_ablate(0);
        gl_renderer_set_accurate_blending(1);
    }
    void TearDown() override {
        if (gl_.context) t_->wide_configure(0, 0);
        gl_.close(vram_.data());
    }

    // Rows 0..239 of a base's wide surface from a table, at scale s.
    static std::vector<u32> read(const GpuBackend* t, int base, int s) {
        const int W = kWideW * s;
        std::vector<u32> out(static_cast<size_t>(W) * kRows * s, 0);
        if (t->render_wide_display(out.data(), W * 4, base, 0, kRows, static_cast<int>(out.size())) != W * kRows * s)
            return {};
        return out;
    }

    // The wide frame through the software rasterizer at scale s, both bases.
    std::vector<std::vector<u32>> software(int s) {
        std::vector<u16> v = rs::start_image();
        sw_renderer_init(v.data());
        sw_renderer_set_scale(s);
        rs::reset_state(&SW_BACKEND);
        wide_frame(&SW_BACKEND);
        std::vector<std::vector<u32>> out{read(&SW_BACKEND, 0, s), read(&SW_BACKEND, 320, s)};
        SW_BACKEND.wide_configure(0, 0);
        sw_renderer_set_scale(1);
        sw_renderer_rebind_vram(vram_.data());
        return out;
    }

    std::vector<std::vector<u32>> gl(int fast) {
        gl_renderer_set_wide_fast(fast);
        vram_ = rs::start_image();
        t_->init(vram_.data());
        rs::reset_state(t_);
        gl_renderer_flush_cpu_uploads();
        wide_frame(t_);
        return {read(t_, 0, S_), read(t_, 320, S_)};
    }

    void expect_rule(const std::vector<u32>& got, const std::vector<u32>& want, const std::string& tag) {
        ASSERT_FALSE(got.empty()) << tag;
        ASSERT_EQ(got.size(), want.size()) << tag;
        const int W = kWideW * S_, H = kRows * S_;
        const rs::Compare c = rs::compare_rgb(got.data(), want.data(), W, H, 0.01);
        if (!c.ok()) {
            rs::write_png32(tag + "_got.png", got.data(), W, H);
            rs::write_png32(tag + "_want.png", want.data(), W, H);
        }
        EXPECT_TRUE(c.ok()) << tag << ": " << c.differing << " differ, " << c.allowed << " allowed (limit " << c.limit
                            << "), " << c.bad << " beyond:" << c.first;
    }

    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
    int S_ = 1;
    gl_test::Context gl_;
};

INSTANTIATE_TEST_SUITE_P(Scales, GlWide, ::testing::Values(1, 4));

u32 at(const std::vector<u32>& img, int S, int x, int y) {
    return img[static_cast<size_t>(y * S) * kWideW * S + static_cast<size_t>(x * S)];
}

TEST_P(GlWide, WideFrameMeetsTheRuleAgainstSoftware) {
    const std::vector<std::vector<u32>> want = software(S_);
    ASSERT_FALSE(want[0].empty());
    ASSERT_FALSE(want[1].empty());
    const std::vector<std::vector<u32>> got = gl(1);
    const std::string tag = "gl_wide_x" + std::to_string(S_);
    expect_rule(got[0], want[0], tag + "_base0");
    expect_rule(got[1], want[1], tag + "_base320");
    // Geometry reached the margins: the red triangle at the left, the full-band background
    // edge to edge, the cleared margin rows at the bottom.
    ASSERT_FALSE(got[0].empty());
    EXPECT_EQ(at(got[0], S_, 20, 30), 0xFFF80000u);
    EXPECT_EQ(at(got[0], S_, 427, 5) & 0xF8F8F8u, 0x102040u);
    EXPECT_EQ(at(got[0], S_, 2, 230) & 0xF8F8F8u, 0xA000A0u);
    // The full double draw gives the same surfaces as the centre copy.
    const std::vector<std::vector<u32>> full = gl(0);
    expect_rule(full[0], got[0], tag + "_full0");
    expect_rule(full[1], got[1], tag + "_full320");
}

TEST_P(GlWide, DeferredWideDrawsMatchDirectOnes) {
    // Queued (the default): the margin geometry waits in the queue until a read replays it.
    s_wide_queue = -1;
    unsetenv("PSX_GL_WIDE_QUEUE");
    psx_env_reset_for_tests();
    vram_ = rs::start_image();
    t_->init(vram_.data());
    rs::reset_state(t_);
    gl_renderer_flush_cpu_uploads();
    t_->wide_configure(kWideW, kMargin);
    t_->set_draw_area(0, 0, 319, 239);
    t_->wide_set_target(0);
    t_->draw_flat_triangle(-50, 10, 60, 20, 0, 90, rgb(31, 0, 0));
    t_->set_color_modulation(128, 128, 128, 1);
    t_->draw_textured_triangle(-40, 150, 0, 0, 40, 150, 120, 0, -40, 230, 0, 120, rs::kClutX, rs::kClut8Y, rs::kPage8);
    t_->draw_line(-30, 195, 350, 180, rgb(31, 31, 31));  // a line batch lands after the queued ones
    t_->draw_flat_triangle(300, 10, 380, 20, 320, 90, rgb(0, 31, 0));
    gl_flush_batches(kSiteDiag);
    EXPECT_EQ(s_hiw, 0);
    EXPECT_GE(hiw_queue_wide_entries(), 1);
    const u64 flushes = s_hq_flushes;
    const std::vector<u32> queued = read(t_, 0, S_);
    EXPECT_EQ(hiw_queue_size(), 0);
    EXPECT_EQ(hiw_queue_wide_entries(), 0);
    EXPECT_GT(s_hq_flushes, flushes);
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(at(queued, S_, 20, 30), 0xFFF80000u);
    EXPECT_EQ(at(queued, S_, kWideW - 10, 30) & 0xF8F8F8u, 0x00F800u);
    // The whole wide frame, queued and drawn directly ("0" turns the queue off).
    const std::vector<std::vector<u32>> a = gl(0);
    setenv("PSX_GL_WIDE_QUEUE", "0", 1);
    psx_env_reset_for_tests();
    s_wide_queue = -1;
    const std::vector<std::vector<u32>> b = gl(0);
    EXPECT_EQ(hiw_wide_queue_on(), 0);
    EXPECT_EQ(hiw_queue_size(), 0);
    unsetenv("PSX_GL_WIDE_QUEUE");
    psx_env_reset_for_tests();
    s_wide_queue = -1;
    const std::string tag = "gl_wide_queue_x" + std::to_string(S_);
    expect_rule(b[0], a[0], tag + "_base0");
    expect_rule(b[1], a[1], tag + "_base320");
}

TEST_P(GlWide, WideWorkIsTimedInTheFrameTrace) {
    ASSERT_TRUE(gl_test::restart_with("PSX_FRAME_TRACE", "1"));
    t_->init(vram_.data());
    rs::reset_state(t_);
    gl_renderer_flush_cpu_uploads();
    gl_renderer_set_wide_fast(0);  // every batch draws (or queues) into the wide surface
    for (int i = 0; i < 5; ++i) {  // the first is read back at the fifth present
        wide_frame(t_);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    }
    double agg[18] = {};
    const int frames = gl_renderer_perf_aggregate(-1, agg);
    if (frames == 0) GTEST_SKIP() << "no timer queries";
    EXPECT_GT(agg[12], 0.0) << "mirror spans: wide draws, the queue's tail, wide clears";
    EXPECT_GE(agg[10], 0.0);
    EXPECT_EQ(agg[16], 2.0) << "wide-surface sets a frame";
    EXPECT_GT(agg[14], 0.0) << "wide-surface milliseconds";
    EXPECT_EQ(agg[17], 0.0) << "surfaces are made once, before the frames measured";
    EXPECT_EQ(s_mq_open, 0);
}

TEST_P(GlWide, SlotsAndClearsFollowTheirRules) {
    GlWideView v;
    // Width 0 releases every surface and later operations do nothing.
    t_->wide_configure(kWideW, kMargin);
    EXPECT_NE(t_->wide_set_target(0), nullptr);
    t_->wide_configure(0, 0);
    gl_renderer_test_wide_state(&v);
    EXPECT_EQ(v.width, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.fbo[i], 0u);
    EXPECT_EQ(t_->wide_set_target(0), nullptr);
    std::vector<u32> row(static_cast<size_t>(kWideW) * S_ * S_ * 16);
    EXPECT_EQ(t_->render_wide_display(row.data(), kWideW * S_ * 4, 0, 0, 1, static_cast<int>(row.size())), 0);

    // The same width again with another margin keeps the surfaces and their contents.
    t_->wide_configure(kWideW, kMargin);
    t_->wide_set_target(0);
    t_->wide_clear(0, 0, 512, 0x001F);
    t_->wide_configure(kWideW, 40);
    gl_renderer_test_wide_state(&v);
    EXPECT_EQ(v.margin, 40);
    EXPECT_EQ(v.base[0], 0);
    gl_renderer_set_wide_fast(0);  // read the surface as drawn, without the centre copy
    ASSERT_GT(t_->render_wide_display(row.data(), kWideW * S_ * 4, 0, 0, 1, static_cast<int>(row.size())), 0);
    EXPECT_EQ(row[0], 0xFFF80000u);

    // Four bases get surfaces; a fifth gets none and leaves no target.
    for (int b : {320, 640, 960}) EXPECT_NE(t_->wide_set_target(b), nullptr);
    EXPECT_EQ(t_->wide_set_target(100), nullptr);
    gl_renderer_test_wide_state(&v);
    EXPECT_EQ(v.cur_slot, -1);

    // Clears: y < 0 starts at row 0, past 512 stops at the last row.
    t_->wide_configure(kWideW, kMargin);
    t_->wide_clear(640, 0, 512, 0);
    t_->wide_clear(640, -5, 10, 0x03E0);
    t_->wide_clear(640, 508, 10, 0x7C00);
    std::vector<u32> full(static_cast<size_t>(kWideW) * S_ * 512 * S_);
    int w = 0, h = 0;
    ASSERT_EQ(t_->wide_dump_full(full.data(), static_cast<int>(full.size()), &w, &h, 640), kWideW * S_ * 512 * S_);
    EXPECT_EQ(w, kWideW * S_);
    EXPECT_EQ(h, 512 * S_);
    auto px = [&](int x, int y) { return full[static_cast<size_t>(y * S_) * w + static_cast<size_t>(x * S_)]; };
    EXPECT_EQ(px(0, 0) & 0xFFFFFFu, 0x00F800u);
    EXPECT_EQ(px(0, 4) & 0xFFFFFFu, 0x00F800u);
    EXPECT_EQ(px(0, 5) & 0xFFFFFFu, 0u);
    EXPECT_EQ(px(0, 507) & 0xFFFFFFu, 0u);
    EXPECT_EQ(px(0, 511) & 0xFFFFFFu, 0x0000F8u);

    // Accurate blending: 0x7FFF clears to 248 per channel with alpha 0; 0x8000 to black with
    // alpha 1 and the stencil bit, which a mask-checked draw then respects.
    gl_renderer_set_accurate_blending(1);
    t_->wide_clear(640, 0, 4, 0x7FFF);
    t_->wide_clear(640, 4, 4, 0x8000);
    ASSERT_GT(t_->wide_dump_full(full.data(), static_cast<int>(full.size()), &w, &h, 640), 0);
    EXPECT_EQ(px(0, 0), 0x00F8F8F8u);
    EXPECT_EQ(px(0, 4), 0xFF000000u);
    t_->set_draw_area(0, 0, 1023, 511);
    t_->wide_set_target(640);
    t_->set_mask_bits(0, 1);
    t_->draw_flat_rect(600, 0, 20, 8, rgb(31, 31, 31));
    t_->set_mask_bits(0, 0);
    ASSERT_GT(t_->wide_dump_full(full.data(), static_cast<int>(full.size()), &w, &h, 640), 0);
    EXPECT_EQ(px(600 - 640 + kMargin, 4), 0xFF000000u);        // masked: kept
    EXPECT_EQ(px(600 - 640 + kMargin, 0) & 0xF8F8F8u, 0xF8F8F8u);  // unmasked: drawn

    // Margin clears (without accurate blending: 31 is 255): sides 3 both margins, the centre
    // kept; a margin of 0 clears nothing.
    gl_renderer_set_accurate_blending(0);
    t_->wide_clear(960, 0, 16, 0);
    t_->wide_clear_margins(960, 0, 16, 0x001F, 3);
    ASSERT_GT(t_->wide_dump_full(full.data(), static_cast<int>(full.size()), &w, &h, 960), 0);
    EXPECT_EQ(px(0, 0) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(px(kMargin - 1, 0) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(px(kMargin, 0) & 0xFFFFFFu, 0u);
    EXPECT_EQ(px(kWideW - kMargin, 0) & 0xFFFFFFu, 0xFF0000u);
    t_->wide_configure(kWideW, 0);
    t_->wide_clear(960, 0, 16, 0);
    t_->wide_clear_margins(960, 0, 16, 0x001F, 3);
    ASSERT_GT(t_->wide_dump_full(full.data(), static_cast<int>(full.size()), &w, &h, 960), 0);
    EXPECT_EQ(px(0, 0) & 0xFFFFFFu, 0u);

    // A feedback rectangle from the target's own base draws nothing.
    t_->wide_configure(kWideW, kMargin);
    t_->wide_set_target(960);
    t_->wide_feedback_rect(960, 0, 0, 0, 0, 64, 16, 128, 128, 128, 1, -1);
    ASSERT_GT(t_->wide_dump_full(full.data(), static_cast<int>(full.size()), &w, &h, 960), 0);
    EXPECT_EQ(px(kMargin + 10, 2) & 0xFFFFFFu, 0u);
    t_->wide_disable_target();
    gl_renderer_set_accurate_blending(1);
}

TEST_P(GlWide, SwitchesLimitsAndAspect) {
    gl_renderer_set_ws_ablate(7);
    EXPECT_EQ(gl_renderer_get_ws_ablate(), 0);
    gl_renderer_set_ws_ablate(2);
    EXPECT_EQ(gl_renderer_get_ws_ablate(), 2);
    gl_renderer_set_ws_ablate(0);
    EXPECT_EQ(gl_renderer_set_wide_fast(5), 1);
    EXPECT_EQ(gl_renderer_set_wide_fast(0), 0);
    EXPECT_EQ(gl_renderer_get_wide_fast(), 0);
    gl_renderer_set_wide_fast(1);

    // The centre test: the right edge is exclusive; never while the view is enabled.
    t_->wide_configure(kWideW, kMargin);
    t_->wide_set_target(0);
    const int cw = kWideW - 2 * kMargin;
    EXPECT_EQ(mirror_x_center_only(0, cw), 0);
    EXPECT_EQ(mirror_x_center_only(0, cw - 1), 1);
    EXPECT_EQ(mirror_x_center_only(-1, 10), 0);
    t_->wide_set_view(1, 0, 0, 0);
    EXPECT_EQ(mirror_x_center_only(0, cw - 1), 0);
    t_->wide_set_view(0, 0, 0, 0);
    // Nor while the frame's background needs a full composite (native-wide at 16:9 with the flat
    // backdrop).
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_nw_flat_backdrop(1);
    ASSERT_EQ(gpu_ws_background_requires_full_composite(), 1);
    EXPECT_EQ(mirror_x_center_only(0, cw - 1), 0);
    gpu_ws_set_nw_flat_backdrop(0);
    gpu_ws_configure(4, 3, 0, 0, 0);
    EXPECT_EQ(mirror_x_center_only(0, cw - 1), 1);

    // The size-limit message: once per width, again after a new width.
    const i32 saved = s_gl_max_dim;
    s_gl_max_dim = kWideW * S_ - 1;
    t_->wide_configure(kWideW + 2, kMargin + 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(t_->wide_set_target(320), nullptr);
    EXPECT_EQ(t_->wide_set_target(320), nullptr);
    t_->wide_clear(320, 0, 8, 0);
    std::string out = testing::internal::GetCapturedStdout();
    const std::string msg = "exceeds the GPU limit";
    size_t n = 0;
    for (size_t p = out.find(msg); p != std::string::npos; p = out.find(msg, p + 1)) ++n;
    EXPECT_EQ(n, 1u) << out;
    t_->wide_configure(kWideW + 4, kMargin + 2);
    testing::internal::CaptureStdout();
    t_->wide_set_target(320);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(msg), std::string::npos);

    // Aspect fitting for a 320-wide centre at 16:9.
    s_gl_max_dim = 400 * S_;
    int num = 16, den = 9;
    EXPECT_EQ(gl_renderer_fit_wide_aspect(320, &num, &den), 1);
    EXPECT_EQ(num, 133);
    EXPECT_EQ(den, 80);
    s_gl_max_dim = 426 * S_;
    num = 16;
    den = 9;
    EXPECT_EQ(gl_renderer_fit_wide_aspect(320, &num, &den), 0);
    EXPECT_EQ(num, 16);
    EXPECT_EQ(den, 9);
    s_gl_max_dim = saved;
}

TEST_P(GlWide, ReadOutIsBoundedAndCutAtTheLastRow) {
    t_->wide_configure(kWideW, kMargin);
    t_->wide_set_target(0);
    t_->wide_clear(0, 0, 512, 0x7C00);
    const int W = kWideW * S_;
    // A buffer sized for the native picture receives only the rows that fit whole.
    std::vector<u32> native(static_cast<size_t>(kWideW) * 4 + 16, 0x12345678u);
    const int cap = kWideW * 4;
    const int got = t_->render_wide_display(native.data(), W * 4, 0, 0, 4, cap);
    EXPECT_EQ(got, W * std::min(4 * S_, cap / W));
    for (size_t i = static_cast<size_t>(cap); i < native.size(); ++i) ASSERT_EQ(native[i], 0x12345678u) << i;
    // Rows past line 511 are cut; every pixel read is opaque.
    std::vector<u32> tail(static_cast<size_t>(W) * 40 * S_);
    EXPECT_EQ(t_->render_wide_display(tail.data(), W * 4, 0, 500, 40, static_cast<int>(tail.size())), W * 12 * S_);
    for (int i = 0; i < W * 12 * S_; ++i) ASSERT_EQ(tail[static_cast<size_t>(i)] >> 24, 0xFFu);
}

TEST_P(GlWide, PresentsTheWideSurfaceWithItsMargins) {
    const char* tmp = std::getenv("HALCYNE_TEST_TMP");
    const fs::path data = fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
                          ("gl_wide_present_" + std::to_string(::getpid()) + "_" + std::to_string(S_));
    fs::remove_all(data);
    fs::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    gl_present_test_reset_shots();
    gl_renderer_set_display_aspect(16, 9);
    vram_ = rs::start_image();
    t_->init(vram_.data());
    rs::reset_state(t_);
    gl_renderer_flush_cpu_uploads();
    wide_frame(t_);
    EXPECT_EQ(gl_renderer_present_wide_fbo(100, 0, kRows, 0), 0);  // no surface for that base
    // The swapped frame, through a screenshot: the left margin's red triangle lies left of the
    // 4:3 centre, the background spans the whole width.
    ASSERT_TRUE(present_shot_request("wide.png"));
    ASSERT_EQ(gl_renderer_present_wide_fbo(0, 0, kRows, 0), 1);
    EXPECT_EQ(present_shot_ok(), 1);
    int w = 0, h = 0, c = 0;
    u8* px = stbi_load((psx_screenshot_folder() / "wide.png").c_str(), &w, &h, &c, 3);
    ASSERT_NE(px, nullptr);
    const GlFit f = gl_present_fit(w, h, 16, 9, 0);
    auto pixel = [&](int x, int y) {
        const int wx = f.x + (2 * x + 1) * f.w / (2 * kWideW), wy = f.y + (2 * y + 1) * f.h / (2 * kRows);
        const u8* p = px + (static_cast<size_t>(wy) * w + wx) * 3;
        return static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(pixel(20, 30) & 0xF0F0F0u, 0xF00000u);
    EXPECT_EQ(pixel(425, 5) & 0xF8F8F8u, 0x102040u);
    EXPECT_EQ(pixel(2, 230) & 0xF0F0F0u, 0xA000A0u);
    stbi_image_free(px);
    gl_renderer_set_display_aspect(4, 3);
    gl_present_test_reset_shots();
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(data);
}

}  // namespace

namespace {

// The wide frame drawn afresh on the table's VRAM.
void fresh_wide_frame(const GpuBackend* t, std::vector<u16>* vram) {
    *vram = rs::start_image();
    t->init(vram->data());
    rs::reset_state(t);
    gl_renderer_flush_cpu_uploads();
    wide_frame(t);
}

int slot_of(int base) {
    for (int i = 0; i < 4; ++i)
        if (s_wide_fbo[i] && s_wide_base[i] == base) return i;
    return -1;
}

}  // namespace

// An unchanged wide picture is not drawn again: a forced present, a drawing in any column of its
// line bands or another rectangle presents it, and each drawn present clears those bands.
TEST_P(GlWide, AnUnchangedWidePictureIsSkippedUntilItsBandsAreDrawn) {
    fresh_wide_frame(t_, &vram_);
    gl_renderer_invalidate_present();
    const u64 swaps0 = gl_present_test_state().swaps;
    for (int i = 0; i < 8; ++i) ASSERT_EQ(gl_renderer_present_wide_fbo(0, 0, kRows, 0), 1);
    EXPECT_EQ(gl_present_test_state().swaps, swaps0 + 8) << "eight presents forced after invalidation";
    EXPECT_EQ(gl_present_test_state().last_path, 1);
    EXPECT_EQ(gl_renderer_present_rect_dirty(0, 0, 1024, kRows), 0) << "the present clears its whole line bands";
    u64 skips = 0, swaps = 0, marks = 0;
    int force = -1;
    gl_renderer_present_probe_take(&skips, &swaps, &marks, &force);
    EXPECT_EQ(force, 0);
    EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, kRows, 0), 1) << "a skip still counts as shown";
    EXPECT_EQ(gl_present_test_state().swaps, swaps0 + 8) << "unchanged: no swap";
    gl_renderer_present_probe_take(&skips, &swaps, &marks, &force);
    EXPECT_EQ(skips, 1u);
    // Far beside the display's columns, in the shown lines: drawn again.
    t_->fill_rect(900, 100, 16, 16, 0x7FFF);
    EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, kRows, 0), 1);
    EXPECT_EQ(gl_present_test_state().swaps, swaps0 + 9);
    // Below the shown lines: not.
    t_->fill_rect(0, 300, 16, 16, 0x7FFF);
    EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, kRows, 0), 1);
    EXPECT_EQ(gl_present_test_state().swaps, swaps0 + 9);
    // Other lines: another rectangle.
    EXPECT_EQ(gl_renderer_present_wide_fbo(0, 8, kRows - 8, 0), 1);
    EXPECT_EQ(gl_present_test_state().swaps, swaps0 + 10);
    GlPresEntry e{};
    ASSERT_EQ(gl_renderer_pres_get(gl_renderer_pres_total() - 1, &e), 1);
    EXPECT_EQ(e.path, 1);
    EXPECT_EQ(e.src[1], 8);
    EXPECT_EQ(e.src[2], kWideW);
    EXPECT_EQ(e.src[3], kRows - 8);
}

// Under dynamic allocation a slot's used lines take in every presented rectangle's, so that a
// rescale carries them; without it they are left alone.
TEST_P(GlWide, DynamicAllocationWidensTheSlotsUsedLines) {
    fresh_wide_frame(t_, &vram_);
    const int k = slot_of(0);
    ASSERT_GE(k, 0);
    const i32 saved = s_alloc_scale;
    s_dyn_wide_y0[k] = s_dyn_wide_y1[k] = 0;
    s_alloc_scale = 0;
    ASSERT_EQ(gl_renderer_present_wide_fbo(0, 16, 200, 0), 1);
    EXPECT_EQ(s_dyn_wide_y1[k], 0) << "no dynamic allocation: nothing kept";
    s_alloc_scale = S_;
    const struct {
        int y, h, y0, y1;
    } rows[] = {{16, 200, 16, 216}, {0, 100, 0, 216}, {400, 200, 0, 512}, {-20, 40, 0, 512}};
    for (const auto& r : rows) {
        ASSERT_EQ(gl_renderer_present_wide_fbo(0, r.y, r.h, 0), 1) << r.y;
        EXPECT_EQ(s_dyn_wide_y0[k], r.y0) << r.y;
        EXPECT_EQ(s_dyn_wide_y1[k], r.y1) << r.y;
    }
    s_alloc_scale = saved;
}

// Bloom reads the glow mask: the wide surface is noted as its source, and the centre band,
// a copy of the display's columns, as the scaled surface's span there.
TEST_P(GlWide, AWidePresentNotesItsSurfaceAndTheCentreForThePostEffects) {
    fresh_wide_frame(t_, &vram_);
    gl_renderer_set_bloom(0.5f);
    ASSERT_EQ(postfx_test_state().bcls_on, 1);
    gl_renderer_invalidate_present();
    ASSERT_EQ(gl_renderer_present_wide_fbo(0, 0, kRows, 0), 1);
    PfxTestState st = postfx_test_state();
    EXPECT_EQ(st.notes_seen[0], 1) << "the wide surface is a known source";
    EXPECT_EQ(st.notes_seen[1], 1) << "the centre copy comes from the scaled surface";
    EXPECT_EQ(st.notes_seen[2], (1000 * kMargin + kWideW / 2) / kWideW);
    EXPECT_EQ(st.notes_seen[3], (1000 * (kWideW - kMargin) + kWideW / 2) / kWideW);
    // Without the fast centre copy the centre is drawn into the surface itself.
    gl_renderer_set_wide_fast(0);
    ASSERT_EQ(gl_renderer_present_wide_fbo(0, 0, kRows, 0), 1);
    st = postfx_test_state();
    EXPECT_EQ(st.notes_seen[0], 1);
    EXPECT_EQ(st.notes_seen[1], 0);
    gl_renderer_set_wide_fast(1);
    gl_renderer_set_bloom(0.0f);
}

// The glow mask the post effects read (stencil bit 1) is marked wherever a batch is drawn: in the
// wide surface's margins too, for textured and untextured 3D primitives alike, whether the wide
// draw is queued or direct.
TEST_P(GlWide, MarginsTakeTheGlowMarksOf3dPrimitives) {
    gl_renderer_set_bloom(0.5f);
    ASSERT_EQ(postfx_test_state().bcls_on, 1);
    vram_ = rs::start_image();
    t_->init(vram_.data());
    rs::reset_state(t_);
    gl_renderer_flush_cpu_uploads();
    t_->wide_configure(kWideW, kMargin);
    t_->wide_set_view(0, 0, 0, 0);
    t_->set_draw_area(0, 0, 319, 239);
    t_->wide_set_target(0);
    t_->set_color_modulation(128, 128, 128, 1);
    auto precise = [&](int x0, int y0, int x1, int y1, int x2, int y2) {
        t_->set_precise_triangle(1, x0 * 65536, y0 * 65536, x1 * 65536, y1 * 65536, x2 * 65536, y2 * 65536);
        t_->set_depth_triangle(1, 2000.0f, 2000.0f, 2000.0f);
    };
    // Two rows of margin triangles: textured (opaque texels of the 4-bit page), then untextured.
    precise(-50, 20, -10, 20, -50, 60);
    t_->draw_textured_triangle(-50, 20, 0, 0, -10, 20, 40, 0, -50, 60, 0, 40, rs::kClutX, rs::kClut4Y, rs::kPage4);
    precise(-50, 100, -10, 100, -50, 140);
    t_->draw_flat_triangle(-50, 100, -10, 100, -50, 140, rgb(31, 0, 0));
    gl_flush_batches(kSiteDiag);
    hiw_flush_pending_queue(kSiteDiag);
    const int k = slot_of(0);
    ASSERT_GE(k, 0);
    GlWideView v{};
    gl_renderer_test_wide_state(&v);
    auto stencil_at = [&](int wx, int y) {
        u8 st = 0;
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, v.fbo[k]);
        p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        p_glReadPixels(wx * S_, y * S_, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &st);
        p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return st;
    };
    // VRAM x -45 lands in wide column kMargin - 45.
    EXPECT_EQ(stencil_at(kMargin - 45, 25) & 2, 2) << "textured";
    EXPECT_EQ(stencil_at(kMargin - 45, 105) & 2, 2) << "untextured";
    EXPECT_EQ(stencil_at(kMargin - 45, 80) & 2, 0) << "between them nothing was drawn";
    t_->wide_disable_target();
    gl_renderer_set_bloom(0.0f);
}

// A surface kept at a larger allocation than the scale in use (a dynamic step down that could
// not reallocate) holds the picture in its lower-left part, which alone is shown. Only a scale
// above 1 has such an allocation.
class GlWideAlloc : public GlWide {};
INSTANTIATE_TEST_SUITE_P(Scale4, GlWideAlloc, ::testing::Values(4));

TEST_P(GlWideAlloc, ASurfaceAllocatedAboveTheScaleShowsItsUsedPart) {
    fresh_wide_frame(t_, &vram_);
    const int k = slot_of(0);
    ASSERT_GE(k, 0);
    ASSERT_EQ(s_wide_as[k], S_);
    // The picture rescaled in place to scale 1 into the lower-left corner, as a step down does.
    const int W = kWideW * S_, H = 512 * S_;
    GLuint tex = 0, fbo = 0;
    p_glGenTextures(1, &tex);
    p_glBindTexture(GL_TEXTURE_2D, tex);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    p_glGenFramebuffers(1, &fbo);
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_wide_fbo[k]);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBlitFramebuffer(0, 0, W, H, 0, 0, kWideW, 512, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_wide_fbo[k]);
    p_glClearColor(0, 1, 0, 1);
    p_glClear(GL_COLOR_BUFFER_BIT);
    p_glBlitFramebuffer(0, 0, kWideW, 512, 0, 0, kWideW, 512, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glDeleteFramebuffers(1, &fbo);
    p_glDeleteTextures(1, &tex);
    const i32 saved = s_out_scale;
    s_out_scale = 1;
    gl_renderer_set_display_aspect(16, 9);
    gl_renderer_invalidate_present();
    const char* tmp = std::getenv("HALCYNE_TEST_TMP");
    const fs::path data = fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
                          ("gl_wide_alloc_" + std::to_string(::getpid()) + "_" + std::to_string(S_));
    fs::remove_all(data);
    fs::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    gl_present_test_reset_shots();
    ASSERT_TRUE(present_shot_request("alloc.png"));
    ASSERT_EQ(gl_renderer_present_wide_fbo(0, 0, kRows, 0), 1);
    s_out_scale = saved;
    EXPECT_EQ(present_shot_ok(), 1);
    int w = 0, h = 0, c = 0;
    u8* px = stbi_load((psx_screenshot_folder() / "alloc.png").c_str(), &w, &h, &c, 3);
    ASSERT_NE(px, nullptr);
    const GlFit f = gl_present_fit(w, h, 16, 9, 0);
    auto pixel = [&](int x, int y) {
        const int wx = f.x + (2 * x + 1) * f.w / (2 * kWideW), wy = f.y + (2 * y + 1) * f.h / (2 * kRows);
        const u8* p = px + (static_cast<size_t>(wy) * w + wx) * 3;
        return static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(pixel(20, 30) & 0xF0F0F0u, 0xF00000u) << "the left margin's red triangle";
    EXPECT_EQ(pixel(425, 5) & 0xF8F8F8u, 0x102040u) << "the background at the right edge";
    EXPECT_EQ(pixel(2, 230) & 0xF0F0F0u, 0xA000A0u) << "the margin clear at the bottom";
    stbi_image_free(px);
    gl_renderer_set_display_aspect(4, 3);
    gl_present_test_reset_shots();
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(data);
}
