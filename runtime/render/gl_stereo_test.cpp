// Stereo pairs on a real GL context (llvmpipe under Xvfb in CI): the pair renderer's eye passes
// staged and published, the refusals that keep the pair on view, the readback of a capture pair,
// freshness, the local pair's band and the PNG dumps.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <GL/glcorearb.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "psx_mod_plugin.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_passes.h"
#include "runtime/enhance/frame_trace.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/enhance/render_pass_stereo_internal.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/game_window.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/test/gl_test_context.h"

// A named namespace: the file shares a compilation unit with other tests.
namespace gl_stereo_test {

// Size of the guest VRAM in 16-bit pixels. The requests that must be refused overstep these limits
// by a small amount, for example an x of 705 with a width of 320, which ends at 1025.
constexpr int k_vram_w = 1024, k_vram_h = 512;
// Fifteen-bit colours with red in the lowest five bits, green in the next five and blue above
// them. Each has one channel at its maximum of 31 and the others at zero, so the colour checks can
// use wide margins.
constexpr u16 k_red = 0x001F, k_green = 0x03E0, k_blue = 0x7C00;

struct Rgb {
    int r, g, b;
};
// Reads a pixel of a tightly packed RGBA picture w pixels wide and drops the alpha. At w = 640,
// pixel (600, 239) starts at byte (239 * 640 + 600) * 4 = 614240. There is no bounds check, so the
// caller must keep x and y inside the picture.
Rgb rgba_at(const std::vector<u8>& px, int w, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * w + x) * 4;
    return {px[i], px[i + 1], px[i + 2]};
}
// The limits leave room for how a driver rounds: a five-bit 31 widened to eight bits is 248 by a
// plain shift and 255 by scaling, and both pass.
bool is_red(Rgb c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool is_green(Rgb c) { return c.g > 200 && c.r < 60 && c.b < 60; }
bool is_blue(Rgb c) { return c.b > 200 && c.r < 60 && c.g < 60; }

// Returns a copy that later pairs do not update, so a test must call this again after the step
// whose counters it checks.
RenderStereoStats stereo_stats() {
    RenderStereoStats s{};
    render_stereo_get_stats(&s);
    return s;
}

// Gives each test its own GL context, guest VRAM and render session. The shedding policy is
// switched off through the environment, so the cost of a pair cannot change a result unless a test
// turns the policy on itself.
class GlStereo : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("PSX_STEREO_SHED_BUDGET_MS");
        // Pairs on a loaded machine may cost more than their budget: nothing is shed here.
        setenv("PSX_STEREO_SHED", "0", 1);
        // Comes after the environment changes so that reads made from here on see them and not
        // values remembered from an earlier test.
        psx_env_reset_for_tests();
        vram_.assign(k_vram_w * k_vram_h, 0);
        if (auto why = gl_.open("halcyne GL stereo test", vram_.data(), 1); !why.empty()) SKIP_OR_FAIL_UNDER_CI(why);
        // Set only once the context is open. GoogleTest calls TearDown even when SetUp skipped or
        // failed, and the flag keeps it from closing a context that never opened.
        opened_ = true;
        t_ = gl_renderer_test_table();
        gl_renderer_test_pass_answer(0, 0);
        render_pass_reset_session();
        g_self = this;
    }
    // The hook and the environment are put back before the early return, because they are
    // process-wide and must not reach the next test even when no context was opened.
    void TearDown() override {
        g_overlay_flush_pending_cycles = nullptr;
        unsetenv("PSX_STEREO_SHED");
        psx_env_reset_for_tests();
        if (!opened_) return;
        // An ASSERT that fails between a begin and its end leaves the test with a pass open. It is
        // closed here without a capture, while the context still exists, before the session is
        // reset.
        if (s_pass_active) gl_renderer_stereo_end(0, 0);
        render_pass_reset_session();
        gl_.close(vram_.data());
    }

    // Stages one eye: a pass over the rectangle that fills it with a colour.
    void stage(int eye, int x, int y, int w, int h, u16 colour) {
        // The fill lands in the eye's picture only between begin and end; the 1 given to end asks
        // for the capture. A failed ASSERT in this helper returns from the helper alone, so the
        // test itself carries on with that eye unstaged.
        ASSERT_EQ(gl_renderer_stereo_begin(x, y, w, h, 0), 1);
        t_->fill_rect(x, y, w, h, colour);
        ASSERT_EQ(gl_renderer_stereo_end(eye, 1), 1);
    }
    // Gives both eyes the same rectangle, since publishing needs equal sizes. Nothing is on view
    // until the test calls publish.
    void stage_pair(int w, int h, u16 left, u16 right) {
        stage(0, 0, 0, w, h, left);
        stage(1, 0, 0, w, h, right);
    }
    // Reads an eye's framebuffer straight from GL, starting at its lowest row. The pack alignment
    // returns to GL's default of 4 and the read binding to 0, whatever they were before, so a test
    // must not rely on its own values surviving this call.
    static std::vector<u8> read_eye(const GlStereoEye& e) {
        std::vector<u8> px(static_cast<size_t>(e.w) * e.h * 4);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, e.fbo);
        p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        p_glReadPixels(0, 0, e.w, e.h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return px;
    }

    // The eye callback of the pairs: moves the view apart per eye and fills the eye's colour.
    struct Eyes {
        int calls = 0;
        int nested = -1;  // the answer of a pair asked for from inside the callback
        // When set, each eye asks for a pair of its own. The right eye runs last, so its answer is
        // the one left in nested.
        bool nest = false;
    };
    // A plain function, as the pair renderer takes a function pointer and a user pointer. The
    // counters travel through user and the fixture is reached through g_self. Returning 0 discards
    // the eye and with it the pair.
    static int draw_eye(CPUState* ctx, void* user, u32 eye) {
        Eyes* e = static_cast<Eyes*>(user);
        ++e->calls;
        // The left eye moves to x = -40 and the right to x = 40, both with y = 5 and z = 1000. The
        // same numbers are expected later in the eye_view statistics, which shows that each eye's
        // view was recorded under its own index.
        if (!psx_mod_render_view_offset(eye ? 40 : -40, 5, 1000)) return 0;
        g_self->t_->fill_rect(0, 0, 320, 240, eye ? k_green : k_red);
        if (e->nest) {
            // The inner request uses the same callback and the same user data with nest still set,
            // so only its refusal stops the recursion.
            const PSXModStereoRequest r{16, 1, 0, 0, 320, 240};
            e->nested = psx_mod_render_stereo(ctx, &r, draw_eye, user);
        }
        return 1;
    }

    // The fixture of the running test, set at the end of SetUp so that the static draw_eye can
    // reach the renderer table.
    static GlStereo* g_self;
    bool opened_ = false;
    // Handed to the context by pointer in open and again in close, so it must not be resized
    // during a test. Being declared before gl_, it is also destroyed after it.
    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
    gl_test::Context gl_;
};
GlStereo* GlStereo::g_self = nullptr;

