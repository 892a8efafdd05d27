// One frame of the GPU library's work on the machine: an ordering table of 510 entries reset
// through the driver's clear (DMA channel 6), 2,000 one-dot packets linked into it, a drawing
// environment with a clear set, the table submitted, a drawing synchronisation that waits for
// the DMA to send every packet, and a display environment. The frame runs on the real GPU
// (software back end) and DMA controller with the device timing on; the vertical-blank count,
// the interrupt service's DMA completion install and the linking of the packets (the game's
// work, not the library's) are host code, the same for both runs; the linking is not timed.
// "gpu_frame_library" runs the same calls with the GPU's and channel 2's register pointers
// turned to RAM words (an idle channel, a ready GPU), so that the library's own code is timed
// with the table clear's DMA but without the walk of the packets: the GPU draws nothing.
// Figure: host microseconds per frame through the generated code; reference: the interpreter
// (the ratio interpreted / generated time). The goal is the generated frame under 2% of a
// 16.7 ms frame (334 us), printed beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>

#include "runtime/devices/dma.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "tools/bench/bench_game.h"

namespace {

constexpr u32 k_reset = 0x80018A9Cu, k_draw_ot = 0x80018B48u, k_put_draw = 0x80018BB8u, k_put_disp = 0x80018C78u;
constexpr u32 k_sync = 0x800186A8u;
constexpr u32 k_ot = 0x80100000u, k_entries = 510, k_packets = 0x80110000u, k_packet_count = 2000;
constexpr u32 k_draw = 0x80120000u, k_disp = 0x80120100u;
constexpr u32 k_ports = 0x8002F69Cu, k_fake_ports = 0x80180000u;  // GP0, GP1, channel 2; their RAM words
constexpr u32 k_ready = 0x1C000000u;                              // GPUSTAT: ready for commands and DMA
bool s_library_only = false;

// Before each call of a library-only frame: the GPU ready (GP1 writes land on its status
// word) and channel 2 idle (a transfer started ends at once).
void ready() {
    if (!s_library_only) return;
    psx_write_word(k_fake_ports + 4, k_ready);
    psx_write_word(k_fake_ports + 16, 0);
}

void call(bench_game::Bench& b, bool generated, u32 entry, u32 a0, u32 a1 = 0) {
    b.cpu.gpr[4] = a0;
    b.cpu.gpr[5] = a1;
    b.cpu.gpr[31] = bench_game::Bench::k_return;
    ready();
    b.call(generated, entry);
}

// The records and the driver state a full reset leaves: 1024 x 512, queue mode 1, both
// environments not set.
void set_up() {
    gpu_reset_state(1);
    dma_init();
    psx_write_word(0x8002F59Cu, 0x02000400u);
    psx_write_byte(0x8002F599u, 1);
    for (u32 i = 0; i < 0x5C; ++i) psx_write_byte(0x8002F5A8u + i, 0xFF);
    for (u32 i = 0; i < 0x14; ++i) psx_write_byte(0x8002F604u + i, 0xFF);
    psx_write_word(0x1F8010F0u, psx_read_word(0x1F8010F0u) | 0x08000800u);
    const u16 draw[] = {0, 0, 320, 240, 0, 0, 0, 0, 0, 0, 0x0000};
    for (u32 i = 0; i < std::size(draw); ++i) psx_write_half(k_draw + 2 * i, draw[i]);
    const u8 flags[] = {0, 1, 1, 0x08, 0x20, 0x40};  // no dither, drawing to the display, the clear and its colour
    for (u32 i = 0; i < std::size(flags); ++i) psx_write_byte(k_draw + 0x16 + i, flags[i]);
    const u16 disp[] = {0, 0, 320, 240, 0, 0, 0, 0, 0, 0};
    for (u32 i = 0; i < std::size(disp); ++i) psx_write_half(k_disp + 2 * i, disp[i]);
    if (s_library_only)
        for (u32 i = 0; i < 5; ++i) {
            psx_write_word(k_ports + 4 * i, k_fake_ports + 4 * i);
            psx_write_word(k_fake_ports + 4 * i, 0);
        }
}

// One frame; returns the guest cycles it took and adds the host time of the library's calls
// to `seconds` (the linking of the packets, the game's work, is left out).
u64 frame(bench_game::Bench& b, bool generated, double& seconds) {
    const u64 c0 = psx_get_cycle_count();
    auto timed_call = [&](u32 entry, u32 a0, u32 a1 = 0) {
        const auto t0 = std::chrono::steady_clock::now();
        call(b, generated, entry, a0, a1);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    timed_call(k_reset, k_ot, k_entries);
    u8* ram = memory_get_ram_ptr();
    auto at = [ram](u32 address) { return reinterpret_cast<u32*>(ram + (address & 0x1FFFFFu)); };
    for (u32 i = 0; i < k_packet_count; ++i) {  // a dot each, spread over the table
        const u32 p = k_packets + 12 * i, entry = k_ot + 4 * (i % k_entries);
        *at(p) = 0x02000000u | (*at(entry) & 0x00FFFFFFu);
        *at(p + 4) = 0x68000000u | (i * 0x010305u & 0xFFFFFFu);
        *at(p + 8) = ((i / 320 % 240) << 16) | (i % 320);
        *at(entry) = p & 0x00FFFFFFu;
    }
    timed_call(k_put_draw, k_draw);
    timed_call(k_draw_ot, k_ot + 4 * (k_entries - 1));
    timed_call(k_sync, 0);
    timed_call(k_put_disp, k_disp);
    return psx_get_cycle_count() - c0;
}

double timed(bench_game::Bench& b, bool generated, int frames, u64& cycles, u16& pixel) {
    b.fresh(set_up);
    double s = 0;
    for (int f = 0; f < frames; ++f) cycles = frame(b, generated, s);
    sw_renderer_sync();
    pixel = gpu_vram_peek(5, 0);
    return s;
}

int measure(bench_game::Bench& b, int argc, char** argv, bool library_only) {
    s_library_only = library_only;
    psx_bus_set_devices(nullptr);  // the machine's own GPU and DMA controller
    psx_cycles_set_device_timing(nullptr);
    gr_set_backend(0);
    sw_renderer_set_scale(1);
    b.use_text();
    b.stand_in(0x80017628u, [](CPUState& c) { c.gpr[2] = 1000; });
    b.stand_in(0x8001E348u, [](CPUState& c) { c.gpr[2] = 0; });
    const bool quick = bench::has_flag(argc, argv, "--quick");
    const int frames = quick ? 5 : 200;
    const int repeats = quick ? 1 : 5;
    double best_gen = 1e30, best_int = 1e30;
    u64 cycles = 0, interpreted_cycles = 0;
    u16 gen_pixel = 0, int_pixel = 0;
    for (int k = 0; k < repeats; ++k) {  // alternated, the fastest of each kept
        best_gen = std::min(best_gen, timed(b, true, frames, cycles, gen_pixel));
        best_int = std::min(best_int, timed(b, false, frames, interpreted_cycles, int_pixel));
    }
    const char* name = library_only ? "gpu_frame_library" : "gpu_frame";
    if (gen_pixel != int_pixel || (gen_pixel == 0) != library_only) {
        std::fprintf(stderr, "halcyne: bench_game %s: the runs differ (dot %04x/%04x, %llu/%llu guest cycles)\n", name,
                     gen_pixel, int_pixel, static_cast<unsigned long long>(cycles),
                     static_cast<unsigned long long>(interpreted_cycles));
        return 1;
    }
    const double us = 1e6 * best_gen / frames;
    std::printf("one frame: %llu guest cycles; generated %.1f us (%.2f%% of 16.7 ms, goal under 2%%), interpreted %.1f us\n",
                static_cast<unsigned long long>(cycles), us, 100.0 * us / 16683.0, 1e6 * best_int / frames);
    char line[64];
    std::snprintf(line, sizeof line, "bench_game_%s", name);
    bench::last_line(line, us, "us per frame", "interpreter", best_int / best_gen);
    return 0;
}

const bench_game::Case k_frame("gpu_frame", [](bench_game::Bench& b, int argc, char** argv) {
    return measure(b, argc, argv, false);
});
const bench_game::Case k_library("gpu_frame_library", [](bench_game::Bench& b, int argc, char** argv) {
    return measure(b, argc, argv, true);
});

}  // namespace
