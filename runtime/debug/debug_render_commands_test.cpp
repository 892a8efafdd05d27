// The renderer switch commands over the real loopback path on the OpenGL back end (llvmpipe
// under Xvfb): each reply shows the value its owner holds after the request, and a switch sent
// while the render thread runs changes the next presented frame.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/common/run_mode.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/frame/host_look.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/sw_present.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/post_fx.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/render/test/render_scenes.h"

namespace fs = std::filesystem;

namespace {

// Pixels that differ between two PNG files' pictures; -1 when one does not decode or the sizes differ.
long rendertest_diff(const std::string& a, const std::string& b) {
    // Both pictures are decoded to three channels whatever the files hold, so an alpha channel
    // cannot count as a difference. The channel count that stb reports in n is not used.
    int aw = 0, ah = 0, bw = 0, bh = 0, n = 0;
    auto load = [&n](const std::string& png, int* w, int* h) {
        return stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()), static_cast<int>(png.size()), w,
                                     h, &n, 3);
    };
    unsigned char* pa = load(a, &aw, &ah);
    unsigned char* pb = load(b, &bw, &bh);
    // The -1 for unusable input fails both kinds of check made below, equal to 0 and greater than
    // 0, so a broken shot cannot pass as either same or changed.
    long diff = -1;
    if (pa && pb && aw == bw && ah == bh) {
        diff = 0;
        // memcmp's result is reduced to 0 or 1, so a pixel counts once however many of its
        // channels differ.
        for (long i = 0; i < static_cast<long>(aw) * ah; ++i) diff += std::memcmp(pa + i * 3, pb + i * 3, 3) != 0;
    }
    // stb frees with plain free by default, so a picture that failed to decode and is null needs
    // no test.
    stbi_image_free(pa);
    stbi_image_free(pb);
    return diff;
}


}  // namespace

