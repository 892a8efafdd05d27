// In-between pass generations on a real context (llvmpipe under Xvfb) with a fake wait clock:
// the present of a slot from a generation's images, expiry, the reservation cap, the OpenXR
// reset, and planned passes through the transaction shown in order after the guest's flip.
#include <SDL.h>
#include <gtest/gtest.h>

#include <GL/glcorearb.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/common/env.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/frame_interpolation.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/enhance/render_pass_frame.h"
#include "runtime/enhance/render_passes.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/frame_pacer.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/render/test/render_scenes.h"
#include "runtime/xr/openxr.h"

namespace gl_pass_gen_test {

namespace rs = render_scenes;

u64 s_fake_t = 1000000;
u64 fake_now(void*) { return s_fake_t++; }
void fake_sleep(void*, u64 tick) { s_fake_t = std::max(s_fake_t, tick); }
const PsxHostClock k_fake_clock{fake_now, fake_sleep, 1000000, nullptr};

// Paints the display area (320 x 240 at the origin) one grey level on the high-resolution surface.
void paint(int level) {
    gl_flush_batches(kSiteDiag);
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    p_glEnable(GL_SCISSOR_TEST);
    p_glScissor(0, 0, 320 * s_hr_scale, 240 * s_hr_scale);
    const float v = static_cast<float>(level) / 255.0f;
    p_glClearColor(v, v, v, 1.0f);
    p_glClear(GL_COLOR_BUFFER_BIT);
    p_glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Fills a generation texture with one grey level.
void fill_texture(GLuint tex, int level) {
    GLuint fbo = 0;
    p_glGenFramebuffers(1, &fbo);
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    p_glDisable(GL_SCISSOR_TEST);
    const float v = static_cast<float>(level) / 255.0f;
    p_glClearColor(v, v, v, 1.0f);
    p_glClear(GL_COLOR_BUFFER_BIT);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glDeleteFramebuffers(1, &fbo);
}

// The pass level of a phase: rises with it, well apart from the real frames' levels.
int pass_level(u32 alpha) { return 64 + static_cast<int>(alpha * 128u / 65536u); }

class GlPassGen : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("PSX_GL_PRESENT_PROBE", "1", 1);
        vram_ = rs::start_image();
        if (auto why = gl_.open("halcyne GL pass generation test", vram_.data(), 1); !why.empty())
            SKIP_OR_FAIL_UNDER_CI(why);
        gl_renderer_test_reread_env_switches();
        gl_renderer_test_interp_clock(&k_fake_clock);
        gl_renderer_flush_cpu_uploads();
        render_pass_set_renderer(nullptr);
        render_pass_reset_session();
        gl_renderer_pass_gen_test_reset();
    }
    void TearDown() override {
        render_pass_set_renderer(nullptr);
        psx_openxr_test_set_session_active(0);
        if (gl_.context) {
            testing::internal::CaptureStdout();
            gl_renderer_set_interpolation(0, 60.0, 0.0, 60.0, 0);
            gl_renderer_set_interpolation_source(0);
            testing::internal::GetCapturedStdout();
            gl_renderer_pass_gen_test_reset();
        }
        gl_renderer_test_interp_clock(nullptr);
        gl_.close(vram_.data());
        unsetenv("PSX_GL_PRESENT_PROBE");
        psx_env_reset_for_tests();
    }
    void enable(double guest, int blend) {
        testing::internal::CaptureStdout();
        gl_renderer_set_interpolation(1, 120.0, 0.0, guest, blend);
        gl_renderer_set_interpolation_source(1);
        testing::internal::GetCapturedStdout();
    }
    // One guest frame of one grey level presented; the red channel at the window's centre of
    // each present it made.
    std::vector<int> frame(int level) {
        paint(level);
        for (u64& d : s_present_dirty) d = ~0ull;
        const u64 first = gl_renderer_pres_total();
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        return presents_since(first);
    }
    std::vector<int> presents_since(u64 first) {
        std::vector<int> out;
        for (u64 s = first; s < gl_renderer_pres_total(); ++s) {
            GlPresEntry e{};
            if (gl_renderer_pres_get(s, &e)) out.push_back(e.window_rgb[0]);
        }
        return out;
    }
    // A complete current generation of four images at the quarter phases, levels 0, 80, 160, 240.
    void make_generation(double start, double length) {
        const int slot = 0;
        ASSERT_EQ(pass_gen_reserve(slot, 4, s_interp_w, s_interp_h), 1);
        PassGeneration& g = s_pgen[slot];
        g = PassGeneration{};
        g.valid = g.complete = 1;
        g.serial = 1;
        g.capture_w = s_interp_w;
        g.capture_h = s_interp_h;
        g.rect[2] = 320;
        g.rect[3] = 240;
        g.source_path = s_interp_source_path;
        g.plan_period = 1;
        g.image_count = 4;
        const u32 alphas[4] = {0, 16384, 32768, 49152};
        for (u32 i = 0; i < 4; ++i) {
            g.alphas[i] = alphas[i];
            fill_texture(pass_gen_texture(slot, i), static_cast<int>(i) * 80);
        }
        g.interval_start = start;
        g.interval_length = length;
        s_pgen_cur = slot;
    }
    GlPassDiag diag() {
        GlPassDiag d{};
        gl_renderer_pass_diag(&d);
        return d;
    }
    gl_test::Context gl_;
    std::vector<u16> vram_;
};

