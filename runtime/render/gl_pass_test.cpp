// The GL side of render passes on a real context (llvmpipe under Xvfb in CI): the rectangle
// check, the journal for writes outside the pass, and the restore of every surface.
#include <SDL.h>
#include <gtest/gtest.h>

#include <GL/glcorearb.h>

#include <algorithm>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/common/env.h"
#include "runtime/enhance/frame_trace.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/enhance/render_passes.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/test/gl_test_context.h"

namespace {

// Size of the emulated VRAM in 16-bit words; k_vram_w is also the row stride that cpu_at and the
// start pattern rely on.
constexpr int k_vram_w = 1024, k_vram_h = 512;

// Gives the tests a patterned VRAM at scale 2, so that read_all before and after a pass shows a
// pixel that was not put back.
class GlPass : public ::testing::Test {
protected:
    void SetUp() override {
        vram_.assign(k_vram_w * k_vram_h, 0);
        if (auto why = gl_.open("halcyne GL pass test", vram_.data(), 2); !why.empty()) SKIP_OR_FAIL_UNDER_CI(why);
        t_ = gl_renderer_test_table();
        gl_renderer_test_pass_answer(0, 0);  // forgets earlier refusals
        std::vector<u16> image(k_vram_w * k_vram_h);
        // i >> 10 is the row, as rows are 1024 words: pixel (1, 1) has i = 1025 and gets 7175 + 13
        // = 7188. Without the row term the pattern would repeat after 32 rows (32 * 7168 is a
        // multiple of 32768) and a restore to the wrong row could pass. The mask leaves bit 15
        // clear.
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<u16>((i * 7 + (i >> 10) * 13) & 0x7FFF);
        t_->vram_transfer_in(0, 0, k_vram_w, k_vram_h, image.data());
        gl_renderer_flush_cpu_uploads();
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body between begin and end; the pass still open is ended
        // here while the context exists.
        if (s_pass_active) gl_renderer_stereo_end(0, 0);
        gl_.close(vram_.data());
    }
    // The three copies of VRAM that a pass must put back: scaled RGBA, the raw 16-bit texture and
    // the CPU's words. The defaulted comparison covers all three; tests compare single members
    // where the message should name the copy that differs.
    struct Surfaces {
        std::vector<u8> hr;
        std::vector<u16> raw, cpu;
        bool operator==(const Surfaces&) const = default;
    };
    Surfaces read_all() {
        Surfaces s;
        const int S = s_hr_scale;
        // The cast comes first so that the product is computed in size_t. At scale 2 this is 2048
        // * 1024 * 4 = 8388608 bytes.
        s.hr.resize(static_cast<size_t>(k_vram_w) * S * k_vram_h * S * 4);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
        p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        p_glReadPixels(0, 0, k_vram_w * S, k_vram_h * S, GL_RGBA, GL_UNSIGNED_BYTE, s.hr.data());
        // 4 is GL's default; pack alignment is context state that the renderer's own read-backs
        // share.
        p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        s.raw.resize(k_vram_w * k_vram_h);
        EXPECT_EQ(gl_renderer_fbo_peek(0, 0, k_vram_w, k_vram_h, s.raw.data()), 1);
        s.cpu.assign(s_vram, s_vram + k_vram_w * k_vram_h);
        return s;
    }
    u16 cpu_at(int x, int y) const { return s_vram[static_cast<size_t>(y) * k_vram_w + x]; }

    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
    gl_test::Context gl_;
};

TEST_F(GlPass, ARectanglePastTheSurfaceIsRefusedBeforeAnythingRuns) {
    ASSERT_EQ(gl_renderer_stereo_unavailable(), 0u);
    // x 1000 plus width 32 ends at 1032, 8 columns past the 1024 of the surface.
    RenderPassRequest r{16, 0, 1000, 0, 32, 32};
    render_pass_reset_session();
    CPUState cpu{};
    // The callback reports success, so a result of 0 comes from the refused begin and not from the
    // draw.
    EXPECT_EQ(render_transaction(&cpu, &r, [](CPUState*, void*, u32) { return 1; }, nullptr, 0), 0);
    RenderPassStats st{};
    render_pass_get_stats(&st);
    EXPECT_STREQ(st.abort_reason, "rect_range");
    EXPECT_EQ(st.begin_refused, 1u);
    EXPECT_EQ(s_pass_active, 0);
    // A forced refusal shows as status 2 both in the renderer's own query and in
    // transaction_status; it is lifted again below so that later tests can open passes.
    gl_renderer_pass_force_refuse(1);
    EXPECT_EQ(gl_renderer_stereo_unavailable(), 2u);
    EXPECT_EQ(transaction_status(1), 2u);
    gl_renderer_pass_force_refuse(0);
}

TEST_F(GlPass, AFillOutsideThePassIsJournaledDrawnAndUndone) {
    const Surfaces before = read_all();
    const u64 journaled = gl_renderer_pass_journaled();
    ASSERT_EQ(gl_renderer_stereo_begin(0, 0, 64, 64, 0), 1);
    // Covers columns 48 to 79 while the pass ends at column 63, so columns 64 to 79 need a journal
    // entry to be undone.
    t_->fill_rect(48, 48, 32, 16, 0x7C1F);  // partly outside
    EXPECT_EQ(gl_renderer_pass_journaled(), journaled + 1);
    // The first entry already holds what was there before the pass, so the count stays the same.
    t_->fill_rect(48, 48, 32, 16, 0x03E0);  // the same area: inside its entry
    EXPECT_EQ(gl_renderer_pass_journaled(), journaled + 1);
    t_->fill_rect(8, 8, 16, 16, 0x001F);    // inside the pass
    // Journaled writes do not count as leaks; a write that was refused does, as the test of the
    // full journal shows.
    EXPECT_EQ(gl_renderer_pass_leaks(), 0u);
    const Surfaces during = read_all();
    EXPECT_NE(during.raw, before.raw) << "the fills were drawn";
    EXPECT_NE(during.hr, before.hr);
    EXPECT_EQ(gl_renderer_stereo_end(0, 1), 1);
    EXPECT_EQ(s_pass_active, 0);
    const Surfaces after = read_all();
    EXPECT_TRUE(after.hr == before.hr) << "high-resolution surface";
    EXPECT_TRUE(after.raw == before.raw) << "raw texture";
    EXPECT_TRUE(after.cpu == before.cpu) << "CPU copy";

    // A second pass at the same place with nothing between reuses the backup.
    const u64 reused = gl_renderer_pass_backups_reused();
    // Only reads happened since the last restore, so the saved pixels still match the surfaces.
    ASSERT_EQ(gl_renderer_stereo_begin(0, 0, 64, 64, 1), 1);
    EXPECT_EQ(gl_renderer_pass_backups_reused(), reused + 1);
    // Overwrites the whole rectangle, so each of its pixels has to come back from the reused
    // backup.
    t_->fill_rect(0, 0, 64, 64, 0x1234);
    EXPECT_EQ(gl_renderer_stereo_end(0, 1), 1);
    EXPECT_TRUE(read_all() == before);
}

TEST_F(GlPass, TheLastEntrySavesTheWholeSurfaceAndTheNextWriteIsRefused) {
    const Surfaces before = read_all();
    const u64 journaled = gl_renderer_pass_journaled();
    ASSERT_EQ(gl_renderer_stereo_begin(0, 0, 64, 64, 0), 1);
    // Single pixels at x = 100, 103, up to 286, all outside the pass. The step of 3 keeps them
    // apart, so none falls inside an earlier entry and 63 writes make 63 entries.
    for (int i = 0; i < 63; ++i) t_->vram_write(100 + 3 * i, 200, 0x7FFF);
    EXPECT_EQ(gl_renderer_pass_journaled(), journaled + 63);
    t_->fill_rect(600, 300, 16, 16, 0x7C00);  // the 64th: the whole surface is saved
    EXPECT_EQ(gl_renderer_pass_journaled(), journaled + 64);
    u16 px = 0;
    ASSERT_EQ(gl_renderer_fbo_peek(600, 300, 1, 1, &px), 1);
    EXPECT_EQ(px, 0x7C00) << "drawn";
    testing::internal::CaptureStderr();
    t_->vram_write(900, 400, 0x1111);  // the 65th
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("halcyne: render pass refused poke 900,400 1x1 outside 0,0 64x64\n"), std::string::npos) << err;
    EXPECT_EQ(gl_renderer_pass_leaks(), 1u);
    // The start pattern holds 0x6CEC at this pixel, so the check can tell a refused write from a
    // drawn one.
    EXPECT_NE(cpu_at(900, 400), 0x1111);
    EXPECT_EQ(gl_renderer_stereo_end(0, 0), 1);
    // The whole-surface save was made after the 63 pixel writes. The surfaces can match the start
    // only if the older, smaller entries win over that save where they overlap.
    EXPECT_TRUE(read_all() == before);
}

