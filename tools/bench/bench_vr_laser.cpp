// The laser's tree ray test on a synthetic level at the test's own limit: 65,536 triangles in 16
// leaves of one 4,096-triangle strip each (bands of quads over a shared grid of 8,192 vertices), every leaf box
// on the ray so every triangle is tested. Reference: one plain pass over the same triangles that
// reads them the same way and computes only their bounding boxes. Goal: at most 3x.
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "game/test/world_ram_test_util.h"
#include "game/vr_laser.h"
#include "psx_mod_plugin.h"
#include "runtime/bus/bus.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr u32 k_leaves = 16;
constexpr u32 k_leaf_triangles = 4096;
constexpr u32 k_vertices = 8192;
constexpr u32 k_row = 91;  // vertices per grid row
constexpr u32 k_strip_bytes = 8 + 4 * (k_leaf_triangles - 1) + 4;
constexpr u32 k_table = 0x80040000u;
constexpr u32 k_strips = k_table + 8 * k_vertices;

u32 build_level() {
    world_test::WorldRam ram(k_table);
    ram.vertices(
        k_vertices,
        [](u32 i) {
            return std::array<i16, 3>{static_cast<i16>((i % k_row) * 20 - 900),
                                      static_cast<i16>((i / k_row) * 20 - 900), static_cast<i16>(100 + i % 7)};
        },
        0, 0);
    // Each leaf's strip, then the leaves over them.
    std::vector<u32> leaves(k_leaves);
    for (u32 l = 0; l < k_leaves; ++l) {
        // A band of quads between two grid rows: the strip zig-zags from one row to the next.
        const u32 base = (l * 509) % (k_vertices - k_leaf_triangles / 2 - 2 - k_row);
        leaves[l] = ram.alternating_strip(k_leaf_triangles, [base](u32 j) { return base + j / 2 + (j % 2) * k_row; });
    }
    const world_test::Bounds bounds = {{-2000, -2000, -2000}, {2000, 2000, 2000}};
    for (u32& leaf : leaves) leaf = ram.node(bounds, k_leaf_triangles, leaf, 0, 0, 0, 0);
    return ram.tree(leaves, bounds, 0);
}

// The reference: every triangle of every strip read as the ray test reads it, boxed.
double box_pass() {
    double sum = 0;
    for (u32 l = 0; l < k_leaves; ++l) {
        u32 at = k_strips + l * k_strip_bytes;
        const u32 w0 = psx_mod_read_word(at), w1 = psx_mod_read_word(at + 4);
        u32 a = w0 & 0x1FFF, b = (w0 >> 16) & 0x1FFF, c = w1 & 0x1FFF;
        at += 8;
        for (u32 t = 0; t < k_leaf_triangles; ++t) {
            if (t) {
                const u32 w = psx_mod_read_word(at);
                at += 4;
                if (w & 0x8000u) {
                    a = c;
                } else {
                    a = b;
                    b = c;
                }
                c = w & 0x1FFF;
            }
            double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
            for (u32 i : {a, b, c}) {
                const u32 xy = psx_mod_read_word(k_table + 8 * i);
                const double v[3] = {static_cast<double>(static_cast<i16>(xy)), static_cast<double>(static_cast<i16>(xy >> 16)),
                                     static_cast<double>(static_cast<i16>(psx_mod_read_half(k_table + 8 * i + 4)))};
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], v[k]);
                    hi[k] = std::max(hi[k], v[k]);
                }
            }
            sum += hi[0] - lo[0] + hi[1] - lo[1] + hi[2] - lo[2];
        }
        if (psx_mod_read_half(at) != 0x1FFFu) return -1;
    }
    return sum;
}

}  // namespace

int main() {
    const u32 root = build_level();
    const double origin[3] = {15, 25, -1000}, direction[3] = {0, 0, 1};
    double t = 0;
    const int first = osrv_vr_ray_tree_tris(root, k_table, k_vertices, origin, direction, 1e6, &t);
    if (first < 0 || box_pass() < 0) {
        std::fprintf(stderr, "halcyne: bench_vr_laser: the synthetic level was refused\n");
        return 1;
    }
    constexpr int k_repeats = 20;
    volatile double sink = 0;
    const double box_s = bench::best_seconds(7, [&] {
        for (int r = 0; r < k_repeats; ++r) sink = sink + box_pass();
    }) / k_repeats;
    const double ray_s = bench::best_seconds(7, [&] {
        for (int r = 0; r < k_repeats; ++r) {
            double d = 0;
            sink = sink + osrv_vr_ray_tree_tris(root, k_table, k_vertices, origin, direction, 1e6, &d) + d;
        }
    }) / k_repeats;
    std::printf("level: %u triangles in %u leaves; ray %s at %.1f; ray test %.1f us, box pass %.1f us\n",
                k_leaves * k_leaf_triangles, k_leaves, first ? "hit" : "missed", first ? t : 0.0, ray_s * 1e6,
                box_s * 1e6);
    bench::last_line("bench_vr_laser", ray_s * 1e6, "us per ray over 65536 triangles", "triangle box pass",
                     ray_s / box_s);
    return 0;
}
