// Frame generation on the render thread, on a real context (llvmpipe under Xvfb, 320 x 240 at
// 1x): a recorded game that draws two buffers and flips every second vblank goes through the
// real ring with generation forced on; the frame generator's clock is the test's, so every
// in-between frame is due exactly when the test lets the clock reach it. Checked: four frames
// at the phases of a 144 Hz panel, then the held real frame; on the vblank clock, each flip's
// frame at once and the real one at the next vblank; a buffer shown at every vblank never starts
// a run; a list recorded before the context was given away cannot be planned from;
// a window resized during a run shows the held frame centred on black; a held-frame surface
// whose framebuffer cannot be completed falls back to a plain swap; the replay's redraws, and
// over a reprojected frame only the moving object's, a wide frame's in its warped wide copy.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/common/run_mode.h"
#include "runtime/enhance/frame_gen.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/game_window.h"
#include "runtime/host/sw_present.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/gpu_gl_rt_commands.h"
#include "runtime/render/gpu_gl_rt_control.h"
#include "runtime/render/render_thread.h"
#include "runtime/render/test/gl_test_context.h"

namespace fs = std::filesystem;

namespace {

std::atomic<u64> s_fgt_now{0};
u64 fgt_clock() { return s_fgt_now.load(); }

// The test clock owes nothing to the wall clock: the render thread looks at a run on it every
// millisecond, whatever the time it reads.
constexpr u64 kFgtStart = 1'000'000'000'000ull;
constexpr u64 kFgtStep = 1'000'000'000ull / 144;

class GlFrameGen : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = halcyne_test::fresh_dir("gl_fg");
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        unsetenv("PSX_FRAME_GEN_CLOCK");
        g_headless = 0;
        vram_.assign(1024 * 512, 0);
        gl_test::Window win;
        win.hidden = false;
        const std::string why = gl_.open("halcyne frame generation test", vram_.data(), 1, win);
        ASSERT_TRUE(why.empty()) << why << ": the frame generation tests need a display and a GL context";
        ASSERT_TRUE(resize(320, 240));
        gl_present_test_reset_shots();
        s_fgt_now = kFgtStart;
        gl_rth_fg_set_clock_for_tests(fgt_clock);
        s_fg_on = 1;
        s_fg_force = 1;
        s_fg_refresh_hz = 144.0;
        s_fg_guest_hz = 59.94;
        gl_renderer_set_present_thread(0, 3);
        testing::internal::CaptureStdout();
        started_ = gl_renderer_render_thread_start(1) == 1;
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(started_);
        t_ = gl_backend_get();
    }
    void TearDown() override {
        if (started_) gl_renderer_render_thread_stop();
        s_fg_on = 0;
        s_fg_force = 0;
        s_fg_reproject = 0;
        s_fg_refresh_hz = 0.0;
        gl_rth_fg_set_clock_for_tests(nullptr);
        gl_rth_fg_held_fail_for_tests(0);
        gl_rth_fg_free_surfaces();
        gl_rth_fg_reset();
        gl_.close(vram_.data());
        unsetenv("XDG_DATA_HOME");
        if (!data_.empty()) fs::remove_all(data_);
    }

    // The drawable size without a swap of this thread (the render thread holds the context).
    static bool resize(int w, int h) {
        SDL_SetWindowSize(g_sdl_window, w, h);
        for (int i = 0; i < 400; ++i) {
            SDL_PumpEvents();
            int dw = 0, dh = 0;
            SDL_GL_GetDrawableSize(g_sdl_window, &dw, &dh);
            if (dw == w && dh == h) return true;
            SDL_Delay(5);
        }
        return false;
    }
    // One vblank showing buffer (0, y), after drawing it in `colour` when given.
    void vblank(int y, int colour = -1) {
        if (colour >= 0) t_->fill_rect(0, y, 320, 240, static_cast<u16>(colour));
        gl_renderer_present_vram(0, y, 320, 240, 0, 0);
        gl_renderer_render_thread_frame_boundary();
    }
    // A guest frame at 30 Hz: drawn, then shown for two vblanks.
    void guest_frame(int y, int colour) {
        vblank(y, colour);
        vblank(y);
    }
    // Buffers become known at their first present: the third frame's list is the first closed.
    void lead_in() {
        guest_frame(0, 0x001F);
        guest_frame(256, 0x03E0);
        guest_frame(0, 0x001F);
    }
    GlRthFgView view() {
        rt_drain();
        return gl_rth_fg_test_view();
    }
    // Lets the clock reach t and waits until the render thread's tick made `generated` frames
    // and `real` held ones (a bound against a hang, not a measurement).
    bool reach(u64 t, u64 generated, u64 real) {
        s_fgt_now = t;
        for (int i = 0; i < 20000; ++i) {
            if (s_fg_generated.load() >= generated && s_fg_real.load() >= real) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::vector<u16> vram_;
    fs::path data_;
    gl_test::Context gl_;
    bool started_ = false;
    const GpuBackend* t_ = nullptr;
};

TEST_F(GlFrameGen, FourFramesAtThePanelsPhasesThenTheHeldRealFrame) {
    const u64 gen0 = s_fg_generated.load(), real0 = s_fg_real.load();
    lead_in();
    GlRthFgView v = view();
    EXPECT_EQ(v.pending, 0) << "one closed list is not a pair yet";
    const u64 swaps0 = s_swaps_total.load();
    guest_frame(256, 0x7C00);  // the flip to B with A's list older: a run of four
    rt_drain();
    // While the run goes on only the counters are read: the render thread's tick owns the rest.
    ASSERT_EQ(s_fg_generated.load(), gen0 + 1) << "a run started; its first frame is due at once";
    EXPECT_EQ(s_fg_real.load(), real0) << "the real frame is held back";
    for (int k = 2; k <= 4; ++k) ASSERT_TRUE(reach(kFgtStart + (k - 1) * kFgtStep, gen0 + k, real0)) << k;
    EXPECT_EQ(s_fg_real.load(), real0) << "the held frame waits for the end of the run";
    ASSERT_TRUE(reach(kFgtStart + 4 * kFgtStep, gen0 + 4, real0 + 1));
    v = view();
    EXPECT_EQ(v.pending, 0);
    EXPECT_EQ(v.flip_vb, 2);
    EXPECT_EQ(v.last_n, 4);
    EXPECT_EQ(v.held, 0);
    EXPECT_EQ(v.generated, gen0 + 4);
    EXPECT_EQ(v.real, real0 + 1);
    ASSERT_EQ(v.nphases, 4u);
    const double want[4] = {0.21, 0.42, 0.62, 0.83};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(v.phases[i], want[i], 0.01) << "frame " << i + 1;
    EXPECT_EQ(v.flushed, 0u);
    // Four generated swaps and the held frame's: the flip's own present and its repeat swapped
    // nothing.
    EXPECT_EQ(s_swaps_total.load() - swaps0, 5u);
    // The next flips, 5 panel steps apart: four frames each, then the real frame once.
    for (u64 f = 1; f <= 2; ++f) {
        const u64 t = kFgtStart + 5 * f * kFgtStep;
        s_fgt_now = t;
        guest_frame(f % 2 ? 0 : 256, static_cast<int>(0x0210 * f));
        rt_drain();
        ASSERT_EQ(s_fg_generated.load(), gen0 + 4 * f + 1) << "flip " << f;
        for (u64 k = 2; k <= 4; ++k) ASSERT_TRUE(reach(t + (k - 1) * kFgtStep, gen0 + 4 * f + k, real0 + f));
        EXPECT_EQ(s_fg_real.load(), real0 + f) << "flip " << f << ": its real frame is still held";
        ASSERT_TRUE(reach(t + 4 * kFgtStep, gen0 + 4 * f + 4, real0 + f + 1));
    }
    v = view();
    EXPECT_EQ(v.generated, gen0 + 12);
    EXPECT_EQ(v.real, real0 + 3);
    ASSERT_EQ(v.nphases, 12u);
    for (u32 i = 4; i < 12; ++i) EXPECT_NEAR(v.phases[i], want[i % 4], 0.01) << "frame " << i + 1;
    EXPECT_EQ(v.flushed, 0u);
    EXPECT_EQ(s_swaps_total.load() - swaps0, 15u);
}

// On the vblank clock each present moves time on by one guest vblank: at a 60 Hz panel a flip
// shows its in-between frame at once and the held real frame at the next vblank, with nothing
// waited for and no clock of the test's.
TEST_F(GlFrameGen, OnTheVblankClockAFlipShowsItsFrameAndTheNextVblankTheRealOne) {
    gl_rth_fg_set_clock_for_tests(nullptr);
    setenv("PSX_FRAME_GEN_CLOCK", "vblank", 1);
    setenv("PSX_FRAME_GEN_FORCE", "1", 1);
    gl_renderer_set_frame_generation(1);
    unsetenv("PSX_FRAME_GEN_CLOCK");
    unsetenv("PSX_FRAME_GEN_FORCE");
    gl_renderer_render_thread_frame_boundary();  // the context goes back to the render thread
    s_fg_refresh_hz = 60.0;
    const u64 gen0 = s_fg_generated.load(), real0 = s_fg_real.load();
    lead_in();
    rt_drain();
    const u64 swaps0 = s_swaps_total.load();
    for (u64 f = 1; f <= 3; ++f) {
        const int y = f % 2 ? 256 : 0;
        vblank(y, static_cast<int>(0x0210 * f));
        rt_drain();
        EXPECT_EQ(s_fg_generated.load() - gen0, f) << "flip " << f << ": its frame at once";
        EXPECT_EQ(s_fg_real.load() - real0, f - 1) << "flip " << f << ": the real frame held";
        vblank(y);
        rt_drain();
        EXPECT_EQ(s_fg_generated.load() - gen0, f) << "flip " << f;
        EXPECT_EQ(s_fg_real.load() - real0, f) << "flip " << f << ": the real frame at the next vblank";
    }
    const GlRthFgView v = view();
    ASSERT_EQ(v.nphases, 3u);
    for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(v.phases[i], 0.5, 0.01) << "frame " << i + 1;
    EXPECT_EQ(v.flushed, 0u) << "no run cut short by the next flip";
    EXPECT_EQ(s_swaps_total.load() - swaps0, 6u);
    char json[4096];
    ASSERT_GT(gl_renderer_frame_gen_json(json, sizeof json), 0);
    EXPECT_NE(std::string(json).find(",\"vblank_clock\":1"), std::string::npos) << "the clock says it runs";
}

TEST_F(GlFrameGen, TheSameBufferEveryVblankNeverStartsARun) {
    const u64 gen0 = s_fg_generated.load();
    for (int i = 0; i < 6; ++i) vblank(0, 0x001F + i);
    const GlRthFgView v = view();
    EXPECT_EQ(v.pending, 0);
    EXPECT_EQ(v.flips, 1u);
    EXPECT_EQ(v.dups, 5u);
    EXPECT_EQ(s_fg_generated.load(), gen0);
}

TEST_F(GlFrameGen, AListRecordedAcrossAGiveAwayIsNotPlannedFrom) {
    lead_in();
    gl_renderer_render_thread_sync("test");  // the context is taken back: the history is stale
    gl_renderer_render_thread_frame_boundary();
    guest_frame(256, 0x7C00);
    const GlRthFgView v = view();
    EXPECT_EQ(v.pending, 0);
    EXPECT_STREQ(v.noplan, "older list invalid");
}

// The guest's cadence is noted at every frame boundary on the frame generator's clock, also
// while the context is held: a held boundary that comes four guest periods late is late.
TEST_F(GlFrameGen, TheCadenceIsNotedWhileTheContextIsHeld) {
    const u64 period = static_cast<u64>(1e9 / 59.94);
    u64 t = s_fgt_now.load();
    const auto boundary = [&](u64 periods) {
        t += periods * period;
        s_fgt_now = t;
        gl_renderer_render_thread_frame_boundary();
    };
    for (int i = 0; i < 3; ++i) boundary(1);
    s_fg_late = 0;
    gpu_write_gp1(0x08000010u);  // a 24-bit display: the render thread may not run
    boundary(1);
    ASSERT_TRUE(rt_held()) << "taken back as ineligible";
    EXPECT_EQ(s_fg_late.load(), 0) << "on time";
    boundary(1);
    EXPECT_EQ(s_fg_late.load(), 0) << "on time while held";
    boundary(4);
    EXPECT_EQ(s_fg_late.load(), 1) << "four periods late while held";
    s_fg_late = 0;
    gpu_write_gp1(0x08000000u);
    boundary(1);
    EXPECT_FALSE(rt_held()) << "given back at the first boundary after the display is 15-bit again";
    EXPECT_EQ(s_fg_late.load(), 0);
}

// A burst screenshot's file name carries the frame generator's flip count.
TEST_F(GlFrameGen, ABurstNamesItsFrameWithTheFlipCount) {
    setenv("PSX_PRESENT_SHOT_BURST", "1", 1);
    psx_env_reset_for_tests();
    gl_present_test_reset_shots();
    lead_in();
    const u64 flips = view().flips;
    ASSERT_GT(flips, 0u);
    const u32 seq = present_shot_seq();
    ASSERT_TRUE(present_shot_request("flip"));
    vblank(0, 0x001F);  // the buffer on view again, redrawn: shown, no flip
    rt_drain();
    EXPECT_EQ(present_shot_seq(), seq + 1);
    EXPECT_EQ(present_shot_ok(), 1);
    EXPECT_TRUE(fs::exists(psx_screenshot_folder() / ("flip_00_r_f" + std::to_string(flips) + ".png")))
        << "flip count " << flips;
    unsetenv("PSX_PRESENT_SHOT_BURST");
    psx_env_reset_for_tests();
    gl_present_test_reset_shots();
}

// The window as the held real frame leaves it, read on the render thread before its swap.
std::vector<u8> s_real_seen;
int s_real_seen_w = 0, s_real_seen_h = 0;
void real_seen(int w, int h) {
    s_real_seen.assign(static_cast<size_t>(w) * h * 3, 0);
    p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, s_real_seen.data());
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    s_real_seen_w = w;
    s_real_seen_h = h;
}

