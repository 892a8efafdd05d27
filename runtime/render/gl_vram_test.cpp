// The two VRAM copies of the OpenGL back end on a real context (Mesa's llvmpipe under Xvfb in
// CI), at internal scales 1, 2 and 4: transfers, pokes, fills and copies through GL_BACKEND read
// back equal to the same work done by the software rasterizer; the pending-upload list, the
// read-back and authority rules, 24-bit displays, texture banks and the diagnostics. Tests skip
// when no GL context can be made (fail under CI).
#include <SDL.h>
#include <gtest/gtest.h>

#include <GL/glcorearb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/host/game_window.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_profile.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/texpack/hd_textures.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 1024, kH = 512;

// A VRAM image with every bit pattern around: colours from the position, the mask bit on a
// checkerboard of 8 x 8 blocks.
std::vector<u16> test_image() {
    std::vector<u16> v(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            u16 p = static_cast<u16>((x * 7 + y * 13) & 0x7FFF);
            if (((x >> 3) ^ (y >> 3)) & 1) p |= 0x8000;
            v[static_cast<size_t>(y) * kW + x] = p;
        }
    return v;
}

std::vector<u16> pattern(int w, int h, u16 seed) {
    std::vector<u16> v(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<u16>((seed + i * 37) ^ (i & 1 ? 0x8000 : 0));
    return v;
}

// One VRAM operation, applied to any table.
using Op = std::function<void(const GpuBackend*)>;

const std::vector<u16>& transfer_pixels() {
    static const std::vector<u16> p = pattern(48, 20, 0x1234);
    return p;
}

// The work both back ends do: the wrapping transfer, two pokes, the wrapping fill and copies in
// every mask mode, one overlapping, one whose source and one whose destination pass column 1023.
std::vector<Op> vram_work() {
    return {
        [](const GpuBackend* t) { t->vram_transfer_in(1000, 500, 48, 20, transfer_pixels().data()); },
        [](const GpuBackend* t) { t->vram_write(100, 100, 0x8000); },
        [](const GpuBackend* t) { t->vram_write(101, 100, 0x7FFF); },
        [](const GpuBackend* t) { t->fill_rect(1008, 500, 32, 20, 0x7C1F); },
        [](const GpuBackend* t) { t->fill_rect(48, 64, 32, 8, 0x0210); },
        [](const GpuBackend* t) { t->set_mask_bits(0, 0); },
        [](const GpuBackend* t) { t->copy_rect(0, 0, 8, 0, 32, 8); },
        [](const GpuBackend* t) { t->set_mask_bits(1, 0); },
        [](const GpuBackend* t) { t->copy_rect(200, 200, 300, 200, 16, 4); },
        [](const GpuBackend* t) { t->set_mask_bits(0, 1); },
        [](const GpuBackend* t) { t->copy_rect(600, 10, 40, 40, 24, 24); },
        [](const GpuBackend* t) { t->set_mask_bits(1, 1); },
        [](const GpuBackend* t) { t->copy_rect(620, 60, 80, 80, 24, 24); },
        [](const GpuBackend* t) { t->set_mask_bits(0, 0); },
        [](const GpuBackend* t) { t->copy_rect(1010, 50, 400, 50, 30, 5); },
        [](const GpuBackend* t) { t->copy_rect(500, 300, 1015, 300, 20, 3); },
    };
}

std::string first_diff(const std::vector<u16>& a, const std::vector<u16>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "first difference at (%zu, %zu): %04X vs %04X", i % kW, i / kW, a[i], b[i]);
            return buf;
        }
    return a.size() == b.size() ? "" : "sizes differ";
}

class GlVram : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        vram_.assign(kW * kH, 0);
        if (auto why = gl_.open("halcyne GL VRAM test", vram_.data(), GetParam()); !why.empty()) SKIP_OR_FAIL_UNDER_CI(why);
        t_ = gl_renderer_test_table();
        S_ = s_hr_scale;
        ASSERT_EQ(S_, GetParam());
    }
    void TearDown() override {
        gl_.close(vram_.data());
        gl_renderer_test_bank_source(nullptr);
        gl_renderer_test_pass_answer(0, 0);
    }
    // The CPU copy as the guest reads it, through the table's transfer slot.
    std::vector<u16> guest_vram() {
        std::vector<u16> v(kW * kH);
        t_->vram_transfer_out(0, 0, kW, kH, v.data());
        return v;
    }
    std::vector<u16> gpu_vram() {
        std::vector<u16> v(kW * kH);
        EXPECT_EQ(gl_renderer_fbo_peek(0, 0, kW, kH, v.data()), 1);
        return v;
    }
    // The same work done by the software rasterizer at scale S on its own VRAM.
    std::vector<u16> software_vram(const std::vector<u16>& start, const std::vector<Op>& ops,
                                   std::vector<u32>* hires = nullptr, int hx = 0, int hy = 0, int hw = 0, int hh = 0) {
        std::vector<u16> v(kW * kH);
        sw_renderer_init(v.data());
        sw_renderer_set_scale(S_);
        sw_vram_transfer_in(0, 0, kW, kH, start.data());
        for (const Op& op : ops) op(&SW_BACKEND);
        if (hires) {
            hires->assign(static_cast<size_t>(hw) * S_ * hh * S_, 0);
            sw_render_display_hires(hires->data(), hw * S_ * 4, hx, hy, hw, hh, static_cast<int>(hires->size()));
        }
        sw_renderer_init(vram_.data());
        sw_renderer_set_scale(1);
        t_->set_mask_bits(0, 0);
        return v;
    }
    void load(const std::vector<u16>& image) {
        t_->vram_transfer_in(0, 0, kW, kH, image.data());
        gl_renderer_flush_cpu_uploads();
    }
    GlVramStateView state() {
        GlVramStateView v{};
        gl_renderer_test_vram_state(&v);
        return v;
    }
    // Colour and stencil of the scaled surface at a VRAM pixel, every texel of its block.
    void block(int x, int y, std::vector<u32>* rgba, std::vector<u8>* stencil) {
        rgba->assign(static_cast<size_t>(S_) * S_, 0);
        stencil->assign(static_cast<size_t>(S_) * S_, 0);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
        p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        p_glReadPixels(x * S_, y * S_, S_, S_, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
        p_glReadPixels(x * S_, y * S_, S_, S_, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil->data());
        p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }

    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
    int S_ = 1;
    gl_test::Context gl_;
};

