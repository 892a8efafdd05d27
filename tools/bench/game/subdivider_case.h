// A near triangle handed to the triangle subdivider 0x80010000 as a bench_game case: the record
// in the scratchpad, its vertex flags and depth, each piece emitted as a packet by the screen
// test, depth key and packet writer. Figure: near triangles subdivided per second; references:
// the interpreter on the same triangle and the console, whose time for a call is its guest
// cycles at the CPU clock.
#pragma once

#include <cstdio>
#include <vector>

#include "generated/game/test/triangle_fixture.h"
#include "tools/bench/bench_game.h"

namespace subdivider_case {

using namespace triangle_fixture;

struct Triangle {
    const char* name;
    const Vertex (&v)[3];
    u32 near_limit, flags, depth;
    u32 packets;  // the pieces one call emits
};

inline void setup(bench_game::Bench& b, const Triangle& t) {
    scratch_words(t.near_limit);
    write_record(k_record, t.v, 0x7C40, 0x002F, 0x34);
    game_test::WorldLevel::camera(b.cpu);
}

inline void arguments(bench_game::Bench& b, const Triangle& t) {
    triangle_fixture::arguments(b.cpu, t.flags, t.depth);
    b.cpu.gpr[31] = bench_game::Bench::k_return;
    poke32(0x1F80000Cu, 0);
}

// One call each way from the same state; they must leave the same packets and cursor.
inline bool runs_agree(bench_game::Bench& b, const Triangle& t, u64* cycles) {
    std::vector<u8> out[2];
    u32 cursor[2] = {};
    for (int generated = 0; generated <= 1; ++generated) {  // the generated run last: the timing goes on from it
        b.fresh([&] {
            setup(b, t);
            arguments(b, t);
        });
        const u64 c = b.call(generated != 0, k_subdivider);
        if (generated) *cycles = c;
        cursor[generated] = b.cpu.gpr[2];
        const u8* p = game_test::guest_ptr(k_packets);
        out[generated].assign(p, p + 0x28 * t.packets);
    }
    const u32 want = k_packets + 0x28 * t.packets;
    if (cursor[1] != want || cursor[0] != cursor[1] || out[0] != out[1]) {
        std::fprintf(stderr, "halcyne: bench_game %s: cursor 0x%08X / 0x%08X (want 0x%08X), packets %s\n", t.name, cursor[1],
                     cursor[0], want, out[0] == out[1] ? "equal" : "differ");
        return false;
    }
    return true;
}

// Near triangles per second of `calls` subdivider calls run one way.
inline double triangles_per_second(bench_game::Bench& b, const Triangle& t, bool generated, int calls, int rounds) {
    const double s = bench::best_seconds(rounds, [&] {
        for (int i = 0; i < calls; ++i) {
            arguments(b, t);
            b.call(generated, k_subdivider);
        }
    });
    if (b.cpu.gpr[2] != k_packets + 0x28 * t.packets) return 0;  // the run did not split the triangle
    return calls / s;
}

inline int measure(bench_game::Bench& b, int argc, char** argv, bool against_console, const Triangle& t) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    b.use_text();
    u64 cycles = 0;
    if (!runs_agree(b, t, &cycles)) return 1;
    const int rounds = quick ? 1 : 7;
    const double generated = triangles_per_second(b, t, true, quick ? 20 : 2000, rounds);
    if (generated == 0) return 1;
    const double console = 1.0 / (double(cycles) / bench_game::k_cpu_hz);
    std::printf("%u packets a near triangle, %llu guest cycles: the console splits %.0f triangles/s\n", t.packets,
                static_cast<unsigned long long>(cycles), console);
    return bench_game::report_rate(t.name, "triangles/s", generated, console, against_console,
                                   [&] { return triangles_per_second(b, t, false, quick ? 5 : 200, rounds); });
}

}  // namespace subdivider_case
