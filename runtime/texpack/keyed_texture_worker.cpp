// The keyed-format pack's worker: one background thread that decodes replacement images into a
// byte-bounded cache and writes texture dumps. The draw path only queues work and takes what is
// ready; pixels handed out are shared, so they outlive their cache record.
#include <cstring>
#include <new>

#include "runtime/texpack/keyed_texture_pack.h"
#include "runtime/texpack/keyed_texture_pack_state.h"
#include "runtime/texpack/texture_image_decode.h"

namespace keyed_texture {

namespace {

// A request that meets a full queue returns 0 and leaves no record, so the caller has to ask
// again.
constexpr size_t k_decode_queue_limit = 32;
constexpr size_t k_decode_record_limit = 512;  // not counting preloaded ones

// A null handle counts as 0, so failed records can go through the same byte accounting as ready
// ones.
u64 image_bytes(const ImageHandle& image) { return image ? image->pixels.size() : 0; }

// The least recently used record that `admit` accepts, never a preloaded one; the first met wins
// a tie.
template <typename Admit>
std::unordered_map<u64, Decode>::iterator least_recent(Worker& w, Admit admit) {
    // Scans the whole map, so the caller must hold the mutex; end() means that no record
    // qualifies.
    auto best = w.decodes.end();
    for (auto it = w.decodes.begin(); it != w.decodes.end(); ++it) {
        if (it->second.preloaded || !admit(it->second)) continue;
        if (best == w.decodes.end() || it->second.last_use < best->second.last_use) best = it;
    }
    return best;
}

bool is_ready(const Decode& d) { return d.state == k_decode_ready; }

// Drops the least recently used ready image; false when there is none.
bool evict_ready(Worker& w) {
    const auto victim = least_recent(w, is_ready);
    if (victim == w.decodes.end()) return false;
    w.decoded_bytes -= image_bytes(victim->second.image);
    ++w.decode_evictions;
    w.decodes.erase(victim);
    return true;
}

void stamp(Worker& w, Decode& d) { d.last_use = ++w.use_clock; }

// Reads and decodes one replacement file without the worker's lock; empty on any failure.
ImageHandle decode_file(const std::string& path_text, u64 budget) {
    std::vector<u8> bytes;
    if (!texture_image_read_file(path_text, bytes)) return {};
    DecodedTextureImage decoded;
    std::string error;
    if (!texture_image_decode(bytes.data(), bytes.size(), budget, decoded, error)) return {};
    auto image = std::make_shared<Image>();
    image->pixels = std::move(decoded.pixels);
    image->width = static_cast<u32>(decoded.width);
    image->height = static_cast<u32>(decoded.height);
    return image;
}

// Called with the mutex held. The record is looked up afresh because the map may have changed
// during the unlocked decode.
void finish_decode(Worker& w, u64 id, ImageHandle image) {
    const auto it = w.decodes.find(id);
    if (it == w.decodes.end()) return;
    Decode& d = it->second;
    if (image) {
        const u64 bytes = image_bytes(image);
        // With 128 bytes cached, a budget of 128 and a new 64-byte image, 192 is too much;
        // evicting one 64-byte image gives 64 + 64 = 128, which fits. The budget is read again
        // here since it may have been lowered during the decode.
        while (w.decoded_bytes + bytes > w.decode_budget_bytes && evict_ready(w)) {
        }
        if (w.decoded_bytes + bytes > w.decode_budget_bytes) image.reset();
    }
    if (!image) {
        // The failed record stays, so later requests get -1 without reading the file again, until
        // the record limit pushes it out.
        d.state = k_decode_failed;
        return;
    }
    // Counted before the move, after which `image` is null and would add 0.
    w.decoded_bytes += image_bytes(image);
    d.image = std::move(image);
    ++w.decoded_images;
    d.state = k_decode_ready;
    stamp(w, d);
}

// The mutex is held at the top of every round and released around file work, so requests need not
// wait for a decode or a dump.
void worker_main(Worker* worker) {
    Worker& w = *worker;
    texture_decode_thread_lower_priority();
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        if (w.stop && w.dump_queue.empty()) return;  // queued decodes are abandoned
        if (w.dump_queue.empty() && w.decode_queue.empty()) {
            w.wake.wait(lock);
            continue;
        }
        if (!w.dump_queue.empty()) {  // dumps go before decodes
            Dump job = std::move(w.dump_queue.front());
            w.dump_queue.pop_front();
            // Set before the lock is released: the job has already left the queue, and this flag
            // shows that it is still being written.
            w.dump_busy = true;
            lock.unlock();
            w.wake.notify_all();
            std::string error;
            bool written = false;
            // An exception that left the thread function would end the process, so it becomes an
            // error text.
            try {
                written = write_dump(job, error);
            } catch (const std::exception& e) {
                error = e.what();
            } catch (...) {
                error = "texture dump allocation failed";
            }
            lock.lock();
            if (!written) w.error = error;
            w.dump_busy = false;
            // Subtracted before the reset, since a null handle counts 0; until now dump_bytes
            // still included the job being written.
            w.dump_bytes -= image_bytes(job.image);
            job.image.reset();
            lock.unlock();
            w.wake.notify_all();
            lock.lock();
            continue;
        }
        const u64 id = w.decode_queue.front();
        w.decode_queue.pop_front();
        const auto it = w.decodes.find(id);
        if (it == w.decodes.end()) continue;
        it->second.state = k_decode_decoding;
        const std::string path = it->second.path;
        const u64 budget = w.decode_budget_bytes;
        lock.unlock();
        ImageHandle image;
        try {
            image = decode_file(path, budget);
        } catch (...) {
            image.reset();
        }
        lock.lock();
        finish_decode(w, id, std::move(image));
    }
}

}  // namespace

