// Temporal frame blending on a real context (llvmpipe under Xvfb) with a fake wait clock: the
// blended presents of an interval read back through the present probe, the change-adaptive
// snap, refused rates, history resets on a capture size change and on an OpenXR session, and
// the counts starting over with a new context.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/frame_pacer.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/render/test/render_scenes.h"
#include "runtime/xr/openxr.h"

namespace {

namespace rs = render_scenes;

// Microsecond ticks; waits jump to their deadline and each reading moves one tick on.
u64 s_fake_t = 1000000;
u64 fake_now(void*) { return s_fake_t++; }
void fake_sleep(void*, u64 tick) { s_fake_t = std::max(s_fake_t, tick); }
const PsxHostClock k_fake_clock{fake_now, fake_sleep, 1000000, nullptr};

struct Shown {
    int path;
    int r;
};

class GlInterp : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("PSX_GL_PRESENT_PROBE", "1", 1);
        vram_ = rs::start_image();
        if (auto why = gl_.open("halcyne GL blending test", vram_.data(), 1); !why.empty())
            SKIP_OR_FAIL_UNDER_CI(why);
        gl_renderer_test_reread_env_switches();
        gl_renderer_test_interp_clock(&k_fake_clock);
        t_ = gl_renderer_test_table();
        gl_renderer_flush_cpu_uploads();  // the start image, before the frames paint over it
    }
    void TearDown() override {
        psx_openxr_test_set_session_active(0);
        unsetenv("PSX_FRAME_INTERPOLATION_CLOCK");
        if (gl_.context) {
            testing::internal::CaptureStdout();
            gl_renderer_set_interpolation(0, 60.0, 0.0, 60.0, 0);
            gl_renderer_set_interpolation_source(0);
            testing::internal::GetCapturedStdout();
        }
        gl_renderer_test_interp_clock(nullptr);
        gl_.close(vram_.data());
        unsetenv("PSX_GL_PRESENT_PROBE");
        psx_env_reset_for_tests();
    }
    std::string enable(double host, double output, double guest, int blend) {
        testing::internal::CaptureStdout();
        gl_renderer_set_interpolation(1, host, output, guest, blend);
        return testing::internal::GetCapturedStdout();
    }
    // One guest frame of one grey level (0..255, painted straight into the surface) presented;
    // the presents it made (path, red channel at the window's centre).
    std::vector<Shown> frame(int level, int w = 320) {
        gl_flush_batches(kSiteDiag);
        p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
        p_glDisable(GL_SCISSOR_TEST);
        const float v = static_cast<float>(level) / 255.0f;
        p_glClearColor(v, v, v, 1.0f);
        p_glClear(GL_COLOR_BUFFER_BIT);
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        for (u64& d : s_present_dirty) d = ~0ull;  // drawn since the last present
        const u64 first = gl_renderer_pres_total();
        gl_renderer_present_vram(0, 0, w, 240, 0, 1);
        std::vector<Shown> out;
        for (u64 s = first; s < gl_renderer_pres_total(); ++s) {
            GlPresEntry e{};
            if (gl_renderer_pres_get(s, &e)) out.push_back({e.path, e.window_rgb[0]});
        }
        return out;
    }
    GlInterpolationDiag diag() {
        GlInterpolationDiag d{};
        gl_renderer_interpolation_diag(&d);
        return d;
    }
    gl_test::Context gl_;
    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
};

TEST_F(GlInterp, BlackThenWhiteBlendsAtHalfWeight) {
    EXPECT_EQ(enable(120.0, 0.0, 60.0, 0),
              "halcyne: GL temporal frame blending enabled: 120.0 presents/s from 60.000 guest frames/s on the render "
              "thread (linear blend; no motion vectors)\n");
    EXPECT_EQ(gl_renderer_interpolation_owns_cadence(), 1);
    const auto first = frame(0);
    ASSERT_EQ(first.size(), 2u);  // one capture held: shown as it is
    for (const Shown& s : first) {
        EXPECT_EQ(s.path, 4);
        EXPECT_EQ(s.r, 0);
    }
    const auto second = frame(255);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_GE(second[0].r, 127);
    EXPECT_LE(second[0].r, 128);
    EXPECT_EQ(second[1].r, 255);
    const GlInterpolationDiag d = diag();
    EXPECT_EQ(d.enabled, 1);
    EXPECT_EQ(d.history, 2);
    EXPECT_DOUBLE_EQ(d.target_hz, 120.0);
    EXPECT_EQ(d.swaps, 4u);
}

