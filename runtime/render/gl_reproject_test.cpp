// Reprojection of frame generation on a real context (llvmpipe under Xvfb, 320 x 240 at 1x), with
// the context on the test's thread: two real images in the source slots (the newer one a ramp
// whose red channel is the column, the older one plain blue), lists of sourced camera triangles
// that cover the screen at a known depth and a fitted camera that moved 20 pixels' worth along x.
// Checked: which frame is the base and which fills the holes at t = 0.75, 0.25 and 0.0005; no
// older buffer at 0.9995; a fallback when the newer frame is in no slot; a moved overlay taken
// from the held previous frame at 0.75 and not at 0.25; a cell across a depth edge left to the
// base image; the class colours of the debug mode; the depth scale; flat blocks drawn as one
// quad give the picture of their cells; a wide frame warped whole, at the wide offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/enhance/frame_gen_fit.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/gpu_gl_rt_control.h"
#include "runtime/render/test/gl_test_context.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr float kH0 = 100.0f, kCx = 160.0f, kCy = 120.0f, kShift = 20.0f;
constexpr u32 kArea = 0xA5A5u;

// One list: its primitives, op records and op-to-primitive map.
struct TestList {
    FgPrimSet prims{};
    std::vector<u8> bytes;
    std::vector<u32> off;
    std::vector<i32> map;
    std::vector<FgVertexVerdict> verdicts;
    ~TestList() { fg_prims_free(&prims); }
    // A textured triangle at screen points (x, y), its vertices at depth z with source ids.
    void triangle(const float (&x)[3], const float (&y)[3], float z, u32 id0, float dx_view = 0) {
        triangle(x, y, {z, z, z}, id0, dx_view);
    }
    void triangle(const float (&x)[3], const float (&y)[3], const float (&z)[3], u32 id0, float dx_view = 0) {
        FgPrim p{};
        p.op = static_cast<i32>(off.size());
        p.area_hash = kArea;
        p.area[2] = kW - 1, p.area[3] = kH - 1;
        for (int k = 0; k < 3; ++k) {
            p.x[k] = x[k], p.y[k] = y[k];
            p.src_id[k] = id0 + static_cast<u32>(k);
            p.src[k][0] = (x[k] - kCx) * z[k] / kH0 + dx_view;
            p.src[k][1] = (y[k] - kCy) * z[k] / kH0;
            p.src[k][2] = z[k];
            p.h[k] = kH0;
            verdicts.push_back(FgVertexVerdict{k_fg_v_camera, 0, 1, 0, 0, 0});
        }
        ASSERT_TRUE(fg_prims_add(&prims, p));
        record(RTOP_DRAW_TEXTURED_TRIANGLE, 60);
        map.push_back(static_cast<i32>(prims.count - 1));
    }
    // A small screen overlay triangle: no source points, no depth.
    void overlay(const float (&x)[3], const float (&y)[3]) {
        FgPrim p{};
        p.op = static_cast<i32>(off.size());
        p.area_hash = kArea;
        p.area[2] = kW - 1, p.area[3] = kH - 1;
        for (int k = 0; k < 3; ++k) {
            p.x[k] = x[k], p.y[k] = y[k];
            verdicts.push_back(FgVertexVerdict{k_fg_v_unchanged, -1, 0, 0, 0, 0});
        }
        ASSERT_TRUE(fg_prims_add(&prims, p));
        record(RTOP_DRAW_TEXTURED_TRIANGLE, 60);
        map.push_back(static_cast<i32>(prims.count - 1));
    }
    void quad(float x0, float y0, float x1, float y1, float z, u32 id0, float dx_view = 0) {
        triangle({x0, x1, x0}, {y0, y0, y1}, z, id0, dx_view);
        triangle({x1, x1, x0}, {y0, y1, y1}, z, id0 + 3, dx_view);
    }
    void record(int op, u32 len) {
        off.push_back(static_cast<u32>(bytes.size()));
        const u32 head[2] = {static_cast<u32>(op), len};
        bytes.insert(bytes.end(), reinterpret_cast<const u8*>(head), reinterpret_cast<const u8*>(head) + 8);
        bytes.insert(bytes.end(), (len + 3) & ~3u, 0);
    }
    RpList view(int li, bool placed, int wide_off = 0) const {
        return RpList{&prims, bytes.data(), off.data(), static_cast<u32>(off.size()), map.data(),
                      static_cast<u32>(map.size()), li, 1, wide_off, 0, 0, placed ? verdicts.data() : nullptr};
    }
};