TEST_F(GlFrameGen, AWindowResizedDuringARunShowsTheHeldFrameCentredOnBlack) {
    const u64 gen0 = s_fg_generated.load(), real0 = s_fg_real.load();
    lead_in();
    guest_frame(256, 0x7C00);  // blue: bits 10-14
    rt_drain();
    ASSERT_EQ(s_fg_generated.load(), gen0 + 1) << "a run started";
    for (int k = 2; k <= 4; ++k) ASSERT_TRUE(reach(kFgtStart + (k - 1) * kFgtStep, gen0 + k, real0)) << k;
    ASSERT_TRUE(resize(400, 300));
    s_real_seen.clear();
    gl_rth_fg_on_real_shown_for_tests(real_seen);
    const bool shown = reach(kFgtStart + 4 * kFgtStep, gen0 + 4, real0 + 1);
    rt_drain();
    gl_rth_fg_on_real_shown_for_tests(nullptr);
    ASSERT_TRUE(shown);
    ASSERT_EQ(s_real_seen_w, 400);
    ASSERT_EQ(s_real_seen_h, 300);
    ASSERT_EQ(s_real_seen.size(), 400u * 300u * 3u);
    // Rows from the bottom, as GL reads them.
    const auto at = [&](int x, int y) { return &s_real_seen[3 * (static_cast<size_t>(299 - y) * 400 + x)]; };
    for (const auto& p : {std::pair{5, 5}, std::pair{395, 150}, std::pair{200, 295}, std::pair{20, 150}})
        EXPECT_EQ(at(p.first, p.second)[0] + at(p.first, p.second)[1] + at(p.first, p.second)[2], 0)
            << "black outside the held frame at " << p.first << "," << p.second;
    const u8* c = at(200, 150);
    EXPECT_GT(c[2], 200) << "the held frame in the middle";
    EXPECT_LT(c[0] + c[1], 40);
}

