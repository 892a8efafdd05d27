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

#include "runtime/common/env.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/host/game_window.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/render/test/render_scenes.h"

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
        ASSERT_GT(gl_renderer_capture_display_hires(hi.data(), s.w * S_ * 4, s.x, s.y, s.w, s.h, static_cast<int>(hi.size())), 0);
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
        ASSERT_GT(gl_renderer_capture_display_hires(hi[variants].data(), kW * S_ * 4, 0, 0, kW, kH, static_cast<int>(hi_n)), 0);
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

// Decoded texture pages follow VRAM: a sprite drawn from a page, the page's CLUT or texels changed
// by a fill, a drawn rectangle, a copy or a CPU transfer, and the same sprite drawn again. The
// second sprite shows the change, as the software rasterizer draws it, and the page cache draws
// what reading VRAM itself draws, to the bit.
struct PageCacheCase {
    const char* name;
    rs::Cmd change;
};

class GlPageCache : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Scales, GlPageCache, ::testing::Values(1, 2, 4),
                         [](const testing::TestParamInfo<int>& i) { return "x" + std::to_string(i.param); });

rs::Cmd page_cache_cmd(rs::Op op, std::initializer_list<i32> args) {
    rs::Cmd c{op, {}};
    int i = 0;
    for (i32 v : args) c.a[i++] = v;
    return c;
}

TEST_P(GlPageCache, ADecodedPageFollowsWritesToItsTexelsAndItsClut) {
    const int scale = GetParam();
    using rs::kClut4Y;
    using rs::kClut8Y;
    using rs::kClutX;
    const PageCacheCase cases[] = {
        {"clut4_fill", page_cache_cmd(rs::kFill, {kClutX, kClut4Y, 16, 1, 0x7C1F})},
        {"clut4_drawn", page_cache_cmd(rs::kFlatRect, {kClutX + 2, kClut4Y, 8, 1, 0x03FF})},
        {"clut4_copy", page_cache_cmd(rs::kCopy, {100, 100, kClutX, kClut4Y, 16, 1})},
        {"clut4_transfer", page_cache_cmd(rs::kTransfer, {kClutX, kClut4Y, 16, 1, 5})},
        {"clut8_transfer", page_cache_cmd(rs::kTransfer, {kClutX + 64, kClut8Y, 64, 1, 9})},
        {"page4_fill", page_cache_cmd(rs::kFill, {704, 0, 16, 8, 0x1234})},
        {"page4_drawn", page_cache_cmd(rs::kFlatRect, {706, 2, 6, 6, 0x4321})},
        {"page4_copy", page_cache_cmd(rs::kCopy, {0, 0, 704, 0, 8, 16})},
        {"page4_transfer", page_cache_cmd(rs::kTransfer, {704, 0, 4, 16, 3})},
        {"page8_copy", page_cache_cmd(rs::kCopy, {50, 60, 640, 0, 16, 16})},
        {"page15_transfer", page_cache_cmd(rs::kTransfer, {768, 0, 16, 16, 7})},
    };
    std::vector<u16> vram = rs::start_image();
    gl_test::Context gl;
    if (auto why = gl.open("halcyne GL page cache test", vram.data(), scale); !why.empty()) SKIP_OR_FAIL_UNDER_CI(why);
    const GpuBackend* t = gl_renderer_test_table();
    const size_t hi_n = static_cast<size_t>(kW) * scale * kH * scale;
    for (const PageCacheCase& c : cases) {
        // A sprite from each page before and after the change, in one place and then another.
        std::vector<rs::Cmd> cmds;
        for (int pass = 0; pass < 2; ++pass) {
            const int y = 10 + 40 * pass;
            cmds.push_back(page_cache_cmd(rs::kTexRect, {10, y, 32, 16, 0, 0, kClutX, kClut4Y, rs::kPage4}));
            cmds.push_back(page_cache_cmd(rs::kTexRect, {50, y, 32, 16, 0, 0, kClutX, kClut8Y, rs::kPage8}));
            cmds.push_back(page_cache_cmd(rs::kTexRect, {90, y, 32, 16, 0, 0, 0, 0, rs::kPage15}));
            if (pass == 0) cmds.push_back(c.change);
        }
        // The software rasterizer's picture.
        std::vector<u16> ref(static_cast<size_t>(kW) * kH, 0);
        sw_renderer_init(ref.data());
        sw_renderer_set_scale(1);
        sw_vram_transfer_in(0, 0, kW, kH, rs::start_image().data());
        rs::reset_state(&SW_BACKEND);
        for (const rs::Cmd& cmd : cmds) rs::run_cmd(&SW_BACKEND, cmd);
        std::vector<u16> got[2];
        std::vector<u32> hi[2];
        for (int on = 0; on < 2; ++on) {
            gl_page_cache_for_tests(on);
            const u64 decodes = gl_page_cache_decodes();
            vram = rs::start_image();
            t->init(vram.data());
            rs::reset_state(t);
            gl_renderer_flush_cpu_uploads();
            for (const rs::Cmd& cmd : cmds) rs::run_cmd(t, cmd);
            got[on].assign(static_cast<size_t>(kW) * kH, 0);
            t->vram_transfer_out(0, 0, kW, kH, got[on].data());
            hi[on].assign(hi_n, 0);
            ASSERT_GT(gl_renderer_capture_display_hires(hi[on].data(), kW * scale * 4, 0, 0, kW, kH, static_cast<int>(hi_n)), 0);
            // Three pages decoded, and again at least the one changed.
            if (on) {
                EXPECT_GE(gl_page_cache_decodes() - decodes, 4u) << c.name;
            }
        }
        gl_page_cache_for_tests(1);
        const std::string tag = std::string("gl_page_cache_") + c.name + "_x" + std::to_string(scale);
        const rs::Compare sw = rs::compare(got[1].data(), ref.data(), kW, kH, kW, 0.0, 0, 0, 0, 0);
        EXPECT_TRUE(sw.ok()) << rs::describe(sw, tag, got[1].data(), ref.data(), kW, kH, kW);
        const rs::Compare direct = rs::compare(got[1].data(), got[0].data(), kW, kH, kW, 0.0, 0, 0, 0, 0);
        EXPECT_TRUE(direct.ok()) << rs::describe(direct, tag + "_direct", got[1].data(), got[0].data(), kW, kH, kW);
        size_t differ = 0;
        for (size_t i = 0; i < hi_n; ++i) differ += hi[0][i] != hi[1][i];
        EXPECT_EQ(differ, 0u) << tag << ": high-resolution pixels that differ";
        // The change shows in the second sprite of its page.
        bool changed = false;
        for (int y = 0; y < 16; ++y)
            for (int x = 10; x < 122; ++x)
                changed |= got[1][static_cast<size_t>(10 + y) * kW + x] != got[1][static_cast<size_t>(50 + y) * kW + x];
        EXPECT_TRUE(changed) << tag;
    }
    gl.close(vram.data());
}

