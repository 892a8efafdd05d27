// The renderer and presentation status commands over the real loopback path, before any GL or
// Vulkan renderer runs: the owners not built yet answer through their stand-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/debug/debug_commands.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/render/vk_renderer_test.h"

namespace {

// Backs the abort_detail pointer. The stats struct gets only a c_str(), so this string has to
// outlive the call and stay unchanged while a reply is built from it.
std::string s_presenttest_detail;
// A stats source with fixed numbers. Fields not set here keep their value-initialised state, and
// the abort test relies on that for the GL reason, which has to come out as an empty string.
void presenttest_aborted(RenderPassStats* out) {
    *out = RenderPassStats{};
    out->aborted = 3;
    out->abort_reason = "guest_fault";
    out->abort_attempt = 12;
    // Index 2 of a rectangle is its width and index 3 its height: the 320 here comes back as "w",
    // and the 240 below as "h".
    out->abort_rect[2] = 320;
    out->abort_gl.resource = "fbo";
    out->abort_gl.generation_rect[3] = 240;
    out->abort_detail = s_presenttest_detail.c_str();
}

struct DebugPresentCommandsTest : DebugServerTest {
    // The source is process-wide, so it is taken out here even when an ASSERT has ended the test
    // early. Left in place, it would give later tests the aborted statistics.
    void TearDown() override {
        debug_render_pass_set_source(nullptr);
        DebugServerTest::TearDown();
    }
};

TEST_F(DebugPresentCommandsTest, EveryStatusReplyParsesBeforeTheRenderer) {
    for (const char* cmd : {"gl_interp", "batch_sites", "dynres", "frame_gen", "render_thread", "vk_perf",
                            "hd_uploads", "fmv_hd", "render_pass_stats"}) {
        cJSON* j = ask(std::string("\"cmd\":\"") + cmd + "\"");
        EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(j, "ok"))) << cmd;
        cJSON_Delete(j);
    }
    // This part compares the reply's raw text, which parsing would hide. The line ending is
    // stripped first because the expected string has none.
    std::string raw;
    cJSON_Delete(ask("\"id\":77,\"cmd\":\"frame_gen\"", &raw));
    while (!raw.empty() && raw.back() == '\n') raw.pop_back();
    char fragment[4096];
    // The owner writes only the members, without braces. The command has to wrap them unchanged
    // between the id and ok head and the closing brace.
    ASSERT_GT(gl_renderer_frame_gen_json(fragment, sizeof fragment), 0);
    EXPECT_EQ(raw, std::string("{\"id\":77,\"ok\":true,") + fragment + "}") << "frame generation's own fragment";
    // Pins the order of the first members as well: id, ok, enabled, active.
    EXPECT_EQ(raw.rfind("{\"id\":77,\"ok\":true,\"enabled\":0,\"active\":0,", 0), 0u) << raw;
    cJSON* j = ask("\"cmd\":\"vk_perf\",\"count\":1000");
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(j, "vk_perf")), 0) << "no Vulkan frame yet";
    cJSON_Delete(j);
    j = ask("\"cmd\":\"gl_interp\"");
    EXPECT_STREQ(cJSON_GetObjectItem(j, "source")->valuestring, "vblank");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"hd_uploads\",\"x\":5,\"y\":7");
    EXPECT_EQ(cJSON_GetObjectItem(j, "count")->valueint, 0);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(j, "uploads")), 0);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"batch_sites\"");
    EXPECT_TRUE(cJSON_IsArray(cJSON_GetObjectItem(j, "tex")));
    EXPECT_TRUE(cJSON_IsArray(cJSON_GetObjectItem(j, "flat")));
    cJSON_Delete(j);
}

// With no pass run yet the failure is a JSON null but the detail is still a string, so a client
// can read the detail without a type check.
TEST_F(DebugPresentCommandsTest, RenderPassStatsBeforeAnyPass) {
    std::string raw;
    cJSON* j = ask("\"cmd\":\"render_pass_stats\"", &raw);
    EXPECT_TRUE(cJSON_IsNull(cJSON_GetObjectItem(j, "last_failure")));
    EXPECT_STREQ(cJSON_GetObjectItem(j, "last_abort_detail")->valuestring, "");
    const char* order[] = {"plans", "dropped", "disabled", "promotions", "frame_images", "journaled",
                           "backups_reused", "pass_attempts", "local_status", "admission", "last_failure",
                           "last_abort_detail", "span_fail"};
    // Each search starts where the last key was found, so a key that is present but too early
    // fails too. The quotes and colon in the pattern keep a key from matching the tail of a longer
    // one.
    size_t at = 0;
    for (const char* key : order) {
        const size_t p = raw.find(std::string("\"") + key + "\":", at);
        ASSERT_NE(p, std::string::npos) << key << " in order";
        at = p;
    }
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(j, "dropped")), 6);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(j, "admission")), 13);
    // The address travels as text with eight hex digits, so zero is "0x00000000" and not the
    // number 0.
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetObjectItem(j, "span_fail"), "pc")->valuestring, "0x00000000");
    cJSON_Delete(j);
}

