// The GL renderer's live scale switch: one 2x-4x-2x cycle with a 320 x 240 display and the
// drawing area beside it, against one blit of the whole 4x surface (the largest surface of the
// cycle) into another surface of that size, both timed to the GPU's finish in the same run. A
// switch must stay well under the frame's slack so that up steps land on frames with idle time.
#include <SDL.h>

#include <cstdio>
#include <vector>

#include "runtime/enhance/dynres_control.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/game_window.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "tools/bench/bench_report.h"

int main(int argc, char** argv) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    std::vector<u16> vram(1024 * 512);
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<u16>(i * 2654435761u >> 17);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || psx_host_window_open("bench_dynres", 640, 4, 3, 1, nullptr, 1) != 0) {
        std::printf("bench_dynres: no display; nothing measured\n");
        return 0;
    }
    gpu_reset_state(0);
    gr_set_backend(1);
    gr_init(vram.data());
    gr_set_scale(2);
    if (!gl_renderer_init_context(g_sdl_window)) {
        std::printf("bench_dynres: no OpenGL context; nothing measured\n");
        return 0;
    }
    // Display at (0, 0) 320 x 240, NTSC; the drawing area at x 320.
    gpu_write_gp1(0x03000000);
    gpu_write_gp1(0x05000000);
    gpu_write_gp1(0x06000000 | 0x260 | (0xC60 << 12));
    gpu_write_gp1(0x07000000 | 16 | (256 << 10));
    gpu_write_gp1(0x08000001);
    const GpuBackend* gl = gl_backend_get();
    gl->vram_transfer_in(0, 0, 1024, 512, vram.data());
    gl->set_draw_area(0, 0, 1023, 511);
    gl->draw_flat_triangle(10, 10, 630, 60, 40, 230, 0x7C1F);
    gl->set_draw_area(320, 0, 639, 239);
    gl_renderer_set_dynamic_resolution(1);
    int ok = gl_renderer_set_internal_scale_live(4) == 4 && gl_renderer_step_internal_scale_now(2) && s_hr_scale == 2;
    if (!ok) {
        std::printf("bench_dynres: the surface could not reach 4x; nothing measured\n");
        gl_renderer_shutdown();
        return 1;
    }

    const auto cycle = [&] {
        ok &= gl_renderer_step_internal_scale_now(4) && s_hr_scale == 4;
        ok &= gl_renderer_step_internal_scale_now(2) && s_hr_scale == 2;
        p_glFinish();
    };
    // The reference: a 4x surface and a blit of all of it into another.
    GLuint src_tex = 0, src_rb = 0, src_fbo = 0, dst_tex = 0, dst_rb = 0, dst_fbo = 0;
    hr_alloc_surface(4, &src_tex, &src_rb, &src_fbo);
    hr_alloc_surface(4, &dst_tex, &dst_rb, &dst_fbo);
    const auto blit = [&] {
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src_fbo);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst_fbo);
        p_glDisable(GL_SCISSOR_TEST);
        p_glBlitFramebuffer(0, 0, 4096, 2048, 0, 0, 4096, 2048, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        p_glFinish();
    };
    cycle();
    blit();
    const int runs = quick ? 3 : 15;
    const double cycle_s = bench::best_seconds(runs, cycle);
    const double blit_s = bench::best_seconds(runs, blit);
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    const double ratio = cycle_s / blit_s;
    std::printf("2x-4x-2x cycle: %.3f ms (%s, %llu rectangles kept); 4x surface blit: %.3f ms; ratio %.2f (goal below "
                "8: %s)\n",
                cycle_s * 1e3, ok ? "switched" : "refused", static_cast<unsigned long long>(st.rects_preserved),
                blit_s * 1e3, ratio, ratio < 8.0 ? "met" : "missed");
    bench::last_line("bench_dynres", cycle_s * 1e3, "ms", "4x_surface_blit", ratio);
    p_glDeleteFramebuffers(1, &src_fbo);
    p_glDeleteFramebuffers(1, &dst_fbo);
    p_glDeleteTextures(1, &src_tex);
    p_glDeleteTextures(1, &dst_tex);
    p_glDeleteRenderbuffers(1, &src_rb);
    p_glDeleteRenderbuffers(1, &dst_rb);
    gl_renderer_set_dynamic_resolution(0);
    gl_renderer_shutdown();
    gr_set_backend(0);
    psx_host_window_close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok ? 0 : 1;
}
