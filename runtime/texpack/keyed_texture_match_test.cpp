/*
 * Exercises how a keyed texture pack picks replacement images for a draw, using the fixture's VRAM
 * and pack. A test usually puts texels in VRAM with fill or upload, adds entries whose keys carry
 * the hash of those texels, then sends a draw query through parts and checks the result code, the
 * count and the order of the answers. Results are 1 for a match, 0 for none, 2 for ambiguous and
 * -1 for a refused call or an exceeded limit. The pack keeps a match cache and a page hash cache
 * between queries, so several tests change its uploads or the query box to tell a cached answer
 * from a new search.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/texpack/test/keyed_pack_test_util.h"

namespace {

// The palette range defaults to the mode's full palette, 0 to 15 for P4 and 0 to 255 for P8. C16
// keeps a zero range because valid_key refuses a C16 key with a palette field set.
KeyedTextureKey match_key(u8 kind, u8 mode, u64 hash, u16 sw, u16 sh, u16 ox, u16 oy, u16 w, u16 h) {
    KeyedTextureKey k{};
    k.kind = kind;
    k.mode = mode;
    k.hash = hash;
    k.source_width = sw;
    k.source_height = sh;
    k.offset_x = ox;
    k.offset_y = oy;
    k.width = w;
    k.height = h;
    if (mode != k_keyed_mode_c16) k.palette_max = mode == k_keyed_mode_p4 ? 15 : 255;
    return k;
}

// A texpage key over its whole page height; the page is 256 texels wide in every mode.
KeyedTextureKey match_page_key(u8 mode, u64 hash, u16 ox, u16 oy, u16 w, u16 h) {
    // Source width counts 16-bit words: 256 texels are 64 words at four per word, 128 at two and
    // 256 at one. The tests hash just the covered region for these keys, while an upload key takes
    // the hash of the whole upload.
    return match_key(k_keyed_kind_texpage, mode, hash, mode == 0 ? 64 : mode == 1 ? 128 : 256, 256, ox, oy, w, h);
}

class KeyedMatch : public keyed_pack_test::PackFixture {
protected:
    // Adds the entry and answers its id, or 0 when its name was taken.
    u64 add(const KeyedTextureKey& key) {
        // An id is the entry's index plus one, which leaves 0 free to mean that nothing was added.
        const size_t before = pack->entries.size();
        keyed_texture::add_entry(*pack, key, (dir / ("e" + std::to_string(before) + ".png")).string());
        return pack->entries.size() > before ? pack->entries.size() : 0;
    }
    int parts(const HdTextureDrawQuery& q, std::vector<KeyedTextureMatch>& out, i32 semi = 0, u64 capacity = 64) {
        out.assign(capacity, KeyedTextureMatch{});
        // 99 is a sentinel: a call that returned without writing the count would leave 99 elements
        // in out, and the empty() checks after failed calls would notice.
        u64 count = 99;
        const int r = keyed_texture_pack_match_parts(pack, &q, semi, out.data(), capacity, &count);
        out.resize(count);
        return r;
    }
    // VRAM rows are 1024 words apart, so a CLUT at (32, 400) starts at word 400 * 1024 + 32 =
    // 409632.
    u64 clut_hash(u32 x, u32 y, u32 n) const { return keyed_texture_hash_words_le(vram.data() + y * 1024 + x, n); }
};

TEST_F(KeyedMatch, ArgumentsAndQueriesThatCannotMatch) {
    const HdTextureDrawQuery q = query(640, 0, 2, 0, 63, 0, 63);
    KeyedTextureMatch one{};
    u64 count = 7;
    EXPECT_EQ(keyed_texture_pack_match_parts(pack, &q, 0, &one, 1, nullptr), -1);
    // A null buffer is refused when the capacity claims room for a match, but accepted with
    // capacity 0 further down. The refusal must also overwrite the stale 7 in count.
    EXPECT_EQ(keyed_texture_pack_match_parts(pack, &q, 0, nullptr, 1, &count), -1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(keyed_texture_pack_match_parts(nullptr, &q, 0, &one, 1, &count), -1);
    EXPECT_EQ(keyed_texture_pack_match_parts(pack, nullptr, 0, &one, 1, &count), -1);
    // The first u, 9, lies past the last u, 8. Such an empty box is a plain "no match", not an
    // argument error.
    const HdTextureDrawQuery backwards = query(640, 0, 2, 9, 8, 0, 63);
    EXPECT_EQ(keyed_texture_pack_match_parts(pack, &backwards, 0, &one, 1, &count), 0);
    EXPECT_EQ(keyed_texture_pack_match_parts(pack, &q, 0, nullptr, 0, &count), 0);
    EXPECT_EQ(keyed_texture_pack_match_draw(pack, &q, 0, nullptr), -1);
    // A stale id must be cleared even when the pack is null, so a caller that ignores the result
    // does not use it.
    one.entry = 5;
    EXPECT_EQ(keyed_texture_pack_match_draw(nullptr, &q, 0, &one), -1);
    EXPECT_EQ(one.entry, 0u);
}

TEST_F(KeyedMatch, AnUploadMatchesByItsSnapshotHashAndIsRemembered) {
    ASSERT_EQ(upload(640, 0, 64, 64), 1);
    const u64 hash = pack->uploads[0].source->hash;
    const u64 entry = add(match_key(0, k_keyed_mode_c16, hash, 64, 64, 0, 0, 64, 64));
    add(match_key(0, k_keyed_mode_c16, hash, 64, 32, 0, 0, 64, 32));  // another source size
    const HdTextureDrawQuery q = query(640, 0, 2, 8, 40, 4, 20);
    std::vector<KeyedTextureMatch> out;
    ASSERT_EQ(parts(q, out), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].entry, entry);
    EXPECT_STREQ(out[0].path, pack->entries[entry - 1].path.c_str());
    EXPECT_EQ(out[0].origin_u, 0);
    EXPECT_EQ(out[0].origin_v, 0);
    // The box bounds are inclusive: u 8 to 40 is 33 texels wide and v 4 to 20 is 17 high.
    EXPECT_EQ(out[0].clip_u, 8);
    EXPECT_EQ(out[0].clip_v, 4);
    EXPECT_EQ(out[0].clip_width, 33);
    EXPECT_EQ(out[0].clip_height, 17);
    EXPECT_TRUE(pack->uploads[0].source->used);

    // Behind the tracking's back: the same draw is still answered from the match cache, the
    // semi-transparent one is searched again.
    pack->uploads.clear();
    ASSERT_EQ(parts(q, out), 1);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(parts(q, out, 1), 0);
    // The miss is cached as well as the hit, and the semi-transparency argument separates the two.
    EXPECT_EQ(pack->match_cache.size(), 2u);
}

TEST_F(KeyedMatch, ACachedAnswerLargerThanTheBufferIsRetriedFromTheCache) {
    ASSERT_EQ(upload(0, 0, 64, 64), 1);
    const u64 hash = pack->uploads[0].source->hash;
    for (u16 i = 0; i < 5; ++i) ASSERT_NE(add(match_key(0, k_keyed_mode_c16, hash, 64, 64, i * 8, 0, 8, 8)), 0u);
    const HdTextureDrawQuery q = query(0, 0, 2, 0, 63, 0, 63);
    std::vector<KeyedTextureMatch> out;
    // Five parts do not fit four slots. The call fails with a zero count rather than a partial
    // list, yet the answer stays in the match cache for the retry.
    EXPECT_EQ(parts(q, out, 0, 4), -1);
    EXPECT_TRUE(out.empty());
    pack->uploads.clear();  // answered from the cache, not searched again
    EXPECT_EQ(parts(q, out, 0, 64), 1);
    EXPECT_EQ(out.size(), 5u);
    EXPECT_EQ(pack->match_cache.size(), 1u);
}

TEST_F(KeyedMatch, PalettesAreHashedFromTheClutsFirstWord) {
    fill(0, 0, 128, 256, 4);  // an 8-bit page at x 0
    fill(32, 400, 256, 1, 5);  // its CLUT
    const u64 page = live_hash(0, 0, 8, 16);
    KeyedTextureKey reduced = match_page_key(k_keyed_mode_p8, page, 0, 0, 16, 16);
    // The range sets how many words are hashed, 5 - 2 + 1 = 4, but not where hashing starts.
    reduced.palette_min = 2;
    reduced.palette_max = 5;
    reduced.palette_hash = clut_hash(32, 400, 4);  // entries 0 to 3, not 2 to 5
    const u64 entry = add(reduced);
    std::vector<KeyedTextureMatch> out;
    ASSERT_EQ(parts(query(0, 0, 1, 0, 15, 0, 15, 32, 400), out), 1);
    EXPECT_EQ(out[0].entry, entry);
    EXPECT_EQ(out[0].key.kind, k_keyed_kind_texpage);
    EXPECT_EQ(pack->hash_cache.size(), 1u);

    // Texel offset 16 is word 8 in P8, hence the live_hash at x 8. The palette hash starts at word
    // 34, where entries 2 to 5 lie, and must not match. The query starts at u 16, outside the
    // first entry's region, so that entry cannot answer instead.
    KeyedTextureKey shifted = reduced;
    shifted.offset_x = 16;
    shifted.hash = live_hash(8, 0, 8, 16);
    shifted.palette_hash = clut_hash(34, 400, 4);
    add(shifted);
    EXPECT_EQ(parts(query(0, 0, 1, 16, 31, 0, 15, 32, 400), out), 0);

    // A 4-bit entry over the whole palette: a CLUT off the 16-word grid never matches.
    fill(512, 0, 64, 256, 6);
    fill(0, 500, 32, 1, 7);
    // Each key carries the right hash for its own CLUT position, so the miss at x 8 comes from the
    // alignment and not from the contents.
    for (const u16 clut_x : {u16{16}, u16{8}}) {
        KeyedTextureKey p4 = match_page_key(k_keyed_mode_p4, live_hash(512, 0, 4, 16), 0, 0, 16, 16);
        p4.palette_hash = clut_hash(clut_x, 500, 16);
        add(p4);
        EXPECT_EQ(parts(query(512, 0, 0, 0, 15, 0, 15, clut_x, 500), out), clut_x == 16 ? 1 : 0) << clut_x;
    }

    // A 15-bit draw never matches a key with a palette hash.
    ASSERT_EQ(upload(768, 256, 16, 16), 1);
    KeyedTextureKey c16 = match_key(0, k_keyed_mode_c16, pack->uploads.back().source->hash, 16, 16, 0, 0, 16, 16);
    c16.palette_hash = 1;
    pack->entries.push_back(keyed_texture::Entry{c16, "c16.png", false});  // no valid name has one
    // The index holds zero-based positions, not ids. Without this line the lookup would miss the
    // entry and the test would pass without reaching the palette check.
    pack->upload_index[2][c16.hash].push_back(pack->entries.size() - 1);
    EXPECT_EQ(parts(query(768, 256, 2, 0, 15, 0, 15), out), 0);
}

TEST_F(KeyedMatch, TheCandidateBudgetAndThePartLimit) {
    ASSERT_EQ(upload(0, 0, 64, 64), 1);
    const u64 hash = pack->uploads[0].source->hash;
    // The offsets keep all 257 regions distinct, and the last one, at (0, 16), still fits the
    // 64x64 source.
    for (u16 i = 0; i < 257; ++i) ASSERT_NE(add(match_key(0, k_keyed_mode_c16, hash, 64, 64, i % 16, i / 16, 32, 32)), 0u);
    std::vector<KeyedTextureMatch> out;
    const HdTextureDrawQuery q = query(0, 0, 2, 0, 63, 0, 63);
    EXPECT_EQ(parts(q, out), -1);
    EXPECT_EQ(pack->notes, "page candidate geometry/hash budget exceeded");
    EXPECT_EQ(pack->note_count, 1u);
    EXPECT_TRUE(pack->budget_noted);
    // A search stopped by the budget leaves nothing in the match cache, unlike the part overflow
    // below, which does.
    EXPECT_TRUE(pack->match_cache.empty());
    EXPECT_EQ(parts(q, out, 1), -1);  // noted once for the pack's life
    EXPECT_EQ(pack->note_count, 1u);

    // 65 distinct parts are too many for one draw.
    ASSERT_EQ(upload(512, 0, 64, 64, 2), 1);
    // This hash has to differ from the first one, or the 257 earlier entries would be candidates
    // too and the budget would fail first.
    const u64 other = pack->uploads.back().source->hash;
    for (u16 i = 0; i < 65; ++i) ASSERT_NE(add(match_key(0, k_keyed_mode_c16, other, 64, 64, i % 16, i / 16, 8, 8)), 0u);
    EXPECT_EQ(parts(query(512, 0, 2, 0, 63, 0, 63), out), -1);
    EXPECT_EQ(pack->note_count, 1u);
    EXPECT_EQ(pack->match_cache.size(), 1u);
}

TEST_F(KeyedMatch, PartsAreRankedTexpageFirstThenLargerFirst) {
    ASSERT_EQ(upload(768, 0, 256, 256), 1);
    const u64 hash = pack->uploads[0].source->hash;
    // Added smallest upload region first, so the expected order cannot come from insertion order.
    // The 16x16 page entry is the smallest of the three and still ranks first.
    const u64 small = add(match_key(0, k_keyed_mode_c16, hash, 256, 256, 0, 0, 128, 128));
    const u64 whole = add(match_key(0, k_keyed_mode_c16, hash, 256, 256, 0, 0, 256, 256));
    const u64 page = add(match_page_key(k_keyed_mode_c16, live_hash(768, 0, 16, 16), 0, 0, 16, 16));
    std::vector<KeyedTextureMatch> out;
    ASSERT_EQ(parts(query(768, 0, 2, 0, 255, 0, 255), out), 1);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].entry, page);
    EXPECT_EQ(out[1].entry, whole);
    EXPECT_EQ(out[2].entry, small);

    // Two parts cover the whole box of a draw inside the small one: ambiguous for a single part.
    KeyedTextureMatch m{};
    const HdTextureDrawQuery inside_small = query(768, 0, 2, 100, 120, 100, 120);
    EXPECT_EQ(keyed_texture_pack_match_draw(pack, &inside_small, 0, &m), 2);
    // u 200 lies past the small region's last texel, 127, so just the whole-upload entry covers
    // this box.
    const HdTextureDrawQuery right_of_small = query(768, 0, 2, 200, 220, 0, 10);
    EXPECT_EQ(keyed_texture_pack_match(pack, &right_of_small, &m), 1);
    EXPECT_EQ(m.entry, whole);

    // One ambiguous entry among the parts turns the whole answer into 2 with no parts. The box is
    // a new one, since a repeated draw could be answered from the match cache filled before the
    // flag was set.
    pack->entries[small - 1].ambiguous = true;
    EXPECT_EQ(parts(query(768, 0, 2, 0, 100, 0, 100), out), 2);
    EXPECT_TRUE(out.empty());
}

TEST_F(KeyedMatch, TheVariantDrawnLikeTheDrawWins) {
    ASSERT_EQ(upload(0, 0, 32, 32), 1);
    const u64 hash = pack->uploads[0].source->hash;
    KeyedTextureKey key = match_key(0, k_keyed_mode_c16, hash, 32, 32, 0, 0, 32, 32);
    const u64 opaque = add(key);
    key.semitransparent = 1;
    const u64 blended = add(key);
    std::vector<KeyedTextureMatch> out;
    ASSERT_EQ(parts(query(0, 0, 2, 0, 31, 0, 31), out, 0), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].entry, opaque);
    // 5 selects the blended variant just as 1 would: the argument is not limited to 0 and 1.
    ASSERT_EQ(parts(query(0, 0, 2, 0, 31, 0, 31), out, 5), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].entry, blended);
}

TEST_F(KeyedMatch, PageHashesAreRememberedWithinTheCapacity) {
    fill(0, 0, 256, 256, 3);
    for (u16 i = 0; i < 6; ++i) add(match_page_key(k_keyed_mode_c16, live_hash(i * 16, 0, 16, 16), i * 16, 0, 16, 16));
    // Six regions need six hashes. The cache stops at four, but the parts beyond it must still be
    // found.
    pack->hash_cache_capacity = 4;
    std::vector<KeyedTextureMatch> out;
    ASSERT_EQ(parts(query(0, 0, 2, 0, 95, 0, 15), out), 1);
    EXPECT_EQ(out.size(), 6u);
    EXPECT_EQ(pack->hash_cache.size(), 4u);
    pack->hash_cache.clear();
    pack->hash_cache_capacity = 0;
    // The box ends at v 14 instead of 15 so that the match cache cannot answer; otherwise an empty
    // hash cache would prove nothing.
    ASSERT_EQ(parts(query(0, 0, 2, 0, 95, 0, 14), out), 1);
    EXPECT_TRUE(pack->hash_cache.empty());
}

}  // namespace