TEST_F(DebugPresentCommandsTest, RenderPassStatsAfterAnAbort) {
    // A detail of quotes and backslashes far beyond the limit: escaped, cut, still a string.
    s_presenttest_detail = "pc=\"0x80010000\" path=C:\\x " + std::string(3000, '"');
    debug_render_pass_set_source(presenttest_aborted);
    // The detail is 26 characters of prefix plus 3000 quotes, and each quote needs a backslash in
    // the reply. A cut between a backslash and its quote would swallow the string's closing quote
    // and spoil the JSON.
    cJSON* j = ask("\"cmd\":\"render_pass_stats\"");
    EXPECT_EQ(cJSON_GetObjectItem(j, "aborted")->valueint, 3);
    const cJSON* f = cJSON_GetObjectItem(j, "last_failure");
    ASSERT_TRUE(cJSON_IsObject(f));
    EXPECT_STREQ(cJSON_GetObjectItem(f, "reason")->valuestring, "guest_fault");
    EXPECT_EQ(cJSON_GetObjectItem(f, "attempt")->valueint, 12);
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(f, "rect"), "w")->valueint, 320);
    const cJSON* gl = cJSON_GetObjectItem(f, "gl");
    EXPECT_STREQ(cJSON_GetObjectItem(gl, "reason")->valuestring, "") << "no GL reason";
    EXPECT_STREQ(cJSON_GetObjectItem(gl, "resource")->valuestring, "fbo");
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(gl, "generation_rect"), "h")->valueint, 240);
    const std::string detail = cJSON_GetObjectItem(j, "last_abort_detail")->valuestring;
    // After parsing, the escapes are gone, so the start has to match the source text character for
    // character.
    EXPECT_EQ(detail.rfind("pc=\"0x80010000\" path=C:\\x \"", 0), 0u) << detail.substr(0, 40);
    // Of the 3026 characters, between 501 and 1151 may survive. The lower bound catches a reply
    // that drops the detail instead of cutting it.
    EXPECT_LT(detail.size(), 1152u);
    EXPECT_GT(detail.size(), 500u);
    cJSON_Delete(j);
}

