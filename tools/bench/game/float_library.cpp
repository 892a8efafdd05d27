// The software floating-point library: a mix of additions, subtractions, multiplications,
// divisions, comparisons and conversions, generated against interpreted on the same operands.
#include <cstdio>
#include <vector>

#include "tools/bench/bench_game.h"

namespace {

// One guest call: the routine's address and the raw words that go into argument registers a0 and
// a1. One-argument conversions leave y at 0.
struct Op {
    u32 entry, x, y;
};

// One pass over the mix: every operation on every operand pair (no report is made).
std::vector<Op> mix() {
    const u32 add = 0x8001F1A0u, sub = 0x8001EC60u, mul = 0x8001ECC0u, div = 0x8001EA60u;
    const u32 lt = 0x8001EED0u, gt = 0x8001EF70u, from_int = 0x8001EE00u, to_int = 0x8001F98Cu;
    // Single-precision bit patterns of both signs, none of them zero, so no division in the mix
    // has a zero divisor.
    const u32 values[] = {0x3F800000u, 0x40490FDBu, 0xC0A00000u, 0x3DCCCCCDu, 0x42C80000u, 0xBF000000u, 0x3EAAAAABu, 0x44FA0000u};
    std::vector<Op> ops;
    for (u32 x : values)
        for (u32 y : values) {
            ops.push_back({add, x, y});
            ops.push_back({sub, x, y});
            ops.push_back({mul, x, y});
            ops.push_back({div, x, y});
            ops.push_back({lt, x, y});
            ops.push_back({gt, x, y});
        }
    // Conversions take one operand, so they stay outside the pair loop: 8 x 8 x 6 + 8 x 2 = 400
    // calls a pass.
    for (u32 x : values) {
        ops.push_back({to_int, x, 0});
        // The mask keeps the integer non-negative and below 2^24, which a single holds exactly:
        // 0x3F800000 becomes 0x800000, or 8388608.
        ops.push_back({from_int, x & 0x00FFFFFFu, 0});
    }
    return ops;
}

const bench_game::Case k_case("float_library", [](bench_game::Bench& b, int argc, char** argv) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    b.use_text();
    b.stand_in(0x80028188u, [](CPUState& c) { c.gpr[2] = 0; });
    b.fresh(nullptr);
    const std::vector<Op> ops = mix();
    // Indexed by the `generated` flag: 0 holds the interpreted side, 1 the generated side.
    std::vector<u32> results[2];
    u64 cycles[2] = {0, 0};
    auto pass = [&](bool generated) {
        std::vector<u32>& out = results[generated];
        // Each pass starts over, so after many repeats both arrays describe the last pass alone.
        out.clear();
        cycles[generated] = 0;
        for (const Op& op : ops) {
            b.cpu.gpr[4] = op.x;
            b.cpu.gpr[5] = op.y;
            // The stack pointer and return address are set again before each call, so no call
            // depends on the registers the previous one left.
            b.cpu.gpr[29] = 0x801FFF00u;
            b.cpu.gpr[31] = bench_game::Bench::k_return;
            cycles[generated] += b.call(generated, op.entry);
            out.push_back(b.cpu.gpr[2]);
        }
    };
    const int repeats = quick ? 1 : 40;
    const int runs = quick ? 1 : 7;
    const double interpreted = bench::best_seconds(runs, [&] {
        for (int i = 0; i < repeats; ++i) pass(false);
    });
    const double generated = bench::best_seconds(runs, [&] {
        for (int i = 0; i < repeats; ++i) pass(true);
    });
    // Compares v0 of every call in the last pass of each side; zero interpreted cycles also fails
    // the case.
    if (results[0] != results[1] || cycles[0] == 0) {
        std::fprintf(stderr, "halcyne: bench_game float_library: the generated and interpreted results differ\n");
        return 1;
    }
    // Guest time of the generated runs against the console's clock, and against the interpreter.
    const double guest_seconds = static_cast<double>(cycles[1]) * repeats / bench_game::k_cpu_hz;
    std::printf("%zu calls a pass, %llu guest cycles; generated %.3f ms, interpreted %.3f ms (%d passes)\n",
                ops.size(), static_cast<unsigned long long>(cycles[1]), generated * 1e3, interpreted * 1e3, repeats);
    bench::last_line("bench_game_float_library", guest_seconds / generated, "x console", "interpreter",
                     interpreted / generated);
    return 0;
});

}  // namespace
