// The vertical-sync wait in mode 0 on the real GPU, root counters and interrupts (a vertical-blank
// handler counting 0x80031A6C): one guest second of waits, generated and interpreted, as guest
// seconds per host second. Usage: bench_game vsync_wait [--quick].
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "generated/game/test/library_test_util.h"
#include "runtime/bus/bus.h"
#include "tools/bench/bench_game.h"

namespace {

constexpr u32 k_wait = 0x80017628u, k_count = 0x80031A6Cu, k_sp = 0x801FFF00u;

// Guest seconds per host second of `frames` waits; 0 when the count did not move once a wait.
double guest_per_host(bench_game::Bench& b, bool generated, u32 frames) {
    b.fresh([&] { game_test::install_vblank_counter(b.cpu); });
    game_test::count_lines_on_root_counter_1();
    game_test::call_on_scheduler(b.cpu, generated, k_wait, 0, k_sp, bench_game::Bench::k_return);  // to a blank
    const u32 count0 = psx_read_word(k_count);
    const u64 c0 = psx_get_cycle_count();
    const auto t0 = std::chrono::steady_clock::now();
    for (u32 i = 0; i < frames; ++i)
        game_test::call_on_scheduler(b.cpu, generated, k_wait, 0, k_sp, bench_game::Bench::k_return);
    const double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (psx_read_word(k_count) - count0 != frames) {
        std::fprintf(stderr, "halcyne: bench_game vsync_wait: %u waits counted %u vertical blanks\n", frames,
                     psx_read_word(k_count) - count0);
        return 0;
    }
    return (psx_get_cycle_count() - c0) / bench_game::k_cpu_hz / host;
}

const bench_game::Case k_case("vsync_wait", [](bench_game::Bench& b, int argc, char** argv) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    const u32 frames = quick ? 6 : 60;  // 60 waits: a guest second at 59.94 Hz
    // The real devices behind the bus, their own timing.
    psx_bus_set_devices(nullptr);
    psx_cycles_set_device_timing(nullptr);
    b.use_text();
    b.stand_in(bench_game::Bench::k_return, [](CPUState&) { psx_request_return_to_lobby(); });
    std::vector<double> native, interpreted;
    for (int run = 0; run < (quick ? 1 : 3); ++run) {
        native.push_back(guest_per_host(b, true, frames));
        interpreted.push_back(guest_per_host(b, false, frames));
    }
    std::sort(native.begin(), native.end());
    std::sort(interpreted.begin(), interpreted.end());
    const double n = native[native.size() / 2], in = interpreted[interpreted.size() / 2];
    if (n <= 0 || in <= 0) return 1;
    std::printf("native %.1fx real time, interpreted %.1fx real time (medians of %zu)\n", n, in, native.size());
    bench::last_line("bench_game_vsync_wait", n, "guest s per host s", "interpreter", n / in);
    return 0;
});

}  // namespace
