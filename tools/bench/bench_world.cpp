// The level mesh decoder on a synthetic level of 4,096 triangles in guest RAM (64 leaves of one
// 64-triangle strip each under a binary tree, over 4,224 vertices), against reading the bytes
// it decodes once through psx_mod_read_word. Goal: a decode within 3 reads of its bytes.
//
// --hit: a cache hit on the same level (same request and stamp) against the same reference.
// Goal: under 1%.
#include <array>
#include <cstdio>
#include <vector>

#include "game/osrv_digests.h"
#include "game/test/world_ram_test_util.h"
#include "game/world_decode.h"
#include "psx_mod_plugin.h"
#include "runtime/bus/bus.h"
#include "tools/bench/bench_report.h"

namespace {

constexpr u32 k_leaves = 64;
constexpr u32 k_leaf_triangles = 64;
constexpr u32 k_leaf_vertices = k_leaf_triangles + 2;
// The vertex table, the strips and the nodes one after another, as a level loads them.
constexpr u32 k_table = 0x80040000u;

WorldDecodeRequest build_level() {
    world_test::WorldRam ram(k_table);
    const u32 vertices = k_leaves * k_leaf_vertices;
    ram.vertices(
        vertices,
        [](u32 i) {
            return std::array<i16, 3>{static_cast<i16>(i % 97 * 16), static_cast<i16>(i / 97 * 16),
                                      static_cast<i16>(100 + i % 13)};
        },
        0, 0);
    // Each leaf's strip, then the leaves over them.
    std::vector<u32> leaves(k_leaves);
    for (u32 l = 0; l < k_leaves; ++l)
        leaves[l] = ram.alternating_strip(k_leaf_triangles, [base = l * k_leaf_vertices](u32 j) { return base + j; });
    const world_test::Bounds bounds = {{-2000, -2000, -2000}, {2000, 2000, 2000}};
    for (u32& leaf : leaves) leaf = ram.leaf(k_leaf_triangles, leaf, bounds);
    WorldDecodeRequest r = world_test::request(ram.tree(leaves, bounds), k_table, vertices);
    r.tag = 1;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const bool hit_mode = bench::has_flag(argc, argv, "--hit");
    const WorldDecodeRequest request = build_level();
    WorldMesh mesh;
    WorldDecodeResult result;
    if (osrv_world_decode(&request, &mesh, &result) != k_world_ok || mesh.triangle_count != k_leaves * k_leaf_triangles) {
        std::fprintf(stderr, "halcyne: bench_world: the synthetic level did not decode (%s)\n",
                     osrv_world_status_name(result.status));
        return 1;
    }
    const u32 begin = mesh.source_begin & ~3u;
    const u32 end = (mesh.source_end + 3u) & ~3u;
    const u32 words = (end - begin) / 4;
    osrv_world_mesh_free(&mesh);

    constexpr int k_repeats = 20;
    volatile u32 sink = 0;
    const double read_s = bench::best_seconds(7, [&] {
        for (int r = 0; r < k_repeats; ++r) {
            u32 x = 0;
            for (u32 a = begin; a < end; a += 4) x += psx_mod_read_word(a);
            sink = sink + x;
        }
    }) / k_repeats;
    const double decode_s = bench::best_seconds(7, [&] {
        for (int r = 0; r < k_repeats; ++r) {
            osrv_world_decode(&request, &mesh, &result);
            sink = sink + mesh.source_fingerprint;
            osrv_world_mesh_free(&mesh);
        }
    }) / k_repeats;
    // The fingerprint alone: FNV-1a's byte chain, which every decode ends with.
    const double fingerprint_s = bench::best_seconds(7, [&] {
        for (int r = 0; r < k_repeats; ++r) sink = sink + guest_range_fnv1a(begin, end - begin);
    }) / k_repeats;
    std::printf("level: %u triangles, %u leaves, %u words read once in %.2f us; decode %.2f us, of which the "
                "source fingerprint %.2f us\n",
                k_leaves * k_leaf_triangles, k_leaves, words, read_s * 1e6, decode_s * 1e6, fingerprint_s * 1e6);
    if (!hit_mode) {
        bench::last_line("bench_world", decode_s * 1e6, "us per decode of 4096 triangles", "reads of its bytes",
                         decode_s / read_s);
        return 0;
    }
    WorldMeshCache cache{};
    const WorldMesh* cached = nullptr;
    u32 hit = 0;
    osrv_world_cache_acquire(&cache, &request, 1, &cached, &hit);
    constexpr int k_hits = 100000;
    const double hit_s = bench::best_seconds(7, [&] {
        for (int i = 0; i < k_hits; ++i) {
            osrv_world_cache_acquire(&cache, &request, 1, &cached, &hit);
            sink = sink + hit;
        }
    }) / k_hits;
    osrv_world_cache_free(&cache);
    std::printf("cache hit %.1f ns\n", hit_s * 1e9);
    bench::last_line("bench_world", hit_s * 1e9, "ns per cache hit", "reads of its bytes", hit_s / read_s);
    return 0;
}
