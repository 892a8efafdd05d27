// The drawing engine's busy time and the GPUSTAT bits that follow it and the command FIFO: ready
// for a command word (26), ready for a DMA block (28) and the DMA request (25).
//
// A command keeps the engine busy for the time the console's GPU takes to draw its pixels, in
// system clock cycles, as the console's drawing rates give it (in 64ths of a cycle): a fill
// pixel 5, an untextured pixel (flat or shaded, rectangles and lines too) 32, 51 when
// semi-transparent (the pixel behind is read), a sprite's textured pixel 64, a textured
// polygon's 178, a pixel of a VRAM-to-VRAM copy 85 (a read and a write). Pixels
// are counted from the command words as the console takes them (drawing offset and area, the size
// limits of polygons and lines); the drawing itself stays instantaneous. The busy span is a pair of
// cycle stamps compared with the guest count at each status read, so nothing is scheduled and the
// poll that waits on the bits sees them come back once the count passes the end.
#include <algorithm>
#include <cstdlib>

#include "runtime/bus/cycles.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"

namespace gpu_internal {
GpuBusy g_gpu_busy;
}  // namespace gpu_internal

using namespace gpu_internal;

namespace {

i64 sext11(u32 v) { return static_cast<i32>(v << 21) >> 21; }

// Pixels of the inclusive box x0..x1, y0..y1 inside the drawing area.
i64 box_inside(i64 x0, i64 y0, i64 x1, i64 y1) {
    const i64 l = std::max<i64>(x0, draw_area_left), r = std::min<i64>(x1, draw_area_right);
    const i64 t = std::max<i64>(y0, draw_area_top), b = std::min<i64>(y1, draw_area_bottom);
    return r < l || b < t ? 0 : (r - l + 1) * (b - t + 1);
}

// `pixels` spread over the inclusive box, less the share of the box outside the drawing area.
i64 clipped_share(i64 pixels, i64 x0, i64 y0, i64 x1, i64 y1) {
    const i64 box = (x1 - x0 + 1) * (y1 - y0 + 1);
    return box > 0 ? pixels * box_inside(x0, y0, x1, y1) / box : 0;
}

i64 triangle_pixels(const i64* x, const i64* y) {
    const i64 x0 = std::min({x[0], x[1], x[2]}), x1 = std::max({x[0], x[1], x[2]});
    const i64 y0 = std::min({y[0], y[1], y[2]}), y1 = std::max({y[0], y[1], y[2]});
    if (x1 - x0 > 1023 || y1 - y0 > 511) return 0;  // the console drops it
    const i64 twice = std::abs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]));
    return clipped_share(twice / 2, x0, y0, x1, y1);
}

i64 line_pixels(i64 xa, i64 ya, i64 xb, i64 yb) {
    const i64 dx = std::abs(xb - xa), dy = std::abs(yb - ya);
    if (dx >= 1024 || dy >= 512) return 0;
    return clipped_share(std::max(dx, dy) + 1, std::min(xa, xb), std::min(ya, yb), std::max(xa, xb),
                         std::max(ya, yb));
}

// A vertex word with the drawing offset.
void vertex(u32 w, i64* x, i64* y) {
    *x = sext11(w & 0x7FF) + draw_offset_x;
    *y = sext11(w >> 16 & 0x7FF) + draw_offset_y;
}

// A pixel's drawing time in 1/64 cycles, by kind.
constexpr i64 k_fill_cost = 5, k_flat_cost = 32, k_semi_cost = 51, k_sprite_cost = 64, k_textured_cost = 178,
              k_copy_cost = 85;

i64 untextured_cost(u8 op) { return op & 2 ? k_semi_cost : k_flat_cost; }

// 1/64 cycles of drawing.
i64 command_cost(u8 op) {
    const u32* w = gp0_cmd_buf;
    if (op == 0x02) {
        const i64 width = ((w[2] & 0x3FF) + 15) & ~15u, height = w[2] >> 16 & 0x1FF;
        return k_fill_cost * width * height;
    }
    if (op >= 0x80 && op <= 0x9F) {
        const i64 width = (w[3] & 0x3FF) ? (w[3] & 0x3FF) : 1024;
        const i64 height = (w[3] >> 16 & 0x1FF) ? (w[3] >> 16 & 0x1FF) : 512;
        return k_copy_cost * width * height;
    }
    if (op >= 0x20 && op <= 0x3F) {
        const bool textured = op & 4, shaded = op & 0x10, quad = op & 8;
        const int stride = 1 + (textured ? 1 : 0) + (shaded ? 1 : 0);
        i64 x[4], y[4];
        for (int i = 0; i < (quad ? 4 : 3); ++i) vertex(w[1 + i * stride], &x[i], &y[i]);
        i64 pixels = triangle_pixels(x, y);
        if (quad) pixels += triangle_pixels(x + 1, y + 1);
        return (textured ? k_textured_cost : untextured_cost(op)) * pixels;
    }
    if (op >= 0x40 && op <= 0x5F) {
        i64 x[2], y[2];
        vertex(w[1], &x[0], &y[0]);
        vertex(w[(op & 0x10) ? 3 : 2], &x[1], &y[1]);
        return untextured_cost(op) * line_pixels(x[0], y[0], x[1], y[1]);
    }
    if (op >= 0x60 && op <= 0x7F) {
        const bool textured = op & 4;
        const int size_code = op >> 3 & 3;
        i64 x, y, width, height;
        vertex(w[1], &x, &y);
        if (size_code == 0) {
            const u32 size = w[textured ? 3 : 2];
            width = size & 0x3FF;
            height = size >> 16 & 0x1FF;
        } else {
            width = height = size_code == 1 ? 1 : size_code == 2 ? 8 : 16;
        }
        if (width == 0 || height == 0) return 0;
        const i64 pixels = box_inside(x, y, x + width - 1, y + height - 1);
        return (textured ? k_sprite_cost : untextured_cost(op)) * pixels;
    }
    return 0;
}

