// Decoding replacement images ahead of time on a small pool of threads, shared by both pack
// formats, and the statistics record of a preload.
#pragma once

#include <atomic>
#include <functional>

#include "psx_types.h"

struct TexturePreloadStats {
    u32 images;         // replacements the preload considered
    u32 loaded;         // of those, resident after it (also from an earlier preload)
    u32 over_cap;       // not loaded because the cap was reached
    u32 failed;         // images - loaded - over_cap
    u32 worker_errors;  // jobs that ended with an exception
    u64 bytes;          // pixel bytes of the resident preloaded images
};

namespace psx_texpreload {

// Runs job(i) once for every i in 0 .. count - 1 on up to `threads` threads (at least one, at most
// the hardware's, never more than jobs), the calling thread among them; indices are taken in
// ascending order. Returns how many jobs ended with an exception.
u64 run(u64 count, u32 threads, const std::function<void(u64)>& job);

// What became of one image's job.
enum : u8 { k_job_untouched = 0, k_job_loaded = 1, k_job_attempted = 2, k_job_over_cap = 3 };

// Takes `bytes` of the room first come, first served; false when they do not fit.
inline bool reserve(std::atomic<u64>& reserved, u64 room, u64 bytes) {
    u64 r = reserved.load();
    do {
        if (room < bytes || room - bytes < r) return false;
    } while (!reserved.compare_exchange_weak(r, r + bytes));
    return true;
}

}  // namespace psx_texpreload
