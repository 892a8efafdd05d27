// The high-resolution window of the OpenGL back end, forced on at request 4 (llvmpipe under
// Xvfb): the tile policy (choose, grow, merge, never a fifth tile, refusal lines once), the shared
// scenes read from the tiles at the output scale against the software rasterizer at 4x, and a
// native-wide frame presented through the windows path. Tests skip without GL (fail under CI).
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/host/game_window.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/render/test/render_scenes.h"

namespace {

namespace rs = render_scenes;
constexpr int kW = rs::kVramW, kH = rs::kVramH;

class GlHiw : public ::testing::Test {
protected:
    void SetUp() override {
        vram_ = rs::start_image();
        if (auto why = gl_.open("halcyne GL window test", vram_.data(), 4, {.hires_window = true}); !why.empty())
            SKIP_OR_FAIL_UNDER_CI(why);
        t_ = gl_renderer_test_table();
        ASSERT_EQ(s_hiw, 1);
        ASSERT_EQ(s_hr_scale, 1);
        ASSERT_EQ(s_out_scale, 4);
    }
    void TearDown() override {
        unsetenv("PSX_GL_HIRES_WINDOW");
        psx_env_reset_for_tests();
        if (gl_.context) t_->wide_configure(0, 0);
        gl_.close(vram_.data());
    }
    static std::string tiles() {
        std::string s;
        for (int i = 0; i < s_hiw_n; ++i)
            s += "[" + std::to_string(s_hiw_t[i].x0) + "," + std::to_string(s_hiw_t[i].x0 + s_hiw_t[i].w) + ")";
        return s;
    }
    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
    gl_test::Context gl_;
};

TEST_F(GlHiw, TilesAreChosenGrownAndMerged) {
    testing::internal::CaptureStdout();
    ASSERT_NE(hiw_ensure(0, 320), nullptr);
    EXPECT_EQ(tiles(), "[0,320)");
    EXPECT_EQ(hiw_ensure(0, 100), &s_hiw_t[0]);
    ASSERT_NE(hiw_ensure(10, 330), nullptr);
    EXPECT_EQ(tiles(), "[0,384)");
    // A range apart joins the tile when the union fits.
    ASSERT_NE(hiw_ensure(512, 600), nullptr);
    EXPECT_EQ(tiles(), "[0,640)");
    testing::internal::GetCapturedStdout();
}

TEST_F(GlHiw, TwoTilesMergeAcrossARequest) {
    const i32 saved = s_gl_max_dim;
    testing::internal::CaptureStdout();
    s_gl_max_dim = 2048;  // at 4x: tiles of at most 512 columns, so these two stay apart
    ASSERT_NE(hiw_ensure(0, 320), nullptr);
    ASSERT_NE(hiw_ensure(512, 832), nullptr);
    EXPECT_EQ(tiles(), "[0,320)[512,832)");
    // The scale report names the tile of the span presented last, up to its right edge.
    s_hiw_last_x0 = 512;
    s_hiw_last_x1 = 832;
    GlScaleInfo info{};
    gl_renderer_scale_info(&info);
    EXPECT_EQ(info.tile_x0, 512);
    EXPECT_EQ(info.tile_w, 320);
    EXPECT_EQ(info.tile_out_w, 1280);
    EXPECT_EQ(info.tile_out_h, 2048);
    EXPECT_EQ(info.tiles, 2);
    EXPECT_EQ(info.tiles_mib, 40);
    s_gl_max_dim = saved;
    ASSERT_NE(hiw_ensure(300, 600), nullptr);
    EXPECT_EQ(tiles(), "[0,832)");
    testing::internal::GetCapturedStdout();
}

TEST_F(GlHiw, NeverAFifthTileAndRefusalsPrintOnce) {
    const i32 saved = s_gl_max_dim;
    s_gl_max_dim = 2048;  // at 4x: tiles of at most 512 columns
    testing::internal::CaptureStdout();
    ASSERT_NE(hiw_ensure(0, 320), nullptr);
    ASSERT_NE(hiw_ensure(512, 832), nullptr);  // the union would be too wide: a second tile
    EXPECT_EQ(tiles(), "[0,320)[512,832)");
    // Across both: the union is refused, both overlap, so a tile of its own beside them.
    ASSERT_NE(hiw_ensure(300, 600), nullptr);
    EXPECT_EQ(tiles(), "[0,320)[512,832)[256,640)");
    ASSERT_NE(hiw_ensure(960, 1024), nullptr);
    EXPECT_EQ(s_hiw_n, 4);
    EXPECT_EQ(hiw_ensure(870, 940), nullptr);  // a fifth is never made
    EXPECT_EQ(hiw_ensure(880, 950), nullptr);
    EXPECT_EQ(s_hiw_n, 4);
    const std::string out = testing::internal::GetCapturedStdout();
    size_t n = 0;
    for (size_t p = out.find("does not fit beside"); p != std::string::npos; p = out.find("does not fit beside", p + 1))
        ++n;
    EXPECT_EQ(n, 1u) << out;
    EXPECT_NE(out.find("halcyne: GL high-resolution window [832,960) at 4x does not fit beside 4 tiles"),
              std::string::npos)
        << out;
    s_gl_max_dim = saved;
}

TEST_F(GlHiw, QueueTakesOnlyDrawsATileOrAWideTargetNeeds) {
    t_->init(vram_.data());
    rs::reset_state(t_);
    gl_renderer_flush_cpu_uploads();
    testing::internal::CaptureStdout();
    ASSERT_NE(hiw_ensure(0, 320), nullptr);
    testing::internal::GetCapturedStdout();
    // Outside every tile and without a wide target: drawn at 1x only, not queued.
    t_->set_draw_area(640, 0, 959, 239);
    t_->draw_flat_triangle(650, 10, 700, 10, 650, 60, rs::rgb15(31, 0, 0));
    gl_flush_batches(kSiteDiag);
    EXPECT_EQ(hiw_queue_size(), 0);
    t_->set_draw_area(0, 0, 319, 239);
    t_->draw_flat_triangle(10, 10, 60, 10, 10, 60, rs::rgb15(31, 0, 0));
    t_->set_color_modulation(128, 128, 128, 1);
    t_->draw_textured_rect(100, 100, 16, 16, 0, 0, rs::kClutX, rs::kClut4Y, rs::kPage4);
    gl_flush_batches(kSiteDiag);
    EXPECT_EQ(hiw_queue_size(), 2);
    EXPECT_EQ(hiw_queue_wide_entries(), 0);
    // A replay empties the queue; entries without a wide target went to the tiles only.
    const u64 flushes = s_hq_flushes;
    hiw_flush_pending_queue(kSiteDiag);
    EXPECT_EQ(hiw_queue_size(), 0);
    EXPECT_EQ(s_hq_flushes, flushes + 1);
    std::vector<u32> px(16 * 16);
    ASSERT_EQ(gl_renderer_capture_display_hires(px.data(), 16 * 4, 12, 12, 4, 4, static_cast<int>(px.size())), 256);
    EXPECT_EQ(px[0] & 0xF8F8F8u, 0xF80000u);
}

TEST_F(GlHiw, CapturesAreNoLargerThanTheWindow) {
    int W = 0, H = 0;
    SDL_GL_GetDrawableSize(g_sdl_window, &W, &H);
    ASSERT_GT(W, 0);
    int w = 0, h = 0;
    hiw_capture_size(320, 240, 1, &w, &h);  // smaller than the window: kept
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    hiw_capture_size(W * 4, H * 4, 1, &w, &h);
    EXPECT_EQ(w * 3, h * 4);
    EXPECT_TRUE((w == W && h <= H) || (h == H && w <= W)) << w << "x" << h << " in " << W << "x" << H;
    gl_renderer_set_display_aspect(16, 9);
    hiw_capture_size(W * 4, H * 4, 0, &w, &h);
    EXPECT_EQ(w * 9 / 16, h) << w << "x" << h;
    EXPECT_LE(w, W);
    EXPECT_LE(h, H);
    gl_renderer_set_display_aspect(4, 3);
}

// The window's picture of VRAM (x, y, w, h) at the output scale.
std::vector<u32> tile_picture(int x, int y, int w, int h) {
    std::vector<u32> px(static_cast<size_t>(w) * 4 * h * 4, 0);
    EXPECT_EQ(gl_renderer_capture_display_hires(px.data(), w * 16, x, y, w, h, static_cast<int>(px.size())), w * 4 * h * 4);
    for (u32& p : px) p &= 0xFFFFFFu;
    return px;
}

int pictures_differ(const std::vector<u32>& a, const std::vector<u32>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

// A copy inside the window draws its destination from the tiles' own pixels at the output
// scale, chunk by chunk and in the order that keeps an overlapping copy whole; columns whose
// source lies outside every tile are magnified from the 1x surface.
TEST_F(GlHiw, CopiesInsideATileKeepTheirDetail) {
    struct Case {
        const char* name;
        int sx, sy, dx, dy, w, h;
        i32 max_dim;  // GPU limit while copying (chunks of max_dim / 4 columns), 0 as set up
    };
    const Case cases[] = {
        {"apart", 0, 0, 160, 0, 80, 80, 0},
        {"overlapping right, chunked", 0, 0, 8, 4, 80, 80, 64},
        {"overlapping left, chunked", 8, 0, 0, 4, 80, 80, 64},
        {"down across chunks", 4, 0, 100, 90, 80, 80, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vram_ = rs::start_image();
        t_->init(vram_.data());
        rs::reset_state(t_);
        gl_renderer_flush_cpu_uploads();
        testing::internal::CaptureStdout();
        ASSERT_NE(hiw_ensure(0, 320), nullptr);
        testing::internal::GetCapturedStdout();
        t_->set_draw_area(0, 0, 319, 239);
        t_->draw_flat_triangle(10, 10, 70, 10, 10, 70, rs::rgb15(31, 31, 31));
        const std::vector<u32> src = tile_picture(c.sx, c.sy, c.w, c.h);
        const i32 saved = s_gl_max_dim;
        if (c.max_dim) s_gl_max_dim = c.max_dim;
        t_->copy_rect(c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        s_gl_max_dim = saved;
        EXPECT_EQ(pictures_differ(tile_picture(c.dx, c.dy, c.w, c.h), src), 0);
    }
    // From outside every tile: the 1x source, magnified.
    vram_ = rs::start_image();
    t_->init(vram_.data());
    rs::reset_state(t_);
    gl_renderer_flush_cpu_uploads();
    t_->set_draw_area(640, 0, 959, 239);
    t_->draw_flat_triangle(650, 10, 710, 10, 650, 70, rs::rgb15(31, 31, 31));
    gl_flush_batches(kSiteDiag);
    std::vector<u16> one(80 * 80);
    t_->vram_transfer_out(640, 0, 80, 80, one.data());
    t_->copy_rect(640, 0, 160, 0, 80, 80);
    const std::vector<u32> got = tile_picture(160, 0, 80, 80);
    int bad = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 320; ++x) {
            const u16 p = one[static_cast<size_t>(y / 4) * 80 + static_cast<size_t>(x / 4)];
            const u32 want = static_cast<u32>((p & 31) << 19 | ((p >> 5) & 31) << 11 | ((p >> 10) & 31) << 3);
            bad += (got[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)] & 0xF8F8F8u) != want;
        }
    EXPECT_EQ(bad, 0);
}

// Mask bits hold in the tiles as in VRAM: a copy with mask set protects what it wrote, and a
// copy with checking on leaves those pixels alone.
TEST_F(GlHiw, TileCopiesHonourTheMaskBits) {
    t_->init(vram_.data());
    rs::reset_state(t_);
    gl_renderer_flush_cpu_uploads();
    testing::internal::CaptureStdout();
    ASSERT_NE(hiw_ensure(0, 320), nullptr);
    testing::internal::GetCapturedStdout();
    t_->fill_rect(0, 0, 16, 16, rs::rgb15(31, 0, 0));
    t_->fill_rect(224, 0, 32, 16, rs::rgb15(0, 31, 0));
    t_->set_mask_bits(1, 0);
    t_->copy_rect(0, 0, 128, 0, 16, 16);  // red, protected
    t_->set_mask_bits(0, 1);
    t_->copy_rect(224, 0, 128, 0, 32, 16);  // green over 128..159: the red half stays
    t_->set_mask_bits(0, 0);
    const std::vector<u32> px = tile_picture(128, 0, 32, 16);
    auto at = [&](int x) { return px[static_cast<size_t>(2) * 128 + static_cast<size_t>(x)] & 0xF8F8F8u; };
    EXPECT_EQ(at(2), 0xF80000u);
    EXPECT_EQ(at(16 * 4 + 2), 0x00F800u);
    std::vector<u16> v(32 * 16);
    t_->vram_transfer_out(128, 0, 32, 16, v.data());
    EXPECT_EQ(v[0], rs::rgb15(31, 0, 0) | 0x8000);
    EXPECT_EQ(v[16], rs::rgb15(0, 31, 0));
}

// Switching mask checking on rebuilds the mask stencil of the tiles too: texels whose STP bit an
// opaque sprite wrote without mask-set protect their pixels in the tile as in VRAM.
TEST_F(GlHiw, MaskCheckRebuildsTheTileStencils) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) vram_[static_cast<size_t>(y) * kW + 640 + static_cast<size_t>(x)] = 0x801F;
    t_->init(vram_.data());
    rs::reset_state(t_);
    gl_renderer_flush_cpu_uploads();
    testing::internal::CaptureStdout();
    ASSERT_NE(hiw_ensure(0, 320), nullptr);
    testing::internal::GetCapturedStdout();
    t_->set_draw_area(0, 0, 319, 239);
    t_->set_semi_transparency(0, 0);
    t_->set_color_modulation(128, 128, 128, 1);
    t_->draw_textured_rect(100, 100, 16, 16, 0, 0, 0, 0, 10 | (2 << 7));  // 15-bit page at x 640
    t_->set_mask_bits(0, 1);
    t_->draw_flat_triangle(96, 96, 140, 96, 96, 140, rs::rgb15(0, 31, 0));
    t_->set_mask_bits(0, 0);
    EXPECT_EQ(t_->vram_read(102, 102), 0x801F);
    const std::vector<u32> px = tile_picture(100, 100, 16, 16);
    EXPECT_EQ(px[static_cast<size_t>(2 * 4 + 1) * 64 + 2 * 4 + 1] & 0xF8F8F8u, 0xF80000u);
}

