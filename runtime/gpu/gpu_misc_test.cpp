/*
 * Checks small GPU services through their public calls: the VRAM dirty-row bitmap, the timeline
 * ring, the renderer facade, the shaded-quad capture and VRAM peeks. Much of this state is global
 * to the process, so the tests first bring it to a known value and put back switches such as
 * tracking, freezing and hooks when they finish. The facade tests issue drawing calls or GP0 words
 * and then read, through the gpu_record calls, what reached the back end.
 */
#include <cstdlib>
#include <string>

#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/cpu/interp.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/gpu/test/gpu_test_util.h"

namespace {

TEST(VramDirty, BitmapRules) {
    gpu_vram_dirty_set_tracking(0);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
    EXPECT_EQ(gpu_vram_dirty_any(), 1);
    gpu_vram_dirty_clear();  // no effect while off
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512);

    // Switching tracking on starts with all 512 rows dirty, so a clear has to follow before single
    // marks can be counted.
    gpu_vram_dirty_set_tracking(1);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
    gpu_vram_dirty_clear();
    EXPECT_EQ(gpu_vram_dirty_row_count(), 0);
    EXPECT_EQ(gpu_vram_dirty_any(), 0);

    // Rows wrap at 512, so four rows from 510 are 510, 511, 0 and 1. Row 510 is 7 * 64 + 62, hence
    // bits 62 and 63 of word 7 and bits 0 and 1 of word 0.
    gpu_vram_dirty_mark_rows(510, 4);
    const u64* m = gpu_vram_dirty_mask();
    EXPECT_EQ(m[7], u64{3} << 62);
    EXPECT_EQ(m[0], u64{3});
    EXPECT_EQ(gpu_vram_dirty_row_count(), 4);
    gpu_vram_dirty_mark_rect(0, 100, 0, 5);  // empty: nothing
    EXPECT_EQ(gpu_vram_dirty_row_count(), 4);

    // A full height from row 7 wraps round to rows 0 to 6, giving 512 rows and not the 505 up to
    // the bottom edge.
    gpu_vram_dirty_mark_rows(7, 512);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
    gpu_vram_dirty_set_tracking(0);
}

TEST(VramDirty, UploadsMarkTheirRowsWhileTracking) {
    gpu_set_power_on_video_mode(0);
    gpu_init();
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    // The upload is 1 pixel wide and 2 high at y = 511, so its single data word carries both
    // 16-bit pixels and the second lands in row 0.
    gp0({0xA0000000u, 0x01FF0000u, 0x00020001u, 0x11111111u});  // rows 511 and 0
    EXPECT_EQ(gpu_vram_dirty_row_count(), 2);
    EXPECT_EQ(gpu_vram_dirty_mask()[0] & 1, 1u);
    gpu_vram_dirty_set_tracking(0);
}

TEST(VramDirty, VerifySwitchReadOnce) {
    psx_env_reset_for_tests();
    setenv("PSX_NET_VRAM_DIRTY_VERIFY", "yes", 1);
    EXPECT_EQ(gpu_vram_dirty_verify_enabled(), 1);
    setenv("PSX_NET_VRAM_DIRTY_VERIFY", "0", 1);
    EXPECT_EQ(gpu_vram_dirty_verify_enabled(), 1);  // cached
    unsetenv("PSX_NET_VRAM_DIRTY_VERIFY");
}

TEST(Timeline, RingFreezeAndNames) {
    gpu_timeline_set_frozen(0);
    // The total runs on across tests, so events are addressed relative to t0, the index the next
    // note will get.
    const u64 t0 = gpu_timeline_total();
    gpu_timeline_note(9, 1, 2);
    GpuTimelineEvent e{};
    ASSERT_EQ(gpu_timeline_get(t0, &e), 1);
    EXPECT_EQ(e.kind, 9);
    EXPECT_EQ(e.a, 1);
    EXPECT_EQ(e.b, 2);
    EXPECT_EQ(gpu_timeline_get(t0 + 1, &e), 0);

    // Any non-zero argument freezes and is reported as 1. A note made while frozen is dropped and
    // does not advance the total.
    EXPECT_EQ(gpu_timeline_set_frozen(5), 1);
    gpu_timeline_note(1, 0, 0);
    EXPECT_EQ(gpu_timeline_total(), t0 + 1);
    gpu_timeline_set_frozen(0);

    // The ring holds 32,768 events: these push out t0 and leave t0 + 1 as the oldest one readable.
    for (int i = 0; i < 32768; ++i) gpu_timeline_note(2, i, 0);
    EXPECT_EQ(gpu_timeline_get(t0, &e), 0);  // 32,769 events old
    EXPECT_EQ(gpu_timeline_get(t0 + 1, &e), 1);

    EXPECT_STREQ(gpu_timeline_kind_name(0), "?");
    EXPECT_STREQ(gpu_timeline_kind_name(10), "?");
    EXPECT_STREQ(gpu_timeline_kind_name(1), "vblank");
    EXPECT_STREQ(gpu_timeline_kind_name(9), "fill");
}

