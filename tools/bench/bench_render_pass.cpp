// Render pass transactions with an empty callback over 2 MiB of guest RAM, against a plain 2 MiB
// memcpy measured in the same run, and the second eye of a pair (which keeps the first eye's
// checkpoint) against a full eye. The renderer half is a table that does nothing, so the figures
// are the machine's checkpoint and restore alone.
// --frame: the three in-between passes of one guest frame (a 30 Hz guest on a 120 Hz panel) on
// the GL renderer in a hidden window, each re-drawing the square scene at its phase into a pass
// generation, against three plain frames of the same scene (drawn flat and presented), both timed
// to the GPU's finish in the same run.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/enhance/render_pass_frame.h"
#include "runtime/enhance/test/render_pass_test_util.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/frame_pacer.h"
#include "runtime/host/game_window.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "tools/bench/bench_machine.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr int k_rounds = 200;


int empty_callback(CPUState*, void*, u32) { return 1; }

volatile u32 g_sink;

// Waits end at once: the blended presents between the measured passes cost no wall time.
u64 s_fake_t = 1000000;
u64 fake_now(void*) { return s_fake_t++; }
void fake_sleep(void*, u64 tick) { s_fake_t = std::max(s_fake_t, tick); }
const PsxHostClock k_fake_clock{fake_now, fake_sleep, 1000000, nullptr};

const GpuBackend* g_gl = nullptr;

// The square scene: a backdrop and a square of two flat triangles whose x follows the phase.
void draw_square_scene(u32 alpha) {
    const int x = 40 + static_cast<int>(alpha * 160u / 65536u);
    g_gl->draw_flat_triangle(0, 0, 319, 0, 0, 239, 0x2108);
    g_gl->draw_flat_triangle(319, 0, 319, 239, 0, 239, 0x2108);
    g_gl->draw_flat_triangle(x, 60, x + 100, 60, x, 160, 0x7C1F);
    g_gl->draw_flat_triangle(x + 100, 60, x + 100, 160, x, 160, 0x7C1F);
}

int draw_pass(CPUState*, void*, u32 alpha) {
    draw_square_scene(alpha);
    return 1;
}

// One guest frame presented through blending: the real frame of the interval.
void guest_frame() {
    draw_square_scene(0);
    for (u64& d : s_present_dirty) d = ~0ull;
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
}

