// The host overlays' 8 x 8 bitmap font: one byte per row from the top, bit 0 the leftmost pixel.
#pragma once

#include "psx_types.h"

// ASCII 32..127, indexed by code - 32.
extern const u8 FONT8X8[96][8];
// The panels' smaller range, ASCII 32..90 (no lower case): the same glyphs.
inline constexpr int k_font8_last = 90;
inline const u8 (*const FONT8)[8] = FONT8X8;

// Texts are UTF-8. The character at *p, moving *p past it; a malformed or cut sequence reads as
// one "?" and moves past one byte.
u32 font8_next(const char** p);
// The glyph of a character: ASCII 32..126 and the other characters the program's own texts use
// (the em dash); null for any other.
const u8* font8_glyph(u32 code);

// Draws `text` with the panels' glyphs into a w x h image at (x, y), 8 · size pixels a character:
// lower case uses the upper-case glyphs, other ASCII outside 32..90 and characters without a
// glyph draw "?", set bits paint `colour` as size x size blocks, clear bits leave the image;
// pixels outside it are skipped.
void font8_text(u32* image, int w, int h, int x, int y, const char* text, u32 colour, int size = 1);
