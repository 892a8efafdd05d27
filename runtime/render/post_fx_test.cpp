// Post effects: the setters, the live uniforms and the user chain's status without a context;
// then, on a real context under Xvfb, the effects over presented frames (state kept, FXAA on a
// flat picture, bloom, a user chain, history, generated frames) and HD movie frames in the window.
#include "runtime/netplay/netplay.h"
#include "runtime/render/post_fx.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/common/run_mode.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/game_window.h"
#include "runtime/host/sw_present.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_fmv_hd.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/post_fx_chain.h"
#include "runtime/render/test/fmv_hd_test_util.h"
#include "runtime/render/test/gl_test_context.h"

namespace fs = std::filesystem;

namespace {

// The variables go before the two resets, so nothing read afterwards can still see a value from
// the shell or from a previous test. TearDown repeats the sequence because the settings are
// process-wide and would carry into whichever test runs next.
class PostFxSettings : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("PSX_BLOOM");
        unsetenv("PSX_POST_SHADER");
        psx_env_reset_for_tests();
        postfx_test_reset();
    }
    void TearDown() override {
        unsetenv("PSX_BLOOM");
        unsetenv("PSX_POST_SHADER");
        psx_env_reset_for_tests();
        postfx_test_reset();
    }
};

TEST_F(PostFxSettings, BloomAndAntiAliasingAreClamped) {
    // Pairs of input and stored value. The range is 0 to 2: 5 comes back as 2 and -1 as 0. NAN
    // needs its own case, since it compares false with both bounds and must still end as 0.
    const float cases[][2] = {{5, 2}, {-1, 0}, {NAN, 0}, {0.5f, 0.5f}, {2, 2}};
    for (const auto& c : cases) {
        gl_renderer_set_bloom(c[0]);
        EXPECT_FLOAT_EQ(gl_renderer_get_bloom(), c[1]) << c[0];
    }
    EXPECT_EQ(postfx_test_state().bcls_on, 1) << "bloom wants the glow mask";
    gl_bloom_debug d{};
    gl_renderer_bloom_debug(5, -1, 0, &d);  // out of range: neither is stored
    // The last case above stored 2, so reading 2 here shows that this call drops a bad strength,
    // where gl_renderer_set_bloom would have clamped it. The threshold of 0.55 is the one in force
    // since the reset.
    EXPECT_FLOAT_EQ(d.strength, 2);
    EXPECT_FLOAT_EQ(d.threshold, 0.55f);
    // Both values are in range this time and the strength is stored. The null result pointer must
    // be accepted by callers that only want to set.
    gl_renderer_bloom_debug(0, 0.7f, 0, nullptr);
    EXPECT_FLOAT_EQ(gl_renderer_get_bloom(), 0);
    EXPECT_EQ(postfx_test_state().bcls_on, 0);
    // A forced strength stands for every later call's, clamped as a given one is.
    gl_renderer_force_bloom(1.5f);
    gl_renderer_set_bloom(0);
    EXPECT_FLOAT_EQ(gl_renderer_get_bloom(), 1.5f);
    gl_renderer_force_bloom(9);
    gl_renderer_set_bloom(0);
    EXPECT_FLOAT_EQ(gl_renderer_get_bloom(), 2);
    // An unknown mode turns the filter off and is not moved to the nearest one: 3 gives 0, not 2.
    for (const int m : {3, -1}) {
        gl_renderer_set_post_aa(m);
        EXPECT_EQ(gl_renderer_post_aa(), 0) << m;
    }
    gl_renderer_set_post_aa(2);
    EXPECT_EQ(gl_renderer_post_aa(), 2);
    // Nothing has been drawn and there is no context, so no GPU time can have been measured.
    EXPECT_EQ(gl_renderer_post_aa_gpu_us(), 0.0);
}

