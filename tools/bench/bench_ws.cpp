// Widescreen cost on a busy frame: an ordering table of about 4,000 primitives (a full-screen
// textured backdrop, small shaded and textured polygons, HUD sprites at the screen edges) sent
// by DMA channel 2's linked-list walk to the GPU on the software rasterizer, with widescreen
// off, X-squash at 16:9 with automatic interface placement and native-wide at 16:9. Prints
// frames per second and the ratio of each mode to off.
#include <cstdio>
#include <ctime>

#include "psx_types.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/video_timing.h"
#include "runtime/devices/dma.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_ws_config.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "tools/bench/bench_machine.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr u32 kOt = 0x80100000u, kPackets = 0x80104000u;
constexpr u32 kOtLen = 1024;

u32 vtx(int x, int y) { return static_cast<u32>(y & 0x7FF) << 16 | static_cast<u32>(x & 0x7FF); }

// Links the frame's packets into the ordering table in guest RAM; returns the primitive count.
int build_frame() {
    for (u32 i = 0; i < kOtLen; ++i) psx_write_word(kOt + 4 * i, i ? (kOt + 4 * (i - 1)) & 0xFFFFFF : 0xFFFFFF);
    u32 at = kPackets;
    int prims = 0;
    auto link = [&](u32 slot, std::initializer_list<u32> words) {
        const u32 head = kOt + 4 * slot;
        psx_write_word(at, static_cast<u32>(words.size()) << 24 | (psx_read_word(head) & 0xFFFFFF));
        psx_write_word(head, (psx_read_word(head) & 0xFF000000u) | (at & 0xFFFFFF));
        u32 a = at + 4;
        for (u32 w : words) psx_write_word(a, w), a += 4;
        at = a;
        ++prims;
    };
    // The walk starts at the top slot: the environment and the backdrop first, the HUD last.
    link(kOtLen - 1, {0xE1000000u | 0x205, 0xE3000000u, 0xE4000000u | 239u << 10 | 319u, 0xE5000000u});
    for (int y = 0; y < 240; y += 60)
        for (int x = 0; x < 320; x += 64) link(kOtLen - 2, {0x64808080u, vtx(x, y), 0x78000000u, 60u << 16 | 64u});
    for (int i = 0; i < 3900; ++i) {
        const int x = 8 + (i * 37) % 300, y = 8 + (i * 23) % 210;
        const u32 slot = 1 + static_cast<u32>(i) % (kOtLen - 3);
        switch (i % 3) {
            case 0: link(slot, {0x20FF8040u, vtx(x, y), vtx(x + 12, y), vtx(x, y + 12)}); break;
            case 1:
                link(slot, {0x30FF0000u, vtx(x, y), 0x0000FF00u, vtx(x + 10, y + 2), 0x000000FFu, vtx(x + 3, y + 11)});
                break;
            default:
                link(slot, {0x2C808080u, vtx(x, y), 0x78000000u, vtx(x + 16, y), 0x000A0010u, vtx(x, y + 16),
                            0x1000u, vtx(x + 16, y + 16), 0x1010u});
        }
    }
    for (int i = 0; i < 100; ++i) {
        const int x = i % 2 ? 300 : 4, y = 4 + (i * 11) % 220;
        link(0, {0x7C808080u, vtx(x, y), 0x78000000u});
    }
    return prims;
}

void send_frame() {
    dma_write(0x1F8010A0u, kOt + 4 * (kOtLen - 1));
    dma_write(0x1F8010A4u, 0);
    dma_write(0x1F8010A8u, 0x01000401u);
    for (int guard = 0; guard < 100000 && (dma_read(0x1F8010A8u) & 0x01000000u); ++guard) {
        psx_advance_cycles(2048);
        psx_devices_service_to_now();
    }
}

// Frames per second of processor time (best of five runs): the machine is shared, and wall time
// would mostly measure the other jobs.
double frames_per_second(int frames) {
    double best = 0;
    for (int run = 0; run < 5; ++run) {
        timespec t0{}, t1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
        for (int f = 0; f < frames; ++f) {
            ++s_frame_count;
            send_frame();
        }
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
        const double s = static_cast<double>(t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) * 1e-9;
        if (run == 0 || s < best) best = s;
    }
    return frames / best;
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::zero_rom_machine()) return 1;
    dma_init();
    dma_set_devices(nullptr);
    dma_write(0x1F8010F0u, 0x0FFFFFFFu);
    gr_set_backend_table(nullptr);
    gpu_init();
    gpu_write_gp1(0x08000001u);
    gpu_write_gp1(0x06000000u | (0x260u + 320 * 8) << 12 | 0x260u);
    gpu_write_gp1(0x07000000u | 256u << 10 | 16u);
    gpu_write_gp1(0x03000000u);
    gpu_write_gp1(0x04000002u);
    gpu_ws_set_full_2d(1);  // every frame is gameplay, so widescreen stays engaged

    const int prims = build_frame();
    const int frames = bench::has_flag(argc, argv, "--quick") ? 20 : 120;

    gpu_ws_configure(4, 3, 0, 0, 0);
    const double off = frames_per_second(frames);
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_auto_ui_squash(1);  // the prepass walks every list, the HUD is placed from it
    const double squash = frames_per_second(frames);
    gpu_ws_set_auto_ui_squash(0);
    gpu_ws_set_nw_backdrop(1);
    gpu_ws_set_nw_hud_corners(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    const double wide = frames_per_second(frames);
    gpu_ws_configure(4, 3, 0, 0, 0);

    std::printf("busy frame: %d primitives by DMA linked list, software rasterizer\n", prims);
    std::printf("widescreen off          %8.1f frames/s\n", off);
    std::printf("X-squash 16:9, auto UI  %8.1f frames/s   %.2f of off\n", squash, squash / off);
    std::printf("native-wide 16:9        %8.1f frames/s   %.2f of off\n", wide, wide / off);
    bench::last_line("bench_ws", wide, "native-wide frames/s", "widescreen off", wide / off);
    return 0;
}