// The arguments are the pair's cycle, the current cycle and the cycles per vblank. The limit is
// inclusive: 24 * 564480 = 13547520, so a pair made at 1000000 is fresh up to 14547520. A current
// cycle below the pair's counts as stale and must not wrap round to a huge or a small age.
TEST(GlStereoFresh, APairIsFreshForTwentyFourVblanks) {
    EXPECT_EQ(render_pass_stereo_pair_fresh(1000000, 1000000, 564480), 1);
    EXPECT_EQ(render_pass_stereo_pair_fresh(1000000, 14547520, 564480), 1) << "24 vblanks later";
    EXPECT_EQ(render_pass_stereo_pair_fresh(1000000, 14547521, 564480), 0) << "one cycle after";
    EXPECT_EQ(render_pass_stereo_pair_fresh(1000000, 999999, 564480), 0) << "a clock behind the pair";
}

// Two 4:3 pictures side by side make 8:3. At 1280 x 720 the width decides: 1280 * 3 / 8 = 480
// rows, with (720 - 480) / 2 = 120 above and below. At 2000 x 600 the height decides: 600 * 8 / 3
// = 1600 columns, with 200 left on each side.
TEST(GlStereoBand, TheLocalPairBandIsEightToThreeCentred) {
    const GlFit tall = gl_local_pair_band(1280, 720);
    EXPECT_EQ(tall.x, 0);
    EXPECT_EQ(tall.y, 120);
    EXPECT_EQ(tall.w, 1280);
    EXPECT_EQ(tall.h, 480);
    const GlFit wide = gl_local_pair_band(2000, 600);
    EXPECT_EQ(wide.x, 200);
    EXPECT_EQ(wide.y, 0);
    EXPECT_EQ(wide.w, 1600);
    EXPECT_EQ(wide.h, 600);
}

TEST_F(GlStereo, APairIsPublishedOnlyWithBothEyesAtOneSize) {
    EXPECT_EQ(gl_renderer_stereo_current(), nullptr);
    // One row per eye, left first, each with x, y and z. The values are only stored with the pair
    // and do not affect the colours staged here.
    const i32 views[2][3] = {{-1, 0, 0}, {1, 0, 0}};
    stage(0, 0, 0, 64, 64, k_red);
    EXPECT_EQ(gl_renderer_stereo_publish(1, 100, views), 0) << "the left eye alone";
    EXPECT_EQ(gl_renderer_stereo_current(), nullptr);
    stage(1, 0, 0, 64, 64, k_green);
    ASSERT_EQ(gl_renderer_stereo_publish(1, 100, views), 1);
    const GlStereoPair* p = gl_renderer_stereo_current();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pair_id, 1u);
    EXPECT_EQ(p->guest_cycle, 100u);
    EXPECT_EQ(p->eye[1].view[0], 1);
    EXPECT_TRUE(is_red(rgba_at(read_eye(p->eye[0]), 64, 10, 10)));
    EXPECT_TRUE(is_green(rgba_at(read_eye(p->eye[1]), 64, 10, 10)));
    // A successful publish uses up both staged eyes, so one staging cannot be published twice.
    EXPECT_EQ(gl_renderer_stereo_publish(2, 200, views), 0) << "nothing staged since";

    // Eyes of different widths.
    stage(0, 0, 0, 64, 64, k_blue);
    // The widths differ, 64 against 32, while the heights agree: one unequal dimension is enough
    // for a refusal.
    stage(1, 0, 0, 32, 64, k_blue);
    EXPECT_EQ(gl_renderer_stereo_publish(2, 200, views), 0);
    ASSERT_EQ(gl_renderer_stereo_current(), p);
    EXPECT_EQ(p->pair_id, 1u) << "the pair on view stays";

    // Presentation modes: a switch into or out of local pairs unpublishes.
    EXPECT_EQ(gl_renderer_stereo_set_presentation(2), 0);
    EXPECT_EQ(gl_renderer_stereo_set_presentation(1), 1);
    EXPECT_EQ(gl_renderer_stereo_current(), p);
    EXPECT_EQ(gl_renderer_local_pair_set_presentation(1), 1);
    EXPECT_EQ(gl_renderer_stereo_current(), nullptr);
    EXPECT_EQ(gl_renderer_stereo_presentation(), 2);
    // The earlier pair was dropped by the mode switch, so a new one is staged to show that leaving
    // local pairs drops a pair as well.
    stage_pair(64, 64, k_red, k_green);
    ASSERT_EQ(gl_renderer_stereo_publish(3, 300, views), 1);
    EXPECT_EQ(gl_renderer_local_pair_set_presentation(0), 1);
    EXPECT_EQ(gl_renderer_stereo_current(), nullptr);
    EXPECT_EQ(gl_renderer_stereo_presentation(), 0);
}