class GlHiwScene : public GlHiw, public ::testing::WithParamInterface<int> {};

const std::vector<rs::Scene>& all_scenes() {
    static const std::vector<rs::Scene> v = rs::scenes();
    return v;
}

INSTANTIATE_TEST_SUITE_P(Scenes, GlHiwScene, ::testing::Range(0, static_cast<int>(rs::scenes().size())),
                         [](const testing::TestParamInfo<int>& i) {
                             return std::string(all_scenes()[static_cast<size_t>(i.param)].name);
                         });

TEST_P(GlHiwScene, DisplayedAreaMeetsTheRuleAtTheOutputScale) {
    const rs::Scene& s = all_scenes()[static_cast<size_t>(GetParam())];
    // The software rasterizer's 4x read-out and its 1x VRAM.
    std::vector<u16> ref(static_cast<size_t>(kW) * kH, 0);
    std::vector<u32> want(static_cast<size_t>(s.w) * 4 * s.h * 4, 0);
    sw_renderer_init(ref.data());
    sw_renderer_set_scale(4);
    sw_vram_transfer_in(0, 0, kW, kH, rs::start_image().data());
    rs::reset_state(&SW_BACKEND);
    rs::draw_scene(&SW_BACKEND, s);
    sw_render_display_hires(want.data(), s.w * 16, s.x, s.y, s.w, s.h, static_cast<int>(want.size()));
    sw_renderer_set_scale(1);

    vram_ = rs::start_image();
    t_->init(vram_.data());
    rs::reset_state(t_);
    gl_renderer_flush_cpu_uploads();
    // The displayed area gets its tile as the present makes it, before the frame is drawn.
    testing::internal::CaptureStdout();
    ASSERT_NE(hiw_ensure(s.x, s.x + s.w), nullptr);
    testing::internal::GetCapturedStdout();
    rs::draw_scene(t_, s);
    // The guest's VRAM, drawn at 1x, meets the rule against software as without the window.
    std::vector<u16> vgot(static_cast<size_t>(kW) * kH);
    t_->vram_transfer_out(0, 0, kW, kH, vgot.data());
    const rs::Compare v = rs::compare(vgot.data(), ref.data(), kW, kH, kW, s.bound, s.x, s.y, s.w, s.h);
    EXPECT_TRUE(v.ok()) << "VRAM: " << rs::describe(v, std::string("gl_hiw_vram_") + s.name, vgot.data(), ref.data(), kW, kH, kW);
    // Tiles draw a line as its one-pixel quad, not the console's stepped walk: scenes with lines
    // are held to the rule only in VRAM.
    if (std::string(s.name) == "lines" || std::string(s.name) == "mixed_frame") return;
    std::vector<u32> got(want.size(), 0);
    ASSERT_EQ(gl_renderer_capture_display_hires(got.data(), s.w * 16, s.x, s.y, s.w, s.h, static_cast<int>(got.size())),
              s.w * 4 * s.h * 4);
    const rs::Compare c = rs::compare_rgb(got.data(), want.data(), s.w * 4, s.h * 4, s.bound, 4, ref.data(), kW, s.x, s.y);
    if (!c.ok()) {
        rs::write_png32(std::string("gl_hiw_") + s.name + "_got.png", got.data(), s.w * 4, s.h * 4);
        rs::write_png32(std::string("gl_hiw_") + s.name + "_want.png", want.data(), s.w * 4, s.h * 4);
    }
    EXPECT_TRUE(c.ok()) << c.differing << " differ, " << c.allowed << " by the neighbour rule (limit " << c.limit
                        << "), " << c.bad << " beyond:" << c.first;
}

