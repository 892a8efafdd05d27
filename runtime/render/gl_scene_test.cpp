// The shared scenes drawn by the OpenGL back end on a real context (llvmpipe under Xvfb in CI)
// at internal scales 1, 2 and 4 and by the software rasterizer from the same start image: the
// VRAM the guest reads back meets the neighbour rule against software at 1x (exactly for
// rectangles, sprites, fills and copies), and the high-resolution read-out meets it against the
// software rasterizer's scaled read-out. Tests skip when no GL context can be made (fail under CI).
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "runtime/core/env.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/host/game_window.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/render/test/render_scenes.h"
#include "runtime/session/launch_services.h"
#include "runtime/host/test/display_test_util.h"

namespace {

namespace rs = render_scenes;
constexpr int kW = rs::kVramW, kH = rs::kVramH;

class GlScene : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    void SetUp() override {
        vram_ = rs::start_image();
        if (auto why = gl_.open("halcyne GL scene test", vram_.data(), std::get<0>(GetParam())); !why.empty())
            SKIP_OR_FAIL_UNDER_CI(why);
        t_ = gl_renderer_test_table();
        S_ = s_hr_scale;
        ASSERT_EQ(S_, std::get<0>(GetParam()));
    }
    void TearDown() override {
        gl_.close(vram_.data());
    }

    // The scene drawn by the software rasterizer at `scale` on its own VRAM; with a read-out
    // area, the scaled read-out of it.
    std::vector<u16> software(const rs::Scene& s, int scale, std::vector<u32>* hires) {
        std::vector<u16> v(static_cast<size_t>(kW) * kH, 0);
        sw_renderer_init(v.data());
        sw_renderer_set_scale(scale);
        sw_vram_transfer_in(0, 0, kW, kH, rs::start_image().data());
        rs::reset_state(&SW_BACKEND);
        rs::draw_scene(&SW_BACKEND, s);
        if (hires) {
            hires->assign(static_cast<size_t>(s.w) * scale * s.h * scale, 0);
            sw_render_display_hires(hires->data(), s.w * scale * 4, s.x, s.y, s.w, s.h, static_cast<int>(hires->size()));
        }
        sw_renderer_set_scale(1);
        return v;
    }

    // The scene drawn through the GL table from the start image.
    void draw_gl(const rs::Scene& s) {
        vram_ = rs::start_image();
        t_->init(vram_.data());
        rs::reset_state(t_);
        gl_renderer_flush_cpu_uploads();
        rs::draw_scene(t_, s);
    }

    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
    int S_ = 1;
    gl_test::Context gl_;
};

const std::vector<rs::Scene>& all_scenes() {
    static const std::vector<rs::Scene> v = rs::scenes();
    return v;
}

INSTANTIATE_TEST_SUITE_P(Scenes, GlScene,
                         ::testing::Combine(::testing::Values(1, 2, 4),
                                            ::testing::Range(0, static_cast<int>(rs::scenes().size()))),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& i) {
                             return std::string(all_scenes()[static_cast<size_t>(std::get<1>(i.param))].name) + "_x" +
                                    std::to_string(std::get<0>(i.param));
                         });