class GlReproject : public ::testing::Test {
protected:
    void SetUp() override {
        vram_.assign(1024 * 512, 0);
        const std::string why = gl_.open("halcyne reprojection test", vram_.data(), 1);
        ASSERT_TRUE(why.empty()) << why << ": the reprojection tests need a display and a GL context";
        rp_free();
        s_fg_reproject = 1;
        // The newer image: red = column, green = row; the older one plain blue.
        std::vector<u32> ramp(kW * kH), blue(kW * kH, 0xFFFF0000u);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) ramp[y * kW + x] = 0xFF000000u | (y & 0xFF) << 8 | (x & 0xFF);
        slot(0, 0, ramp);
        slot(1, 1, blue);
        make_target(kW);
        // The camera moved along x between the frames: 20 pixels at depth 1000.
        s_fg_fit = FgFit{};
        s_fg_fit.ok = 1, s_fg_fit.views = 1;
        FgFitView& v = s_fg_fit.view[0];
        v.ok = 1, v.key = kArea;
        v.area[2] = kW - 1, v.area[3] = kH - 1;
        v.q[0] = 1;
        v.t[0] = kShift * 1000.0 / kH0;
        newer_.quad(0, 0, kW, kH, 1000, 1);
        older_.quad(0, 0, kW, kH, 1000, 1, -static_cast<float>(v.t[0]));
    }
    void TearDown() override {
        rp_blocks_for_tests(1);
        rp_free();
        s_fg_reproject = 0;
        s_fg_fit = FgFit{};
        if (target_fbo_) p_glDeleteFramebuffers(1, &target_fbo_);
        if (target_tex_) p_glDeleteTextures(1, &target_tex_);
        if (target_rb_) p_glDeleteRenderbuffers(1, &target_rb_);
        unsetenv("PSX_RP_DEBUG");
        psx_env_reset_for_tests();
        gl_.close(vram_.data());
    }
    void slot(int i, int li, const std::vector<u32>& px, int w = kW) {
        if (s_rp_ls_fbo[i]) p_glDeleteFramebuffers(1, &s_rp_ls_fbo[i]);
        if (s_rp_ls_tex[i]) p_glDeleteTextures(1, &s_rp_ls_tex[i]);
        p_glGenTextures(1, &s_rp_ls_tex[i]);
        p_glBindTexture(GL_TEXTURE_2D, s_rp_ls_tex[i]);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        gl_texture_params(s_rp_ls_tex[i]);
        ASSERT_TRUE(make_fbo(&s_rp_ls_fbo[i], s_rp_ls_tex[i], 0));
        s_rp_ls_li[i] = li, s_rp_ls_scale[i] = 1, s_rp_ls_w[i] = w, s_rp_ls_h[i] = kH;
        s_rp_ls_newest = 0;
    }
    // The target: an RGBA8 texture of w x kH with depth and stencil.
    void make_target(int w) {
        if (target_fbo_) p_glDeleteFramebuffers(1, &target_fbo_);
        if (target_tex_) p_glDeleteTextures(1, &target_tex_);
        if (target_rb_) p_glDeleteRenderbuffers(1, &target_rb_);
        target_fbo_ = target_tex_ = target_rb_ = 0;
        p_glGenTextures(1, &target_tex_);
        p_glBindTexture(GL_TEXTURE_2D, target_tex_);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl_texture_params(target_tex_);
        p_glGenRenderbuffers(1, &target_rb_);
        p_glBindRenderbuffer(GL_RENDERBUFFER, target_rb_);
        p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, kH);
        ASSERT_TRUE(make_fbo(&target_fbo_, target_tex_, target_rb_));
    }
    int reproject(double t, bool with_older = true, u64 flips = 1) {
        RpList pa = older_.view(1, false);
        pa.valid = with_older ? 1 : 0;
        const int r = fg_reproject(newer_.view(0, true), pa, t, target_fbo_, 0, 0, kW, kH, 0.0f, 1, flips);
        pixels_.assign(kW * kH, 0);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, target_fbo_);
        p_glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return r;
    }
    u32 at(int x, int y) const { return pixels_[static_cast<size_t>(y) * kW + x]; }
    static bool blue(u32 p) { return (p & 0xFFFFFF) == 0xFF0000u; }
    static int red(u32 p) { return static_cast<int>(p & 0xFF); }

    std::vector<u16> vram_;
    gl_test::Context gl_;
    GLuint target_tex_ = 0, target_rb_ = 0, target_fbo_ = 0;
    TestList newer_, older_;
    std::vector<u32> pixels_;
};

