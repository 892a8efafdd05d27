// Fixtures of the render core's routines, shared by their tests and their benchmark cases: node
// trees for the entity node transformer (both copies) and box trees with a view for the
// visibility walk, written into guest memory through the bus.
#pragma once

#include <array>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"

namespace node_fixture {

// One copy of the transformer with its matrix builder and its three globals.
struct Copy {
    const char* name;
    u32 transform, loader;
    u32 index_limit, vertex_limit, cursor;
    bool hooked;
};
constexpr Copy k_copies[] = {
    {"first", 0x80013B40u, 0x80013EB4u, 0x800ABD84u, 0x800ABD88u, 0x800ABD8Cu, true},
    {"twin", 0x80014184u, 0x800144F8u, 0x800A601Cu, 0x800A6020u, 0x800A6024u, false},
};
constexpr u32 k_vertex_total = 0x1F8003FCu;

// Where a case puts its records.
constexpr u32 k_nodes = 0x80100000u;  // node i at +0x20 i
constexpr u32 k_parent = 0x80101000u;  // the root's parent node_matrix
constexpr u32 k_pointers = 0x80102000u;  // node_vertex_pointers
constexpr u32 k_context = 0x80103000u;
constexpr u32 k_range_word = 0x80103100u;  // the word that holds the vertex_range_table address
constexpr u32 k_ranges = 0x80104000u;
constexpr u32 k_quaternions = 0x80105000u;
constexpr u32 k_positions = 0x80106000u;
constexpr u32 k_sources = 0x80107000u;  // node i's source vertices at +0x100 i
constexpr u32 k_out = 0x80108000u;  // the first free transformed-vertex slot
constexpr u32 k_sp = 0x801FFF00u;

constexpr i32 k_one = 1 << 19;  // a model unit in a translation word

struct Vertex {
    i16 x, y, z;
};
struct Node {
    u16 index;
    i16 ox, oy, oz;
    std::array<i16, 4> q{0, 0, 0, 4096};  // identity
    std::vector<Vertex> vertices{};
    int child = -1, sibling = -1;  // positions in the case's node list
};
struct Case {
    std::vector<Node> nodes;
    std::array<i16, 9> rotation{4096, 0, 0, 0, 4096, 0, 0, 0, 4096};  // the parent matrix
    std::array<i32, 3> translation{0, 0, 0};
    u32 index_limit = 100, vertex_limit = 100;
    u32 quaternion_table = k_quaternions;
    u32 cursor = k_out, vertex_total = 0;
};

inline u32 node_at(int i) { return k_nodes + 0x20u * static_cast<u32>(i); }

inline void place(const Copy& copy, const Case& c, CPUState& cpu) {
    for (size_t i = 0; i < c.nodes.size(); ++i) {
        const Node& n = c.nodes[i];
        const u32 at = node_at(static_cast<int>(i));
        psx_write_half(at + 0, n.index);
        psx_write_half(at + 2, static_cast<u16>(n.ox));
        psx_write_half(at + 4, static_cast<u16>(n.oy));
        psx_write_half(at + 6, static_cast<u16>(n.oz));
        psx_write_word(at + 0x0C, n.child < 0 ? 0 : node_at(n.child));
        psx_write_word(at + 0x10, n.sibling < 0 ? 0 : node_at(n.sibling));
        for (u32 k = 0; k < 4; ++k) psx_write_half(k_quaternions + 8u * n.index + 2 * k, static_cast<u16>(n.q[k]));
        const u32 source = k_sources + 0x100u * static_cast<u32>(i);
        psx_write_word(k_ranges + 8u * n.index, source);
        psx_write_word(k_ranges + 8u * n.index + 4, static_cast<u32>(n.vertices.size()));
        for (size_t v = 0; v < n.vertices.size(); ++v) {
            psx_write_half(source + 8 * v + 0, static_cast<u16>(n.vertices[v].x));
            psx_write_half(source + 8 * v + 2, static_cast<u16>(n.vertices[v].y));
            psx_write_half(source + 8 * v + 4, static_cast<u16>(n.vertices[v].z));
            psx_write_half(source + 8 * v + 6, 0x5A5A);  // the pad is neither read nor written
        }
    }
    for (u32 k = 0; k < 9; ++k) psx_write_half(k_parent + 2 * k, static_cast<u16>(c.rotation[k]));
    for (u32 k = 0; k < 3; ++k) psx_write_word(k_parent + 0x14 + 4 * k, static_cast<u32>(c.translation[k]));
    psx_write_word(k_context + 0x80, k_range_word);
    psx_write_word(k_range_word, k_ranges);
    psx_write_word(k_context + 0x88, c.quaternion_table);
    psx_write_word(k_context + 0x94, k_positions);
    psx_write_word(copy.index_limit, c.index_limit);
    psx_write_word(copy.vertex_limit, c.vertex_limit);
    psx_write_word(copy.cursor, c.cursor);
    psx_write_word(k_vertex_total, c.vertex_total);
    cpu.gpr[4] = node_at(0);
    cpu.gpr[5] = k_parent;
    cpu.gpr[6] = k_pointers;
    cpu.gpr[7] = k_context;
}

}  // namespace node_fixture

