/*
 * Runs the preload on small PNG files and checks its return value, its counts and the decode
 * records it leaves. The fixture adds entries straight to the pack, so no folder is scanned. Pixel
 * sizes are picked to make the caps easy to follow: an 8 x 8 image takes 256 bytes decoded.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "runtime/texpack/test/keyed_pack_test_util.h"
#include "runtime/texpack/test/texture_images_test_util.h"
#include "runtime/texpack/texture_preload.h"

namespace {

class KeyedPreload : public keyed_pack_test::PackFixture {
protected:
    // An entry over an image file of w x h pixels; its id.
    u64 add_image(int w, int h, const std::string& name) {
        const std::filesystem::path path = dir / (name + ".png");
        const texture_images::Bytes png = texture_images::png(w, h, texture_images::pattern(w, h));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        KeyedTextureKey key{};
        key.kind = k_keyed_kind_texupload;
        key.mode = k_keyed_mode_c16;
        // The entry count serves as the hash, so each image gets a name of its own and none turns
        // ambiguous.
        key.hash = pack->entries.size() + 1;
        key.source_width = key.width = 16;
        key.source_height = key.height = 16;
        keyed_texture::add_entry(*pack, key, path.string());
        // Ids start at 1, so the size after adding is the new entry's id.
        return pack->entries.size();
    }
    int preload(u64 cap, TexturePreloadStats& s) { return keyed_texture_pack_preload(pack, cap, 2, &s); }
};

// The result is 1 when everything is loaded, 0 when something was left out and -1 when the preload
// could not run. The calls build on each other, as images loaded by one stay resident for the
// next.
TEST_F(KeyedPreload, CountsAndCaps) {
    TexturePreloadStats s{};
    EXPECT_EQ(keyed_texture_pack_preload(nullptr, 1 << 20, 1, &s), -1);
    EXPECT_EQ(preload(1 << 20, s), 1) << "nothing to preload is complete";
    EXPECT_EQ(s.images, 0u);
    add_image(8, 8, "a");
    add_image(8, 8, "b");
    EXPECT_EQ(preload(0, s), 0) << "a cap of 0";
    EXPECT_EQ(s.images, 2u);
    EXPECT_EQ(s.over_cap, 2u);
    EXPECT_EQ(s.failed, 0u);
    // 256 bytes fit exactly one of the two images; which one depends on the threads.
    EXPECT_EQ(preload(256, s), 0) << "room for one";
    EXPECT_EQ(s.loaded, 1u);
    EXPECT_EQ(s.over_cap, 1u);
    EXPECT_EQ(s.bytes, 256u);
    EXPECT_EQ(preload(1 << 20, s), 1) << "the second decodes only the rest";
    EXPECT_EQ(s.loaded, 2u);
    EXPECT_EQ(s.bytes, 512u);
    // 512 bytes are already resident, so a cap of 300 is refused and nothing is unloaded.
    EXPECT_EQ(preload(300, s), -1) << "a cap below what is resident";
    EXPECT_EQ(s.over_cap, 0u);
    EXPECT_EQ(s.loaded, 2u);
    // Preloaded images are served as decoded ones.
    KeyedTexturePixels px{};
    EXPECT_EQ(keyed_texture_pack_acquire_decoded(pack, 1, &px), 1);
    EXPECT_EQ(px.width, 8u);
    keyed_texture_pixels_release(&px);
}

TEST_F(KeyedPreload, FailuresAndOnDemandRecords) {
    // The budget is 1024 bytes, while the 32 x 32 image needs 4096 and so fails at the probe.
    keyed_texture_pack_set_decode_budget(pack, 16 * 16 * 4);
    const u64 big = add_image(32, 32, "big");  // beyond the decode budget: failed, not over the cap
    const u64 queued = add_image(8, 8, "queued");
    const u64 ready = add_image(8, 8, "ready");
    {
        std::lock_guard<std::mutex> lock(pack->worker.mutex);
        // Placed in the map without joining the decode queue, so it stays queued for the whole
        // test.
        pack->worker.decodes[queued] = keyed_texture::Decode{keyed_texture::k_decode_queued, "x", nullptr, 0, false};
        auto image = std::make_shared<keyed_texture::Image>();
        image->pixels.assign(256, 0);
        image->width = image->height = 8;
        pack->worker.decodes[ready] = keyed_texture::Decode{keyed_texture::k_decode_ready, "y", image, 1, false};
        // Matches the 256 bytes of the hand-made ready image, so replacing it must bring the count
        // back to 0.
        pack->worker.decoded_bytes = 256;
    }
    TexturePreloadStats s{};
    EXPECT_EQ(preload(1 << 20, s), 0);
    EXPECT_EQ(s.images, 3u);
    EXPECT_EQ(s.loaded, 1u) << "the ready on-demand record is replaced";
    EXPECT_EQ(s.failed, 2u) << "the oversized image and the one queued on demand";
    EXPECT_EQ(s.over_cap, 0u);
    std::lock_guard<std::mutex> lock(pack->worker.mutex);
    EXPECT_TRUE(pack->worker.decodes[ready].preloaded);
    EXPECT_FALSE(pack->worker.decodes[queued].preloaded);
    EXPECT_EQ(pack->worker.decoded_bytes, 0u) << "preloaded pixels are not on-demand bytes";
    // A failed preload leaves no record behind, so a later on-demand request is not answered by a
    // stale failure.
    EXPECT_EQ(pack->worker.decodes.count(big), 0u);
}

// The ambiguous entry is left out of the image count as well, so the preload has nothing to do and
// reports completion.
TEST_F(KeyedPreload, AmbiguousEntriesAreNotConsidered) {
    add_image(8, 8, "a");
    pack->entries[0].ambiguous = true;
    TexturePreloadStats s{};
    EXPECT_EQ(preload(1 << 20, s), 1);
    EXPECT_EQ(s.images, 0u);
}

}  // namespace