TEST_F(GlPassGen, ASlotShowsTheImagesAroundItsPhaseUntilTheGenerationExpires) {
    enable(60.0, 0);
    frame(0);
    frame(10);
    ASSERT_GT(s_interp_w, 0);
    make_generation(1000.0, 10000.0);
    u64 first = gl_renderer_pres_total();
    ASSERT_EQ(pass_gen_present(1000 + 5000), 1);      // phase 0.5: image 2 alone
    ASSERT_EQ(pass_gen_present(1000 + 6250), 1);      // phase 0.625: half way from image 2 to 3
    const std::vector<int> shown = presents_since(first);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], 160);
    EXPECT_NEAR(shown[1], 200, 1);
    GlPassDiag d = diag();
    EXPECT_EQ(d.pass_presents, 2u);
    EXPECT_EQ(d.blended_presents, 1u);
    EXPECT_EQ(d.frame_images, 4u);
    EXPECT_EQ(d.late_presents, 0u);

    // Hold mode shows the image below the phase alone.
    gl_renderer_set_interpolation_blend(2);
    first = gl_renderer_pres_total();
    ASSERT_EQ(pass_gen_present(1000 + 6250), 1);
    EXPECT_EQ(presents_since(first), std::vector<int>{160});
    ASSERT_EQ(pass_gen_present(1000 + 11000), 1);  // past the interval: late, the last image
    EXPECT_EQ(diag().late_presents, 1u);
    gl_renderer_set_interpolation_blend(0);

    // Past four intervals the generation expires; the service loop then finds nothing to show.
    EXPECT_EQ(pass_gen_present(1000 + 40100), 0);
    d = diag();
    EXPECT_EQ(d.expired, 1u);
    EXPECT_EQ(s_pgen[0].valid, 0);
    first = gl_renderer_pres_total();
    FrameInterpolationSchedule* sched = interp_schedule();
    sched->next_due = static_cast<double>(s_fake_t);
    gl_renderer_pass_service_presents();
    EXPECT_EQ(gl_renderer_pres_total(), first);
    EXPECT_EQ(diag().early_presents, 0u);
}

TEST_F(GlPassGen, ReservationIsCappedBeforeAnythingIsMade) {
    const char* resource = nullptr;
    const u64 allocs = s_pass_image_allocs;
    u64 bytes_before = 0;
    const u32 textures = gl_renderer_pass_image_textures(&bytes_before);
    EXPECT_EQ(pass_gen_reserve(1, 11, 1920, 1080, &resource), 0);
    EXPECT_STREQ(resource, "generation_slot_cap");
    EXPECT_EQ(s_pass_image_allocs, allocs);
    u64 bytes = 0;
    EXPECT_EQ(gl_renderer_pass_image_textures(&bytes), textures);
    EXPECT_EQ(bytes, bytes_before);
    // Small images: all 17 fit, an 18th never does.
    EXPECT_EQ(pass_gen_reserve(1, 17, 64, 32), 1);
    EXPECT_EQ(pass_gen_reserve(1, 18, 64, 32, &resource), 0);
    EXPECT_STREQ(resource, "generation_slot_cap");
    EXPECT_EQ(gl_renderer_pass_image_textures(&bytes), textures + 17);
    EXPECT_EQ(bytes, bytes_before + 17ull * 64 * 32 * 4);
    // The same request again makes nothing new; a new size replaces the slot's images.
    const u64 made = s_pass_image_allocs;
    EXPECT_EQ(pass_gen_reserve(1, 5, 64, 32), 1);
    EXPECT_EQ(s_pass_image_allocs, made);
    EXPECT_EQ(pass_gen_reserve(1, 2, 32, 32), 1);
    EXPECT_EQ(gl_renderer_pass_image_textures(&bytes), textures + 2);
}

// Every begin names in its diagnostics the interpolation size a generation image must have and
// the source path, whichever kind of pass it is and whether or not it opens.
TEST_F(GlPassGen, TheBeginDiagnosticsNameTheInterpolationSizeAndPath) {
    enable(60.0, 0);
    frame(0);
    frame(10);
    ASSERT_EQ(s_interp_w, 320);  // each pass below is larger than the display it holds
    struct Case {
        const char* what;
        int (*begin)();
    } cases[] = {
        {"an in-between pass", [] { return gl_renderer_pass_begin(0, 0, 512, 256, 1, 1, 0); }},
        {"a refused in-between pass", [] { return gl_renderer_pass_begin(600, 0, 512, 256, 1, 1, 0); }},
        {"a local pair", [] { return gl_renderer_local_pair_begin(0, 0, 512, 256, 0); }},
    };
    for (const Case& c : cases) {
        const int opened = c.begin();
        RenderPassGlAbort d{};
        gl_renderer_pass_begin_diag(&d);
        EXPECT_EQ(d.requested_w, s_interp_w) << c.what;
        EXPECT_EQ(d.requested_h, s_interp_h) << c.what;
        EXPECT_EQ(d.source_path, 0) << c.what;
        EXPECT_EQ(d.wide, 0) << c.what << ": no wide target";
        if (opened) gl_pass_restore(0);
        ASSERT_EQ(s_pass_active, 0) << c.what;
    }
}

