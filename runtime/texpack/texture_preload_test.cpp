/*
 * Checks the thread pool by itself, then preloading through a real HD texture pack. The pool tests
 * record which thread ran each index. The pack tests write image files to a fresh directory, open
 * it as a pack, preload under a chosen cap, and compare both the returned statistics and the
 * records left in the decode cache. Files are written before the pack is opened.
 */
#include "runtime/texpack/texture_preload.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "runtime/texpack/test/hd_pack_test_util.h"
#include "runtime/texpack/test/texture_images_test_util.h"

namespace {

// Which threads ran the jobs, and how often each index ran.
struct PreloadPoolTrace {
    // Guards both containers below, since jobs report from several threads at once.
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<int> runs;
    explicit PreloadPoolTrace(u64 count) : runs(count) {}
    void ran(u64 i) {
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
        ++runs[i];
    }
};

TEST(PreloadPool, EveryIndexRunsOnceOnTheThreadsAllowed) {
    struct Case {
        u64 count;
        u32 threads;
        bool caller_only;
    };
    // One job never starts a second thread, 0 threads count as 1, and a count of 0 runs nothing.
    for (const Case c : {Case{1, 4, true}, Case{50, 1, true}, Case{50, 0, true}, Case{200, 4, false}, Case{0, 4, true}}) {
        PreloadPoolTrace trace(c.count);
        EXPECT_EQ(psx_texpreload::run(c.count, c.threads, [&](u64 i) { trace.ran(i); }), 0u);
        for (u64 i = 0; i < c.count; ++i) EXPECT_EQ(trace.runs[i], 1) << c.count << " " << i;
        // An upper bound only, because the pool may use fewer threads: 200 jobs on 4 threads allow
        // up to 4. The outer max keeps the bound at 1 for a count of 0.
        EXPECT_LE(trace.threads.size(), std::max<size_t>(1, std::min<u64>(c.count, std::max(c.threads, 1u))));
        if (c.caller_only && c.count) {
            EXPECT_EQ(trace.threads, std::set<std::thread::id>{std::this_thread::get_id()}) << c.count;
        }
    }
}

TEST(PreloadPool, ThrowingJobsAreCountedAndTheRestStillRun) {
    PreloadPoolTrace trace(40);
    const u64 errors = psx_texpreload::run(40, 4, [&](u64 i) {
        // Recorded before the throws, so a failing job still counts as run.
        trace.ran(i);
        if (i % 10 == 3) throw std::runtime_error("bad image");
        // Not a std::exception, so the pool has to catch everything. With 3, 13, 23 and 33 from
        // the line above, that makes 5 errors.
        if (i == 7) throw 7;
    });
    EXPECT_EQ(errors, 5u);
    for (int r : trace.runs) EXPECT_EQ(r, 1);
}

struct HdPreload : ::testing::Test {
    std::filesystem::path root = halcyne_test::fresh_dir("hd_preload");
    HdTexturePack* pack = nullptr;
    ~HdPreload() override { hd_texture_pack_destroy(pack); }

    void image(u32 n, int w, int h) {
        hd_pack_test::write(root / hd_pack_test::hex_key(n, 0), texture_images::png(w, h, texture_images::pattern(w, h)));
    }
    void open() {
        pack = hd_pack_test::open(root);
        ASSERT_NE(pack, nullptr);
    }
    // Null when the cache holds no record for the key. The pointer leads into the cache itself, so
    // it is good only while that record stays.
    const hd_texture::DecodeItem* item(u32 n) {
        const auto it = pack->decode.items.find(hd_texture::key_of(n, 0));
        return it == pack->decode.items.end() ? nullptr : &it->second;
    }
    static void expect_stats(const TexturePreloadStats& s, u32 images, u32 loaded, u32 over, u32 failed, u64 bytes) {
        EXPECT_EQ(s.images, images);
        EXPECT_EQ(s.loaded, loaded);
        EXPECT_EQ(s.over_cap, over);
        EXPECT_EQ(s.failed, failed);
        // Zero in every test here: an image that cannot be decoded counts as failed without its
        // job ending in an exception.
        EXPECT_EQ(s.worker_errors, 0u);
        EXPECT_EQ(s.bytes, bytes);
    }
};

TEST_F(HdPreload, ImagesAreDecodedAheadWithinTheCap) {
    image(1, 4, 4);   // 64 bytes
    image(2, 8, 2);   // 64 bytes
    image(3, 2, 2);   // 16 bytes
    hd_pack_test::write(root / "4-0.png", std::string("not an image"));
    hd_pack_test::write(root / "5-0.png", texture_images::png(1, 1, texture_images::pattern(1, 1)));
    hd_pack_test::write(root / "05-0.png", texture_images::png(1, 1, texture_images::pattern(1, 1)));  // ambiguous
    open();
    TexturePreloadStats s{};
    // Nothing fits under a cap of 0; what cannot be read fails whatever the cap.
    EXPECT_EQ(hd_texture_pack_preload(pack, 0, 4, &s), 0);
    // Four images, since the ambiguous key 5 is not counted: three over the cap, and 4 - 0 - 3 = 1
    // failed.
    expect_stats(s, 4, 0, 3, 1, 0);
    EXPECT_TRUE(pack->decode.items.empty());

    // Whichever 64-byte image reserves first, the other no longer fits, while the 16-byte one does
    // in any order: 64 + 16 = 80.
    EXPECT_EQ(hd_texture_pack_preload(pack, 80, 2, &s), 0);  // room for one 64-byte image and the small one
    expect_stats(s, 4, 2, 1, 1, 80);
    // Only image 3 is sure to be loaded; which of the other two got in depends on the threads.
    ASSERT_NE(item(3), nullptr);
    EXPECT_TRUE(item(3)->preloaded);
    EXPECT_EQ(item(3)->state, hd_texture::k_item_ready);
    EXPECT_EQ(pack->decode.used, 0u);  // preloaded bytes are the cap's, not the budget's
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 3, 0), 1);

    // Again with room: the earlier images count as loaded and only the rest are decoded.
    EXPECT_EQ(hd_texture_pack_preload(pack, 1 << 20, 0, &s), 0);
    // 80 bytes from before and 64 for the image left out then.
    expect_stats(s, 4, 3, 0, 1, 144);
    // A cap below what is resident refuses at once.
    EXPECT_EQ(hd_texture_pack_preload(pack, 100, 4, &s), -1);
    // The refusal still reports what is resident, not zeros.
    expect_stats(s, 4, 3, 0, 1, 144);
    EXPECT_EQ(hd_texture_pack_preload(nullptr, 100, 4, &s), -1);
    // The figures of the call before must not remain.
    EXPECT_EQ(s.images, 0u);
}

