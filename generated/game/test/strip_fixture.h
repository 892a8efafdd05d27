// Fixtures of the textured triangle-strip builders, shared by their tests and their benchmark
// case: a mesh (vertices, colours, strip list), a colour table record, an ordering table and
// the scratchpad parameters written into guest memory through the bus, and the GTE as the
// builders' caller sets it (identity rotation, a screen centre, a projection distance).
#pragma once

#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"

namespace strip_fixture {

// The builders: one routine at two addresses, its variant, and the variant's copy behind a
// print (entered at its builder's first word).
struct Builder {
    const char* name;
    u32 entry;
    bool variant;  // ordering-table index from offset, shift and bias; no colour scaling
};
constexpr Builder k_builders[] = {
    {"first", 0x80014C28u, false},
    {"second", 0x80015608u, false},
    {"variant", 0x8001519Cu, true},
    {"printed", 0x800147C4u, true},
};

constexpr u32 k_mesh = 0x80140000u;
constexpr u32 k_vertices = 0x80141000u;
constexpr u32 k_colours = 0x80142000u;
constexpr u32 k_strips = 0x80143000u;
constexpr u32 k_table = 0x80144000u;  // colour table record
constexpr u32 k_ot = 0x80145000u;     // 512 entries
constexpr u32 k_packets = 0x80146000u;
constexpr u32 k_frame = 0x1F800000u;
constexpr u32 k_ot_entries = 512;

constexpr u32 k_double = 0x2000u, k_reversed = 0x4000u, k_pivot = 0x8000u, k_end = 0x1FFFu;

struct Vertex {
    i16 x, y, z;
};
// A strip: its header triangle, then one continuation word per further triangle.
struct Strip {
    u16 i0, i1, i2;         // with the flag bits
    u16 uv0, clut, uv1, page, uv2;
    std::vector<u32> more;  // continuation words (index, flags, UV in the high half)
};
inline u32 more(u32 index, u32 flags, u16 uv) { return index | flags | (u32{uv} << 16); }

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<u32> colours;
    std::vector<Strip> strips;
    u16 triangles = 0;  // scratchpad 0x30
    // Scratchpad parameters.
    i16 near_depth = 0;
    u16 far_depth = 0x400;  // shift (far - near) >> 9 = 2
    u16 cue_start = 0xFFFF;  // no depth cue
    u8 no_substitution = 0, fog_clut = 0, command = 0x34, scale = 0x80;
    i32 depth_offset = 0;
    u32 shift = 2, bias = 1;
    u32 substitution = 0;  // the colour table record's +0xD8
    std::vector<u32> table;  // colours of the table's entries 0..
    // GTE: translation, far colour, depth-cue coefficients.
    i32 trx = 0, try_ = 0, trz = 0;
    u32 dqa = 0, dqb = 0x00800000u;  // IR0 = one half
    u32 fc[3] = {0, 0, 0};
};

// Vertex i at screen (160 + x / 2, 120 + y / 2) for z = 400.
inline void caller_gte(CPUState& c, const Mesh& m) {
    gte_write_ctrl(&c, 0, 0x1000u);
    gte_write_ctrl(&c, 1, 0);
    gte_write_ctrl(&c, 2, 0x1000u);
    gte_write_ctrl(&c, 3, 0);
    gte_write_ctrl(&c, 4, 0x1000u);
    gte_write_ctrl(&c, 5, static_cast<u32>(m.trx));
    gte_write_ctrl(&c, 6, static_cast<u32>(m.try_));
    gte_write_ctrl(&c, 7, static_cast<u32>(m.trz));
    for (u32 k = 0; k < 3; ++k) gte_write_ctrl(&c, 21 + k, m.fc[k]);
    gte_write_ctrl(&c, 24, 160u << 16);
    gte_write_ctrl(&c, 25, 120u << 16);
    gte_write_ctrl(&c, 26, 200);
    gte_write_ctrl(&c, 27, m.dqa);
    gte_write_ctrl(&c, 28, m.dqb);
    gte_write_ctrl(&c, 29, 0x400);  // ZSF3: OTZ = (SZ1 + SZ2 + SZ3) / 4
}

