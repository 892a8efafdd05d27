// The four-way subdivider on a triangle with two near vertices, split to depth 2 (through the
// triangle subdivider's rotation table, with the three-way and four-way splits of its children),
// every piece emitted as a packet by the screen test, depth key and packet writer. Figure: near
// triangles subdivided per second; references: the interpreter on the same triangle
// ("four_way_subdivider") and the console, whose time for a call is its guest cycles at the CPU
// clock ("four_way_subdivider_console").
#include <cstdio>
#include <vector>

#include "generated/game/test/triangle_fixture.h"
#include "tools/bench/bench_game.h"

namespace {

using namespace triangle_fixture;

// Slots 0 and 1 near: the far slot 2 becomes A. Mab and Mbc are nearer than 4 x 275.
constexpr Vertex k_two_near[3] = {
    {-3, 5, 600, 0x0201, 0x000010FFu}, {2, -7, 1000, 0x0402, 0x00FFF000u}, {40, 30, 1400, 0x1010, 0x00123456u}};
constexpr u32 k_limit = 275;
constexpr u32 k_flags = 3;
constexpr u32 k_depth = 2;

u32 g_packets = 0;  // the pieces one call emits, found by the first run

void setup(bench_game::Bench& b) {
    scratch_words(k_limit);
    write_record(k_record, k_two_near, 0x7C40, 0x002F, 0x34);
    game_test::WorldLevel::camera(b.cpu);
}

void arguments(bench_game::Bench& b) {
    triangle_fixture::arguments(b.cpu, k_flags, k_depth);
    b.cpu.gpr[31] = bench_game::Bench::k_return;
    poke32(0x1F80000Cu, 0);
}

// One call each way from the same state; they must leave the same packets and cursor.
bool runs_agree(bench_game::Bench& b, u64* cycles) {
    std::vector<u8> out[2];
    u32 cursor[2] = {};
    for (int generated = 0; generated <= 1; ++generated) {  // the generated run last: the timing goes on from it
        b.fresh([&] {
            setup(b);
            arguments(b);
        });
        const u64 c = b.call(generated != 0, k_subdivider);
        if (generated) *cycles = c;
        cursor[generated] = b.cpu.gpr[2];
        const u8* p = game_test::guest_ptr(k_packets);
        out[generated].assign(p, p + (cursor[generated] - k_packets));
    }
    g_packets = (cursor[1] - k_packets) / 0x28;
    if (g_packets <= 4 || cursor[0] != cursor[1] || out[0] != out[1]) {
        std::fprintf(stderr, "halcyne: bench_game four_way_subdivider: cursor 0x%08X / 0x%08X, packets %s\n", cursor[1],
                     cursor[0], out[0] == out[1] ? "equal" : "differ");
        return false;
    }
    return true;
}

// Near triangles per second of `calls` subdivider calls run one way.
double triangles_per_second(bench_game::Bench& b, bool generated, int calls, int rounds) {
    const double s = bench::best_seconds(rounds, [&] {
        for (int i = 0; i < calls; ++i) {
            arguments(b);
            b.call(generated, k_subdivider);
        }
    });
    if (b.cpu.gpr[2] != k_packets + 0x28 * g_packets) return 0;  // the run did not split the triangle
    return calls / s;
}

int measure(bench_game::Bench& b, int argc, char** argv, bool against_console) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    b.use_text();
    u64 cycles = 0;
    if (!runs_agree(b, &cycles)) return 1;
    const int rounds = quick ? 1 : 7;
    const double generated = triangles_per_second(b, true, quick ? 20 : 2000, rounds);
    if (generated == 0) return 1;
    const double console = 1.0 / (double(cycles) / bench_game::k_cpu_hz);
    std::printf("%u packets a near triangle, %llu guest cycles: the console splits %.0f triangles/s\n", g_packets,
                static_cast<unsigned long long>(cycles), console);
    return bench_game::report_rate("four_way_subdivider", "triangles/s", generated, console, against_console,
                                   [&] { return triangles_per_second(b, false, quick ? 5 : 200, rounds); });
}

const bench_game::RatePair<measure> k_split("four_way_subdivider", "four_way_subdivider_console");

}  // namespace
