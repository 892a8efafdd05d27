// Vulkan back end throughput: the shared mixed 320 x 240 frame and a heavy frame (3,000 textured,
// semi-transparent and Gouraud primitives with copies between them) drawn through VK_BACKEND,
// GL_BACKEND and the software rasterizer's table at 1x and 4x in one run, the card waited for
// every frame: frames per second and the ratios Vulkan / OpenGL and Vulkan / software.
// Needs a display (Xvfb with lavapipe and llvmpipe will do); without one it says so and exits 0.
#include <SDL.h>

#include "runtime/netplay/netplay.h"
#include "runtime/render/vk_renderer_test.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "psx_types.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/host/game_window.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/test/render_scenes.h"
#include "runtime/render/vk_renderer.h"
#include "tools/bench/bench_report.h"

namespace {

namespace rs = render_scenes;
using Clock = std::chrono::steady_clock;

// Advanced only while heavy_frame builds its list, which main does once, so the back ends are
// compared on identical commands.
u32 s_seed = 0x13579BDu;
// The result lies in lo to hi, both included: rnd(0, 99) reduces by 100. The shift discards the
// generator's low bits, which have short periods and would make visible patterns.
int rnd(int lo, int hi) {
    s_seed = s_seed * 1664525u + 1013904223u;
    return lo + static_cast<int>((s_seed >> 8) % static_cast<u32>(hi - lo + 1));
}

// Arguments fill c.a from the front and the rest stay zero. Nothing checks the count against the
// array, so a list must fit it; the longest here, for kShadedTexTri, has 19 values.
rs::Cmd cmd(rs::Op op, std::initializer_list<i32> args) {
    rs::Cmd c{op, {}};
    int i = 0;
    for (i32 v : args) c.a[i++] = v;
    return c;
}

// 3,000 primitives: semi-transparent textured triangles, Gouraud-shaded textured and plain
// Gouraud triangles, sprites, semi-transparent rectangles and lines, a 32 x 32 copy every 150.
std::vector<rs::Cmd> heavy_frame() {
    std::vector<rs::Cmd> out;
    // These three commands make the list self-contained: they set the area, switch blending off
    // and repaint the background, so a repeated frame does not build on the previous one's pixels.
    out.push_back(cmd(rs::kDrawArea, {0, 0, 319, 239}));
    out.push_back(cmd(rs::kSemi, {0, 0}));
    out.push_back(cmd(rs::kFill, {0, 0, 320, 240, 0x1084}));
    for (int i = 0; i < 3000; ++i) {
        // All random values are drawn before kind is tested, 25 per primitive, so editing one
        // branch does not shift the geometry of the primitives after it.
        const int kind = rnd(0, 99), cx = rnd(0, 319), cy = rnd(0, 239), size = rnd(6, 24);
        int x[3], y[3], u[3], v[3];
        i32 c[3];
        for (int k = 0; k < 3; ++k) {
            x[k] = cx + rnd(-size, size);
            y[k] = cy + rnd(-size, size);
            u[k] = rnd(0, 200);
            v[k] = rnd(0, 200);
            c[k] = rnd(0x40, 0xC0) | rnd(0x40, 0xC0) << 8 | rnd(0x40, 0xC0) << 16;
        }
        // kind is a percentage and the limits are cumulative: 30% blended textured triangles, 25%
        // shaded textured, 20% Gouraud, 13% sprites, 7% rectangles and 5% lines.
        if (kind < 30) {
            // Even kinds use blend mode 0 and odd ones mode 1, so the blend mode keeps changing
            // within the frame.
            out.push_back(cmd(rs::kSemi, {1, kind & 1}));
            out.push_back(cmd(rs::kModulation, {128, 128, 128, 0}));
            out.push_back(cmd(rs::kTexTri, {x[0], y[0], u[0], v[0], x[1], y[1], u[1], v[1], x[2], y[2], u[2], v[2],
                                            rs::kClutX, rs::kClut8Y, rs::kPage8}));
        } else if (kind < 55) {
            out.push_back(cmd(rs::kSemi, {0, 0}));
            out.push_back(cmd(rs::kShadedTexTri, {x[0], y[0], u[0], v[0], c[0], x[1], y[1], u[1], v[1], c[1], x[2], y[2],
                                                  u[2], v[2], c[2], rs::kClutX, rs::kClut4Y, rs::kPage4, 0}));
        } else if (kind < 75) {
            out.push_back(cmd(rs::kSemi, {0, 0}));
            out.push_back(cmd(rs::kGouraudTri, {x[0], y[0], 0x001F, x[1], y[1], 0x03E0, x[2], y[2], 0x7C00}));
        } else if (kind < 88) {
            out.push_back(cmd(rs::kSemi, {0, 0}));
            out.push_back(cmd(rs::kModulation, {128, 128, 128, 1}));
            out.push_back(cmd(rs::kTexRect, {cx - 8, cy - 8, 16, 16, u[0], v[0], rs::kClutX, rs::kClut4Y, rs::kPage4}));
        } else if (kind < 95) {
            out.push_back(cmd(rs::kSemi, {1, 1}));
            out.push_back(cmd(rs::kFlatRect, {cx - 16, cy - 6, 32, 12, 0x0C63}));
        } else {
            out.push_back(cmd(rs::kSemi, {0, 0}));
            out.push_back(cmd(rs::kLine, {x[0], y[0], x[1], y[1], 0x7FFF}));
        }
        // Comes after primitives 150, 300 and so on up to 3,000, 20 copies in all. Corners reach
        // at most (280, 200), so a 32 x 32 block stays inside the 320 x 240 picture. A copy reads
        // pixels that earlier primitives drew, so a back end has to keep draws and copies in
        // order.
        if (i % 150 == 149) out.push_back(cmd(rs::kCopy, {rnd(0, 280), rnd(0, 200), rnd(0, 280), rnd(0, 200), 32, 32}));
    }
    return out;
}

// Frames a second, best of three runs of about 0.2 s, `finish` after every frame.
template <class F>
double measure(const GpuBackend* t, const std::vector<rs::Cmd>& frame, F finish) {
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        int frames = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        while (elapsed < 0.2) {
            for (const rs::Cmd& c : frame) rs::run_cmd(t, c);
            // The clock is read only after this wait. Without it, a back end that queues work for
            // the card would be timed for the queuing alone.
            finish();
            ++frames;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        }
        // elapsed is at least 0.2 here and at least one frame was drawn, so the division is well
        // defined.
        best = std::max(best, frames / elapsed);
    }
    return best;
}

