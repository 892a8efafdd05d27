// The world face builder with its per-face test on a fixture level: 4 nodes of 4 strip records
// of 64 triangles each, every triangle facing the eye, depth-cued and fogged, drawn as packets.
// Figure: triangles per second; references: the interpreter on the same level ("world_faces")
// and the console, whose time for a call is its guest cycles at the CPU clock
// ("world_faces_console").
#include <chrono>
#include <cstdio>
#include <vector>

#include "generated/game/test/world_records.h"
#include "tools/bench/bench_game.h"

namespace {

using game_test::poke16;
using game_test::poke32;
using game_test::WorldLevel;

constexpr u32 k_builder = 0x80010CF0u;
constexpr u32 k_columns = 33;  // a strip of two rows: 64 triangles
constexpr u32 k_records = 4, k_nodes = 4;
constexpr u32 k_triangles = k_nodes * k_records * 2 * (k_columns - 1);
constexpr u32 k_limit = 0x80140000u;  // up to the ordering table

// Twice the signed area of a screen triangle: > 0 faces the eye.
int cross(const int (&a)[2], const int (&b)[2], const int (&c)[2]) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
}

// The level: one grid of two rows of vertices, every record one strip over it. Each strip word
// takes the swap bit when that keeps the new triangle facing the eye.
void level() {
    WorldLevel w;
    w.write();
    int pos[2 * k_columns][2];
    for (u32 c = 0; c < k_columns; ++c)
        for (u32 r = 0; r < 2; ++r) {
            const u32 i = 2 * c + r;
            pos[i][0] = int(c) * 8 - 128;
            pos[i][1] = int(r) * 40 - 20;
            w.vertex(i, int16_t(pos[i][0]), int16_t(pos[i][1]), 2000);
            w.colour(i, i % 5 == 0 ? 0x00003000u | (i & 0x1F) : 0x00204060u + 0x00010203u * i);  // every fifth substituted
        }
    for (u32 m = 0; m < 4; ++m) w.material(m, u16(0x0101 * m), u16(0x7C00 + 0x40 * m), 0x0202, u16(0x001F + (m == 3 ? 0x4000 : 0)), 0x0303);
    poke32(WorldLevel::render + 0xD8, 1);
    poke16(WorldLevel::render + 0xCC, 500);
    poke16(WorldLevel::render + 0xD4, 1);
    for (u32 e = 0; e < 0x28; ++e) poke32(WorldLevel::render + 0xDC + 20 * e + 0x0C, 0x00303030u + e);
    std::vector<u32> list = {WorldLevel::record_head(0, 2), WorldLevel::record_ref2(1, 0)};
    u32 slot[3] = {0, 2, 1};
    for (u32 v = 3; v < 2 * k_columns; ++v) {
        const u32 straight[3] = {slot[1], slot[2], v}, swapped[3] = {slot[2], slot[1], v};
        const bool swap = cross(pos[straight[0]], pos[straight[1]], pos[straight[2]]) <= 0;
        const u32* next = swap ? swapped : straight;
        for (u32 k = 0; k < 3; ++k) slot[k] = next[k];
        list.push_back(game_test::strip(v | (swap ? game_test::k_swap : 0u), v % 4));
    }
    u32 a = WorldLevel::faces;
    for (u32 r = 0; r < k_records; ++r) {
        for (size_t i = 0; i < list.size(); ++i) poke32(a + 4 * u32(i), list[i]);
        a += 4 * u32(list.size());
        poke32(a, r + 1 == k_records ? game_test::k_list_end : 0x00001FFFu);
        a += 4;
    }
    for (u32 n = 0; n < k_nodes; ++n) w.node(k_records * 2 * (k_columns - 1), WorldLevel::faces);
    WorldLevel::clear_ot();
}

void arguments(bench_game::Bench& b) {
    WorldLevel::arguments(b.cpu, k_limit);
    b.cpu.gpr[31] = bench_game::Bench::k_return;
}

// One call from the same level each way; they must leave the same packets and cursor.
bool runs_agree(bench_game::Bench& b, u64* cycles) {
    std::vector<u8> out[2];
    u32 cursor[2] = {};
    for (int generated = 0; generated <= 1; ++generated) {  // the generated run last: the timing goes on from it
        b.fresh([&] {
            level();
            WorldLevel::camera(b.cpu, 0x80, 0x90, 0xA0);
            arguments(b);
        });
        const u64 c = b.call(generated != 0, k_builder);
        if (generated) *cycles = c;
        cursor[generated] = b.cpu.gpr[2];
        const u8* p = game_test::guest_ptr(WorldLevel::packets);
        out[generated].assign(p, p + (k_limit - WorldLevel::packets));
    }
    if (cursor[1] != WorldLevel::packets + 40 * k_triangles || cursor[0] != cursor[1] || out[0] != out[1]) {
        std::fprintf(stderr, "halcyne: bench_game world_faces: cursor 0x%08X / 0x%08X (want 0x%08X), packets %s\n",
                     cursor[1], cursor[0], WorldLevel::packets + 40 * k_triangles,
                     out[0] == out[1] ? "equal" : "differ");
        return false;
    }
    return true;
}

// Triangles per second of `calls` builder calls run one way.
double triangles_per_second(bench_game::Bench& b, bool generated, int calls, int rounds) {
    const double s = bench::best_seconds(rounds, [&] {
        for (int i = 0; i < calls; ++i) {
            arguments(b);
            b.call(generated, k_builder);
        }
    });
    if (b.cpu.gpr[2] != WorldLevel::packets + 40 * k_triangles) return 0;  // the run did not draw the level
    return double(k_triangles) * calls / s;
}

int measure(bench_game::Bench& b, int argc, char** argv, bool against_console) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    b.use_text();
    u64 cycles = 0;
    if (!runs_agree(b, &cycles)) return 1;
    const int rounds = quick ? 1 : 7;
    const double generated = triangles_per_second(b, true, quick ? 2 : 40, rounds);
    if (generated == 0) return 1;
    const double console = double(k_triangles) / (double(cycles) / bench_game::k_cpu_hz);
    std::printf("%u triangles a call, %llu guest cycles: the console draws %.0f triangles/s\n", k_triangles,
                static_cast<unsigned long long>(cycles), console);
    return bench_game::report_rate("world_faces", "triangles/s", generated, console, against_console,
                                   [&] { return triangles_per_second(b, false, quick ? 1 : 4, rounds); });
}

const bench_game::RatePair<measure> k_world_faces("world_faces", "world_faces_console");

}  // namespace