TEST_F(GlStereo, ThePresenterShowsAFreshPairAndTheFramesAfterItAgesOut) {
    // The cycle counter and the vblank length are process globals that decide freshness. The test
    // fixes the length, moves the counter past the limit and restores both at its end.
    const u64 cycle0 = psx_cycle_count;
    const u32 vblank0 = g_psx_vblank_cycles;
    g_psx_vblank_cycles = 564480;
    const i32 views[2][3] = {};
    stage_pair(320, 240, k_red, k_green);
    ASSERT_EQ(gl_renderer_stereo_publish(1, psx_cycle_count, views), 1);
    // Returns the path of the newest entry in the present log, which sits at total - 1. Path 5 is
    // the stereo pair; other values mean that the ordinary picture was shown.
    const auto last_path = [] {
        GlPresEntry e{};
        EXPECT_EQ(gl_renderer_pres_get(gl_renderer_pres_total() - 1, &e), 1);
        return static_cast<int>(e.path);
    };
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_NE(last_path(), 5) << "presentation off";
    GlStereoDiag d0{};
    gl_renderer_stereo_diag(&d0);
    // The count may not start at zero, so the check is on its growth by one.
    const u64 presents = d0.presents;
    ASSERT_EQ(gl_renderer_stereo_set_presentation(1), 1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(last_path(), 5) << "the pair in place of the picture";
    GlStereoDiag d{};
    gl_renderer_stereo_diag(&d);
    EXPECT_EQ(d.presents, presents + 1);
    EXPECT_EQ(d.valid, 1);
    EXPECT_EQ(d.eye_w[0], 320);
    // While the back end refuses such pairs the one published is not shown.
    gl_renderer_pass_force_refuse(1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    gl_renderer_pass_force_refuse(0);
    EXPECT_NE(last_path(), 5) << "stereo refused: the picture";
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(last_path(), 5) << "allowed again";
    psx_cycle_count += 24ull * 564480 + 1;
    gl_renderer_invalidate_present();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_NE(last_path(), 5) << "24 vblanks and a cycle later the picture is back";
    psx_cycle_count = cycle0;
    g_psx_vblank_cycles = vblank0;
}

TEST_F(GlStereo, AnEyeEndCapturesOnlyAnOpenPassOfATrueEye) {
    ASSERT_EQ(gl_renderer_stereo_begin(0, 0, 64, 64, 0), 1);
    // Eyes are numbered 0 and 1. A wrong number captures nothing but must still close the pass, or
    // the renderer would go on drawing into the pass's state.
    EXPECT_EQ(gl_renderer_stereo_end(2, 1), 0);
    EXPECT_EQ(s_pass_active, 0) << "restored all the same";
    EXPECT_EQ(gl_renderer_stereo_end(0, 1), 0) << "no pass open";
    ASSERT_EQ(gl_renderer_stereo_begin(0, 0, 64, 64, 0), 1);
    EXPECT_EQ(gl_renderer_stereo_end(0, 0), 1) << "nothing to capture is no fault";
}

TEST_F(GlStereo, TheReadbackHoldsTheLeftEyeFirstAndPutsTheGlStateBack) {
    stage_pair(640, 240, k_red, k_green);
    // Room for two 640 x 240 RGBA pictures one above the other: 640 * 480 * 4 = 1228800 bytes.
    std::vector<u8> out(640 * 480 * 4, 0);
    EXPECT_EQ(gl_renderer_stereo_stage_readback_pair(0, 240, out.data()), 0);
    // Sizes of 1025 and 513 are one past the VRAM's width and height. The buffer is too small for
    // either, so the refusal has to come before any pixel is written.
    EXPECT_EQ(gl_renderer_stereo_stage_readback_pair(1025, 240, out.data()), 0);
    EXPECT_EQ(gl_renderer_stereo_stage_readback_pair(640, 513, out.data()), 0);
    EXPECT_EQ(gl_renderer_stereo_stage_readback_pair(640, 240, nullptr), 0);

    // State chosen to be noticed: 8 is not GL's default alignment, and a scissor of one pixel
    // would cut a blit down to that pixel if the readback left it on while working. Both must be
    // in force again afterwards.
    p_glPixelStorei(GL_PACK_ALIGNMENT, 8);
    p_glEnable(GL_SCISSOR_TEST);
    p_glScissor(0, 0, 1, 1);
    ASSERT_EQ(gl_renderer_stereo_stage_readback_pair(640, 240, out.data()), 1);
    GLint align = 0;
    p_glGetIntegerv(GL_PACK_ALIGNMENT, &align);
    EXPECT_EQ(align, 8);
    EXPECT_TRUE(p_glIsEnabled(GL_SCISSOR_TEST));
    p_glDisable(GL_SCISSOR_TEST);
    // Rows 0 to 239 belong to the left eye and 240 to 479 to the right. The samples include the
    // rows on both sides of the seam, where an offset wrong by one row would show.
    for (int y : {0, 120, 239}) EXPECT_TRUE(is_red(rgba_at(out, 640, 600, y))) << y;
    for (int y : {240, 400, 479}) EXPECT_TRUE(is_green(rgba_at(out, 640, 5, y))) << y;

    gl_renderer_stereo_stage_reset();
    EXPECT_EQ(gl_renderer_stereo_stage_readback_pair(640, 240, out.data()), 0) << "nothing staged";
}

TEST_F(GlStereo, ALocalPairShowsThePictureTwiceInItsBand) {
    // The pixel positions below hold only for a window of exactly 1280 x 720, so the test is
    // skipped when that size cannot be had.
    if (!gl_test::resize_window(1280, 720)) GTEST_SKIP() << "the window manager keeps the size";
    // A loaded driver may take the new back-buffer size only at a later swap.
    for (int i = 0; i < 2; ++i) SDL_GL_SwapWindow(g_sdl_window);
    // The rectangle goes in as the whole window and comes back as the band, 0, 120, 1280, 480.
    int x = 0, y = 0, w = 1280, h = 720;
    EXPECT_EQ(local_pair_present_shared(&x, &y, &w, &h), 0) << "only in local-pair presentation";
    gl_renderer_local_pair_set_presentation(1);
    // The presented picture: blue left half, red right half.
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glViewport(0, 0, 1280, 720);
    // glClear obeys the scissor, so two clears with different scissor boxes paint the two halves
    // without a shader.
    p_glEnable(GL_SCISSOR_TEST);
    p_glScissor(0, 0, 640, 720);
    p_glClearColor(0, 0, 1, 1);
    p_glClear(GL_COLOR_BUFFER_BIT);
    p_glScissor(640, 0, 640, 720);
    p_glClearColor(1, 0, 0, 1);
    p_glClear(GL_COLOR_BUFFER_BIT);
    p_glDisable(GL_SCISSOR_TEST);
    ASSERT_EQ(local_pair_present_shared(&x, &y, &w, &h), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 120);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 480);
    std::vector<u8> px(1280 * 720 * 4);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glReadPixels(0, 0, 1280, 720, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The band covers rows 120 to 599, so row 60 lies in the margin and must have lost the blue
    // and red painted there.
    const Rgb black = rgba_at(px, 1280, 640, 60);
    EXPECT_EQ(black.r + black.g + black.b, 0) << "outside the band";
    // Each half holds the whole picture: blue then red, twice.
    EXPECT_TRUE(is_blue(rgba_at(px, 1280, 100, 360)));
    EXPECT_TRUE(is_red(rgba_at(px, 1280, 540, 360)));
    EXPECT_TRUE(is_blue(rgba_at(px, 1280, 740, 360)));
    EXPECT_TRUE(is_red(rgba_at(px, 1280, 1180, 360)));
    gl_renderer_local_pair_set_presentation(0);
}

// In local-pair presentation every picture present but the stereo one shows its picture in the
// band: the CPU image and the blank present as the VRAM one, with the band recorded as the fit.
TEST_F(GlStereo, EveryPicturePresentShowsTheLocalPairBand) {
    int W = 0, H = 0;
    SDL_GL_GetDrawableSize(g_sdl_window, &W, &H);
    ASSERT_GT(W, 0);
    // Worked out from the drawable size actually obtained, so this test holds for whatever window
    // size the context has.
    const GlFit band = gl_local_pair_band(W, H);
    // Counts back from the newest log entry: 1 is the last present and 2 the one before it. Below,
    // the CPU image is presented first and the blank second, hence entry(2) and entry(1).
    const auto entry = [](u64 back) {
        GlPresEntry e{};
        EXPECT_EQ(gl_renderer_pres_get(gl_renderer_pres_total() - back, &e), 1);
        return e;
    };
    gl_renderer_present_blank();
    EXPECT_EQ(entry(1).fit[2], W) << "presentation off: the whole window";
    gl_renderer_local_pair_set_presentation(1);
    const std::vector<u32> image(64 * 48, 0xFF00FF00u);
    gl_renderer_present(image.data(), 64, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    gl_renderer_present_blank();
    const GlPresEntry cpu = entry(2), blank = entry(1);
    // Switched back before the checks; the two entries are already copied, so the change cannot
    // alter them.
    gl_renderer_local_pair_set_presentation(0);
    EXPECT_EQ(cpu.path, 2);
    EXPECT_EQ(blank.path, 3);
    for (const GlPresEntry& e : {cpu, blank}) {
        SCOPED_TRACE(static_cast<int>(e.path));
        EXPECT_EQ(e.fit[0], band.x);
        EXPECT_EQ(e.fit[1], band.y);
        EXPECT_EQ(e.fit[2], band.w);
        EXPECT_EQ(e.fit[3], band.h);
    }
}

TEST_F(GlStereo, ADumpWritesThreePicturesAndNeverFollowsALink) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                      ("halcyne_stereo_dump_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    EXPECT_EQ(gl_renderer_stereo_dump_arm(std::string(401, 'a').c_str(), 4), 0) << "a folder that does not fit";
    EXPECT_EQ(gl_renderer_stereo_dump_arm("", 4), 0);
    // The second argument is the number of pairs to dump. Arming writes nothing by itself; each
    // later publish writes its pictures and uses up one of the two.
    ASSERT_EQ(gl_renderer_stereo_dump_arm(dir.c_str(), 2), 1);

    const i32 views[2][3] = {{-3, 0, 7}, {3, 0, 7}};
    stage_pair(32, 16, k_red, k_green);
    ASSERT_EQ(gl_renderer_stereo_publish(1, 555, views), 1);
    // Decodes to three channels and returns an empty vector when the file cannot be read. The
    // checks after each call stop the test before an empty vector is indexed: w starts at 0 for
    // the left picture, the sizes are compared for the right, and w would still be 32 for the
    // side-by-side one.
    const auto load = [](const std::filesystem::path& p, int* w, int* h) {
        int c = 0;
        u8* img = stbi_load(p.c_str(), w, h, &c, 3);
        std::vector<u8> out;
        if (img) out.assign(img, img + static_cast<size_t>(*w) * *h * 3);
        stbi_image_free(img);
        return out;
    };
    int w = 0, h = 0;
    const std::vector<u8> left = load(dir / "p000001_left.png", &w, &h);
    ASSERT_EQ(w, 32);
    ASSERT_EQ(h, 16);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[1], 60);
    const std::vector<u8> right = load(dir / "p000001_right.png", &w, &h);
    ASSERT_EQ(right.size(), left.size());
    EXPECT_GT(right[1], 200);
    const std::vector<u8> sbs = load(dir / "p000001_sbs.png", &w, &h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 16);
    for (int y = 0; y < 16; ++y) {
        // A side-by-side row is 64 * 3 = 192 bytes and an eye's row 96. Row 1 starts at byte 192
        // with the left eye's bytes from 96, and the right eye's follow at 192 + 96 = 288. PNG is
        // lossless, so the bytes must match exactly.
        EXPECT_EQ(0, std::memcmp(&sbs[y * 64 * 3], &left[y * 32 * 3], 32 * 3)) << y;
        EXPECT_EQ(0, std::memcmp(&sbs[y * 64 * 3 + 32 * 3], &right[y * 32 * 3], 32 * 3)) << y;
    }
    struct stat st{};
    ASSERT_EQ(::stat((dir / "p000001_left.png").c_str(), &st), 0);
    // Readable and writable by the owner only, with no rights for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link planted where the next left picture goes is left alone, and the target too.
    const std::filesystem::path target = dir / "target.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // link is planted and the pair published.
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, dir / "p000002_left.png");
    stage_pair(32, 16, k_blue, k_green);
    ASSERT_EQ(gl_renderer_stereo_publish(2, 777, views), 1);
    std::ifstream in(target);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "p000002_left.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "p000002_right.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "p000002_sbs.png")) << "the side-by-side picture is still written";

    // Two dumps were armed: the third pair writes nothing.
    stage_pair(32, 16, k_red, k_red);
    ASSERT_EQ(gl_renderer_stereo_publish(3, 999, views), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "p000003_sbs.png"));
    GlStereoCaptureRecord rec[4] = {};
    EXPECT_EQ(gl_renderer_stereo_capture_records(nullptr, 4), 0);
    // There is room for four records but only the two armed pairs have one, oldest first. The
    // second pair is recorded although its left picture was not written.
    ASSERT_EQ(gl_renderer_stereo_capture_records(rec, 4), 2);
    EXPECT_EQ(rec[0].pair_id, 1u);
    EXPECT_EQ(rec[0].guest_cycle, 555u);
    EXPECT_EQ(rec[0].width, 32u);
    EXPECT_EQ(rec[0].height, 16u);
    EXPECT_EQ(rec[0].views[0][0], -3);
    EXPECT_EQ(rec[1].pair_id, 2u);
    std::filesystem::remove_all(dir);
}