// On the vblank clock each guest frame lasts exactly its interval: every present lands on its
// slot with that slot's weight whatever the presents cost, and the wall-clock pacer keeps the pace.
TEST_F(GlInterp, VblankClockPlacesEveryPresentOnItsSlot) {
    gl_renderer_test_interp_clock(nullptr);
    setenv("PSX_FRAME_INTERPOLATION_CLOCK", "vblank", 1);
    enable(144.0, 0.0, 60.0, 0);
    EXPECT_EQ(gl_renderer_interpolation_owns_cadence(), 0);
    ASSERT_EQ(frame(0).size(), 2u);
    // Slots every 1/144 s from the first interval's start: 1/4 and 2/3 into the second frame's
    // interval, then 1/12, 1/2 and 11/12 into the third's.
    const struct {
        int level;
        std::vector<int> reds;
    } frames[] = {{255, {64, 170}}, {0, {234, 128, 21}}};
    for (const auto& f : frames) {
        const auto shown = frame(f.level);
        ASSERT_EQ(shown.size(), f.reds.size()) << f.level;
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i].r, f.reds[i], 2) << f.level << " " << i;
    }
}

// The back end's next context counts from nothing and is not suspended (the host suspends it
// again at its next present), its blending configured as before.
TEST_F(GlInterp, ANewContextStartsTheCountsOver) {
    enable(120.0, 0.0, 60.0, 0);
    frame(0);
    frame(255);
    ASSERT_EQ(diag().swaps, 4u);
    gl_renderer_set_interpolation_suspended(1);  // as a paused host leaves it
    ASSERT_TRUE(gl_test::restart_with("PSX_GL_PRESENT_PROBE", "1"));
    GlInterpolationSourceDiag source{};
    gl_renderer_interpolation_source_diag(&source);
    EXPECT_EQ(source.captures, 0u);
    const GlInterpolationDiag d = diag();
    EXPECT_EQ(d.enabled, 1);
    EXPECT_EQ(d.suspended, 0);
    EXPECT_EQ(d.history, 0);
    EXPECT_EQ(d.swaps, 0u);
    EXPECT_EQ(frame(0).size(), 2u);
    EXPECT_EQ(frame(255).size(), 2u);
    EXPECT_EQ(diag().swaps, 4u);
}

TEST_F(GlInterp, ChangeAdaptiveBlendSnapsWhereFramesDiffer) {
    enable(120.0, 0.0, 60.0, 1);
    frame(0);
    const auto second = frame(255);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].r, 255);
    // A small change still blends.
    const auto third = frame(240);
    ASSERT_EQ(third.size(), 2u);
    EXPECT_GE(third[0].r, 246);
    EXPECT_LE(third[0].r, 249);
}

TEST_F(GlInterp, OutputRateAndRefusedRates) {
    struct Case {
        double host, output, guest;
        const char* log;
    } cases[] = {
        {144.0, 0.0, 59.94,
         "halcyne: GL temporal frame blending enabled: 144.0 presents/s from 59.940 guest frames/s on the render thread "
         "(linear blend; no motion vectors)\n"},
        {144.0, 30.0, 50.0,
         "halcyne: GL temporal frame blending enabled: 50.0 presents/s from 50.000 guest frames/s on the render thread "
         "(linear blend; no motion vectors)\n"},
        {60.0, 0.0, 0.5, "halcyne: GL temporal frame blending disabled (host 60.0 Hz)\n"},
        {60.0, 1440.0, 60.0, "halcyne: GL temporal frame blending disabled (host 60.0 Hz)\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(enable(c.host, c.output, c.guest, 0), c.log);
        const bool on = std::string(c.log).find("enabled") != std::string::npos;
        EXPECT_EQ(gl_renderer_interpolation_owns_cadence(), on ? 1 : 0) << c.log;
    }
    // Disabled, the frame presents normally.
    const auto shown = frame(10);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].path, 0);
}

TEST_F(GlInterp, SizeChangeAndFlipAwareSource) {
    enable(120.0, 0.0, 60.0, 0);
    frame(0);
    frame(255);
    EXPECT_EQ(diag().history, 2);
    const auto resized = frame(255, 256);  // a resolution change
    EXPECT_EQ(diag().history, 1);
    for (const Shown& s : resized) EXPECT_EQ(s.r, 255);

    testing::internal::CaptureStdout();
    gl_renderer_set_interpolation_source(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "halcyne: GL temporal blending follows guest frame flips (flip-aware source)\n");
    frame(10, 256);
    GlInterpolationSourceDiag before{};
    gl_renderer_interpolation_source_diag(&before);
    const u64 first = gl_renderer_pres_total();
    gl_renderer_present_vram(0, 0, 256, 240, 0, 1);  // nothing drawn: the same frame again
    GlInterpolationSourceDiag after{};
    gl_renderer_interpolation_source_diag(&after);
    EXPECT_EQ(after.flip, 1);
    EXPECT_EQ(after.duplicates, before.duplicates + 1);
    EXPECT_EQ(after.captures, before.captures);
    EXPECT_GT(gl_renderer_pres_total(), first) << "the held pair is still presented";
}

