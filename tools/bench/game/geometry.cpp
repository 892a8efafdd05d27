// bench_game case "geometry": one round of the geometry library's routines (arctangents, a
// rotation matrix from angles and rotations about X and Y, the translation setter, the
// long-vector transform, normalisations, square roots, the GTE transforms, the outer product
// and the column scaling) on the built tables, generated against interpreted.
#include "tools/bench/bench_game.h"

#include <cstring>

namespace {

constexpr u32 k_in = 0x80100000u;     // three s16 angles, then a short vector at +8
constexpr u32 k_long = 0x80100040u;   // a long vector
constexpr u32 k_long2 = 0x80100050u;  // another
constexpr u32 k_matrix = 0x80100080u;
constexpr u32 k_out = 0x801000C0u;    // results, 0x40 bytes
constexpr u32 k_flag = 0x80100100u;

struct Call {
    u32 start, a0, a1, a2;
};
constexpr Call k_round[] = {
    {0x80016BDCu, 300, 4000, 0},             // arctangents: both halves, all signs
    {0x80016BDCu, 0xFFFFF000u, 1000, 0},
    {0x80016BDCu, 50000, 0xFFFFFF00u, 0},
    {0x80016BDCu, 0x300000, 0x250000, 0},
    {0x80017FDCu, k_in, k_matrix, 0},        // Rx Ry Rz
    {0x80017838u, 700, k_matrix, 0},         // about X
    {0x80017AB8u, 0xFFFFFC00u, k_matrix, 0}, // about Y
    {0x80017A88u, k_matrix, k_long, 0},      // translation
    {0x80017C58u, k_matrix, k_long, k_out},  // the long transform, the matrix into the GTE
    {0x80018280u, k_long, k_out + 0x10, 0},  // normalisations
    {0x800182B0u, k_in + 8, k_out + 0x20, 0},
    {0x800179F8u, 12345678, 0, 0},           // square roots
    {0x800179F8u, 99, 0, 0},
    {0x80017DB8u, k_in + 8, k_out + 0x28, k_flag},  // GTE transforms
    {0x800183A0u, k_in + 8, k_out + 0x34, k_flag},
    {0x80017DE8u, k_long, k_long2, k_out + 0x10},   // outer product
    {0x80017E48u, k_matrix, k_long2, 0},     // column scaling
};

void put(u32 address, const void* p, u32 n) { std::memcpy(memory_get_ram_ptr() + (address & g_psx_ram_mask), p, n); }

void setup(bench_game::Bench& b) {
    const i16 angles[8] = {300, -1500, 2222, 0, 1000, -2000, 3000, 0x1234};
    put(k_in, angles, sizeof angles);
    const i32 v[3] = {0x123456, -0x54321, 0x7654};
    put(k_long, v, sizeof v);
    const i32 w[3] = {2048, -4096, 4096};
    put(k_long2, w, sizeof w);
    b.cpu.cop2_ctrl[5] = 100;
    b.cpu.cop2_ctrl[6] = 0xFFFFFF00u;
    b.cpu.cop2_ctrl[7] = 50;
}

u64 round_of(bench_game::Bench& b, bool generated) {
    u64 cycles = 0;
    for (const Call& c : k_round) {
        b.cpu.gpr[4] = c.a0;
        b.cpu.gpr[5] = c.a1;
        b.cpu.gpr[6] = c.a2;
        b.cpu.gpr[31] = bench_game::Bench::k_return;
        cycles += b.call(generated, c.start);
    }
    return cycles;
}

// What a round leaves: the records and the registers of its last call.
std::vector<u8> results(bench_game::Bench& b) {
    const u8* ram = memory_get_ram_ptr() + (k_in & g_psx_ram_mask);
    // One buffer sized once: GCC 12 misreads an insert after the first copy as out of bounds.
    std::vector<u8> r(0x110 + sizeof b.cpu.gpr);
    std::memcpy(r.data(), ram, 0x110);
    std::memcpy(r.data() + 0x110, b.cpu.gpr, sizeof b.cpu.gpr);
    return r;
}

const bench_game::Case k_geometry("geometry", [](bench_game::Bench& b, int argc, char** argv) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    b.use_text();
    b.fresh([&] { setup(b); });
    const u64 cycles = round_of(b, true);
    const std::vector<u8> generated = results(b);
    b.fresh([&] { setup(b); });
    round_of(b, false);
    if (results(b) != generated) {
        std::fprintf(stderr, "halcyne: bench_game geometry: the generated and interpreted rounds differ\n");
        return 1;
    }
    const int rounds = quick ? 20 : 4000, runs = quick ? 1 : 5;
    b.fresh([&] { setup(b); });
    const double native = bench::best_seconds(runs, [&] {
        for (int i = 0; i < rounds; ++i) round_of(b, true);
    });
    b.fresh([&] { setup(b); });
    const double interpreted = bench::best_seconds(runs, [&] {
        for (int i = 0; i < rounds; ++i) round_of(b, false);
    });
    const double mhz = static_cast<double>(cycles) * rounds / native / 1e6;
    std::printf("geometry round: %llu guest cycles, %zu calls; generated %.3f ms, interpreted %.3f ms for %d rounds\n",
                static_cast<unsigned long long>(cycles), std::size(k_round), native * 1e3, interpreted * 1e3, rounds);
    bench::last_line("bench_game_geometry", mhz, "guest-MHz", "interpreter", interpreted / native);
    return 0;
});

}  // namespace
