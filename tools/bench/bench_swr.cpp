// Software rasterizer throughput: pixels per second for textured, semi-transparent triangles
// at 1x and 4x internal scale, and the time to draw one 320 x 240 frame of mixed primitives
// against one console frame period (1 / 59.94 s), with the rasterizer's default threads and
// at 4x on 1, 2 and 8 threads (goal: 2 frames a frame period on 8).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "psx_types.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "tools/bench/bench_report.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFramePeriod = 1.0 / 59.94;
u16 s_vram[1024 * 512];

// Every random primitive grows from this one fixed value, so each start of the program builds the
// same frame and timings stay comparable between runs.
u32 s_seed = 0x1234567u;
// A linear congruential step that wraps at 32 bits; the low 8 bits are dropped because they repeat
// after short periods. Both ends are inclusive: rnd(0, 319) reduces by 320 and gives 0 to 319. lo
// must not exceed hi.
int rnd(int lo, int hi) {
    s_seed = s_seed * 1664525u + 1013904223u;
    return lo + static_cast<int>((s_seed >> 8) % static_cast<u32>(hi - lo + 1));
}

// An 8-bit texture page at x 640 whose texels are all semi-transparent, a 4-bit one at x 704,
// and their CLUTs on rows 480 and 481.
void make_textures() {
    for (int v = 0; v < 256; ++v)
        for (int x = 0; x < 128; ++x) {
            // A VRAM word holds two 8-bit texels, the left one in the low byte, so 128 words make
            // a row of 256: x = 1, v = 3 gives a = 1, b = 0 and the word 0x0001. The upper 64
            // words of each row land at x 704 to 767, where the 4-bit page reads them as four
            // texels each.
            const int a = (2 * x) ^ v, b = (2 * x + 1) ^ v;
            s_vram[v * 1024 + 640 + x] = static_cast<u16>((a & 255) | (b & 255) << 8);
        }
    // Bit 15 marks a colour as semi-transparent; with it set in all 256 entries, no texel of the
    // 8-bit page escapes blending. Index 255 gives red 31, green 0, blue 31: 0xFC1F.
    for (int i = 0; i < 256; ++i)
        s_vram[480 * 1024 + i] = static_cast<u16>(0x8000 | (i & 31) | (31 - (i & 31)) << 5 | (i >> 3) << 10);
    // Starting at 1 keeps the entries nonzero, since the console's GPU skips a texel whose colour
    // is 0x0000. The last one, i = 15, is 0x3DF0, so bit 15 stays clear and these texels are
    // opaque.
    for (int i = 0; i < 16; ++i) s_vram[481 * 1024 + i] = static_cast<u16>(1 + i * 0x0421);
}

// The low bits give the page's x in steps of 64 words (10 * 64 = 640); bits 7 and 8 give the texel
// depth, 0 for 4-bit and 1 for 8-bit.
constexpr u16 kPage8 = 10 | 1 << 7;  // x 640, 8-bit
constexpr u16 kPage4 = 11;           // x 704, 4-bit

// The clear has to come before make_textures, which writes into the same array. The drawing area's
// corners are inclusive and end at (319, 239), which keeps the primitives off the texture pages
// and the CLUT rows.
void setup(int scale) {
    std::memset(s_vram, 0, sizeof s_vram);
    make_textures();
    sw_renderer_init(s_vram);
    sw_renderer_set_scale(scale);
    sw_set_draw_area(0, 0, 319, 239);
}

// 70 squares of 32 x 32, each split into two textured triangles; semi-transparent average.
// Returns the pixels drawn per pass into all targets.
double triangle_pass() {
    for (int sy = 0; sy < 7; ++sy)
        for (int sx = 0; sx < 10; ++sx) {
            const int x = sx * 32, y = sy * 32, u = sx * 8, v = sy * 8;
            sw_draw_textured_triangle(x, y, u, v, x + 32, y, u + 32, v, x, y + 32, u, v + 32, 0, 480, kPage8);
            sw_draw_textured_triangle(x + 32, y, u + 32, v, x + 32, y + 32, u + 32, v + 32, x, y + 32, u,
                                      v + 32, 0, 480, kPage8);
        }
    // Above 1x the scaled image is counted as well as the 1x one: at 4x a pass is 71,680 * (1 +
    // 16) = 1,218,560 pixels.
    const int s = sw_renderer_scale();
    return 70.0 * 1024.0 * (1 + (s > 1 ? s * s : 0));
}

