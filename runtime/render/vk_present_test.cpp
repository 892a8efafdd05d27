// Vulkan presentation: the letterbox rectangles, the overlay positions and the performance JSON
// as tables; on lavapipe under Xvfb with the validation layer on, the presented image copied
// back from the swapchain against the software presentation of the same VRAM, letterboxing in a
// wider window, the blit fallback, overlays and a resized window.
#include <SDL.h>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include "runtime/netplay/netplay.h"
#include "runtime/render/vk_renderer_test.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/host/game_window.h"
#include "runtime/render/test/render_scenes.h"
#include "runtime/render/vk_renderer.h"

namespace {

namespace rs = render_scenes;

// Rectangles are left, top, right, bottom, and the picture takes the largest centred area of its
// shape. At 4:3 in 1920 x 1080 the height limits it: 1080 * 4 / 3 = 1440 wide, leaving 240 on
// either side. In 1024 x 1024 the width limits it: 768 lines, 128 above and below.
TEST(VkPresentTables, DestinationRectangles) {
    struct Case {
        int num, den;
        u32 w, h;
        int want[4];
    } cases[] = {
        {4, 3, 1920, 1080, {240, 0, 1680, 1080}},
        {4, 3, 1024, 1024, {0, 128, 1024, 896}},
        {4, 3, 320, 240, {0, 0, 320, 240}},
        {4, 3, 640, 240, {160, 0, 480, 240}},
        {16, 9, 1920, 1080, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        int r[4];
        vk_renderer_test_dest_rect(c.num, c.den, c.w, c.h, r);
        EXPECT_EQ(std::vector<int>(r, r + 4), std::vector<int>(c.want, c.want + 4)) << c.w << "x" << c.h;
    }
    int r[4];
    // A picture of fewer than 240 lines keeps its share of the height instead of being stretched:
    // 224 / 240 of 1080 is 1008, and the 72 lines left over are split into 36 above and 36 below.
    vk_renderer_test_cpu_rect(320, 224, 1920, 1080, r);
    EXPECT_EQ(r[1], 36);
    EXPECT_EQ(r[3] - r[1], 1008);
    vk_renderer_test_cpu_rect(320, 240, 1920, 1080, r);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[3], 1080);
    for (int bad : {0, -3}) {
        // 16:9 goes in first, so the 4:3 read back afterwards can only come from the rejected
        // numerator falling back to the default, not from a value that was already there.
        vk_renderer_set_display_aspect(16, 9);
        vk_renderer_set_display_aspect(bad, 9);
        int num, den;
        vk_renderer_test_aspect(&num, &den);
        EXPECT_EQ(num, 4);
        EXPECT_EQ(den, 3);
    }
}

// Each overlay at its own size: the text at (8, 8), the meter at the right edge and centred, the
// rewind panel centred and rising from the bottom edge, the menu centred; an image as large as the
// window goes to its edge.
TEST(VkPresentTables, OverlaysAtTheirOwnSize) {
    struct Case {
        const char* what;
        u32 w, h;
        // Only the sizes enter the position arithmetic, so the pixel pointers stay null. The order
        // is text, meter, rewind panel, menu.
        VkOverlayImage o[4];
        float slide;
        // The meter sits 8 from the right: 1280 - 30 - 8 = 1242, and (720 - 200) / 2 = 260 down.
        // The panel's top is the window height less slide times its own height: 1080 - 0.5 * 176 =
        // 992. In the 640 x 480 case the meter's sums give 0, 0, but 8, 8 is expected, as its
        // margin holds on both axes.
        int want[4][2];
    } const cases[] = {
        {"720 lines, panel hidden", 1280, 720,
         {{nullptr, 100, 20}, {nullptr, 30, 200}, {nullptr, 640, 176}, {nullptr, 640, 480}}, 0.0f,
         {{8, 8}, {1242, 260}, {320, 720}, {320, 120}}},
        {"720 lines, panel up", 1280, 720,
         {{nullptr, 100, 20}, {nullptr, 30, 200}, {nullptr, 640, 176}, {nullptr, 640, 480}}, 1.0f,
         {{8, 8}, {1242, 260}, {320, 544}, {320, 120}}},
        {"1,080 lines: nothing grows", 1920, 1080,
         {{nullptr, 100, 20}, {nullptr, 32, 240}, {nullptr, 640, 176}, {nullptr, 640, 480}}, 0.5f,
         {{8, 8}, {1880, 420}, {640, 992}, {640, 300}}},
        {"images as large as the window", 640, 480,
         {{nullptr, 700, 500}, {nullptr, 632, 480}, {nullptr, 640, 176}, {nullptr, 640, 480}}, 0.25f,
         {{8, 8}, {8, 8}, {0, 436}, {0, 0}}},
    };
    for (const Case& c : cases) {
        int pos[4][2];
        vk_renderer_test_overlay_positions(c.w, c.h, c.o, c.slide, pos);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(pos[i][0], c.want[i][0]) << c.what << ", overlay " << i;
            EXPECT_EQ(pos[i][1], c.want[i][1]) << c.what << ", overlay " << i;
        }
    }
}