TEST_F(GlStereo, PairsArePublishedWithEachEyesViewAndRefusalsKeepThePairOnView) {
    CPUState cpu{};
    Eyes eyes;
    // Refused for their arguments: counted as refused, never as failed.
    const PSXModStereoRequest bad[] = {{16, 0, 0, 0, 320, 240}, {16, 9, 0, 0, 320, 240}, {16, 1, 705, 0, 320, 240},
                                       {8, 1, 0, 0, 320, 240}};
    for (const PSXModStereoRequest& r : bad) EXPECT_EQ(psx_mod_render_stereo(&cpu, &r, draw_eye, &eyes), 0);
    RenderStereoStats st = stereo_stats();
    EXPECT_EQ(st.refused, 4u);
    EXPECT_EQ(st.failed, 0u);
    EXPECT_STREQ(st.last_failure, "arguments");
    // Arguments are checked before the callback is ever called.
    EXPECT_EQ(eyes.calls, 0);

    g_psx_vblank_cycles = 564480;
    const PSXModStereoRequest r{16, 2, 0, 0, 320, 240};
    ASSERT_EQ(psx_mod_render_stereo_status(), 0u);
    ASSERT_EQ(psx_mod_render_stereo(&cpu, &r, draw_eye, &eyes), 1);
    st = stereo_stats();
    EXPECT_EQ(st.pairs, 1u);
    EXPECT_EQ(eyes.calls, 2);
    EXPECT_EQ(st.last_pair_id, st.attempts);
    // One vblank is 564480 / 33868.8 = 16.6667 ms. The request's second field asks for two,
    // 33.3333 ms, and 80 percent of that is the budget. Source 0 is this computed value; 1 is a
    // budget set by the VR loop and 2 one from the environment.
    EXPECT_NEAR(st.budget_ms, 26.6667, 0.001) << "2 x 564,480 / 33,868.8 x 0.8";
    EXPECT_EQ(st.budget_source, 0u);
    EXPECT_EQ(st.eye_view[0][0], -40);
    EXPECT_EQ(st.eye_view[1][0], 40);
    EXPECT_EQ(st.eye_view[1][2], 1000);
    EXPECT_EQ(st.eye_cycles[0], st.eye_cycles[1]);
    // Both eyes start from the one machine state saved for the left eye, so the pair shows the
    // same moment from two places.
    EXPECT_EQ(st.checkpoint_saves, 1u) << "the right eye kept the left eye's checkpoint";
    EXPECT_EQ(st.checkpoint_reuses, 1u);
    const GlStereoPair* p = gl_renderer_stereo_current();
    ASSERT_NE(p, nullptr);
    const u64 shown = p->pair_id;
    EXPECT_EQ(shown, st.last_pair_id);
    EXPECT_TRUE(is_red(rgba_at(read_eye(p->eye[0]), 320, 100, 100)));
    EXPECT_TRUE(is_green(rgba_at(read_eye(p->eye[1]), 320, 100, 100)));
    EXPECT_EQ(vram_[0], 0) << "the guest's VRAM is as before the pair";

    // A pair asked for from inside a pair is refused and counts nowhere.
    eyes.nest = true;
    const u64 attempts = st.attempts;
    ASSERT_EQ(psx_mod_render_stereo(&cpu, &r, draw_eye, &eyes), 1);
    // The field starts at -1, so a 0 proves that the callback did ask and was refused, while the
    // outer pair still succeeded.
    EXPECT_EQ(eyes.nested, 0);
    st = stereo_stats();
    EXPECT_EQ(st.attempts, attempts + 1) << "only the outer pair";
    EXPECT_EQ(st.refused, 4u);
    eyes.nest = false;

    // Cycles charged while the left eye starts move the right eye's start: the pair fails and the
    // last pair stays on view.
    const u64 last = st.last_pair_id;
    // Static because the hook is a plain function pointer and its lambda can capture nothing. It
    // is set to 0 separately since a static is initialised only once, even if the test is repeated
    // in one process.
    static int flushes = 0;
    flushes = 0;
    g_overlay_flush_pending_cycles = [] {
        // The first call charges nothing and each later one adds 10 cycles, so the machine no
        // longer matches the checkpoint when the right eye is due to start.
        if (flushes++ > 0) psx_cycle_count += 10;
    };
    EXPECT_EQ(psx_mod_render_stereo(&cpu, &r, draw_eye, &eyes), 0);
    g_overlay_flush_pending_cycles = nullptr;
    st = stereo_stats();
    EXPECT_STREQ(st.last_failed_reason, "checkpoint_changed");
    EXPECT_EQ(st.last_failed_eye, 1);
    EXPECT_EQ(st.failed, 1u);
    EXPECT_EQ(st.retained_pair_id, last);
    ASSERT_NE(gl_renderer_stereo_current(), nullptr);
    EXPECT_EQ(gl_renderer_stereo_current()->pair_id, last);

    // A right eye that reads a device is unwound: the pair fails as an aborted eye.
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_render_stereo(&cpu, &r,
                                    [](CPUState*, void*, u32 eye) {
                                        // The left eye returns 1 without touching the device, so
                                        // the failure is put down to eye 1. For the right eye the
                                        // read does not come back, and the return below it is not
                                        // reached.
                                        if (eye == 1) psx_read_word(0x1F801800u);
                                        return 1;
                                    },
                                    nullptr),
              0);
    testing::internal::GetCapturedStderr();
    st = stereo_stats();
    EXPECT_STREQ(st.last_failure, "eye_abort");
    EXPECT_EQ(st.last_failed_eye, 1);
    EXPECT_EQ(gl_renderer_stereo_current()->pair_id, last);

    // A discarded eye fails the pair with its reason.
    EXPECT_EQ(psx_mod_render_stereo(&cpu, &r, [](CPUState*, void*, u32 eye) { return eye == 0 ? 1 : 0; }, nullptr), 0);
    st = stereo_stats();
    EXPECT_STREQ(st.last_failure, "eye_refused_or_discarded");
    EXPECT_EQ(gl_renderer_stereo_current()->pair_id, last);
}