double triangle_rate(int scale, double* triangles_per_second) {
    setup(scale);
    sw_set_semi_transparency(1, 0);
    sw_set_color_modulation(128, 128, 128, 0);
    double best = 0.0;
    for (int run = 0; run < 5; ++run) {
        double pixels = 0.0;
        int passes = 0;
        const auto start = Clock::now();
        double elapsed = 0.0;
        // The clock is read after a whole pass, so at least one pass runs and elapsed is no less
        // than 0.3 when it becomes the divisor.
        while (elapsed < 0.3) {
            pixels += triangle_pass();
            ++passes;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        }
        // Both rates are taken from the same run, the one with the most pixels per second.
        if (pixels / elapsed > best) {
            best = pixels / elapsed;
            *triangles_per_second = 140.0 * passes / elapsed;
        }
    }
    return best;
}

// One frame: background fill, 600 textured triangles (400 Gouraud-shaded), 100 Gouraud and 50
// flat triangles, 80 sprites, 20 semi-transparent rectangles, 40 lines and a 64 x 64 upload.
struct Prim {
    // Picks the case in draw_frame, 0 to 6. Kinds 4 and 5 use only the first vertex, kind 6 the
    // first two, and the colours matter to kind 0 alone.
    int kind;
    int x[3], y[3], u[3], v[3];
    u32 c[3];
};
// Filled once by build_frame and then only read, so all scales and thread counts draw the same
// list. While it is empty, draw_frame would time just the fill and the upload.
std::vector<Prim> s_frame;
std::vector<u16> s_upload(64 * 64);

void build_frame() {
    s_frame.clear();
    // Takes 23 values from rnd whatever the kind, so changing one kind's size leaves the later
    // primitives' random sequence alone. With size 0 the three vertices fall on the centre point.
    auto tri = [&](int kind, int size) {
        Prim p{};
        p.kind = kind;
        const int cx = rnd(0, 319), cy = rnd(0, 239);
        for (int i = 0; i < 3; ++i) {
            // Vertices may leave the screen: a centre at 319 with size 20 reaches 339, so clipping
            // is part of the load.
            p.x[i] = cx + rnd(-size, size);
            p.y[i] = cy + rnd(-size, size);
            p.u[i] = rnd(0, 200);
            p.v[i] = rnd(0, 200);
            p.c[i] = static_cast<u32>(rnd(0x40, 0xC0) | rnd(0x40, 0xC0) << 8 | rnd(0x40, 0xC0) << 16);
        }
        s_frame.push_back(p);
    };
    for (int i = 0; i < 400; ++i) tri(0, 20);
    for (int i = 0; i < 200; ++i) tri(1, 20);
    for (int i = 0; i < 100; ++i) tri(2, 24);
    for (int i = 0; i < 50; ++i) tri(3, 30);
    for (int i = 0; i < 80; ++i) tri(4, 0);
    for (int i = 0; i < 20; ++i) tri(5, 0);
    for (int i = 0; i < 40; ++i) tri(6, 60);
    for (size_t i = 0; i < s_upload.size(); ++i) s_upload[i] = static_cast<u16>(i * 37);
}