TEST(VkPresentTables, PerfJsonIsValidOrEmpty) {
    char buf[200000];
    EXPECT_EQ(vk_perf_json(buf, sizeof buf, 0), 2);
    EXPECT_STREQ(buf, "[]");
    // More frames than the 256 records kept, so the oldest 44 must drop out. The checks below want
    // 256 objects in rising order whose frame numbers span exactly 255.
    vk_renderer_test_commit_frames(300);
    const int n = vk_perf_json(buf, sizeof buf, 1000);
    ASSERT_GT(n, 2);
    cJSON* j = cJSON_Parse(buf);
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(cJSON_GetArraySize(j), 256);
    const int first = cJSON_GetObjectItem(cJSON_GetArrayItem(j, 0), "f")->valueint;
    const int last = cJSON_GetObjectItem(cJSON_GetArrayItem(j, 255), "f")->valueint;
    EXPECT_EQ(last - first, 255);
    cJSON_Delete(j);
    // The writer stops once the length reaches the size less 256: a buffer that ends 256 bytes
    // after the first object holds that object alone, though a second would fit.
    const std::string two(buf, static_cast<size_t>(vk_perf_json(buf, sizeof buf, 2)));
    // find gives the first object's closing brace, so adding 1 gives the length up to and
    // including it. With no second object, npos + 1 wraps to 0, which the next assertion catches.
    const size_t first_end = two.find("},{") + 1;
    ASSERT_GT(first_end, 1u);
    ASSERT_LT(two.size() - first_end, 256u) << "the second object is shorter than the spare 256";
    std::vector<char> room(first_end + 256, 'x');
    const int kept = vk_perf_json(room.data(), room.size(), 2);
    EXPECT_EQ(std::string(room.data(), static_cast<size_t>(kept)), two.substr(0, first_end) + "]");
    for (size_t size : {0u, 1u, 2u, 3u, 100u, 300u, 1000u}) {
        // One byte more than the size passed on, so that size 0 still has a real address behind
        // it.
        std::vector<char> b(size + 1, 'x');
        const int len = vk_perf_json(b.data(), size, 1000);
        // The length excludes the terminator, so a non-empty buffer must have room for one byte
        // more; with size 0 the length has to be 0.
        ASSERT_LE(static_cast<size_t>(len) + (size ? 1 : 0), std::max<size_t>(size, 0)) << size;
        // Nothing need be written at size 0, so the buffer may hold no terminator for strlen to
        // find.
        if (size == 0) continue;
        EXPECT_EQ(std::strlen(b.data()), static_cast<size_t>(len));
        if (len == 0) continue;
        cJSON* k = cJSON_Parse(b.data());
        EXPECT_NE(k, nullptr) << size << ": " << b.data();
        cJSON_Delete(k);
    }
}

// ---- Live ----

