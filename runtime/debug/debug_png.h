// The debug captures' PNG encoder: true-colour 8-bit images, one IDAT whose zlib stream is made of
// stored deflate blocks (large files, but linear and needing no compressor).
#pragma once

#include <cstddef>
#include <cstdio>

#include "psx_types.h"

u32 png_crc32(const u8* data, size_t size, u32 crc = 0);  // continue with the previous result
u32 png_adler32(const u8* data, size_t size);
// One chunk: length, type, data and the CRC of type and data. 1 when the file took it.
int png_chunk(std::FILE* f, const char* type, const u8* data, u32 len);
// A whole PNG of tightly packed RGB rows, top row first. 1 on success, 0 on failure.
int png_write_channels(std::FILE* f, const u8* rgb, int width, int height);
// The displayed frame with its widescreen margins as `name` in the debug output folder. Null on
// success (the sizes filled), else the error text.
const char* write_wide_png(const char* name, int* out_w, int* out_h);