// The strip list's words, as the builders read them.
inline std::vector<u32> strip_words(const std::vector<Strip>& strips) {
    std::vector<u32> w;
    for (const Strip& s : strips) {
        w.push_back(s.i0 | u32{s.i1} << 16);
        w.push_back(s.i2 | u32{s.uv0} << 16);
        w.push_back(s.clut | u32{s.uv1} << 16);
        w.push_back(s.page | u32{s.uv2} << 16);
        for (u32 x : s.more) w.push_back(x);
        w.push_back(k_end);
    }
    return w;
}

// Everything in guest memory and the argument registers: a0 the packet slot, a1 the colour
// table record, a2 the mesh, a3 the ordering table (entry e linking to e - 1, entry 0 the end).
inline void place(const Mesh& m, CPUState& cpu) {
    psx_write_word(k_mesh + 0x2C, k_vertices);
    psx_write_word(k_mesh + 0x48, k_colours);
    psx_write_word(k_mesh + 0xB0, k_strips);
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        const Vertex& v = m.vertices[i];
        psx_write_word(k_vertices + 8 * static_cast<u32>(i), static_cast<u16>(v.x) | u32{static_cast<u16>(v.y)} << 16);
        psx_write_word(k_vertices + 8 * static_cast<u32>(i) + 4, 0x5A5A0000u | static_cast<u16>(v.z));
    }
    for (size_t i = 0; i < m.colours.size(); ++i) psx_write_word(k_colours + 4 * static_cast<u32>(i), m.colours[i]);
    const std::vector<u32> words = strip_words(m.strips);
    for (size_t i = 0; i < words.size(); ++i) psx_write_word(k_strips + 4 * static_cast<u32>(i), words[i]);
    psx_write_word(k_table + 0xD8, m.substitution);
    for (size_t k = 0; k < m.table.size(); ++k) psx_write_word(k_table + 0xDC + 20 * static_cast<u32>(k) + 0x0C, m.table[k]);
    psx_write_word(k_ot, 0x00FFFFFFu);
    for (u32 e = 1; e < k_ot_entries; ++e) psx_write_word(k_ot + 4 * e, (k_ot + 4 * (e - 1)) & 0x00FFFFFFu);
    psx_write_word(k_frame + 0x1C, static_cast<u32>(m.depth_offset));
    psx_write_word(k_frame + 0x20, m.shift);
    psx_write_word(k_frame + 0x28, m.bias);
    psx_write_half(k_frame + 0x2C, static_cast<u16>(m.near_depth));
    psx_write_half(k_frame + 0x2E, m.far_depth);
    psx_write_half(k_frame + 0x30, m.triangles);
    psx_write_half(k_frame + 0x32, 0xEEEE);
    psx_write_half(k_frame + 0x34, m.cue_start);
    psx_write_byte(k_frame + 0x36, m.no_substitution);
    psx_write_byte(k_frame + 0x37, 0xEE);
    psx_write_byte(k_frame + 0x38, m.fog_clut);
    psx_write_byte(k_frame + 0x39, m.command);
    psx_write_byte(k_frame + 0x3A, m.scale);
    caller_gte(cpu, m);
    cpu.gpr[4] = k_packets;
    cpu.gpr[5] = k_table;
    cpu.gpr[6] = k_mesh;
    cpu.gpr[7] = k_ot;
}

// The square (110..210, 70..170) at z = 400 as vertices 0-3, and its two halves as one strip:
// (0, 1, 2), then 3 with the pivot, which draws (2, 1, 3).
inline Mesh square() {
    Mesh m;
    m.vertices = {{-100, -100, 400}, {100, -100, 400}, {-100, 100, 400}, {100, 100, 400}};
    m.colours = {0x00808080u, 0x00808080u, 0x00808080u, 0x00808080u};
    m.strips = {{0, 1, 2, 0x0000, 0x0000, 0x003F, 0x011F, 0x3F00, {more(3, k_pivot, 0x3F3F)}}};
    m.triangles = 2;
    return m;
}

}  // namespace strip_fixture
