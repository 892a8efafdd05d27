// The textured triangle-strip builder 0x80014C28 on a fixture mesh: 8 strips of 64 triangles
// over two rows of 33 vertices, every triangle facing the eye, a fifth of the colours taken
// from the table, depth-cued with the fog CLUT step and colour-scaled.
// Figure: triangles per second; references: the interpreter on the same mesh ("strip_builder")
// and the console, whose time for a call is its guest cycles at the CPU clock
// ("strip_builder_console").
#include <cstdio>
#include <vector>

#include "generated/game/test/strip_fixture.h"
#include "tools/bench/bench_game.h"

namespace {

using namespace strip_fixture;

constexpr u32 k_builder = 0x80014C28u;
constexpr u32 k_columns = 33;
constexpr u32 k_strip_count = 8;
constexpr u32 k_per_strip = 2 * (k_columns - 1);
constexpr u32 k_triangles = k_strip_count * k_per_strip;

// Twice the signed screen area as NCLIP gives it (y down): > 0 faces the eye.
i32 nclip(const Vertex& a, const Vertex& b, const Vertex& c) {
    return a.x * b.y + b.x * c.y + c.x * a.y - a.x * c.y - b.x * a.y - c.x * b.y;
}

Mesh mesh() {
    Mesh m;
    for (u32 c = 0; c < k_columns; ++c)
        for (u32 r = 0; r < 2; ++r) {
            const u32 i = 2 * c + r;
            m.vertices.push_back({static_cast<i16>(8 * static_cast<int>(c) - 128), static_cast<i16>(40 * static_cast<int>(r) - 20), 400});
            m.colours.push_back(i % 5 == 0 ? (i & 0x1F) : 0x00204060u + 0x00010203u * i);
        }
    Strip s{0, 2, 1, 0x0000, 0x0040, 0x003F, 0x011F, 0x3F00, {}};
    u32 slot[3] = {0, 2, 1};
    for (u32 v = 3; v < 2 * k_columns; ++v) {
        const bool back = nclip(m.vertices[slot[1]], m.vertices[slot[2]], m.vertices[v]) <= 0;
        s.more.push_back(more(v, back ? k_reversed : 0u, static_cast<u16>(0x0101u * (v & 0x3F))));
        slot[0] = slot[1];
        slot[1] = slot[2];
        slot[2] = v;
    }
    for (u32 k = 0; k < k_strip_count; ++k) m.strips.push_back(s);
    m.triangles = static_cast<u16>(k_triangles);
    m.substitution = 1;
    for (u32 k = 0; k < 40; ++k) m.table.push_back(0x00303030u + k);
    m.cue_start = 600;  // OTZ * 4 = 1200: every triangle cued
    m.fog_clut = 1;
    m.scale = 0x90;
    return m;
}

void arguments(bench_game::Bench& b) {
    b.cpu.gpr[4] = k_packets;
    b.cpu.gpr[5] = k_table;
    b.cpu.gpr[6] = k_mesh;
    b.cpu.gpr[7] = k_ot;
    b.cpu.gpr[31] = bench_game::Bench::k_return;
}

// One call from the same mesh each way; they must leave the same RAM and draw every triangle.
bool runs_agree(bench_game::Bench& b, const Mesh& m, u64* cycles) {
    std::vector<u8> ram[2];
    u32 cursor[2] = {};
    for (int generated = 0; generated <= 1; ++generated) {  // the generated run last: the timing goes on from it
        b.fresh([&] { place(m, b.cpu); });
        const u64 c = b.call(generated != 0, k_builder);
        if (generated) *cycles = c;
        cursor[generated] = b.cpu.gpr[2];
        ram[generated].assign(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
    }
    if (cursor[1] != k_packets + 0x28 * k_triangles || cursor[0] != cursor[1] || ram[0] != ram[1]) {
        std::fprintf(stderr, "halcyne: bench_game strip_builder: cursor 0x%08X / 0x%08X (want 0x%08X), RAM %s\n", cursor[1],
                     cursor[0], k_packets + 0x28 * k_triangles, ram[0] == ram[1] ? "equal" : "differs");
        return false;
    }
    return true;
}

double triangles_per_second(bench_game::Bench& b, bool generated, int calls, int rounds) {
    const double s = bench::best_seconds(rounds, [&] {
        for (int i = 0; i < calls; ++i) {
            arguments(b);
            b.call(generated, k_builder);
        }
    });
    if (b.cpu.gpr[2] != k_packets + 0x28 * k_triangles) return 0;
    return static_cast<double>(k_triangles) * calls / s;
}

int measure(bench_game::Bench& b, int argc, char** argv, bool against_console) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    b.use_text();
    const Mesh m = mesh();
    u64 cycles = 0;
    if (!runs_agree(b, m, &cycles)) return 1;
    const int rounds = quick ? 1 : 7;
    const double generated = triangles_per_second(b, true, quick ? 2 : 200, rounds);
    if (generated == 0) return 1;
    const double console = static_cast<double>(k_triangles) / (static_cast<double>(cycles) / bench_game::k_cpu_hz);
    std::printf("%u triangles a call, %llu guest cycles: the console draws %.0f triangles/s\n", k_triangles,
                static_cast<unsigned long long>(cycles), console);
    return bench_game::report_rate("strip_builder", "triangles/s", generated, console, against_console,
                                   [&] { return triangles_per_second(b, false, quick ? 1 : 10, rounds); });
}

const bench_game::RatePair<measure> k_strip_builder("strip_builder", "strip_builder_console");

}  // namespace