// The decoded pages' texture grows a row of slots at a time: a few pages take one row; twenty
// pages in one batch take three, the sprites drawn before each growth read their pages still, and
// the picture is the software rasterizer's and the one read from VRAM itself, to the bit.
TEST_P(GlPageCache, SlotRowsGrowAsPagesArriveAndKeepWhatTheyHold) {
    const int scale = GetParam();
    std::vector<u16> vram = rs::start_image();
    gl_test::Context gl;
    if (auto why = gl.open("halcyne GL page cache rows test", vram.data(), scale); !why.empty()) SKIP_OR_FAIL_UNDER_CI(why);
    const GpuBackend* t = gl_renderer_test_table();
    // Sprites of n 15-bit pages, a slot each: pages the sprites do not draw into (from the sixth of
    // the top half of VRAM on, then the bottom half's).
    auto sprites = [](int n) {
        std::vector<rs::Cmd> cmds;
        for (int k = 0; k < n; ++k)
            cmds.push_back(page_cache_cmd(rs::kTexRect, {4 + (k % 5) * 60, 4 + (k / 5) * 40, 48, 32, 8, 8, 0, 0,
                                                         (k + 5) | 2 << 7}));
        return cmds;
    };
    const struct {
        int pages, rows;
    } cases[] = {{3, 1}, {8, 1}, {9, 2}, {20, 3}};
    for (const auto& c : cases) {
        const std::vector<rs::Cmd> cmds = sprites(c.pages);
        std::vector<u16> ref(static_cast<size_t>(kW) * kH, 0);
        sw_renderer_init(ref.data());
        sw_renderer_set_scale(1);
        sw_vram_transfer_in(0, 0, kW, kH, rs::start_image().data());
        rs::reset_state(&SW_BACKEND);
        for (const rs::Cmd& cmd : cmds) rs::run_cmd(&SW_BACKEND, cmd);
        std::vector<u16> got[2];
        for (int on = 0; on < 2; ++on) {
            gl_page_cache_for_tests(on);
            vram = rs::start_image();
            t->init(vram.data());
            rs::reset_state(t);
            gl_renderer_flush_cpu_uploads();
            for (const rs::Cmd& cmd : cmds) rs::run_cmd(t, cmd);
            got[on].assign(static_cast<size_t>(kW) * kH, 0);
            t->vram_transfer_out(0, 0, kW, kH, got[on].data());
        }
        gl_page_cache_for_tests(1);
        const std::string tag = "gl_page_rows_" + std::to_string(c.pages) + "_x" + std::to_string(scale);
        EXPECT_GE(gl_page_cache_rows(), c.rows) << tag;
        EXPECT_LE(gl_page_cache_rows(), std::max(c.rows, 1)) << tag;
        const rs::Compare sw = rs::compare(got[1].data(), ref.data(), kW, kH, kW, 0.0, 0, 0, 0, 0);
        EXPECT_TRUE(sw.ok()) << rs::describe(sw, tag, got[1].data(), ref.data(), kW, kH, kW);
        const rs::Compare direct = rs::compare(got[1].data(), got[0].data(), kW, kH, kW, 0.0, 0, 0, 0, 0);
        EXPECT_TRUE(direct.ok()) << rs::describe(direct, tag + "_direct", got[1].data(), got[0].data(), kW, kH, kW);
    }
    gl.close(vram.data());
}

