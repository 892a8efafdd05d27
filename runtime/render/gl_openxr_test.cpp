// The headset on the OpenGL back end: the mod OpenXR entries over the real loader and the OpenXR
// test runtime, read back from the swapchain images the runtime was handed. Eye copies in each
// swapchain format, the last pair submitted again while fresh, the refusals, posed surfaces, the
// flat picture on the head-locked quad and the desktop mirror switch.
#include <SDL.h>
#include <gtest/gtest.h>

#include <GL/glcorearb.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "psx_mod_plugin.h"
#include "runtime/bus/cycles.h"
#include "runtime/common/env.h"
#include "runtime/enhance/frame_trace.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/xr/psx_openxr.h"
#include "runtime/xr/test/xr_test_runtime.h"

namespace {

constexpr int k_eye_w = 64, k_eye_h = 48;  // the test runtime's recommended image
constexpr i64 k_srgb = 0x8C43, k_rgba8 = 0x8058;

u64 s_now_ms = 100000;
u64 fake_now() { return s_now_ms; }

struct Rgba {
    u8 r, g, b, a;
};

// A host overlay that covers the whole window in blue.
void paint_window_blue(int w, int h, void*) {
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glDisable(GL_SCISSOR_TEST);
    p_glViewport(0, 0, w, h);
    p_glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    p_glClear(GL_COLOR_BUFFER_BIT);
}

class GlOpenXr : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("XR_RUNTIME_JSON", HALCYNE_XR_TEST_RUNTIME_JSON, 1); }
    void SetUp() override {
        vram_.assign(1024 * 512, 0);
        // The session binds GLX: the window must be an X11 one.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        // A display that is slow to take one more client under load is asked again a few times.
        std::string why;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (attempt) SDL_Delay(200);
            why = gl_.open("halcyne GL OpenXR test", vram_.data(), 1);
            if (why.empty()) break;
            gl_.close(vram_.data());
        }
        if (!why.empty()) SKIP_OR_FAIL_UNDER_CI(why);
        psx_openxr_set_clock_for_tests(fake_now);
        psx_openxr_enable(0);
        xrstub_reset();
        gl_present_test_set_pair(nullptr, 0);
        gl_renderer_set_post_gamma(1.0f);
    }
    void TearDown() override {
        psx_mod_openxr_native_surface(0, 0, 0);
        psx_openxr_enable(0);
        psx_openxr_set_clock_for_tests(nullptr);
        xrstub_reset();
        gl_present_test_set_pair(nullptr, 0);
        for (unsigned f : fbos_) p_glDeleteFramebuffers(1, &f);
        fbos_.clear();
        for (unsigned t : textures_) p_glDeleteTextures(1, &t);
        textures_.clear();
        gl_.close(vram_.data());
    }

    // VR on over the mod entry and one empty frame, so the runtime focuses and locates views.
    testing::AssertionResult running(const std::vector<i64>& formats = {k_srgb, k_rgba8}) {
        xrstub_set_formats(formats.data(), static_cast<int>(formats.size()));
        if (!psx_mod_openxr_enable(1)) return testing::AssertionFailure() << "enable refused";
        for (int i = 0; i < 3; ++i) {
            if (psx_openxr_begin(k_eye_w, k_eye_h, 1000.0)) {
                psx_openxr_end(0, nullptr);
                return testing::AssertionSuccess();
            }
        }
        PsxOpenXrStats s{};
        psx_openxr_stats(&s);
        return testing::AssertionFailure() << "no located frame: stage " << s.stage << ", " << xrstub_log();
    }

    // An eye texture of the pair's size: `top` in the picture's upper half (texture rows
    // 0..h/2-1, the VRAM order), `bottom` below.
    unsigned eye_texture(Rgba top, Rgba bottom) {
        std::vector<u8> px(static_cast<size_t>(k_eye_w) * k_eye_h * 4);
        for (int y = 0; y < k_eye_h; ++y)
            for (int x = 0; x < k_eye_w; ++x) {
                const Rgba c = y < k_eye_h / 2 ? top : bottom;
                u8* p = &px[(static_cast<size_t>(y) * k_eye_w + x) * 4];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
                p[3] = c.a;
            }
        unsigned t = 0;
        p_glGenTextures(1, &t);
        p_glBindTexture(GL_TEXTURE_2D, t);
        p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, k_eye_w, k_eye_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        p_glBindTexture(GL_TEXTURE_2D, 0);
        textures_.push_back(t);
        return t;
    }
    // The eye's framebuffer on its texture, as the pair staging makes them.
    unsigned eye_fbo(unsigned texture) {
        unsigned f = 0;
        p_glGenFramebuffers(1, &f);
        p_glBindFramebuffer(GL_FRAMEBUFFER, f);
        p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        fbos_.push_back(f);
        return f;
    }
    // Publishes a pair under `id` captured at `cycle`.
    void publish(u64 id, u64 cycle, Rgba left_top, Rgba left_bottom, Rgba right) {
        GlStereoPair p{};
        const unsigned l = eye_texture(left_top, left_bottom), r = eye_texture(right, right);
        p.eye[0] = GlStereoEye{l, k_eye_w, k_eye_h, 0, 0, k_eye_w, k_eye_h, cycle, eye_fbo(l), {}};
        p.eye[1] = GlStereoEye{r, k_eye_w, k_eye_h, 0, 0, k_eye_w, k_eye_h, cycle, eye_fbo(r), {}};
        p.staged = 3;
        p.pair_id = id;
        p.guest_cycle = cycle;
        gl_present_test_set_pair(&p, 1);
    }
    // The eye's last submitted image, row 0 the bottom one (GL order).
    static std::vector<u8> image(int eye) {
        std::vector<u8> px(static_cast<size_t>(k_eye_w) * k_eye_h * 4);
        if (!xrstub_read_image(eye, px.data(), static_cast<int>(px.size()))) px.clear();
        return px;
    }
    static Rgba at(const std::vector<u8>& px, int x, int y) {
        const u8* p = &px[(static_cast<size_t>(y) * k_eye_w + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    }
    static PsxOpenXrStats stats() {
        PsxOpenXrStats s{};
        psx_openxr_stats(&s);
        return s;
    }

    std::vector<u16> vram_;
    std::vector<unsigned> textures_, fbos_;
    gl_test::Context gl_;
};

// The eye image goes into the swapchain upright in every format: an sRGB swapchain takes it as
// stored (by blit at gamma 1, without building the colour program), a gamma other than 1 is
// applied by the shader, a linear swapchain gets decoded values.
TEST_F(GlOpenXr, EyeCopiesPerSwapchainFormatAndGamma) {
    struct Case {
        const char* name;
        i64 format;
        float gamma;
        int want;  // the copy of 128
        bool program;
    };
    const Case cases[] = {
        {"sRGB, gamma 1: blit", k_srgb, 1.0f, 128, false},
        {"sRGB, gamma 1.2: shader", k_srgb, 1.2f, 144, true},  // (128/255)^(1/1.2) = 0.563
        {"linear: decoded", k_rgba8, 1.0f, 55, true},           // 0.502 -> 0.216
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh back end, so the colour program is built only when a copy needs it.
        gl_renderer_shutdown();
        testing::internal::CaptureStdout();
        const bool up = gl_renderer_init_context(g_sdl_window);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(up);
        gl_renderer_set_post_gamma(c.gamma);
        ASSERT_TRUE(running({c.format}));
        ASSERT_EQ(stats().swapchain_format, c.format);
        publish(1, psx_get_cycle_count(), {128, 128, 128, 255}, {0, 0, 0, 255}, {0, 255, 0, 255});
        ASSERT_EQ(psx_mod_openxr_begin(k_eye_w, k_eye_h, 1000.0), 1);
        publish(2, psx_get_cycle_count(), {128, 128, 128, 255}, {0, 0, 0, 255}, {0, 255, 0, 255});
        ASSERT_EQ(psx_mod_openxr_end(1), 1) << stats().stage;
        EXPECT_EQ(stats().submitted_pair_id, 2u);
        EXPECT_EQ(stats().submitted_layer, 1u);
        const std::vector<u8> left = image(0), right = image(1);
        ASSERT_FALSE(left.empty());
        ASSERT_FALSE(right.empty());
        // The picture's top half is the image's upper rows.
        const Rgba top = at(left, 32, k_eye_h - 6), bottom = at(left, 32, 5);
        EXPECT_NEAR(top.r, c.want, 2);
        EXPECT_NEAR(top.g, c.want, 2);
        EXPECT_EQ(bottom.r, 0);
        EXPECT_EQ(at(right, 10, 10).g, 255);
        EXPECT_EQ(at(right, 10, 10).r, 0);
        GlOpenXrTestState st{};
        gl_openxr_test_state(&st);
        EXPECT_EQ(st.color_program != 0, c.program);
        psx_openxr_enable(0);
        gl_renderer_set_post_gamma(1.0f);
    }
}

// With no new pair the last one is shown again while it is at most 24 vblanks old (the frame
// trace marks it stale); an older or missing pair ends the frame empty.
TEST_F(GlOpenXr, EndWithoutANewPairResubmitsTheLastWhileFresh) {
    ASSERT_TRUE(running());
    psx_frame_trace_set_enabled(1);
    const u64 now = psx_get_cycle_count();
    publish(7, now, {255, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255});
    ASSERT_EQ(psx_mod_openxr_begin(k_eye_w, k_eye_h, 1000.0), 1);
    GlOpenXrTestState st{};
    gl_openxr_test_state(&st);
    EXPECT_EQ(st.begin_pair, 7u);
    const u64 committed = psx_frame_trace_committed();
    ASSERT_EQ(psx_mod_openxr_end(1), 1);
    EXPECT_EQ(stats().submitted_pair_id, 7u);
    EXPECT_EQ(stats().submitted_layer, 1u);
    EXPECT_EQ(at(image(0), 5, 5).r, 255);
    ASSERT_EQ(psx_frame_trace_committed(), committed + 1);
    frame_trace_record rec{};
    ASSERT_EQ(psx_frame_trace_read(&rec, 1), 1);
    EXPECT_EQ(rec.flags & (k_ft_stale | k_ft_xr_repeat), k_ft_stale | k_ft_xr_repeat);
    // A shed pair (end (0)) still shows the last one.
    ASSERT_EQ(psx_mod_openxr_begin(k_eye_w, k_eye_h, 1000.0), 1);
    EXPECT_EQ(psx_mod_openxr_end(0), 1);
    psx_frame_trace_set_enabled(0);

    // Not yet reached by the guest's clock: not fresh.
    publish(8, now + 1000000000ull, {255, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255});
    const u64 empty = stats().empty_submissions;
    ASSERT_EQ(psx_mod_openxr_begin(k_eye_w, k_eye_h, 1000.0), 1);
    EXPECT_EQ(psx_mod_openxr_end(1), 0);
    EXPECT_EQ(stats().empty_submissions, empty + 1);
    // No pair at all.
    gl_present_test_set_pair(nullptr, 0);
    ASSERT_EQ(psx_mod_openxr_begin(k_eye_w, k_eye_h, 1000.0), 1);
    EXPECT_EQ(psx_mod_openxr_end(1), 0);
    EXPECT_EQ(stats().empty_submissions, empty + 2);
}

TEST_F(GlOpenXr, RefusalsTouchNothing) {
    ASSERT_TRUE(running());
    const std::string log = xrstub_log();
    EXPECT_EQ(psx_mod_openxr_begin(1025, 240, 1000.0), 0);
    EXPECT_EQ(psx_mod_openxr_begin(320, 513, 1000.0), 0);
    EXPECT_EQ(psx_mod_openxr_begin(0, 240, 1000.0), 0);
    EXPECT_EQ(xrstub_log(), log);  // no OpenXR call

    struct Native {
        double distance, width, units;
        int want;
    };
    const Native natives[] = {
        {0.2, 1.0, 1000.0, 0},   {20.5, 1.0, 1000.0, 0}, {1.0, 10.5, 1000.0, 0}, {1.0, 0.0, 1000.0, 0},
        {1.0, 1.0, 0.5, 0},      {1.0, 1.0, 70000.0, 0}, {NAN, 1.0, 1000.0, 0},  {1.0, 1.0, INFINITY, 0},
        {0.25, 10.0, 1.0, 1},    {0.0, NAN, 1.0, 0},     {0.0, 0.0, 0.0, 1},
    };
    for (const Native& n : natives) {
        SCOPED_TRACE(testing::Message() << n.distance << " m, " << n.width << " m, " << n.units);
        EXPECT_EQ(psx_mod_openxr_native_surface(n.distance, n.width, n.units), n.want);
    }
    GlOpenXrTestState st{};
    gl_openxr_test_state(&st);
    EXPECT_EQ(st.native_enabled, 0);  // the last one turned it off

    // The native surface on: stereo frames are refused; while a frame is open the native
    // surface and VR switch are refused.
    ASSERT_EQ(psx_mod_openxr_native_surface(1.5, 1.2, 1000.0), 1);
    EXPECT_EQ(psx_mod_openxr_begin(k_eye_w, k_eye_h, 1000.0), 0);
    ASSERT_EQ(psx_mod_openxr_native_surface(0, 0, 0), 1);
    ASSERT_EQ(psx_mod_openxr_begin(k_eye_w, k_eye_h, 1000.0), 1);
    EXPECT_EQ(psx_mod_openxr_native_surface(1.5, 1.2, 1000.0), 0);
    EXPECT_EQ(psx_mod_openxr_enable(0), 0);
    EXPECT_EQ(psx_mod_openxr_end(1), 0);  // no pair
    EXPECT_EQ(stats().frame_open, 0u);
}

// A panel a metre ahead is drawn into the eye image; one 1 cm from the eye is skipped whole.
TEST_F(GlOpenXr, PosedSurfacesDrawIntoTheEyeImage) {
    const float identity[4] = {0, 0, 0, 1};
    const float left_pos[3] = {-0.03f, 0, 0}, right_pos[3] = {0.03f, 0, 0};
    xrstub_set_view(0, identity, left_pos);
    xrstub_set_view(1, identity, right_pos);
    for (int eye = 0; eye < 2; ++eye) xrstub_set_fov(eye, -0.8f, 0.8f, 0.7f, -0.7f);
    ASSERT_TRUE(running());
    std::vector<u8> white(16 * 16 * 4, 255);
    struct Case {
        const char* name;
        float z;
        int billboard;
        bool drawn;
    };
    const Case cases[] = {{"1 m ahead", -1.0f, 0, true},
                          {"1 m ahead, billboard", -1.0f, 1, true},
                          {"1 cm from the eye", -0.01f, 0, false}};
    u64 id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(id, psx_get_cycle_count(), {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255});
        ASSERT_EQ(psx_mod_openxr_begin(k_eye_w, k_eye_h, 1000.0), 1);
        PsxOpenXrSurface s{};
        s.size = sizeof s;
        s.slot = 0;
        s.width = s.height = 16;
        s.billboard = static_cast<u32>(c.billboard);
        s.position_m[0] = -0.03f;
        s.position_m[2] = c.z;
        s.orientation_xyzw[3] = 1.0f;
        s.width_m = s.height_m = 0.5f;
        s.pixels = white.data();
        ASSERT_EQ(psx_mod_openxr_surface(&s), 1);
        publish(++id, psx_get_cycle_count(), {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255});
        ASSERT_EQ(psx_mod_openxr_end(1), 1) << stats().stage;
        const std::vector<u8> left = image(0);
        ASSERT_FALSE(left.empty());
        EXPECT_EQ(at(left, k_eye_w / 2, k_eye_h / 2).r, c.drawn ? 255 : 0);
        EXPECT_EQ(at(left, 1, 1).r, 0);  // the panel covers only the middle
        ++id;
    }
}