INSTANTIATE_TEST_SUITE_P(Scales, GlVram, ::testing::Values(1, 2, 4),
                         [](const testing::TestParamInfo<int>& i) { return "x" + std::to_string(i.param); });

TEST_P(GlVram, WorkThroughBothBackEndsReadsBackIdentical) {
    const std::vector<u16> start = test_image();
    load(start);
    const std::vector<Op> ops = vram_work();
    for (const Op& op : ops) op(t_);
    const std::vector<u16> gpu = gpu_vram();
    const std::vector<u16> cpu = guest_vram();
    // The displayed-area read-out at the output scale, over the overlapping copy and a poke.
    const int hx = 0, hy = 0, hw = 128, hh = 104;
    std::vector<u32> gl_hi(static_cast<size_t>(hw) * S_ * hh * S_, 0);
    int ow = 0, oh = 0;
    ASSERT_EQ(gl_renderer_read_display_hires(hx, hy, hw, hh, gl_hi.data(), static_cast<int>(gl_hi.size()), &ow, &oh),
              hw * S_ * hh * S_);
    EXPECT_EQ(ow, hw * S_);
    EXPECT_EQ(oh, hh * S_);
    std::vector<u32> sw_hi;
    const std::vector<u16> sw = software_vram(start, ops, &sw_hi, hx, hy, hw, hh);
    EXPECT_EQ(first_diff(gpu, sw), "") << "GPU image";
    EXPECT_EQ(first_diff(cpu, sw), "") << "CPU copy after read-back";
    // Channels compared at 5 bits: the software read-out widens by replication, GL by a shift.
    size_t bad = 0;
    for (size_t i = 0; i < gl_hi.size(); ++i) {
        if ((gl_hi[i] & 0xFF000000u) != 0xFF000000u) ++bad;
        if (((gl_hi[i] >> 3) & 0x1F1F1F) != ((sw_hi[i] >> 3) & 0x1F1F1F)) ++bad;
    }
    EXPECT_EQ(bad, 0u);
    // The GPU image and the CPU copy agree everywhere.
    int count = -1;
    GlVramBox box{};
    EXPECT_EQ(gl_renderer_vram_diff(&count, &box, nullptr, nullptr), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(box.x0, 1024);
    EXPECT_EQ(box.y0, 512);
    EXPECT_EQ(box.x1, -1);
    EXPECT_EQ(box.y1, -1);
}

// A GP0 command stream of fills, a CPU-to-VRAM transfer, copies and software-drawn primitives
// (drawn after GPU fills, sampling GPU-copied texels), run by the GPU on each back end.
std::vector<u16> run_gp0_stream(std::vector<u16>* readout) {
    gpu_reset_state(1);
    auto w = gpu_write_gp0;
    w(0xE3000000);
    w(0xE4000000 | (511u << 10) | 1023u);
    w(0xE5000000);
    w(0xE6000000);
    w(0x020000F8);  // fill red at (32, 16) 64 x 32
    w((16u << 16) | 32u);
    w((32u << 16) | 64u);
    w(0xA0000000);  // 8 x 4 pixels to (100, 20)
    w((20u << 16) | 100u);
    w((4u << 16) | 8u);
    for (u32 i = 0; i < 16; ++i) w(((0x8000u | (i * 0x0421u)) << 16) | (i * 0x0842u + 1));
    w(0x2000FF00);  // flat green triangle over the fill
    w((20u << 16) | 40u);
    w((40u << 16) | 90u);
    w((60u << 16) | 50u);
    w(0x80000000);  // the fill and the triangle copied to (300, 200)
    w((16u << 16) | 32u);
    w((200u << 16) | 300u);
    w((40u << 16) | 64u);
    w(0x80000000);  // the transfer copied into the texture page at (64, 0)
    w((20u << 16) | 100u);
    w((0u << 16) | 64u);
    w((4u << 16) | 8u);
    w(0xE1000000 | (2u << 7) | 1u);  // 15-bit page at x 64
    w(0x65000000);  // raw textured sprite at (400, 100) sampling (0, 0) of the page
    w((100u << 16) | 400u);
    w(0u);
    w((4u << 16) | 8u);
    w(0x02000F00);  // a fill over part of the copy
    w((210u << 16) | 320u);
    w((8u << 16) | 16u);
    w(0x2800FFFF);  // a white quad after that fill
    w((212u << 16) | 322u);
    w((212u << 16) | 340u);
    w((230u << 16) | 322u);
    w((230u << 16) | 340u);
    // The guest reads an area back through GPUREAD.
    w(0xC0000000);
    w((196u << 16) | 296u);
    w((48u << 16) | 72u);
    readout->clear();
    for (int i = 0; i < 48 * 72 / 2; ++i) {
        const u32 v = gpu_read_gpuread();
        readout->push_back(static_cast<u16>(v));
        readout->push_back(static_cast<u16>(v >> 16));
    }
    gl_renderer_sync_cpu();
    return std::vector<u16>(gpu_get_vram(), gpu_get_vram() + kW * kH);
}

TEST_P(GlVram, GpuCommandStreamMatchesSoftware) {
    gpu_reset_state(1);  // the GPU's own VRAM under the GL table
    std::vector<u16> gl_read, sw_read;
    const std::vector<u16> gl_vram = run_gp0_stream(&gl_read);
    std::vector<u16> gpu(kW * kH);
    ASSERT_EQ(gl_renderer_fbo_peek(0, 0, kW, kH, gpu.data()), 1);
    EXPECT_EQ(first_diff(gpu, gl_vram), "") << "the GPU image follows the software-drawn primitives";
    gl_renderer_shutdown();
    gl_.context = false;
    gr_set_backend(0);
    gr_set_scale(1);
    const std::vector<u16> sw_vram = run_gp0_stream(&sw_read);
    EXPECT_EQ(first_diff(gl_vram, sw_vram), "");
    EXPECT_EQ(gl_read, sw_read);
    EXPECT_NE(sw_vram[20 * kW + 60], 0) << "the stream drew something";
}

// GP1(00h) resets the GPU's registers but keeps VRAM: what the GPU surfaces drew and the CPU
// copy has not read back yet stays, on the surfaces and in the read-back.
TEST_P(GlVram, AGpuResetKeepsWhatTheSurfacesDrew) {
    gpu_reset_state(1);  // the GPU's own VRAM under the GL table
    gpu_write_gp0(0xE3000000);
    gpu_write_gp0(0xE4000000 | (511u << 10) | 1023u);
    gpu_write_gp0(0xE5000000);
    gpu_write_gp0(0x6000FF00);  // a green 16 x 8 rectangle at (100, 100)
    gpu_write_gp0((100u << 16) | 100u);
    gpu_write_gp0((8u << 16) | 16u);
    gpu_write_gp1(0x00000000);
    std::vector<u16> gpu(16 * 8);
    ASSERT_EQ(gl_renderer_fbo_peek(100, 100, 16, 8, gpu.data()), 1);
    EXPECT_EQ(gpu[3 * 16 + 5], 0x03E0) << "the surface keeps the rectangle";
    gl_renderer_sync_cpu();
    EXPECT_EQ(gpu_get_vram()[104 * kW + 105], 0x03E0) << "and the CPU copy reads it back";
}

TEST_P(GlVram, UploadedMaskBitFillsAlphaAndStencilOfTheBlock) {
    load(std::vector<u16>(kW * kH, 0));
    t_->vram_write(100, 100, 0x8000);
    t_->vram_write(101, 100, 0x7FFF);
    gl_renderer_flush_cpu_uploads();
    std::vector<u32> c;
    std::vector<u8> st;
    block(100, 100, &c, &st);
    for (int i = 0; i < S_ * S_; ++i) {
        EXPECT_EQ(c[i], 0xFF000000u) << i;
        EXPECT_EQ(st[i] & 1, 1) << i;
    }
    block(101, 100, &c, &st);
    for (int i = 0; i < S_ * S_; ++i) {
        EXPECT_EQ(c[i], 0x00F8F8F8u) << i;
        EXPECT_EQ(st[i] & 1, 0) << i;
    }
    // Mask set on a copy gives every written texel mask bit 1, in alpha and stencil.
    t_->set_mask_bits(1, 0);
    t_->copy_rect(101, 100, 300, 300, 1, 1);
    t_->set_mask_bits(0, 0);
    block(300, 300, &c, &st);
    for (int i = 0; i < S_ * S_; ++i) {
        EXPECT_EQ(c[i], 0xFFF8F8F8u) << i;
        EXPECT_EQ(st[i] & 1, 1) << i;
    }
    // A fill leaves mask bit 0 even where checking is on and the old pixel had it.
    t_->set_mask_bits(0, 1);
    t_->fill_rect(96, 96, 16, 8, 0x001F);
    t_->set_mask_bits(0, 0);
    block(100, 100, &c, &st);
    for (int i = 0; i < S_ * S_; ++i) EXPECT_EQ(st[i] & 1, 0) << i;
    EXPECT_EQ(t_->vram_read(100, 100), 0x001F);
}

TEST_P(GlVram, MaskStencilRebuiltWhenCheckingStarts) {
    load(test_image());
    // The stencil of the scaled surface wiped, as a draw that did not keep it would leave it.
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    p_glDisable(GL_SCISSOR_TEST);
    p_glStencilMask(0xFF);
    p_glClearStencil(0);
    p_glClear(GL_STENCIL_BUFFER_BIT);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    s_stencil_valid = 0;
    s_stencil_stale = GlDirtyRect{0, 0, 63, 63, 1};
    t_->set_mask_bits(0, 1);
    GlVramStateView v = state();
    EXPECT_EQ(v.stencil_valid, 1);
    EXPECT_EQ(s_stencil_stale.valid, 0);
    // (8, 0) has its mask bit set in the image and is protected; (0, 0) is not.
    t_->copy_rect(500, 0, 0, 0, 16, 1);
    t_->set_mask_bits(0, 0);
    const std::vector<u16> img = test_image();
    EXPECT_EQ(t_->vram_read(8, 0), img[8]);
    EXPECT_EQ(t_->vram_read(0, 0), img[500]);
}

TEST_P(GlVram, FillColourFollowsAccurateBlending) {
    load(std::vector<u16>(kW * kH, 0));
    std::vector<u32> c;
    std::vector<u8> st;
    for (int accurate : {0, 1}) {
        gl_renderer_set_accurate_blending(accurate);
        t_->fill_rect(0, 0, 16, 1, 0x001F);
        block(0, 0, &c, &st);
        EXPECT_EQ(c[0] & 0xFF, accurate ? 248u : 255u);
        EXPECT_EQ(t_->vram_read(0, 0), 0x001F);
    }
    gl_renderer_set_accurate_blending(0);
}

struct PendingCase {
    const char* name;
    std::vector<std::array<int, 2>> pokes;
    bool raster;
    std::vector<std::array<int, 4>> want;
};

TEST_P(GlVram, PendingUploadList) {
    std::vector<std::array<int, 2>> sixteen, seventeen;
    for (int i = 0; i < 16; ++i) sixteen.push_back({i * 4, i * 3});
    seventeen = sixteen;
    seventeen.push_back({200, 200});
    std::vector<std::array<int, 4>> sixteen_want;
    for (const auto& p : sixteen) sixteen_want.push_back({p[0], p[1], p[0], p[1]});
    const std::vector<PendingCase> cases = {
        {"sixteen fill the list", sixteen, true, sixteen_want},
        {"seventeenth with a raster flushes", seventeen, true, {{200, 200, 200, 200}}},
        {"seventeenth without a raster collapses", seventeen, false, {{0, 0, 200, 200}}},
        {"row neighbour merges", {{10, 10}, {11, 10}}, true, {{10, 10, 11, 10}}},
        {"column neighbour merges", {{10, 10}, {10, 11}}, true, {{10, 10, 10, 11}}},
        {"diagonal does not", {{10, 10}, {11, 11}}, true, {{10, 10, 10, 10}, {11, 11, 11, 11}}},
        {"inside changes nothing", {{10, 10}, {10, 10}}, true, {{10, 10, 10, 10}}},
    };
    for (const PendingCase& c : cases) {
        gl_renderer_flush_cpu_uploads();
        gl_renderer_test_vram_reset();
        s_raster_ok = c.raster ? 1 : 0;
        for (const auto& p : c.pokes) t_->vram_write(p[0], p[1], 0x1234);
        s_raster_ok = 1;
        const GlVramStateView v = state();
        ASSERT_EQ(v.up_n, static_cast<int>(c.want.size())) << c.name;
        for (int i = 0; i < v.up_n; ++i)
            EXPECT_EQ((std::array<int, 4>{v.up[i][0], v.up[i][1], v.up[i][2], v.up[i][3]}), c.want[i]) << c.name;
    }
    // A wrapping transfer queues four pieces; one wider than VRAM is capped at 1024 columns.
    gl_renderer_test_vram_reset();
    up_add_transfer(1000, 500, 48, 20);
    GlVramStateView v = state();
    ASSERT_EQ(v.up_n, 4);
    const int want[4][4] = {{1000, 500, 1023, 511}, {0, 500, 23, 511}, {1000, 0, 1023, 7}, {0, 0, 23, 7}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(v.up[i][k], want[i][k]) << i << "," << k;
    gl_renderer_test_vram_reset();
    up_add_transfer(0, 40, 2000, 4);
    v = state();
    ASSERT_EQ(v.up_n, 1);
    EXPECT_EQ(v.up[0][0], 0);
    EXPECT_EQ(v.up[0][2], 1023);
    gl_renderer_test_vram_reset();
}

TEST_P(GlVram, ReadBackTakesTheDirtyRectangleOnce) {
    load(test_image());
    gl_renderer_test_vram_reset();
    t_->copy_rect(100, 100, 10, 10, 11, 11);
    GlVramStateView v = state();
    EXPECT_EQ(v.gpu_dirty, 1);
    const u16 want = test_image()[100 * kW + 105 + 5 * kW];
    EXPECT_EQ(t_->vram_read(15, 15), want);
    v = state();
    EXPECT_EQ(v.readbacks, 1u);
    EXPECT_EQ((std::array<int, 4>{v.last_readback[0], v.last_readback[1], v.last_readback[2], v.last_readback[3]}),
              (std::array<int, 4>{10, 10, 20, 20}));
    EXPECT_EQ(t_->vram_read(16, 16), test_image()[106 * kW + 106]);
    EXPECT_EQ(state().readbacks, 1u);
    // A poke after a GPU copy is not lost by the read-back that follows.
    t_->copy_rect(100, 100, 10, 10, 11, 11);
    t_->vram_write(12, 12, 0x4321);
    EXPECT_EQ(t_->vram_read(12, 12), 0x4321);
}

TEST_P(GlVram, ANewVramImageIsNotOverwrittenByEarlierGpuDrawing) {
    load(test_image());
    t_->fill_rect(0, 0, 64, 64, 0x7FFF);
    EXPECT_EQ(state().gpu_dirty, 1);
    // Another (cleared) CPU copy handed to the table is the picture.
    std::vector<u16> other(kW * kH, 0);
    t_->init(other.data());
    EXPECT_EQ(t_->vram_read(5, 5), 0);
    EXPECT_EQ(first_diff(gpu_vram(), other), "");
    // Handed the same image again (a GPU reset), the table keeps what the surfaces drew.
    t_->fill_rect(0, 0, 64, 64, 0x7FFF);
    t_->init(other.data());
    EXPECT_EQ(t_->vram_read(5, 5), 0x7FFF);
    t_->init(vram_.data());
}

TEST_P(GlVram, DualRasterNeverReadsBack) {
    load(test_image());
    gl_renderer_test_vram_reset();
    t_->copy_rect(100, 100, 10, 10, 11, 11);
    EXPECT_EQ(state().gpu_dirty, 1);
    gl_renderer_set_cpu_auth_dual(1);
    EXPECT_EQ(gl_renderer_cpu_auth_dual(), 1);
    GlVramStateView v = state();
    EXPECT_EQ(v.gpu_dirty, 0);
    EXPECT_EQ(v.cpu_dirty_valid, 0);
    // Under dual raster the software rasterizer keeps the CPU copy: the copy lands there too.
    t_->copy_rect(200, 100, 50, 50, 8, 8);
    EXPECT_EQ(t_->vram_read(51, 51), test_image()[101 * kW + 201]);
    t_->fill_rect(0, 300, 16, 4, 0x0123);
    EXPECT_EQ(t_->vram_read(3, 301), 0x0123);
    EXPECT_EQ(state().readbacks, 0u);
    // And the GPU image follows for display.
    std::vector<u16> px(1);
    ASSERT_EQ(gl_renderer_fbo_peek(51, 51, 1, 1, px.data()), 1);
    EXPECT_EQ(px[0], test_image()[101 * kW + 201]);
    gl_renderer_set_cpu_auth_dual(0);
}

TEST_P(GlVram, HdAuthorityWaitsForAnOpenTransfer) {
    load(test_image());
    gl_renderer_test_vram_reset();
    t_->copy_rect(100, 100, 10, 10, 4, 4);
    gl_renderer_test_upload_open(1);
    gl_renderer_set_hd_texture_mode(1);
    GlVramStateView v = state();
    EXPECT_EQ(v.hd_authority, 0);
    EXPECT_EQ(v.hd_pending, 1);
    EXPECT_EQ(v.readbacks, 0u);
    gl_renderer_test_upload_open(0);
    v = state();
    EXPECT_EQ(v.hd_authority, 1);
    EXPECT_EQ(v.hd_pending, 0);
    EXPECT_EQ(v.readbacks, 1u);  // what the GPU drew reached the CPU copy first
    EXPECT_EQ(vram_[10 * kW + 10], test_image()[100 * kW + 100]);
    EXPECT_EQ(gl_renderer_texture_banks_supported(), 0);
    gl_renderer_set_hd_texture_mode(0);
    EXPECT_EQ(state().hd_authority, 0);
}

TEST_P(GlVram, HdAuthorityPacksTheRawTextureFromTheCpuCopy) {
    for (const char* pbo : {"0", "1"}) {
        setenv("PSX_GL_PBO_UPLOAD", pbo, 1);
        setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
        psx_env_reset_for_tests();
        gl_renderer_test_reread_env_switches();
        load(test_image());
        gl_renderer_test_vram_reset();
        gl_renderer_set_hd_texture_mode(1);
        // Under HD authority the software rasterizer keeps the CPU copy; the raw texture follows
        // it row by row when packed.
        t_->fill_rect(16, 16, 32, 8, 0x1111);
        t_->copy_rect(200, 200, 20, 40, 8, 8);
        std::vector<u16> out(64 * 64);
        ASSERT_EQ(gl_renderer_fbo_peek(0, 0, 64, 64, out.data()), 1);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) ASSERT_EQ(out[y * 64 + x], vram_[y * kW + x]) << pbo << " " << x << "," << y;
        EXPECT_EQ(vram_[20 * kW + 20], 0x1111);
        EXPECT_EQ(vram_[41 * kW + 21], test_image()[201 * kW + 201]);
        EXPECT_EQ(state().readbacks, 0u);
        gl_renderer_set_hd_texture_mode(0);
        GlRuntimeDiag d{};
        gl_renderer_runtime_diag(&d);
        EXPECT_GT(d.upload_calls, 0u);
        EXPECT_GE(d.pixels, static_cast<u64>(kW) * kH);
    }
    unsetenv("PSX_GL_PBO_UPLOAD");
    unsetenv("PSX_RUNTIME_PERF_DIAG");
    psx_env_reset_for_tests();
    gl_renderer_test_reread_env_switches();
}

// Under HD authority the GPU draws a textured primitive before the software rasterizer, also
// while the display is 24-bit: a sprite that samples the row it draws over reads the texels from
// before it, on the GPU surface as in the CPU copy.
TEST_P(GlVram, HdAuthorityDrawsTexturedOnTheGpuFirstDuringA24BitDisplay) {
    load(std::vector<u16>(kW * kH, 0));
    gl_renderer_test_vram_reset();
    gl_renderer_set_hd_texture_mode(1);
    gpu_write_gp1(0x08000011);  // 320 wide, 24-bit
    t_->set_draw_area(0, 0, 1023, 511);
    // Sixteen texels of a 15-bit page at (512, 0), drawn (so the surfaces are still to be packed).
    auto colour = [](int i) { return static_cast<u16>((i * 2) | (31 - i * 2) << 5 | i << 10); };
    for (int i = 0; i < 16; ++i) t_->draw_flat_rect(512 + i, 0, 1, 1, colour(i));
    t_->set_color_modulation(128, 128, 128, 1);
    constexpr int kPage15 = 8 | (2 << 7);  // page x 512, 15-bit
    t_->draw_textured_rect(512, 0, 15, 1, 1, 0, 0, 0, kPage15);
    gl_flush_batches(kSiteDiag);
    ASSERT_EQ(state().depth24_skip, 1);
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        const u16 want = colour(i + 1);
        EXPECT_EQ(vram_[512 + i] & 0x7FFF, want);
        std::vector<u32> rgba;
        std::vector<u8> stencil;
        block(512 + i, 0, &rgba, &stencil);
        const u32 p = rgba[0];
        EXPECT_EQ(((p & 0xFF) >> 3) | ((p >> 11) & 31) << 5 | ((p >> 19) & 31) << 10, want);
    }
    gpu_write_gp1(0x08000001);
    gl_renderer_set_hd_texture_mode(0);
}

