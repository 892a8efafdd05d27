// HD video replacement: finds which movie and position a 24-bit guest picture shows by its luma
// thumbnail, and hands out the matching high-definition frame, decoded ahead on worker threads.
#pragma once

#include <cstddef>

#include "psx_types.h"

// What the present path knows about the movie's progress, for each query.
struct gpu_fmv_hd_timeline {
    u64 guest_cycles;
    u64 host_frame;
    u64 epoch;              // raised by the host after a state load or a rollback
    u64 stream_generation;  // the CD stream's generation
    i32 stream_start_lba;
    i32 delivered_lba;  // the sector last delivered
    i32 mdec_decodes;
    i32 spare;
};
static_assert(sizeof(gpu_fmv_hd_timeline) == 48, "timeline record");

// An HD frame: RGBA8, top row first; serial changes whenever different pixels are handed out.
struct gpu_fmv_hd_frame {
    const u8* pixels;
    int width, height;
    u64 serial;
};

// Pixels are 32-bit words (blue in bits 0-7, green 8-15, red 16-23), `width` words a row. An
// active width below 1 or not below the width means the whole width. 1 with `out` filled (valid
// until the next call), else 0.
int gpu_fmv_hd_lookup(const u32* pixels, int width, int height, int active_width, const gpu_fmv_hd_timeline* timeline,
                      gpu_fmv_hd_frame* out);
// Forgets the matched movie and entry, the shown frame and the entry's start time.
void gpu_fmv_hd_reset_tracking();
// Stops and joins the decoders and releases everything; the next query sets up again.
void gpu_fmv_hd_shutdown();
void gpu_fmv_hd_stats(u64* hd_frames, u64* queries, u64* misses);
// The members of the diagnostic view, without braces; returns the formatted length.
int gpu_fmv_hd_debug_json(char* buffer, size_t size);

// ---- Test and benchmark support ----
// Waits until no frame is queued or decoding (1), or the time runs out (0).
int gpu_fmv_hd_test_wait_idle(int timeout_ms);
// Frames decoded, frames failed, and the decoded bytes held now.
void gpu_fmv_hd_decode_counters(u64* decoded, u64* failed, u64* bytes_held);
