// A filter for 32-bit frames about to be shown that softens sudden jumps of the average colour:
// a frame whose average moves more than `limit` from the last one let through is blended toward
// that one. A single jump is softened on at most two frames in a row; jumps that keep reversing
// (bright, dark, bright) stay softened while a 44-frame hold, restarted by each reversal, runs.
// Bytes 0 to 2 of a pixel are colour, byte 3 (alpha) is never blended. Plain functions; one
// thread per state.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RecompFlashGuard {
    uint32_t* prev;     // the last output frame, width x 4 bytes a row
    uint64_t capacity;  // pixels `prev` holds
    int32_t width;
    int32_t height;
    int32_t primed;      // `prev` and the averages hold a frame
    int32_t limit;       // 0..255; 0 turns the filter off
    int32_t out_avg[3];  // channel averages of the last output frame
    int32_t in_avg[3];   // channel averages of the previous input frame
    int32_t streak;      // frames blended in a row
    int32_t direction;   // sign of the last large change: +1 brighter, -1 darker, 0 none yet
    int32_t hold;        // frames left in the hold period
    uint64_t frames;
    uint64_t limited_frames;
    uint64_t flashes;  // reversals while no hold was running
    int32_t peak_delta;
} RecompFlashGuard;

typedef struct RecompFlashGuardStats {
    uint64_t frames;
    uint64_t limited_frames;
    uint64_t flashes;
    int32_t peak_delta;
    int32_t holding;  // 1 while a hold runs
} RecompFlashGuardStats;

// Limit 12; null when out of memory.
RecompFlashGuard* recomp_flash_guard_create(void);
void recomp_flash_guard_destroy(RecompFlashGuard* state);
// Clamped to 0..255.
void recomp_flash_guard_set_limit(RecompFlashGuard* state, int32_t limit);
int32_t recomp_flash_guard_get_limit(const RecompFlashGuard* state);
// Starts over from the next frame; the frame copy, the averages and the counters stay.
void recomp_flash_guard_reset(RecompFlashGuard* state);
// Filters one frame in place (row r at byte r x stride); 1 when the frame was changed.
int recomp_flash_guard_apply(RecompFlashGuard* state, uint32_t* pixels, int32_t width, int32_t height,
                             uint64_t stride);
// Zeroes `out`, then fills it from a non-null state.
void recomp_flash_guard_get_stats(const RecompFlashGuard* state, RecompFlashGuardStats* out);

#ifdef __cplusplus
}
#endif