TEST_F(GlStereo, ACapturePairReadsBothEyesBackAndAShortBufferRunsNothing) {
    CPUState cpu{};
    // Each eye gets its own user data, so the shared callback can ignore the eye number and still
    // fill a different colour. The separate counters show that each ran exactly once.
    struct Eye {
        const GpuBackend* t;
        u16 colour;
        int calls;
    } left{t_, k_red, 0}, right{t_, k_blue, 0};
    const auto draw = [](CPUState*, void* user, u32) {
        Eye* e = static_cast<Eye*>(user);
        ++e->calls;
        e->t->fill_rect(0, 0, 64, 32, e->colour);
        return 1;
    };
    const PSXModStereoRequest r{16, 0, 0, 0, 64, 32};
    // Two 64 x 32 pictures of four bytes a pixel: 64 * 32 * 8 = 16384 bytes. The first call offers
    // 16383 and must be refused before either eye runs.
    std::vector<u8> out(64 * 32 * 8, 0);
    EXPECT_EQ(psx_mod_render_capture_rgba_pair(&cpu, &r, draw, &left, &right, out.data(), 64 * 32 * 8 - 1), 0);
    EXPECT_EQ(left.calls + right.calls, 0) << "no guest code for a buffer one byte short";
    ASSERT_EQ(psx_mod_render_capture_rgba_pair(&cpu, &r, draw, &left, &right, out.data(), 64 * 32 * 8), 1);
    EXPECT_EQ(left.calls, 1);
    EXPECT_EQ(right.calls, 1);
    EXPECT_TRUE(is_red(rgba_at(out, 64, 10, 10)));
    // The right eye starts at row 32, so row 40 of the buffer is its row 8.
    EXPECT_TRUE(is_blue(rgba_at(out, 64, 10, 40)));
    EXPECT_EQ(gl_renderer_stereo_current(), nullptr) << "a capture publishes nothing";
    EXPECT_EQ(vram_[0], 0);
}

