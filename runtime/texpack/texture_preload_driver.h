// The preload of either pack format has one shape: the jobs listed under the cache's lock, the
// images read and decoded on the pool without it (so on-demand decoding goes on meanwhile), and
// what loaded placed under the lock again. Each format supplies its own three steps.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "runtime/texpack/texture_preload.h"

namespace psx_texpreload {

// collect(jobs, stats): under the lock, lists the jobs, counts stats.images and stats.loaded
//   (images already preloaded) and returns the bytes already preloaded.
// work(job, room, reserved): decodes one image, reserving its bytes within `room`; sets job.status.
// place(job, bytes): under the lock, places a loaded image and sets the bytes it added; false when
//   the record held in the cache stands (an on-demand decode in flight, an earlier preload).
// Returns 1 when every image is loaded, 0 when some are not, -1 on failure (the cap already
// exceeded, an allocation failed); `out` always gets the figures reached.
template <class Job, class Collect, class Work, class Place>
int drive(std::mutex& mutex, u64 cap, u32 threads, TexturePreloadStats* out, Collect&& collect, Work&& work,
          Place&& place) {
    TexturePreloadStats stats{};
    if (out) *out = stats;
    u64 preloaded = 0;
    const auto publish = [&] {
        stats.failed = stats.images - stats.loaded - stats.over_cap;
        stats.bytes = preloaded;
        if (out) *out = stats;
    };
    try {
        std::vector<Job> jobs;
        {
            std::lock_guard<std::mutex> lock(mutex);
            preloaded = collect(jobs, stats);
            if (cap < preloaded) {
                publish();
                return -1;
            }
        }
        const u64 room = cap - preloaded;
        std::atomic<u64> reserved{0};
        stats.worker_errors =
            static_cast<u32>(run(jobs.size(), threads, [&](u64 i) { work(jobs[i], room, reserved); }));

        std::lock_guard<std::mutex> lock(mutex);
        for (Job& job : jobs) {
            if (job.status == k_job_over_cap) {
                ++stats.over_cap;
                continue;
            }
            u64 bytes = 0;
            if (job.status != k_job_loaded || !place(job, bytes)) continue;
            preloaded += bytes;
            ++stats.loaded;
        }
        publish();
        return stats.loaded == stats.images ? 1 : 0;
    } catch (...) {
        publish();
        return -1;
    }
}

}  // namespace psx_texpreload
