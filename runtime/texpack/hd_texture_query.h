// What one textured draw reads: its texture page, texel bounds and palette, and the VRAM it
// reads them from. Built by the texture-pack session for every textured draw.
#pragma once

#include "psx_types.h"

struct HdTextureDrawQuery {
    u16 texpage_x;  // words: (texpage & 0xF) * 64
    u16 texpage_y;  // 0 or 256
    u8 depth;       // 0 4-bit, 1 8-bit, 2 15-bit
    u8 u_min;
    u8 u_max;
    u8 v_min;
    u8 v_max;
    u16 clut_x;  // words
    u16 clut_y;
    const u16* vram;  // 1024 x 512 words
    u64 vram_words;
};