TEST_F(GlStereo, TheViewEntriesAndTraceStagesWorkOnlyInsideAPass) {
    EXPECT_EQ(psx_mod_render_view_offset(1, 2, 3), 0);
    EXPECT_EQ(psx_mod_render_view(nullptr), 0);
    CPUState cpu{};
    EXPECT_EQ(psx_mod_run_guest_span(&cpu, 0x80010000u, 0x80010004u), 0);
    psx_mod_frame_trace_stage_begin(33);
    psx_mod_frame_trace_stage_end(33);  // out of range: nothing
    EXPECT_EQ(psx_mod_set_render_pass_flip(2), 0);
    EXPECT_EQ(psx_mod_set_render_pass_flip(1), 1);
    EXPECT_EQ(psx_mod_set_stereo_presentation(2), 0);
    EXPECT_EQ(psx_mod_set_stereo_presentation(1), 1);
    // The call returns the budget it accepted: 1000 ms is refused with 0, while 11.5 is taken and
    // returned.
    EXPECT_DOUBLE_EQ(psx_mod_stereo_set_budget_ms(1000.0), 0.0);
    EXPECT_DOUBLE_EQ(psx_mod_stereo_set_budget_ms(11.5), 11.5);
    const PSXModStereoRequest r{16, 1, 0, 0, 320, 240};
    Eyes eyes;
    ASSERT_EQ(psx_mod_render_stereo(&cpu, &r, draw_eye, &eyes), 1);
    EXPECT_EQ(stereo_stats().budget_source, 1u) << "the VR frame loop's budget";
    psx_mod_stereo_reset_budget();
    EXPECT_EQ(stereo_stats().budget_resets, 1u);

    // A local view past the surface is refused for its arguments, with the local-view status.
    RenderPassStats before{};
    render_pass_get_stats(&before);
    // The rectangle would end at column 1000 + 32 = 1032, past the 1024 of the surface.
    const PSXModStereoRequest wide{16, 0, 1000, 0, 32, 32};
    EXPECT_EQ(psx_mod_render_local_view(&cpu, &wide, [](CPUState*, void*, u32) { return 1; }, nullptr), 0);
    RenderPassStats after{};
    render_pass_get_stats(&after);
    // These counters can hold earlier passes, so the test compares them with the values taken
    // before the call.
    EXPECT_EQ(after.local_attempts, before.local_attempts + 1);
    EXPECT_EQ(after.argument_refused, before.argument_refused + 1);
    EXPECT_STREQ(after.abort_reason, "arguments");
    EXPECT_EQ(after.abort_status, psx_mod_render_local_view_status());
    EXPECT_EQ(psx_mod_render_local_view_status(), 4u) << "no netplay session";
}