class FacadeTest : public GpuTest {};

TEST_F(FacadeTest, MissingRendererFallsBackToSoftware) {
    testing::internal::CaptureStdout();
    gr_set_backend(1);
    gr_set_backend(2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("halcyne: renderer = opengl requested but unavailable \xE2\x80\x94 falling back to software"),
              std::string::npos);
    EXPECT_NE(out.find("halcyne: renderer = vulkan requested but unavailable"), std::string::npos);
    EXPECT_EQ(gr_backend(), 0);
    EXPECT_EQ(gr_wide_supported(), 1);
    // Empty optional slots are skipped.
    gr_set_dither(1);
    gr_vram_upload_set_open(1);
    EXPECT_EQ(gpu_record_count(kGrSetDither), 0);
}

TEST_F(FacadeTest, ColoursAreTruncatedAndCopiesForwardOnce) {
    // The facade cuts the colour to 16 bits, so 0x12345 arrives as 0x2345.
    gr_draw_flat_rect(0, 0, 0, 4, 0x12345u);
    ASSERT_EQ(gpu_record_count(kGrDrawFlatRect), 1);  // reaches the back end even with w = 0
    EXPECT_EQ(gpu_record_last(kGrDrawFlatRect)->a[4], 0x2345);
    gr_copy_rect(0, 0, 8, 8, 4, 4);
    EXPECT_EQ(gpu_record_count(kGrCopyRect), 1);
}

// At namespace scope because the observe_draw lambda has no capture and could not count into a
// local.
int g_observed_draws = 0;

TEST_F(FacadeTest, TexturedDrawsAreObservedForDumpingExceptOnOpenGl) {
    // The OpenGL renderer dumps the textures it draws through its own look-up; the facade tells
    // texture-pack dumping about the draws of every other back end.
    const PsxTexpackHooks saved = g_psx_texpack_hooks;
    g_psx_texpack_hooks.dump_enabled = [] { return 1; };
    g_psx_texpack_hooks.observe_draw = [](u32, u32, u32, const int*, u32, int) { ++g_observed_draws; };
    struct Case {
        int effective;
        int observed;
    };
    for (const Case& c : {Case{0, 3}, Case{1, 0}, Case{2, 3}}) {
        // The same recording table is installed under each back-end number, so only the reported
        // number differs between the cases.
        gr_set_backend_table(&GPU_RECORD_BACKEND, c.effective);
        g_observed_draws = 0;
        gr_draw_textured_rect(0, 0, 8, 8, 0, 0, 0, 480, 0);
        gr_draw_textured_rect_scaled(0, 0, 8, 8, 0, 0, 16, 16, 0, 480, 0);
        gr_draw_textured_triangle(0, 0, 0, 0, 8, 0, 8, 0, 0, 8, 0, 8, 0, 480, 0);
        EXPECT_EQ(g_observed_draws, c.observed) << "back end " << c.effective;
    }
    g_psx_texpack_hooks = saved;
    gr_set_backend_table(&GPU_RECORD_BACKEND);
}

TEST_F(FacadeTest, ShadedQuadCaptureKeepsFirst32) {
    open_draw_area();
    gpu_arm_shaded_quad_capture();
    for (int i = 0; i < 40; ++i)
        gp0({0x38000010u, static_cast<u32>(i), 0x20, 0x00000010u, 0x30, 0x00100000u, 0x40, 0x00100010u});
    const GpuShadedQuadCapture* cap = nullptr;
    ASSERT_EQ(gpu_get_shaded_quad_capture(&cap), 32);
    // The loop index is the x of the first vertex, so entry 31 holding 31 shows that the first
    // quads are kept, not the latest.
    EXPECT_EQ(cap[31].x[0], 31);
    EXPECT_EQ(cap[0].colour[3], 0x40u);
    gp0({0x38000010u, 0, 0, 0x10, 0, 0x00100000u, 0, 0x00100010u});
    EXPECT_EQ(gpu_get_shaded_quad_capture(&cap), 32);  // disarmed
}

TEST_F(FacadeTest, Gp0RestoresExecutionPhase) {
    g_exec_phase = 7;
    gp0({0xE1000000u, 0xA0000000u, 0, 0x00010001u, 0});
    EXPECT_EQ(g_exec_phase, 7u);
    const u64 n = gpu_get_gp0_count();
    gp0({0});
    EXPECT_EQ(gpu_get_gp0_count(), n + 1);
}

TEST_F(FacadeTest, VramPeekBounds) {
    // The last cell of 1024 by 512 16-bit pixels; one step past either edge reads 0 instead of
    // wrapping.
    vram[511 * 1024 + 1023] = 0x7777;
    EXPECT_EQ(gpu_vram_peek(1023, 511), 0x7777);
    EXPECT_EQ(gpu_vram_peek(1024, 0), 0);
    EXPECT_EQ(gpu_vram_peek(0, 512), 0);
    EXPECT_EQ(gpu_get_vram_bytes(), 0x100000u);
}

}  // namespace
