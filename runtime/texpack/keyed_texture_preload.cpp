// The keyed-format pack's preload: its replacement images decoded ahead of time within a byte cap
// and placed in the decode cache as preloaded records, never evicted. Files are probed before
// they are decoded, so an image that cannot fit is never decoded.
#include <atomic>

#include "runtime/texpack/keyed_texture_pack.h"
#include "runtime/texpack/keyed_texture_pack_state.h"
#include "runtime/texpack/texture_image_decode.h"
#include "runtime/texpack/texture_preload_driver.h"

namespace keyed_texture {

namespace {

using namespace psx_texpreload;

// One entry's work and its outcome. `entry` is the decode cache's id, the index in the pack's
// entries plus one, so it is reduced by one wherever the entry itself is read.
struct PreloadJob {
    u64 entry = 0;
    u8 status = k_job_untouched;
    ImageHandle image;
};

// Sets the status to attempted first, so each early return that does not change it leaves a failed
// job. `budget` limits a single image at the probe, while `room` limits the sum that all jobs
// reserve through the shared counter.
void preload_one(const Entry& entry, PreloadJob& job, u64 budget, u64 room, std::atomic<u64>& reserved) {
    job.status = k_job_attempted;
    std::vector<u8> bytes;
    if (!texture_image_read_file(entry.path, bytes)) return;
    TextureImageProbe probe{};
    std::string error;
    if (!texture_image_probe(bytes.data(), bytes.size(), budget, probe, error)) return;
    // RGBA8 size, computed in 64 bits so that large dimensions cannot wrap: 8 x 8 needs 256 bytes.
    const u64 need = u64(probe.width) * u64(probe.height) * 4;
    if (!reserve(reserved, room, need)) {
        job.status = k_job_over_cap;
        return;
    }
    DecodedTextureImage decoded;
    if (!texture_image_decode(bytes.data(), bytes.size(), need, decoded, error) || decoded.pixels.size() != need) {
        // Gives the bytes back, so a failed image does not use up room that another job could
        // take.
        reserved.fetch_sub(need);
        return;
    }
    auto image = std::make_shared<Image>();
    image->pixels = std::move(decoded.pixels);
    image->width = u32(decoded.width);
    image->height = u32(decoded.height);
    job.image = std::move(image);
    job.status = k_job_loaded;
}

}  // namespace

}  // namespace keyed_texture

using namespace keyed_texture;

int keyed_texture_pack_preload(KeyedTexturePack* pack, u64 cap, u32 threads, TexturePreloadStats* out) {
    if (!pack) {
        if (out) *out = TexturePreloadStats{};
        return -1;
    }
    Worker& w = pack->worker;
    u64 budget = 0;
    // Lists the entries still to load and returns the bytes already held by preloaded records.
    // Ready on-demand images are listed too and get decoded again.
    const auto collect = [&](std::vector<PreloadJob>& jobs, TexturePreloadStats& stats) {
        budget = w.decode_budget_bytes;
        u64 preloaded = 0;
        for (const auto& [id, d] : w.decodes)
            if (d.preloaded && d.image) preloaded += d.image->pixels.size();
        for (u64 i = 0; i < pack->entries.size(); ++i) {
            if (pack->entries[i].ambiguous) continue;
            ++stats.images;
            const auto it = w.decodes.find(i + 1);
            if (it != w.decodes.end() && it->second.preloaded) {
                ++stats.loaded;
            } else {
                PreloadJob job;
                job.entry = i + 1;
                jobs.push_back(std::move(job));
            }
        }
        return preloaded;
    };
    const auto work = [&](PreloadJob& job, u64 room, std::atomic<u64>& reserved) {
        preload_one(pack->entries[job.entry - 1], job, budget, room, reserved);
    };
    const auto place = [&](PreloadJob& job, u64& bytes) {
        auto it = w.decodes.find(job.entry);
        if (it != w.decodes.end()) {
            // A failed record or a ready on-demand one is taken over; a preloaded one is kept.
            const Decode& held = it->second;
            // An on-demand decode in flight stands.
            if (held.preloaded || held.state == k_decode_queued || held.state == k_decode_decoding) return false;
            // decoded_bytes covers on-demand images only, so a replaced one has to be subtracted
            // here or the budget would stay charged for it.
            if (held.state == k_decode_ready && held.image) w.decoded_bytes -= held.image->pixels.size();
        } else {
            it = w.decodes.emplace(job.entry, Decode{}).first;
        }
        Decode& d = it->second;
        d.state = k_decode_ready;
        d.path = pack->entries[job.entry - 1].path;
        // Read before the move below, which leaves the job's image null.
        bytes = job.image->pixels.size();
        d.image = std::move(job.image);
        d.last_use = w.use_clock + 1;
        d.preloaded = true;
        ++w.preloaded_count;
        ++w.decoded_images;
        return true;
    };
    // collect and place both touch the worker's records, which its mutex guards, so the mutex is
    // passed along with them.
    return drive<PreloadJob>(w.mutex, cap, threads, out, collect, work, place);
}