// A burst is of frames as composed: the real frame a run holds back is shot when it is kept,
// ahead of the in-between frames shown before it, and not again when it is shown.
TEST_F(GlFrameGen, ABurstShootsTheHeldRealFrameWhenItIsComposed) {
    setenv("PSX_PRESENT_SHOT_BURST", "4", 1);
    psx_env_reset_for_tests();
    gl_present_test_reset_shots();
    const u64 gen0 = s_fg_generated.load(), real0 = s_fg_real.load();
    lead_in();
    const u32 seq = present_shot_seq();
    ASSERT_TRUE(present_shot_request("run"));
    guest_frame(256, 0x7C00);  // the flip that starts a run of four
    rt_drain();
    for (int k = 2; k <= 4; ++k) ASSERT_TRUE(reach(kFgtStart + (k - 1) * kFgtStep, gen0 + k, real0)) << k;
    rt_drain();
    EXPECT_EQ(present_shot_seq(), seq + 1) << "four frames: the held one and three in-between ones";
    EXPECT_EQ(present_shot_ok(), 1);
    const u64 flips = view().flips;
    const std::string f = "_f" + std::to_string(flips) + ".png";
    for (const std::string& name : {"run_00_r" + f, "run_01_g" + f, "run_02_g" + f, "run_03_g" + f})
        EXPECT_TRUE(fs::exists(psx_screenshot_folder() / name)) << name;
    ASSERT_TRUE(reach(kFgtStart + 4 * kFgtStep, gen0 + 4, real0 + 1));
    unsetenv("PSX_PRESENT_SHOT_BURST");
    psx_env_reset_for_tests();
    gl_present_test_reset_shots();
}

