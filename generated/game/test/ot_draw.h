// Drawing what the render core emitted: an ordering table chained from its last entry down to
// the end marker in entry 0, a one-colour 15-bit texture page at (960, 256), and the table sent
// by DMA to the GPU under a 320 x 240 drawing area, as a frame would, on the software back end.
#pragma once

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "generated/game/test/world_records.h"

namespace game_test {

inline void chain_ordering_table(u32 ot, u32 entries) {
    poke32(ot, 0x00FFFFFFu);
    for (u32 e = 1; e < entries; ++e) poke32(ot + 4 * e, (ot + 4 * (e - 1)) & 0xFFFFFFu);
}

inline void fill_texture_page(u16 colour) {
    for (int y = 256; y < 512; ++y)
        for (int x = 960; x < 1024; ++x) vram[y * 1024 + x] = colour;
}

// Walks the table from `last`, its highest entry; true when the DMA walk has ended.
inline bool draw_ordering_table(u32 last) {
    psx_write_word(0x1F801814u, 0x03000000u);                        // display on
    psx_write_word(0x1F801810u, 0xE3000000u);                        // drawing area from (0, 0)
    psx_write_word(0x1F801810u, 0xE4000000u | (239u << 10) | 319u);  // to (319, 239)
    psx_write_word(0x1F801810u, 0xE5000000u);                        // no drawing offset
    psx_write_word(0x1F8010F0u, psx_read_word(0x1F8010F0u) | 0x800u);
    psx_write_word(0x1F8010A0u, last);
    psx_write_word(0x1F8010A4u, 0);
    psx_cycles_set_device_timing(nullptr);     // device time runs from here on
    psx_write_word(0x1F8010A8u, 0x01000401u);  // linked list, from RAM
    for (int n = 0; n < 100 && (psx_read_word(0x1F8010A8u) & 0x01000000u); ++n) {
        psx_advance_cycles(10000);
        psx_devices_service_to_now();
    }
    sw_renderer_sync();
    return (psx_read_word(0x1F8010A8u) & 0x01000000u) == 0;
}

}  // namespace game_test