// The texture pack is asked for a replacement only under HD authority: while the switch to it
// waits for an open transfer to close, a textured draw samples VRAM and asks the pack nothing.
TEST_P(GlVram, TheTexturePackIsAskedOnlyUnderHdAuthority) {
    load(std::vector<u16>(kW * kH, 0));
    const fs::path pack = halcyne_test::fresh_dir("gl_vram_pack");
    auto queries = [] {
        GpuHdTextureDiag d{};
        gpu_hd_textures_get_diag(&d);
        return d.draw_queries;
    };
    t_->set_draw_area(0, 0, 1023, 511);
    t_->set_color_modulation(128, 128, 128, 1);
    constexpr int kPage15 = 8 | (2 << 7);  // page x 512, 15-bit
    gl_renderer_test_upload_open(1);
    char error[256] = {};
    ASSERT_EQ(gpu_hd_textures_configure(pack.string().c_str(), 1, 0, error, sizeof error), 1) << error;
    ASSERT_EQ(gpu_hd_textures_active(), 1);
    EXPECT_EQ(state().hd_authority, 0) << "the switch waits for the transfer";
    t_->draw_textured_rect(100, 100, 16, 16, 0, 0, 0, 0, kPage15);
    gl_flush_batches(kSiteDiag);
    EXPECT_EQ(queries(), 0u);
    gl_renderer_test_upload_open(0);
    EXPECT_EQ(state().hd_authority, 1);
    t_->draw_textured_rect(100, 100, 16, 16, 0, 0, 0, 0, kPage15);
    gl_flush_batches(kSiteDiag);
    EXPECT_EQ(queries(), 2u) << "the sprite's two triangles";
    gpu_hd_textures_shutdown();
    EXPECT_EQ(state().hd_authority, 0);
}