TEST_F(GlFrameGen, ReprojectionRunsFillTheSourceSlotsInTurn) {
    s_fg_reproject = 1;
    const u64 gen0 = s_fg_generated.load(), real0 = s_fg_real.load();
    lead_in();
    guest_frame(256, 0x7C00);
    rt_drain();
    ASSERT_EQ(s_fg_generated.load(), gen0 + 1) << "a run started";
    for (int k = 2; k <= 4; ++k) ASSERT_TRUE(reach(kFgtStart + (k - 1) * kFgtStep, gen0 + k, real0)) << k;
    ASSERT_TRUE(reach(kFgtStart + 4 * kFgtStep, gen0 + 4, real0 + 1));
    GlRthFgView v = view();
    EXPECT_EQ(v.rp_newest, 0);
    const int first = v.rp_li[0];
    EXPECT_GE(first, 0);
    EXPECT_EQ(v.rp_li[1], -1);
    guest_frame(0, 0x001F);  // the next flip starts the next run: the other slot
    // Far past the interval the run ends at once with its held frame.
    ASSERT_TRUE(reach(kFgtStart + 14 * kFgtStep, 0, real0 + 2));
    v = view();
    s_fg_reproject = 0;
    EXPECT_EQ(v.rp_newest, 1);
    EXPECT_EQ(v.rp_li[0], first);
    EXPECT_NE(v.rp_li[1], first);
    EXPECT_GE(v.rp_li[1], 0);
}

// A source slot holds the frame of the list it names only until that list is opened again for
// another frame: after a run, two flips that cannot be planned from (their display height
// changed) reopen the run's newer list, and the slot no longer names it.
TEST_F(GlFrameGen, ASourceSlotForgetsAListOpenedAgain) {
    s_fg_reproject = 1;
    const u64 gen0 = s_fg_generated.load(), real0 = s_fg_real.load();
    lead_in();
    guest_frame(256, 0x7C00);
    rt_drain();
    ASSERT_EQ(s_fg_generated.load(), gen0 + 1) << "a run started";
    GlRthFgView v = view();
    const int first = v.rp_li[0];
    ASSERT_GE(first, 0);
    const auto short_frame = [&](int y, int h) {
        t_->fill_rect(0, y, 320, h, 0x03E0);
        for (int i = 0; i < 2; ++i) {
            gl_renderer_present_vram(0, y, 320, h, 0, 0);
            gl_renderer_render_thread_frame_boundary();
        }
    };
    short_frame(0, 200);
    v = view();
    EXPECT_STREQ(v.noplan, "display size changed 320x240@0,256 -> 320x200@0,0");
    short_frame(256, 240);
    v = view();
    EXPECT_EQ(v.pending, 0);
    EXPECT_EQ(s_fg_real.load(), real0 + 1) << "the run's held frame at the first of them";
    s_fg_reproject = 0;
    EXPECT_EQ(v.rp_li[0], -1) << "list " << first << " holds another frame now";
    EXPECT_EQ(v.rp_li[1], -1);
}