// The glow mask marks 3D primitives, which the GPU knows only when it prepares precise
// vertices: the effects that want the mask ask for them, with no precision option on.
TEST_F(PostFxSettings, TheGlowMaskAsksForPreciseVertices) {
    // All three precision options are switched off first, so that bloom is the one remaining
    // reason for the answer to become 1. The ASSERT ends the test if the seam option stays on,
    // because the later checks would then prove nothing.
    gl_renderer_set_pgxp_depth(0);
    gl_renderer_set_pgxp_color_perspective(0);
    ASSERT_EQ(gl_renderer_set_pgxp_seam(0), 0);
    gl_renderer_set_bloom(1.0f);
    EXPECT_EQ(gl_renderer_pgxp_render_wanted(), 1);
    gl_renderer_set_bloom(0);
    EXPECT_EQ(gl_renderer_pgxp_render_wanted(), 0);
    gl_renderer_set_pgxp_seam(1);
    // Switching bloom on and off again must withdraw bloom's own request and leave the one made by
    // the seam option.
    gl_renderer_set_bloom(1.0f);
    gl_renderer_set_bloom(0);
    EXPECT_EQ(gl_renderer_pgxp_render_wanted(), 1) << "the seams still want them";
    // Put back by hand, since TearDown itself calls no precision setter.
    gl_renderer_set_pgxp_seam(0);
}

TEST_F(PostFxSettings, LiveUniformsAndTheDebugFragment) {
    char buf[2048];
    // The fragment is a run of JSON members without the outer braces, so the caller can place it
    // inside an object of its own. The return value is above 0 on success.
    ASSERT_GT(gl_renderer_post_shader_debug(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "\"path\":\"\",\"status\":\"\",\"uniforms\":{}");
    psx_host_set_post_uniform("u_a", 1, 0.5f, 0, -2);
    // These four calls are all refused: an empty name, a name of 32 characters, and a value that
    // is infinite or not a number. One bad component is enough to reject the whole set, so u_b
    // never appears and the count stays at 1.
    psx_host_set_post_uniform("", 1, 1, 1, 1);
    psx_host_set_post_uniform(std::string(32, 'x').c_str(), 1, 1, 1, 1);
    psx_host_set_post_uniform("u_b", 1, INFINITY, 1, 1);
    psx_host_set_post_uniform("u_b", NAN, 1, 1, 1);
    EXPECT_EQ(postfx_test_state().live_count, 1);
    ASSERT_GT(gl_renderer_post_shader_debug(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "\"path\":\"\",\"status\":\"\",\"uniforms\":{\"u_a\":[1,0.5,0,-2]}");
    // Together with u_a, the names u_1 to u_15 fill the 16 places, which leaves none for u_16.
    for (int i = 1; i < 17; ++i) psx_host_set_post_uniform(("u_" + std::to_string(i)).c_str(), 0, 0, 0, 0);
    EXPECT_EQ(postfx_test_state().live_count, 16);  // the 17th name is ignored
    psx_host_set_post_uniform("u_a", 3, 3, 3, 3);   // an existing one still changes
    ASSERT_GT(gl_renderer_post_shader_debug(buf, sizeof buf), 0);
    EXPECT_NE(std::string(buf).find("\"u_a\":[3,3,3,3]"), std::string::npos);
    EXPECT_EQ(std::string(buf).find("\"u_16\""), std::string::npos);
    // A buffer that is too small is emptied rather than cut, so a caller can never pass on half a
    // JSON fragment.
    EXPECT_EQ(gl_renderer_post_shader_debug(buf, 20), 0);  // does not fit: empty
    EXPECT_STREQ(buf, "");

    pfx_chain c;
    char err[256];
    ASSERT_EQ(pfx_chain_builtin("bloom", &c, err, sizeof err), 1);
    const float v[4] = {0.25f, 9, 9, 9};
    // The return value is the number of uniforms changed across the passes, not the number of
    // values copied. The count of 7 is cut to 4, the size of the value array, which also keeps the
    // read inside v.
    EXPECT_EQ(pfx_chain_set_uniform(&c, "u_dir", 7, v), 6);  // the six blur passes, count 4
    EXPECT_EQ(c.passes[1].uniforms[0].count, 4);
    // A single pass has u_thr. With a count of 1 only the 0.25 is wanted, and the 9s behind it are
    // filler.
    EXPECT_EQ(pfx_chain_set_uniform(&c, "u_thr", 1, v), 1);
    EXPECT_FLOAT_EQ(c.passes[0].uniforms[0].values[0], 0.25f);
    pfx_chain_free(&c);
}

TEST_F(PostFxSettings, TheUserChainReportsItsStatusAndAForcedChainWins) {
    const fs::path dir = halcyne_test::fresh_dir("pfx_user");
    const std::string bad = (dir / "bad.pfx").string(), good = (dir / "good.pfx").string();
    std::ofstream(bad) << "pfx 1\npass a\n  scale 9\n";
    std::ofstream(good) << "pfx 1\npass a\n  shader builtin:blur\n  input u_tex source\n  input u_m mask\n";
    testing::internal::CaptureStdout();
    gl_renderer_set_post_shader(bad.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "halcyne: post effect '" + bad + "' not loaded: line 3: scale must be in (0, 4]\n");
    EXPECT_STREQ(postfx_test_state().user_status, "not loaded: line 3: scale must be in (0, 4]");
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 0);
    // A failed path must not be remembered as already handled. Otherwise a developer who corrects
    // the file and sets it again would get no new attempt; the non-empty output proves that one
    // was made.
    testing::internal::CaptureStdout();
    gl_renderer_set_post_shader(bad.c_str());  // the same path again: tried again
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
    testing::internal::CaptureStdout();
    gl_renderer_set_post_shader(good.c_str());
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "halcyne: post shader '" + good + "' (1 passes, mask)\n");
    EXPECT_STREQ(postfx_test_state().user_status, "parsed: 1 passes");
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 1);
    EXPECT_EQ(postfx_test_state().bcls_on, 1) << "the chain reads the mask";
    // Null removes the chain, and the mask request goes with it because bloom is off too.
    gl_renderer_set_post_shader(nullptr);
    EXPECT_STREQ(postfx_test_state().user_path, "");
    EXPECT_EQ(postfx_test_state().bcls_on, 0);

    gl_renderer_force_post_shader(good.c_str());
    testing::internal::CaptureStdout();
    // Neither another path nor null may displace the forced chain. The output is captured only to
    // keep it out of the test log and is not checked.
    gl_renderer_set_post_shader(bad.c_str());
    gl_renderer_set_post_shader(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(postfx_test_state().user_path, good);
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 1);
    fs::remove_all(dir);
}

