// Replacement images (PNG, JPEG, still WebP) from untrusted bytes to 8-bit RGBA under fixed
// limits. The probe reads only the header, so a caller can reserve the decoded bytes before
// decoding. Both functions keep no state and may run on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "psx_types.h"

inline constexpr u64 k_texture_image_max_encoded = 64ull << 20;
inline constexpr u64 k_texture_image_max_decoded = 64ull << 20;
inline constexpr i32 k_texture_image_max_side = 8192;

enum : i32 { k_texture_image_png = 0, k_texture_image_jpeg = 1, k_texture_image_webp = 2 };

struct TextureImageProbe {
    i32 width;
    i32 height;
    i32 format;  // k_texture_image_*
};

struct DecodedTextureImage {
    i32 width = 0;
    i32 height = 0;
    std::vector<u8> pixels;  // RGBA rows top to bottom, width * 4 bytes each, back to back
};

// True with `probe` filled; false with `error` set and `probe` zero. `budget` caps the decoded
// RGBA bytes (never above 64 MiB).
bool texture_image_probe(const u8* data, size_t size, u64 budget, TextureImageProbe& probe, std::string& error);
// True with `image` filled; false with `error` set and `image` empty.
bool texture_image_decode(const u8* data, size_t size, u64 budget, DecodedTextureImage& image, std::string& error);

// False for a PNG or JPEG that the image reader would read past what the file holds or defines
// (a chunk longer than the file, samples or tables no segment fills); true for any other bytes.
bool texture_image_payload_readable(const u8* data, size_t size);

// The whole regular file named by UTF-8 `path`, 1 byte up to the encoded limit; false for a
// missing, empty, oversized or short-read file.
bool texture_image_read_file(const std::string& path, std::vector<u8>& bytes);

// Puts the calling thread below normal priority: decode threads never delay a frame.
void texture_decode_thread_lower_priority();
