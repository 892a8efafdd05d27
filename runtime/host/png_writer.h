// The one PNG writer of screenshots and texture dumps: 8-bit RGB or RGBA, every row unfiltered,
// one IDAT holding a zlib stream of stored deflate blocks. Nothing is compressed, so encoding
// costs little more than a copy.
#pragma once

#include <vector>

#include "psx_types.h"

// PNG of tightly packed rows (top row first) of `channels` bytes per pixel, 3 or 4; empty for no
// pixels, a zero size, another channel count or an image too large for one IDAT chunk.
std::vector<u8> psx_png_encode(const u8* pixels, int width, int height, int channels);
inline std::vector<u8> psx_png_encode_rgb(const u8* rgb, int width, int height) {
    return psx_png_encode(rgb, width, height, 3);
}
inline std::vector<u8> psx_png_encode_rgba(const u8* rgba, int width, int height) {
    return psx_png_encode(rgba, width, height, 4);
}