// ---- On a real context ----

class PostFxGl : public ::testing::Test {
protected:
    // Made afresh for each test. It is the data home where the screenshots are looked up, and it
    // also holds the chains, their shader and the movie files.
    fs::path data;
    void SetUp() override {
        data = halcyne_test::fresh_dir("post_fx_gl");
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        unsetenv("PSX_BLOOM");
        unsetenv("PSX_POST_SHADER");
        psx_env_reset_for_tests();
        postfx_test_reset();
        g_headless = 0;
        // Saved before the context is opened, because TearDown also runs after a skip in SetUp and
        // would otherwise write back the member's default.
        saved_vsync_ = g_video_vsync;
        g_video_vsync = 0;
        // The video memory is 1024 by 512 pixels of 16 bits. The vector is not resized after this,
        // so the context, the renderer and the final close all receive the same address.
        vram_.assign(1024 * 512, 0);
        if (auto why = gl_.open("halcyne post effect test", vram_.data(), 1, {.hidden = false}); !why.empty())
            SKIP_OR_FAIL_UNDER_CI(why);
        t_ = gl_renderer_test_table();
        t_->init(vram_.data());
        gl_present_test_reset_shots();
        // The size has to be exact: at() and all() count in rows of 320 pixels, and the expected
        // pictures assume that one guest pixel fills one window pixel.
        if (!gl_test::resize_window(320, 240)) GTEST_SKIP() << "the window manager keeps the size";
    }
    void TearDown() override {
        // The resets run before the context is closed, since GL objects can only be deleted while
        // their context exists.
        postfx_test_reset();
        psx_env_reset_for_tests();
        gl_present_test_reset_shots();
        gl_.close(vram_.data());
        g_video_vsync = saved_vsync_;
        unsetenv("XDG_DATA_HOME");
        unsetenv("PSX_FMV_HD_DIR");
        fs::remove_all(data);
    }
    // Takes a screenshot of whatever the callable presents and returns it as tightly packed RGB,
    // top row first. An unreadable file gives an empty vector.
    template <typename F>
    std::vector<u8> shot(const char* name, F present) {
        // Read before the request, so that the later check shows exactly one shot was taken by
        // this present, neither none nor two.
        const u32 seq = present_shot_seq();
        EXPECT_TRUE(present_shot_request(name));
        present();
        EXPECT_EQ(present_shot_seq(), seq + 1);
        int w = 0, h = 0, c = 0;
        // The last argument asks for three channels whatever the file holds, so the byte offsets
        // in at() stay valid.
        u8* px = stbi_load((psx_screenshot_folder() / name).c_str(), &w, &h, &c, 3);
        if (!px) return {};
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        std::vector<u8> out(px, px + static_cast<size_t>(w) * h * 3);
        stbi_image_free(px);
        return out;
    }
    // Several tests take shot after shot of unchanged video memory and alter only the effect. The
    // invalidation comes first so that each of them is a new present.
    std::vector<u8> present_vram(const char* name) {
        gl_renderer_invalidate_present();
        return shot(name, [] { gl_renderer_present_vram(0, 0, 320, 240, 0, 1); });
    }
    // Packs a pixel as 0xRRGGBB, with row 0 at the top. For (160, 120) the offset is (120 * 320 +
    // 160) * 3 = 115680.
    static u32 at(const std::vector<u8>& rgb, int x, int y) {
        const u8* p = &rgb[(static_cast<size_t>(y) * 320 + x) * 3];
        return static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2];
    }
    static bool all(const std::vector<u8>& rgb, u32 colour) {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (at(rgb, x, y) != colour) return false;
        return !rgb.empty();
    }
    // Writes a chain and its shader and returns the chain's path. The shader always goes to the
    // same shader.glsl, so a second call in one test replaces the source of the first.
    std::string chain(const char* name, const std::string& pfx, const std::string& shader) {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete on disk before the path is handed out.
        std::ofstream(data / "shader.glsl") << shader;
        std::ofstream(data / name) << pfx;
        return (data / name).string();
    }
    void quiet_set_post_shader(const std::string& path) {
        testing::internal::CaptureStdout();
        gl_renderer_set_post_shader(path.c_str());
        testing::internal::GetCapturedStdout();
    }
    // The back buffer's pixel (window coordinates, bottom row 0).
    static u32 back_pixel(int x, int y) {
        u8 px[4] = {};
        // Framebuffer 0 is the window. The binding and the pack alignment stay changed after the
        // call, so tests that check GL state query it before reading pixels.
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        p_glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return static_cast<u32>(px[0]) << 16 | static_cast<u32>(px[1]) << 8 | px[2];
    }

    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
    int saved_vsync_ = 1;
    gl_test::Context gl_;
};

