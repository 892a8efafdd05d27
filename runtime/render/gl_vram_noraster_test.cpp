// The VRAM operations of the OpenGL back end without a GL raster (before the set-up, or after
// it failed): the CPU copy keeps every change, the pending list gathers it, and every read of
// the GPU surfaces reports failure or falls back to the CPU copy.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"

namespace {

class GlNoRaster : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(s_raster_ok, 0);
        vram_.assign(1024 * 512, 0);
        t_ = gl_renderer_test_table();
        t_->init(vram_.data());
        gl_renderer_test_vram_reset();
    }
    void TearDown() override {
        gl_renderer_test_vram_reset();
        t_->set_mask_bits(0, 0);
    }
    GlVramStateView state() {
        GlVramStateView v{};
        gl_renderer_test_vram_state(&v);
        return v;
    }
    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
};

TEST_F(GlNoRaster, ChangesStayInTheCpuCopyAndQueue) {
    // Seventeen disjoint pokes collapse into their bounding box.
    for (int i = 0; i < 17; ++i) t_->vram_write(i * 10, i * 5, static_cast<u16>(0x100 + i));
    GlVramStateView v = state();
    ASSERT_EQ(v.up_n, 1);
    EXPECT_EQ(v.up[0][0], 0);
    EXPECT_EQ(v.up[0][1], 0);
    EXPECT_EQ(v.up[0][2], 160);
    EXPECT_EQ(v.up[0][3], 80);
    EXPECT_EQ(vram_[80 * 1024 + 160], 0x110);
    // Fills and copies run on the CPU copy, wrapping at the edges; nothing is marked GPU-dirty.
    t_->fill_rect(1008, 500, 32, 20, 0x7FFF);
    EXPECT_EQ(vram_[500 * 1024 + 1010], 0x7FFF);
    EXPECT_EQ(vram_[3 * 1024 + 5], 0x7FFF);
    t_->copy_rect(1010, 500, 0, 100, 20, 1);
    EXPECT_EQ(t_->vram_read(19, 100), 0x7FFF);
    v = state();
    EXPECT_EQ(v.gpu_dirty, 0);
    EXPECT_EQ(v.readbacks, 0u);
}

TEST_F(GlNoRaster, GpuReadsFailOrFallBack) {
    std::vector<u16> px(16);
    std::vector<u32> out(64);
    int count = 0;
    GlVramBox box{};
    EXPECT_EQ(gl_renderer_fbo_peek(0, 0, 4, 4, px.data()), 0);
    EXPECT_EQ(gl_renderer_fbo_peek_deferred(0, 0, 4, 4, px.data()), 0);
    EXPECT_EQ(gl_renderer_vram_diff(&count, &box, nullptr, nullptr), 0);
    EXPECT_EQ(gl_renderer_read_display_hires(0, 0, 4, 4, out.data(), 64, nullptr, nullptr), 0);
    // The capture converts the CPU copy instead.
    vram_[0] = 0x001F;
    EXPECT_EQ(gl_renderer_capture_display_hires(out.data(), 16, 0, 0, 4, 4, static_cast<int>(out.size())), 16);
    EXPECT_EQ(out[0] & 0x00FFFFFFu, 0x00FF0000u);
    EXPECT_EQ(gl_renderer_capture_display_hires(out.data(), 15, 0, 0, 4, 4, static_cast<int>(out.size())), 0);
    int gd = -1;
    GlPackSummary pk{1, 1, 1, 1, 1};
    gl_renderer_diag(&gd, nullptr, &pk);
    EXPECT_EQ(gd, 0);
    EXPECT_EQ(pk.valid, 0);
}

TEST_F(GlNoRaster, BanksAndAuthorityWithoutRaster) {
    EXPECT_EQ(gl_renderer_texture_banks_supported(), 0);
    EXPECT_EQ(gl_renderer_select_texture_bank(5), 0);
    EXPECT_EQ(gl_renderer_select_texture_bank(0x10000), 1);
    EXPECT_EQ(gl_renderer_select_texture_bank_live_clut(0), 1);
    gl_renderer_forget_texture_bank_range(1, 65535);  // only names; harmless with none
    EXPECT_EQ(t_->select_texture_bank(0), 1);
    // HD authority switches at once without a raster, even with a transfer open.
    gl_renderer_test_upload_open(1);
    gl_renderer_set_hd_texture_mode(1);
    EXPECT_EQ(state().hd_authority, 1);
    gl_renderer_test_upload_open(0);
    gl_renderer_set_hd_texture_mode(0);
    EXPECT_EQ(state().hd_authority, 0);
    int w = 0, h = 0;
    EXPECT_EQ(gl_renderer_hd_texture_cached(1, 2, &w, &h), 0);
    gl_renderer_clear_hd_texture_cache();
    EXPECT_EQ(t_->sync_cpu_vram(), 1);
}

}  // namespace
