// Builds level data in guest RAM, where the decoder and the ray test read it through the plugin
// memory interface: vertex tables, tree nodes, strips and material records, placed one after
// another from a start address (or at a chosen one), over 2 MiB cleared to zero. The tests and
// the benchmarks' synthetic levels both build with it.
#pragma once

#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "game/world_decode.h"
#include "psx_mod_plugin.h"
#include "runtime/bus/bus.h"

namespace world_test {

constexpr u32 k_ram_bytes = 0x200000;
constexpr u32 k_strip_end = 0x1FFFu;

// Strip words: the 8-byte record of (a, b, c) with its material, and a continuation word.
inline std::array<u32, 2> record(u32 a, u32 b, u32 c, u32 material = 0) {
    return {a | (b << 16), c | (material << 16)};
}
inline u32 next(u32 n, bool swap = false, u32 bits = 0) { return n | (bits << 13) | (swap ? 0x8000u : 0u); }

struct Bounds {
    i16 min[3];
    i16 max[3];
};
constexpr Bounds k_wide = {{-1000, -1000, -1000}, {1000, 1000, 1000}};

class WorldRam {
public:
    explicit WorldRam(u32 start = 0x80010000u) : cursor_(start) { std::memset(memory_get_ram_ptr(), 0, k_ram_bytes); }

    u32 take(u32 bytes) {
        const u32 at = cursor_;
        cursor_ += (bytes + 3u) & ~3u;
        return at;
    }
    void word(u32 address, u32 value) { psx_write_word(address, value); }
    void half(u32 address, u32 value) { psx_write_half(address, value); }

    // Each vertex is x, y, z and a half nobody reads (`unread`).
    u32 vertices(const std::vector<std::array<i16, 3>>& v, u32 at = 0, u16 unread = 0xABCD) {
        return vertices(static_cast<u32>(v.size()), [&v](u32 i) { return v[i]; }, at, unread);
    }
    // `count` vertices vertex(0), vertex(1), ... written as they come (a large level holds no copy).
    template <typename VertexOf>
    u32 vertices(u32 count, VertexOf vertex, u32 at = 0, u16 unread = 0xABCD) {
        if (!at) at = take(8 * count);
        for (u32 i = 0; i < count; ++i) {
            const std::array<i16, 3> p = vertex(i);
            word(at + 8 * i, static_cast<u16>(p[0]) | (static_cast<u32>(static_cast<u16>(p[1])) << 16));
            word(at + 8 * i + 4, static_cast<u16>(p[2]) | (static_cast<u32>(unread) << 16));
        }
        return at;
    }
    // `count` vertices on a grid, all distinct.
    u32 grid(u32 count, u32 at = 0) {
        std::vector<std::array<i16, 3>> v(count);
        for (u32 i = 0; i < count; ++i)
            v[i] = {static_cast<i16>(i % 64 * 10), static_cast<i16>(i / 64 * 10), static_cast<i16>(100 + i % 7)};
        return vertices(v, at);
    }
    u32 words(std::initializer_list<u32> w, u32 at = 0) { return words(std::vector<u32>(w), at); }
    u32 words(const std::vector<u32>& w, u32 at = 0) {
        if (!at) at = take(4 * static_cast<u32>(w.size()));
        for (size_t i = 0; i < w.size(); ++i) word(at + 4 * static_cast<u32>(i), w[i]);
        return at;
    }
    // A strip: its record followed by the given words.
    u32 strip(std::array<u32, 2> first, std::initializer_list<u32> rest = {}, u32 at = 0) {
        std::vector<u32> w = {first[0], first[1]};
        w.insert(w.end(), rest.begin(), rest.end());
        return words(w, at);
    }
    // A strip of `triangles` triangles over the vertices vertex(0), vertex(1), ...: each word
    // after the record brings the next vertex, the swap flag set on every other one.
    template <typename VertexAt>
    u32 alternating_strip(u32 triangles, VertexAt vertex, u32 at = 0) {
        if (!at) at = take(4 * (triangles + 2));
        const std::array<u32, 2> first = record(vertex(0), vertex(1), vertex(2));
        word(at, first[0]);
        word(at + 4, first[1]);
        for (u32 t = 1; t < triangles; ++t) word(at + 4 + 4 * t, next(vertex(2 + t), t % 2 != 0));
        word(at + 4 + 4 * triangles, k_strip_end);
        return at;
    }
    u32 node(const Bounds& b, u32 triangles, u32 p24, u32 p28 = 0, u32 p32 = 0, u32 mask_a = 1, u32 mask_b = 1,
             u32 at = 0) {
        if (!at) at = take(36);
        for (int i = 0; i < 3; ++i) {
            half(at + 2 * i, static_cast<u16>(b.min[i]));
            half(at + 6 + 2 * i, static_cast<u16>(b.max[i]));
        }
        const u32 tail[] = {triangles, mask_a, mask_b, p24, p28, p32};
        for (int i = 0; i < 6; ++i) word(at + 12 + 4 * i, tail[i]);
        return at;
    }
    u32 leaf(u32 triangles, u32 strip_address, const Bounds& b = k_wide, u32 at = 0) {
        return node(b, triangles, strip_address, 0, 0, 1, 1, at);
    }
    u32 inner(u32 p24, u32 p28 = 0, u32 p32 = 0, const Bounds& b = k_wide, u32 at = 0) {
        return node(b, 0, p24, p28, p32, 1, 1, at);
    }
    // A binary tree over `children` (a node splits its range in two halves); returns the root.
    // The inner nodes are laid out root first, then the right half's, then the left half's. Every
    // inner node has bounds `b` and both masks `mask`.
    u32 tree(const std::vector<u32>& children, const Bounds& b = k_wide, u32 mask = 1) {
        return subtree(children.data(), static_cast<u32>(children.size()), b, mask);
    }
    // Records {w0, w1, w2} = {i << 16 | 0x100 + i, 0x200 + i << 16 | i, 0x300 + i}.
    u32 materials(u32 count, u32 at = 0) {
        if (!at) at = take(12 * count);
        for (u32 i = 0; i < count; ++i) {
            word(at + 12 * i, (i << 16) | (0x100 + i));
            word(at + 12 * i + 4, ((0x200 + i) << 16) | i);
            word(at + 12 * i + 8, 0x300 + i);
        }
        return at;
    }

private:
    u32 subtree(const u32* children, u32 count, const Bounds& b, u32 mask) {
        if (count == 1) return children[0];
        const u32 at = take(36);
        const u32 half = count / 2;
        const u32 right = subtree(children + half, count - half, b, mask);
        const u32 left = subtree(children, half, b, mask);
        return node(b, 0, left, right, 0, mask, mask, at);
    }

    u32 cursor_;
};

inline WorldDecodeRequest request(u32 root, u32 table, u32 count) {
    WorldDecodeRequest r{};
    r.root = root;
    r.vertex_table = table;
    r.vertex_count = count;
    r.all_visible = 1;
    r.tag = 7;
    return r;
}

// Counts the decoder's guest reads while it lives.
class CountingReader {
public:
    CountingReader() {
        s_reads = 0;
        static const WorldGuestReader k_reader = {
            [](u32 a) { return ++s_reads, psx_mod_read_word(a); },
            [](u32 a) { return ++s_reads, psx_mod_read_half(a); },
        };
        osrv_world_set_guest_reader(&k_reader);
    }
    ~CountingReader() { osrv_world_set_guest_reader(nullptr); }
    u32 reads() const { return s_reads; }
    void reset() { s_reads = 0; }

private:
    static inline u32 s_reads = 0;
};

}  // namespace world_test