TEST_F(PostFxGl, AllOffDrawsNothingAndKeepsTheGlState) {
    // The clear happens before the scissor and the small viewport are set, so the window has one
    // known colour everywhere.
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glViewport(0, 0, 320, 240);
    p_glClearColor(0.2f, 0.4f, 0.6f, 1);
    p_glClear(GL_COLOR_BUFFER_BIT);
    const u32 before = back_pixel(100, 100);
    // These values differ from the GL defaults on purpose: a present that reset the state, instead
    // of leaving it alone, would show up in the queries below.
    p_glEnable(GL_SCISSOR_TEST);
    p_glScissor(0, 0, 320, 240);
    p_glEnable(GL_BLEND);
    p_glViewport(3, 4, 50, 60);
    postfx_present(1, 1, 0, 0, 320, 240);
    GLint vp[4] = {};
    p_glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 3);
    EXPECT_EQ(vp[3], 60);
    // The stencil variable starts at 1, the opposite of what is expected, so a query that wrote
    // nothing would fail the test.
    GLint sc = 0, bl = 0, st = 1;
    p_glGetIntegerv(GL_SCISSOR_TEST, &sc);
    p_glGetIntegerv(GL_BLEND, &bl);
    p_glGetIntegerv(GL_STENCIL_TEST, &st);
    EXPECT_EQ(sc, 1);
    EXPECT_EQ(bl, 1);
    EXPECT_EQ(st, 0);
    p_glDisable(GL_SCISSOR_TEST);
    p_glDisable(GL_BLEND);
    EXPECT_EQ(back_pixel(100, 100), before);
    EXPECT_EQ(postfx_test_state().source_valid, 0);

    // A 7-pixel-high rectangle draws nothing even with a chain that would paint everything.
    quiet_set_post_shader(chain("white.pfx", "pfx 1\npass w\n shader shader.glsl\n",
                                "void main() { o = vec4(1.0); }\n"));
    ASSERT_EQ(gl_renderer_post_shader_loaded(), 1);
    postfx_present(1, 1, 0, 0, 320, 7);
    EXPECT_EQ(back_pixel(10, 3), before);
    // One row more and the chain runs. Row 3 lies inside the 8 rows and turns white, while row 20
    // lies above them and keeps the clear colour.
    postfx_present(1, 1, 0, 0, 320, 8);
    EXPECT_EQ(back_pixel(10, 3), 0xFFFFFFu);
    EXPECT_EQ(back_pixel(10, 20), before);
}