std::string read_file(const std::string& path) {
    // A file that can't be opened reads as an empty string, the same as an empty log. SetUp
    // therefore asserts separately that the validation log exists.
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The overlay callbacks are plain function pointers without a context argument, so their count and
// pixels live at file scope.
int g_done_calls = 0;
u32 g_osd_px[16 * 8];
// Hands out a 16 x 8 image of opaque magenta (ARGB). The image carries only a pointer, so the
// pixels must outlive the call.
int osd_image(VkOverlayImage* o) {
    for (u32& p : g_osd_px) p = 0xFFFF00FFu;
    *o = VkOverlayImage{g_osd_px, 16, 8};
    return 1;
}
void present_done() { ++g_done_calls; }

// Each test gets its own window, VRAM and Vulkan device, with the validation layer logging errors
// to a file that must be empty after shutdown. The expected picture comes from the same table and
// VRAM as the presented one.
class VkPresent : public ::testing::Test {
protected:
    void SetUp() override {
        const char* t = std::getenv("HALCYNE_TEST_TMP");
        const std::string dir = t && *t ? t : "/tmp";
        std::system(("mkdir -p '" + dir + "'").c_str());
        const std::string tag = std::to_string(getpid());  // one log a process
        log_ = dir + "/vk_present_validation_" + tag + ".log";
        // A log left by an earlier test in this process would satisfy the existence check below
        // and could bring old errors into this one.
        std::remove(log_.c_str());
        settings_ = dir + "/vk_present_layer_settings_" + tag + ".txt";
        const std::string& settings = settings_;
        // The temporary stream closes at the end of the statement, so the settings are on disk
        // before the layer reads them. Both variables must be set before the Vulkan instance is
        // created, which is when the loader looks for layers.
        std::ofstream(settings) << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                                << "khronos_validation.report_flags = error\n"
                                << "khronos_validation.log_filename = " << log_ << "\n";
        setenv("VK_LAYER_SETTINGS_PATH", settings.c_str(), 1);
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_EQ(psx_host_window_open("halcyne Vulkan present test", 640, 4, 3, 0, nullptr, 2), 0);
        // At 320 x 240 the window matches the presented area pixel for pixel, so pictures can be
        // compared without scaling.
        SDL_SetWindowSize(g_sdl_window, 320, 240);
        SDL_PumpEvents();
        vram_ = rs::start_image();
        gpu_reset_state(0);
        t_ = vk_renderer_test_table();
        t_->init(vram_.data());
        t_->set_scale(1);
        vk_renderer_set_display_aspect(4, 3);
        testing::internal::CaptureStdout();
        const bool ok = vk_renderer_init_context(g_sdl_window);
        out_ = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << out_;
        // GoogleTest runs TearDown even after a fatal failure in SetUp; this flag keeps it from
        // shutting down a context that was never made.
        context_ = true;
        ASSERT_TRUE(std::ifstream(log_).good()) << "the Khronos validation layer is not active";
    }
    void TearDown() override {
        // These settings belong to the renderer, not to the fixture, and would otherwise carry
        // over into the next test.
        vk_renderer_set_overlay_sources(nullptr);
        vk_renderer_test_force_blit(0);
        vk_renderer_test_overlay_format(VK_FORMAT_UNDEFINED);
        if (context_) vk_renderer_shutdown();
        psx_host_window_close();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // Read only after shutdown, so that errors reported while the device is being destroyed
        // count as well.
        EXPECT_EQ(read_file(log_), "");
        std::remove(log_.c_str());
        std::remove(settings_.c_str());
        unsetenv("VK_INSTANCE_LAYERS");
        unsetenv("VK_LAYER_SETTINGS_PATH");
    }
    // The shared mixed frame drawn, then presented and copied back.
    std::vector<u32> draw_and_present() {
        rs::reset_state(t_);
        for (const rs::Scene& s : rs::scenes())
            if (std::string(s.name) == "mixed_frame") rs::draw_scene(t_, s);
        std::vector<u32> got;
        // The capture has to be requested before the present that fills it. A return of 1 alone
        // doesn't prove a picture was shown, since a skipped frame answers 1 too.
        vk_renderer_test_capture_next(&got);
        EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
        return got;
    }
    // The software presentation of the same VRAM, read back through the table.
    std::vector<u32> software_picture() {
        std::vector<u32> want(320 * 240);
        // The pitch is in bytes: 320 pixels of 4.
        t_->render_display(want.data(), 320 * 4, 0, 0, 320, 240);
        return want;
    }
    // The largest difference in any one colour channel; shifts 0, 8 and 16 leave alpha out.
    // 0xF80000 against 0xFF0000 gives 7. b must be at least as long as a.
    static int worst(const std::vector<u32>& a, const std::vector<u32>& b) {
        int w = 0;
        for (size_t i = 0; i < a.size(); ++i)
            for (int s = 0; s < 24; s += 8)
                w = std::max(w, std::abs(static_cast<int>(a[i] >> s & 255) - static_cast<int>(b[i] >> s & 255)));
        return w;
    }
    std::string log_, settings_, out_;
    // The CPU copy of VRAM that the table works on; it must stay in place until the renderer is
    // shut down.
    std::vector<u16> vram_;
    const GpuBackend* t_ = nullptr;
    bool context_ = false;
};

// Needs no fixture: VkPresent's TearDown shuts its device down, so none is left over whichever
// test runs first.
TEST(VkPresentTables, PresentingVramWithoutADeviceAnswersZero) {
    EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 0);
}

