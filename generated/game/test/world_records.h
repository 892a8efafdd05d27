// The render core's guest records for fixtures: the layout of the triangle record the routines
// pass between them, and a small level written into guest RAM as the world face builder reads
// it (visible node list, nodes, face records with their strip words, vertices, colours,
// materials, the render parameter and light records, and the globals that name them).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"

namespace game_test {

// The 60-byte triangle record; the world face builder keeps its current one at 0x1F800014.
// Vertex slot k: position at 8k (x, y, z int16_t, screen depth u16 at +6), screen position at
// 0x18 + 4k, texture coordinate at 0x24 + 4k, colour at 0x30 + 4k.
namespace subdiv {
inline constexpr u32 k_size = 60;
inline constexpr u32 k_vertex = 0x00;  // stride 8
inline constexpr u32 k_sz = 0x06;      // stride 8
inline constexpr u32 k_screen = 0x18;  // stride 4
inline constexpr u32 k_uv = 0x24;      // stride 4
inline constexpr u32 k_clut = 0x26;
inline constexpr u32 k_tpage = 0x2A;
inline constexpr u32 k_depth_key = 0x2E;
inline constexpr u32 k_colour = 0x30;  // stride 4
inline constexpr u32 k_command = 0x33;
inline constexpr u32 vertex(u32 k) { return k_vertex + 8 * k; }
inline constexpr u32 sz(u32 k) { return k_sz + 8 * k; }
inline constexpr u32 screen(u32 k) { return k_screen + 4 * k; }
inline constexpr u32 uv(u32 k) { return k_uv + 4 * k; }
inline constexpr u32 colour(u32 k) { return k_colour + 4 * k; }
}  // namespace subdiv

// The world face builder's current triangle record in the scratchpad.
inline constexpr u32 k_face_record = 0x1F800014u;

// Host access to guest RAM and the scratchpad by guest address.
inline u8* guest_ptr(u32 address) {
    if ((address & 0x1FFFFC00u) == 0x1F800000u) return memory_get_scratchpad_ptr() + (address & 0x3FFu);
    return memory_get_ram_ptr() + (address & g_psx_ram_mask);
}
inline void poke32(u32 address, u32 v) { std::memcpy(guest_ptr(address), &v, 4); }
inline void poke16(u32 address, u16 v) { std::memcpy(guest_ptr(address), &v, 2); }
inline u32 peek32(u32 address) {
    u32 v;
    std::memcpy(&v, guest_ptr(address), 4);
    return v;
}
inline u16 peek16(u32 address) {
    u16 v;
    std::memcpy(&v, guest_ptr(address), 2);
    return v;
}
// The same reads in a snapshot's copy of RAM or the scratchpad.
inline u32 snap32(const std::vector<u8>& ram, const std::vector<u8>& scratch, u32 address) {
    u32 v;
    if ((address & 0x1FFFFC00u) == 0x1F800000u)
        std::memcpy(&v, scratch.data() + (address & 0x3FFu), 4);
    else
        std::memcpy(&v, ram.data() + (address & g_psx_ram_mask), 4);
    return v;
}
inline u16 snap16(const std::vector<u8>& ram, const std::vector<u8>& scratch, u32 address) {
    return u16(snap32(ram, scratch, address & ~3u) >> (8 * (address & 2)));
}

// Vertex references and strip words: bits 0-12 vertex index, 13 no back-face cull, 14 cull
// winding select, 15 strip swap; a strip word carries the material index in bits 16-31.
inline constexpr u32 k_no_cull = 0x2000u, k_cull_select = 0x4000u, k_swap = 0x8000u;
inline constexpr u32 k_no_vertex = 0x1FFFu;
inline constexpr u32 k_list_end = 0x1FFF1FFFu;
inline constexpr u32 strip(u32 vertex_ref, u32 material) { return (material << 16) | vertex_ref; }

// A level as the world face builder reads it, at fixed guest addresses.
struct WorldLevel {
    // The globals the builder reads (its first copy's data set).
    static constexpr u32 k_node_count = 0x800B74B4u, k_node_list = 0x800B74B8u;
    static constexpr u32 k_light_params = 0x800B74A0u, k_light_object = 0x800AA178u;
    static constexpr u32 k_near_limit = 0x800B7480u, k_subdiv_depth = 0x800B747Cu;
    static constexpr u32 k_clip_width = 0x800A9340u, k_clip_height = 0x800A9344u;
    static constexpr u32 k_render_ptr = 0x800A977Cu;
    // Where this fixture puts its records.
    static constexpr u32 level = 0x80120000u, sub = 0x80120100u, block = 0x80120200u;
    static constexpr u32 materials = 0x80120300u;  // block + its offset word
    static constexpr u32 vertices = 0x80121000u, colours = 0x80122000u, nodes = 0x80123000u;
    static constexpr u32 faces = 0x80124000u, render = 0x80125000u, light = 0x80126000u;
    static constexpr u32 packets = 0x80130000u, packets_end = 0x80138000u, ot = 0x80140000u;
    static constexpr u32 k_ot_entries = 512;