// A committed local view keeps its colour and marks only its own blocks for presentation: the
// presentation history (forced presents, the last present, blending) is the frame's as before.
TEST_F(GlPass, ACommittedLocalViewMarksOnlyItsBlocks) {
    gl_renderer_set_cpu_auth_dual(1);
    ASSERT_EQ(gl_renderer_local_view_unavailable(), 0u);
    // One word per block row and one bit per block of 16 x 16 pixels: 64 * 16 = 1024 columns, 32 *
    // 16 = 512 rows. Cleared so that the marks found later are the view's own; blocks 1 to 3 give
    // the mask 0xE.
    for (u64& w : s_present_dirty) w = 0;
    s_force_present_remaining = 0;
    s_last_present_path = 0;
    ASSERT_EQ(gl_renderer_local_view_begin(16, 32, 40, 20), 1);
    t_->fill_rect(16, 32, 40, 20, 0x03E0);
    EXPECT_EQ(gl_renderer_local_view_end(1), 1);
    u16 px = 0;
    ASSERT_EQ(gl_renderer_fbo_peek(20, 40, 1, 1, &px), 1);
    EXPECT_EQ(px, 0x03E0) << "the view's colour stays";
    // Columns 16..55 are blocks 1 to 3; rows 32..51 lie in block rows 2 and 3.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(s_present_dirty[i], i == 2 || i == 3 ? 0xEull : 0ull) << "block row " << i;
    EXPECT_EQ(s_force_present_remaining, 0);
    EXPECT_EQ(s_last_present_path, 0);
    gl_renderer_set_cpu_auth_dual(0);
}