TEST_F(PostFxGl, FxaaKeepsAFlatPictureAndSkipsGeneratedFrames) {
    t_->fill_rect(0, 0, 320, 240, 0x3DEF);  // mid grey
    const std::vector<u8> plain = present_vram("plain.png");
    ASSERT_FALSE(plain.empty());
    // The reference is read from an unfiltered shot, so the test does not depend on how the
    // renderer widens 5-bit colours to 8 bits.
    const u32 grey = at(plain, 160, 120);
    gl_renderer_set_post_aa(1);
    EXPECT_TRUE(all(present_vram("fxaa.png"), grey));
    gl_renderer_set_post_aa(2);
    EXPECT_TRUE(all(present_vram("fxaa_hq.png"), grey));
    // Each filtered present counts once, in either mode: two shots give 2, and the first one with
    // the filter off added nothing.
    const u64 passes = gl_renderer_post_aa_passes();
    EXPECT_EQ(passes, 2u);
    postfx_present(0, 0, 0, 0, 320, 240);
    EXPECT_EQ(gl_renderer_post_aa_passes(), passes) << "FXAA never runs on generated frames";

    // A hard slanted edge gets in-between shades along it, and only there.
    auto edge = [&] {
        t_->set_draw_area(0, 0, 1023, 511);
        t_->fill_rect(0, 0, 320, 240, 0);
        t_->draw_flat_triangle(0, 0, 319, 60, 0, 239, 0x7FFF);
    };
    gl_renderer_set_post_aa(0);
    edge();
    const std::vector<u8> hard = present_vram("hard.png");
    gl_renderer_set_post_aa(1);
    edge();
    const std::vector<u8> soft = present_vram("soft.png");
    // White arrives as 248 and black as 0, so a blue value from 17 to 231 can only come from
    // blending. The limit on changed pixels is 2560 of 76800, room for a narrow band along the
    // edges but not for a blurred picture.
    int changed = 0, mid = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const u32 a = at(hard, x, y), b = at(soft, x, y);
            if (a != b) ++changed;
            if ((b & 255) > 16 && (b & 255) < 232) ++mid;
        }
    EXPECT_GT(mid, 50);
    EXPECT_LT(changed, 320 * 8) << "flat areas stay as they were";
    EXPECT_EQ(at(soft, 10, 120), at(hard, 10, 120));
}

TEST_F(PostFxGl, BloomOfBlackIsBlackAndGeneratedFramesReuseTheGlow) {
    gl_renderer_set_bloom(1.0f);
    t_->fill_rect(0, 0, 320, 240, 0);
    EXPECT_TRUE(all(present_vram("black.png"), 0));
    gl_bloom_debug d{};
    // Both -1 values are out of range and leave the settings alone, so this call only reads the
    // counters.
    gl_renderer_bloom_debug(-1, -1, 0, &d);
    EXPECT_EQ(d.passes, 1u);
    EXPECT_EQ(postfx_test_state().mask_ok, 1) << "the mask was built from the presented surface";
    // A generated frame reuses bright and the six blurs and runs only the composite.
    postfx_present(0, 0, 0, 0, 320, 240);
    gl_renderer_bloom_debug(-1, -1, 0, &d);
    // Seven is the bright pass plus six blurs. The pass counter still rises to 2, because the
    // composite has to run on each frame.
    EXPECT_EQ(d.reused, 7u);
    EXPECT_EQ(d.passes, 2u);
    // After a size change the first generated frame runs them again.
    postfx_present(0, 0, 0, 0, 300, 200);
    gl_renderer_bloom_debug(-1, -1, 0, &d);
    // The total stays at 7; reuse at the new size would have made it 14.
    EXPECT_EQ(d.reused, 7u);
}