TEST_F(GlReproject, TheNewerFrameInNoSlotFallsBack) {
    const u64 fb0 = s_rp_fallback, fr0 = s_rp_frames;
    s_rp_ls_li[0] = 3;
    EXPECT_EQ(reproject(0.5), 0);
    EXPECT_EQ(s_rp_fallback, fb0 + 1);
    EXPECT_EQ(s_rp_frames, fr0);
}

TEST_F(GlReproject, WithoutTheOlderFrameTheNewerOneIsWarpedAlone) {
    ASSERT_EQ(reproject(0.5, false), 1);
    EXPECT_EQ(red(at(100, 120)), 110) << "half the motion back: 10 pixels";
    EXPECT_EQ(red(at(20, 60)), 30);
    EXPECT_EQ(red(at(315, 120)), 315 & 0xFF) << "the uncovered edge keeps the base image";
}

TEST_F(GlReproject, ThreeQuartersWarpsTheNewerFrameAndFillsItsHolesFromTheOlder) {
    const u64 older0 = s_rp_older_frames;
    ASSERT_EQ(reproject(0.75), 1);
    EXPECT_EQ(red(at(100, 120)), 105);
    EXPECT_TRUE(blue(at(318, 120))) << "the hole at the right edge from the older frame's warp";
    EXPECT_EQ(s_rp_older_frames, older0 + 1);
}

TEST_F(GlReproject, AQuarterWarpsTheOlderFrameAndFillsItsHolesFromTheNewer) {
    ASSERT_EQ(reproject(0.25), 1);
    EXPECT_TRUE(blue(at(100, 120))) << "the older frame is the base and the first warp";
    EXPECT_EQ(red(at(2, 120)), 17) << "the hole at the left edge from the newer frame, 15 pixels back";
}

TEST_F(GlReproject, AMovedOverlayShowsTheHeldPreviousFrameOnlyFromTheNewerSide) {
    // The older image: blue = column, so a warped pixel of it differs from the unwarped one.
    p_glDeleteFramebuffers(1, &s_rp_ls_fbo[1]);
    p_glDeleteTextures(1, &s_rp_ls_tex[1]);
    std::vector<u32> columns(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) columns[y * kW + x] = 0xFF000000u | static_cast<u32>(x & 0xFF) << 16;
    slot(1, 1, columns);
    // An overlay element 20 pixels further right in the older frame: moved, so class 3 in the
    // newer frame's classes. (45, 50) lies inside it in the newer frame only.
    newer_.overlay({40, 80, 40}, {40, 40, 80});
    older_.overlay({60, 100, 60}, {40, 40, 80});
    const auto blue_of = [](u32 p) { return static_cast<int>(p >> 16 & 0xFF); };

    ASSERT_EQ(reproject(0.75), 1);
    EXPECT_EQ(red(at(45, 50)), 0) << "not the newer frame's texel";
    EXPECT_EQ(blue_of(at(45, 50)), 45) << "the held previous frame's texel, unwarped";
    EXPECT_EQ(red(at(100, 120)), 105) << "the world around it warped from the newer frame";

    ASSERT_EQ(reproject(0.25), 1);
    EXPECT_EQ(red(at(45, 50)), 0);
    EXPECT_NE(blue_of(at(45, 50)), 45) << "the older frame's own classes: its world there, warped";
    EXPECT_EQ(blue_of(at(45, 50)), blue_of(at(45, 120))) << "as the world beside the overlay";
}

TEST_F(GlReproject, AlmostAtTheOlderFrameNothingIsWarped) {
    ASSERT_EQ(reproject(0.0005), 1);
    for (int x : {0, 100, 319}) EXPECT_TRUE(blue(at(x, 120))) << x;
}

TEST_F(GlReproject, AlmostAtTheNewerFrameNoOlderBufferIsBuilt) {
    const u64 older0 = s_rp_older_frames;
    ASSERT_EQ(reproject(0.9995), 1);
    EXPECT_EQ(s_rp_older_frames, older0);
    EXPECT_EQ(red(at(100, 120)), 100);
}