void draw_frame() {
    sw_set_semi_transparency(0, 0);
    // Covers the whole drawing area, so the semi-transparent primitives blend over the same
    // background in every repetition.
    sw_fill_rect(0, 0, 320, 240, 0x2108);
    sw_vram_transfer_in(512, 256, 64, 64, s_upload.data());
    for (const Prim& p : s_frame) {
        switch (p.kind) {
            case 0:
                // Blend settings persist from one primitive to the next, so each case sets its own
                // before drawing.
                sw_set_semi_transparency(0, 0);
                sw_draw_shaded_textured_triangle(p.x[0], p.y[0], p.u[0], p.v[0], p.c[0], p.x[1], p.y[1], p.u[1],
                                                 p.v[1], p.c[1], p.x[2], p.y[2], p.u[2], p.v[2], p.c[2], 0, 481,
                                                 kPage4, 0);
                break;
            case 1:
                sw_set_color_modulation(128, 128, 128, 0);
                sw_set_semi_transparency(1, 0);
                sw_draw_textured_triangle(p.x[0], p.y[0], p.u[0], p.v[0], p.x[1], p.y[1], p.u[1], p.v[1], p.x[2],
                                          p.y[2], p.u[2], p.v[2], 0, 480, kPage8);
                break;
            case 2:
                sw_set_semi_transparency(0, 0);
                sw_draw_gouraud_triangle(p.x[0], p.y[0], 0x001F, p.x[1], p.y[1], 0x03E0, p.x[2], p.y[2], 0x7C00);
                break;
            case 3:
                sw_set_semi_transparency(0, 0);
                sw_draw_flat_triangle(p.x[0], p.y[0], p.x[1], p.y[1], p.x[2], p.y[2], 0x1234);
                break;
            case 4:
                sw_set_color_modulation(128, 128, 128, 1);
                sw_set_semi_transparency(0, 0);
                sw_draw_textured_rect(p.x[0] - 8, p.y[0] - 8, 16, 16, p.u[0], p.v[0], 0, 481, kPage4);
                break;
            case 5:
                sw_set_semi_transparency(1, 1);
                sw_draw_flat_rect(p.x[0] - 32, p.y[0] - 8, 64, 16, 0x0C63);
                break;
            default:
                sw_set_semi_transparency(0, 0);
                sw_draw_line(p.x[0], p.y[0], p.x[1], p.y[1], 0x7FFF);
                break;
        }
    }
}

double frame_time(int scale) {
    setup(scale);
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        int frames = 0;
        const auto start = Clock::now();
        double elapsed = 0.0;
        while (elapsed < 0.3) {
            draw_frame();
            ++frames;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        }
        if (elapsed / frames < best) best = elapsed / frames;
    }
    return best;
}

// The reference: 16-bit pixels stored by a plain fill (no rasterizing, no texels, no blending),
// pixels per second over a VRAM-sized buffer.
double plain_fill_rate() {
    static u16 target[1024 * 512];
    // volatile keeps the compiler from knowing the stored value in advance.
    volatile u16 colour = 0x1234;
    const double s = bench::best_seconds(5, [&] {
        for (int pass = 0; pass < 64; ++pass) std::fill(target, target + 1024 * 512, static_cast<u16>(colour + pass));
    });
    // Reading the buffer gives the fills a visible use, so they cannot be removed. The last pass
    // stores 0x1234 + 63 = 0x1273, so nothing is printed.
    if (target[777] == 0xFFFF) std::printf(" ");
    return 64.0 * 1024 * 512 / s;
}

}  // namespace

int main() {
    double px_1x = 0;
    for (int scale : {1, 4}) {
        double tris = 0.0;
        const double px = triangle_rate(scale, &tris);
        if (scale == 1) px_1x = px;
        std::printf("textured semi-transparent triangles at %dx: %.1f Mpixels/s written (all targets), "
                    "%.0f triangles/s of 512 1x pixels\n",
                    scale, px / 1e6, tris);
    }
    build_frame();
    for (int scale : {1, 4}) {
        // With t at 4 ms, the line shows 0.240 of a console frame and 4.2 frames per period.
        const double t = frame_time(scale);
        std::printf("320x240 mixed frame at %dx: %.3f ms; %.3f of a console frame (%.2f ms), %.1f frames per "
                    "console frame period\n",
                    scale, t * 1e3, t / kFramePeriod, kFramePeriod * 1e3, kFramePeriod / t);
    }
    for (int threads : {1, 2, 8}) {
        sw_renderer_set_threads(threads);
        const double t = frame_time(4);
        std::printf("320x240 mixed frame at 4x on %d thread%s: %.3f ms; %.2f frames per console frame period%s\n",
                    threads, threads == 1 ? "" : "s", t * 1e3, kFramePeriod / t,
                    threads == 8 ? (kFramePeriod / t >= 2.0 ? " (goal 2: met)" : " (goal 2: missed)") : "");
    }
    sw_renderer_set_threads(0);
    // Each frame starts with the same fill, so the sum does not depend on how many frames the
    // timed loops managed.
    u32 sum = 0;
    for (u32 i = 0; i < 320 * 240; ++i) sum = sum * 31 + s_vram[i];
    std::printf("(checksum %08x)\n", sum);
    const double fill = plain_fill_rate();
    std::printf("plain fill: %.1f Mpixels/s\n", fill / 1e6);
    bench::last_line("bench_swr", px_1x / 1e6, "Mpixels/s textured triangles at 1x", "plain fill", px_1x / fill);
    return 0;
}
