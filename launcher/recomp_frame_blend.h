// A 50/50 blend of each shown 32-bit frame with the one before it, in place on the caller's
// buffer. The state keeps one previous frame of its own. Plain functions; every failure is a 0
// result with the caller's pixels untouched. One state serves one presenting thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RecompFrameBlend {
    uint32_t* prev;     // width x height pixels, rows without gaps; null until the first frame
    uint64_t capacity;  // pixels `prev` holds
    int32_t width;
    int32_t height;
    uint32_t has_prev;  // `prev` holds a frame to blend with
} RecompFrameBlend;

// Null when out of memory.
RecompFrameBlend* recomp_frame_blend_create(void);
void recomp_frame_blend_destroy(RecompFrameBlend* state);
// Forgets the stored frame; the buffer stays.
void recomp_frame_blend_reset(RecompFrameBlend* state);
// Blends the frame (row y at byte y x stride) with the stored one and stores the unblended input.
// 1 when blended; 0 for the first frame of a size (then only stored) and for bad arguments.
int recomp_frame_blend_apply(RecompFrameBlend* state, uint32_t* pixels, int32_t width, int32_t height,
                             size_t stride);
// Blends with the stored frame and keeps it; never stores a frame of its own.
int recomp_frame_blend_apply_holding(RecompFrameBlend* state, uint32_t* pixels, int32_t width, int32_t height,
                                     size_t stride);

#ifdef __cplusplus
}
#endif