// Both triangles have the same colour, so brightness cannot explain a difference between them.
// Only the blend mode does.
TEST_F(PostFxGl, BloomGlowsWhereAdditivePrimitivesDrewAndNowhereElse) {
    auto draw = [&] {
        t_->set_draw_area(0, 0, 1023, 511);
        t_->fill_rect(0, 0, 320, 240, 0);
        t_->set_semi_transparency(1, 1);  // additive: marked as a glow source
        t_->draw_flat_triangle(0, 0, 150, 0, 0, 230, 0x6318);
        t_->set_semi_transparency(0, 0);  // opaque 2D: not marked
        t_->draw_flat_triangle(319, 0, 170, 0, 319, 230, 0x6318);
    };
    draw();
    const std::vector<u8> plain = present_vram("plain.png");
    gl_renderer_set_bloom(2.0f);
    // Drawn again because the glow mask is requested only once bloom is on, and the first drawing
    // was made without it.
    draw();
    const std::vector<u8> glow = present_vram("glow.png");
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(glow.empty());
    const u32 base = at(plain, 30, 60);
    // The colour 0x6318 has 24 in each 5-bit channel, and 24 * 8 = 192 = 0xC0. Adding it to black
    // changes nothing, so both triangles start out equal.
    EXPECT_EQ(base, 0xC0C0C0u);
    EXPECT_GT(at(glow, 30, 60) & 255, base & 255) << "the additive triangle glows";
    EXPECT_EQ(at(glow, 290, 60), at(plain, 290, 60)) << "the opaque one does not";
    // This point is outside both triangles, so it also shows that the blur does not spill onto
    // unmarked background.
    EXPECT_EQ(at(glow, 160, 200), 0u) << "the glow stays on the marked pixels";
}

TEST_F(PostFxGl, AUserChainChangesThePictureAndTakesLiveUniforms) {
    t_->fill_rect(0, 0, 320, 240, 0x001F);  // red
    const std::vector<u8> plain = present_vram("plain.png");
    const u32 red = at(plain, 160, 120);
    ASSERT_EQ(red, 0xF80000u);
    quiet_set_post_shader(chain("inv.pfx", "pfx 1\npass inv\n shader shader.glsl\n input u_tex source\n",
                                "void main() { o = vec4(1.0 - texture(u_tex, v_uv).rgb, 1.0); }\n"));
    ASSERT_EQ(gl_renderer_post_shader_loaded(), 1);
    // Red 0xF8 is 248, and 255 - 248 = 7, while the two empty channels turn into 0xFF.
    EXPECT_TRUE(all(present_vram("inv.png"), 0x07FFFFu));

    // Chain uniforms take the host's live value of the same name.
    quiet_set_post_shader(chain("tint.pfx", "pfx 1\npass t\n shader shader.glsl\n uniform u_col 0 0 1\n",
                                "void main() { o = vec4(u_col, 1.0); }\n"));
    EXPECT_TRUE(all(present_vram("blue.png"), 0x0000FFu));
    // The chain is not loaded again: the live value replaces the default from the file at the next
    // present. The host always passes four values, though this uniform declares three.
    psx_host_set_post_uniform("u_col", 0, 1, 0, 0);
    EXPECT_TRUE(all(present_vram("green.png"), 0x00FF00u));

    // A chain that does not compile turns itself off; the picture stays as presented.
    testing::internal::CaptureStdout();
    // The file itself parses, and the error lies in the shader. The capture spans both the load
    // and the first present, so the message is caught whichever of them prints it.
    gl_renderer_set_post_shader(chain("broken.pfx", "pfx 1\npass b\n shader shader.glsl\n", "void main() { x }\n").c_str());
    const std::vector<u8> off = present_vram("broken.png");
    const std::string log = testing::internal::GetCapturedStdout();
    // The chain's name is its path cut to 31 characters.
    const std::string name = (data / "broken.pfx").string().substr(0, 31);
    EXPECT_NE(log.find("halcyne: post effect '" + name + "' pass 'b' did not compile; effect off"), std::string::npos);
    EXPECT_STREQ(postfx_test_state().user_status, "pass 'b' did not compile");
    EXPECT_TRUE(all(off, red));
}

