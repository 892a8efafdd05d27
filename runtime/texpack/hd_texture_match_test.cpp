#include <gtest/gtest.h>

#include "runtime/texpack/test/hd_pack_test_util.h"

namespace {

using hd_pack_test::hex_key;

struct HdMatch : hd_pack_test::HdPackFixture {
    HdTextureDrawQuery query(u16 px, u16 py, u8 depth, u8 u0, u8 u1, u8 v0, u8 v1, u16 cx = 0, u16 cy = 480) const {
        return HdTextureDrawQuery{px, py, depth, u0, u1, v0, v1, cx, cy, vram.data(), vram.size()};
    }
    int match(const HdTextureDrawQuery& q, HdTextureMatch* out = nullptr) {
        return hd_texture_pack_match(pack, &q, out);
    }
    // A palette of 256 words at (0, 480); its hash for 4-bit and 8-bit draws.
    u32 palette4 = 0, palette8 = 0;
    void SetUpPalette() {
        for (u32 i = 0; i < 256; ++i) at(i, 480) = static_cast<u16>(0x8000 | i * 3);
        palette4 = hd_texture_hash_clut(vram.data(), vram.size(), 0, 480, 0);
        palette8 = hd_texture_hash_clut(vram.data(), vram.size(), 0, 480, 1);
    }
};

}  // namespace

TEST_F(HdMatch, TheDrawTable) {
    SetUpPalette();
    const u32 page = crc_for(16, 32, 1);   // at (640, 256): one 4-bit draw's 64 x 32 texels
    const u32 strip = crc_for(64, 8, 2);   // at (0, 0): a whole 4-bit page width
    const u32 eight = crc_for(32, 16, 3);  // at (128, 64)
    const u32 direct = crc_for(16, 16, 4); // at (256, 0)
    open_with({hex_key(page, palette4), hex_key(strip, palette4), hex_key(eight, 0xFFFFFFFF),
               hex_key(direct, 0), hex_key(direct, 0xFFFFFFFF)});
    upload(640, 256, 16, 32, 1);
    upload(0, 0, 64, 8, 2);
    upload(128, 64, 32, 16, 3);
    upload(256, 0, 16, 16, 4);

    HdTextureMatch m{};
    // A 4-bit page rectangle: exactly the upload.
    ASSERT_EQ(match(query(640, 256, 0, 0, 63, 0, 31), &m), 1);
    EXPECT_EQ(m.texture_hash, page);
    EXPECT_EQ(m.palette_hash, palette4);
    EXPECT_EQ(m.width, 16);
    EXPECT_EQ(m.height, 32);
    EXPECT_EQ(m.serial, 1u);
    EXPECT_EQ(m.sample_x, 0);
    EXPECT_EQ(std::string(m.path), (dir / "pack" / hex_key(page, palette4)).string());
    EXPECT_EQ(match(query(640, 256, 0, 0, 67, 0, 31)), 0);   // one word past it
    EXPECT_EQ(match(query(640, 256, 0, 0, 63, 0, 31, 16)), 0);  // another palette
    // A wrapped u: words 50..63 and 0..2 of the page; the first texel lies in word 50.
    ASSERT_EQ(match(query(0, 0, 0, 200, 10, 2, 5), &m), 1);
    EXPECT_EQ(m.texture_hash, strip);
    EXPECT_EQ(m.sample_x, 50);
    EXPECT_EQ(m.sample_y, 2);
    // An 8-bit draw without a file for its palette takes the upload's "index" file.
    ASSERT_EQ(match(query(128, 64, 1, 8, 15, 3, 9), &m), 1);
    EXPECT_EQ(m.texture_hash, eight);
    EXPECT_EQ(m.palette_hash, 0xFFFFFFFFu);
    EXPECT_EQ(m.sample_x, 4);
    EXPECT_EQ(m.sample_y, 3);
    // A 15-bit draw takes only palette 0, never an "index" file.
    ASSERT_EQ(match(query(256, 0, 2, 0, 15, 0, 15), &m), 1);
    EXPECT_EQ(m.palette_hash, 0u);
    EXPECT_EQ(match(query(128, 64, 2, 0, 15, 0, 15)), 0);
    // Depth 3 and a short VRAM image are unusable.
    m.serial = 9;
    EXPECT_EQ(hd_texture_pack_match_draw(pack, 3 << 7, 0, 480, 0, 15, 0, 15, vram.data(), vram.size(), &m), -1);
    EXPECT_EQ(m.serial, 0u);
    const HdTextureDrawQuery short_vram{256, 0, 2, 0, 15, 0, 15, 0, 0, vram.data(), vram.size() - 1};
    EXPECT_EQ(hd_texture_pack_match(pack, &short_vram, nullptr), -1);
    EXPECT_EQ(hd_texture_pack_match(pack, nullptr, nullptr), -1);
    EXPECT_EQ(match(query(0, 0, 3, 0, 1, 0, 1)), -1);
    // The GPU's attribute bits: page 10 (640) in the lower half, 4-bit.
    ASSERT_EQ(hd_texture_pack_match_draw(pack, 10 | 1 << 4, 0, 480, 0, 63, 0, 31, vram.data(), vram.size(), &m), 1);
    EXPECT_EQ(m.texture_hash, page);
    EXPECT_EQ(hd_texture_pack_match_draw(pack, 4 | 2 << 7, 0, 480, 0, 15, 0, 15, vram.data(), vram.size(), &m), 1);
    EXPECT_EQ(m.texture_hash, direct);
}

