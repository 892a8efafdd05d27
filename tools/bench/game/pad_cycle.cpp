// One vertical blank's polling cycle of the pad library with two analog pads on the real serial
// port, root counter 2 and interrupt controller, after the game's set-up and the pads'
// configuration sequence: host time per cycle, generated and interpreted, and as a share of a
// 16.7 ms frame. Usage: bench_game pad_cycle [--quick].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "generated/game/test/library_test_util.h"
#include "runtime/bus/bus.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/timers.h"
#include "tools/bench/bench_game.h"

namespace {

constexpr u32 k_glue_setup = 0x8001CA98u, k_handler = 0x800253A4u, k_sp = 0x801FFF00u;
constexpr u32 k_records = 0x800CB65Cu, k_step = 0x46u, k_buf1 = 0x80120000u, k_buf2 = 0x80120100u;
constexpr double k_frame_us = 1e6 / 59.94;

// Guest microseconds of the last measured cycles: the serial waits at the console's byte timing.
double g_guest_us = 0;

// Host microseconds per cycle over `cycles` cycles; 0 when the pads did not finish configuring.
double us_per_cycle(bench_game::Bench& b, bool generated, u32 cycles) {
    b.fresh([] {
        for (u32 port = 0; port < 2; ++port) psx_write_word(0x80035E0Cu + 4 * port, static_cast<u32>(-1));
    });
    sio_init();
    timers_init();
    for (u32 port = 0; port < 2; ++port) {
        sio_set_pad_connected(port, 1);
        sio_set_pad_analog(port, 1, 0x11, 0x22, 0x33, 0x44);
    }
    b.cpu.gpr[5] = k_buf2;
    game_test::call_on_scheduler(b.cpu, generated, k_glue_setup, k_buf1, k_sp, bench_game::Bench::k_return);
    for (u32 i = 0; i < 30; ++i)
        game_test::call_on_scheduler(b.cpu, generated, k_handler, 1, k_sp, bench_game::Bench::k_return);
    for (u32 port = 0; port < 2; ++port)
        if (psx_read_byte(k_records + 0xF0 * port + k_step) != 0xFF) {
            std::fprintf(stderr, "halcyne: bench_game pad_cycle: port %u did not finish its configuration\n", port + 1);
            return 0;
        }
    const u64 c0 = psx_get_cycle_count();
    const auto t0 = std::chrono::steady_clock::now();
    for (u32 i = 0; i < cycles; ++i)
        game_test::call_on_scheduler(b.cpu, generated, k_handler, 1, k_sp, bench_game::Bench::k_return);
    const double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    g_guest_us = (psx_get_cycle_count() - c0) * 1e6 / bench_game::k_cpu_hz / cycles;
    if (psx_read_byte(k_buf1 + 1) != 0x73 || psx_read_byte(k_buf2 + 1) != 0x73) {
        std::fprintf(stderr, "halcyne: bench_game pad_cycle: the analog replies did not reach the buffers\n");
        return 0;
    }
    return host * 1e6 / cycles;
}

const bench_game::Case k_case("pad_cycle", [](bench_game::Bench& b, int argc, char** argv) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    const u32 cycles = quick ? 20 : 300;
    psx_bus_set_devices(nullptr);
    psx_cycles_set_device_timing(nullptr);
    b.use_text();
    b.stand_in(bench_game::Bench::k_return, [](CPUState&) { psx_request_return_to_lobby(); });
    std::vector<double> native, interpreted;
    for (int run = 0; run < (quick ? 1 : 5); ++run) {
        native.push_back(us_per_cycle(b, true, cycles));
        interpreted.push_back(us_per_cycle(b, false, cycles));
    }
    for (u32 port = 0; port < 2; ++port) sio_set_pad_connected(port, 0);
    std::sort(native.begin(), native.end());
    std::sort(interpreted.begin(), interpreted.end());
    const double n = native[native.size() / 2], in = interpreted[interpreted.size() / 2];
    if (n <= 0 || in <= 0) return 1;
    std::printf("generated %.2f us a cycle (%.3f%% of a frame), interpreted %.2f us (%.3f%%) (medians of %zu); "
                "the cycle lasts %.1f guest us\n",
                n, 100 * n / k_frame_us, in, 100 * in / k_frame_us, native.size(), g_guest_us);
    bench::last_line("bench_game_pad_cycle", n, "host us per cycle", "interpreter", in / n);
    return 0;
});

}  // namespace