// Runs a debug server and a GL context side by side: requests go in through the session, and their
// effect is read from the replies, the renderer's getters or a screenshot. The renderer's switches
// are global, so TearDown sets them back for the next test.
struct DebugRenderCommandsTest : ::testing::Test, DbgsrvSession {
    void SetUp() override {
        data_ = halcyne_test::fresh_dir("dbg_render");
        // Points the user data folder at a fresh directory, which TearDown deletes after unsetting
        // the variable.
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        g_headless = 0;
        vram_ = render_scenes::start_image();
        // An empty string means the context opened; otherwise it holds the reason, and the server
        // is not started.
        if (auto why = gl_.open("halcyne debug renderer switches", vram_.data(), 1); !why.empty())
            SKIP_OR_FAIL_UNDER_CI(why);
        gl_present_test_reset_shots();
        start_server();
    }
    void TearDown() override {
        // The server goes first so that no request can reach the renderer while it is being reset.
        // The render thread stops next, well before the context closes.
        stop_server();
        // GoogleTest calls TearDown even when SetUp stopped early, so the context may be absent
        // here.
        if (gl_.context) gl_renderer_render_thread_stop();
        gl_renderer_set_dithering(1);
        gl_renderer_set_post_aa(0);
        gl_renderer_set_ws_ablate(0);
        gl_renderer_set_texture_lod(0, 1);
        gl_renderer_bloom_debug(0.0f, -1.0f, -1, nullptr);
        psx_video_set_scanlines(0, 0.5f);
        gl_renderer_pass_force_refuse(0);
        gl_.close(vram_.data());
        unsetenv("XDG_DATA_HOME");
        if (!data_.empty()) fs::remove_all(data_);
    }
    // One frame: a dithered Gouraud triangle on a cleared picture, presented with a screenshot;
    // the shot's bytes once the render thread has drawn it.
    std::string frame(const std::string& tag) {
        // Draws through the back end's function table, as the emulated GPU would, starting from
        // the same state and the same cleared area each time. Two calls with equal switches must
        // therefore give equal pictures, which the comparisons rely on.
        const GpuBackend* t = gl_backend_get();
        render_scenes::reset_state(t);
        t->fill_rect(0, 0, 320, 240, render_scenes::rgb15(3, 5, 7));  // nothing of the last frame stays
        // The entry is optional in the table, so it is tested for null. It turns on the guest's
        // own dither flag; whether dithering shows is then up to the renderer's switch.
        if (t->set_dither) t->set_dither(1);
        // Three different corner colours give a gradient, whose in-between shades are what
        // dithering changes; a flat colour could hide the switch.
        t->draw_gouraud_triangle(8, 8, render_scenes::rgb15(2, 3, 4), 300, 20, render_scenes::rgb15(29, 17, 6), 40,
                                 230, render_scenes::rgb15(9, 27, 21));
        const std::string name = tag + ".png";
        // The shot is requested before the present it is meant to catch.
        EXPECT_TRUE(present_shot_request(name.c_str()));
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        gl_renderer_render_thread_frame_boundary();
        // Without this wait the file could be read before the render thread has written it.
        gl_renderer_render_thread_sync("test shot");  // the thread's work is done
        std::ifstream f(psx_screenshot_folder() / name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(bytes.empty()) << name;
        return bytes;
    }

    std::vector<u16> vram_;
    fs::path data_;
    gl_test::Context gl_;
};

TEST_F(DebugRenderCommandsTest, RepliesShowTheValueInForce) {
    struct Case {
        const char* fields;
        const char* member;
        double want;
    };
    // The rows run in order against one server, and many rely on the value left by an earlier row.
    // Dithering shows three treatments: mode 5 gives 0, mode 2 is taken, and then a missing mode
    // or -1 leaves the 2 in place. Anisotropy is clamped instead, 32 to 16 and 0 to 1, while a
    // scanline strength of 150 is ignored and 30 stays.
    const Case cases[] = {
        {"\"cmd\":\"dithering\",\"mode\":5", "mode", 0},
        {"\"cmd\":\"dithering\",\"mode\":2", "mode", 2},
        {"\"cmd\":\"dithering\"", "mode", 2},
        {"\"cmd\":\"dithering\",\"mode\":-1", "mode", 2},
        {"\"cmd\":\"gl_ws_ablate\",\"mode\":3", "mode", 3},
        {"\"cmd\":\"gl_ws_ablate\",\"mode\":4", "mode", 0},
        {"\"cmd\":\"post_aa\",\"mode\":2", "mode", 2},
        {"\"cmd\":\"post_aa\",\"mode\":7", "mode", 0},
        {"\"cmd\":\"post_aa\"", "gpu_us", 0},
        {"\"cmd\":\"gl_texwin_batch\",\"on\":0", "on", 0},
        {"\"cmd\":\"gl_texwin_batch\",\"on\":9", "on", 1},
        {"\"cmd\":\"gl_wide_fast\",\"on\":3", "on", 1},
        {"\"cmd\":\"gl_wide_fast\",\"on\":0", "on", 0},
        {"\"cmd\":\"accurate_blending\",\"on\":0", "on", 0},
        {"\"cmd\":\"accurate_blending\",\"on\":1", "on", 1},
        {"\"cmd\":\"texture_filter\",\"mode\":3", "mode", 3},
        {"\"cmd\":\"texture_filter\",\"mode\":9", "mode", 0},
        {"\"cmd\":\"texture_lod\",\"mode\":1", "mode", 1},
        {"\"cmd\":\"texture_lod\",\"aniso\":32", "aniso", 16},
        {"\"cmd\":\"texture_lod\",\"aniso\":32", "mode", 1},
        {"\"cmd\":\"texture_lod\",\"aniso\":0", "aniso", 1},
        {"\"cmd\":\"texture_lod\",\"aniso\":0", "mode", 1},
        {"\"cmd\":\"texture_lod\",\"mode\":0", "aniso", 1},
        {"\"cmd\":\"scanline\",\"on\":1,\"pct\":30", "strength_pct", 30},
        {"\"cmd\":\"scanline\",\"pct\":150", "strength_pct", 30},
        {"\"cmd\":\"scanline\",\"pct\":50", "strength_pct", 50},
        {"\"cmd\":\"scanline\",\"pct\":50", "scanlines", 1},
        {"\"cmd\":\"scanline\",\"on\":0", "scanlines", 0},
        {"\"cmd\":\"scanline\",\"on\":0", "strength_pct", 50},
        {"\"cmd\":\"bloom\",\"strength\":0.5,\"threshold\":0.25", "strength", 0.5},
        {"\"cmd\":\"bloom\",\"strength\":3", "strength", 0.5},
        {"\"cmd\":\"bloom\",\"threshold\":0", "threshold", 0.25},
        {"\"cmd\":\"bloom\",\"strength\": 1.25", "strength", 1.25},
        {"\"cmd\":\"render_pass_refuse\"", "on", 1},
        {"\"cmd\":\"render_pass_refuse\",\"on\":0", "on", 0},
    };
    // A value out of range is no error: each reply must still say ok and carry the value now in
    // force. Rows that repeat a request do so to check another member of the reply.
    for (const Case& c : cases) {
        cJSON* j = ask(c.fields);
        EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(j, "ok"))) << c.fields;
        EXPECT_DOUBLE_EQ(dbgsrv_num(j, c.member), c.want) << c.fields << " " << c.member;
        cJSON_Delete(j);
    }
    // The owners hold what the replies said.
    EXPECT_EQ(gl_renderer_dithering(), 2);
    // The last texture_lod row sent mode 0, and the aniso of 0 before it had been raised to 1.
    EXPECT_EQ(gl_renderer_texture_lod(), 0);
    EXPECT_EQ(gl_renderer_anisotropy(), 1);
    EXPECT_FLOAT_EQ(gl_renderer_get_bloom(), 1.25f);
    EXPECT_EQ(gl_renderer_pass_force_refused(), 0);
    // The refusal was just switched off, so a 1 afterwards can only come from the default taken
    // for the text "x".
    cJSON_Delete(ask("\"cmd\":\"render_pass_refuse\",\"on\":\"x\""));
    EXPECT_EQ(gl_renderer_pass_force_refused(), 1) << "a field that is no number is the default";
}

