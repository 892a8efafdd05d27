// Where the console dithers and what its dither can change: a pixel of a dump that differs from
// ours only by the console's 4x4 dither matrix, inside a shape drawn with dithering on, is told
// apart from the other differing pixels.
#pragma once

#include <vector>

#include "psx_types.h"

namespace conformance {

// The console's offsets, added to 8-bit colour before the cut to 5 bits, by [y & 3][x & 3].
inline constexpr int k_dither_offsets[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-3, 1, -4, 0}, {3, -1, 2, -2}};

// True when the console's RGB pixel `console` at (x, y) is what its dither could make of ours:
// each 5-bit channel equal, or one step off in the direction of the cell's offset.
bool differs_by_dither(const u8* console, const u8* ours, int x, int y);

// One byte a VRAM pixel: nonzero where the last shape drawn over it was drawn with dithering on.
// Every shape, fill, copy and upload sets its own pixels' marks; the drawing area clips shapes.
class DitherMarks {
public:
    DitherMarks();
    void set_draw_area(int left, int top, int right, int bottom);
    void triangle(int x0, int y0, int x1, int y1, int x2, int y2, bool dithered);
    void line(int x0, int y0, int x1, int y1, bool dithered);
    // A rectangle outside the drawing area's clip (fills, copies, uploads wrap in VRAM).
    void rect(int x, int y, int w, int h, bool dithered, bool clip);
    const std::vector<u8>& marks() const { return m_marks; }

private:
    void mark(int x, int y, bool dithered);
    std::vector<u8> m_marks;
    int m_left = 0, m_top = 0, m_right = 1023, m_bottom = 511;
};

}  // namespace conformance