TEST_F(GlReproject, ACellAcrossADepthEdgeLeavesTheBaseImage) {
    // The left half ten times nearer: it moves ten times as far, away from the far half.
    newer_ = TestList{};
    fg_prims_reset(&newer_.prims);
    newer_.quad(0, 0, 160, kH, 100, 1);
    newer_.quad(160, 0, kW, kH, 1000, 7);
    ASSERT_EQ(reproject(0.95, false), 1);
    EXPECT_EQ(red(at(60, 120)), 70) << "near: 10 pixels";
    EXPECT_EQ(red(at(200, 120)), 201) << "far: 1 pixel";
    EXPECT_EQ(red(at(155, 120)), 155) << "between them the base image, not a stretched cell";
}

TEST_F(GlReproject, DebugTwoShowsTheClasses) {
    setenv("PSX_RP_DEBUG", "2", 1);
    psx_env_reset_for_tests();
    newer_.record(RTOP_DRAW_FLAT_RECT, 20);  // a rectangle: class 0, drawn over the world
    const i32 rect[5] = {10, 10, 40, 20, 0};
    std::memcpy(newer_.bytes.data() + newer_.off.back() + 8, rect, sizeof rect);
    newer_.map.push_back(-1);
    ASSERT_EQ(reproject(0.5, false), 1);
    // Eight sample points: world (class 1) green, the rectangle (class 0) black.
    const std::pair<int, int> world[] = {{100, 100}, {200, 50}, {300, 200}, {160, 230}};
    for (const auto& p : world) EXPECT_EQ(at(p.first, p.second) & 0xFFFFFF, 0x00FF00u) << p.first << "," << p.second;
    const std::pair<int, int> rect_in[] = {{12, 12}, {45, 25}, {30, 15}, {48, 28}};
    for (const auto& p : rect_in) EXPECT_EQ(at(p.first, p.second) & 0xFFFFFF, 0u) << p.first << "," << p.second;
}

// The warp draws a block of cells on one plane as one quad: the picture must be the one the
// cells give one by one, over a plane facing the camera, one tilted away from it (depth from 800
// at the left edge to 1600 at the right, the camera turning as well) and across a depth edge,
// from either frame.
TEST_F(GlReproject, FlatBlocksGiveThePictureOfTheCells) {
    const auto tilted = [](TestList& l, float dx_view) {
        l = TestList{};
        fg_prims_reset(&l.prims);
        const auto z = [](float x) { return 1.0f / (1.0f / 800 + (1.0f / 1600 - 1.0f / 800) * x / kW); };
        for (int i = 0; i < 8; ++i) {
            const float x0 = 40.0f * i, x1 = x0 + 40;
            l.triangle({x0, x1, x0}, {0, 0, kH}, {z(x0), z(x1), z(x0)}, 1 + 6 * i, dx_view);
            l.triangle({x1, x1, x0}, {0, kH, kH}, {z(x1), z(x1), z(x0)}, 4 + 6 * i, dx_view);
        }
    };
    struct Case {
        const char* name;
        int scene;  // 0 facing, 1 tilted, 2 depth edge
        double t;
        bool older;
    };
    const Case cases[] = {{"facing, newer alone", 0, 0.5, false}, {"facing, 0.75", 0, 0.75, true},
                          {"facing, 0.25", 0, 0.25, true},        {"tilted, 0.6", 1, 0.6, false},
                          {"tilted, 0.3", 1, 0.3, true},          {"depth edge", 2, 0.95, false}};
    u64 flips = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.scene == 1) {
            tilted(newer_, 0);
            tilted(older_, -static_cast<float>(s_fg_fit.view[0].t[0]));
            // The camera also turned 4 degrees about the vertical: the plane's warp is projective.
            s_fg_fit.view[0].q[0] = std::cos(0.035);
            s_fg_fit.view[0].q[2] = std::sin(0.035);
        } else if (c.scene == 2) {
            s_fg_fit.view[0].q[0] = 1;
            s_fg_fit.view[0].q[2] = 0;
            newer_ = TestList{};
            fg_prims_reset(&newer_.prims);
            newer_.quad(0, 0, 160, kH, 100, 1);
            newer_.quad(160, 0, kW, kH, 1000, 7);
        }
        ++flips;  // new depth-class buffers for the scene
        rp_blocks_for_tests(0);
        ASSERT_EQ(reproject(c.t, c.older, flips), 1);
        EXPECT_EQ(rp_flat_blocks_drawn_for_tests(), 0u);
        const std::vector<u32> cells = pixels_;
        rp_blocks_for_tests(1);
        ASSERT_EQ(reproject(c.t, c.older, flips), 1);
        EXPECT_GT(rp_flat_blocks_drawn_for_tests(), 100u) << "most of the 300 blocks lie on one plane";
        int differ = 0, far = 0;
        for (size_t i = 0; i < cells.size(); ++i) {
            int d = 0;
            for (int ch = 0; ch < 3; ++ch)
                d = std::max(d, std::abs(static_cast<int>(cells[i] >> (8 * ch) & 0xFF) -
                                         static_cast<int>(pixels_[i] >> (8 * ch) & 0xFF)));
            differ += d > 0 ? 1 : 0;
            far += d > 1 ? 1 : 0;
        }
        EXPECT_LE(differ, kW * kH / 200) << "at most half a percent of the pixels take a neighbouring texel";
        EXPECT_LE(far, kW * kH / 200);
    }
}

