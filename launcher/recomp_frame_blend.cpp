/*
 * Mixes each frame with the one before it and keeps a gap-free copy of the raw input for the next
 * call. Both apply functions check their arguments, then compare the frame size with the stored
 * one; a different size goes through `resize`. `has_prev` decides between storing and blending:
 * `resize` and reset clear it, and only the plain apply sets it.
 */
#include "launcher/recomp_frame_blend.h"

#include <cstdlib>
#include <cstring>

namespace {

// floor((a + b) / 2) in each byte, without carries between the bytes.
inline uint32_t average(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu); }

bool arguments_ok(const RecompFrameBlend* s, const uint32_t* pixels, int32_t width, int32_t height, size_t stride) {
    // Dividing the stride avoids a `width * 4` that could wrap; stride 15 gives 3, too few for
    // width 4.
    return s && pixels && width > 0 && height > 0 && stride / 4 >= static_cast<size_t>(width);
}

uint32_t* row_of(uint32_t* pixels, size_t stride, int32_t y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(pixels) + static_cast<size_t>(y) * stride);
}

// Takes a new frame size: the buffer grows when needed, the stored frame is dropped. False (and
// nothing changed) when the buffer cannot be had.
bool resize(RecompFrameBlend* s, int32_t width, int32_t height) {
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (s->capacity < count) {
        // Where `size_t` has 32 bits, the byte count below could wrap and yield a buffer that is
        // too small.
        if (count > SIZE_MAX / sizeof(uint32_t)) return false;
        // A failed realloc leaves the old block valid, so `prev` is replaced only after the null
        // check.
        void* grown = std::realloc(s->prev, static_cast<size_t>(count) * sizeof(uint32_t));
        if (!grown) return false;
        s->prev = static_cast<uint32_t*>(grown);
        s->capacity = count;
    }
    s->width = width;
    s->height = height;
    // Stored rows are packed at the old width and would not line up with the new one.
    s->has_prev = 0;
    return true;
}

bool same_size(const RecompFrameBlend* s, int32_t width, int32_t height) {
    return s->prev && s->width == width && s->height == height;
}

}  // namespace

extern "C" {

RecompFrameBlend* recomp_frame_blend_create(void) {
    // Zeroed memory means null `prev` and `has_prev` 0, so the first apply allocates and stores.
    return static_cast<RecompFrameBlend*>(std::calloc(1, sizeof(RecompFrameBlend)));
}

void recomp_frame_blend_destroy(RecompFrameBlend* state) {
    if (!state) return;
    std::free(state->prev);
    std::free(state);
}

void recomp_frame_blend_reset(RecompFrameBlend* state) {
    if (state) state->has_prev = 0;
}

int recomp_frame_blend_apply(RecompFrameBlend* state, uint32_t* pixels, int32_t width, int32_t height,
                             size_t stride) {
    if (!arguments_ok(state, pixels, width, height, stride)) return 0;
    const size_t w = static_cast<size_t>(width);
    if (same_size(state, width, height) && state->has_prev) {
        for (int32_t y = 0; y < height; ++y) {
            uint32_t* __restrict row = row_of(pixels, stride, y);
            uint32_t* __restrict prev = state->prev + static_cast<size_t>(y) * w;
            for (size_t x = 0; x < w; ++x) {
                // Saved before the row is overwritten; storing the blend instead would let older
                // frames trail on.
                const uint32_t in = row[x];
                row[x] = average(in, prev[x]);
                prev[x] = in;
            }
        }
        return 1;
    }
    // After a reset the size still matches, so the buffer is refilled without a resize.
    if (!same_size(state, width, height) && !resize(state, width, height)) return 0;
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(state->prev + static_cast<size_t>(y) * w, row_of(pixels, stride, y), w * sizeof(uint32_t));
    state->has_prev = 1;
    return 0;
}

int recomp_frame_blend_apply_holding(RecompFrameBlend* state, uint32_t* pixels, int32_t width, int32_t height,
                                     size_t stride) {
    if (!arguments_ok(state, pixels, width, height, stride)) return 0;
    if (!same_size(state, width, height)) {
        // The result can be ignored: nothing is blended either way, and a failed resize keeps the
        // old frame usable at its own size.
        resize(state, width, height);
        return 0;
    }
    if (!state->has_prev) return 0;
    const size_t w = static_cast<size_t>(width);
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* __restrict row = row_of(pixels, stride, y);
        const uint32_t* __restrict prev = state->prev + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x) row[x] = average(row[x], prev[x]);
    }
    return 1;
}

}  // extern "C"
