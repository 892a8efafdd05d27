// Triangles for the subdivider and its leaf routines: a triangle record in the scratchpad with
// the words the routines read there (record space, ordering table, packet counter, near depth
// limit, clip size), under the camera of the world fixture (a vertex at depth z lands at
// (160 + 1000 x / z, 120 + 1000 y / z)). Shared by the tests and the benchmark case.
#pragma once

#include "generated/game/test/world_records.h"

namespace triangle_fixture {

using game_test::poke16;
using game_test::poke32;
namespace subdiv = game_test::subdiv;

inline constexpr u32 k_subdivider = 0x80010000u;
inline constexpr u32 k_depth_key = 0x80010AFCu;
inline constexpr u32 k_screen_test = 0x80010BDCu;
inline constexpr u32 k_table = 0x80011D80u;
inline constexpr u32 k_record = 0x1F800014u;  // where the world face builder keeps its triangle
inline constexpr u32 k_space = 0x1F800050u;   // the record space it hands on
inline constexpr u32 k_packets = 0x80130000u;
inline constexpr u32 k_ot = 0x80140000u;      // 4096 entries

inline constexpr u32 xy(int32_t x, int32_t y) { return (u32(u16(y)) << 16) | u16(x); }

struct Vertex {
    int16_t x, y, z;
    u16 uv;
    u32 colour;
};

// The scratchpad words of the subdivider and its leaf routines.
inline void scratch_words(u32 near_limit, u16 clip_width = 320, u16 clip_height = 240) {
    poke32(0x1F800000u, k_space);
    poke32(0x1F800004u, k_ot);
    poke32(0x1F80000Cu, 0);
    poke32(0x1F800010u, near_limit);
    poke16(0x1F8003B4u, clip_width);
    poke16(0x1F8003B6u, clip_height);
}

// The record of slots v[0..2] as the face builder fills it: position, projected depth and screen
// position, texture coordinate, colour; the command byte goes over slot 0's colour.
inline void write_record(u32 at, const Vertex (&v)[3], u16 clut, u16 tpage, u8 command) {
    for (u32 k = 0; k < 3; ++k) {
        poke16(at + subdiv::vertex(k) + 0, u16(v[k].x));
        poke16(at + subdiv::vertex(k) + 2, u16(v[k].y));
        poke16(at + subdiv::vertex(k) + 4, u16(v[k].z));
        poke16(at + subdiv::sz(k), u16(v[k].z));
        poke32(at + subdiv::screen(k), xy(160 + 1000 * v[k].x / v[k].z, 120 + 1000 * v[k].y / v[k].z));
        poke16(at + subdiv::uv(k), v[k].uv);
        poke32(at + subdiv::colour(k), v[k].colour);
    }
    poke16(at + subdiv::k_clut, clut);
    poke16(at + subdiv::k_tpage, tpage);
    poke16(at + subdiv::k_depth_key, 0xBEEF);  // read by no routine here
    poke32(at + subdiv::colour(0), (v[0].colour & 0xFFFFFFu) | (u32(command) << 24));
}

// A near triangle subdivided to depth 2 by three-way splits only: slot 1 is the near vertex,
// and at every level that splits again just one midpoint is near (4 x 180 = 720).
inline constexpr Vertex k_deep[3] = {
    {30, 20, 3000, 0x1010, 0x00123456u}, {-3, 5, 400, 0x0201, 0x000010FFu}, {25, -15, 1000, 0x0402, 0x00FFF000u}};
inline constexpr u32 k_deep_limit = 180;
inline constexpr u32 k_deep_packets = 13;  // child 0: three times three, child 1: three, child 2: one

// The subdivider's arguments: the record, the packet cursor, the vertex flags and the depth.
inline void arguments(CPUState& c, u32 flags, u32 depth) {
    c.gpr[4] = k_record;
    c.gpr[5] = k_packets;
    c.gpr[6] = flags;
    c.gpr[7] = depth;
}

}  // namespace triangle_fixture
