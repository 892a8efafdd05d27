// Decode cache of the hash-named pack: one background thread decodes replacement images on
// demand into a byte-bounded LRU cache. A draw never waits; pixels are handed out as shares, so
// they outlive eviction and the pack itself.
#include <stb/stb_image.h>

#include <climits>
#include <new>

#include "runtime/texpack/hd_texture_pack_state.h"
#include "runtime/texpack/texture_image_decode.h"

namespace hd_texture {

namespace {

// The clock is a counter, so the smallest `last_use` marks the least recently used item. Callers
// hold the mutex.
void stamp(DecodeCache& cache, DecodeItem& item) { item.last_use = ++cache.use_clock; }

// With the mutex held: drops least recently used on-demand images until `extra` more bytes fit.
void evict_decode_cache(DecodeCache& cache, u64 extra) {
    // With a budget of 100, 90 used and 20 extra, dropping a 30-byte victim leaves 60 + 20, which
    // fits.
    while (cache.used + extra > cache.budget) {
        auto victim = cache.items.end();
        for (auto it = cache.items.begin(); it != cache.items.end(); ++it) {
            const DecodeItem& item = it->second;
            // Preloaded images are pinned; queued, decoding and failed items hold no counted bytes
            // to win back.
            if (item.state != k_item_ready || item.preloaded) continue;
            if (victim == cache.items.end() || item.last_use < victim->second.last_use) victim = it;
        }
        // Nothing more can go, so the budget may still be exceeded on return: a caller that needs
        // the room must check again.
        if (victim == cache.items.end()) return;
        cache.used -= victim->second.bytes;
        cache.items.erase(victim);
    }
}

// Reads and decodes one file, in any format the image reader knows, without the lock. The size in
// its header is checked against the budget first: an image the cache could not hold fails as it
// would after decoding, without the allocation a small file could otherwise ask for.
std::shared_ptr<const DecodedImage> decode_file(const std::string& path, u64 budget) {
    // An exception leaving the worker thread would end the process; here a failed allocation just
    // yields an empty result.
    try {
        ImageFile file;
        if (!probe_image_file(path, budget, file)) return {};
        LoadedPixels loaded;
        load_image_file(file, loaded);
        const int w = loaded.width, h = loaded.height;
        // `load_image_file` reports failure only through a null `p`. The product is taken in 64
        // bits so large dimensions cannot overflow an int.
        if (!loaded.p || w < 1 || h < 1 || u64(w) * u64(h) * 4 > budget) return {};
        return decoded_image(loaded);
    } catch (const std::exception&) {
        return {};
    }
}

void decode_worker(DecodeCache* cache_ptr) {
    DecodeCache& cache = *cache_ptr;
    texture_decode_thread_lower_priority();
    std::unique_lock<std::mutex> lock(cache.mutex);
    for (;;) {
        // The predicate covers spurious wake-ups and a key queued before this wait began.
        cache.wake.wait(lock, [&] { return cache.stop || !cache.queue.empty(); });
        if (cache.stop) return;  // queued decodes are abandoned
        const u64 key = cache.queue.front();
        cache.queue.pop_front();
        auto it = cache.items.find(key);
        if (it == cache.items.end()) continue;
        it->second.state = k_item_decoding;
        // Path and budget are copied under the lock because the decode runs without it, and the
        // budget may change meanwhile.
        const std::string path = it->second.path;
        const u64 budget = cache.budget;
        lock.unlock();
        std::shared_ptr<const DecodedImage> image = budget ? decode_file(path, budget) : nullptr;
        lock.lock();
        // Other threads can insert or evict while the lock is off, so the earlier iterator is not
        // reused.
        it = cache.items.find(key);
        if (it == cache.items.end()) continue;
        DecodeItem& item = it->second;
        const u64 bytes = image ? image->pixels.size() : 0;
        // An image larger than the current budget is turned away before evicting, or it would
        // empty the cache for nothing.
        if (image && bytes <= cache.budget) {
            evict_decode_cache(cache, bytes);
            // The eviction never removes this item: it is not ready yet.
            if (cache.used + bytes <= cache.budget) {
                item.image = std::move(image);
                item.bytes = bytes;
                stamp(cache, item);
                item.state = k_item_ready;
                cache.used += bytes;
                continue;
            }
        }
        // Failure sticks: later requests for this key return -1 instead of queueing it again.
        item.state = k_item_failed;
    }
}

const EntryRecord* usable_entry(const HdTexturePack& pack, u64 key) {
    const auto it = pack.entries.find(key);
    return it == pack.entries.end() || it->second.ambiguous ? nullptr : &it->second;
}

}  // namespace

bool probe_image_file(const std::string& path, u64 budget, ImageFile& file) {
    // stb_image takes the length as an int, hence the INT_MAX limit.
    if (!texture_image_read_file(path, file.bytes) || file.bytes.size() > INT_MAX) return false;
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(file.bytes.data(), static_cast<int>(file.bytes.size()), &w, &h, &comp) || w < 1 ||
        h < 1 || u64(w) * u64(h) * 4 > budget)
        return false;
    file.width = w;
    file.height = h;
    return true;
}

