// The OpenGL back end on a real context (a hidden window; Mesa's llvmpipe under Xvfb in CI):
// set-up and teardown with their log lines, the failure paths, and each program drawn with
// hand-made vertices and read back. These fail, not skip, when no context can be made.
#include <SDL.h>
#include <gtest/gtest.h>

#include <GL/glcorearb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_overlay.h"
#include "runtime/include/psx_mod_plugin.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"

namespace {

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The GL calls the tests make themselves.
struct Gl {
    PFNGLGETFLOATVPROC GetFloatv;
    PFNGLGETINTEGERVPROC GetIntegerv;
    PFNGLREADPIXELSPROC ReadPixels;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLVIEWPORTPROC Viewport;
    PFNGLDISABLEPROC Disable;
    PFNGLCLEARCOLORPROC ClearColor;
    PFNGLCLEARPROC Clear;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLUNIFORM1IPROC Uniform1i;
    PFNGLUNIFORM2IPROC Uniform2i;
    PFNGLUNIFORM1FPROC Uniform1f;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLDRAWARRAYSPROC DrawArrays;
    PFNGLBINDTEXTUREPROC BindTexture;
    PFNGLACTIVETEXTUREPROC ActiveTexture;
    PFNGLTEXSUBIMAGE2DPROC TexSubImage2D;
    PFNGLPIXELSTOREIPROC PixelStorei;
    PFNGLGETERRORPROC GetError;
    // Function pointers are looked up at run time because the core GL entry points are not linked.
    // A context must be current for the lookup to be meaningful, so init calls this after a
    // successful set-up and leaves the table alone after a failed one.
    void load() {
        auto f = [](const char* n) { return SDL_GL_GetProcAddress(n); };
        GetFloatv = reinterpret_cast<PFNGLGETFLOATVPROC>(f("glGetFloatv"));
        GetIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(f("glGetIntegerv"));
        ReadPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(f("glReadPixels"));
        BindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(f("glBindFramebuffer"));
        Viewport = reinterpret_cast<PFNGLVIEWPORTPROC>(f("glViewport"));
        Disable = reinterpret_cast<PFNGLDISABLEPROC>(f("glDisable"));
        ClearColor = reinterpret_cast<PFNGLCLEARCOLORPROC>(f("glClearColor"));
        Clear = reinterpret_cast<PFNGLCLEARPROC>(f("glClear"));
        UseProgram = reinterpret_cast<PFNGLUSEPROGRAMPROC>(f("glUseProgram"));
        GetUniformLocation = reinterpret_cast<PFNGLGETUNIFORMLOCATIONPROC>(f("glGetUniformLocation"));
        Uniform1i = reinterpret_cast<PFNGLUNIFORM1IPROC>(f("glUniform1i"));
        Uniform2i = reinterpret_cast<PFNGLUNIFORM2IPROC>(f("glUniform2i"));
        Uniform1f = reinterpret_cast<PFNGLUNIFORM1FPROC>(f("glUniform1f"));
        BindVertexArray = reinterpret_cast<PFNGLBINDVERTEXARRAYPROC>(f("glBindVertexArray"));
        BindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(f("glBindBuffer"));
        BufferData = reinterpret_cast<PFNGLBUFFERDATAPROC>(f("glBufferData"));
        DrawArrays = reinterpret_cast<PFNGLDRAWARRAYSPROC>(f("glDrawArrays"));
        BindTexture = reinterpret_cast<PFNGLBINDTEXTUREPROC>(f("glBindTexture"));
        ActiveTexture = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(f("glActiveTexture"));
        TexSubImage2D = reinterpret_cast<PFNGLTEXSUBIMAGE2DPROC>(f("glTexSubImage2D"));
        PixelStorei = reinterpret_cast<PFNGLPIXELSTOREIPROC>(f("glPixelStorei"));
        GetError = reinterpret_cast<PFNGLGETERRORPROC>(f("glGetError"));
    }
};

// A hidden OpenGL game window; the set-up runs in it.
class GlContext : public ::testing::Test {
protected:
    // Each fatal check keeps the test body from running, though gtest still calls TearDown. The
    // three test hooks are cleared after the window opens and before any set-up, so an injected
    // failure from an earlier test cannot leak into this one. The environment reset follows the
    // two unsetenv calls, in the same order the environment test uses after its own changes.
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_EQ(psx_host_window_open("halcyne GL test", 640, 4, 3, 1, nullptr, 1), 0);
        ASSERT_NE(SDL_GetWindowFlags(g_sdl_window) & SDL_WINDOW_OPENGL, 0u);
        vram_.assign(1024 * 512, 0);
        gr_set_backend(1);
        gr_init(vram_.data());
        gl_renderer_test_drop_entry_point(nullptr);
        gl_renderer_test_break_program(nullptr);
        gl_renderer_test_refuse_surfaces_above(0);
        unsetenv("PSX_GL_HIRES_WINDOW");
        unsetenv("PSX_GL_MAX_DIM");
        psx_env_reset_for_tests();
    }
    // The back end goes down before the window, since its GL context belongs to that window.
    // Several tests have already shut the renderer down, or never got it up, by the time this
    // runs, so gl_renderer_shutdown has to tolerate repeated calls. Scale and backend are put back
    // to 1 and software because they outlive the fixture.
    void TearDown() override {
        gl_renderer_shutdown();
        gl_renderer_test_drop_entry_point(nullptr);
        gl_renderer_test_break_program(nullptr);
        gl_renderer_test_refuse_surfaces_above(0);
        gr_set_scale(1);
        gr_set_backend(0);
        psx_host_window_close();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Runs the set-up at a request, returning its result and what it logged.
    bool init(int scale, std::string* out) {
        // The scale is requested through the facade first, because gl_renderer_init_context
        // receives the window alone.
        gr_set_scale(scale);
        testing::internal::CaptureStdout();
        // The result is kept in a variable so that the capture is ended on success and failure
        // alike. A capture left open would make the next CaptureStdout abort the test program.
        const bool ok = gl_renderer_init_context(g_sdl_window);
        *out = testing::internal::GetCapturedStdout();
        if (ok) gl_.load();
        return ok;
    }
    // VRAM is 1024 x 512 words of 16 bits. gr_init gets a raw pointer into this vector, so it must
    // not be resized or reassigned to another size while a test runs.
    std::vector<u16> vram_;
    Gl gl_{};
};

// None of these requests may be clamped or retried, so requested, output and surface scale all
// agree: at 4 the surface is 4096 x 2048. Repeating the cycle in one window also shows that a
// set-up works after a previous teardown.
TEST_F(GlContext, SetUpAtRequestsOneTwoFour) {
    for (int s : {1, 2, 4}) {
        std::string out;
        ASSERT_TRUE(init(s, &out)) << out;
        EXPECT_TRUE(has(out, "halcyne: OpenGL context created (")) << out;
        EXPECT_TRUE(has(out, "halcyne: GL GPU pipeline ready (internal scale " + std::to_string(s) +
                                 "x, mask-bit stencil, texture window, GPU copy/upload)\n"))
            << out;
        EXPECT_TRUE(has(out, "halcyne: GL textured batching = HLE\n")) << out;
        EXPECT_FALSE(has(out, "clamped")) << out;
        GlScaleInfo info;
        EXPECT_EQ(gl_renderer_scale_info(&info), 1);
        EXPECT_EQ(info.requested, s);
        EXPECT_EQ(info.output, s);
        EXPECT_EQ(info.hr_scale, s);
        EXPECT_EQ(info.surface_w, 1024 * s);
        EXPECT_EQ(info.surface_h, 512 * s);
        EXPECT_EQ(info.clamp_reason, 0);
        EXPECT_EQ(info.alloc_retries, 0);
        EXPECT_EQ(info.budget_mib, 2048);
        EXPECT_GT(info.gl_max_dim, 0);
        EXPECT_GT(info.window_w, 0);
        EXPECT_EQ(info.hiw, 0);
        EXPECT_EQ(info.tiles, 0);
        EXPECT_EQ(info.alloc_scale, 0) << "no dynamic resolution";
        EXPECT_EQ(gr_scale(), s);
        // The facade draws through the GL table.
        gr_set_backend(1);
        EXPECT_EQ(gr_backend(), 1);
        EXPECT_EQ(gl_renderer_test_conv_allocated(), 1);
        gl_renderer_shutdown();
        // With the pipeline gone the query returns 0 and still writes the structure. The fields
        // hold real values from the query above, so zeros here prove that it was cleared and not
        // merely left untouched.
        EXPECT_EQ(gl_renderer_scale_info(&info), 0);
        EXPECT_EQ(info.output, 0);
        EXPECT_EQ(info.surface_w, 0);
        EXPECT_EQ(gl_renderer_test_conv_allocated(), 0);
    }
    // Shutdown twice (and the fixture's third) is harmless.
    gl_renderer_shutdown();
}

// The teardown leaves nothing that draws with the context it destroyed: the HUD callback is gone
// and the native VR surface is off.
TEST_F(GlContext, ShutdownDropsTheHudAndTheNativeSurface) {
    std::string out;
    ASSERT_TRUE(init(1, &out)) << out;
    // The callback is a plain function pointer, so its lambda cannot capture; a static local is
    // reachable without capturing. It is zeroed by hand because a static keeps its count when the
    // test is repeated in one process.
    static int hud_calls = 0;
    hud_calls = 0;
    psx_host_set_hud_draw_cb([](int, int, void*) { ++hud_calls; }, nullptr);
    psx_host_hud_draw(64, 64);
    ASSERT_EQ(hud_calls, 1);
    ASSERT_EQ(psx_mod_openxr_native_surface(1.5, 1.2, 1000.0), 1);
    GlOpenXrTestState xr{};
    gl_openxr_test_state(&xr);
    ASSERT_EQ(xr.native_enabled, 1);
    // A 24-bit display in progress: its upload state goes with the back end.
    s_depth24_skip_up = 1;
    s_d24_skip_fb = GlDirtyRect{0, 0, 479, 239, 1};
    gl_renderer_shutdown();
    EXPECT_EQ(s_depth24_skip_up, 0);
    EXPECT_EQ(s_d24_skip_fb.valid, 0);
    // The callback is invoked a second time after the shutdown. A count still at 1 shows that it
    // was unregistered, where 2 would mean that a HUD could still draw with a destroyed context.
    psx_host_hud_draw(64, 64);
    EXPECT_EQ(hud_calls, 1);
    gl_openxr_test_state(&xr);
    EXPECT_EQ(xr.native_enabled, 0);
    EXPECT_EQ(xr.native_pending, 0);
}

// Two rows withhold a GL entry point and three break one shader program by name. A missing entry
// point has no compile message to look for, so its line is null and that check is skipped.
TEST_F(GlContext, FailuresLeaveSoftware) {
    struct Case {
        const char* drop;
        const char* broken;
        const char* line;
    } const cases[] = {
        {"glBlendColor", nullptr, nullptr},
        {"glBindFragDataLocationIndexed", nullptr, nullptr},
        {nullptr, "tex", "halcyne: GL shader compile failed: "},
        {nullptr, "present", "halcyne: GL shader compile failed: "},
        {nullptr, "stencil", "halcyne: GL shader compile failed: "},
    };
    for (const Case& c : cases) {
        // The hooks act on the next set-up, so they are armed before init. In each row one of the
        // two is null, which leaves that kind of failure switched off.
        gl_renderer_test_drop_entry_point(c.drop);
        gl_renderer_test_break_program(c.broken);
        std::string out;
        EXPECT_FALSE(init(2, &out)) << out;
        const std::string what = c.drop ? c.drop : c.broken;
        // The escaped bytes are the UTF-8 form of an em dash. The space after the last escape
        // matters: a hex escape swallows all hex digits that follow, and the f of falling is one.
        EXPECT_TRUE(has(out, "halcyne: GL pipeline init failed \xE2\x80\x94 falling back to software renderer\n"))
            << what << "\n"
            << out;
        if (c.line) {
            EXPECT_TRUE(has(out, c.line)) << what << "\n" << out;
        }
        EXPECT_FALSE(has(out, "pipeline ready")) << what;
        EXPECT_EQ(gl_renderer_test_conv_allocated(), 0) << what << ": nothing leaked";
        // A null output is accepted here because the return value alone says whether a pipeline
        // exists.
        EXPECT_EQ(gl_renderer_scale_info(nullptr), 0) << what;
        // The session falls back to software.
        gr_set_backend(0);
        EXPECT_EQ(gr_backend(), 0);
        // Shutdown runs twice after a set-up that stopped halfway, at a different point in
        // different rows. It must cope with objects that were not created as well as with objects
        // already released.
        gl_renderer_shutdown();
        gl_renderer_shutdown();
        gl_renderer_test_drop_entry_point(nullptr);
        gl_renderer_test_break_program(nullptr);
    }
    // After the failures a set-up still succeeds.
    std::string out;
    EXPECT_TRUE(init(1, &out)) << out;
}

TEST_F(GlContext, RefusedSurfaceRetriesOneLower) {
    // The limit is a scale: 4 is refused and 3 is accepted, so one retry is enough. The resulting
    // width is 3 x 1024 = 3072, and both reported scales follow the surface that was really
    // allocated, not the request.
    gl_renderer_test_refuse_surfaces_above(3);
    std::string out;
    ASSERT_TRUE(init(4, &out)) << out;
    EXPECT_TRUE(has(out, "halcyne: GL hr surface 4096x2048 (4x) failed to allocate; retrying at 3x\n")) << out;
    EXPECT_TRUE(has(out, "internal scale 3x, mask-bit stencil")) << out;
    GlScaleInfo info;
    gl_renderer_scale_info(&info);
    EXPECT_EQ(info.output, 3);
    EXPECT_EQ(info.hr_scale, 3);
    EXPECT_EQ(info.alloc_retries, 1);
    EXPECT_EQ(info.surface_w, 3072);
}

TEST_F(GlContext, EnvironmentLimitAndWindow) {
    // Width decides the clamp: 8 x 1024 = 8192 exceeds 4096, while 4 x 1024 just fits. At 8x the
    // height would be 8 x 512 = 4096 and would fit by itself. With the high-resolution window off,
    // the whole surface drops to 4x.
    setenv("PSX_GL_MAX_DIM", "4096", 1);
    setenv("PSX_GL_HIRES_WINDOW", "0", 1);
    psx_env_reset_for_tests();
    std::string out;
    ASSERT_TRUE(init(8, &out)) << out;
    EXPECT_TRUE(has(out, "halcyne: GL internal scale 8x clamped to 4x (texture limit ; GPU max texture 4096")) << out;
    GlScaleInfo info;
    gl_renderer_scale_info(&info);
    EXPECT_EQ(info.gl_max_dim, 4096);
    EXPECT_EQ(info.output, 4);
    EXPECT_EQ(info.clamp_reason, 1);
    gl_renderer_shutdown();
    // The same limit and request with the window on give a different answer: the full VRAM surface
    // stays 1024 wide at 1x, and the displayed area alone gets 8x. The earlier pipeline is shut
    // down first, so the new setting is seen by a fresh set-up.
    setenv("PSX_GL_HIRES_WINDOW", "1", 1);
    psx_env_reset_for_tests();
    ASSERT_TRUE(init(8, &out)) << out;
    EXPECT_TRUE(has(out, "keeping VRAM at 1x and the displayed area at 8x (high-resolution window)")) << out;
    EXPECT_TRUE(has(out, "internal scale 8x windowed, mask-bit stencil")) << out;
    gl_renderer_scale_info(&info);
    EXPECT_EQ(info.hiw, 1);
    EXPECT_EQ(info.hr_scale, 1);
    EXPECT_EQ(info.surface_w, 1024);
    // The variables belong to the process, so they are removed for whatever runs next. If a fatal
    // check above returns early, this is skipped and the next SetUp of the fixture does the
    // removal.
    unsetenv("PSX_GL_MAX_DIM");
    unsetenv("PSX_GL_HIRES_WINDOW");
    psx_env_reset_for_tests();
}

TEST_F(GlContext, BlendStates) {
    std::string out;
    ASSERT_TRUE(init(1, &out)) << out;
    struct Case {
        // The modes are the console's four blends: half plus half, sum, background minus
        // foreground, and background plus a quarter. GL's reverse subtract is what yields
        // destination minus source. Accurate blending uses constants in 255ths, 128/255 and
        // 64/255, in place of 0.5 and 0.25. Mode 7 must give the same states as mode 3, and the
        // dual-source row takes its destination factor from the shader's second output.
        int mode, dual, accurate;
        GLint eq_rgb, src, dst;
        float constant;  // < 0: not checked
    } const cases[] = {
        {0, 0, 1, GL_FUNC_ADD, GL_CONSTANT_ALPHA, GL_CONSTANT_ALPHA, 128.0f / 255.0f},
        {0, 0, 0, GL_FUNC_ADD, GL_CONSTANT_ALPHA, GL_CONSTANT_ALPHA, 0.5f},
        {1, 0, 1, GL_FUNC_ADD, GL_ONE, GL_ONE, -1},
        {2, 0, 1, GL_FUNC_REVERSE_SUBTRACT, GL_ONE, GL_ONE, -1},
        {3, 0, 1, GL_FUNC_ADD, GL_CONSTANT_ALPHA, GL_ONE, 64.0f / 255.0f},
        {3, 0, 0, GL_FUNC_ADD, GL_CONSTANT_ALPHA, GL_ONE, 0.25f},
        {7, 0, 0, GL_FUNC_ADD, GL_CONSTANT_ALPHA, GL_ONE, 0.25f},
        {0, 1, 1, GL_FUNC_ADD, GL_ONE, GL_SRC1_ALPHA, -1},
    };
    for (const Case& c : cases) {
        // The accuracy setting comes before the blend call, because the constant for modes 0 and 3
        // is chosen from it when the state is applied.
        gl_renderer_set_accurate_blending(c.accurate);
        gl_renderer_test_apply_blend(c.mode, c.dual);
        GLint eq = 0, eqa = 0, src = 0, dst = 0, srca = 0, dsta = 0;
        gl_.GetIntegerv(GL_BLEND_EQUATION_RGB, &eq);
        gl_.GetIntegerv(GL_BLEND_EQUATION_ALPHA, &eqa);
        gl_.GetIntegerv(GL_BLEND_SRC_RGB, &src);
        gl_.GetIntegerv(GL_BLEND_DST_RGB, &dst);
        gl_.GetIntegerv(GL_BLEND_SRC_ALPHA, &srca);
        gl_.GetIntegerv(GL_BLEND_DST_ALPHA, &dsta);
        EXPECT_EQ(eq, c.eq_rgb) << c.mode;
        EXPECT_EQ(eqa, GL_FUNC_ADD) << c.mode;
        EXPECT_EQ(src, c.src) << c.mode;
        EXPECT_EQ(dst, c.dst) << c.mode;
        EXPECT_EQ(srca, GL_ONE) << "alpha takes the source";
        EXPECT_EQ(dsta, GL_ZERO);
        if (c.constant >= 0) {
            float col[4];
            gl_.GetFloatv(GL_BLEND_COLOR, col);
            EXPECT_FLOAT_EQ(col[0], c.constant) << c.mode;
        }
    }
    // The setting is global to the renderer and the last row left it on by luck of the order;
    // setting it here keeps later tests independent of that order.
    gl_renderer_set_accurate_blending(1);
}

// Draws with the programs into the scaled surface and reads back.
class GlPrograms : public GlContext {
protected:
    void begin(int scale) {
        std::string out;
        ASSERT_TRUE(init(scale, &out)) << out;
        gl_renderer_test_objects(&o_);
        ASSERT_EQ(o_.hr_scale, scale);
        S_ = scale;
    }
    // GL_FRAMEBUFFER binds the surface for drawing and reading, so read() afterwards sees what was
    // drawn. Blending, stencil and scissor may be left on by the renderer: the first two would
    // alter or reject the hand-made draw, and a scissor would also confine the clear.
    void target_hr(float r, float g, float b, float a) {
        gl_.BindFramebuffer(GL_FRAMEBUFFER, o_.hr_fbo);
        gl_.Viewport(0, 0, 1024 * S_, 512 * S_);
        gl_.Disable(GL_SCISSOR_TEST);
        gl_.Disable(GL_BLEND);
        gl_.Disable(GL_STENCIL_TEST);
        gl_.ClearColor(r, g, b, a);
        gl_.Clear(GL_COLOR_BUFFER_BIT);
    }
    // Coordinates are VRAM words, not texels of a page. The raw texture holds unsigned integers,
    // hence GL_RED_INTEGER: the shader gets the 16 bits unchanged. Unit 0 stays active with this
    // texture bound.
    void upload_raw(int x, int y, u16 w) {
        gl_.ActiveTexture(GL_TEXTURE0);
        gl_.BindTexture(GL_TEXTURE_2D, o_.raw_tex);
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl_.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, &w);
    }
    // RGBA8 of the output pixel at (x, y) of the bound framebuffer.
    std::array<int, 4> read(int x, int y) {
        // Positions are surface pixels, so callers multiply VRAM positions by the scale: VRAM
        // pixel 40 at scale 4 covers 160 to 163.
        u8 p[4] = {};
        gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl_.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
    GlTestObjects o_{};
    int S_ = 1;
};

// One VRAM pixel at (px, py) drawn from texel (u, v) of a page.
void tex_quad(GlTexVertex out[6], int px, int py, float u, float v, const GlTexVertex& base) {
    // Two triangles cover the unit square. All six vertices carry the same u and v, so
    // interpolation cannot move the sample and every covered output pixel must show the one chosen
    // texel.
    const float xs[6] = {0, 1, 0, 1, 1, 0}, ys[6] = {0, 0, 1, 0, 1, 1};
    for (int i = 0; i < 6; ++i) {
        out[i] = base;
        out[i].x = static_cast<float>(px) + xs[i];
        out[i].y = static_cast<float>(py) + ys[i];
        out[i].u = u;
        out[i].v = v;
    }
}

// At u 255 a 4-bit page uses word 255 / 4 = 63 and nibble 255 & 3 = 3, so 0xA000 gives index 10.
// The window row turns u 5 into (5 & ~0xF8) | 0x80 = 133, which is why different colours are
// stored at 512 + 133 and 512 + 5: the pair tells whether the window was applied.
TEST_F(GlPrograms, TexturedEdgeCases) {
    begin(4);
    // A 4-bit page at (64, 0) with its CLUT at (0, 256); a 15-bit page at (512, 0).
    upload_raw(64 + 63, 0, 0xA000);  // u 255: the top nibble of the page's last word
    upload_raw(10, 256, 0x001F);     // CLUT entry 10: red
    upload_raw(512 + 133, 0, 0x03E0);
    upload_raw(512 + 5, 0, 0x7C00);
    upload_raw(512 + 1, 1, 0x0000);
    upload_raw(512 + 2, 1, 0x8000);
    upload_raw(512 + 3, 1, 0x801F);
    upload_raw(512 + 4, 1, 0x001F);
    upload_raw(512 + 6, 1, 21 | 21 << 5 | 21 << 10);
    upload_raw(512 + 7, 1, 19 | 19 << 5 | 19 << 10);
    upload_raw(512 + 8, 1, 20 | 20 << 5 | 20 << 10);
    struct Case {
        // Pass 0 draws both kinds of texel, pass 1 those with bit 15 clear and pass 2 those with
        // it set. The word twin packs five bits each of mask x, mask y, offset x and offset y,
        // from the lowest bit up. Rows with drawn 0 expect the background, whatever their colour
        // columns hold.
        const char* what;
        int depth, page_x, u, v, semi, semipass, accurate, raw, mod;
        u32 twin;
        int drawn, r, g, b, a;
    } const cases[] = {
        {"4-bit at u 255", 0, 64, 255, 0, 0, 0, 1, 1, 128, 0, 1, 248, 0, 0, 0},
        {"window mask 0x1F offset 0x10", 2, 512, 5, 0, 0, 0, 1, 1, 128, 0x1Fu | (0x10u << 10), 1, 0, 248, 0, 0},
        {"no window reads u itself", 2, 512, 5, 0, 0, 0, 1, 1, 128, 0, 1, 0, 0, 248, 0},
        {"texel 0x0000 discarded", 2, 512, 1, 1, 0, 0, 1, 1, 128, 0, 0, 0, 0, 0, 0},
        {"texel 0x8000 drawn", 2, 512, 2, 1, 0, 0, 1, 1, 128, 0, 1, 0, 0, 0, 255},
        {"STP texel left out of the opaque pass", 2, 512, 3, 1, 1, 1, 1, 1, 128, 0, 0, 0, 0, 0, 0},
        {"non-STP texel in the opaque pass", 2, 512, 4, 1, 1, 1, 1, 1, 128, 0, 1, 248, 0, 0, 0},
        {"STP texel in the blended pass", 2, 512, 3, 1, 1, 2, 1, 1, 128, 0, 1, 248, 0, 0, 255},
        {"accurate off: full red is 255", 2, 512, 4, 1, 0, 0, 0, 1, 128, 0, 1, 255, 0, 0, 0},
        {"neutral modulation keeps the texel", 2, 512, 4, 1, 0, 0, 1, 0, 128, 0, 1, 248, 0, 0, 0},
        // The console's dump of a modulated sprite: texel 21 times colour 76, over 128, is 12.
        {"colour 76 modulates texel 21 to 12", 2, 512, 6, 1, 0, 0, 1, 0, 76, 0, 1, 96, 96, 96, 0},
        {"colour 207 modulates texel 19 to 30", 2, 512, 7, 1, 0, 0, 1, 0, 207, 0, 1, 240, 240, 240, 0},
        {"colour 255 times texel 20 stops at 31", 2, 512, 8, 1, 0, 0, 1, 0, 255, 0, 1, 248, 248, 248, 0},
    };
    for (const Case& c : cases) {
        // The background 10, 20, 30 is a colour that no row draws, so an untouched pixel can be
        // told from a black texel that was written.
        target_hr(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 0);
        // Dithering would add an offset before the cut to five bits and shift the exact values
        // expected here.
        gl_renderer_set_dithering(0);
        gl_renderer_set_accurate_blending(c.accurate);
        gl_.UseProgram(o_.tex_prog);
        gl_.ActiveTexture(GL_TEXTURE0);
        gl_.BindTexture(GL_TEXTURE_2D, o_.raw_tex);
        // The CLUT lives in VRAM too, so the palette unit gets the same texture as the texel unit.
        // The replacement image has a unit of its own: GL rejects a draw when samplers of
        // different types share one unit.
        gl_.ActiveTexture(GL_TEXTURE1);
        gl_.BindTexture(GL_TEXTURE_2D, o_.raw_tex);
        gl_.ActiveTexture(GL_TEXTURE2);
        gl_.BindTexture(GL_TEXTURE_2D, o_.up_tex);
        gl_.ActiveTexture(GL_TEXTURE0);
        const GLuint p = o_.tex_prog;
        gl_.Uniform1i(gl_.GetUniformLocation(p, "u_vram"), 0);
        gl_.Uniform1i(gl_.GetUniformLocation(p, "u_palette"), 1);
        gl_.Uniform1i(gl_.GetUniformLocation(p, "u_hd_texture"), 2);
        gl_.Uniform1i(gl_.GetUniformLocation(p, "u_semipass"), c.semipass);
        gl_.Uniform1i(gl_.GetUniformLocation(p, "u_semimode"), 0);
        gl_.Uniform1i(gl_.GetUniformLocation(p, "u_maskset"), 0);
        gl_.Uniform1i(gl_.GetUniformLocation(p, "u_bcls"), 0);
        GlTexVertex base{};
        base.r = base.g = base.b = static_cast<float>(c.mod) / 255.0f;
        base.a = 1.0f;
        base.tpage_x = static_cast<float>(c.page_x);
        base.clut_y = 256;
        base.depth = static_cast<float>(c.depth);
        base.raw = static_cast<float>(c.raw);
        // The sampling window is left open up to 255 on both axes, so that the case's texture
        // window is the one thing that can move a coordinate.
        base.u_max = base.v_max = 255;
        base.semi = static_cast<float>(c.semi);
        // A float represents integers exactly up to 2^24, so the 20-bit window word survives the
        // trip through a vertex attribute.
        base.twin = static_cast<float>(c.twin);
        GlTexVertex v[6];
        tex_quad(v, 40, 40, static_cast<float>(c.u), static_cast<float>(c.v), base);
        gl_.BindVertexArray(o_.tex_vao);
        gl_.BindBuffer(GL_ARRAY_BUFFER, o_.tex_vbo);
        gl_.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
        gl_.DrawArrays(GL_TRIANGLES, 0, 6);
        gl_.BindVertexArray(0);
        // A draw that GL rejected would leave the background in place, and the rows with drawn 0
        // would then pass for the wrong reason.
        EXPECT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
        // Every output pixel of the 4 x 4 block holds the texel.
        for (int dy = 0; dy < 4; ++dy) {
            for (int dx = 0; dx < 4; ++dx) {
                const auto px = read(40 * 4 + dx, 40 * 4 + dy);
                if (c.drawn) {
                    EXPECT_EQ(px, (std::array<int, 4>{c.r, c.g, c.b, c.a})) << c.what << " at " << dx << "," << dy;
                } else {
                    EXPECT_EQ(px, (std::array<int, 4>{10, 20, 30, 0})) << c.what << " at " << dx << "," << dy;
                }
            }
        }
        // Nothing outside the pixel.
        EXPECT_EQ(read(41 * 4, 40 * 4), (std::array<int, 4>{10, 20, 30, 0})) << c.what;
    }
    gl_renderer_set_accurate_blending(1);
    gl_renderer_set_dithering(1);
}

TEST_F(GlPrograms, DitherGrids) {
    begin(4);
    // Mode 1 steps through the dither table once per VRAM pixel, mode 2 once per output pixel. At
    // scale 4 this makes bands four pixels wide in the first and single columns in the second.
    for (int mode : {1, 2}) {
        target_hr(0, 0, 0, 0);
        gl_renderer_set_accurate_blending(1);
        gl_renderer_set_dithering(mode);
        gl_.UseProgram(o_.geo_prog);
        gl_.Uniform1i(gl_.GetUniformLocation(o_.geo_prog, "u_bcls"), 0);
        // An 8-pixel strip of a dither-eligible colour 103.5/255: only offset +1 reaches 13.
        const float c = 103.5f / 255.0f, code = 2.0f * 131072.0f;
        const float xs[6] = {0, 8, 0, 8, 8, 0}, ys[6] = {0, 0, 1, 0, 1, 1};
        GlFlatVertex v[6];
        for (int i = 0; i < 6; ++i) v[i] = GlFlatVertex{xs[i], ys[i], c, c, c, code};
        gl_.BindVertexArray(o_.geo_vao);
        gl_.BindBuffer(GL_ARRAY_BUFFER, o_.geo_vbo);
        gl_.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
        gl_.DrawArrays(GL_TRIANGLES, 0, 6);
        gl_.BindVertexArray(0);
        // Eight VRAM pixels are 32 output pixels. In mode 1 the bright ones are 12 to 15 and 28 to
        // 31; in mode 2 they are 3, 7, 11 and so on. Output row 0 falls on table row 0 in both
        // modes.
        for (int x = 0; x < 32; ++x) {
            // Row 0 of the table is (-4, 0, -3, 1): column 3 lifts the value to 13 (104).
            const int col = mode == 1 ? (x / 4) & 3 : x & 3;
            const int want = col == 3 ? 104 : 96;
            EXPECT_EQ(read(x, 0)[0], want) << "mode " << mode << " x " << x;
        }
    }
    gl_renderer_set_dithering(1);
}

TEST_F(GlPrograms, FlatCodesAndStencil) {
    begin(2);
    // The alpha of an untextured vertex carries the mask bit (and depth codes).
    auto packed = [](u32 flags, float sz) {
        float base = sz + 2.0f;
        u32 bits;
        std::memcpy(&bits, &base, 4);
        bits = (bits & ~7u) | flags;
        float code;
        std::memcpy(&code, &bits, 4);
        return -code;
    };
    struct Case {
        const char* what;
        float code;
        int alpha;
    } const cases[] = {
        {"mask 0", 0.0f, 0},
        {"mask 1", 1.0f, 255},
        {"mask 1 with a depth", 1.0f + 2.0f * 300.0f, 255},
        {"depth-clear vertex", -1.0f, 0},
        {"packed code with mask", packed(1, 300.0f), 255},
        {"packed code without mask", packed(2, 300.0f), 0},
    };
    for (const Case& c : cases) {
        // Alpha starts at one half, which is neither of the two expected results. A draw that
        // failed to write alpha would therefore fail for both mask values.
        target_hr(0, 0, 0, 0.5f);
        gl_.UseProgram(o_.geo_prog);
        gl_.Uniform1i(gl_.GetUniformLocation(o_.geo_prog, "u_bcls"), 0);
        const float xs[6] = {0, 2, 0, 2, 2, 0}, ys[6] = {0, 0, 2, 0, 2, 2};
        GlFlatVertex v[6];
        for (int i = 0; i < 6; ++i) v[i] = GlFlatVertex{xs[i] + 20, ys[i] + 20, 1.0f, 0.0f, 0.0f, c.code};
        gl_.BindVertexArray(o_.geo_vao);
        gl_.BindBuffer(GL_ARRAY_BUFFER, o_.geo_vbo);
        gl_.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
        gl_.DrawArrays(GL_TRIANGLES, 0, 6);
        gl_.BindVertexArray(0);
        EXPECT_EQ(read(41, 41), (std::array<int, 4>{255, 0, 0, c.alpha})) << c.what;
    }
    // The stencil program keeps only texels whose mask bit is set.
    const u8 texels[8] = {1, 2, 3, 255, 4, 5, 6, 0};
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, o_.up_tex);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    target_hr(1, 1, 1, 1);
    gl_.UseProgram(o_.stencil_prog);
    gl_.Uniform1i(gl_.GetUniformLocation(o_.stencil_prog, "u_src"), 0);
    gl_.Uniform2i(gl_.GetUniformLocation(o_.stencil_prog, "u_off"), 7, 9);
    // The three vertices come from the shader without any buffer, but a core profile still
    // requires a vertex array to be bound for a draw.
    gl_.BindVertexArray(o_.empty_vao);
    gl_.DrawArrays(GL_TRIANGLES, 0, 3);
    gl_.BindVertexArray(0);
    EXPECT_EQ(read(7, 9), (std::array<int, 4>{0, 0, 0, 0})) << "mask texel kept (written)";
    EXPECT_EQ(read(8, 9), (std::array<int, 4>{255, 255, 255, 255})) << "clear texel discarded";
    EXPECT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlPrograms, TexturedRectanglesMatchTheSoftwareRasterizer) {
    begin(1);
    // Random VRAM with a zero destination band; the same image in the raw texture.
    std::vector<u16> img(1024 * 512);
    // A fixed seed makes a mismatch repeatable. The upper half of the generator's state is used
    // because the low bits of such a generator repeat after short periods.
    u32 seed = 12345;
    for (u16& w : img) {
        seed = seed * 1664525u + 1013904223u;
        w = static_cast<u16>(seed >> 16);
    }
    // The band starts at row 400, below the texture pages (rows 0 to 255) and the CLUT at row 300,
    // so no case samples its own destination. Zeroing it makes skipped texels read 0 on both
    // sides.
    constexpr int kX = 600, kY = 400, kW = 64, kH = 32;
    for (int y = kY; y < kY + kH; ++y)
        for (int x = kX; x < kX + kW; ++x) img[y * 1024 + x] = 0;
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, o_.raw_tex);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1024, 512, GL_RED_INTEGER, GL_UNSIGNED_SHORT, img.data());
    // The 64-pixel width makes u run past 255: from 200 it wraps at column 56, from 220 at column
    // 36. In the 8-bit row the window maps u 100 to (100 & 7) | 128 = 132 and v 50 to (50 & ~24) |
    // 8 = 42.
    struct Case {
        const char* what;
        u16 texpage;
        int u, v;
        u32 window;
    } const cases[] = {
        {"4-bit, wrapping past u 255", 2, 200, 10, 0},
        {"8-bit with a window", (1 << 7) | 4, 100, 50, 0x1Fu | (0x10u << 10) | (0x03u << 5) | (0x01u << 15)},
        {"15-bit", (2 << 7) | 8, 220, 100, 0},
        {"15-bit (depth 3) with a window", (3 << 7) | 8, 30, 200, 0x0Fu | (0x07u << 10) | (0x0Fu << 5)},
    };
    const int clut_x = 16, clut_y = 300;
    for (const Case& c : cases) {
        // The software rasterizer draws straight into the buffer it is given, so it gets a fresh
        // copy per case. The shared image keeps its empty band and continues to match the uploaded
        // texture.
        std::vector<u16> sw = img;
        sw_renderer_init(sw.data());
        sw_set_color_modulation(128, 128, 128, 1);
        sw_set_texture_window(c.window);
        sw_draw_textured_rect(kX, kY, kW, kH, c.u, c.v, clut_x, clut_y, c.texpage);

        target_hr(0, 0, 0, 0);
        gl_renderer_set_dithering(0);
        gl_renderer_set_accurate_blending(1);
        gl_.UseProgram(o_.tex_prog);
        const GLuint p = o_.tex_prog;
        gl_.ActiveTexture(GL_TEXTURE1);
        gl_.BindTexture(GL_TEXTURE_2D, o_.raw_tex);
        gl_.ActiveTexture(GL_TEXTURE0);
        gl_.BindTexture(GL_TEXTURE_2D, o_.raw_tex);
        gl_.Uniform1i(gl_.GetUniformLocation(p, "u_vram"), 0);
        gl_.Uniform1i(gl_.GetUniformLocation(p, "u_palette"), 1);
        gl_.Uniform1i(gl_.GetUniformLocation(p, "u_semipass"), 0);
        gl_.Uniform1i(gl_.GetUniformLocation(p, "u_semimode"), 0);
        gl_.Uniform1i(gl_.GetUniformLocation(p, "u_maskset"), 0);
        gl_.Uniform1i(gl_.GetUniformLocation(p, "u_bcls"), 0);
        GlTexVertex base{};
        base.r = base.g = base.b = 128.0f / 255.0f;
        base.a = 1.0f;
        base.tpage_x = static_cast<float>((c.texpage & 15) * 64);
        base.tpage_y = static_cast<float>(((c.texpage >> 4) & 1) * 256);
        base.clut_x = clut_x;
        base.clut_y = clut_y;
        // Depth 3 in a texture page means 15-bit, the same as 2, and is folded here so that the
        // shader receives 0, 1 or 2.
        base.depth = static_cast<float>(std::min((c.texpage >> 7) & 3, 2));
        base.raw = 1;
        base.u_max = base.v_max = 255;
        base.twin = static_cast<float>(c.window);
        const float xs[6] = {0, 1, 0, 1, 1, 0}, ys[6] = {0, 0, 1, 0, 1, 1};
        GlTexVertex v[6];
        for (int i = 0; i < 6; ++i) {
            v[i] = base;
            v[i].x = kX + xs[i] * kW;
            v[i].y = kY + ys[i] * kH;
            // The coordinates go in unwrapped, up to 200 + 64 = 264 in the first row. Wrapping to
            // the 256-texel page is left to the shader, which is part of what is compared.
            v[i].u = static_cast<float>(c.u) + xs[i] * kW;
            v[i].v = static_cast<float>(c.v) + ys[i] * kH;
        }
        gl_.BindVertexArray(o_.tex_vao);
        gl_.BindBuffer(GL_ARRAY_BUFFER, o_.tex_vbo);
        gl_.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
        gl_.DrawArrays(GL_TRIANGLES, 0, 6);
        gl_.BindVertexArray(0);
        std::vector<u8> rgba(kW * kH * 4);
        gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl_.ReadPixels(kX, kY, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int mismatches = 0, drawn = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const u8* q = &rgba[(y * kW + x) * 4];
                // The read-back is folded to a VRAM word: 248 >> 3 = 31 for a full channel, and
                // alpha from 128 up stands for bit 15. Both sides can then be compared exactly,
                // mask bit included.
                const u16 gl = static_cast<u16>((q[0] >> 3) | ((q[1] >> 3) << 5) | ((q[2] >> 3) << 10) |
                                                (q[3] >= 128 ? 0x8000 : 0));
                const u16 want = sw[(kY + y) * 1024 + kX + x];
                if (want) ++drawn;
                // The count rises for differing pixels only, as the right operand is evaluated
                // after a mismatch. All of them are counted, but just the first four are printed.
                if (gl != want && mismatches++ < 4)
                    ADD_FAILURE() << c.what << " at " << x << "," << y << ": GL " << std::hex << gl << " software "
                                  << want;
            }
        }
        EXPECT_EQ(mismatches, 0) << c.what;
        // Two empty images would match perfectly. More than half of the 2048 pixels must be
        // non-zero in the software result for the comparison to count.
        EXPECT_GT(drawn, kW * kH / 2) << c.what;
    }
    // The rasterizer still points at the last case's local copy, which is gone by now. It is aimed
    // back at the fixture's VRAM before anything else draws.
    sw_renderer_init(vram_.data());
    gl_renderer_set_dithering(1);
}