// A wide frame: a wide surface of 428 columns with the 320-column display at offset 54, the scene
// across the whole width, margins included (display x from -54 to 374). The newer image counts
// the wide surface's columns (red the low byte, blue the high bit), the older one is plain blue.
class GlReprojectWide : public GlReproject {
protected:
    static constexpr int kWW = 428, kWo = 54;
    void SetUp() override {
        GlReproject::SetUp();
        if (HasFatalFailure()) return;
        std::vector<u32> ramp(kWW * kH), blue(kWW * kH, 0xFFFF0000u);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kWW; ++x)
                ramp[y * kWW + x] = 0xFF000000u | static_cast<u32>(x >> 8) << 16 | (y & 0xFF) << 8 | (x & 0xFF);
        slot(0, 0, ramp, kWW);
        slot(1, 1, blue, kWW);
        make_target(kWW);
        // The fit widened the view that spans the display by the wide offset on both sides.
        FgFitView& v = s_fg_fit.view[0];
        v.area[0] = -kWo, v.area[2] = kWW - kWo - 1;
        for (TestList* l : {&newer_, &older_}) {
            *l = TestList{};
            fg_prims_reset(&l->prims);
        }
        newer_.quad(-kWo, 0, kWW - kWo, kH, 1000, 1);
        older_.quad(-kWo, 0, kWW - kWo, kH, 1000, 1, -static_cast<float>(v.t[0]));
    }
    int reproject_wide(double t, bool with_older, int older_off, u64 flips) {
        RpList pa = older_.view(1, false, older_off);
        pa.valid = with_older ? 1 : 0;
        const int r = fg_reproject(newer_.view(0, true, kWo), pa, t, target_fbo_, 0, 0, kWW, kH,
                                   static_cast<float>(kWo), 1, flips);
        pixels_.assign(kWW * kH, 0);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, target_fbo_);
        p_glReadPixels(0, 0, kWW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return r;
    }
    // The newer image's column at a pixel of the wide target, -1 for another image.
    int column(int x, int y) const {
        const u32 p = pixels_[static_cast<size_t>(y) * kWW + x];
        return (p >> 16 & 0xFF) < 2 ? static_cast<int>((p >> 16 & 0xFF) << 8 | (p & 0xFF)) : -1;
    }
    bool blue_at(int x, int y) const { return blue(pixels_[static_cast<size_t>(y) * kWW + x]); }
};

// The whole wide surface moves with the camera: margins and centre alike 10 pixels at t = 0.5,
// each pixel at its own column of the wide target (the display at the wide offset), drawn cell by
// cell or in flat blocks; with the older frame at the same wide offset its warp fills the
// uncovered right edge, with the older frame at another offset it is not used.
TEST_F(GlReprojectWide, TheWholeWideFrameIsWarpedAtItsOwnColumns) {
    for (int blocks : {0, 1}) {
        SCOPED_TRACE(blocks ? "flat blocks" : "cell by cell");
        rp_blocks_for_tests(blocks);
        ASSERT_EQ(reproject_wide(0.5, false, kWo, 1), 1);
        EXPECT_EQ(rp_flat_blocks_drawn_for_tests() > 0, blocks == 1);
        for (int x : {20, 40, 100, 214, 300, 380, 410}) EXPECT_EQ(column(x, 120), x + 10) << "column " << x;
        EXPECT_EQ(column(20, 30), 30) << "the left margin, high up";
        EXPECT_EQ(column(425, 120), 425) << "the uncovered edge keeps the base image";
    }

    const u64 older0 = s_rp_older_frames;
    ASSERT_EQ(reproject_wide(0.75, true, kWo, 2), 1);
    EXPECT_EQ(s_rp_older_frames, older0 + 1);
    EXPECT_EQ(column(20, 120), 25);
    EXPECT_EQ(column(390, 120), 395);
    EXPECT_TRUE(blue_at(426, 120)) << "the hole at the right edge from the older frame's warp";

    ASSERT_EQ(reproject_wide(0.75, true, kWo - 10, 3), 1);
    EXPECT_EQ(s_rp_older_frames, older0 + 1) << "an older frame at another wide offset is not used";
    EXPECT_EQ(column(20, 120), 25);
    EXPECT_EQ(column(426, 120), 426) << "the edge keeps the base image";
}