TEST_P(GlVram, RestageAfterStateLoadWinsOverEarlierDrawing) {
    load(test_image());
    t_->fill_rect(0, 0, 64, 64, 0x03E0);
    t_->copy_rect(300, 300, 32, 32, 16, 16);
    // The state load writes the CPU copy directly, then restages.
    std::vector<u16> loaded = pattern(kW, kH, 0x0F0F);
    std::memcpy(vram_.data(), loaded.data(), loaded.size() * 2);
    gl_renderer_restage_vram_after_savestate();
    EXPECT_EQ(t_->vram_read(5, 5), loaded[5 * kW + 5]);
    EXPECT_EQ(t_->vram_read(40, 40), loaded[40 * kW + 40]);
    EXPECT_EQ(first_diff(gpu_vram(), loaded), "");
    gl_renderer_invalidate_present();
    EXPECT_EQ(state().force_present, 8);
}

TEST_P(GlVram, DepthTwentyFourRoundTrip) {
    load(std::vector<u16>(kW * kH, 0));
    // Textures sent just before the movie starts.
    const std::vector<u16> tex = pattern(64, 32, 0x0777);
    t_->vram_transfer_in(640, 0, 64, 32, tex.data());
    gpu_write_gp1(0x08000011);  // 320 wide, 24-bit
    ASSERT_EQ(gpu_display_is_depth24(), 1);
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    // A movie frame over the displayed area is kept in the CPU copy only and marks the band.
    const int fw = (info.width * 3 + 1) >> 1, fh = info.height;
    ASSERT_GT(fh, 8);
    const std::vector<u16> frame = pattern(fw, fh, 0x2222);
    t_->vram_transfer_in(0, 0, fw, fh, frame.data());
    GlVramStateView v = state();
    EXPECT_EQ(v.depth24_skip, 1);
    ASSERT_EQ(v.d24_band_valid, 1);
    EXPECT_EQ((std::array<int, 4>{v.d24_band[0], v.d24_band[1], v.d24_band[2], v.d24_band[3]}),
              (std::array<int, 4>{0, 0, fw - 1, fh - 1}));
    // A small transfer there is uploaded.
    const std::vector<u16> small = pattern(64, 64, 0x0101);
    t_->vram_transfer_in(700, 100, 64, 64, small.data());
    EXPECT_EQ(state().up_n, 1);
    // Back to 15-bit: textures and band read back as written.
    gpu_write_gp1(0x08000001);
    t_->vram_read(0, 0);
    v = state();
    EXPECT_EQ(v.depth24_skip, 0);
    EXPECT_EQ(v.d24_band_valid, 0);
    const std::vector<u16> gpu = gpu_vram();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(gpu[y * kW + 640 + x], tex[y * 64 + x]) << x << "," << y;
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
            ASSERT_EQ(gpu[y * kW + x], frame[static_cast<size_t>(y) * fw + x]) << x << "," << y;
            ASSERT_EQ(t_->vram_read(x, y), frame[static_cast<size_t>(y) * fw + x]) << x << "," << y;
        }
}