TEST_F(GlFrameGen, WideFramesAreDrawnFromTheWideCopies) {
    t_->wide_configure(428, 54);
    const auto wide_frame = [&](int base, int colour) {
        for (int v = 0; v < 2; ++v) {
            if (v == 0) {
                t_->wide_set_target(base);
                t_->fill_rect(base, 0, 320, 240, static_cast<u16>(colour));
                t_->wide_clear(base, 0, 240, static_cast<u16>(colour));
            }
            EXPECT_EQ(gl_renderer_present_wide_fbo(base, 0, 240, 0), 1);
            gl_renderer_render_thread_frame_boundary();
        }
    };
    const u64 gen0 = s_fg_generated.load(), real0 = s_fg_real.load();
    wide_frame(0, 0x001F);
    wide_frame(512, 0x03E0);
    wide_frame(0, 0x001F);
    rt_drain();
    const u64 swaps0 = s_swaps_total.load();
    wide_frame(512, 0x7C00);
    rt_drain();
    ASSERT_EQ(s_fg_generated.load(), gen0 + 1) << "a wide run started with its first frame drawn";
    for (int k = 2; k <= 4; ++k) ASSERT_TRUE(reach(kFgtStart + (k - 1) * kFgtStep, gen0 + k, real0)) << k;
    ASSERT_TRUE(reach(kFgtStart + 4 * kFgtStep, gen0 + 4, real0 + 1));
    EXPECT_EQ(s_swaps_total.load() - swaps0, 5u);
    t_->wide_disable_target();
}

TEST_F(GlFrameGen, AnIncompleteHeldSurfaceFallsBackToAPlainSwap) {
    gl_rth_fg_held_fail_for_tests(1);
    const u64 gen0 = s_fg_generated.load();
    lead_in();
    const u64 swaps0 = s_swaps_total.load();
    testing::internal::CaptureStdout();
    guest_frame(256, 0x7C00);
    const GlRthFgView v = view();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(v.pending, 0) << "no run without a held frame";
    EXPECT_EQ(v.held, 0);
    EXPECT_GE(s_swaps_total.load(), swaps0 + 1) << "the flip swapped as usual";
    EXPECT_EQ(s_fg_generated.load(), gen0);
    EXPECT_NE(log.find("halcyne: frame generation: the held-frame surface is incomplete"), std::string::npos) << log;
}

TEST_F(GlFrameGen, TurningItOffTakesTheContextBackAndFreesEverySurface) {
    s_fg_reproject = 1;
    const u64 gen0 = s_fg_generated.load(), real0 = s_fg_real.load();
    lead_in();
    guest_frame(256, 0x7C00);
    rt_drain();
    ASSERT_EQ(s_fg_generated.load(), gen0 + 1) << "a run started";
    for (int k = 2; k <= 4; ++k) ASSERT_TRUE(reach(kFgtStart + (k - 1) * kFgtStep, gen0 + k, real0)) << k;
    ASSERT_TRUE(reach(kFgtStart + 4 * kFgtStep, gen0 + 4, real0 + 1));
    GlRthFgView v = view();
    EXPECT_EQ(v.surfaces, 3) << "the copy, the held frame and one source slot";
    gl_renderer_set_frame_generation(0);
    EXPECT_EQ(s_fg_on, 0);
    rt_acquire_event ev[16];
    const int n = rt_acquire_events(ev, 16);
    ASSERT_GT(n, 0);
    EXPECT_STREQ(ev[0].reason, "frame_generation") << "the newest take-back";
    v = gl_rth_fg_test_view();
    EXPECT_EQ(v.surfaces, 0);
    EXPECT_EQ(v.rp_li[0], -1);
    EXPECT_EQ(v.rp_newest, -1);
    EXPECT_EQ(v.flips, 0u) << "the lists start again";
}

// With frame tracing on the present's own GPU timing stands aside for the render thread's, so
// the in-between frames are still timed: their costs reach the estimator.
class GlFrameGenTraced : public GlFrameGen {
protected:
    void SetUp() override {
        psx_env_set("PSX_FRAME_TRACE", "1");
        GlFrameGen::SetUp();
    }
    void TearDown() override {
        GlFrameGen::TearDown();
        psx_env_remove("PSX_FRAME_TRACE");
    }
};