TEST_F(GlPass, VerificationAgreesAfterAPassThatDrewInside) {
    // The order matters: the variable is set, the environment cache dropped, and then the switches
    // read again. The end of the test repeats the steps with the variable unset, so verification
    // does not stay on for later tests.
    setenv("PSX_RENDER_PASS_VERIFY", "1", 1);
    psx_env_reset_for_tests();
    render_pass_test_reread_switches();
    ASSERT_EQ(gl_renderer_stereo_begin(128, 64, 32, 32, 0), 1);
    // Columns 130 to 137 and rows 70 to 77 lie within the pass (128 to 159, 64 to 95).
    t_->fill_rect(130, 70, 8, 8, 0x7FFF);
    EXPECT_EQ(gl_renderer_stereo_end(0, 1), 1);
    EXPECT_EQ(gl_renderer_pass_verify_vram(), 1);
    unsetenv("PSX_RENDER_PASS_VERIFY");
    psx_env_reset_for_tests();
    render_pass_test_reread_switches();
}

TEST_F(GlPass, ATracedEyePassReportsWhatItsReRunDrewAndTheLeaks) {
    render_pass_reset_session();
    // Tracing must be on before a record is opened, and the record must be open while the
    // transaction runs; it is read back after the commit.
    psx_frame_trace_set_enabled(1);
    ASSERT_EQ(psx_frame_trace_open(), 1);
    // A lambda with captures does not convert to the plain function pointer a callback needs, so
    // the backend table travels through the user pointer.
    struct Draws {
        const GpuBackend* t;
    } d{t_};
    RenderPassRequest r{16, 0, 0, 0, 64, 64};
    CPUState cpu{};
    // Three primitives, one of them textured, drawn by the second eye.
    const int ok = render_transaction(
        &cpu, &r,
        [](CPUState*, void* user, u32) {
            const GpuBackend* t = static_cast<Draws*>(user)->t;
            // No vertex of the three triangles goes past 50, inside the 64 x 64 pass, hence the
            // zero leaks expected below.
            t->draw_flat_triangle(1, 1, 30, 1, 1, 30, 0x7C00);
            t->draw_gouraud_triangle(4, 4, 0x03E0, 40, 4, 0x001F, 4, 40, 0x7FFF);
            t->draw_textured_triangle(10, 10, 0, 0, 50, 10, 16, 0, 10, 50, 0, 16, 0, 480, 0x0008);
            return 1;
        },
        &d, 1);
    EXPECT_EQ(ok, 1);
    psx_frame_trace_commit();
    frame_trace_record rec{};
    ASSERT_EQ(psx_frame_trace_read(&rec, 1), 1);
    EXPECT_EQ(rec.prims_r, 3u);
    // The textured triangle counts in both figures: it is one of the three in prims_r as well.
    EXPECT_EQ(rec.tex_prims_r, 1u);
    EXPECT_EQ(rec.prims, 3u);
    EXPECT_EQ(rec.prims_l, 0u) << "the other eye keeps its own figures";
    EXPECT_EQ(rec.vram_leaks, 0u);
    psx_frame_trace_set_enabled(0);
    psx_frame_trace_reset();
}