// Lives at file level because the back ends are handed a pointer to its data. The assignment in
// opengl and vulkan can replace the buffer, so data() is taken after it.
std::vector<u16> s_vram;

// Starts from a new image on every call, so one frame's pixels never reach the next. The finish
// step is empty: there is no card to wait for.
double software(int scale, const std::vector<rs::Cmd>& frame) {
    std::vector<u16> v = rs::start_image();
    sw_renderer_init(v.data());
    sw_renderer_set_scale(scale);
    rs::reset_state(&SW_BACKEND);
    const double r = measure(&SW_BACKEND, frame, [] {});
    sw_renderer_set_scale(1);
    return r;
}

// Both frames through the GL table at `scale`; 0 when no OpenGL context can be made.
bool opengl(int scale, const std::vector<const std::vector<rs::Cmd>*>& frames, double* out) {
    if (psx_host_window_open("bench_vk (OpenGL)", 640, 4, 3, 1, nullptr, 1) != 0) return false;
    s_vram = rs::start_image();
    gpu_reset_state(0);
    gr_set_backend(1);
    gr_init(s_vram.data());
    gr_set_scale(scale);
    // Sends out the results printed so far, so they survive if creating the context ends the
    // process.
    std::fflush(stdout);
    const bool ok = gl_renderer_init_context(g_sdl_window);
    if (ok) {
        const GpuBackend* t = gl_renderer_test_table();
        t->init(s_vram.data());
        rs::reset_state(t);
        // Done before the timed loop, so handing over the starting image is not charged to the
        // first frame.
        gl_renderer_flush_cpu_uploads();
        // Both frames run on one context, the second over the VRAM left by the first.
        for (size_t j = 0; j < frames.size(); ++j) out[j] = measure(t, *frames[j], [] { p_glFinish(); });
        gl_renderer_shutdown();
    }
    // Reached with or without a context, so the back end choice and the window are undone on
    // failure too.
    gr_set_backend(0);
    psx_host_window_close();
    return ok;
}