// A run's start copies the newer frame into a source slot: a wide frame's rows of its wide surface
// whole (428 columns), the centre from the high-resolution surface while the fast wide path
// draws it there alone, the wide surface's own centre without that path; a frame at a display x
// no wide surface has is its display area of the high-resolution surface.
TEST_F(GlReprojectWide, TheSourceSlotTakesTheWideSurfaceOfTheListsDisplayX) {
    rp_free();
    s_fg_on = 1;
    const GpuBackend* t = gl_renderer_test_table();
    const u16 red = 0x001F, green = 0x03E0, blue = 0x7C00;
    t->wide_configure(kWW, kWo);
    t->wide_set_view(0, 0, 0, 0);
    t->set_draw_area(0, 0, 319, 239);
    t->wide_set_target(0);
    t->fill_rect(0, 0, 320, kH, red);
    t->wide_clear(0, 0, kH, green);
    t->wide_disable_target();
    t->set_draw_area(512, 0, 831, 239);
    t->fill_rect(512, 0, 320, kH, blue);
    const auto read = [](int slot, int w) {
        std::vector<u32> px(static_cast<size_t>(w) * kH, 0);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_rp_ls_fbo[slot]);
        p_glReadPixels(0, 0, w, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return px;
    };
    const auto hue = [](u32 p) {
        const int c[3] = {static_cast<int>(p & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p >> 16 & 0xFF)};
        for (int i = 0; i < 3; ++i)
            if (c[i] > 200 && c[(i + 1) % 3] < 40 && c[(i + 2) % 3] < 40) return "rgb"[i];
        return '?';
    };
    struct Case {
        const char* name;
        int fast, wide, x;
        int w;
        char left, centre, right;  // the hues at wide columns 20, 214 and 410 (or display 20, 160, 300)
    };
    const Case cases[] = {{"fast wide path", 1, 1, 0, kWW, 'g', 'r', 'g'},
                          {"full double draw", 0, 1, 0, kWW, 'g', 'g', 'g'},
                          {"no wide surface at x 512", 1, 1, 512, 320, 'b', 'b', 'b'},
                          {"a 4:3 present of a wide buffer", 1, 0, 0, 320, 'r', 'r', 'r'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl_renderer_set_wide_fast(c.fast);
        const int slot = gl_rth_fg_source_slot_for_tests(c.wide, c.x, 0, 320, kH);
        ASSERT_GE(slot, 0) << "the copy is published";
        EXPECT_EQ(s_rp_ls_w[slot], c.w);
        EXPECT_EQ(s_rp_ls_h[slot], kH);
        EXPECT_EQ(s_rp_ls_scale[slot], 1);
        const std::vector<u32> px = read(slot, c.w);
        const int xs[3] = {20, c.w == kWW ? 214 : 160, c.w == kWW ? 410 : 300};
        const char want[3] = {c.left, c.centre, c.right};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(hue(px[120 * static_cast<size_t>(c.w) + xs[i]]), want[i]) << xs[i];
    }
    gl_renderer_set_wide_fast(1);
    t->wide_configure(0, 0);
    s_fg_on = 0;
}

TEST(RpPzScale, MedianOfMoreThanFifteenRatiosElseOne) {
    FgPrimSet s{};
    FgPrim p{};
    for (int k = 0; k < 3; ++k) p.src_id[k] = 1;
    const auto add = [&](float ratio) {
        for (int k = 0; k < 3; ++k) p.src[k][2] = 100 * ratio, p.z[k] = 100;
        ASSERT_TRUE(fg_prims_add(&s, p));
    };
    for (int i = 0; i < 5; ++i) add(2.0f + i);  // 15 ratios
    EXPECT_FLOAT_EQ(rp_pz_scale(&s), 1.0f);
    add(9.0f);  // 18 ratios: 2,2,2,3,3,3,...,6,6,6,9,9,9; the element at 9
    EXPECT_FLOAT_EQ(rp_pz_scale(&s), 5.0f);
    fg_prims_free(&s);
}

}  // namespace
