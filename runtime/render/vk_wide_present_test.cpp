// A game-like frame at 16:9 native-wide on the Vulkan back end, as a player sees it: a guest
// program (backdrop, HUD boxes at both edges, sent by a DMA ordering table) run on the real GPU
// with Vulkan drawing, presented from the wide surface under Xvfb and copied back from the
// swapchain. A 16:9 window shows the backdrop in the revealed margins and the HUD at the wide
// edges; a 4:3 window letterboxes the same wide picture.
#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/devices/test/device_guest_test_util.h"
#include "runtime/frame/frame_present.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/test/gpu_ws_test_util.h"
#include "runtime/host/game_window.h"
#include "runtime/host/sw_present.h"
#include "runtime/render/vk_renderer.h"
#include "runtime/render/vk_renderer_test.h"

using namespace device_guest;

namespace {

// The guest's colours as the swapchain's B8G8R8A8 words read them.
constexpr u32 kRed = 0xFF0000u, kGreen = 0x00FF00u, kBlue = 0x0000FFu;

class VkWidePresent : public GuestMachine {
protected:
    void SetUp() override {
        GuestMachine::SetUp();
        // The validation layer logs its errors to a file of this process; it must stay empty.
        const char* t = std::getenv("HALCYNE_TEST_TMP");
        const std::string dir = t && *t ? t : "/tmp";
        std::system(("mkdir -p '" + dir + "'").c_str());
        const std::string tag = std::to_string(getpid());
        log_ = dir + "/vk_wide_validation_" + tag + ".log";
        settings_ = dir + "/vk_wide_layer_settings_" + tag + ".txt";
        std::remove(log_.c_str());
        std::ofstream(settings_) << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                                 << "khronos_validation.report_flags = error\n"
                                 << "khronos_validation.log_filename = " << log_ << "\n";
        setenv("VK_LAYER_SETTINGS_PATH", settings_.c_str(), 1);
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_EQ(psx_host_window_open("halcyne Vulkan wide test", 640, 16, 9, 0, nullptr, 2), 0);
        window_ = true;
        SDL_SetWindowSize(g_sdl_window, 640, 360);
        SDL_PumpEvents();
        gr_set_backend_table(vk_renderer_test_table(), 2);
        gpu_reset_state(1);  // the GPU's VRAM into the Vulkan back end
        gr_set_scale(1);
        vk_renderer_set_display_aspect(16, 9);
        testing::internal::CaptureStdout();
        const bool ok = vk_renderer_init_context(g_sdl_window);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << "no Vulkan context: " << out;
        context_ = true;
        ASSERT_TRUE(std::ifstream(log_).good()) << "the Khronos validation layer is not active";
        ws_reset_all_for_tests();
        gpu_ws_set_full_2d(1);  // every frame is gameplay
        gpu_ws_set_nw_backdrop(1);
        gpu_ws_set_nw_hud_corners(1);
        gpu_ws_configure(16, 9, 0, 0, 2);
        // The host frame's own switches, as a session at 16:9 native-wide sets them: earlier
        // tests in this process may have left them otherwise.
        saved_aa_ = g_video_aa;
        saved_engaged_ = g_ws_engaged;
        g_video_aa = 0;
        g_ws_engaged = true;
        g_vk_active = 1;
        frame_present_reset();
    }
    void TearDown() override {
        g_vk_active = 0;
        g_video_aa = saved_aa_;
        g_ws_engaged = saved_engaged_;
        ws_reset_all_for_tests();
        if (context_) vk_renderer_shutdown();
        gr_set_backend_table(nullptr);
        sw_renderer_init(nullptr);
        if (window_) psx_host_window_close();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        std::stringstream errors;
        errors << std::ifstream(log_).rdbuf();
        EXPECT_EQ(errors.str(), "");
        std::remove(log_.c_str());
        std::remove(settings_.c_str());
        unsetenv("VK_INSTANCE_LAYERS");
        unsetenv("VK_LAYER_SETTINGS_PATH");
        GuestMachine::TearDown();
    }
    // Resizes the window; the first present after it finds the swapchain out of date and skips.
    static void resize(int w, int h) {
        SDL_SetWindowSize(g_sdl_window, w, h);
        SDL_PumpEvents();
        testing::internal::CaptureStdout();
        host_present_frame();
        testing::internal::GetCapturedStdout();
    }
    // The host frame's present, which picks the wide surface on its own.
    static std::vector<u32> present() {
        std::vector<u32> got;
        vk_renderer_test_capture_next(&got);
        EXPECT_EQ(host_present_frame(), 1);
        return got;
    }
    static u32 rgb(u32 p) { return p & 0xFFFFFFu; }
    std::string log_, settings_;
    int saved_aa_ = 0;
    bool saved_engaged_ = true;
    bool window_ = false, context_ = false;
};

TEST_F(VkWidePresent, SixteenByNineWindowShowsTheMarginsAndAFourByThreeOneIsLetterboxed) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_GPU_WS_HUD_EXE), 0u);
    EXPECT_EQ(result(0), 1u);
    ASSERT_EQ(ws_nw_extra(), 106) << "426 wide at 16:9: a margin of 53 each side";

    // 640 x 360: the 426 x 240 picture (aspect 1.775) fills it but for a column at each side.
    std::vector<u32> got = present();
    ASSERT_EQ(vk_renderer_test_swapchain_extent().width, 640u);
    ASSERT_EQ(got.size(), 640u * 360u);
    const auto at = [&](int x, int y) { return rgb(got[static_cast<size_t>(y) * 640 + x]); };
    const int hud = 108 * 3 / 2;  // the HUD row, scaled by 360 / 240
    EXPECT_EQ(at(4, 15), kRed) << "the backdrop reaches the left margin";
    EXPECT_EQ(at(635, 15), kRed) << "and the right one";
    EXPECT_EQ(at(8, hud), kGreen) << "left HUD at the wide left edge";
    EXPECT_EQ(at(90, hud), kRed) << "nothing left at its 4:3 place";
    EXPECT_EQ(at(630, hud), kBlue) << "right HUD at the wide right edge";
    EXPECT_EQ(at(320, 180), 0x848484u) << "the grey world quad in the middle, widened from 5 bits";

    // 640 x 480: the same wide picture, 640 x 360 between black bars of 60 rows.
    resize(640, 480);
    got = present();
    ASSERT_EQ(got.size(), 640u * 480u);
    for (int x : {0, 320, 639}) {
        EXPECT_EQ(rgb(got[static_cast<size_t>(30) * 640 + x]), 0u) << "top bar at " << x;
        EXPECT_EQ(rgb(got[static_cast<size_t>(450) * 640 + x]), 0u) << "bottom bar at " << x;
    }
    EXPECT_EQ(rgb(got[static_cast<size_t>(60 + 15) * 640 + 4]), kRed) << "the margin below the bar";
    EXPECT_EQ(rgb(got[static_cast<size_t>(60 + hud) * 640 + 8]), kGreen);
    EXPECT_EQ(rgb(got[static_cast<size_t>(60 + hud) * 640 + 630]), kBlue);
}

}  // namespace
