// Fixtures the VR plugin's tests and benchmarks share: tracked hands for the headset layer and a
// weapon profile row's model laid out in guest RAM.
#pragma once

#include <array>

#include "game/vr_weapon.h"
#include "psx_bus_store.h"
#include "runtime/xr/openxr.h"

namespace vr_test {

// Both hands tracked, still, at the tracking origin (the caller moves what it needs).
inline PsxOpenXrHands hands_at_rest() {
    PsxOpenXrHands hands{};
    hands.size = sizeof hands;
    hands.focused = hands.origin_valid = 1;
    hands.origin_orientation_xyzw[3] = 1;
    for (auto& pose : hands.pose) {
        pose.active = 1;
        pose.flags = 0xF;
        pose.orientation_xyzw[3] = 1;
    }
    return hands;
}

// The row's model: its magic, faces and node table (header, then the entries), each node's
// vertices laid out from `vertices` on with the two words vertex(node, index) gives; an empty
// node's entry points at `empty_entry`.
template <typename Vertex>
void weapon_model(const VrWeaponProfile& row, u32 model, u32 header, u32 entries, u32 vertices, Vertex vertex,
                  u32 empty_entry = 0) {
    psx_write_word(model + 112, row.magic);
    psx_write_half(model + 182, row.faces);
    psx_write_word(model + 128, header);
    psx_write_word(header, entries);
    psx_write_word(header + 4, row.node_count);
    u32 at = vertices;
    for (u32 n = 0; n < row.node_count; ++n) {
        const u32 count = row.node_vertices[n];
        psx_write_word(entries + 8 * n, count ? at : empty_entry);
        psx_write_word(entries + 8 * n + 4, count);
        for (u32 v = 0; v < count; ++v, at += 8) {
            const std::array<u32, 2> w = vertex(n, v);
            psx_write_word(at, w[0]);
            psx_write_word(at + 4, w[1]);
        }
    }
}

// The draw's output arrays for the row's nodes, laid out from `outputs` on and listed in `table`
// (0 for an empty node), with the two words output(node, index) gives.
template <typename Output>
void weapon_outputs(const VrWeaponProfile& row, u32 table, u32 outputs, Output output) {
    u32 out = outputs;
    for (u32 n = 0; n < row.node_count; ++n) {
        const u32 count = row.node_vertices[n];
        psx_write_word(table + 4 * n, count ? out : 0);
        for (u32 v = 0; v < count; ++v, out += 8) {
            const std::array<u32, 2> w = output(n, v);
            psx_write_word(out, w[0]);
            psx_write_word(out + 4, w[1]);
        }
    }
}

}  // namespace vr_test