// On the real OpenGL back end (llvmpipe under Xvfb in CI): a frame drawn with the mask checked
// breaks the textured batch for a blended flat rectangle and the flat batch for the next
// textured triangle, so both tables count flush sites.
TEST_F(DebugPresentCommandsTest, BatchSitesAndVideoInfoOnTheGlRenderer) {
    std::vector<u16> vram(1024 * 512, 0x7C1F);
    gl_test::Context gl;
    // An empty string means the context opened; otherwise it holds the reason for the skip
    // message. Close is called on the failing path too.
    if (auto why = gl.open("halcyne debug present test", vram.data(), 2); !why.empty()) {
        gl.close(vram.data());
        SKIP_OR_FAIL_UNDER_CI(why);
    }
    const GpuBackend* t = gl_renderer_test_table();
    t->set_draw_area(0, 0, 1023, 511);
    t->set_color_modulation(128, 128, 128, 1);
    // Pending uploads go out and the counters drop to zero before the first draw, so the tables
    // report the draws below and not the setup.
    gl_renderer_flush_cpu_uploads();
    gl_renderer_test_reset_counters();
    t->set_mask_bits(0, 1);
    t->draw_textured_triangle(0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 12 | 2 << 7);
    // Blending is on for the rectangle alone and off again for the second triangle. The sequence
    // textured, flat, textured is what gives each table a flush.
    t->set_semi_transparency(1, 1);
    t->draw_flat_rect(4, 4, 4, 4, 0x0421);
    t->set_semi_transparency(0, 0);
    t->draw_textured_triangle(20, 0, 0, 0, 21, 0, 1, 0, 20, 1, 0, 1, 0, 0, 12 | 2 << 7);
    std::vector<u16> out(1024 * 32);
    // The readback has to show all three draws, so anything still batched must be drawn before the
    // tables are asked for. The pixels themselves are not compared.
    t->vram_transfer_out(0, 0, 1024, 32, out.data());
    cJSON* j = ask("\"cmd\":\"batch_sites\"");
    EXPECT_GT(cJSON_GetArraySize(cJSON_GetObjectItem(j, "tex")), 0);
    EXPECT_GT(cJSON_GetArraySize(cJSON_GetObjectItem(j, "flat")), 0);
    const cJSON* pair = cJSON_GetArrayItem(cJSON_GetObjectItem(j, "tex"), 0);
    EXPECT_EQ(cJSON_GetArraySize(pair), 2) << "[site, count]";
    EXPECT_GT(cJSON_GetArrayItem(pair, 1)->valuedouble, 0);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"video_info\"");
    EXPECT_EQ(cJSON_GetObjectItem(j, "gl")->valueint, 1);
    EXPECT_STREQ(cJSON_GetObjectItem(j, "backend")->valuestring, "opengl");
    EXPECT_EQ(cJSON_GetObjectItem(j, "alloc_scale")->valueint, 0) << "no dynamic resolution";
    // The 2 is the scale passed to gl.open, and the internal line count has to follow it: twice
    // the display height.
    EXPECT_EQ(cJSON_GetObjectItem(j, "effective_scale")->valueint, 2);
    EXPECT_EQ(cJSON_GetObjectItem(j, "internal_lines")->valueint, cJSON_GetObjectItem(j, "display_h")->valueint * 2);
    EXPECT_GT(cJSON_GetObjectItem(j, "gl_max_dim")->valueint, 0);
    cJSON_Delete(j);
    t->set_mask_bits(0, 0);
    gl.close(vram.data());
}

// On the real Vulkan back end (lavapipe under Xvfb in CI): 300 presented frames, of which the
// report keeps the newest 256.
TEST_F(DebugPresentCommandsTest, VulkanFrameTimingsKeepTheNewest256) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(psx_host_window_open("halcyne debug Vulkan test", 640, 4, 3, 1, nullptr, 2), 0);
    std::vector<u16> vram(1024 * 512, 0x03E0);
    gpu_reset_state(0);
    const GpuBackend* t = vk_renderer_test_table();
    t->init(vram.data());
    t->set_scale(1);
    vk_renderer_set_present_mode(0);
    // Whatever the context setup prints is kept, because it becomes the explanation in the skip
    // message at the end.
    testing::internal::CaptureStdout();
    // A failure is remembered instead of returning here: the window, the SDL subsystem and the GPU
    // state have to be put back on both paths, so the skip comes last.
    const bool ok = vk_renderer_init_context(g_sdl_window);
    const std::string out = testing::internal::GetCapturedStdout();
    if (ok) {
        // With 300 frames presented and 256 kept, the oldest 44 have dropped out. Asking for 1000
        // has to give what is held, not an error.
        for (int i = 0; i < 300; ++i) vk_renderer_present_vram(0, 0, 320, 240, 0, 0);
        cJSON* j = ask("\"cmd\":\"vk_perf\",\"count\":1000");
        const cJSON* frames = cJSON_GetObjectItem(j, "vk_perf");
        EXPECT_EQ(cJSON_GetArraySize(frames), 256);
        const cJSON* first = cJSON_GetArrayItem(frames, 0);
        const cJSON* last = cJSON_GetArrayItem(frames, 255);
        // An index past the end gives null, so these stop the test before the comparison reads
        // through a missing frame.
        ASSERT_NE(first, nullptr);
        ASSERT_NE(last, nullptr);
        EXPECT_LT(cJSON_GetObjectItem(first, "f")->valuedouble, cJSON_GetObjectItem(last, "f")->valuedouble)
            << "oldest first";
        cJSON_Delete(j);
        // A count below the number held limits the reply.
        j = ask("\"cmd\":\"vk_perf\",\"count\":3");
        EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(j, "vk_perf")), 3);
        cJSON_Delete(j);
        // The renderer goes down before the window it presents to.
        vk_renderer_shutdown();
    }
    psx_host_window_close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    gpu_reset_state(0);
    if (!ok) SKIP_OR_FAIL_UNDER_CI("no Vulkan context: " + out);
}

}  // namespace