TEST_P(GlVram, RenderPassRefusalsAreLoggedEightTimes) {
    load(std::vector<u16>(kW * kH, 0));
    gl_renderer_test_set_pass_rect(0, 0, 64, 64);
    gl_renderer_test_pass_answer(1, 2);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 9; ++i) t_->vram_write(500 + i, 300, 0x1111);
    const std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = 0; (at = err.find("halcyne: render pass refused poke", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 8u);
    EXPECT_NE(err.find("halcyne: render pass refused poke 500,300 1x1 outside 0,0 64x64\n"), std::string::npos);
    EXPECT_EQ(state().pass_leaks, 9u);
    gl_renderer_test_pass_answer(0, 0);
    EXPECT_EQ(t_->vram_read(500, 300), 0);
    // With the pass's answer "go on" the write lands.
    gl_renderer_test_pass_answer(1, 0);
    t_->vram_write(500, 300, 0x1111);
    gl_renderer_test_pass_answer(0, 0);
    EXPECT_EQ(t_->vram_read(500, 300), 0x1111);
}

const u16 kBankTexels[4 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
int s_bank_calls = 0;
const u16* bank_source(u32 id, int* w, int* h) {
    ++s_bank_calls;
    if ((id & 0xFFFF) != 5 && (id & 0xFFFF) != 65535) return nullptr;
    *w = 4;
    *h = 2;
    return kBankTexels;
}

TEST_P(GlVram, TextureBanks) {
    gl_renderer_test_bank_source(bank_source);
    s_bank_calls = 0;
    EXPECT_EQ(gl_renderer_texture_banks_supported(), 1);
    // Plugins get the renderer's answer while OpenGL is the effective back end, else none.
    gr_set_backend_table(t_, 1);
    EXPECT_EQ(psx_mod_texture_banks_supported(), 1);
    gr_set_backend_table(nullptr);
    EXPECT_EQ(psx_mod_texture_banks_supported(), 0);
    EXPECT_EQ(gl_renderer_select_texture_bank(0x10005), 1);
    const u32 tex = gl_renderer_test_selected_bank_texture();
    EXPECT_NE(tex, 0u);
    EXPECT_EQ(gl_renderer_test_bank_texture(5), tex);
    // The texels are in the bank texture as unsigned integers.
    GLuint fbo = 0;
    p_glGenFramebuffers(1, &fbo);
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    u16 back[8] = {};
    p_glPixelStorei(GL_PACK_ALIGNMENT, 2);
    p_glReadPixels(0, 0, 4, 2, GL_RED_INTEGER, GL_UNSIGNED_SHORT, back);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glDeleteFramebuffers(1, &fbo);
    EXPECT_EQ(std::memcmp(back, kBankTexels, sizeof back), 0);
    EXPECT_EQ(gl_renderer_select_texture_bank(0x10000), 1);
    EXPECT_EQ(gl_renderer_test_selected_bank_texture(), 0u);
    // A bank without texels fails and makes no texture.
    EXPECT_EQ(gl_renderer_select_texture_bank(7), 0);
    EXPECT_EQ(gl_renderer_test_bank_texture(7), 0u);
    // The table's slots select the same way; live palettes too.
    EXPECT_EQ(t_->select_texture_bank(5), 1);
    EXPECT_EQ(gl_renderer_test_selected_bank_texture(), tex);
    EXPECT_EQ(t_->select_texture_bank_live_clut(65535), 1);
    EXPECT_NE(gl_renderer_test_bank_texture(65535), 0u);
    // (65530, 7) passes id 65535 and does nothing; (65530, 6) releases 65530 to 65535.
    gl_renderer_forget_texture_bank_range(65530, 7);
    EXPECT_NE(gl_renderer_test_bank_texture(65535), 0u);
    gl_renderer_forget_texture_bank_range(65530, 6);
    EXPECT_EQ(gl_renderer_test_bank_texture(65535), 0u);
    EXPECT_EQ(gl_renderer_test_selected_bank_texture(), 0u);  // the selected one went with it
    // Forgetting the selected bank clears the selection; the next selection uploads again.
    EXPECT_EQ(gl_renderer_select_texture_bank(5), 1);
    gl_renderer_forget_texture_bank_range(5, 1);
    EXPECT_EQ(gl_renderer_test_selected_bank_texture(), 0u);
    const int calls = s_bank_calls;
    EXPECT_EQ(gl_renderer_select_texture_bank(5), 1);
    EXPECT_EQ(s_bank_calls, calls + 1);
    // HD-texture authority refuses every non-zero id.
    gl_renderer_set_hd_texture_mode(1);
    EXPECT_EQ(gl_renderer_test_selected_bank_texture(), 0u);
    EXPECT_EQ(gl_renderer_select_texture_bank(5), 0);
    EXPECT_EQ(gl_renderer_select_texture_bank(0), 1);
    gl_renderer_set_hd_texture_mode(0);
    // Under dual raster only an active netplay profile that requires banks allows them.
    struct Case {
        int registered, active, required, supported;
    } const cases[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 0, 0}, {1, 1, 1, 1}};
    gl_renderer_set_cpu_auth_dual(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registered * 100 + c.active * 10 + c.required);
        psx_mod_netplay_reset_for_tests();
        PSXModNetplayProfile profile{};
        profile.id = "banks";
        profile.version = "1";
        profile.texture_banks_required = c.required;
        if (c.registered) ASSERT_EQ(psx_mod_register_netplay_profile(&profile), 1);
        psx_mod_netplay_set_active(c.active);
        EXPECT_EQ(gl_renderer_texture_banks_supported(), c.supported);
        EXPECT_EQ(gl_renderer_select_texture_bank(5), c.supported);
        gl_renderer_select_texture_bank(0);
        psx_mod_netplay_reset_for_tests();
    }
    gl_renderer_set_cpu_auth_dual(0);
}