namespace walk_fixture {

constexpr u32 k_walk = 0x80015B90u;
constexpr u32 k_count = 0x800B4390u;  // visible_node_count
constexpr u32 k_list = 0x800B4394u;  // visible_node_list
constexpr u32 k_after_list = 0x800B5334u;
constexpr u32 k_right_bound = 0x800A2D10u;
constexpr u32 k_bottom_bound = 0x800A2D14u;
constexpr u32 k_kept_h = 0x800A0B10u;
constexpr u32 k_view_chain = 0x800A35C0u;

constexpr u32 k_record_a = 0x80110000u, k_record_b = 0x80110400u, k_view = 0x80110800u;
constexpr u32 k_nodes = 0x80120000u;  // node i at +0x40 i
constexpr u32 k_sp = 0x801FFF00u;

// The six boundaries by their record's place in the view: each gives by its signs which corner
// of a box its test takes.
enum Boundary { k_near = 0, k_left = 1, k_right = 2, k_top = 3, k_bottom = 4, k_far = 5 };

struct Box {
    std::array<i16, 3> min, max;
    i32 leaves = 1;  // above 0: a leaf
    std::array<int, 3> children{-1, -1, -1};  // +0x18, +0x1C, +0x20: positions in the node list
};
struct View {
    // Signs of each boundary's vector: +1 picks the maximum of that axis, -1 the minimum.
    std::array<std::array<i32, 3>, 6> vectors{{
        {0, 0, 1},   // near: the furthest z
        {1, 0, 0},   // left: the rightmost x
        {-1, 0, 0},  // right: the leftmost x
        {0, 1, 0},   // top: the lowest y
        {0, -1, 0},  // bottom: the highest y
        {0, 0, -1},  // far: the nearest z
    }};
    i32 far_limit = 1000 << 16;
    i32 right = 200, bottom = 150;
    std::array<i32, 3> translation{0, 0, 0};  // the GTE's TR as the caller left it
};

inline u32 node_at(int i) { return k_nodes + 0x40u * static_cast<u32>(i); }

// The GTE as the walk's caller sets it: identity rotation, the case's translation, no screen
// offset, a projection distance the walk does not keep.
inline void caller_gte(CPUState& c, const View& v) {
    gte_write_ctrl(&c, 0, 0x1000u);
    gte_write_ctrl(&c, 1, 0);
    gte_write_ctrl(&c, 2, 0x1000u);
    gte_write_ctrl(&c, 3, 0);
    gte_write_ctrl(&c, 4, 0x1000u);
    for (u32 k = 0; k < 3; ++k) gte_write_ctrl(&c, 5 + k, static_cast<u32>(v.translation[k]));
    gte_write_ctrl(&c, 24, 0);
    gte_write_ctrl(&c, 25, 0);
    gte_write_ctrl(&c, 26, 123);
}
inline void place(const std::vector<Box>& boxes, const View& v, CPUState& cpu) {
    psx_write_word(k_view_chain, k_record_a);
    psx_write_word(k_record_a + 0x39C, k_record_b);
    psx_write_word(k_record_b + 0xC8, k_view);
    psx_write_word(k_view + 0x40, static_cast<u32>(v.far_limit));
    for (u32 k = 0; k < 6; ++k)
        for (u32 a = 0; a < 3; ++a) psx_write_word(k_view + 0x44 + 0x1C * k + 0x0C + 4 * a, static_cast<u32>(v.vectors[k][a]));
    psx_write_word(k_right_bound, static_cast<u32>(v.right));
    psx_write_word(k_bottom_bound, static_cast<u32>(v.bottom));
    psx_write_word(k_kept_h, 0x155u);
    psx_write_word(k_after_list, 0xFFFFFFFFu);
    psx_write_word(k_count, 0xFFFFFFFFu);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        const u32 at = node_at(static_cast<int>(i));
        for (u32 a = 0; a < 3; ++a) {
            psx_write_half(at + 2 * a, static_cast<u16>(b.min[a]));
            psx_write_half(at + 6 + 2 * a, static_cast<u16>(b.max[a]));
        }
        psx_write_word(at + 0x0C, static_cast<u32>(b.leaves));
        for (u32 c = 0; c < 3; ++c) psx_write_word(at + 0x18 + 4 * c, b.children[c] < 0 ? 0 : node_at(b.children[c]));
    }
    caller_gte(cpu, v);
    cpu.gpr[4] = node_at(0);
}

}  // namespace walk_fixture
