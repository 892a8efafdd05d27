// GPU command decode and register decode: GP0 words per second for a mixed command stream
// (environment, fills, triangles, quads, sprites, lines, polylines, small uploads), once on a
// back end whose operations do nothing (the decoder alone) and once on the software rasterizer;
// and register reads and writes through the bus against plain RAM reads through the same bus.
#include <chrono>
#include <cstdio>
#include <vector>

#include "psx_types.h"
#include "runtime/bus/bus.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "tools/bench/bench_machine.h"
#include "tools/bench/bench_report.h"

namespace {

using Clock = std::chrono::steady_clock;

volatile u32 g_sink;

template <class F>
double best(F&& f) {
    double t = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        f();
        t = std::min(t, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return t;
}

// ---- A back end that draws nothing ----
void n_init(u16*) {}
void n_i(int) {}
int n_r() { return 1; }
void n_ii(int, int) {}
void n_u(u32) {}
void n_iiii(int, int, int, int) {}
void n_fill(int, int, int, int, u16) {}
void n_copy(int, int, int, int, int, int) {}
void n_tri(int, int, int, int, int, int, u16) {}
void n_gtri(int, int, u16, int, int, u16, int, int, u16) {}
void n_ttri(int, int, int, int, int, int, int, int, int, int, int, int, u16, u16, u16) {}
void n_sttri(int, int, int, int, u32, int, int, int, int, u32, int, int, int, int, u32, u16, u16, u16, int) {}
void n_rect(int, int, int, int, u16) {}
void n_trect(int, int, int, int, int, int, u16, u16, u16) {}
void n_tsrect(int, int, int, int, int, int, int, int, u16, u16, u16) {}
void n_line(int, int, int, int, u16) {}
void n_sline(int, int, u16, int, int, u16) {}
int n_disp(u32*, int, int, int, int, int) { return 0; }
void n_vw(int, int, u16) {}
u16 n_vr(int, int) { return 0; }
void n_vin(int, int, int, int, const u16*) {}
void n_vout(int, int, int, int, u16*) {}
void n_gda(int* l, int* t, int* r, int* b) { *l = *t = 0, *r = 1023, *b = 511; }

GpuBackend null_backend() {
    GpuBackend b{};
    b.name = "null";
    b.init = n_init;
    b.set_scale = n_i;
    b.scale = n_r;
    b.set_texture_filter = n_i;
    b.texture_filter = n_r;
    b.set_semi_transparency = n_ii;
    b.set_mask_bits = n_ii;
    b.set_texture_window = n_u;
    b.set_color_modulation = n_iiii;
    b.fill_rect = n_fill;
    b.copy_rect = n_copy;
    b.draw_flat_triangle = n_tri;
    b.draw_gouraud_triangle = n_gtri;
    b.draw_textured_triangle = n_ttri;
    b.draw_shaded_textured_triangle = n_sttri;
    b.draw_flat_rect = n_rect;
    b.draw_textured_rect = n_trect;
    b.draw_textured_rect_scaled = n_tsrect;
    b.draw_line = n_line;
    b.draw_shaded_line = n_sline;
    b.render_display = n_disp;
    b.render_display_hires = [](u32*, int, int, int, int, int, int) { return 0; };
    b.vram_write = n_vw;
    b.vram_read = n_vr;
    b.vram_transfer_in = n_vin;
    b.vram_transfer_out = n_vout;
    b.set_draw_area = n_iiii;
    b.get_draw_area = n_gda;
    b.set_draw_offset = n_ii;
    return b;
}

u32 vtx(int x, int y) { return static_cast<u32>(y & 0x7FF) << 16 | static_cast<u32>(x & 0x7FF); }

// One frame's worth of small primitives, the kind of mix a game sends.
std::vector<u32> make_stream() {
    std::vector<u32> s;
    auto add = [&](std::initializer_list<u32> w) { s.insert(s.end(), w); };
    add({0xE1000000u | 0x20A, 0xE2000000u, 0xE3000000u, 0xE4000000u | 239u << 10 | 319u, 0xE5000000u,
         0xE6000000u});
    add({0x02102030u, vtx(0, 0), 0x00F00140u});
    for (int i = 0; i < 64; ++i) {
        const int x = (i * 37) % 300, y = (i * 23) % 220;
        add({0x20FF8040u, vtx(x, y), vtx(x + 12, y), vtx(x, y + 12)});
        add({0x30FF0000u, vtx(x, y), 0x0000FF00u, vtx(x + 10, y + 2), 0x000000FFu, vtx(x + 3, y + 11)});
        add({0x2C808080u, vtx(x, y), 0x7800u | 0u, vtx(x + 16, y), 0x000Au | 16u, vtx(x, y + 16),
             0x1000u, vtx(x + 16, y + 16), 0x1010u});
        add({0x38102030u, vtx(x, y), 0x00203040u, vtx(x + 8, y), 0x00304050u, vtx(x, y + 8), 0x00405060u,
             vtx(x + 8, y + 8)});
        add({0x64808080u, vtx(x, y), 0x78000000u, 0x00100010u});
        add({0x74808080u, vtx(x + 4, y + 4), 0x78000808u});
        add({0x60203040u, vtx(x, y + 2), 0x00040020u});
        add({0x40FFFFFFu, vtx(x, y), vtx(x + 20, y + 5)});
        add({0x48FFFFFFu, vtx(x, y), vtx(x + 5, y + 5), vtx(x + 9, y + 2), 0x55555555u});
        add({0x00000000u, 0xE5000000u | static_cast<u32>(i & 7)});
    }
    add({0xA0000000u, vtx(512, 256), 0x00040008u});
    for (int i = 0; i < 16; ++i) s.push_back(0x7FFF0000u | static_cast<u32>(i));
    add({0x80000000u, vtx(512, 256), vtx(600, 256), 0x00040008u});
    return s;
}

double gp0_pass(const std::vector<u32>& stream, u32 reps) {
    return best([&] {
        for (u32 r = 0; r < reps; ++r)
            for (u32 w : stream) gpu_write_gp0(w);
    });
}

}  // namespace

int main() {
    if (!bench::zero_rom_machine()) return 1;

    const std::vector<u32> stream = make_stream();
    constexpr u32 kReps = 400;
    const double words = static_cast<double>(stream.size()) * kReps;

    static const GpuBackend kNull = null_backend();
    gr_set_backend_table(&kNull);
    gpu_init();
    const double t_null = gp0_pass(stream, kReps);
    gr_set_backend_table(nullptr);
    gpu_init();
    const double t_sw = gp0_pass(stream, kReps / 4);

    // Registers: interrupt status and mask, a root counter, GPUSTAT, a DMA channel register.
    constexpr u32 kRegs[5] = {0x1F801070u, 0x1F801074u, 0x1F801100u, 0x1F801814u, 0x1F8010F0u};
    constexpr u32 kN = 2000000;
    const double t_ram = best([&] {
        u32 acc = 0;
        for (u32 i = 0; i < kN; ++i) acc += psx_read_word(0x80000000u + ((i * 4) & 0xFFFFu));
        g_sink = acc;
    });
    const double t_rd = best([&] {
        u32 acc = 0;
        for (u32 i = 0; i < kN; ++i) acc += psx_read_word(0xA0000000u | kRegs[i % 5]);
        g_sink = acc;
    });
    const double t_rd16 = best([&] {
        u32 acc = 0;
        for (u32 i = 0; i < kN; ++i) acc += psx_read_half(0xA0000000u | (kRegs[i % 5] + (i & 2)));
        g_sink = acc;
    });
    const double t_wr = best([&] {
        for (u32 i = 0; i < kN; ++i) {
            psx_write_word(0xBF801074u, 0);           // I_MASK
            psx_write_word(0xBF801810u, 0xE6000000u);  // GP0: mask setting
        }
    });

    std::printf("GP0 decode (null back end)        %8.1f M words/s\n", words / t_null / 1e6);
    std::printf("GP0 on the software rasterizer    %8.1f M words/s   decode is %.2f of the time\n",
                words / 4 / t_sw / 1e6, (t_null / 4) / t_sw);
    std::printf("RAM word read (bus)               %8.1f M/s\n", kN / t_ram / 1e6);
    std::printf("register word read (bus)          %8.1f M/s   %6.2fx the time of a RAM read\n", kN / t_rd / 1e6,
                t_rd / t_ram);
    std::printf("register half read (bus)          %8.1f M/s   %6.2fx the time of a RAM read\n", kN / t_rd16 / 1e6,
                t_rd16 / t_ram);
    std::printf("register word write pair (bus)    %8.1f M/s   %6.2fx the time of a RAM read\n", kN / t_wr / 1e6,
                t_wr / t_ram);
    // A RAM read through the same bus is the floor of a register read.
    bench::last_line("bench_gpu", kN / t_rd / 1e6, "M register word reads/s", "RAM word read", t_ram / t_rd);
    return 0;
}