TEST_P(GlVram, Diagnostics) {
    load(test_image());
    // A peek right after a transfer returns the transferred pixels.
    const std::vector<u16> px = pattern(8, 4, 0x3333);
    t_->vram_transfer_in(20, 20, 8, 4, px.data());
    int gd = -1;
    GlUploadSummary up{};
    GlPackSummary pk{};
    gl_renderer_diag(&gd, &up, &pk);
    EXPECT_EQ(up.count, 1);
    EXPECT_EQ((std::array<int, 4>{up.x0, up.y0, up.x1, up.y1}), (std::array<int, 4>{20, 20, 27, 23}));
    std::vector<u16> out(32);
    ASSERT_EQ(gl_renderer_fbo_peek(20, 20, 8, 4, out.data()), 1);
    EXPECT_EQ(out, px);
    ASSERT_EQ(gl_renderer_fbo_peek_deferred(20, 20, 8, 4, out.data()), 1);
    EXPECT_EQ(out, px);
    EXPECT_EQ(gl_renderer_fbo_peek(1020, 0, 8, 1, out.data()), 0);
    EXPECT_EQ(gl_renderer_fbo_peek(0, 0, 0, 1, out.data()), 0);
    gl_renderer_diag(nullptr, &up, nullptr);
    EXPECT_EQ(up.count, 0);
    // 2,000 differing pixels: samples at the 1st, 978th and 1955th differences.
    for (int i = 0; i < 2000; ++i) vram_[static_cast<size_t>(400 + i / 1000) * kW + (i % 1000)] ^= 1;
    int count = 0;
    GlVramBox box{};
    GlVramPos pos[8] = {};
    u32 val[8] = {};
    EXPECT_EQ(gl_renderer_vram_diff(&count, &box, pos, val), 4);
    EXPECT_EQ(count, 2000);
    EXPECT_EQ((std::array<int, 4>{box.x0, box.y0, box.x1, box.y1}), (std::array<int, 4>{0, 400, 999, 401}));
    EXPECT_EQ(pos[1].x, 977);
    EXPECT_EQ(pos[2].x, 954);
    EXPECT_EQ(pos[2].y, 401);
    EXPECT_EQ(val[0], static_cast<u32>(vram_[400 * kW]) << 16 | (vram_[400 * kW] ^ 1));
    // Bounds of the high-resolution read.
    std::vector<u32> hi(16 * 16 * 16);
    EXPECT_EQ(gl_renderer_read_display_hires(1020, 0, 8, 1, hi.data(), static_cast<int>(hi.size()), nullptr, nullptr),
              0);
    EXPECT_EQ(gl_renderer_read_display_hires(0, 0, 4, 4, hi.data(), 4 * 4 * S_ * S_ - 1, nullptr, nullptr), 0);
    // The capture reads the GPU with a row pitch, and falls back to the CPU copy in 24-bit mode.
    std::vector<u32> cap(static_cast<size_t>(8) * S_ * 4 * S_ + 64, 0);
    EXPECT_EQ(gl_renderer_capture_display_hires(cap.data(), (8 * S_ + 4) * 4, 20, 20, 8, 4, static_cast<int>(cap.size())), 8 * S_ * 4 * S_);
    EXPECT_EQ((cap[0] >> 19) & 0x1F, static_cast<u32>(px[0] & 31));
    EXPECT_EQ(cap[static_cast<size_t>(8 * S_ + 4) * S_] >> 24, 0xFFu);  // second pixel row, alpha forced
    EXPECT_EQ(gl_renderer_capture_display_hires(cap.data(), 4, 20, 20, 8, 4, static_cast<int>(cap.size())), 0);
    // A buffer of the native size (8 x 4) takes only the whole output rows that fit in it.
    const int W = 8 * S_, fit_rows = std::min(4 * S_, 32 / W);
    std::vector<u32> small(32 + 16, 0x12345678u);
    EXPECT_EQ(gl_renderer_capture_display_hires(small.data(), W * 4, 20, 20, 8, 4, 32), W * fit_rows);
    EXPECT_EQ(small[31] >> 24, 0xFFu);
    for (size_t i = 32; i < small.size(); ++i) EXPECT_EQ(small[i], 0x12345678u) << i;
    EXPECT_EQ(gl_renderer_capture_display_hires(small.data(), W * 4, 20, 20, 8, 4, W - 1), 0);
    // The table's high-resolution slot reads the current CPU copy through the software
    // rasterizer, which the OpenGL back end keeps at 1x: the display at the native size.
    std::vector<u32> slot(8 * 4, 0), want(8 * 4, 0);
    EXPECT_EQ(t_->render_display_hires(slot.data(), 8 * 4, 20, 20, 8, 4, static_cast<int>(slot.size())), 8 * 4);
    sw_render_display(want.data(), 8 * 4, 20, 20, 8, 4);
    EXPECT_EQ(slot, want);
}