// With native-wide surfaces on, a pass at a wide target's x also draws into that surface's
// margins; its strip is saved at the begin and put back by the restore.
TEST(GlPassWide, TheWideStripOfThePassIsSavedAndPutBack) {
    // 428 = 320 + 2 * 54: the 4:3 picture with a margin on either side.
    constexpr int k_wide_w = 428, k_margin = 54, k_rows = 240, k_scale = 2;
    std::vector<u16> vram(k_vram_w * k_vram_h, 0);
    gl_test::Context gl;
    if (auto why = gl.open("halcyne GL pass wide test", vram.data(), k_scale, {.aspect_w = 16, .aspect_h = 9});
        !why.empty())
        SKIP_OR_FAIL_UNDER_CI(why);
    const GpuBackend* t = gl_renderer_test_table();
    gl_renderer_test_pass_answer(0, 0);
    t->wide_configure(k_wide_w, k_margin);
    t->wide_set_view(0, 0, 0, 0);
    t->set_draw_area(0, 0, 319, 239);
    t->wide_set_target(0);
    t->fill_rect(0, 0, 320, k_rows, 0x0C63);
    t->wide_clear(0, 0, k_rows, 0x0C63);
    // Reaches from x = -50 into the left margin, so the picture to be restored has content there
    // and not just the clear colour.
    t->draw_flat_triangle(-50, 10, 60, 20, 0, 90, 0x001F);
    const auto read = [&] {
        // The buffer is 856 x 480 pixels; the stride goes in as bytes (856 * 4) and the call
        // returns the number of pixels.
        const int w = k_wide_w * k_scale;
        std::vector<u32> out(static_cast<size_t>(w) * k_rows * k_scale, 0);
        EXPECT_EQ(t->render_wide_display(out.data(), w * 4, 0, 0, k_rows, static_cast<int>(out.size())),
                  w * k_rows * k_scale);
        return out;
    };
    const std::vector<u32> before = read();
    ASSERT_EQ(gl_renderer_stereo_unavailable(), 2u) << "stereo pairs refuse wide surfaces";
    ASSERT_EQ(gl_renderer_local_pair_unavailable(), 0u);

    const u64 reused = gl_renderer_pass_backups_reused();
    // The first round makes the backups and the second finds them still valid, which is why the
    // reuse count rises by exactly one. The reads in between must not invalidate them.
    for (int restored : {0, 1}) {
        ASSERT_EQ(gl_renderer_local_pair_begin(0, 0, 320, k_rows, restored), 1) << restored;
        RenderPassGlAbort d{};
        gl_renderer_pass_begin_diag(&d);
        EXPECT_EQ(d.wide, 1) << "the pass sits on a wide target";
        // The margins on both sides and the centre.
        t->draw_flat_triangle(-54, 0, 374, 0, -54, 200, 0x7C00);
        EXPECT_NE(read(), before) << "drawn into the wide surface";
        // The same end call closes stereo passes and local pairs.
        EXPECT_EQ(gl_renderer_stereo_end(0, 1), 1);
        EXPECT_EQ(s_pass_active, 0);
        EXPECT_EQ(read(), before) << "the wide strip after pass " << restored;
    }
    EXPECT_EQ(gl_renderer_pass_backups_reused(), reused + 1) << "the second pass kept the first one's backups";
    EXPECT_EQ(gl_renderer_pass_leaks(), 0u);
    // These tests have no fixture, so the wide target and its configuration are undone by hand
    // before the context closes.
    t->wide_disable_target();
    t->wide_configure(0, 0);
    gl.close(vram.data());
}