TEST_F(GlPassGen, AnOpenXrSessionStartResetsInterpolationAndRefusesThatPresent) {
    enable(60.0, 0);
    frame(0);
    frame(10);
    make_generation(1000.0, 10000.0);
    psx_openxr_test_set_session_active(1);
    EXPECT_EQ(pass_gen_present(1000 + 5000), 0);
    EXPECT_EQ(s_interp_valid, 0);
    EXPECT_EQ(s_pgen[0].valid, 0);
    EXPECT_EQ(diag().pass_presents, 0u);
}

TEST_F(GlPassGen, PromotedGenerationsAreDumpedWithoutFollowingLinks) {
    enable(60.0, 0);
    frame(0);
    frame(10);
    const std::string dir = ::testing::TempDir() + "pass_dump_" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // A link where the second image would go: it is not written through.
    const std::string outside = dir + "/outside.png";
    std::filesystem::create_symlink(outside, dir + "/g000_01_a16384.png");
    gl_renderer_pass_dump_arm(dir.c_str(), 1);
    make_generation(0.0, 10000.0);
    s_pgen[0].complete = 0;
    s_pgen[0].flip_shown = 1;  // image 0 stays as made
    s_pgen_promote = 0;
    testing::internal::CaptureStderr();
    pass_gen_promote(1000.0, 11000.0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("could not write"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(outside));
    struct stat st {};
    ASSERT_EQ(stat((dir + "/g000_00_a00000.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(std::filesystem::exists(dir + "/g000_03_a49152.png"));
    EXPECT_EQ(diag().promotions, 1u);
    EXPECT_EQ(s_pgen[0].interval_start, 1000.0);
    EXPECT_EQ(s_pgen[0].interval_length, 10000.0);
    // One dump was armed: the next promotion writes nothing; a folder too long disarms.
    s_pgen[0].complete = 0;
    s_pgen_promote = 0;
    pass_gen_promote(1000.0, 11000.0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/g001_00_a00000.png"));
    gl_renderer_pass_dump_arm(std::string(401, 'x').c_str(), 1);
    s_pgen[0].complete = 0;
    s_pgen_promote = 0;
    pass_gen_promote(1000.0, 11000.0);
    std::filesystem::remove_all(dir);
}

// Each transaction's cost noted as half a millisecond: the planner keeps the passes whatever the
// host's real time, which a loaded machine would stretch past the frame's budget.
int half_ms_cost(u64) { return gl_renderer_pass_note_cost(SDL_GetPerformanceFrequency() / 2000); }

TEST_F(GlPassGen, PlannedPassesAreShownInOrderAfterTheFlip) {
    enable(30.0, 2);  // hold: in-between frames come from the passes
    static RenderPassRenderer fixed_cost = render_pass_gl_renderer();
    fixed_cost.note_cost = half_ms_cost;
    render_pass_set_renderer(&fixed_cost);
    CPUState cpu{};
    const RenderPassFrameRequest request{20, 1, 0, 0, 0, 320, 240};
    const auto draw = [](CPUState*, void*, u32 alpha) {
        paint(pass_level(alpha));
        return 1;
    };
    frame(10);
    ASSERT_EQ(transaction_status(0), 0u);
    std::vector<int> shown;
    u32 last = 0;
    for (int i = 0; i < 40 && last < 3; ++i) {
        last = psx_mod_render_pass_frame(&cpu, &request, draw, nullptr);
        shown = frame(10);
    }
    ASSERT_EQ(last, 3u) << "three passes of a 30 Hz guest on a 120 Hz panel";
    // The interval after the flip: its slots fall at the quarter phases, each showing the pass
    // drawn at its phase; the last slot holds the last pass until the next real frame.
    EXPECT_EQ(shown, (std::vector<int>{pass_level(16384), pass_level(32768), pass_level(49152), pass_level(49152)}));
    const GlPassDiag d = diag();
    EXPECT_GE(d.promotions, 1u);
    EXPECT_GE(d.pass_presents, 4u);
    EXPECT_EQ(d.frame_images, 4u);
    EXPECT_GT(d.cost_us, 0u);
    GlPassPlanDiag p{};
    gl_renderer_pass_plan_diag(&p);
    EXPECT_EQ(p.wanted, 3u);
    EXPECT_EQ(p.planned, 3u);
    RenderPassStats st{};
    render_pass_get_stats(&st);
    EXPECT_GE(st.passes, 3u);
    EXPECT_EQ(st.aborted, 0u);
    // The passes put the surface back: the real frame is what the guest drew.
    EXPECT_EQ(frame(10).front(), 10);
}

}  // namespace gl_pass_gen_test
