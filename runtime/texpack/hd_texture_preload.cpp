// The hash-named pack's preload: every replacement decoded ahead of time within a byte cap and
// placed in the decode cache as preloaded, exempt from eviction.
#include <atomic>
#include <cstring>
#include <memory>

#include "runtime/texpack/hd_texture_pack_state.h"
#include "runtime/texpack/texture_image_decode.h"
#include "runtime/texpack/texture_preload_driver.h"

namespace hd_texture {

namespace {

using namespace psx_texpreload;

// One image on its way from `collect` to `place`. It copies the path, so decoding needs no access
// to the pack's entries, and `image` is set only together with k_job_loaded.
struct PreloadJob {
    u64 key = 0;
    std::string path;
    u8 status = k_job_untouched;
    std::shared_ptr<const DecodedImage> image;
};

// Bytes are reserved in a total shared by the jobs before anything is decoded. A file that cannot
// be probed or decoded leaves the status at k_job_attempted.
void preload_one(PreloadJob& job, u64 budget, u64 room, std::atomic<u64>& reserved) {
    job.status = k_job_attempted;
    ImageFile file;
    // Never an image the decode budget could not hold.
    if (!probe_image_file(job.path, budget, file)) return;
    // Widened before multiplying: 32768 x 32768 x 4 is 2^32, which 32 bits would turn into 0.
    const u64 need = u64(file.width) * u64(file.height) * 4;
    if (!reserve(reserved, room, need)) {
        job.status = k_job_over_cap;
        return;
    }
    LoadedPixels pixels;
    load_image_file(file, pixels);
    // The reservation was made for the header's size, so a decode of another size is dropped and
    // its bytes are given back.
    if (!pixels.p || pixels.width != file.width || pixels.height != file.height) {
        reserved.fetch_sub(need);
        return;
    }
    job.image = decoded_image(pixels);
    job.status = k_job_loaded;
}

}  // namespace

}  // namespace hd_texture

using namespace hd_texture;

int hd_texture_pack_preload(HdTexturePack* pack, u64 cap, u32 threads, TexturePreloadStats* out) {
    if (!pack) {
        if (out) *out = TexturePreloadStats{};
        return -1;
    }
    DecodeCache& cache = pack->decode;
    u64 budget = 0;
    const auto collect = [&](std::vector<PreloadJob>& jobs, TexturePreloadStats& stats) {
        // Read once, so the jobs of this call are all probed against one limit.
        budget = cache.budget;
        u64 preloaded = 0;
        for (const auto& [key, item] : cache.items)
            if (item.preloaded) preloaded += item.bytes;
        for (const auto& [key, entry] : pack->entries) {
            if (entry.ambiguous) continue;
            ++stats.images;
            const auto it = cache.items.find(key);
            // An image that is ready only through on-demand decoding still gets a job, since it
            // could be evicted.
            if (it != cache.items.end() && it->second.preloaded) {
                ++stats.loaded;
            } else {
                PreloadJob job;
                job.key = key;
                job.path = entry.path;
                jobs.push_back(std::move(job));
            }
        }
        return preloaded;
    };
    const auto work = [&](PreloadJob& job, u64 room, std::atomic<u64>& reserved) {
        preload_one(job, budget, room, reserved);
    };
    const auto place = [&](PreloadJob& job, u64& bytes) {
        auto it = cache.items.find(job.key);
        if (it != cache.items.end()) {
            const DecodeItem& held = it->second;
            // An on-demand decode in flight, or a preload that got there first, stands.
            if (held.preloaded || held.state == k_item_queued || held.state == k_item_decoding) return false;
            // `used` leaves preloaded items out, so the old bytes must be subtracted before
            // `bytes` is overwritten. A failed item falls through and is replaced.
            if (held.state == k_item_ready) cache.used -= held.bytes;
        } else {
            it = cache.items.emplace(job.key, DecodeItem{}).first;
        }
        DecodeItem& item = it->second;
        item.state = k_item_ready;
        item.path = job.path;
        // Taken before the image is moved out of the job.
        item.bytes = job.image->pixels.size();
        item.image = std::move(job.image);
        item.last_use = ++cache.use_clock;
        item.preloaded = true;
        bytes = item.bytes;
        return true;
    };
    return drive<PreloadJob>(cache.mutex, cap, threads, out, collect, work, place);
}