TEST_F(HdMatch, APartlyOverwrittenUploadMatchesOnlyWhereItIsIntact) {
    const u32 crc = crc_for(64, 64, 1);
    open_with({hex_key(crc, 0)});
    upload(0, 0, 64, 64, 1);
    hd_texture_pack_invalidate(pack, 16, 16, 16, 16);
    HdTextureMatch m{};
    ASSERT_EQ(match(query(0, 0, 2, 32, 63, 16, 31), &m), 1);  // right of the hole
    EXPECT_EQ(m.sample_x, 32);
    EXPECT_EQ(m.sample_y, 16);
    EXPECT_EQ(match(query(0, 0, 2, 0, 63, 0, 15)), 1);        // above it
    EXPECT_EQ(match(query(0, 0, 2, 31, 40, 20, 20)), 0);      // touches its last column
    EXPECT_EQ(match(query(0, 0, 2, 0, 63, 0, 63)), 0);
}

TEST_F(HdMatch, AWrappedUploadMatchesAcrossTheEdge) {
    const u32 crc = crc_for(48, 20, 1);
    open_with({hex_key(crc, 0)});
    upload(1000, 500, 48, 20, 1);
    HdTextureMatch m{};
    // Words 1000..1023 of lines 506..511: the first fragment alone.
    ASSERT_EQ(match(query(960, 256, 2, 40, 63, 250, 255), &m), 1);  // lines 506..511
    EXPECT_EQ(m.sample_x, 0);
    EXPECT_EQ(m.sample_y, 6);
    // Words 1008..1039 of lines 500..511 run past the right edge into the second fragment.
    ASSERT_EQ(match(query(1008, 256, 2, 0, 31, 244, 255), &m), 1);
    EXPECT_EQ(m.sample_x, 8);
    EXPECT_EQ(m.sample_y, 0);
}

TEST_F(HdMatch, TwoCandidatesOrAnAmbiguousKeyGiveTwo) {
    open_with({"12345678-0.png"});
    const auto record = [](u32 crc) {
        std::vector<u8> b = {'H', 'D', 'T', '1', 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
        for (u64 serial : {3u, 4u}) {
            for (int i = 0; i < 8; ++i) b.push_back(static_cast<u8>(serial >> (8 * i)));
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(crc >> (8 * i)));
            for (const u16 v : {16, 16, 1, 0}) b.insert(b.end(), {static_cast<u8>(v), static_cast<u8>(v >> 8)});
            for (const u16 v : {0, 0, 16, 16, 0, 0}) b.insert(b.end(), {static_cast<u8>(v), static_cast<u8>(v >> 8)});
        }
        return b;
    };
    std::vector<u8> two = record(0x12345678);
    ASSERT_EQ(hd_texture_pack_tracking_state_load(pack, two.data(), two.size()), 1);
    HdTextureMatch m{};
    EXPECT_EQ(match(query(0, 0, 2, 0, 15, 0, 15), &m), 2);
    EXPECT_EQ(m.path, nullptr);
    hd_texture_pack_invalidate(pack, 0, 0, 16, 16);
    const u32 crc = upload(0, 0, 16, 16, 5);
    pack->entries[hd_texture::key_of(crc, 0)] = {crc, 0, "x", "", true};  // as two files of one key make it
    EXPECT_EQ(match(query(0, 0, 2, 0, 15, 0, 15)), 2);
}