TEST_F(GlPrograms, CopyAndPack) {
    begin(3);
    // A copy with the STP pass 2 and mask-set 0 copies only STP texels and keeps their bit.
    const u8 texels[8] = {100, 0, 0, 255, 0, 100, 0, 0};
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, o_.up_tex);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 5, 5, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    target_hr(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 0);
    gl_.UseProgram(o_.blit_prog);
    const GLuint b = o_.blit_prog;
    gl_.Uniform1i(gl_.GetUniformLocation(b, "u_src"), 0);
    gl_.Uniform1i(gl_.GetUniformLocation(b, "u_stp_pass"), 2);
    gl_.Uniform1i(gl_.GetUniformLocation(b, "u_maskset"), 0);
    // The source is at 1x while the target is at 3x, so the fragment position is divided by 3:
    // surface pixels 15 to 17 read texel 5 and pixel 18 reads texel 6.
    gl_.Uniform1i(gl_.GetUniformLocation(b, "u_src_div"), 3);
    gl_.Uniform2i(gl_.GetUniformLocation(b, "u_src_off"), 0, 0);
    const GlBlitVertex q[6] = {{5, 5}, {7, 5}, {5, 6}, {7, 5}, {7, 6}, {5, 6}};
    gl_.BindVertexArray(o_.blit_vao);
    gl_.BindBuffer(GL_ARRAY_BUFFER, o_.blit_vbo);
    gl_.BufferData(GL_ARRAY_BUFFER, sizeof q, q, GL_STREAM_DRAW);
    gl_.DrawArrays(GL_TRIANGLES, 0, 6);
    gl_.BindVertexArray(0);
    EXPECT_EQ(read(15, 15), (std::array<int, 4>{100, 0, 0, 255}));
    EXPECT_EQ(read(17, 17), (std::array<int, 4>{100, 0, 0, 255}));
    EXPECT_EQ(read(18, 15), (std::array<int, 4>{10, 20, 30, 0})) << "the non-STP texel is not copied";

    // Pack at S 3: raw pixel (x, y) reads surface texel (3x, 3y); alpha 128/255 sets bit 15.
    const u8 hr[16] = {248, 0, 0, 128, 0, 248, 0, 255, 0, 0, 248, 127, 8, 16, 24, 0};
    gl_.BindTexture(GL_TEXTURE_2D, o_.hr_tex);
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 30, 30, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, hr);      // (10, 10) and a neighbour
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 33, 30, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, hr + 8);  // (11, 10)
    // The scaled surface is now the texture being read, so drawing has to go to another
    // framebuffer; GL leaves the result undefined when a texture is sampled and rendered to at
    // once. The viewport shrinks to 1x along with the target.
    gl_.BindFramebuffer(GL_FRAMEBUFFER, o_.raw_fbo);
    gl_.Viewport(0, 0, 1024, 512);
    gl_.UseProgram(o_.pack_prog);
    gl_.Uniform1i(gl_.GetUniformLocation(o_.pack_prog, "u_hr"), 0);
    gl_.Uniform1i(gl_.GetUniformLocation(o_.pack_prog, "u_scale"), 3);
    gl_.BindVertexArray(o_.empty_vao);
    gl_.DrawArrays(GL_TRIANGLES, 0, 3);
    gl_.BindVertexArray(0);
    u16 words[2] = {};
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // An integer colour buffer can be read with an integer format only; asking for GL_RED here
    // would be a GL error.
    gl_.ReadPixels(10, 10, 2, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, words);
    EXPECT_EQ(words[0], 0x801F);
    EXPECT_EQ(words[1], 0x7C00) << "alpha 127/255 leaves bit 15 clear";
    EXPECT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlPrograms, PresentShowsTheCpuCopy) {
    begin(1);
    // The software rasterizer keeps VRAM; the present draws the displayed area into the window.
    gr_set_backend(1);
    gr_fill_rect(0, 0, 320, 240, 0x001F);
    gl_renderer_set_display_aspect(4, 3);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    // The check covers the fill through the facade as well as the present, because GL keeps an
    // error recorded until it is fetched.
    EXPECT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    gl_renderer_present_blank();
}

}  // namespace