TEST_P(GlScene, MeetsTheNeighbourRuleAgainstSoftware) {
    {
        const rs::Scene& s = all_scenes()[static_cast<size_t>(std::get<1>(GetParam()))];
        const std::vector<u16> ref = software(s, 1, nullptr);
        std::vector<u32> ref_hi;
        if (S_ > 1) software(s, S_, &ref_hi);
        draw_gl(s);
        // The CPU copy the guest reads, brought back from the GPU.
        std::vector<u16> got(static_cast<size_t>(kW) * kH);
        t_->vram_transfer_out(0, 0, kW, kH, got.data());
        const std::string tag = std::string("gl_") + s.name + "_x" + std::to_string(S_);
        const rs::Compare c = rs::compare(got.data(), ref.data(), kW, kH, kW, s.bound, s.x, s.y, s.w, s.h);
        EXPECT_TRUE(c.ok()) << rs::describe(c, tag, got.data(), ref.data(), kW, kH, kW);
        // The GPU's own image agrees with that copy.
        std::vector<u16> gpu(static_cast<size_t>(kW) * kH);
        ASSERT_EQ(gl_renderer_fbo_peek(0, 0, kW, kH, gpu.data()), 1);
        const rs::Compare g = rs::compare(gpu.data(), got.data(), kW, kH, kW, 0.0, 0, 0, 0, 0);
        EXPECT_TRUE(g.ok()) << "GPU image against the read-back: "
                            << rs::describe(g, tag + "_gpu", gpu.data(), got.data(), kW, kH, kW);
        if (S_ == 1) return;
        // The scaled read-out against the software rasterizer's at the same scale.
        std::vector<u32> hi(ref_hi.size(), 0);
        ASSERT_GT(t_->render_display_hires(hi.data(), s.w * S_ * 4, s.x, s.y, s.w, s.h, static_cast<int>(hi.size())), 0);
        const rs::Compare h =
            rs::compare_rgb(hi.data(), ref_hi.data(), s.w * S_, s.h * S_, s.bound, S_, ref.data(), kW, s.x, s.y);
        if (!h.ok()) {
            rs::write_png32(tag + "_hires_got.png", hi.data(), s.w * S_, s.h * S_);
            rs::write_png32(tag + "_hires_want.png", ref_hi.data(), s.w * S_, s.h * S_);
        }
        EXPECT_TRUE(h.ok()) << "high-resolution read-out: " << h.differing << " differ, " << h.allowed
                            << " by the neighbour rule (limit " << h.limit << "), " << h.bad << " beyond:" << h.first;
    }
}

// The programs built for batches that need fewer paths draw what the program with every path
// draws, to the bit, in the VRAM the guest reads and in the high-resolution read-out.
TEST_P(GlScene, ProgramsOfFewerPathsDrawWhatTheFullProgramDraws) {
    const rs::Scene& s = all_scenes()[static_cast<size_t>(std::get<1>(GetParam()))];
    const size_t hi_n = static_cast<size_t>(kW) * S_ * kH * S_;
    std::vector<u16> vram[2];
    std::vector<u32> hi[2];
    for (int variants = 0; variants < 2; ++variants) {
        gl_tex_variants_for_tests(variants);
        draw_gl(s);
        vram[variants].assign(static_cast<size_t>(kW) * kH, 0);
        t_->vram_transfer_out(0, 0, kW, kH, vram[variants].data());
        hi[variants].assign(hi_n, 0);
        ASSERT_GT(t_->render_display_hires(hi[variants].data(), kW * S_ * 4, 0, 0, kW, kH, static_cast<int>(hi_n)), 0);
    }
    gl_tex_variants_for_tests(1);
    const std::string tag = std::string("gl_variants_") + s.name + "_x" + std::to_string(S_);
    const rs::Compare c = rs::compare(vram[1].data(), vram[0].data(), kW, kH, kW, 0.0, 0, 0, 0, 0);
    EXPECT_TRUE(c.ok()) << rs::describe(c, tag, vram[1].data(), vram[0].data(), kW, kH, kW);
    size_t differ = 0;
    for (size_t i = 0; i < hi_n; ++i) differ += hi[0][i] != hi[1][i];
    EXPECT_EQ(differ, 0u) << tag << ": high-resolution pixels that differ";
}

// The shared scenes' batches do take programs of fewer paths.
TEST(GlSceneVariants, TheScenesTakeProgramsOfFewerPaths) {
    std::vector<u16> vram = rs::start_image();
    gl_test::Context gl;
    if (auto why = gl.open("halcyne GL variant test", vram.data(), 2); !why.empty()) SKIP_OR_FAIL_UNDER_CI(why);
    const GpuBackend* t = gl_renderer_test_table();
    for (const rs::Scene& s : all_scenes()) {
        vram = rs::start_image();
        t->init(vram.data());
        rs::reset_state(t);
        gl_renderer_flush_cpu_uploads();
        rs::draw_scene(t, s);
    }
    std::vector<u16> out(static_cast<size_t>(kW) * kH);
    t->vram_transfer_out(0, 0, kW, kH, out.data());
    EXPECT_GE(gl_tex_variants_built(), 3);
    gl.close(vram.data());
}

}  // namespace