TEST_F(GlFrameGenTraced, TheInBetweenFramesAreTimed) {
    ASSERT_EQ(s_pf_on, 1) << "frame tracing turns the present's GPU timing on";
    u64 measured0 = 0, measured = 0;
    gl_renderer_frame_gen_costs(nullptr, &measured0, nullptr);
    const u64 gen0 = s_fg_generated.load(), real0 = s_fg_real.load();
    lead_in();
    for (u64 f = 0; f < 4; ++f) {
        const u64 t = kFgtStart + 5 * f * kFgtStep;
        s_fgt_now = t;
        guest_frame(f % 2 ? 0 : 256, static_cast<int>(0x0210 * (f + 1)));
        rt_drain();
        for (u64 k = 2; k <= 4; ++k) ASSERT_TRUE(reach(t + (k - 1) * kFgtStep, gen0 + 4 * f + k, real0 + f));
        ASSERT_TRUE(reach(t + 4 * kFgtStep, gen0 + 4 * f + 4, real0 + f + 1)) << "flip " << f;
    }
    gl_renderer_frame_gen_costs(nullptr, &measured, nullptr);
    EXPECT_GT(measured, measured0) << "the generated frames' timer queries were read at the next flips";
}

// The replay at phase 0.5 (a 59.94 Hz panel: one in-between frame per 30 Hz flip). Each guest
// frame fills its buffer, uploads a green block the replay cannot redraw, draws two static
// shaded triangles and a red overlay triangle at its own x; the last flip moves the overlay.
class GlFrameGenReplay : public GlFrameGen {
protected:
    void SetUp() override {
        GlFrameGen::SetUp();
        if (HasFatalFailure()) return;
        s_fg_refresh_hz = 59.94;
        gl_rth_fg_keep_for_tests(1);
    }
    void TearDown() override {
        gl_rth_fg_keep_for_tests(0);
        GlFrameGen::TearDown();
    }
    void frame(int y, int overlay_x) {
        t_->set_draw_area(0, y, 319, y + 239);
        t_->set_draw_offset(0, y);
        t_->fill_rect(0, y, 320, 240, kBg);
        std::vector<u16> block(16 * 16, kGreen);
        t_->vram_transfer_in(200, y + 150, 16, 16, block.data());
        t_->draw_gouraud_triangle(20, y + 100, 0x7FFF, 90, y + 110, 0x03FF, 40, y + 180, 0x7C1F);
        t_->draw_gouraud_triangle(240, y + 20, 0x3DEF, 300, y + 30, 0x001F, 260, y + 90, 0x03E0);
        t_->draw_flat_triangle(overlay_x, y + 50, overlay_x + 20, y + 50, overlay_x, y + 70, kRed);
        vblank(y);
        vblank(y);
    }
    // The in-between frame after a run over frames with the overlay at 100, then at `moved_to`.
    bool run(int moved_to) {
        const u64 gen0 = s_fg_generated.load();
        frame(0, 100);
        frame(256, 100);
        frame(0, 100);
        frame(256, moved_to);
        rt_drain();
        if (!reach(kFgtStart + 2 * kFgtStep, gen0 + 1, 0)) return false;
        rt_drain();
        tris_ = gl_rth_fg_kept_for_tests(&before_, &after_, &w_, &h_);
        return before_ && after_ && w_ == 320 && h_ == 240;
    }
    u32 at(const u32* img, int x, int y) const { return img[static_cast<size_t>(y) * w_ + x]; }
    static bool red(u32 p) { return (p & 0xFF) > 200 && ((p >> 8) & 0xFF) < 40 && ((p >> 16) & 0xFF) < 40; }

    static constexpr u16 kBg = 0x4000, kRed = 0x001F, kGreen = 0x03E0;
    const u32* before_ = nullptr;
    const u32* after_ = nullptr;
    int w_ = 0, h_ = 0, tris_ = 0;
};

TEST_F(GlFrameGenReplay, AStaticSceneIsRedrawnPixelIdentical) {
    ASSERT_TRUE(run(100));
    EXPECT_EQ(tris_, 3) << "every triangle of the list redrawn";
    int differ = 0;
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) differ += at(before_, x, y) != at(after_, x, y) ? 1 : 0;
    EXPECT_EQ(differ, 0) << "the redraw of a static scene is the real frame";
    EXPECT_TRUE(red(at(after_, 104, 60)));
}

TEST_F(GlFrameGenReplay, TheFrameClearingFillKeepsTheCopiedBackground) {
    ASSERT_TRUE(run(100));
    const u32 p = at(after_, 207, 157);
    EXPECT_GT((p >> 8) & 0xFF, 200u) << "the uploaded block survives: the opening fill was not repeated";
    EXPECT_LT(p & 0xFF, 40u);
}

TEST_F(GlFrameGenReplay, AnOverlayMovedTwentyPixelsSitsHalfway) {
    ASSERT_TRUE(run(120));
    EXPECT_FALSE(red(at(before_, 114, 60))) << "neither real frame has the overlay there";
    EXPECT_TRUE(red(at(after_, 114, 60))) << "drawn at 110, halfway from 100 to 120";
}

TEST_F(GlFrameGenReplay, AnOverlayMovedThirtyPixelsStaysWhereTheSourceHasIt) {
    ASSERT_TRUE(run(130));
    EXPECT_FALSE(red(at(after_, 119, 60))) << "not drawn halfway at 115";
    EXPECT_TRUE(red(at(after_, 104, 60)) || red(at(after_, 134, 60))) << "at one real frame's place";
}


