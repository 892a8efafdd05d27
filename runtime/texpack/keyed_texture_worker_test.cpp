/*
 * Drives the decode worker through its request, acquire, release and budget functions, and checks
 * both their return codes and the worker's own records. The tests write small PNG files, register
 * them as pack entries and pass the resulting ids to those functions. Since decoding happens on
 * another thread, they poll a record's state under the worker's mutex rather than rely on timing.
 * Where the worker has to stand still, a FIFO in place of an image blocks it in the middle of a
 * decode. The cases run from refused requests and failing files through the byte, record and queue
 * limits to stopping and concurrent use.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "runtime/texpack/test/keyed_pack_test_util.h"
#include "runtime/texpack/test/texture_images_test_util.h"

namespace {

namespace fs = std::filesystem;
using keyed_texture::Decode;

// Adds entries to the fixture's pack and looks into its worker. The helpers that read worker state
// lock its mutex, which is not recursive, so calling one of them inside `locked` would deadlock.
class KeyedWorker : public keyed_pack_test::PackFixture {
protected:
    // An entry whose image is the file at `path`; its id.
    u64 entry_at(const fs::path& path) {
        KeyedTextureKey key{};
        // Gives each entry a key of its own. With two entries present the next hash is 3, which is
        // also the id returned once the entry is added.
        key.hash = pack->entries.size() + 1;
        key.source_width = key.source_height = key.width = key.height = 1;
        key.mode = k_keyed_mode_c16;
        keyed_texture::add_entry(*pack, key, path.string());
        return pack->entries.size();
    }
    u64 image_entry(const std::string& name, int w, int h) {
        const fs::path file = dir / (name + ".png");
        const texture_images::Bytes png = texture_images::png(w, h, texture_images::pattern(w, h));
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the entry exists.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
        return entry_at(file);
    }
    // The record's state under the worker's lock; -1 when there is none.
    int state(u64 entry) {
        std::lock_guard<std::mutex> lock(pack->worker.mutex);
        const auto it = pack->worker.decodes.find(entry);
        return it == pack->worker.decodes.end() ? -1 : static_cast<int>(it->second.state);
    }
    // Waits until the worker has finished the entry (ready, failed or gone) or left `from`.
    int wait_past(u64 entry, int from) {
        // Gives up after 20000 sleeps of 1 ms, at least 20 seconds, so a stuck worker fails the
        // test instead of hanging it.
        for (int i = 0; i < 20000; ++i) {
            const int s = state(entry);
            // A queued record is waited for whatever `from` is. With `from` queued this returns as
            // soon as decoding is seen, or a later state if the worker was quicker.
            if (s != from && s != keyed_texture::k_decode_queued) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the worker never finished entry " << entry;
        // Differs from -1, which means that the record is gone.
        return -2;
    }
    // Passes over both unfinished states, so the result is ready, failed, -1 for no record or -2
    // for a timeout.
    int decoded(u64 entry) { return wait_past(entry, keyed_texture::k_decode_decoding); }
    size_t queued() {
        std::lock_guard<std::mutex> lock(pack->worker.mutex);
        return pack->worker.decode_queue.size();
    }
    template <typename F>
    auto locked(F f) {
        std::lock_guard<std::mutex> lock(pack->worker.mutex);
        return f(pack->worker);
    }
};

// A FIFO as a replacement file: the worker's open blocks on it until `release`, which holds the
// worker in one decode for as long as a test needs.
struct WorkerGate {
    fs::path path;
    // Guards against a second release: with no reader left, opening the FIFO for writing would
    // block forever.
    bool open = true;
    explicit WorkerGate(const fs::path& p) : path(p) { EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0) << std::strerror(errno); }
    void release() {
        if (!open) return;
        open = false;
        // This open waits until the worker has the FIFO open for reading. Closing it without a
        // write gives the worker end of file, so its read returns no data. A gate whose entry was
        // never requested would block here.
        const int fd = ::open(path.c_str(), O_WRONLY);  // the worker is the reader
        if (fd >= 0) ::close(fd);
    }
    // Also frees the worker when a failed ASSERT leaves the test early. The gate is a local of the
    // test, so this runs before the fixture destroys the pack.
    ~WorkerGate() { release(); }
};

TEST_F(KeyedWorker, RequestsOfEntriesThatCannotDecode) {
    const u64 a = image_entry("a", 2, 2);
    EXPECT_EQ(keyed_texture_pack_request_decode(pack, 0), -1);
    EXPECT_EQ(keyed_texture_pack_request_decode(pack, a + 1), -1);
    EXPECT_EQ(keyed_texture_pack_request_decode(nullptr, a), -1);
    pack->entries[a - 1].ambiguous = true;
    EXPECT_EQ(keyed_texture_pack_request_decode(pack, a), -1);
    EXPECT_FALSE(pack->worker.thread.joinable());  // nothing asked the worker for anything

    KeyedTexturePixels out;
    // Filled with junk so that the null checks below show that acquire clears the struct even when
    // it returns 0.
    std::memset(&out, 0xAB, sizeof out);
    EXPECT_EQ(keyed_texture_pack_acquire_decoded(pack, a, &out), 0);  // never requested
    EXPECT_EQ(out.pixels, nullptr);
    EXPECT_EQ(out.owner, nullptr);
    EXPECT_EQ(keyed_texture_pack_acquire_decoded(pack, a, nullptr), -1);
    EXPECT_EQ(keyed_texture_pack_acquire_decoded(nullptr, a, &out), -1);
    keyed_texture_pixels_release(nullptr);
    keyed_texture_pack_set_decode_budget(nullptr, 0);
}

TEST_F(KeyedWorker, DecodesOnTheWorkerAndHandsOutSharedPixels) {
    const u64 a = image_entry("a", 3, 2);
    EXPECT_EQ(keyed_texture_pack_request_decode(pack, a), 0);
    ASSERT_EQ(decoded(a), keyed_texture::k_decode_ready);
    EXPECT_EQ(keyed_texture_pack_request_decode(pack, a), 1);
    KeyedTexturePixels px{};
    ASSERT_EQ(keyed_texture_pack_acquire_decoded(pack, a, &px), 1);
    EXPECT_EQ(px.width, 3u);
    EXPECT_EQ(px.height, 2u);
    // Three pixels of 4 bytes each; with two rows that makes the 24 bytes expected below.
    EXPECT_EQ(px.stride, 12u);
    const texture_images::Bytes want = texture_images::pattern(3, 2);
    EXPECT_EQ(texture_images::Bytes(px.pixels, px.pixels + want.size()), want);
    KeyedTexturePackInfo info{};
    keyed_texture_pack_get_info(pack, &info);
    EXPECT_EQ(info.decoded_images, 1u);
    EXPECT_EQ(info.decoded_bytes, 24u);

    // Evicted while held: the pixels stay until released.
    keyed_texture_pack_set_decode_budget(pack, 0);
    EXPECT_EQ(state(a), -1);
    keyed_texture_pack_get_info(pack, &info);
    EXPECT_EQ(info.decode_evictions, 1u);
    EXPECT_EQ(info.decoded_bytes, 0u);
    EXPECT_EQ(texture_images::Bytes(px.pixels, px.pixels + want.size()), want);
    keyed_texture_pixels_release(&px);
    EXPECT_EQ(px.pixels, nullptr);
    EXPECT_EQ(px.owner, nullptr);

    // With decoding off a new request is refused; a preloaded image still answers.
    EXPECT_EQ(keyed_texture_pack_request_decode(pack, a), -1);
    // Puts a preloaded record in by hand. preloaded_count has to rise with it, because the record
    // limit is tested against the map's size minus that count.
    locked([&](keyed_texture::Worker& w) {
        Decode d;
        d.state = keyed_texture::k_decode_ready;
        d.image = std::make_shared<keyed_texture::Image>();
        d.image->pixels.assign(4, 1);
        d.image->width = d.image->height = 1;
        d.preloaded = true;
        w.decodes.emplace(a, std::move(d));
        ++w.preloaded_count;
        return 0;
    });
    EXPECT_EQ(keyed_texture_pack_request_decode(pack, a), 1);
    keyed_texture_pack_set_decode_budget(pack, 0);  // never evicted
    EXPECT_EQ(keyed_texture_pack_acquire_decoded(pack, a, &px), 1);
    keyed_texture_pixels_release(&px);
}

// Covers an empty file, an oversized one, a missing one and an image that is valid but larger than
// the budget.
TEST_F(KeyedWorker, FilesThatCannotBeDecodedEndFailed) {
    const fs::path empty = dir / "empty.png";
    std::ofstream(empty, std::ios::binary).flush();
    const fs::path huge = dir / "huge.png";
    std::ofstream(huge, std::ios::binary).flush();
    // Extends the file to 67,108,865 bytes, one more than 64 MiB, without the test writing any
    // data.
    fs::resize_file(huge, (64u << 20) + 1);
    const u64 entries[] = {entry_at(empty), entry_at(huge), entry_at(dir / "missing.png"), image_entry("big", 8, 8)};
    keyed_texture_pack_set_decode_budget(pack, 100);  // the 8 x 8 image needs 256 bytes
    for (const u64 e : entries) EXPECT_EQ(keyed_texture_pack_request_decode(pack, e), 0);
    for (const u64 e : entries) {
        EXPECT_EQ(decoded(e), keyed_texture::k_decode_failed) << e;
        // The failure is remembered: the record answers -1 and nothing is queued again.
        EXPECT_EQ(keyed_texture_pack_request_decode(pack, e), -1);
        KeyedTexturePixels px{};
        EXPECT_EQ(keyed_texture_pack_acquire_decoded(pack, e, &px), -1);
        EXPECT_EQ(px.owner, nullptr);
    }
    EXPECT_EQ(locked([](keyed_texture::Worker& w) { return w.decoded_bytes; }), 0u);
}

TEST_F(KeyedWorker, TheCacheKeepsItsBudgetLeastRecentlyUsedFirst) {
    const u64 a = image_entry("a", 4, 4), b = image_entry("b", 4, 4), c = image_entry("c", 4, 4);
    keyed_texture_pack_set_decode_budget(pack, 128);  // two of the 64-byte images
    // Each image is finished before the next is requested, so a's last use is certain to be older
    // than b's.
    for (const u64 e : {a, b}) {
        ASSERT_EQ(keyed_texture_pack_request_decode(pack, e), 0);
        ASSERT_EQ(decoded(e), keyed_texture::k_decode_ready);
    }
    EXPECT_EQ(keyed_texture_pack_request_decode(pack, a), 1);  // b is now the oldest use
    // Adding c would make 128 + 64 = 192 bytes, so b goes and the total is back at 128.
    ASSERT_EQ(keyed_texture_pack_request_decode(pack, c), 0);
    ASSERT_EQ(decoded(c), keyed_texture::k_decode_ready);
    EXPECT_EQ(state(b), -1);
    EXPECT_EQ(state(a), keyed_texture::k_decode_ready);
    EXPECT_EQ(locked([](keyed_texture::Worker& w) { return w.decoded_bytes; }), 128u);
    EXPECT_EQ(locked([](keyed_texture::Worker& w) { return w.decode_evictions; }), 1u);
    EXPECT_EQ(keyed_texture_pack_request_decode(pack, b), 0);  // tried again
}

TEST_F(KeyedWorker, At512RecordsANewRequestDropsTheOldestFinishedOne) {
    const fs::path file = dir / "one.png";
    {
        const texture_images::Bytes png = texture_images::png(1, 1, texture_images::pattern(1, 1));
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    }
    // One entry more than the record limit; they can share a file because records are kept by
    // entry id.
    for (int i = 0; i < 513; ++i) entry_at(file);
    // An answer of 0 with no record means that the queue was full, so the request is repeated
    // until the entry has a record.
    for (u64 e = 1; e <= 512; ++e) {
        while (keyed_texture_pack_request_decode(pack, e) == 0 && state(e) == -1) std::this_thread::yield();
    }
    // Ids leave the queue in the order they were requested and are stamped when done, so last use
    // rises from entry 1 to entry 512.
    for (u64 e = 1; e <= 512; ++e) ASSERT_EQ(decoded(e), keyed_texture::k_decode_ready) << e;
    ASSERT_EQ(keyed_texture_pack_request_decode(pack, 1), 1);  // entry 2 is now the oldest
    EXPECT_EQ(keyed_texture_pack_request_decode(pack, 513), 0);
    EXPECT_EQ(state(2), -1);
    EXPECT_EQ(locked([](keyed_texture::Worker& w) { return w.decodes.size(); }), 512u);
    // A drop for the record limit is not counted as an eviction; that counter belongs to the byte
    // budget.
    EXPECT_EQ(locked([](keyed_texture::Worker& w) { return w.decode_evictions; }), 0u);
    EXPECT_EQ(decoded(513), keyed_texture::k_decode_ready);
    // Entry 2 took its 4 bytes with it and entry 513 brought 4, so the sum is still 2048.
    EXPECT_EQ(locked([](keyed_texture::Worker& w) { return w.decoded_bytes; }), 512u * 4);
}

TEST_F(KeyedWorker, AtMost32RequestsWaitForTheWorker) {
    WorkerGate gate(dir / "gate.png");
    const u64 held = entry_at(gate.path);
    std::vector<u64> more;
    for (int i = 0; i < 33; ++i) more.push_back(image_entry("m" + std::to_string(i), 1, 1));
    ASSERT_EQ(keyed_texture_pack_request_decode(pack, held), 0);
    // The held entry must have left the queue before the others are added, or it would take one of
    // the 32 places.
    ASSERT_EQ(wait_past(held, keyed_texture::k_decode_queued), keyed_texture::k_decode_decoding);

    for (int i = 0; i < 32; ++i) ASSERT_EQ(keyed_texture_pack_request_decode(pack, more[i]), 0);
    EXPECT_EQ(queued(), 32u);
    EXPECT_EQ(keyed_texture_pack_request_decode(pack, more[32]), 0);  // the 33rd waits outside
    // The return value is 0 for a queued request and for one turned away alike; the absent record
    // tells them apart.
    EXPECT_EQ(state(more[32]), -1);
    KeyedTexturePixels px{};
    EXPECT_EQ(keyed_texture_pack_acquire_decoded(pack, more[0], &px), 0);
    EXPECT_EQ(px.pixels, nullptr);

    gate.release();
    EXPECT_EQ(decoded(held), keyed_texture::k_decode_failed);  // a FIFO is no image file
    while (queued() == 32) std::this_thread::yield();
    // Asked again once the worker has taken an id off the queue, so this time a record is made and
    // the loop below can wait for it.
    EXPECT_EQ(keyed_texture_pack_request_decode(pack, more[32]), 0);
    for (const u64 e : more) EXPECT_EQ(decoded(e), keyed_texture::k_decode_ready) << e;
}

TEST_F(KeyedWorker, StoppingWritesQueuedDumpsAndAbandonsQueuedDecodes) {
    WorkerGate gate(dir / "gate.png");
    const u64 held = entry_at(gate.path);
    const u64 a = image_entry("a", 1, 1), b = image_entry("b", 1, 1);
    ASSERT_EQ(keyed_texture_pack_request_decode(pack, held), 0);
    // With the worker held in this decode, a, b, the dump and the stop flag are all in place
    // before it looks at its queues again.
    ASSERT_EQ(wait_past(held, keyed_texture::k_decode_queued), keyed_texture::k_decode_decoding);
    ASSERT_EQ(keyed_texture_pack_request_decode(pack, a), 0);
    ASSERT_EQ(keyed_texture_pack_request_decode(pack, b), 0);
    locked([&](keyed_texture::Worker& w) {
        auto image = std::make_shared<keyed_texture::Image>();
        image->pixels.assign(4, 255);
        image->width = image->height = 1;
        w.dump_queue.push_back(keyed_texture::Dump{dir / "dumps" / "one.png", image});
        // Must match the image's 4 bytes of pixels, which the worker subtracts after the write;
        // the check for 0 below depends on it.
        w.dump_bytes += 4;
        return w.stop = true;  // as destruction does
    });
    pack->worker.wake.notify_all();
    // Has to come before the join, since the worker cannot see the stop flag while it is blocked
    // on the FIFO.
    gate.release();
    pack->worker.thread.join();
    // The dump queued before the stop was still handled; the decodes were not.
    EXPECT_TRUE(pack->worker.dump_queue.empty());
    // Shows that the job was carried through; whether the file was written is not checked.
    EXPECT_EQ(pack->worker.dump_bytes, 0u);
    EXPECT_FALSE(pack->worker.dump_busy);
    EXPECT_EQ(state(a), keyed_texture::k_decode_queued);
    EXPECT_EQ(state(b), keyed_texture::k_decode_queued);
    EXPECT_EQ(pack->worker.decoded_images, 0u);
    pack->worker.error.clear();
}

// Draw-thread style use from several threads at once while the worker decodes and evicts.
TEST_F(KeyedWorker, ConcurrentRequestsAcquiresAndBudgetChanges) {
    std::vector<u64> ids;
    // Widths 4 to 15 at height 4 give images of 64 to 240 bytes, 1824 in all, so they cannot all
    // stay in a 512-byte cache.
    for (int i = 0; i < 12; ++i) ids.push_back(image_entry("c" + std::to_string(i), 4 + i, 4));
    std::vector<std::thread> users;
    for (int t = 0; t < 3; ++t) {
        users.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                // 7 and 12 share no factor, so every thread goes through all twelve entries, each
                // from a different start.
                const u64 e = ids[static_cast<size_t>(round * 7 + t) % ids.size()];
                keyed_texture_pack_request_decode(pack, e);
                KeyedTexturePixels px{};
                if (keyed_texture_pack_acquire_decoded(pack, e, &px) == 1) {
                    u32 sum = 0;
                    // Reads the pixels without any lock while other threads may evict the same
                    // entry; the reference in `px` keeps them valid.
                    for (u32 i = 0; i < px.stride * px.height; ++i) sum += px.pixels[i];
                    EXPECT_GT(sum, 0u);
                    keyed_texture_pixels_release(&px);
                }
                // Rounds 0, 100 and 200 set 512 bytes, rounds 50, 150 and 250 set 64 MiB, so the
                // large budget is the last one.
                if (t == 0 && round % 50 == 0) keyed_texture_pack_set_decode_budget(pack, round % 100 ? 64 << 20 : 512);
            }
        });
    }
    for (std::thread& u : users) u.join();
    // The budget ends at 64 MiB: every image fits once the worker has caught up.
    for (const u64 e : ids) {
        int r = 0;
        // An entry evicted earlier is queued again by the first call; the later calls poll it
        // until the answer is no longer 0.
        for (int i = 0; i < 20000 && (r = keyed_texture_pack_request_decode(pack, e)) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(r, 1) << e;
    }
}

}  // namespace