bool drawing_at(u64 now) { return g_gpu_busy.begin <= now && now < g_gpu_busy.end; }

// Words in the FIFO at `now`: those of the commands the engine has not taken yet.
u32 fifo_words_at(u64 now) {
    u32 n = 0;
    for (u32 i = 0; i < g_gpu_busy.queued; ++i)
        if (g_gpu_busy.queue[i].start > now) n += g_gpu_busy.queue[i].words;
    return n;
}

// A command of `words` FIFO words that keeps the engine `cycles` busy once it takes it: at once
// when idle, else after the drawing in progress and the commands queued before it.
void take(u64 cycles, u32 words) {
    GpuBusy& b = g_gpu_busy;
    const u64 now = psx_get_cycle_count();
    if (!drawing_at(now)) {
        b.queued = 0;
        if (cycles == 0) return;
        b.begin = now;
        b.end = now + cycles;
        return;
    }
    u32 kept = 0;
    for (u32 i = 0; i < b.queued; ++i)
        if (b.queue[i].start > now) b.queue[kept++] = b.queue[i];
    b.queued = kept;
    if (b.queued < k_fifo_words)
        b.queue[b.queued++] = GpuQueued{b.end, words};
    else
        b.queue[k_fifo_words - 1].words += words;  // written past a full FIFO: still queued
    b.end += cycles;
}

}  // namespace

namespace gpu_internal {

void busy_reset() { g_gpu_busy = GpuBusy{}; }

u64 draw_cycles(u8 op) { return static_cast<u64>(command_cost(op) + 63) / 64; }

void busy_take_command(u8 op) {
    if (op == 0x00) return;  // takes no FIFO space and no time
    take(draw_cycles(op), static_cast<u32>(std::max(gp0_words_collected, 1)));
}

void busy_take_segment(i32 xa, i32 ya, i32 xb, i32 yb, u32 words) {
    const i64 cost = (polyline_semi_trans ? k_semi_cost : k_flat_cost) * line_pixels(xa, ya, xb, yb);
    take(static_cast<u64>(cost + 63) / 64, words);
}

u32 busy_status_bits() {
    const u64 now = psx_get_cycle_count();
    const bool drawing = drawing_at(now);
    // Polygons and lines hold off DMA blocks from their command word on, until they are drawn.
    const u32 op = gp0_cmd_buf[0] >> 24;
    const bool vertices = (gp0_state == 1 && op >= 0x20 && op <= 0x5F) || gp0_state == 3 || gp0_state == 4;
    const bool command_ready = !drawing && gp0_state != 2;
    // With DMA off (direction 0) the commands come from the CPU: drawing one does not hold off
    // DMA blocks, which stay ready on the console until a polygon's vertices are owed.
    const bool block_ready = !vertices && (!drawing || (dma_direction & 3) == 0);
    bool request = false;
    switch (dma_direction & 3) {
        case 1: request = !drawing || fifo_words_at(now) < k_fifo_words; break;
        case 2: request = block_ready; break;
        case 3: request = vram_read_active != 0; break;
        default: break;
    }
    return (request ? 1u << 25 : 0u) | (command_ready ? 1u << 26 : 0u) | (vram_read_active ? 1u << 27 : 0u) |
           (block_ready ? 1u << 28 : 0u);
}

}  // namespace gpu_internal

u64 gpu_status_steady_until() {
    const GpuBusy& b = g_gpu_busy;
    const u64 now = psx_get_cycle_count();
    if (now < b.begin) return b.begin;  // a span ahead of a count that went back
    if (now >= b.end) return ~u64{0};
    u64 until = b.end;
    for (u32 i = 0; i < b.queued; ++i)  // the FIFO empties word by word as the engine takes commands
        if (b.queue[i].start > now) until = std::min(until, b.queue[i].start);
    return until;
}