// Objects-only replay over a reprojected frame: every vertex comes with its GTE source (a still
// camera at projection distance 100 looking at scenery 1000 away), and one small textured
// object moves 20 pixels right at the last flip. The in-between frame at phase 0.5 redraws only
// that object, halfway; the scenery comes from the warp, not from a redraw.
class GlFrameGenObjects : public GlFrameGenReplay {
protected:
    static constexpr int kZ = 1000, kH0 = 100;
    // A source triangle for the next draw: screen points relative to the buffer at y, ids from id.
    void source(const int (&x)[3], const int (&y)[3], int top, u32 id, int dx_view = 0, int left = 0) {
        u32 ids[3];
        i32 view[9], h[3];
        int sx[3], sy[3];
        for (int k = 0; k < 3; ++k) {
            ids[k] = id + static_cast<u32>(k);
            view[3 * k] = (x[k] - 160) * kZ / kH0 + dx_view;
            view[3 * k + 1] = (y[k] - 120) * kZ / kH0;
            view[3 * k + 2] = kZ;
            h[k] = kH0;
            sx[k] = x[k] + left, sy[k] = y[k] + top;
        }
        gl_renderer_fg_source(ids, view, h, sx, sy);
    }
    void scene(int top, int object_x) {
        t_->set_draw_area(0, top, 319, top + 239);
        t_->set_draw_offset(0, top);
        t_->fill_rect(0, top, 320, 240, kBg);
        // Scenery: a grid of shaded cells, each grid point one source vertex.
        for (int gy = 0; gy < 6; ++gy)
            for (int gx = 0; gx < 8; ++gx) {
                const int x0 = 40 * gx, y0 = 40 * gy, x1 = x0 + 40, y1 = y0 + 40;
                const u32 id = 1 + 6 * static_cast<u32>(gy * 8 + gx);
                const u16 c0 = static_cast<u16>(0x0421 * ((gx + gy) % 8 + 4)), c1 = static_cast<u16>(0x0842 + gx);
                source({x0, x1, x0}, {y0, y0, y1}, top, id);
                t_->draw_gouraud_triangle(x0, top + y0, c0, x1, top + y0, c1, x0, top + y1, c1);
                source({x1, x1, x0}, {y0, y1, y1}, top, id + 3);
                t_->draw_gouraud_triangle(x1, top + y0, c1, x1, top + y1, c0, x0, top + y1, c1);
            }
        // The object: a red textured triangle, its points moving in view space with it.
        const int ox = object_x;
        source({ox, ox + 20, ox}, {50, 50, 70}, top, 5000, 0);
        t_->draw_textured_triangle(ox, top + 50, 0, 0, ox + 20, top + 50, 15, 0, ox, top + 70, 0, 15, 0, 0,
                                   kPage);
        vblank(top);
        vblank(top);
    }
    static constexpr int kPage = 12 | 2 << 7;  // x 768, 15-bit texels
};

TEST_F(GlFrameGenObjects, OnlyTheMovingObjectIsRedrawnAtItsInterpolatedPlace) {
    s_fg_reproject = 1;
    std::vector<u16> red_texels(16 * 16, kRed);
    t_->vram_transfer_in(768, 0, 16, 16, red_texels.data());
    const u64 gen0 = s_fg_generated.load(), rp0 = s_rp_frames;
    scene(0, 100);
    scene(256, 100);
    scene(0, 100);
    scene(256, 120);
    rt_drain();
    ASSERT_TRUE(reach(kFgtStart + 2 * kFgtStep, gen0 + 1, 0));
    rt_drain();
    tris_ = gl_rth_fg_kept_for_tests(&before_, &after_, &w_, &h_);
    ASSERT_TRUE(before_ && after_ && w_ == 320 && h_ == 240);
    EXPECT_GT(s_rp_frames, rp0) << "the in-between frame was reprojected";
    EXPECT_EQ(tris_, 1) << "only the object redrawn, none of the 96 scenery triangles";
    EXPECT_FALSE(red(at(before_, 114, 60))) << "the reprojected image has no object at 110";
    EXPECT_TRUE(red(at(after_, 114, 60))) << "drawn halfway from 100 to 120";
    EXPECT_EQ(at(before_, 60, 200), at(after_, 60, 200)) << "the scenery as the warp left it";
}