// The thread keeps a pointer, so the Worker must stay at its address while it runs.
void start_worker(Worker& worker) {
    if (!worker.thread.joinable()) worker.thread = std::thread(worker_main, &worker);
}

}  // namespace keyed_texture

using namespace keyed_texture;

// Returns 1 when the image is ready, 0 while it is pending or there is no room yet, -1 when it
// failed or is refused. Ids start at 1: entry 1 is entries[0].
int keyed_texture_pack_request_decode(KeyedTexturePack* pack, u64 entry) {
    if (!entry || !pack || entry > pack->entries.size() || pack->entries[entry - 1].ambiguous) return -1;
    Worker& w = pack->worker;
    try {
        std::lock_guard<std::mutex> lock(w.mutex);
        // Looked up before the budget test, so a record that is already ready still answers 1 when
        // the budget is 0.
        if (const auto found = w.decodes.find(entry); found != w.decodes.end()) {
            stamp(w, found->second);
            return found->second.state == k_decode_ready ? 1 : found->second.state == k_decode_failed ? -1 : 0;
        }
        if (w.decode_budget_bytes == 0) return -1;
        if (w.decode_queue.size() >= k_decode_queue_limit) return 0;
        // A failed record may go too, and its file is then tried again on request.
        // decode_evictions does not count these drops.
        if (w.decodes.size() - w.preloaded_count >= k_decode_record_limit) {
            const auto victim =
                least_recent(w, [](const Decode& d) { return d.state == k_decode_ready || d.state == k_decode_failed; });
            if (victim == w.decodes.end()) return 0;
            w.decoded_bytes -= image_bytes(victim->second.image);
            w.decodes.erase(victim);
        }
        // Started before the record is added: if thread creation throws, no queued record is left
        // behind without a worker.
        start_worker(w);
        Decode record;
        record.path = pack->entries[entry - 1].path;
        w.decodes.emplace(entry, std::move(record));
        w.decode_queue.push_back(entry);
        w.wake.notify_one();
        return 0;
    } catch (...) {
        return -1;
    }
}

int keyed_texture_pack_acquire_decoded(KeyedTexturePack* pack, u64 entry, KeyedTexturePixels* out) {
    if (!out) return -1;
    *out = KeyedTexturePixels{};
    if (!pack) return -1;
    Worker& w = pack->worker;
    try {
        std::lock_guard<std::mutex> lock(w.mutex);
        const auto found = w.decodes.find(entry);
        if (found == w.decodes.end()) return 0;
        Decode& d = found->second;
        if (d.state == k_decode_failed) return -1;
        if (d.state != k_decode_ready) return 0;
        // This extra reference keeps the pixels alive after eviction. It is allocated before `out`
        // is filled, so a failed allocation leaves `out` cleared.
        auto* owner = new ImageHandle(d.image);
        stamp(w, d);
        out->pixels = d.image->pixels.data();
        out->width = d.image->width;
        out->height = d.image->height;
        out->stride = d.image->width * 4;
        out->owner = owner;
        return 1;
    } catch (...) {
        return -1;
    }
}

// Needs neither pack nor mutex. The struct is cleared, so a second release deletes a null pointer
// and does nothing.
void keyed_texture_pixels_release(KeyedTexturePixels* pixels) {
    if (!pixels) return;
    delete static_cast<ImageHandle*>(pixels->owner);
    *pixels = KeyedTexturePixels{};
}

void keyed_texture_pack_set_decode_budget(KeyedTexturePack* pack, u64 bytes) {
    if (!pack) return;
    Worker& w = pack->worker;
    std::lock_guard<std::mutex> lock(w.mutex);
    w.decode_budget_bytes = bytes;
    // Stops within the budget or when no evictable image is left. Decodes already queued still run
    // and are measured against the new value in finish_decode.
    while (w.decoded_bytes > w.decode_budget_bytes && evict_ready(w)) {
    }
}