TEST_F(HdPreload, ImagesPastTheDecodeBudgetFailAndOnDemandResultsStand) {
    image(1, 64, 64);  // 16 KiB
    image(2, 4, 4);
    image(3, 4, 4);
    open();
    // Image 1 needs 64 * 64 * 4 = 16384 bytes, over this budget though well within the cap, so it
    // counts as failed and not as over the cap.
    hd_texture_pack_set_decode_budget(pack, 4096);
    {
        std::lock_guard<std::mutex> lock(pack->decode.mutex);
        hd_texture::DecodeItem busy;  // as if the worker were decoding it now
        busy.state = hd_texture::k_item_decoding;
        // A mark to recognise the record by: if it is still there afterwards, the preload did not
        // replace it.
        busy.path = "in flight";
        pack->decode.items.emplace(hd_texture::key_of(2, 0), busy);
        hd_texture::DecodeItem ready;  // decoded on demand earlier
        ready.state = hd_texture::k_item_ready;
        ready.bytes = 64;
        ready.image = std::make_shared<hd_texture::DecodedImage>();
        pack->decode.items.emplace(hd_texture::key_of(3, 0), ready);
        // Must match the bytes of the ready record, which the preload takes off again when it
        // replaces it.
        pack->decode.used = 64;
    }
    TexturePreloadStats s{};
    EXPECT_EQ(hd_texture_pack_preload(pack, 1 << 20, 1, &s), 0);
    // Only image 3 is loaded. Image 1 is too large, and image 2 counts as failed because the
    // record in flight stands.
    expect_stats(s, 3, 1, 0, 2, 64);
    EXPECT_EQ(item(1), nullptr);
    EXPECT_EQ(item(2)->state, hd_texture::k_item_decoding);
    EXPECT_EQ(item(2)->path, "in flight");
    EXPECT_TRUE(item(3)->preloaded);
    EXPECT_EQ(pack->decode.used, 0u);  // the on-demand bytes it replaced left the budget
    std::lock_guard<std::mutex> lock(pack->decode.mutex);
    // No worker will finish this made-up record, so it goes before the fixture destroys the pack.
    pack->decode.items.erase(hd_texture::key_of(2, 0));
}

TEST_F(HdPreload, AnyFormatTheReaderKnowsButNoPayloadItWouldReadPast) {
    // A TGA under a .png name: the content decides, not the extension.
    hd_pack_test::write(root / "1-0.png", texture_images::tga(3, 2, texture_images::pattern(3, 2)));
    hd_pack_test::write(root / "2-0.png", texture_images::jpeg_without_scan(16, 16));
    open();
    TexturePreloadStats s{};
    EXPECT_EQ(hd_texture_pack_preload(pack, 1 << 20, 1, &s), 0);
    expect_stats(s, 2, 1, 0, 1, 24);
    ASSERT_NE(item(1), nullptr);
    EXPECT_EQ(item(1)->image->pixels, texture_images::pattern(3, 2));
    EXPECT_EQ(item(2), nullptr);
}

TEST_F(HdPreload, APackOfOnlyAmbiguousEntriesIsComplete) {
    hd_pack_test::write(root / "5-0.png", texture_images::png(1, 1, texture_images::pattern(1, 1)));
    hd_pack_test::write(root / "05-0.png", texture_images::png(1, 1, texture_images::pattern(1, 1)));
    open();
    TexturePreloadStats s{};
    // Both names give the same key, so no image is left to load. None missing counts as complete,
    // even with a cap of 0.
    EXPECT_EQ(hd_texture_pack_preload(pack, 0, 4, &s), 1);
    expect_stats(s, 0, 0, 0, 0, 0);
    // The statistics are optional.
    EXPECT_EQ(hd_texture_pack_preload(pack, 0, 4, nullptr), 1);
}

}  // namespace