// The wide surface's present tells blending whether the shown line bands were drawn since the
// last present, as the VRAM display's does for its rectangle: a flip-aware source sees the same
// wide frame shown again as a duplicate, and a drawn one as a new frame.
TEST_F(GlInterp, AWideFrameShownAgainIsADuplicate) {
    enable(120.0, 0.0, 60.0, 0);
    testing::internal::CaptureStdout();
    gl_renderer_set_interpolation_source(1);
    testing::internal::GetCapturedStdout();
    t_->wide_configure(428, 54);
    t_->wide_set_view(0, 0, 0, 0);
    t_->set_draw_area(0, 0, 319, 239);
    t_->wide_set_target(0);
    t_->fill_rect(0, 0, 320, 240, 0x0C63);
    t_->wide_clear(0, 0, 240, 0x0C63);
    const auto shown = [] {
        EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
        GlInterpolationSourceDiag d{};
        gl_renderer_interpolation_source_diag(&d);
        return d;
    };
    const GlInterpolationSourceDiag first = shown();
    EXPECT_EQ(first.captures, 1u);
    const GlInterpolationSourceDiag again = shown();  // nothing drawn
    EXPECT_EQ(again.captures, first.captures);
    EXPECT_EQ(again.duplicates, first.duplicates + 1);
    t_->fill_rect(0, 0, 320, 240, 0x7FFF);
    const GlInterpolationSourceDiag drawn = shown();
    EXPECT_EQ(drawn.captures, first.captures + 1);
    EXPECT_EQ(drawn.duplicates, again.duplicates);
    t_->wide_disable_target();
    t_->wide_configure(0, 0);
}

TEST_F(GlInterp, OpenXrSessionResetsHistoryAndTakesTheCadence) {
    enable(120.0, 0.0, 60.0, 0);
    frame(0);
    frame(255);
    ASSERT_EQ(diag().history, 2);
    psx_openxr_test_set_session_active(1);
    EXPECT_EQ(gl_renderer_interpolation_owns_cadence(), 0);
    EXPECT_EQ(diag().history, 0);
    const auto shown = frame(20);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].path, 0);
    EXPECT_EQ(diag().history, 0);
    psx_openxr_test_set_session_active(0);
    EXPECT_EQ(gl_renderer_interpolation_owns_cadence(), 1);
    frame(20);
    EXPECT_EQ(diag().history, 1);
}

}  // namespace

namespace {

// Presents handed to blending count against the presents forced after an invalidation, as
// swapped ones do, on the VRAM and the wide path alike.
TEST_F(GlInterp, BlendedPresentsUseUpTheForcedOnes) {
    enable(120.0, 0.0, 60.0, 0);
    gl_renderer_invalidate_present();
    ASSERT_EQ(gl_present_test_state().force, 8);
    const u64 coh_before = gl_renderer_coh_total();
    for (int i = 0; i < 3; ++i) frame(40 * i);
    EXPECT_EQ(gl_present_test_state().force, 5);
    // A present blending stands in for draws nothing itself: the coherence ring logs no present.
    for (u64 seq = coh_before; seq < gl_renderer_coh_total(); ++seq) {
        GlCohEvent e{};
        if (gl_renderer_coh_get(seq, &e)) EXPECT_NE(e.kind, 8) << seq;
    }
    t_->wide_configure(428, 54);
    t_->wide_set_view(0, 0, 0, 0);
    t_->set_draw_area(0, 0, 319, 239);
    t_->wide_set_target(0);
    t_->fill_rect(0, 0, 320, 240, 0x0C63);
    t_->wide_clear(0, 0, 240, 0x0C63);
    EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
    EXPECT_EQ(gl_present_test_state().force, 4);
    EXPECT_EQ(gl_present_test_state().last_path, 1);
    EXPECT_EQ(gl_renderer_present_rect_dirty(0, 0, 1024, 240), 0) << "the shown line bands are clean";
    t_->wide_disable_target();
    t_->wide_configure(0, 0);
}

}  // namespace