// Lines in the textured batch are drawn as the rectangles of the pixels the line walk takes:
// every shared scene and a table of lines (each direction and slope, points, shaded, blended,
// clipped by the drawing area) draw what the programs' line walk draws, to the bit.
class GlLineRuns : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Scales, GlLineRuns, ::testing::Values(1, 2, 4),
                         [](const testing::TestParamInfo<int>& i) { return "x" + std::to_string(i.param); });

TEST_P(GlLineRuns, WalkedPixelsDrawWhatTheLineWalkDraws) {
    const int scale = GetParam();
    rs::Scene lines{"line_table", {}, 0.0, 0, 0, kW, kH};
    lines.cmds.push_back(page_cache_cmd(rs::kDrawArea, {2, 3, 300, 230}));
    const i32 ends[][4] = {{40, 40, 90, 40},  {40, 40, 40, 90},   {40, 40, 0, 40},   {40, 40, 40, 0},
                           {40, 40, 90, 57},  {40, 40, 57, 90},   {40, 40, 0, 23},   {40, 40, 23, 0},
                           {40, 40, 90, 90},  {40, 40, 0, 0},     {40, 40, 90, 0},   {40, 40, 1, 79},
                           {120, 60, 121, 61}, {120, 60, 120, 60}, {0, 0, 319, 239}, {310, 5, 1, 200},
                           {150, 100, 152, 190}, {290, 220, 100, 221}};
    int seed = 0;
    for (const auto& e : ends) {
        const int semi = seed % 3 == 2;
        lines.cmds.push_back(page_cache_cmd(rs::kSemi, {semi, seed % 4}));
        if (seed % 2)
            lines.cmds.push_back(page_cache_cmd(rs::kShadedLine, {e[0], e[1], 0x001F + seed * 0x0421, e[2], e[3],
                                                                  0x7C00 | (seed * 3)}));
        else
            lines.cmds.push_back(page_cache_cmd(rs::kLine, {e[0], e[1], e[2], e[3], 0x2A95 + seed}));
        ++seed;
    }
    std::vector<rs::Scene> scenes = all_scenes();
    scenes.push_back(lines);
    std::vector<u16> vram = rs::start_image();
    gl_test::Context gl;
    if (auto why = gl.open("halcyne GL line test", vram.data(), scale); !why.empty()) SKIP_OR_FAIL_UNDER_CI(why);
    const GpuBackend* t = gl_renderer_test_table();
    const size_t hi_n = static_cast<size_t>(kW) * scale * kH * scale;
    for (const rs::Scene& s : scenes) {
        std::vector<u16> got[2];
        std::vector<u32> hi[2];
        for (int runs = 0; runs < 2; ++runs) {
            gl_line_runs_for_tests(runs);
            vram = rs::start_image();
            t->init(vram.data());
            rs::reset_state(t);
            gl_renderer_flush_cpu_uploads();
            rs::draw_scene(t, s);
            got[runs].assign(static_cast<size_t>(kW) * kH, 0);
            t->vram_transfer_out(0, 0, kW, kH, got[runs].data());
            hi[runs].assign(hi_n, 0);
            ASSERT_GT(gl_renderer_capture_display_hires(hi[runs].data(), kW * scale * 4, 0, 0, kW, kH, static_cast<int>(hi_n)),
                      0);
        }
        gl_line_runs_for_tests(1);
        const std::string tag = std::string("gl_line_runs_") + s.name + "_x" + std::to_string(scale);
        const rs::Compare c = rs::compare(got[1].data(), got[0].data(), kW, kH, kW, 0.0, 0, 0, 0, 0);
        EXPECT_TRUE(c.ok()) << rs::describe(c, tag, got[1].data(), got[0].data(), kW, kH, kW);
        size_t differ = 0;
        for (size_t i = 0; i < hi_n; ++i) differ += hi[0][i] != hi[1][i];
        EXPECT_EQ(differ, 0u) << tag << ": high-resolution pixels that differ";
    }
    gl.close(vram.data());
}