// The fast wide path draws a shape wholly inside the 4:3 centre only into the scaled surface; a
// capture of the wide strip composes that centre first, as a present does.
TEST(GlPassWide, AWideStripCaptureShowsTheCentreOfTheScaledSurface) {
    constexpr int k_wide_w = 428, k_margin = 54, k_rows = 240, k_scale = 2;
    std::vector<u16> vram(k_vram_w * k_vram_h, 0);
    gl_test::Context gl;
    if (auto why = gl.open("halcyne GL pass wide capture test", vram.data(), k_scale, {.aspect_w = 16, .aspect_h = 9});
        !why.empty())
        SKIP_OR_FAIL_UNDER_CI(why);
    const GpuBackend* t = gl_renderer_test_table();
    // Without the fast path the centre would not be missing from the wide surface, and the test
    // would have nothing to show.
    ASSERT_EQ(gl_renderer_get_wide_fast(), 1);
    const i32 stretch = g_ws_bd_stretch_on;
    g_ws_bd_stretch_on = 0;  // the backdrop stretch draws the centre into the wide surface too
    t->wide_configure(k_wide_w, k_margin);
    t->wide_set_view(0, 0, 0, 0);
    t->set_draw_area(0, 0, 319, 239);
    t->wide_set_target(0);
    t->fill_rect(0, 0, 320, k_rows, 0x0C63);
    t->wide_clear(0, 0, k_rows, 0x0C63);
    t->draw_flat_triangle(20, 120, 90, 120, 50, 170, 0x001F);  // inside the centre
    // The pixel reads below go straight to GL framebuffers, so batched triangles and the queued
    // wide draws have to be flushed first.
    gl_flush_batches(kSiteDiag);
    hiw_flush_pending_queue(kSiteDiag);
    const auto pixel = [](GLuint fbo, int x, int y) {
        u8 p[4] = {};
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        p_glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2];
    };
    // The two surfaces may have different scales: S converts coordinates on the scaled surface, k
    // those on the wide one.
    const int S = s_hr_scale, k = std::max(1, s_wide_as[0]);
    // At row 140 the triangle spans about x = 32 to 74, so (50, 140) is inside it; (200, 20) is
    // well outside.
    const u32 shape = pixel(s_hr_fbo, 50 * S, 140 * S), ground = pixel(s_hr_fbo, 200 * S, 20 * S);
    ASSERT_NE(shape, ground);
    // Wide coordinates are shifted by the margin: x = 50 is at 54 + 50 = 104. Finding the ground
    // colour here proves that a later match comes from the capture's own composing.
    ASSERT_EQ(pixel(s_wide_fbo[0], (k_margin + 50) * k, 140 * k), ground) << "the wide surface's centre is not drawn";

    const int w = k_wide_w * k, h = k_rows * k;
    GLuint tex = 0, fbo = 0;
    p_glGenTextures(1, &tex);
    p_glBindTexture(GL_TEXTURE_2D, tex);
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    // This framebuffer serves just to read the texture back; the capture is given the texture
    // itself.
    p_glGenFramebuffers(1, &fbo);
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const i32 rect[4] = {0, 0, 320, k_rows};
    pass_capture_into(tex, w, h, rect, 1);
    EXPECT_EQ(pixel(fbo, (k_margin + 50) * k, 140 * k), shape) << "the centre as the scaled surface holds it";
    EXPECT_EQ(pixel(fbo, (k_margin + 200) * k, 20 * k), ground);
    p_glDeleteFramebuffers(1, &fbo);
    p_glDeleteTextures(1, &tex);
    // A global that outlives the context, so the saved value goes back for later tests.
    g_ws_bd_stretch_on = stretch;
    t->wide_disable_target();
    t->wide_configure(0, 0);
    gl.close(vram.data());
}

}  // namespace