int frame_mode(CPUState* cpu, bool quick) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 ||
        psx_host_window_open("bench_render_pass", 640, 4, 3, 1, nullptr, 1) != 0) {
        std::printf("bench_render_pass: no display; nothing measured\n");
        return 0;
    }
    std::vector<u16> vram(1024 * 512, 0);
    gpu_reset_state(0);
    gr_set_backend(1);
    gr_init(vram.data());
    gr_set_scale(2);
    if (!gl_renderer_init_context(g_sdl_window)) {
        std::printf("bench_render_pass: no OpenGL context; nothing measured\n");
        return 0;
    }
    g_gl = gl_backend_get();
    g_gl->set_draw_area(0, 0, 319, 239);
    const int rounds = quick ? 20 : 100;
    // The reference: three plain frames, each the scene drawn and presented.
    gl_renderer_set_swap_interval(0);
    const double plain_s = bench::best_seconds(5, [&] {
        for (int i = 0; i < rounds; ++i) {
            for (u32 k = 1; k <= 3; ++k) {
                draw_square_scene(k * 16384u);
                for (u64& d : s_present_dirty) d = ~0ull;
                gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
            }
            p_glFinish();
        }
    });
    gl_renderer_test_interp_clock(&k_fake_clock);
    gl_renderer_set_interpolation(1, 120.0, 0.0, 30.0, 2);
    gl_renderer_set_interpolation_source(1);
    render_pass_set_renderer(nullptr);
    render_pass_reset_session();
    const RenderPassFrameRequest request{20, 1, 0, 0, 0, 320, 240};
    // Warm up until the cost tracker lets all three passes run.
    u32 passes = 0;
    for (int i = 0; i < 200 && passes < 3; ++i) {
        guest_frame();
        passes = psx_mod_render_pass_frame(cpu, &request, draw_pass, nullptr);
    }
    if (passes != 3) {
        std::printf("bench_render_pass: the planner never allowed three passes (%u); nothing measured\n", passes);
        return 1;
    }
    int failed = 0;
    double pass_s = 0;
    for (int run = 0; run < 5; ++run) {
        double sum = 0;
        for (int i = 0; i < rounds; ++i) {
            guest_frame();
            p_glFinish();
            const auto t0 = std::chrono::steady_clock::now();
            failed |= psx_mod_render_pass_frame(cpu, &request, draw_pass, nullptr) != 3;
            p_glFinish();
            sum += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        if (run == 0 || sum < pass_s) pass_s = sum;
    }
    RenderPassStats st{};
    render_pass_get_stats(&st);
    std::printf("pass phases: begin %.3f ms, guest %.3f ms, end %.3f ms, restore %.3f ms\n", st.avg_begin_ms,
                st.avg_guest_ms, st.avg_end_ms, st.avg_restore_ms);
    gl_renderer_set_interpolation(0, 120.0, 0.0, 30.0, 0);
    gl_renderer_test_interp_clock(nullptr);
    gl_renderer_shutdown();
    if (failed) {
        std::printf("bench_render_pass: a frame ran fewer than three passes\n");
        return 1;
    }
    const double pass_us = pass_s / rounds * 1e6, plain_us = plain_s / rounds * 1e6;
    std::printf("three in-between passes: %.1f us; three plain frames: %.1f us; ratio %.2f (goal at most 1.5)\n",
                pass_us, plain_us, pass_us / plain_us);
    bench::last_line("bench_render_pass_frame", pass_us, "us per three passes", "three plain frames",
                     pass_us / plain_us);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::zero_rom_machine()) return 1;
    if (g_psx_ram_size != 2u * 1024 * 1024) {
        std::fprintf(stderr, "halcyne: bench: RAM is %u bytes, not 2 MiB\n", g_psx_ram_size);
        return 1;
    }
    u8* ram = memory_get_ram_ptr();
    for (u32 i = 0; i < g_psx_ram_size; ++i) ram[i] = static_cast<u8>(i * 13);

    CPUState cpu{};
    bench::bus_cpu(&cpu);
    if (bench::has_flag(argc, argv, "--frame")) return frame_mode(&cpu, bench::has_flag(argc, argv, "--quick"));
    render_pass_set_renderer(&k_render_pass_quiet_renderer);
    render_pass_reset_session();

    std::vector<u8> dst(g_psx_ram_size);
    const double t_memcpy = bench::best_seconds(5, [&] {
        for (int i = 0; i < k_rounds; ++i) {
            std::memcpy(dst.data(), ram, g_psx_ram_size);
            g_sink = dst[static_cast<size_t>(i) * 4099 % dst.size()];
        }
    });

    RenderPassRequest req{16, 0, 0, 0, 320, 240};
    int failed = 0;
    // A full eye: every round a store lands between the eyes, so each takes its own checkpoint.
    const double t_full = bench::best_seconds(5, [&] {
        for (int i = 0; i < k_rounds; ++i) {
            psx_write_word(0x80100000u, static_cast<u32>(i));
            failed |= render_transaction(&cpu, &req, empty_callback, nullptr, 0) != 1;
            failed |= render_pass_last_took_baseline();
        }
    });
    // The second eye of a pair: nothing runs between the eyes. Only the second eye is timed.
    double t_second = 0;
    for (int run = 0; run < 5; ++run) {
        double sum = 0;
        for (int i = 0; i < k_rounds; ++i) {
            psx_write_word(0x80100000u, static_cast<u32>(i));
            failed |= render_transaction(&cpu, &req, empty_callback, nullptr, 0) != 1;
            const auto t0 = std::chrono::steady_clock::now();
            failed |= render_transaction(&cpu, &req, empty_callback, nullptr, 1) != 1;
            sum += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            failed |= !render_pass_last_took_baseline();
        }
        if (run == 0 || sum < t_second) t_second = sum;
    }
    if (failed) {
        std::fprintf(stderr, "halcyne: bench: a transaction failed or took the wrong checkpoint\n");
        return 1;
    }
    const double memcpy_us = t_memcpy / k_rounds * 1e6;
    const double full_us = t_full / k_rounds * 1e6;
    const double baseline_us = t_second / k_rounds * 1e6;
    std::printf("plain 2 MiB memcpy: %.1f us\n", memcpy_us);
    std::printf("full transaction: %.1f us (%.2f memcpys; goal at most 4)\n", full_us, full_us / memcpy_us);
    std::printf("baseline-path eye: %.1f us (%.2f of a full one; goal under 0.5)\n", baseline_us,
                baseline_us / full_us);
    bench::last_line("bench_render_pass", full_us, "us per transaction", "2 MiB memcpy", full_us / memcpy_us);
    return 0;
}