TEST_P(GlVram, HighResolutionWindowWithoutTilesFallsBackToTheCpuCopy) {
    gl_renderer_shutdown();
    gl_.context = false;
    setenv("PSX_GL_HIRES_WINDOW", "1", 1);
    psx_env_reset_for_tests();
    gr_set_scale(S_);
    testing::internal::CaptureStdout();
    const bool ok = gl_renderer_init_context(g_sdl_window);
    testing::internal::GetCapturedStdout();
    unsetenv("PSX_GL_HIRES_WINDOW");
    psx_env_reset_for_tests();
    ASSERT_TRUE(ok);
    gl_.context = true;
    EXPECT_EQ(s_hiw, S_ > 1 ? 1 : 0);
    const std::vector<u16> px = pattern(8, 4, 0x4444);
    t_->vram_transfer_in(40, 40, 8, 4, px.data());
    std::vector<u32> out(static_cast<size_t>(8) * 4 * S_ * S_);
    const int read = gl_renderer_read_display_hires(40, 40, 8, 4, out.data(), static_cast<int>(out.size()), nullptr,
                                                    nullptr);
    EXPECT_EQ(read, S_ > 1 ? 0 : 32) << "no window tile holds the area";
    // The capture converts the CPU copy at 1x instead (at 1x it reads the surface).
    EXPECT_EQ(gl_renderer_capture_display_hires(out.data(), 8 * S_ * 4, 40, 40, 8, 4, static_cast<int>(out.size())), 32);
    EXPECT_EQ((out[0] >> 19) & 0x1F, static_cast<u32>(px[0] & 31));
    // Copies and the stencil rebuild keep working on the 1x surface.
    t_->copy_rect(40, 40, 80, 80, 8, 4);
    EXPECT_EQ(t_->vram_read(80, 80), px[0]);
}

}  // namespace