TEST_F(GlStereo, APluginStageInsideATracedEyeLandsInItsSlot) {
    psx_frame_trace_set_enabled(1);
    CPUState cpu{};
    const PSXModStereoRequest r{16, 1, 0, 0, 64, 64};
    const auto eye = [](CPUState*, void*, u32 e) {
        psx_mod_frame_trace_stage_end(25);  // without a begin: nothing
        psx_mod_frame_trace_stage_begin(25);
        // Only the right eye waits. SDL_Delay sleeps for at least the time asked, so slot 25 must
        // show 2000 microseconds or more, however fast the drawing is.
        if (e == 1) SDL_Delay(2);
        psx_mod_frame_trace_stage_end(25);
        psx_mod_frame_trace_note("eye callback with a long note");
        return 1;
    };
    // Begun before the pair and ended after it, so slot 24 would hold the whole pair's time if
    // stages counted outside an eye. It must stay 0.
    psx_mod_frame_trace_stage_begin(24);  // outside an eye pass: ignored
    psx_cycle_count += 1000;  // a machine that has run
    ASSERT_EQ(psx_mod_render_stereo(&cpu, &r, eye, nullptr), 1);
    psx_mod_frame_trace_stage_end(24);
    frame_trace_record rec{};
    ASSERT_EQ(psx_frame_trace_read(&rec, 1), 1);
    EXPECT_GE(rec.stages_us[25], 2000u);
    EXPECT_EQ(rec.stages_us[24], 0u);
    EXPECT_NE(rec.flags & k_ft_published, 0u);
    EXPECT_NE(rec.flags & k_ft_scene, 0u);
    EXPECT_STREQ(rec.note, "eye callback with a lon") << "23 characters";
    EXPECT_EQ(rec.attempt, stereo_stats().attempts);
    EXPECT_EQ(rec.guest_frame, 0u) << "the pair names no frame: a plugin's eye callback does";
    EXPECT_EQ(rec.guest_cycle, 0u);
    psx_frame_trace_set_enabled(0);
    psx_frame_trace_reset();
}

