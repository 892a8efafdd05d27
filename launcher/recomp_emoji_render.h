// One emoji sequence (UTF-8) as a straight-alpha RGBA image of a given pixel height. Country flags
// come from the flag sheet the launcher loads at start; this platform has no system colour-emoji
// renderer, so every other sequence reports no glyph and stays text. Launcher thread only.
#pragma once

#include "psx_types.h"

struct RecompEmojiImage {
    int width, height;
    u8* pixels;  // width x height x 4 bytes, R G B A, rows top to bottom; free with recomp_emoji_free
};

constexpr int k_emoji_max_image_side = 1024;

// 1 with the image filled; the image is zeroed first and stays empty on failure.
int recomp_emoji_render(const char* text, int length, int pixel_size, RecompEmojiImage* out);
void recomp_emoji_free(RecompEmojiImage* image);
// "none": there is no system renderer here.
const char* recomp_emoji_backend_name();
int recomp_emoji_backend_available();
// The system renderer's entry: always 0 on this platform.
int recomp_emoji_render_win32(const char* text, int length, int pixel_size, RecompEmojiImage* out);
int recomp_emoji_render_freetype();
const char* recomp_emoji_freetype_name();

// Premultiplied BGRA to straight RGBA, `count` pixels (in and out may be the same buffer).
void recomp_emoji_unpremultiply(const u8* bgra, u8* rgba, int count);
// The system renderer's image rule (a text layout): each side 1..1024. Flags have no such limit.
bool recomp_emoji_size_ok(int width, int height);

// The flag sheet: a picture of 26 x 26 equal cells, row = first letter, column = second.
int recomp_emoji_flags_load(const char* path);
int recomp_emoji_flags_available();
int recomp_emoji_flags_has(char letter1, char letter2);  // letters case-insensitive
// Whether the text is exactly one regional-indicator pair; yields its upper-case letters.
int recomp_emoji_flags_code(const char* text, int length, char* letter1, char* letter2);
int recomp_emoji_flags_render(char letter1, char letter2, int pixel_size, RecompEmojiImage* out);

// The sheet's cell size (0 without a sheet), for tests and the atlas.
int recomp_emoji_flags_cell_width();
int recomp_emoji_flags_cell_height();