    u32 node_count = 0;

    // The records that name the tables, the render parameters (no fog, no substitution), the
    // clip rectangle, near depth limit, subdivision depth, no light, no visible node.
    void write() {
        poke32(level + 0x08, sub);
        poke32(level + 0x2C, vertices);
        poke32(sub + 0x10, block);
        poke32(sub + 0x18, colours);
        poke32(block + 0x44, materials - block);
        poke32(k_render_ptr, render);
        poke16(render + 0xCC, 0xFFFF);  // fog start beyond every depth
        poke32(k_clip_width, 320);
        poke32(k_clip_height, 240);
        poke32(k_near_limit, 0);
        poke32(k_subdiv_depth, 3);
        poke32(k_light_object, 0);
        poke32(k_node_count, 0);
    }
    void vertex(u32 i, int16_t x, int16_t y, int16_t z) {
        poke32(vertices + 8 * i, (u32(u16(y)) << 16) | u16(x));
        poke16(vertices + 8 * i + 4, u16(z));
    }
    void colour(u32 i, u32 c) { poke32(colours + 4 * i, c); }
    void material(u32 m, u16 uv0, u16 clut, u16 uv1, u16 tpage, u16 uv2) {
        const u32 a = materials + 12 * m;
        poke16(a + 0, uv0);
        poke16(a + 2, clut);
        poke16(a + 4, uv1);
        poke16(a + 6, tpage);
        poke16(a + 8, uv2);
    }
    // A face list at `address`: records of (ref0, ref1, ref2, material, strip words...), each
    // closed by the caller's own terminator word in the list.
    static void words(u32 address, std::initializer_list<u32> list) {
        for (u32 w : list) {
            poke32(address, w);
            address += 4;
        }
    }
    static constexpr u32 record_head(u32 ref0, u32 ref1) { return (ref1 << 16) | ref0; }
    static constexpr u32 record_ref2(u32 ref2, u32 material) { return (material << 16) | ref2; }
    // A visible node with its box, face count and face list; appended to the visible list.
    u32 node(u32 face_count, u32 face_list, int16_t lo = -100, int16_t hi = 100) {
        const u32 a = nodes + 0x20 * node_count;
        for (u32 k = 0; k < 3; ++k) {
            poke16(a + 2 * k, u16(lo));
            poke16(a + 6 + 2 * k, u16(hi));
        }
        poke32(a + 0x0C, face_count);
        poke32(a + 0x18, face_list);
        poke32(k_node_list + 4 * node_count, a);
        poke32(k_node_count, ++node_count);
        return a;
    }
    void light_at(int16_t x, int16_t y, int16_t z, u16 half_size) {
        poke32(k_light_object, light);
        poke32(light + 0x220, u32(int32_t(x)) << 16);
        poke32(light + 0x224, u32(int32_t(y)) << 16);
        poke32(light + 0x228, u32(int32_t(z)) << 16);
        poke16(k_light_params + 4, half_size);
    }
    // An ordering table whose entries all end the chain.
    static void clear_ot() {
        for (u32 e = 0; e < k_ot_entries; ++e) poke32(ot + 4 * e, 0x00FFFFFFu);
    }

    // The camera the caller loads: identity rotation, no translation, projection distance 1000
    // and the screen centre at (160, 120), so a vertex at depth 1000 lands at (160 + x, 120 + y).
    static void camera(CPUState& c, u32 far_r = 0, u32 far_g = 0, u32 far_b = 0) {
        std::memset(c.cop2_ctrl, 0, sizeof c.cop2_ctrl);
        c.cop2_ctrl[0] = 0x1000;   // RT11
        c.cop2_ctrl[2] = 0x1000;   // RT22
        c.cop2_ctrl[4] = 0x1000;   // RT33
        c.cop2_ctrl[21] = far_r << 4;
        c.cop2_ctrl[22] = far_g << 4;
        c.cop2_ctrl[23] = far_b << 4;
        c.cop2_ctrl[24] = 160u << 16;  // OFX
        c.cop2_ctrl[25] = 120u << 16;  // OFY
        c.cop2_ctrl[26] = 1000;        // H
    }
    // The builder's arguments: the packet buffer, its limit, the level and the ordering table.
    static void arguments(CPUState& c, u32 limit = packets_end) {
        c.gpr[4] = packets;
        c.gpr[5] = limit;
        c.gpr[6] = level;
        c.gpr[7] = ot;
    }
};

}  // namespace game_test
