// OpenGL back end throughput: the mixed 320 x 240 frame and a heavy frame (about 3,000 textured,
// semi-transparent and Gouraud primitives with copies between them) drawn through the GL table
// at 1x and 4x, one glFinish a frame, against the software rasterizer's table at the same scales
// in the same run: frames per second, the ratio, and batch flushes (by cause) and draw calls per
// frame.
// Then the render thread: the emulation thread's CPU time per heavy frame at 4x (drawn and
// presented through the facade's table) with the thread off, on, and on with the present thread.
// Needs a display (Xvfb and llvmpipe will do); without one it says so and exits 0.
// --quick: the heavy frame at 4x only, a fixed few frames through OpenGL and then software,
// untimed (a short run for profilers).
#include <SDL.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "psx_types.h"
#include "runtime/common/env.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/host/game_window.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/test/render_scenes.h"
#include "tools/bench/bench_report.h"

namespace {

namespace rs = render_scenes;
using Clock = std::chrono::steady_clock;

u32 s_seed = 0x2468ACEu;
int rnd(int lo, int hi) {
    s_seed = s_seed * 1664525u + 1013904223u;
    return lo + static_cast<int>((s_seed >> 8) % static_cast<u32>(hi - lo + 1));
}

rs::Cmd cmd(rs::Op op, std::initializer_list<i32> args) {
    rs::Cmd c{op, {}};
    int i = 0;
    for (i32 v : args) c.a[i++] = v;
    return c;
}

// About 3,000 primitives: semi-transparent textured triangles in modes 0 and 1, Gouraud-shaded
// textured and plain Gouraud triangles, sprites, semi-transparent rectangles and lines, with a
// copy of a 32 x 32 block after every 150 primitives.
std::vector<rs::Cmd> heavy_frame() {
    std::vector<rs::Cmd> out;
    out.push_back(cmd(rs::kDrawArea, {0, 0, 319, 239}));
    out.push_back(cmd(rs::kSemi, {0, 0}));
    out.push_back(cmd(rs::kFill, {0, 0, 320, 240, 0x1084}));
    for (int i = 0; i < 3000; ++i) {
        const int kind = rnd(0, 99);
        const int cx = rnd(0, 319), cy = rnd(0, 239), size = rnd(6, 24);
        int x[3], y[3], u[3], v[3];
        i32 c[3];
        for (int k = 0; k < 3; ++k) {
            x[k] = cx + rnd(-size, size);
            y[k] = cy + rnd(-size, size);
            u[k] = rnd(0, 200);
            v[k] = rnd(0, 200);
            c[k] = rnd(0x40, 0xC0) | rnd(0x40, 0xC0) << 8 | rnd(0x40, 0xC0) << 16;
        }
        if (kind < 40) {
            out.push_back(cmd(rs::kSemi, {1, kind & 1}));
            out.push_back(cmd(rs::kTexTri, {x[0], y[0], u[0], v[0], x[1], y[1], u[1], v[1], x[2], y[2], u[2], v[2],
                                            rs::kClutX, rs::kClut8Y, rs::kPage8}));
        } else if (kind < 65) {
            out.push_back(cmd(rs::kSemi, {0, 0}));
            out.push_back(cmd(rs::kShadedTexTri, {x[0], y[0], u[0], v[0], c[0], x[1], y[1], u[1], v[1], c[1], x[2],
                                                  y[2], u[2], v[2], c[2], rs::kClutX, rs::kClut4Y, rs::kPage4, 0}));
        } else if (kind < 85) {
            out.push_back(cmd(rs::kSemi, {kind & 1, 0}));
            out.push_back(cmd(rs::kGouraudTri, {x[0], y[0], 0x001F, x[1], y[1], 0x03E0, x[2], y[2], 0x7C00}));
        } else if (kind < 93) {
            out.push_back(cmd(rs::kSemi, {0, 0}));
            out.push_back(cmd(rs::kTexRect, {cx - 8, cy - 8, 16, 16, u[0], v[0], 0, 0, rs::kPage15}));
        } else if (kind < 97) {
            out.push_back(cmd(rs::kSemi, {1, 1}));
            out.push_back(cmd(rs::kFlatRect, {cx - 16, cy - 8, 32, 16, 0x0C63}));
        } else {
            out.push_back(cmd(rs::kSemi, {0, 0}));
            out.push_back(cmd(rs::kLine, {x[0], y[0], x[1], y[1], 0x7FFF}));
        }
        if (i % 150 == 149) out.push_back(cmd(rs::kCopy, {rnd(0, 280), rnd(0, 200), rnd(0, 280), rnd(0, 200), 32, 32}));
    }
    return out;
}

// Batch flushes so far by cause (the flush site), both batches together.
struct Sites {
    std::map<i32, u64> by_site;
    u64 total() const {
        u64 sum = 0;
        for (const auto& [id, n] : by_site) sum += n;
        return sum;
    }
};

Sites sites_now() {
    Sites out;
    i32 ids[128];
    u64 counts[128];
    for (int table = 0; table < 2; ++table) {
        const int n = gl_renderer_batch_sites(table, ids, counts, 128);
        for (int i = 0; i < n; ++i) out.by_site[ids[i]] += counts[i];
    }
    return out;
}

struct Rate {
    double fps = 0, flushes = 0, draws = 0;
    std::map<i32, double> causes;  // flushes a frame by site
};

// "copy 20.0, diagnostics 1.0": the causes of a frame's flushes, most frequent first.
std::string cause_list(const std::map<i32, double>& causes) {
    std::vector<std::pair<double, i32>> v;
    for (const auto& [id, n] : causes)
        if (n > 0) v.emplace_back(n, id);
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string out;
    char buf[96];
    for (const auto& [n, id] : v) {
        std::snprintf(buf, sizeof buf, "%s%s %.1f", out.empty() ? "" : ", ", gl_renderer_batch_site_name(id), n);
        out += buf;
    }
    return out.empty() ? "none" : out;
}

// Frames a second over about 0.6 s (best of three runs), with the GPU finished every frame.
Rate measure(const GpuBackend* t, const std::vector<rs::Cmd>& frame, bool gl) {
    Rate best;
    for (int run = 0; run < 3; ++run) {
        const Sites f0 = gl ? sites_now() : Sites{};
        const u64 d0 = s_gl_draw_calls;
        int frames = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        while (elapsed < 0.2) {
            for (const rs::Cmd& c : frame) rs::run_cmd(t, c);
            if (gl) {
                gl_flush_batches(kSiteDiag);
                p_glFinish();
            }
            ++frames;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        }
        const double fps = frames / elapsed;
        if (fps > best.fps) {
            best.fps = fps;
            best.draws = gl ? static_cast<double>(s_gl_draw_calls - d0) / frames : 0;
            best.causes.clear();
            if (gl) {
                const Sites f1 = sites_now();
                best.flushes = static_cast<double>(f1.total() - f0.total()) / frames;
                for (const auto& [id, n] : f1.by_site) {
                    const auto before = f0.by_site.find(id);
                    const u64 was = before == f0.by_site.end() ? 0 : before->second;
                    best.causes[id] = static_cast<double>(n - was) / frames;
                }
            }
        }
    }
    return best;
}

std::vector<u16> s_vram;

// f run on the software rasterizer at that scale, on VRAM of its own holding the start image.
template <typename F>
auto on_software(int scale, F f) {
    std::vector<u16> v(static_cast<size_t>(rs::kVramW) * rs::kVramH, 0);
    sw_renderer_init(v.data());
    sw_renderer_set_scale(scale);
    sw_vram_transfer_in(0, 0, rs::kVramW, rs::kVramH, rs::start_image().data());
    rs::reset_state(&SW_BACKEND);
    const auto r = f();
    sw_renderer_set_scale(1);
    sw_renderer_rebind_vram(s_vram.data());
    return r;
}

Rate software(int scale, const std::vector<rs::Cmd>& frame) {
    return on_software(scale, [&] { return measure(&SW_BACKEND, frame, false); });
}

bool open_gl(int scale) {
    s_vram = rs::start_image();
    gpu_reset_state(0);
    gr_set_backend(1);
    gr_init(s_vram.data());
    gr_set_scale(scale);
    std::fflush(stdout);
    if (!gl_renderer_init_context(g_sdl_window) || s_hr_scale != scale) return false;
    const GpuBackend* t = gl_renderer_test_table();
    t->init(s_vram.data());
    rs::reset_state(t);
    gl_renderer_flush_cpu_uploads();
    return true;
}

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The emulation thread's CPU milliseconds per frame: the frame drawn through the facade's table
// and presented, with the render thread off (slots < 0), on without (0) or with a present
// thread of that many slots; -1 when the thread does not start.
double emulation_ms_per_frame(const std::vector<rs::Cmd>& frame, int slots) {
    const bool thread = slots >= 0;
    if (thread) {
        gl_renderer_set_present_thread(slots > 0, slots);
        std::fflush(stdout);
        if (!gl_renderer_render_thread_start(2)) return -1;
    }
    constexpr int kWarm = 5, kFrames = 40;
    double t0 = 0;
    for (int f = 0; f < kWarm + kFrames; ++f) {
        if (f == kWarm) t0 = thread_cpu_ms();
        const GpuBackend* t = gl_backend_get();
        for (const rs::Cmd& c : frame) rs::run_cmd(t, c);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        if (thread) gl_renderer_render_thread_frame_boundary();
    }
    const double ms = (thread_cpu_ms() - t0) / kFrames;
    if (thread) gl_renderer_render_thread_stop();
    gl_renderer_set_present_thread(0, 3);
    return ms;
}

// Frames of the profilers' run; the counted ones in a function of their own, so that a profiler
// can count them alone (callgrind --toggle-collect=*counted_frames*).
void draw_frames(const GpuBackend* t, const std::vector<rs::Cmd>& frame, int n, bool gl) {
    for (int f = 0; f < n; ++f) {
        for (const rs::Cmd& c : frame) rs::run_cmd(t, c);
        if (gl) {
            gl_flush_batches(kSiteDiag);
            p_glFinish();
        }
    }
}

[[gnu::noinline]] void counted_frames(const GpuBackend* t, const std::vector<rs::Cmd>& frame, int n, bool gl) {
    draw_frames(t, frame, n, gl);
}

// The profilers' run: the heavy frame at 4x, once to warm up and then twice, through OpenGL and
// then through software on one thread.
int quick_run(const std::vector<rs::Cmd>& heavy) {
    if (!open_gl(4)) {
        std::printf("bench_gl: no OpenGL context at 4x; nothing measured\n");
        return 0;
    }
    const GpuBackend* t = gl_renderer_test_table();
    draw_frames(t, heavy, 1, true);
    counted_frames(t, heavy, 2, true);
    gl_renderer_shutdown();
    gr_set_backend(0);
    on_software(4, [&] {
        sw_renderer_set_threads(1);
        draw_frames(&SW_BACKEND, heavy, 1, false);
        counted_frames(&SW_BACKEND, heavy, 2, false);
        sw_renderer_set_threads(0);
        return 0;
    });
    psx_host_window_close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::printf("bench_gl: quick run done (the heavy frame at 4x, 1 + 2 times through OpenGL and software)\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || psx_host_window_open("bench_gl", 640, 4, 3, 1, nullptr, 1) != 0) {
        std::printf("bench_gl: no display; nothing measured\n");
        return 0;
    }
    std::vector<rs::Cmd> mixed;
    for (const rs::Scene& s : rs::scenes())
        if (std::strcmp(s.name, "mixed_frame") == 0) mixed = s.cmds;
    const std::vector<rs::Cmd> heavy = heavy_frame();
    if (bench::has_flag(argc, argv, "--quick")) return quick_run(heavy);
    struct Job {
        const char* name;
        const std::vector<rs::Cmd>* frame;
    } const jobs[] = {{"mixed", &mixed}, {"heavy", &heavy}};
    double heavy4_gl = 0, heavy4_ratio = 0;
    for (int scale : {1, 4}) {
        if (!open_gl(scale)) {
            std::printf("bench_gl: no OpenGL context at %dx; nothing measured\n", scale);
            return 0;
        }
        const GpuBackend* t = gl_renderer_test_table();
        Rate gl[2];
        for (int j = 0; j < 2; ++j) gl[j] = measure(t, *jobs[j].frame, true);
        gl_renderer_shutdown();
        gr_set_backend(0);
        for (int j = 0; j < 2; ++j) {
            const Rate sw = software(scale, *jobs[j].frame);
            std::printf("%s frame (%zu commands) at %dx: OpenGL %.1f frames/s (%.1f flushes, %.1f draw calls a "
                        "frame), software %.1f frames/s, ratio %.2f\n",
                        jobs[j].name, jobs[j].frame->size(), scale, gl[j].fps, gl[j].flushes, gl[j].draws, sw.fps,
                        gl[j].fps / sw.fps);
            std::printf("  OpenGL flushes a frame by cause: %s\n", cause_list(gl[j].causes).c_str());
            if (scale == 4 && j == 1) {
                heavy4_gl = gl[j].fps;
                heavy4_ratio = gl[j].fps / sw.fps;
            }
        }
    }
    if (open_gl(4)) {
        gl_renderer_set_swap_interval(0);
        const double off = emulation_ms_per_frame(heavy, -1);
        const double on = emulation_ms_per_frame(heavy, 0);
        const double on_pt = emulation_ms_per_frame(heavy, 3);
        std::printf("heavy frame at 4x, emulation-thread CPU per frame: render thread off %.2f ms, on %.2f ms "
                    "(ratio %.2f), on with the present thread %.2f ms (ratio %.2f)\n",
                    off, on, on / off, on_pt, on_pt / off);
        gl_renderer_shutdown();
        gr_set_backend(0);
    }
    psx_host_window_close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    bench::last_line("bench_gl", heavy4_gl, "frames/s heavy frame at 4x", "software at 4x", heavy4_ratio);
    return 0;
}