TEST_F(GlStereo, PairsOverTheBudgetAreShedUntilAProbe) {
    CPUState cpu{};
    Eyes eyes;
    const PSXModStereoRequest r{16, 1, 0, 0, 320, 240};
    // A budget of 1,000 ms from the environment is ignored: the VR loop's budget stands.
    setenv("PSX_STEREO_SHED_BUDGET_MS", "1000", 1);
    psx_env_reset_for_tests();
    // The shedding policy keeps its own copy of the settings, so it has to read them again after
    // the environment helper is reset; the order of the two calls matters.
    render_pass_internal::stereo_test_reread_env();
    psx_mod_stereo_set_budget_ms(12.5);
    ASSERT_EQ(psx_mod_render_stereo(&cpu, &r, draw_eye, &eyes), 1);
    EXPECT_DOUBLE_EQ(stereo_stats().budget_ms, 12.5);
    EXPECT_EQ(stereo_stats().budget_source, 1u);

    // Every pair costs more than a microsecond: after the first pair the policy sheds.
    setenv("PSX_STEREO_SHED", "1", 1);
    setenv("PSX_STEREO_SHED_BUDGET_MS", "0.001", 1);
    // The streak ends by its count, not by the clock of a loaded machine.
    setenv("PSX_STEREO_SHED_PROBE_MS", "5000", 1);
    psx_env_reset_for_tests();
    render_pass_internal::stereo_test_reread_env();
    // Clears the counters and the streak left by the pair above, so the shed count below starts at
    // zero. The first pair afterwards is rendered, and its cost is what starts the shedding.
    render_pass_reset_session();
    ASSERT_EQ(psx_mod_render_stereo(&cpu, &r, draw_eye, &eyes), 1);
    RenderStereoStats st = stereo_stats();
    EXPECT_EQ(st.budget_source, 2u);
    const u64 shown = st.last_pair_id;
    const int calls = eyes.calls;
    // Eight requests in a row are skipped. Each returns 0 and raises both the total and the streak
    // by one, while the failure counters stay untouched.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(psx_mod_render_stereo(&cpu, &r, draw_eye, &eyes), 0) << i;
        st = stereo_stats();
        EXPECT_EQ(st.shed, static_cast<u64>(i));
        EXPECT_EQ(st.shed_streak, static_cast<u64>(i));
        EXPECT_EQ(st.shedding, 1u);
    }
    EXPECT_EQ(eyes.calls, calls) << "a shed pair runs no guest code";
    EXPECT_EQ(st.stale_frames, 8u);
    EXPECT_EQ(st.failed, 0u) << "shedding is no failure";
    EXPECT_EQ(st.last_failure, nullptr);
    ASSERT_NE(gl_renderer_stereo_current(), nullptr);
    EXPECT_EQ(gl_renderer_stereo_current()->pair_id, shown) << "the last pair stays on view";
    // The ninth is a probe: rendered, and the streak's end is logged.
    testing::internal::CaptureStderr();
    // The streak has reached its limit of eight, so this request is rendered whatever the last
    // cost was. Without such a probe the policy would have no new cost to judge by.
    EXPECT_EQ(psx_mod_render_stereo(&cpu, &r, draw_eye, &eyes), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("halcyne: stereo shed streak ended after 8 skipped, "), std::string::npos) << err;
    EXPECT_EQ(stereo_stats().shed_streak_max, 8u);
    // Only the shedding switch is removed in TearDown, so the two settings made here are taken out
    // and the policy reads the environment once more before the next test.
    unsetenv("PSX_STEREO_SHED_BUDGET_MS");
    unsetenv("PSX_STEREO_SHED_PROBE_MS");
    psx_env_reset_for_tests();
    render_pass_internal::stereo_test_reread_env();
}

}  // namespace gl_stereo_test