// Quads of a texel a pixel sent as triangles, in the GL program's console walk at 2x and 4x:
// the high-resolution read-out is the 1x picture with each pixel an S x S block, as the
// software rasterizer's scaled copy is, not the texture half a native pixel up and left.
class GlTexelScale : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Scales, GlTexelScale, ::testing::Values(2, 4),
                         [](const testing::TestParamInfo<int>& i) { return "x" + std::to_string(i.param); });

TEST_P(GlTexelScale, TexturesOfATexelAPixelFillTheirNativePixelsBlocks) {
    const int scale = GetParam();
    // x, y, u, v of the top-left corner; u and v step +1 or -1 a pixel; the split's diagonal.
    struct Quad {
        int x, y, u, v, du, dv;
        bool other_diagonal;
    };
    const Quad quads[] = {{20, 10, 0, 0, 1, 1, false}, {50, 10, 40, 0, -1, 1, false},
                          {80, 10, 3, 60, 1, -1, true}, {110, 10, 70, 30, 1, 1, true}};
    rs::Scene scene{"texel_a_pixel", {}, 0.0, 0, 0, kW, kH};
    scene.cmds.push_back(page_cache_cmd(rs::kModulation, {128, 128, 128, 1}));
    for (const Quad& q : quads) {
        const int n = 24;
        const i32 X[4] = {q.x, q.x + n, q.x, q.x + n}, Y[4] = {q.y, q.y, q.y + n, q.y + n};
        const i32 U[4] = {q.u, q.u + q.du * n, q.u, q.u + q.du * n}, V[4] = {q.v, q.v, q.v + q.dv * n, q.v + q.dv * n};
        const int tris[2][2][3] = {{{0, 1, 2}, {1, 3, 2}}, {{0, 1, 3}, {0, 3, 2}}};
        for (const auto& t : tris[q.other_diagonal]) {
            const int a = t[0], b = t[1], c = t[2];
            scene.cmds.push_back(page_cache_cmd(rs::kTexTri, {X[a], Y[a], U[a], V[a], X[b], Y[b], U[b], V[b], X[c], Y[c],
                                                              U[c], V[c], 0, 0, rs::kPage15}));
        }
    }
    std::vector<u16> vram = rs::start_image();
    gl_test::Context gl;
    if (auto why = gl.open("halcyne GL texel scale test", vram.data(), scale); !why.empty()) SKIP_OR_FAIL_UNDER_CI(why);
    const GpuBackend* t = gl_renderer_test_table();
    vram = rs::start_image();
    t->init(vram.data());
    rs::reset_state(t);
    gl_renderer_flush_cpu_uploads();
    rs::draw_scene(t, scene);
    constexpr int kRx = 16, kRy = 8, kRw = 128, kRh = 32;
    std::vector<u32> lo(static_cast<size_t>(kRw) * kRh), hi(lo.size() * scale * scale);
    ASSERT_GT(t->render_display(lo.data(), kRw * 4, kRx, kRy, kRw, kRh), 0);
    ASSERT_GT(gl_renderer_capture_display_hires(hi.data(), kRw * scale * 4, kRx, kRy, kRw, kRh, static_cast<int>(hi.size())), 0);
    gl.close(vram.data());
    size_t bad = 0;
    std::string first;
    for (int y = 0; y < kRh * scale; ++y)
        for (int x = 0; x < kRw * scale; ++x) {
            const u32 want = lo[static_cast<size_t>(y / scale) * kRw + x / scale] & 0xF8F8F8u;
            if ((hi[static_cast<size_t>(y) * kRw * scale + x] & 0xF8F8F8u) != want && bad++ == 0)
                first = std::to_string(x) + "," + std::to_string(y);
        }
    EXPECT_EQ(bad, 0u) << "first at " << first << " of the read-out from (" << kRx << ", " << kRy << ")";
}

}  // namespace
