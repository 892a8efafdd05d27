/*
 * Judges whether dithering can explain a pixel's difference, and keeps a byte per VRAM pixel
 * telling whether the last shape over it was dithered. Shapes write through mark, which clips to
 * the drawing area, except an unclipped rect, which wraps round the VRAM. Later shapes overwrite
 * earlier marks, so areas and shapes must be given in drawing order.
 */
#include "tools/conformance/conformance_dither.h"

#include <algorithm>
#include <cstdlib>

#include "tools/conformance/conformance_compare.h"

namespace conformance {

bool differs_by_dither(const u8* console, const u8* ours, int x, int y) {
    const int offset = k_dither_offsets[y & 3][x & 3];
    for (int c = 0; c < 3; ++c) {
        // Compared as 5-bit values: 16 against 8 is one step up, accepted where the offset is
        // positive, while 24 against 8 is two and fails the whole pixel.
        const int step = (console[c] >> 3) - (ours[c] >> 3);
        if (step == 0) continue;
        if (!(step == -1 && offset < 0) && !(step == 1 && offset > 0)) return false;
    }
    return true;
}

DitherMarks::DitherMarks() : m_marks(static_cast<size_t>(k_vram_width) * k_vram_height, 0) {}

void DitherMarks::set_draw_area(int left, int top, int right, int bottom) {
    // Both ends are inclusive, and the clamp is what keeps mark's index inside m_marks.
    m_left = std::clamp(left, 0, k_vram_width - 1);
    m_top = std::clamp(top, 0, k_vram_height - 1);
    m_right = std::clamp(right, 0, k_vram_width - 1);
    m_bottom = std::clamp(bottom, 0, k_vram_height - 1);
}

void DitherMarks::mark(int x, int y, bool dithered) {
    if (x < m_left || x > m_right || y < m_top || y > m_bottom) return;
    m_marks[static_cast<size_t>(y) * k_vram_width + x] = dithered ? 1 : 0;
}

void DitherMarks::triangle(int x0, int y0, int x1, int y1, int x2, int y2, bool dithered) {
    // Every pixel whose corner lies inside or on an edge: a little wider than the console's
    // fill rule, so no pixel of the shape is missed.
    const long long area = static_cast<long long>(x1 - x0) * (y2 - y0) - static_cast<long long>(x2 - x0) * (y1 - y0);
    if (area == 0) return;
    // Cutting the bounding box to the drawing area bounds the loops however far the corners lie
    // outside.
    const int xa = std::max(std::min({x0, x1, x2}), m_left), xb = std::min(std::max({x0, x1, x2}), m_right);
    const int ya = std::max(std::min({y0, y1, y2}), m_top), yb = std::min(std::max({y0, y1, y2}), m_bottom);
    const auto edge = [](int ax, int ay, int bx, int by, int px, int py) {
        return static_cast<long long>(bx - ax) * (py - ay) - static_cast<long long>(by - ay) * (px - ax);
    };
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) {
            long long e0 = edge(x0, y0, x1, y1, x, y), e1 = edge(x1, y1, x2, y2, x, y), e2 = edge(x2, y2, x0, y0, x, y);
            // The area's sign follows the corner order; flipping the edges lets either order pass
            // one test.
            if (area < 0) e0 = -e0, e1 = -e1, e2 = -e2;
            if (e0 >= 0 && e1 >= 0 && e2 >= 0) mark(x, y, dithered);
        }
}

void DitherMarks::line(int x0, int y0, int x1, int y1, bool dithered) {
    // Both pixels beside the exact line at each step of the longer axis.
    const int dx = x1 - x0, dy = y1 - y0;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    // Zero steps would divide by zero below, so a single point is marked directly; a line of more
    // than 2048 steps marks nothing.
    if (steps == 0 || steps > 2 * k_vram_width) {
        if (steps == 0) mark(x0, y0, dithered);
        return;
    }
    for (int i = 0; i <= steps; ++i) {
        const long long nx = static_cast<long long>(x0) * steps + static_cast<long long>(dx) * i;
        const long long ny = static_cast<long long>(y0) * steps + static_cast<long long>(dy) * i;
        // Rounds down for negatives too: -1 over 4 steps gives -1, where plain division would give
        // 0.
        const auto lo = [steps](long long v) { return static_cast<int>(v >= 0 ? v / steps : -((-v + steps - 1) / steps)); };
        const int fx = lo(nx), fy = lo(ny);
        mark(fx, fy, dithered);
        // From (10,10) to (20,15), step 1 is at (11, 10.5): x is whole, so just rows 10 and 11 are
        // marked.
        if (nx != static_cast<long long>(fx) * steps) mark(fx + 1, fy, dithered);
        if (ny != static_cast<long long>(fy) * steps) mark(fx, fy + 1, dithered);
    }
}

void DitherMarks::rect(int x, int y, int w, int h, bool dithered, bool clip) {
    if (w <= 0 || h <= 0) return;
    w = std::min(w, k_vram_width);
    h = std::min(h, k_vram_height);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            if (clip) {
                mark(x + i, y + j, dithered);
            } else {
                // The masks work because both sizes are powers of two: column 1025 becomes 1, and
                // -1 becomes 1023.
                const int px = (x + i) & (k_vram_width - 1), py = (y + j) & (k_vram_height - 1);
                m_marks[static_cast<size_t>(py) * k_vram_width + px] = dithered ? 1 : 0;
            }
        }
}

}  // namespace conformance
