// The GPU guest program run in the interpreter, its frame presented by the host frame at vblank
// through the software presentation and through OpenGL at internal scales 1 and 2, each frame
// captured by a screenshot requested by name. The OpenGL shot at 1x equals the software shot
// colour for colour (compared as the 15-bit colours both show);
// at 2x, in a window twice the size, every 2 x 2 block equals the software pixel wherever the
// software picture is flat around it (rectangles, sprites and the empty screen; edges of
// triangles and lines may differ by the rasterizers' neighbour rule). Skips without a display.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/bus/test/test_support.h"
#include "runtime/common/run_mode.h"
#include "runtime/devices/test/device_guest_test_util.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/game_window.h"
#include "runtime/host/sw_present.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_present.h"
#include "runtime/render/gl_renderer.h"

namespace fs = std::filesystem;

namespace {

struct Shot {
    int w = 0, h = 0;
    std::vector<u8> rgb;
    // The pixel as the 15-bit colour it shows: the software presentation widens 5-bit channels
    // as (k << 3 | k >> 2), the GPU surface holds k * 8 / 255; both keep k in the top five bits.
    u32 at(int x, int y) const {
        const u8* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return static_cast<u32>(p[0] >> 3) << 10 | static_cast<u32>(p[1] >> 3) << 5 | (p[2] >> 3);
    }
};

class GlPresentGuest : public device_guest::GuestMachine {
protected:
    fs::path data;
    bool video_ = false;

    void SetUp() override {
        GuestMachine::SetUp();
        data = halcyne_test::fresh_dir("gl_present_guest");
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        g_headless = 0;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) SKIP_OR_FAIL_UNDER_CI(std::string("no display: ") + SDL_GetError());
        video_ = true;
        saved_aa_ = g_video_aa;
        g_video_aa = 0;  // nearest sampling on both paths, so the shots compare pixel for pixel
    }
    void TearDown() override {
        gpu_set_vblank_callback(nullptr);
        close_window();
        g_video_aa = saved_aa_;
        gr_set_backend_table(nullptr);
        gr_set_scale(1);
        gr_set_backend(0);
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(data);
        GuestMachine::TearDown();
    }

    void close_window() {
        if (g_gl_active) {
            gl_renderer_shutdown();
            g_gl_active = 0;
        }
        if (g_sdl_window) psx_host_window_close();
    }

    // Opens the window for the renderer (1 OpenGL at `scale`, 0 software); false to skip.
    bool open(int renderer, int scale, std::string* why) {
        if (psx_host_window_open("halcyne present test", 640 * scale, 4, 3, 0, nullptr, renderer) != 0) {
            *why = std::string("no window: ") + SDL_GetError();
            return false;
        }
        gr_set_backend(renderer);
        gr_set_scale(scale);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        if (renderer == 1) {
            testing::internal::CaptureStdout();
            g_gl_active = gl_renderer_init_context(g_sdl_window) ? 1 : 0;
            testing::internal::GetCapturedStdout();
            if (!g_gl_active) {
                *why = "no OpenGL context";
                return false;
            }
        }
        present_session_reset();
        gpu_set_vblank_callback(sdl_vblank_present);
        return true;
    }

    // Runs the guest program, shows VRAM (0, 0) as a 640 x 480 display and captures the frame the
    // host presents at the next vblank.
    Shot run_and_capture(const char* name) {
        Shot s;
        EXPECT_EQ(run_program(HALCYNE_GUEST_GPU_SCENE_EXE), 0u);
        gpu_write_gp1(0x03000000u);  // display on
        gpu_write_gp1(0x05000000u);  // display start 0,0
        gpu_write_gp1(0x06000000u | 0x260u | 0xC60u << 12);
        gpu_write_gp1(0x07000000u | 16u | 256u << 10);
        gpu_write_gp1(0x08000027u);  // 640 x 480, interlaced
        const u32 seq = present_shot_seq();
        EXPECT_TRUE(present_shot_request(name));
        gpu_vblank_tick();
        EXPECT_EQ(present_shot_seq(), seq + 1);
        EXPECT_EQ(present_shot_ok(), 1);
        const fs::path file = psx_screenshot_folder() / name;
        int comp = 0;
        u8* px = stbi_load(file.c_str(), &s.w, &s.h, &comp, 3);
        if (!px) return s;
        s.rgb.assign(px, px + static_cast<size_t>(s.w) * s.h * 3);
        stbi_image_free(px);
        return s;
    }

    Shot software_reference() {
        std::string why;
        if (!open(0, 1, &why)) return {};
        Shot s = run_and_capture("software.png");
        gpu_set_vblank_callback(nullptr);
        close_window();
        return s;
    }

    // Pixels whose 3 x 3 neighbourhood is flat in the software shot must match the OpenGL block.
    static int flat_mismatches(const Shot& ref, const Shot& got, int scale, std::string* first) {
        int bad = 0;
        for (int y = 1; y + 1 < ref.h; ++y)
            for (int x = 1; x + 1 < ref.w; ++x) {
                const u32 c = ref.at(x, y);
                bool flat = true;
                for (int j = -1; j <= 1 && flat; ++j)
                    for (int i = -1; i <= 1 && flat; ++i) flat = ref.at(x + i, y + j) == c;
                if (!flat) continue;
                for (int j = 0; j < scale; ++j)
                    for (int i = 0; i < scale; ++i)
                        if (got.at(x * scale + i, y * scale + j) != c) {
                            if (!bad++ && first)
                                *first = std::to_string(x) + "," + std::to_string(y) + " want " + std::to_string(c) +
                                         " got " + std::to_string(got.at(x * scale + i, y * scale + j));
                            i = j = scale;
                        }
            }
        return bad;
    }

    int saved_aa_ = 1;
};

TEST_F(GlPresentGuest, OpenGlShotEqualsTheSoftwareShotAt1xAndItsReplicationAt2x) {
    const Shot ref = software_reference();
    if (ref.rgb.empty()) SKIP_OR_FAIL_UNDER_CI("no software window");
    ASSERT_EQ(ref.w, 640);
    ASSERT_EQ(ref.h, 480);
    // The scene is in the picture, not a blank frame.
    int lit = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) lit += ref.at(x, y) != 0;
    ASSERT_GT(lit, 500);

    for (int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        std::string why;
        if (!open(1, scale, &why)) SKIP_OR_FAIL_UNDER_CI(why);
        const Shot got = run_and_capture(("opengl_x" + std::to_string(scale) + ".png").c_str());
        ASSERT_EQ(got.w, 640 * scale);
        ASSERT_EQ(got.h, 480 * scale);
        std::string first;
        EXPECT_EQ(flat_mismatches(ref, got, scale, &first), 0) << first;
        if (scale == 1) {
            int differ = 0;
            for (int y = 0; y < ref.h; ++y)
                for (int x = 0; x < ref.w; ++x) differ += ref.at(x, y) != got.at(x, y);
            EXPECT_EQ(differ, 0);
        }
        gpu_set_vblank_callback(nullptr);
        close_window();
    }
}

}  // namespace
