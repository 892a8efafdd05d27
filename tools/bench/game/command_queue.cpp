// The command queue's round trip on the fake device layer: a positioned command queued (its set
// position request issued at once), then two completion events, the first issuing the command,
// the second finishing its request (history, callback, drop). The queue is empty again after
// each round, so the rounds repeat from the state they leave.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "generated/game/test/command_queue_test_util.h"
#include "tools/bench/bench_game.h"

namespace {

using namespace command_queue_test;

// Returns the guest cycles the round took.
u64 round_trip(bench_game::Bench& b, bool generated) {
    put(k_sent, 0);
    put(k_ran, 0);
    b.cpu.gpr[4] = 0x06;
    b.cpu.gpr[5] = k_params;
    b.cpu.gpr[6] = k_cb_a;
    b.cpu.gpr[7] = 2;
    b.cpu.gpr[31] = bench_game::Bench::k_return;
    u64 cycles = b.call(generated, k_queue);
    for (int e = 0; e < 2; ++e) {
        put(k_state, 1);  // the drive is done with the command
        b.cpu.gpr[4] = 2;
        b.cpu.gpr[5] = k_result;
        b.cpu.gpr[31] = bench_game::Bench::k_return;
        cycles += b.call(generated, k_complete);
    }
    return cycles;
}

// Seconds for `rounds` round trips from the starting state; `trace` gets what they left and
// `cycles` the guest cycles of one round.
double timed(bench_game::Bench& b, bool generated, int rounds, u32 trace[4], u64& cycles) {
    b.fresh([&] {
        put(k_state, 1);
        put(k_enable, 1);
        put(k_client_done, k_client);
        for (u32 i = 0; i < 8; ++i) psx_write_byte(k_result + i, 0xA0 + i);
    });
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) cycles = round_trip(b, generated);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    trace[0] = get(k_next_id);
    trace[1] = get(k_history_next);
    trace[2] = get(k_count);
    trace[3] = get(k_ran);
    return s;
}

const bench_game::Case k_case("command_queue", [](bench_game::Bench& b, int argc, char** argv) {
    b.use_text();
    fake_device_layer([&b](u32 a, game_test::StandIn fn) { b.stand_in(a, std::move(fn)); });
    const bool quick = bench::has_flag(argc, argv, "--quick");
    const int rounds = quick ? 200 : 20000;
    const int repeats = quick ? 1 : 5;
    double best_gen = 1e30, best_int = 1e30;
    u32 gen_trace[4] = {}, int_trace[4] = {};
    u64 cycles = 0, interpreted_cycles = 0;
    for (int k = 0; k < repeats; ++k) {  // alternated, the fastest of each kept
        best_gen = std::min(best_gen, timed(b, true, rounds, gen_trace, cycles));
        best_int = std::min(best_int, timed(b, false, rounds, int_trace, interpreted_cycles));
    }
    if (std::memcmp(gen_trace, int_trace, sizeof gen_trace) != 0 || gen_trace[0] != 2u * rounds ||
        gen_trace[2] != 0 || gen_trace[3] != 3) {
        std::fprintf(stderr, "halcyne: bench_game command_queue: the runs differ (ids %u/%u, count %u/%u)\n",
                     gen_trace[0], int_trace[0], gen_trace[2], int_trace[2]);
        return 1;
    }
    const double console = static_cast<double>(cycles) / bench_game::k_cpu_hz;  // one round, guest seconds
    std::printf("command round trips: %llu guest cycles; generated %.3f us, interpreted %.3f us each\n",
                static_cast<unsigned long long>(cycles), 1e6 * best_gen / rounds, 1e6 * best_int / rounds);
    bench::last_line("bench_game_command_queue", console * rounds / best_gen, "x console", "interpreter",
                     best_int / best_gen);
    return 0;
});

}  // namespace
