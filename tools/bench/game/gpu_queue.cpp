// The GPU request queue's round: eight requests with a 64-byte parameter block queued while
// DMA channel 2 is busy (each copied into its slot, the executor finding the channel busy),
// then the executor run with the channel idle, starting all eight. The channel's CHCR is a RAM
// word its pointer is turned to; the request routine, the interrupt mask exchange and the DMA
// completion install are host stand-ins. The queue is empty again after each round.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "tools/bench/bench_game.h"

namespace {

constexpr u32 k_enqueue = 0x8001A0A0u, k_exec = 0x8001A350u;
constexpr u32 k_request = 0x80001E00u;
constexpr u32 k_chcr2_ptr = 0x8002F6ACu, k_fake_chcr = 0x80180000u;
constexpr u32 k_block = 0x80100000u;
constexpr u32 k_ran = 0x80180010u;  // requests run, counted by the stand-in

u64 round_trip(bench_game::Bench& b, bool generated) {
    u64 cycles = 0;
    psx_write_word(k_fake_chcr, 0x01000000u);
    for (u32 i = 0; i < 8; ++i) {
        b.cpu.gpr[4] = k_request;
        b.cpu.gpr[5] = k_block;
        b.cpu.gpr[6] = 64;
        b.cpu.gpr[7] = i;
        b.cpu.gpr[31] = bench_game::Bench::k_return;
        cycles += b.call(generated, k_enqueue);
    }
    psx_write_word(k_fake_chcr, 0);
    b.cpu.gpr[31] = bench_game::Bench::k_return;
    cycles += b.call(generated, k_exec);
    return cycles;
}

double timed(bench_game::Bench& b, bool generated, int rounds, u32& ran, u64& cycles) {
    b.fresh([&] {
        psx_write_byte(0x8002F599u, 1);  // queue mode: queue while anything is pending
        psx_write_word(k_chcr2_ptr, k_fake_chcr);
        for (u32 i = 0; i < 16; ++i) psx_write_word(k_block + 4 * i, 0x1000u + i);
    });
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) cycles = round_trip(b, generated);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ran = psx_read_word(k_ran);
    return s;
}

const bench_game::Case k_case("gpu_queue", [](bench_game::Bench& b, int argc, char** argv) {
    b.use_text();
    b.stand_in(0x8001E41Cu, [](CPUState& c) {
        static u32 mask = 0xD;
        c.gpr[2] = mask;
        mask = c.gpr[4] & 0xFFFFu;
    });
    b.stand_in(0x8001E348u, [](CPUState& c) { c.gpr[2] = 0; });
    b.stand_in(0x80017628u, [](CPUState& c) { c.gpr[2] = 1000; });
    b.stand_in(k_request, [](CPUState& c) {
        // The parameter is the slot's copy: its first word and the argument are checked.
        if (psx_read_word(c.gpr[4]) == 0x1000u && c.gpr[5] < 8) psx_write_word(k_ran, psx_read_word(k_ran) + 1);
    });
    const bool quick = bench::has_flag(argc, argv, "--quick");
    const int rounds = quick ? 100 : 10000;
    const int repeats = quick ? 1 : 5;
    double best_gen = 1e30, best_int = 1e30;
    u32 gen_ran = 0, int_ran = 0;
    u64 cycles = 0, interpreted_cycles = 0;
    for (int k = 0; k < repeats; ++k) {  // alternated, the fastest of each kept
        best_gen = std::min(best_gen, timed(b, true, rounds, gen_ran, cycles));
        best_int = std::min(best_int, timed(b, false, rounds, int_ran, interpreted_cycles));
    }
    if (gen_ran != int_ran || gen_ran != 8u * rounds) {
        std::fprintf(stderr, "halcyne: bench_game gpu_queue: the runs differ (requests run %u/%u of %u)\n", gen_ran,
                     int_ran, 8u * rounds);
        return 1;
    }
    const double console = static_cast<double>(cycles) / bench_game::k_cpu_hz;
    std::printf("queue rounds (8 queued, 8 run): %llu guest cycles; generated %.3f us, interpreted %.3f us each\n",
                static_cast<unsigned long long>(cycles), 1e6 * best_gen / rounds, 1e6 * best_int / rounds);
    bench::last_line("bench_game_gpu_queue", console * rounds / best_gen, "x console", "interpreter",
                     best_int / best_gen);
    return 0;
});

}  // namespace