LoadedPixels::~LoadedPixels() { stbi_image_free(p); }

void load_image_file(const ImageFile& file, LoadedPixels& pixels) {
    if (!texture_image_payload_readable(file.bytes.data(), file.bytes.size())) return;
    int comp = 0;
    // The final 4 forces four channels whatever the file holds, which the width * height * 4 sizes
    // rely on.
    pixels.p = stbi_load_from_memory(file.bytes.data(), static_cast<int>(file.bytes.size()), &pixels.width,
                                     &pixels.height, &comp, 4);
}

// Needs a non-null `p`; the pixels are copied, so `LoadedPixels` still frees its own buffer.
std::shared_ptr<DecodedImage> decoded_image(const LoadedPixels& pixels) {
    auto image = std::make_shared<DecodedImage>();
    image->pixels.assign(pixels.p, pixels.p + size_t(pixels.width) * size_t(pixels.height) * 4);
    image->width = static_cast<u32>(pixels.width);
    image->height = static_cast<u32>(pixels.height);
    return image;
}

}  // namespace hd_texture

using namespace hd_texture;

// Returns 1 when ready, 0 when the caller should ask again, -1 when no image can be had.
int hd_texture_pack_request_decode(HdTexturePack* pack, u32 texture_hash, u32 palette_hash) {
    if (!pack) return -1;
    const u64 key = key_of(texture_hash, palette_hash);
    const EntryRecord* entry = usable_entry(*pack, key);
    if (!entry) return -1;
    DecodeCache& cache = pack->decode;
    std::unique_lock<std::mutex> lock(cache.mutex);
    if (const auto it = cache.items.find(key); it != cache.items.end()) {
        DecodeItem& item = it->second;
        if (item.state == k_item_ready) {
            stamp(cache, item);
            return 1;
        }
        return item.state == k_item_failed ? -1 : 0;
    }
    // Tested after the lookup, so preloaded images are still served with a zero budget.
    if (cache.budget == 0) return -1;
    // A full queue records nothing, so the key is only queued if the caller asks again later.
    if (cache.queue.size() >= k_decode_queue_limit) return 0;
    DecodeItem item;
    item.path = entry->path;
    // The item goes in with its key, since the worker skips keys without one; it also stops a
    // repeated request from queueing twice.
    cache.items.emplace(key, std::move(item));
    cache.queue.push_back(key);
    if (!cache.worker_started) {
        cache.worker_started = true;
        cache.worker = std::thread(decode_worker, &cache);
    }
    // Unlocking first spares the woken worker from blocking on the mutex at once.
    lock.unlock();
    cache.wake.notify_one();
    return 0;
}

// Never starts a decode: 0 also covers a key nobody has requested.
int hd_texture_pack_acquire_decoded(HdTexturePack* pack, u32 texture_hash, u32 palette_hash, HdTexturePixels* out) {
    if (!out) return -1;
    *out = {};
    if (!pack) return -1;
    DecodeCache& cache = pack->decode;
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto it = cache.items.find(key_of(texture_hash, palette_hash));
    if (it == cache.items.end()) return 0;
    DecodeItem& item = it->second;
    if (item.state == k_item_failed) return -1;
    if (item.state != k_item_ready || !item.image) return 0;
    // A heap-held share keeps the pixels alive behind an opaque pointer; each successful call
    // needs one `hd_texture_pixels_release`.
    auto* owner = new (std::nothrow) std::shared_ptr<const DecodedImage>(item.image);
    if (!owner) return -1;
    stamp(cache, item);
    const DecodedImage& image = **owner;
    *out = {image.pixels.data(), image.width, image.height, image.width * 4, owner};
    return 1;
}

// Clearing the struct makes a second release of it harmless, but a copy of the struct would still
// hold the deleted owner.
void hd_texture_pixels_release(HdTexturePixels* pixels) {
    if (!pixels || !pixels->owner) return;
    delete static_cast<std::shared_ptr<const DecodedImage>*>(pixels->owner);
    *pixels = {};
}

// Lowering the budget evicts at once, though preloaded images stay and may keep usage above it.
void hd_texture_pack_set_decode_budget(HdTexturePack* pack, u64 bytes) {
    if (!pack) return;
    std::lock_guard<std::mutex> lock(pack->decode.mutex);
    pack->decode.budget = bytes;
    evict_decode_cache(pack->decode, 0);
}