// The same over a wide frame (a wide surface of 428 columns, the display at offset 54; buffers at
// x 0 and 512): the scenery spans the margins too (green on the left, blue on the right) and its
// centre turns yellow in the last frame. The in-between frame is the wide copy warped whole, with
// the object redrawn into it halfway; the window shows that copy, its centre not covered by the
// high-resolution copy's (which the warp never drew).
class GlFrameGenWideObjects : public GlFrameGenObjects {
protected:
    static constexpr int kWW = 428, kWo = 54;
    static constexpr u16 kGray = 0x2108, kYellow = 0x03FF, kBlue = 0x7C00;
    void wide_scene(int base, int object_x, u16 centre) {
        t_->wide_set_target(base);
        t_->set_draw_area(base, 0, base + 319, 239);
        t_->set_draw_offset(base, 0);
        t_->fill_rect(base, 0, 320, 240, kBg);
        t_->wide_clear(base, 0, 240, kBg);
        for (int gy = 0; gy < 6; ++gy)
            for (int gx = 0; gx < 11; ++gx) {
                const int x0 = 40 * gx - kWo, y0 = 40 * gy, x1 = x0 + 40, y1 = y0 + 40;
                const u32 id = 1 + 6 * static_cast<u32>(gy * 11 + gx);
                const u16 c = x1 <= 0 ? kGreen : x0 >= 320 ? kBlue : centre;
                source({x0, x1, x0}, {y0, y0, y1}, 0, id, 0, base);
                t_->draw_flat_triangle(base + x0, y0, base + x1, y0, base + x0, y1, c);
                source({x1, x1, x0}, {y0, y1, y1}, 0, id + 3, 0, base);
                t_->draw_flat_triangle(base + x1, y0, base + x1, y1, base + x0, y1, c);
            }
        const int ox = object_x;
        source({ox, ox + 20, ox}, {50, 50, 70}, 0, 5000, 0, base);
        t_->draw_textured_triangle(base + ox, 50, 0, 0, base + ox + 20, 50, 15, 0, base + ox, 70, 0, 15, 0, 0,
                                   kWidePage);
        for (int v = 0; v < 2; ++v) {
            EXPECT_EQ(gl_renderer_present_wide_fbo(base, 0, 240, 0), 1);
            gl_renderer_render_thread_frame_boundary();
        }
    }
    // A 15-bit colour's hue at an RGB pixel: each channel within 12 of its 8-bit value.
    static bool is(const u8* p, u16 c) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(p[i] - ((c >> (5 * i)) & 31) * 255 / 31) > 12) return false;
        return true;
    }
    static bool is(u32 p, u16 c) {
        const u8 b[3] = {static_cast<u8>(p), static_cast<u8>(p >> 8), static_cast<u8>(p >> 16)};
        return is(b, c);
    }
    static constexpr int kWidePage = 12 | 1 << 4 | 2 << 7;  // x 768, y 256, 15-bit texels
};

TEST_F(GlFrameGenWideObjects, AWideFrameIsWarpedWholeAndShownAsWarped) {
    s_fg_reproject = 1;
    t_->wide_configure(kWW, kWo);
    std::vector<u16> red_texels(16 * 16, kRed);
    t_->vram_transfer_in(768, 256, 16, 16, red_texels.data());
    setenv("PSX_PRESENT_SHOT_GENERATED", "1", 1);
    gl_present_test_reset_shots();
    const u64 rp0 = s_rp_frames;
    wide_scene(0, 100, kGray);
    wide_scene(512, 100, kGray);
    wide_scene(0, 100, kGray);
    rt_drain();
    const u64 gen1 = s_fg_generated.load();
    ASSERT_TRUE(present_shot_request("wide_between.png"));
    wide_scene(512, 120, kYellow);
    rt_drain();
    ASSERT_TRUE(reach(kFgtStart + 2 * kFgtStep, gen1 + 1, 0));
    rt_drain();
    unsetenv("PSX_PRESENT_SHOT_GENERATED");
    t_->wide_disable_target();
    EXPECT_GT(s_rp_frames, rp0) << "the wide in-between frames were reprojected";
    tris_ = gl_rth_fg_kept_for_tests(&before_, &after_, &w_, &h_);
    ASSERT_TRUE(before_ && after_);
    ASSERT_EQ(w_, kWW) << "the kept rows are the wide copy's";
    ASSERT_EQ(h_, 240);
    EXPECT_EQ(tris_, 1) << "only the object redrawn";
    EXPECT_FALSE(red(at(before_, kWo + 114, 60))) << "the warped image has no object at 110";
    EXPECT_TRUE(red(at(after_, kWo + 114, 60))) << "drawn halfway from 100 to 120, at the wide offset";
    for (const u32* img : {before_, after_}) {
        EXPECT_TRUE(is(at(img, 20, 200), kGreen)) << "the left margin";
        EXPECT_TRUE(is(at(img, 214, 200), kYellow)) << "the centre, of the newer frame";
        EXPECT_TRUE(is(at(img, 414, 200), kBlue)) << "the right margin";
    }
    // The window (320 x 240, the whole 428 columns at 4:3) of the in-between frame.
    const fs::path shot = psx_screenshot_folder() / "wide_between.png";
    std::ifstream f(shot, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(png.empty()) << shot;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                              static_cast<int>(png.size()), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    const auto shown = [&](int wide_x, int y) { return px + 3 * (static_cast<size_t>(y) * w + wide_x * w / kWW); };
    EXPECT_TRUE(is(shown(20, 200), kGreen)) << "the left margin";
    EXPECT_TRUE(is(shown(214, 200), kYellow)) << "the centre, as warped";
    EXPECT_TRUE(is(shown(414, 200), kBlue)) << "the right margin";
    const u8* o = shown(kWo + 114, 60);
    EXPECT_TRUE(o[0] > 200 && o[1] < 40 && o[2] < 40) << "the object halfway";
    stbi_image_free(px);
}

}  // namespace