// Writes one rate per frame, in the order of frames, so out needs as many slots. On failure out is
// left untouched and the caller's zeros remain.
bool vulkan(int scale, const std::vector<const std::vector<rs::Cmd>*>& frames, double* out) {
    if (psx_host_window_open("bench_vk", 640, 4, 3, 1, nullptr, 2) != 0) return false;
    s_vram = rs::start_image();
    const GpuBackend* t = vk_renderer_test_table();
    t->init(s_vram.data());
    // The scale is set through the table before the context is made, and reset_state follows once
    // it exists.
    t->set_scale(scale);
    std::fflush(stdout);
    const bool ok = vk_renderer_init_context(g_sdl_window);
    if (ok) {
        rs::reset_state(t);
        for (size_t j = 0; j < frames.size(); ++j) out[j] = measure(t, *frames[j], [] { vk_renderer_test_finish(); });
    }
    // Comes before the window is closed, because the context was created on that window.
    vk_renderer_shutdown();
    psx_host_window_close();
    return ok;
}

}  // namespace

int main() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::printf("bench_vk: no display; nothing measured\n");
        return 0;
    }
    std::vector<rs::Cmd> mixed;
    for (const rs::Scene& s : rs::scenes())
        if (std::strcmp(s.name, "mixed_frame") == 0) mixed = s.cmds;
    const std::vector<rs::Cmd> heavy = heavy_frame();
    // Holds pointers, so mixed and heavy must outlive it. Index 0 is mixed and 1 is heavy, as in
    // names, vk and gl.
    const std::vector<const std::vector<rs::Cmd>*> frames = {&mixed, &heavy};
    const char* names[2] = {"mixed", "heavy"};
    double heavy4_vk = 0, heavy4_ratio = 0;
    for (int scale : {1, 4}) {
        double vk[2] = {0, 0}, gl[2] = {0, 0};
        // A missing Vulkan context ends the program, even at 4x after the 1x results were printed.
        // A missing OpenGL one only leaves its rates at 0 and its ratio at 0.00.
        if (!vulkan(scale, frames, vk)) {
            std::printf("bench_vk: no Vulkan context at %dx; nothing measured\n", scale);
            return 0;
        }
        const bool have_gl = opengl(scale, frames, gl);
        for (int j = 0; j < 2; ++j) {
            const double sw = software(scale, *frames[j]);
            std::printf("%s frame (%zu commands) at %dx: Vulkan %.1f frames/s, OpenGL %.1f, software %.1f; "
                        "Vulkan / OpenGL %.2f, Vulkan / software %.2f\n",
                        names[j], frames[j]->size(), scale, vk[j], gl[j], sw, have_gl && gl[j] > 0 ? vk[j] / gl[j] : 0.0,
                        vk[j] / sw);
            // Only the heavy frame at 4x feeds the closing line; 90 frames/s against OpenGL's 60
            // would give a ratio of 1.50.
            if (scale == 4 && j == 1) {
                heavy4_vk = vk[j];
                heavy4_ratio = have_gl && gl[j] > 0 ? vk[j] / gl[j] : 0.0;
            }
        }
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    bench::last_line("bench_vk", heavy4_vk, "frames/s heavy frame at 4x", "OpenGL at 4x", heavy4_ratio);
    return 0;
}