TEST_F(DebugRenderCommandsTest, BloomTimingSumsResetOnRead) {
    // This first reply is thrown away; it takes whatever timings earlier frames left, so that the
    // next read covers a span in which nothing was presented.
    cJSON* j = ask("\"cmd\":\"bloom\",\"strength\":1");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"bloom\"");
    EXPECT_EQ(dbgsrv_num(j, "timed"), 0) << "no frame between the two reads";
    EXPECT_EQ(dbgsrv_num(j, "gen_timed"), 0);
    EXPECT_EQ(dbgsrv_num(j, "us_mean"), 0);
    for (const char* key : {"passes", "reused", "gen_us_mean", "threshold"})
        EXPECT_NE(dbgsrv_num(j, key), -12345) << key;
    cJSON_Delete(j);
}

TEST_F(DebugRenderCommandsTest, SwitchesSentWhileTheRenderThreadRunsChangeTheNextFrame) {
    // Known starting values, as the plain picture below is the reference for every later
    // comparison.
    gl_renderer_set_dithering(0);
    psx_video_set_scanlines(0, 0.5f);
    // Captures and drops what starting the thread prints, keeping it out of the test output.
    testing::internal::CaptureStdout();
    const int started = gl_renderer_render_thread_start(1);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(started, 0);
    const std::string plain = frame("plain");
    // Proves the scene repeats exactly. Otherwise a difference seen after a switch could be mere
    // noise between frames.
    EXPECT_EQ(rendertest_diff(frame("plain_again"), plain), 0) << "the same frame twice gives the same picture";

    cJSON* j = ask("\"cmd\":\"dithering\",\"mode\":1");
    EXPECT_EQ(dbgsrv_num(j, "mode"), 1);
    cJSON_Delete(j);
    // Makes sure the request did not stop the render thread, in which case the next frame would no
    // longer test the threaded path.
    ASSERT_EQ(gl_renderer_render_thread_active(), 1);
    const std::string dithered = frame("dithered");
    EXPECT_GT(rendertest_diff(dithered, plain), 0) << "dithering shows in the next frame";
    cJSON_Delete(ask("\"cmd\":\"dithering\",\"mode\":0"));
    // Switching back must restore the reference exactly, which also leaves scanlines as the only
    // change in the next step.
    EXPECT_EQ(rendertest_diff(frame("undithered"), plain), 0);

    j = ask("\"cmd\":\"scanline\",\"on\":1,\"pct\":80");
    EXPECT_EQ(dbgsrv_num(j, "scanlines"), 1);
    cJSON_Delete(j);
    EXPECT_GT(rendertest_diff(frame("scanlines"), plain), 0) << "scanlines show in the next frame";
    cJSON_Delete(ask("\"cmd\":\"scanline\",\"on\":0"));
    // Equal to the reference again, so the scanline switch leaves nothing behind in later frames.
    EXPECT_EQ(rendertest_diff(frame("no_scanlines"), plain), 0);
}