TEST_F(VkPresent, PresentedImageEqualsTheSoftwarePresentation) {
    const VkExtent2D e = vk_renderer_test_swapchain_extent();
    ASSERT_EQ(e.width, 320u);
    ASSERT_EQ(e.height, 240u);
    const std::vector<u32> got = draw_and_present();
    ASSERT_EQ(got.size(), 320u * 240u);
    const std::vector<u32> want = software_picture();
    // Alpha is forced on in both, so only colour is compared, and exactly.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i] | 0xFF000000u, want[i] | 0xFF000000u) << "at " << i % 320 << ", " << i / 320;
}

TEST_F(VkPresent, BlitFallbackSaysSoOnceAndPresentsTheSamePicture) {
    vk_renderer_test_force_blit(1);
    testing::internal::CaptureStdout();
    const std::vector<u32> got = draw_and_present();
    // A second present by the same route gives the message a chance to repeat; the search below
    // must find it once only.
    vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "halcyne: vulkan: present pass unavailable, using blit\n";
    ASSERT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find(line, out.find(line) + 1), std::string::npos) << out;
    // The blit copies the stored 5-bit steps of 8 without widening them: within 7 of the pass.
    EXPECT_LE(worst(got, software_picture()), 7);
}

TEST_F(VkPresent, OverlaysOnlyOnBgraButDoneEveryTime) {
    // The producers not set here stay null, which leaves the text overlay as the only image.
    VkOverlaySources src{};
    src.osd = osd_image;
    src.present_done = present_done;
    vk_renderer_set_overlay_sources(&src);
    g_done_calls = 0;
    std::vector<u32> got = draw_and_present();
    EXPECT_EQ(g_done_calls, 1);
    // Pixel (8, 8) is the top-left corner of the text overlay.
    EXPECT_EQ(got[8 * 320 + 8] | 0xFF000000u, 0xFFFF00FFu);
    // With another format reported, the ARGB pixels must not be drawn, yet the done callback still
    // has to run, as it must for a blank present.
    vk_renderer_test_overlay_format(VK_FORMAT_R8G8B8A8_UNORM);
    got = draw_and_present();
    EXPECT_EQ(g_done_calls, 2);
    EXPECT_NE(got[8 * 320 + 8] | 0xFF000000u, 0xFFFF00FFu);
    vk_renderer_present_blank();
    EXPECT_EQ(g_done_calls, 3);
}

TEST_F(VkPresent, WiderWindowIsPillarboxedAfterTheResize) {
    draw_and_present();
    SDL_SetWindowSize(g_sdl_window, 640, 240);
    SDL_PumpEvents();
    const int before = vk_renderer_test_swapchain_recreations();
    std::vector<u32> got;
    // The next present finds the swapchain out of date: it is made anew and that frame skipped.
    testing::internal::CaptureStdout();
    vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(vk_renderer_test_swapchain_extent().width, 640u);
    EXPECT_EQ(vk_renderer_test_swapchain_recreations(), before + 1);
    // Requested only now, so that the picture comes from the new 640-wide swapchain and not from
    // the skipped frame.
    vk_renderer_test_capture_next(&got);
    vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
    ASSERT_EQ(got.size(), 640u * 240u);
    const std::vector<u32> want = software_picture();
    for (int y = 0; y < 240; ++y) {
        // 4:3 at 240 lines is 320 wide, so in 640 the picture covers columns 160 to 479. Columns 0
        // to 159 must be black, alpha aside, and the picture itself unscaled.
        for (int x = 0; x < 160; ++x) ASSERT_EQ(got[y * 640 + x] & 0xFFFFFFu, 0u) << x << ", " << y;
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(got[y * 640 + 160 + x] | 0xFF000000u, want[y * 320 + x] | 0xFF000000u) << x << ", " << y;
    }
}

}  // namespace
