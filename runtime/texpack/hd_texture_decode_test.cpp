/*
 * Exercises background decoding of pack images: files are written into a fresh folder, the pack is
 * opened, and decodes are requested until they settle. A request answers 0 while pending, 1 when
 * ready and -1 when the image cannot be had; an acquire then hands out the pixels with an owner
 * that keeps them alive. The tests look straight into pack->decode, whose items, queue and used
 * byte count are shared with the worker thread. Files must be written before open(), because the
 * folder is scanned once, when the pack is created.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "runtime/texpack/test/hd_pack_test_util.h"
#include "runtime/texpack/test/texture_images_test_util.h"

namespace {

using hd_pack_test::write;

struct HdDecode : ::testing::Test {
    std::filesystem::path root = halcyne_test::fresh_dir("hd_decode");
    HdTexturePack* pack = nullptr;
    ~HdDecode() override { hd_texture_pack_destroy(pack); }

    static std::string file(u32 n) { return hd_pack_test::hex_key(n, 0); }
    // Key n-0: a w x h PNG.
    void image(u32 n, int w, int h) { write(root / file(n), texture_images::png(w, h, texture_images::pattern(w, h))); }
    void open() {
        pack = hd_pack_test::open(root);
        ASSERT_NE(pack, nullptr);
    }
    // Asks until the answer is not "pending".
    int settle(u32 n) {
        // The deadline turns a decode that never finishes into a returned 0, which fails the
        // caller's check instead of hanging the run.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int r = 0;
        while ((r = hd_texture_pack_request_decode(pack, n, 0)) == 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return r;
    }
    // Plants a finished image without a file or a decode. It leaves decode.used alone, and takes
    // the mutex because a worker may already be running. The width is bytes / 4 at one row, so 16
    // bytes make a 4 x 1 image.
    void preload(u32 n, u64 bytes) {
        std::lock_guard<std::mutex> lock(pack->decode.mutex);
        hd_texture::DecodeItem& item = pack->decode.items[hd_texture::key_of(n, 0)];
        auto img = std::make_shared<hd_texture::DecodedImage>();
        img->pixels.assign(bytes, 0x5A);
        img->width = static_cast<u32>(bytes / 4);
        img->height = 1;
        item.image = img;
        item.bytes = bytes;
        item.state = hd_texture::k_item_ready;
        item.preloaded = true;
    }
};

}  // namespace

TEST_F(HdDecode, AnImageDecodesInTheBackgroundAndIsSharedOut) {
    image(1, 5, 3);
    write(root / "2-0.png");                        // empty
    write(root / "3-0.png", std::string("not an image"));
    write(root / "4-0.png", texture_images::png_header(8000, 8000));  // claims 256 MB of pixels
    write(root / "5-0.png");
    // Leading zeros do not change a key, so this file and the one before it both claim 5-0 and
    // make it ambiguous.
    write(root / "05-0.png");
    // Any format the image reader knows, of any width the budget holds; not a WebP, nor a payload
    // the reader would read past.
    write(root / "7-0.png", texture_images::tga(3, 2, texture_images::pattern(3, 2)));
    image(8, 8200, 1);
    // Key text is hexadecimal: "a" and "b" are the entries asked for below as 10 and 11.
    write(root / "a-0.png", texture_images::webp(2, 2, texture_images::pattern(2, 2)));
    write(root / "b-0.png", texture_images::jpeg_without_scan(16, 16));
    open();
    // The first request only queues the work, hence 0 even for a good image.
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 1, 0), 0);
    ASSERT_EQ(settle(1), 1);
    HdTexturePixels px{};
    ASSERT_EQ(hd_texture_pack_acquire_decoded(pack, 1, 0, &px), 1);
    EXPECT_EQ(px.width, 5u);
    EXPECT_EQ(px.height, 3u);
    // Four bytes per pixel: 5 x 4 = 20 per row, and three rows give the 60 bytes counted in
    // decode.used below.
    EXPECT_EQ(px.stride, 20u);
    const texture_images::Bytes want = texture_images::pattern(5, 3);
    EXPECT_EQ(std::memcmp(px.pixels, want.data(), want.size()), 0);
    EXPECT_EQ(pack->decode.used, 60u);
    for (const u32 n : {7u, 8u}) {
        ASSERT_EQ(settle(n), 1) << n;
        ASSERT_EQ(hd_texture_pack_acquire_decoded(pack, n, 0, &px), 1);
        const int w = n == 7 ? 3 : 8200, h = n == 7 ? 2 : 1;
        EXPECT_EQ(px.width, u32(w));
        const texture_images::Bytes pixels = texture_images::pattern(w, h);
        EXPECT_EQ(std::memcmp(px.pixels, pixels.data(), pixels.size()), 0) << n;
        hd_texture_pixels_release(&px);
    }
    // A failed decode keeps answering -1 from both calls, whereas a key that was never in the pack
    // gives 0 from acquire, as checked for 6 below.
    for (const u32 bad : {2u, 3u, 4u, 10u, 11u}) {
        EXPECT_EQ(settle(bad), -1) << bad;
        HdTexturePixels none{};
        EXPECT_EQ(hd_texture_pack_acquire_decoded(pack, bad, 0, &none), -1) << bad;
    }
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 5, 0), -1);  // ambiguous
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 6, 0), -1);  // no entry
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack, 6, 0, &px), 0);
    EXPECT_EQ(px.pixels, nullptr);
    // Pixels outlive the pack.
    ASSERT_EQ(hd_texture_pack_acquire_decoded(pack, 1, 0, &px), 1);
    hd_texture_pack_destroy(pack);
    // The fixture's destructor destroys the pack too, so the pointer must be cleared to avoid a
    // second delete.
    pack = nullptr;
    EXPECT_EQ(std::memcmp(px.pixels, want.data(), want.size()), 0);
    hd_texture_pixels_release(&px);
    EXPECT_EQ(px.owner, nullptr);
    hd_texture_pixels_release(&px);  // a zeroed record
    hd_texture_pixels_release(nullptr);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(nullptr, 1, 0, nullptr), -1);
    EXPECT_EQ(hd_texture_pack_request_decode(nullptr, 1, 0), -1);
}

TEST_F(HdDecode, BudgetZeroSwitchesOnDemandDecodingOff) {
    image(1, 2, 2);
    image(2, 2, 2);
    open();
    hd_texture_pack_set_decode_budget(pack, 0);
    // A ready item is still served under a zero budget; only new decodes are refused, so no worker
    // thread gets started.
    preload(2, 16);
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 1, 0), -1);
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 2, 0), 1);
    EXPECT_FALSE(pack->decode.worker_started);
}

TEST_F(HdDecode, AFullQueueTakesNoMoreUntilThereIsRoom) {
    // Empty files are enough here, since no decode ever runs.
    for (u32 n = 1; n <= 33; ++n) write(root / file(n));
    open();
    // With the flag set but no thread created, requests pile up in the queue, and the pack's
    // destructor finds nothing joinable. That is also why the queue can be touched without the
    // mutex.
    pack->decode.worker_started = true;  // no worker drains the queue
    for (u32 n = 1; n <= 32; ++n) EXPECT_EQ(hd_texture_pack_request_decode(pack, n, 0), 0);
    // A refused request still answers 0, so the caller simply asks again later; what shows the
    // refusal is that no item was recorded.
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 33, 0), 0);
    EXPECT_EQ(pack->decode.queue.size(), 32u);
    EXPECT_EQ(pack->decode.items.count(hd_texture::key_of(33, 0)), 0u);
    pack->decode.queue.pop_front();
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 33, 0), 0);
    EXPECT_EQ(pack->decode.queue.back(), hd_texture::key_of(33, 0));
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 33, 0), 0);  // queued once
    EXPECT_EQ(pack->decode.queue.size(), 32u);
}

TEST_F(HdDecode, TheLeastRecentlyUsedImageGoesAndHeldPixelsStay) {
    for (u32 n = 1; n <= 4; ++n) image(n, 4, 4);  // 64 bytes each
    image(9, 8, 8);                                // 256 bytes
    open();
    // Three 64-byte images fit (192), a fourth would make 256 and force one out.
    hd_texture_pack_set_decode_budget(pack, 200);
    preload(8, 1000);  // never evicted, never counted
    ASSERT_EQ(settle(9), -1);  // larger than the whole budget: failed for good
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 9, 0), -1);
    ASSERT_EQ(settle(1), 1);
    ASSERT_EQ(settle(2), 1);
    ASSERT_EQ(settle(3), 1);
    HdTexturePixels held{};
    // Acquiring counts as use: the order from oldest becomes 2, 3, 1, so image 2 is the one to go.
    ASSERT_EQ(hd_texture_pack_acquire_decoded(pack, 1, 0, &held), 1);  // 1 is now the most recent
    ASSERT_EQ(settle(4), 1);                                          // evicts 2, the least recent
    HdTexturePixels px{};
    // An evicted image answers 0, not -1: it is absent rather than failed, and can be decoded
    // again.
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack, 2, 0, &px), 0);
    // Images 1, 3 and 4 at 64 bytes each; the 1000 preloaded bytes are not in the sum.
    EXPECT_EQ(pack->decode.used, 192u);
    hd_texture_pack_set_decode_budget(pack, 64);  // keeps only the most recent: 4
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack, 1, 0, &px), 0);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack, 3, 0, &px), 0);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack, 4, 0, &px), 1);
    hd_texture_pixels_release(&px);
    EXPECT_EQ(pack->decode.used, 64u);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack, 8, 0, &px), 1);  // the preloaded one stays
    hd_texture_pixels_release(&px);
    const texture_images::Bytes want = texture_images::pattern(4, 4);
    EXPECT_EQ(std::memcmp(held.pixels, want.data(), want.size()), 0);  // evicted while held
    hd_texture_pixels_release(&held);
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 2, 0), 0);  // queued again
    // Exactly 64 bytes against a budget of 64 still fits.
    EXPECT_EQ(settle(2), 1);
}