// The copies and the surface draw leave the caller's GL state as they found it.
TEST_F(GlOpenXr, CopiesPutEveryPieceOfGlStateBack) {
    gl_renderer_set_post_gamma(1.2f);  // the colour pass, not the blit
    const float identity[4] = {0, 0, 0, 1}, centre[3] = {0, 0, 0};
    for (int eye = 0; eye < 2; ++eye) {
        xrstub_set_view(eye, identity, centre);
        xrstub_set_fov(eye, -0.8f, 0.8f, 0.7f, -0.7f);
    }
    ASSERT_TRUE(running({k_rgba8}));
    publish(1, psx_get_cycle_count(), {128, 128, 128, 255}, {0, 0, 0, 255}, {0, 255, 0, 255});
    ASSERT_EQ(psx_mod_openxr_begin(k_eye_w, k_eye_h, 1000.0), 1);
    std::vector<u8> white(8 * 8 * 4, 255);
    PsxOpenXrSurface panel{};
    panel.size = sizeof panel;
    panel.width = panel.height = 8;
    panel.position_m[2] = -1.0f;
    panel.orientation_xyzw[3] = 1.0f;
    panel.width_m = panel.height_m = 0.5f;
    panel.pixels = white.data();
    ASSERT_EQ(psx_mod_openxr_surface(&panel), 1);
    publish(2, psx_get_cycle_count(), {128, 128, 128, 255}, {0, 0, 0, 255}, {0, 255, 0, 255});

    // A caller's state unlike every value the copies set.
    GLuint tex = 0, vao = 0, buf = 0;
    p_glGenTextures(1, &tex);
    p_glGenVertexArrays(1, &vao);
    p_glGenBuffers(1, &buf);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, tex);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    p_glActiveTexture(GL_TEXTURE3);
    p_glBindVertexArray(vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, buf);
    p_glUseProgram(s_present_prog);
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    p_glViewport(3, 4, 50, 60);
    p_glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    p_glEnable(GL_BLEND);
    p_glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_DST_ALPHA, GL_SRC_COLOR);
    p_glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
    p_glEnable(GL_SCISSOR_TEST);
    p_glEnable(GL_CULL_FACE);
    p_glEnable(GL_FRAMEBUFFER_SRGB);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    p_glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    const GLenum queries[] = {GL_CURRENT_PROGRAM,       GL_VERTEX_ARRAY_BINDING,  GL_ARRAY_BUFFER_BINDING,
                              GL_ACTIVE_TEXTURE,        GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING,
                              GL_BLEND_SRC_RGB,         GL_BLEND_DST_RGB,         GL_BLEND_SRC_ALPHA,
                              GL_BLEND_DST_ALPHA,       GL_BLEND_EQUATION_RGB,    GL_BLEND_EQUATION_ALPHA,
                              GL_UNPACK_ALIGNMENT,      GL_UNPACK_ROW_LENGTH,     GL_BLEND,
                              GL_SCISSOR_TEST,          GL_CULL_FACE,             GL_DEPTH_TEST,
                              GL_STENCIL_TEST,          GL_FRAMEBUFFER_SRGB,      GL_PIXEL_UNPACK_BUFFER_BINDING};
    auto snapshot = [&] {
        std::vector<GLint> v;
        for (GLenum q : queries) {
            GLint x = 0;
            p_glGetIntegerv(q, &x);
            v.push_back(x);
        }
        GLint vp[4] = {}, mask[4] = {};
        p_glGetIntegerv(GL_VIEWPORT, vp);
        p_glGetIntegerv(GL_COLOR_WRITEMASK, mask);
        v.insert(v.end(), vp, vp + 4);
        v.insert(v.end(), mask, mask + 4);
        p_glActiveTexture(GL_TEXTURE0);
        GLint bound = 0;
        p_glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        v.push_back(bound);
        p_glActiveTexture(GL_TEXTURE3);
        return v;
    };
    const std::vector<GLint> before = snapshot();
    ASSERT_EQ(psx_mod_openxr_end(1), 1) << stats().stage;
    EXPECT_EQ(stats().submitted_surfaces, 1u);
    EXPECT_EQ(snapshot(), before);
    const std::vector<u8> left = image(0);
    EXPECT_NEAR(at(left, 2, k_eye_h - 3).r, 71, 2) << "gamma 1.2, then decoded";  // 0.563 -> 0.277
    EXPECT_EQ(at(left, k_eye_w / 2, k_eye_h / 2).r, 255) << "the panel";

    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glDeleteTextures(1, &tex);
    p_glBindVertexArray(0);
    p_glDeleteVertexArrays(1, &vao);
    p_glDeleteBuffers(1, &buf);
    p_glUseProgram(0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glDisable(GL_BLEND);
    p_glDisable(GL_SCISSOR_TEST);
    p_glDisable(GL_CULL_FACE);
    p_glDisable(GL_FRAMEBUFFER_SRGB);
    p_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    p_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// The flat picture goes to the headset at the swap: the window's presented rectangle on the quad.
TEST_F(GlOpenXr, TheFlatPictureAppearsOnTheQuad) {
    for (const i64 format : {k_srgb, k_rgba8}) {
        SCOPED_TRACE(format == k_srgb ? "sRGB" : "linear");
        ASSERT_TRUE(running({format}));
        ASSERT_EQ(psx_mod_openxr_native_surface(1.5, 1.2, 1000.0), 1);
        int W = 0, H = 0;
        SDL_GL_GetDrawableSize(g_sdl_window, &W, &H);
        ASSERT_GT(W, 8);
        // The picture: green, its upper half red, as the presenter would draw it into the window.
        const auto draw_picture = [W, H] {
            p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
            p_glDisable(GL_SCISSOR_TEST);
            p_glViewport(0, 0, W, H);
            p_glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
            p_glClear(GL_COLOR_BUFFER_BIT);
            p_glEnable(GL_SCISSOR_TEST);
            p_glScissor(0, H / 2, W, H - H / 2);
            p_glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
            p_glClear(GL_COLOR_BUFFER_BIT);
            p_glDisable(GL_SCISSOR_TEST);
        };
        draw_picture();
        const u64 quads = stats().quad_submitted;
        xr_native_surface_note_present(0, 0, W, H);
        gl_swap_with_osd();
        const PsxOpenXrStats s = stats();
        EXPECT_EQ(s.quad_submitted, quads + 1) << s.stage;
        EXPECT_EQ(s.submitted_layer, 2u);
        EXPECT_NEAR(s.quad_distance_m, 1.5, 1e-9);
        EXPECT_NEAR(s.quad_width_m, 1.2, 1e-9);
        EXPECT_NEAR(s.quad_height_m, 1.2 * H / W, 1e-9);
        const std::vector<u8> img = image(0);
        ASSERT_FALSE(img.empty());
        EXPECT_EQ(at(img, 32, k_eye_h - 4).r, 255);
        EXPECT_EQ(at(img, 32, 3).g, 255);
        EXPECT_EQ(at(img, 32, 3).r, 0);
        // The headset takes the picture before the overlays are composed over it: a host
        // overlay painting the whole window blue is not in the copy.
        psx_host_overlay_set_draw_cb(paint_window_blue, nullptr);
        draw_picture();
        xr_native_surface_note_present(0, 0, W, H);
        gl_swap_with_osd();
        psx_host_overlay_set_draw_cb(nullptr, nullptr);
        EXPECT_EQ(stats().quad_submitted, quads + 2);
        const std::vector<u8> over = image(0);
        ASSERT_FALSE(over.empty());
        EXPECT_EQ(at(over, 32, k_eye_h - 4).r, 255) << "the picture, not the overlay";
        EXPECT_EQ(at(over, 32, k_eye_h - 4).b, 0);
        EXPECT_EQ(at(over, 32, 3).g, 255);
        // Only a presented picture goes: the next swap without one sends nothing.
        GlOpenXrTestState st{};
        gl_openxr_test_state(&st);
        EXPECT_EQ(st.native_pending, 0);
        gl_swap_with_osd();
        EXPECT_EQ(stats().quad_submitted, quads + 2);
        // A rectangle outside the window is not sent, and its hand-off is over all the same.
        xr_native_surface_note_present(W - 4, 0, 8, H);
        gl_swap_with_osd();
        EXPECT_EQ(stats().quad_submitted, quads + 2);
        gl_openxr_test_state(&st);
        EXPECT_EQ(st.native_pending, 0);
        // The picture presents arm the hand-off (VRAM, wide, CPU image, blank); a blended
        // in-between frame and a stereo pair do not.
        for (int path = 0; path <= 5; ++path) {
            pres_record(path, 0, 0, 320, 240, 0, 0, W, H);
            gl_openxr_test_state(&st);
            EXPECT_EQ(st.native_pending, path <= 3 ? 1 : 0) << "path " << path;
            gl_swap_with_osd();
        }
        ASSERT_EQ(psx_mod_openxr_native_surface(0, 0, 0), 1);
        psx_openxr_enable(0);
    }
}

TEST_F(GlOpenXr, DesktopMirrorSwitch) {
    struct Case {
        const char* value;  // null: unset
        int mode;
    };
    const Case cases[] = {{"0", 0}, {"right", 3}, {nullptr, 1}, {"x", 1}, {"sbs", 2}, {"", 1}};
    ASSERT_TRUE(running());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("PSX_VR_DESKTOP_MIRROR", c.value, 1);
        else
            unsetenv("PSX_VR_DESKTOP_MIRROR");
        psx_env_reset_for_tests();
        gl_present_test_reset_mirror();
        EXPECT_EQ(xr_mirror_active(), c.mode ? 1 : 0);
        EXPECT_EQ(s_xr_mirror, c.mode);
    }
    // Without a running session nothing mirrors.
    psx_openxr_enable(0);
    unsetenv("PSX_VR_DESKTOP_MIRROR");
    psx_env_reset_for_tests();
    gl_present_test_reset_mirror();
    EXPECT_EQ(xr_mirror_active(), 0);
}

}  // namespace