TEST_F(PostFxGl, HistoryReadsTransparentBlackFirstThenTheLastRealFrame) {
    t_->fill_rect(0, 0, 320, 240, 0x001F);
    // Red while the history is empty (alpha 0); afterwards the history's red in the green channel.
    quiet_set_post_shader(chain("hist.pfx", "pfx 1\npass h\n shader shader.glsl\n input u_h history\n",
                                "void main() {\n"
                                "    vec4 h = texture(u_h, v_uv);\n"
                                "    o = h.a < 0.5 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, h.r, 0.0, 1.0);\n"
                                "}\n"));
    EXPECT_TRUE(all(present_vram("h1.png"), 0xFF0000u));
    // A generated frame does not update the history.
    postfx_present(0, 0, 0, 0, 320, 240);
    // Had the generated frame been stored, the history would now be green with no red, and this
    // shot would be black. The full 0xFF also shows that the chain's own output is kept, as the
    // guest picture's red is only 0xF8.
    EXPECT_TRUE(all(present_vram("h2.png"), 0x00FF00u));
    // The previous real frame was pure green, so its red channel is 0.
    EXPECT_TRUE(all(present_vram("h3.png"), 0x000000u));
}

TEST_F(PostFxGl, ADepthInputReadsTheSceneDepthAsScreenDepth) {
    t_->fill_rect(0, 0, 320, 240, 0x001F);
    // Nothing 3D was drawn: the depth map holds screen depth 0 everywhere.
    quiet_set_post_shader(chain("depth.pfx", "pfx 1\npass d\n shader shader.glsl\n input u_d depth\n",
                                "void main() { o = vec4(texture(u_d, v_uv).r == 0.0 ? 1.0 : 0.5, 0.0, 0.0, 1.0); }\n"));
    ASSERT_EQ(gl_renderer_post_shader_loaded(), 1);
    EXPECT_EQ(postfx_test_state().depth_on, 1);
    EXPECT_EQ(postfx_test_state().bcls_on, 0) << "the chain reads no mask";
    // Any depth other than 0 would give half red instead, so a full red picture proves the value
    // at every pixel.
    EXPECT_TRUE(all(present_vram("depth.png"), 0xFF0000u));
    EXPECT_EQ(postfx_test_state().depth_ok, 1) << "the map was built from the presented surface";
}

TEST_F(PostFxGl, A24BitFramePresentedShowsTheHdImage) {
    const fs::path base = data / "fmv_hd";
    // A movie with a single frame, recognised by the guest picture that is added to its index. The
    // same picture is presented below.
    fmv_hd_fixture::Index ix;
    ix.lba = {0};
    ix.last_lba = 100;
    ix.add_guest(fmv_hd_fixture::guest_picture(0, 0));
    fmv_hd_fixture::write_movie(base / "m", ix, 1, 64, 48);
    std::ofstream(base / "liste.txt") << "m\n";
    setenv("PSX_FMV_HD_DIR", base.c_str(), 1);
    // The cached environment is dropped and the movie support shut down, so that the next present
    // starts over with the directory set above.
    psx_env_reset_for_tests();
    gpu_fmv_hd_shutdown();
    const std::vector<u32> guest = fmv_hd_fixture::guest_picture(0, 0);
    gl_renderer_note_present_depth24(1);
    auto present = [&] { gl_renderer_present(guest.data(), 320, 240, 0, 1, 0, 1000, 1, 0, 0, 10, 10, 1); };
    // The first present only sets the background work going. The test waits for it to finish
    // before it takes the shot, otherwise the result would depend on timing.
    present();
    ASSERT_EQ(gpu_fmv_hd_test_wait_idle(5000), 1);
    const std::vector<u8> hd = shot("hd.png", present);
    EXPECT_TRUE(all(hd, fmv_hd_fixture::frame_colour(0)));
    u64 frames = 0;
    gpu_fmv_hd_stats(&frames, nullptr, nullptr);
    EXPECT_GE(frames, 1u);
    // A frame that is not 24-bit shows the guest picture and resets the tracking.
    gl_renderer_note_present_depth24(0);
    const std::vector<u8> plain = shot("plain.png", present);
    EXPECT_FALSE(all(plain, fmv_hd_fixture::frame_colour(0)));
    gl_renderer_note_present_depth24(0);
    // Shut down while the movie files and the context still exist, since TearDown removes both.
    gpu_fmv_hd_shutdown();
}

}  // namespace