TEST_F(GlHiw, WideFramePresentsThroughTheWindow) {
    t_->init(vram_.data());
    rs::reset_state(t_);
    gl_renderer_flush_cpu_uploads();
    testing::internal::CaptureStdout();
    t_->wide_configure(428, 54);
    t_->set_draw_area(0, 0, 319, 239);
    t_->wide_set_target(0);
    t_->fill_rect(0, 0, 320, 240, rs::rgb15(0, 0, 6));
    t_->wide_clear(0, 0, 240, rs::rgb15(0, 0, 6));
    t_->draw_flat_triangle(-50, 10, 60, 20, 0, 90, rs::rgb15(31, 0, 0));
    t_->draw_flat_triangle(100, 100, 200, 100, 100, 200, rs::rgb15(0, 31, 0));
    gl_renderer_set_display_aspect(16, 9);
    EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
    testing::internal::GetCapturedStdout();
    // The centre came from a window tile at 4x, the margin geometry from the wide draw.
    EXPECT_GE(s_hiw_n, 1);
    std::vector<u32> out(static_cast<size_t>(428) * 4 * 240 * 4);
    ASSERT_EQ(t_->render_wide_display(out.data(), 428 * 16, 0, 0, 240, static_cast<int>(out.size())), 428 * 4 * 240 * 4);
    EXPECT_EQ(hiw_queue_size(), 0);
    auto at = [&](int x, int y) { return out[static_cast<size_t>(y) * 428 * 4 + static_cast<size_t>(x)] & 0xF8F8F8u; };
    EXPECT_EQ(at(20 * 4, 30 * 4), 0xF80000u);
    EXPECT_EQ(at((54 + 120) * 4 + 1, 120 * 4 + 1), 0x00F800u);
    gl_renderer_set_display_aspect(4, 3);
}

