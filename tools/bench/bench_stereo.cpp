// One headset stereo pair of the demo scene on the GL back end: psx_mod_openxr_begin, the pair
// renderer's two eye transactions (each eye draws the demo disc's frame through the GPU's command
// port), staging and publish, and psx_mod_openxr_end copying both eyes into the swapchains of the
// OpenXR test runtime and submitting the layer. The reference is two plain flat frames of the
// same scene drawn by the GL back end (the frame drawn, presented to the window and swapped, with
// no wait for the display).
// Both are timed to glFinish, frame by frame, in the same run, on the context of a hidden window
// (run it under a display). Goal: a pair within 2.5 flat frames, so that a 30 Hz game keeps its
// pairs inside the default budget.
#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "psx_mod_plugin.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/guest/sw_scene.h"
#include "runtime/host/game_window.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/xr/psx_openxr.h"
#include "runtime/xr/test/xr_test_runtime.h"
#include "tools/bench/bench_machine.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr int k_frames = 60;
constexpr int k_runs = 5;
constexpr int k_w = 320, k_h = 240;


std::vector<sc_u32> s_scene;
int s_frame = 0;

u32 xy(int x, int y) { return static_cast<u32>(static_cast<u16>(y)) << 16 | static_cast<u16>(x); }

// The scene's packets with its drawing area, offset and own fill moved to (x, y).
void draw_at(int x, int y) {
    for (size_t i = 0; i < s_scene.size();) {
        const u32 n = s_scene[i];
        for (u32 k = 1; k <= n; ++k) {
            u32 w = s_scene[i + k];
            if ((w >> 24) == 0xE3u) w = 0xE3000000u | static_cast<u32>(y) << 10 | static_cast<u32>(x);
            if ((w >> 24) == 0xE4u)
                w = 0xE4000000u | static_cast<u32>(y + SC_H - 1) << 10 | static_cast<u32>(x + SC_W - 1);
            if ((w >> 24) == 0xE5u)
                w = 0xE5000000u | static_cast<u32>(y + SC_OFF_Y) << 11 | static_cast<u32>(x + SC_OFF_X);
            if ((w >> 24) == 0x02u) {
                gpu_write_gp0(w);
                gpu_write_gp0(xy(x, y));
                gpu_write_gp0(xy(SC_W, SC_H));
                k += 2;
                continue;
            }
            gpu_write_gp0(w);
        }
        i += 1 + n;
    }
}

// The demo disc's frame: background fill, the scene four times across, the moving bar.
void demo_frame(int frame) {
    const u32 c = static_cast<u32>(frame) & 63u;
    const u32 shade = c < 32u ? c : 63u - c;
    gpu_write_gp0(0xE3000000u);
    gpu_write_gp0(0xE4000000u | 239u << 10 | 319u);
    gpu_write_gp0(0xE5000000u);
    gpu_write_gp0(0x02000000u | (shade * 2u) << 16 | (shade * 3u) << 8 | 0x20u);
    gpu_write_gp0(xy(0, 0));
    gpu_write_gp0(xy(320, 240));
    for (int k = 0; k < 4; ++k) draw_at(32 + 72 * k, 96);
    gpu_write_gp0(0x02F0F0F0u);
    gpu_write_gp0(xy(frame * 4 % 304, 200));
    gpu_write_gp0(xy(16, 16));
}

int draw_eye(CPUState*, void*, u32) {
    demo_frame(s_frame);
    return 1;
}

void flat_frame() {
    demo_frame(s_frame++);
    gl_renderer_present_vram(0, 0, k_w, k_h, 1, 0);
}

// Seconds per frame of the fastest run of k_frames frames.
template <class F>
double per_frame(F frame) {
    return bench::best_seconds_per_call(k_runs, k_frames, [&] {
        frame();
        glFinish();
    });
}

}  // namespace

int main() {
    setenv("XR_RUNTIME_JSON", HALCYNE_XR_TEST_RUNTIME_JSON, 1);
    // Every pair is drawn: none is shed for the budget.
    setenv("PSX_STEREO_SHED", "0", 1);
    unsetenv("PSX_VR_DESKTOP_MIRROR");
    psx_env_reset_for_tests();
    if (!bench::zero_rom_machine()) return 1;
    g_psx_vblank_cycles = 564480;

    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_stereo: no video (%s); run it under a display\n", SDL_GetError());
        return 1;
    }
    if (psx_host_window_open("bench_stereo", 640, 4, 3, 1, nullptr, 1) != 0) {
        std::fprintf(stderr, "bench_stereo: no OpenGL window\n");
        return 1;
    }
    std::vector<u16> vram(1024 * 512, 0);
    gpu_reset_state(0);
    gr_set_backend(1);
    gr_init(vram.data());
    gr_set_scale(1);
    if (!gl_renderer_init_context(g_sdl_window)) {
        std::fprintf(stderr, "bench_stereo: no OpenGL context\n");
        return 1;
    }
    // The flat frames swap as fast as they can: a wait for the display would flatter the ratio.
    gl_renderer_set_swap_interval(0);
    s_scene.resize(static_cast<size_t>(sc_scene(nullptr)));
    sc_scene(s_scene.data());
    gpu_set_gp0_source(0xFFFFFFFFu);
    render_pass_reset_session();

    CPUState cpu{};
    bench::bus_cpu(&cpu);

    // The headset: eye images of the pair's size, up to the focused state.
    xrstub_reset();
    xrstub_set_view_size(k_w, k_h);
    psx_mod_openxr_enable(1);
    for (int i = 0; i < 4; ++i) {
        if (psx_openxr_begin(k_w, k_h, 1000.0)) psx_openxr_end(0, nullptr);
    }
    PsxOpenXrStats s{};
    psx_openxr_stats(&s);
    if (!s.initialized || !s.running) {
        std::fprintf(stderr, "bench_stereo: no running session (stage %s)\n", s.stage);
        return 1;
    }
    psx_mod_set_stereo_presentation(1);
    const PSXModStereoRequest request{16, 1, 0, 0, k_w, k_h};
    int pairs = 0, submitted = 0;
    auto pair = [&] {
        if (!psx_mod_openxr_begin(k_w, k_h, 1000.0)) return;
        const int rendered = psx_mod_render_stereo(&cpu, &request, draw_eye, nullptr);
        pairs += rendered;
        submitted += psx_mod_openxr_end(rendered);
        ++s_frame;
        // Guest time moves on as it would between pairs, so each pair is a new one.
        psx_cycle_count += g_psx_vblank_cycles;
    };
    pair();
    flat_frame();
    const double pair_s = per_frame(pair);
    const double flat_s = per_frame(flat_frame);
    const int want = k_frames * k_runs;
    if (pairs != want + 1 || submitted != want + 1) {
        RenderStereoStats st{};
        render_stereo_get_stats(&st);
        std::fprintf(stderr, "bench_stereo: %d pairs and %d submissions of %d (last failure %s)\n", pairs, submitted,
                     want + 1, st.last_failure);
        return 1;
    }
    psx_mod_openxr_enable(0);
    std::printf("stereo pair (begin, two %dx%d eye transactions, publish, submit): %.1f us; flat frame: %.1f us\n",
                k_w, k_h, pair_s * 1e6, flat_s * 1e6);
    bench::last_line("bench_stereo", pair_s * 1e6, "us per pair", "two flat frames", pair_s / (2 * flat_s));
    gl_renderer_shutdown();
    psx_host_window_close();
    SDL_Quit();
    return 0;
}
