// Texture names of keyed-format packs: a file name says which guest texture an image replaces,
// how that texture was hashed and which region of it the image covers.
//
//   texupload-C16-<hash>-<w>x<h>-<x>-<y>-<w>x<h>
//   texpage-STP8-<hash>-<palette hash>-<w>x<h>-<x>-<y>-<w>x<h>-P<min>-<max>
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "psx_types.h"

struct KeyedTextureKey {
    u64 hash;
    u64 palette_hash;    // 0 for C16
    u16 source_width;    // hashed VRAM area, in 16-bit words
    u16 source_height;   // in rows
    u16 offset_x;        // covered region, in texels from the area's left edge
    u16 offset_y;
    u16 width;
    u16 height;
    u8 kind;             // 0 "texupload", 1 "texpage"
    u8 mode;             // 0 P4, 1 P8, 2 C16
    u8 semitransparent;  // "ST"
    u8 palette_min;
    u8 palette_max;
};

inline constexpr u8 k_keyed_kind_texupload = 0;
inline constexpr u8 k_keyed_kind_texpage = 1;
inline constexpr u8 k_keyed_mode_p4 = 0;
inline constexpr u8 k_keyed_mode_p8 = 1;
inline constexpr u8 k_keyed_mode_c16 = 2;

// 1 with `out` filled when `name` (a file name, or a name without extension) is a valid texture
// name; 0 otherwise, `out` untouched.
int keyed_texture_parse_name(const char* name, KeyedTextureKey* out);
// 1 when the key is valid and its canonical name with its terminator fits `buffer`.
int keyed_texture_format_name(const KeyedTextureKey* key, char* buffer, size_t size);

namespace keyed_texture {

// Longest name a pack accepts; canonical names are shorter than this.
inline constexpr size_t k_max_name_length = 192;

bool valid_key(const KeyedTextureKey& key);
// The canonical name (no extension), or empty text for an invalid key.
std::string stem(const KeyedTextureKey& key);

// Whole-text unsigned parses: no sign, space or prefix, every character a digit of the base.
bool number(std::string_view text, u64& result, int base);
bool number(std::string_view text, u32& result);
bool number(std::string_view text, u16& result);
// "<width>x<height>", both non-zero 16-bit decimals.
bool dimensions(std::string_view text, u16& width, u16& height);
// The file name's extension is ".png", ".jpg", ".jpeg" or ".webp" in any case.
bool image_extension(const std::filesystem::path& path);

}  // namespace keyed_texture