// A display no window tile can hold is shown from the whole surface at 1x, without a framebuffer
// to hand to blending: the present is drawn and swapped as it is, never blended.
TEST_F(GlHiw, ADisplayNoTileHoldsIsNotBlended) {
    const i32 saved = s_gl_max_dim;
    s_gl_max_dim = 2048;  // at 4x: tiles of at most 512 columns
    testing::internal::CaptureStdout();
    ASSERT_NE(hiw_ensure(0, 320), nullptr);
    ASSERT_NE(hiw_ensure(512, 832), nullptr);
    ASSERT_NE(hiw_ensure(300, 600), nullptr);
    ASSERT_NE(hiw_ensure(960, 1024), nullptr);
    gl_renderer_set_interpolation(1, 120.0, 0.0, 60.0, 0);
    const u64 first = gl_renderer_pres_total(), swaps = gl_present_test_state().swaps;
    gl_renderer_invalidate_present();
    gl_renderer_present_vram(870, 0, 64, 240, 0, 0);
    gl_renderer_set_interpolation(0, 60.0, 0.0, 60.0, 0);
    testing::internal::GetCapturedStdout();
    s_gl_max_dim = saved;
    EXPECT_EQ(s_hiw_n, 4);
    EXPECT_EQ(gl_present_test_state().swaps, swaps + 1) << "drawn and swapped by the present itself";
    ASSERT_EQ(gl_renderer_pres_total(), first + 1);
    GlPresEntry e{};
    ASSERT_EQ(gl_renderer_pres_get(first, &e), 1);
    EXPECT_EQ(e.path, 0);
}

}  // namespace
