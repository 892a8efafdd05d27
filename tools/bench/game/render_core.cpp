// The render core's routines timed generated against interpreted: the entity node transformer
// (the first copy, hooks asked and unanswered) over a tree of 15 nodes of 8 vertices, and the
// visibility walk over a box tree of 40 nodes of which some leaves lie outside the view.
#include <cstdio>
#include <cstring>
#include <vector>

#include "generated/game/test/render_core_fixture.h"
#include "tools/bench/bench_game.h"

namespace {

// Runs `calls` calls each way after `reset`, checks that one generated and one interpreted
// call from the same fixture leave the same RAM, and prints the case's last line: the
// generated code against the console's own speed, and against the interpreter.
int time_both_ways(bench_game::Bench& b, const char* name, u32 entry, const std::function<void()>& setup,
                   const std::function<void()>& reset, int argc, char** argv) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    b.use_text();
    std::vector<u8> ram[2];
    u64 cycles[2] = {};
    for (int way = 0; way < 2; ++way) {
        b.fresh(setup);
        cycles[way] = b.call(way == 0, entry);
        ram[way].assign(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
    }
    if (ram[0] != ram[1]) {
        std::fprintf(stderr, "halcyne: bench_game %s: the generated and the interpreted call leave different RAM\n", name);
        return 1;
    }
    const int generated_calls = quick ? 20 : 2000, interpreted_calls = quick ? 2 : 100;
    const int rounds = quick ? 1 : 5;
    double per_call[2] = {};
    for (int way = 0; way < 2; ++way) {
        b.fresh(setup);
        const bool generated = way == 0;
        const int n = generated ? generated_calls : interpreted_calls;
        per_call[way] = bench::best_seconds(rounds, [&] {
                            for (int i = 0; i < n; ++i) {
                                reset();
                                b.call(generated, entry);
                            }
                        }) / n;
    }
    const double console = static_cast<double>(cycles[0]) / bench_game::k_cpu_hz;
    char full[64];
    std::snprintf(full, sizeof full, "bench_game_%s", name);
    bench::last_line(full, console / per_call[0], "x console", "interpreter", per_call[1] / per_call[0]);
    return 0;
}

const bench_game::Case k_node_transform("node_transform", [](bench_game::Bench& b, int argc, char** argv) {
    using namespace node_fixture;
    const Copy& copy = k_copies[0];
    Case c;
    c.translation = {50 * k_one, -20 * k_one, 400 * k_one};
    for (int i = 0; i < 15; ++i) {
        Node n{static_cast<u16>(i), static_cast<i16>(10 + i), static_cast<i16>(-5 * i), static_cast<i16>(3 * i)};
        n.q = {static_cast<i16>(300 * i), 1200, static_cast<i16>(-200 * i), 3800};
        for (int v = 0; v < 8; ++v) n.vertices.push_back({static_cast<i16>(v * 7 - 20), static_cast<i16>(v * 3), static_cast<i16>(40 - v * 9)});
        // First child 2i + 1, whose next sibling is 2i + 2: a binary tree of four levels.
        if (2 * i + 1 < 15) n.child = 2 * i + 1;
        if (i % 2 == 1) n.sibling = i + 1;
        c.nodes.push_back(n);
    }
    const auto setup = [&] { place(copy, c, b.cpu); };
    const auto reset = [&] {
        psx_write_word(copy.cursor, k_out);
        b.cpu.gpr[4] = node_at(0);
        b.cpu.gpr[5] = k_parent;
    };
    return time_both_ways(b, "node_transform", copy.transform, setup, reset, argc, argv);
});

const bench_game::Case k_visibility_walk("visibility_walk", [](bench_game::Bench& b, int argc, char** argv) {
    using namespace walk_fixture;
    // Three levels of three children under the root; the 27 leaves spread across and beyond the
    // view, so that every boundary drops some of them.
    std::vector<Box> boxes(40);
    boxes[0] = {{-400, -300, 300}, {600, 400, 1500}, 0, {1, 2, 3}};
    for (int i = 1; i < 13; ++i) {
        const i16 x = static_cast<i16>(-300 + 70 * i), y = static_cast<i16>(-200 + 40 * i);
        boxes[i] = {{x, y, 350}, {static_cast<i16>(x + 200), static_cast<i16>(y + 150), 1400}, -1,
                    {3 * i + 1, 3 * i + 2, 3 * i + 3}};
    }
    for (int i = 13; i < 40; ++i) {
        const i16 x = static_cast<i16>(-350 + 33 * (i - 13)), y = static_cast<i16>(-250 + 27 * ((i * 7) % 27));
        const i16 z = static_cast<i16>(380 + 31 * ((i * 5) % 27));
        boxes[i] = {{x, y, z}, {static_cast<i16>(x + 40), static_cast<i16>(y + 30), static_cast<i16>(z + 60)}, 1, {-1, -1, -1}};
    }
    const View view;
    const auto setup = [&] { place(boxes, view, b.cpu); };
    const auto reset = [&] { b.cpu.gpr[4] = node_at(0); };
    return time_both_ways(b, "visibility_walk", k_walk, setup, reset, argc, argv);
});

}  // namespace
