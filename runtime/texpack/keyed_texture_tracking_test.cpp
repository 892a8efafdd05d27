/*
 * Checks upload tracking from hashing through snapshots, coalescing, eviction, cutting and copies
 * to the hand-over between packs. The tests write words into a VRAM image, tell the pack about
 * them, and then inspect its lists, byte counts and revision directly. Expected hashes come either
 * from one-shot XXH3 over explicitly built bytes or from the live image. State that drawing would
 * produce, such as usage records and remembered lookups, is put in by hand. The last test replaces
 * the plain image with the VRAM of the GPU core, driven through GP0 commands.
 */
#include <gtest/gtest.h>
#include <xxhash.h>

#include <vector>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_record_backend.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/texpack/test/keyed_pack_test_util.h"

namespace {

using keyed_texture::Rect;
using keyed_pack_test::PackFixture;

// Reference value that shares no code with the pack: the bytes are laid out low byte first and
// hashed in one call.
u64 tracking_xxh3_le(const std::vector<u16>& words) {
    std::vector<u8> bytes;
    for (const u16 w : words) {
        bytes.push_back(static_cast<u8>(w));
        bytes.push_back(static_cast<u8>(w >> 8));
    }
    return XXH3_64bits(bytes.data(), bytes.size());
}

using KeyedTracking = PackFixture;

TEST_F(KeyedTracking, HashesAreXxh3OfTheWordsLowByteFirst) {
    const u16 one = 0x1234;
    const u8 two[2] = {0x34, 0x12};
    EXPECT_EQ(keyed_texture_hash_words_le(&one, 1), XXH3_64bits(two, 2));
    // A null pointer is fine for zero words and gives the hash of an empty input; with a count of
    // 1 it gives 0.
    EXPECT_EQ(keyed_texture_hash_words_le(nullptr, 0), XXH3_64bits(nullptr, 0));
    EXPECT_EQ(keyed_texture_hash_words_le(nullptr, 1), 0u);
    // One word more than the 1024 x 512 words of VRAM.
    EXPECT_EQ(keyed_texture_hash_words_le(vram.data(), 524289), 0u);

    // Longer than one staging row: fed in pieces, still the one-shot value.
    std::vector<u16> run(3000);
    // The multiplier spreads the values over both bytes, so that swapped bytes or misordered
    // pieces would change the hash.
    for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<u16>(i * 40503u + 7);
    EXPECT_EQ(keyed_texture_hash_words_le(run.data(), run.size()), tracking_xxh3_le(run));

    // The rectangle ends exactly at column 1024. Below, a width of 25 would end at 1025 and a
    // start row of 508 with height 5 at 513, so both give 0.
    fill(1000, 3, 24, 5, 9);
    std::vector<u16> rows;
    for (u32 y = 3; y < 8; ++y)
        for (u32 x = 1000; x < 1024; ++x) rows.push_back(at(x, y));
    EXPECT_EQ(live_hash(1000, 3, 24, 5), tracking_xxh3_le(rows));
    EXPECT_EQ(live_hash(1000, 3, 25, 5), 0u);
    EXPECT_EQ(live_hash(0, 508, 4, 5), 0u);
    EXPECT_EQ(live_hash(0, 0, 0, 5), 0u);
    EXPECT_EQ(keyed_texture_hash_rect(nullptr, vram.size(), 0, 0, 1, 1), 0u);
    EXPECT_EQ(keyed_texture_hash_rect(vram.data(), vram.size() - 1, 0, 0, 1, 1), 0u);
}

TEST_F(KeyedTracking, AnUploadKeepsASnapshotOfItsWords) {
    at(7, 9) = 0xBEEF;
    ASSERT_EQ(keyed_texture_pack_track_upload(pack, 7, 9, 1, 1, vram.data(), vram.size()), 1);
    ASSERT_EQ(pack->uploads.size(), 1u);
    const keyed_texture::Source& s = *pack->uploads[0].source;
    const u8 bytes[2] = {0xEF, 0xBE};
    EXPECT_EQ(s.hash, XXH3_64bits(bytes, 2));
    EXPECT_EQ(s.rect, (Rect{7, 9, 1, 1}));
    EXPECT_EQ(s.owner, pack);
    EXPECT_EQ(pack->snapshot_bytes, 2u);
    at(7, 9) = 0;  // later VRAM changes leave the snapshot alone
    EXPECT_EQ(s.words[0], 0xBEEF);

    // Each call breaks one condition: the right edge (1000 + 25 = 1025), the image pointer, the
    // image size, the pack.
    EXPECT_EQ(keyed_texture_pack_track_upload(pack, 1000, 0, 25, 1, vram.data(), vram.size()), 0);
    EXPECT_EQ(keyed_texture_pack_track_upload(pack, 0, 0, 1, 1, nullptr, vram.size()), 0);
    EXPECT_EQ(keyed_texture_pack_track_upload(pack, 0, 0, 1, 1, vram.data(), 1000), 0);
    EXPECT_EQ(keyed_texture_pack_track_upload(nullptr, 0, 0, 1, 1, vram.data(), vram.size()), 0);
}

// Each row uploads two neighbouring rectangles and tells by the number of Sources whether they
// merged: 1 means that the first strip was retired in favour of the union, 2 that both stayed.
TEST_F(KeyedTracking, AdjacentUploadsCoalesceWithinTheLimits) {
    struct Case {
        const char* what;
        u16 width_limit, height_limit;
        Rect first, second;
        bool use_first, cut_first;
        size_t sources;
        Rect merged;
    };
    // The limits are compared with the second strip alone: height 8 passes a limit of 16 and fails
    // one of 7. In the "cut first" row both limits are generous, so the split count is what
    // prevents the merge.
    const Case cases[] = {
        {"vertical", 0, 16, {0, 0, 64, 8}, {0, 8, 64, 8}, false, false, 1, {0, 0, 64, 16}},
        {"vertical after a draw", 0, 16, {0, 0, 64, 8}, {0, 8, 64, 8}, true, false, 2, {}},
        {"vertical past the limit", 0, 7, {0, 0, 64, 8}, {0, 8, 64, 8}, false, false, 2, {}},
        {"horizontal", 8, 0, {0, 0, 8, 4}, {8, 0, 8, 4}, false, false, 1, {0, 0, 16, 4}},
        {"horizontal past the limit", 7, 64, {0, 0, 8, 4}, {8, 0, 8, 4}, false, false, 2, {}},
        {"different height", 8, 0, {0, 0, 8, 4}, {8, 0, 8, 3}, false, false, 2, {}},
        {"cut first", 64, 64, {0, 0, 64, 8}, {0, 8, 64, 8}, false, true, 2, {}},
        {"defaults", 0, 0, {0, 0, 64, 8}, {0, 8, 64, 8}, false, false, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the last upload of the previous row could merge with or be cut by the
        // first one here.
        keyed_texture_pack_reset_tracking(pack);
        pack->config.max_vram_write_coalesce_width = c.width_limit;
        pack->config.max_vram_write_coalesce_height = c.height_limit;
        // With a split limit of 0, the corner write below would drop the first upload instead of
        // cutting it.
        pack->config.max_vram_write_splits = c.cut_first ? 1 : 0;
        ASSERT_EQ(upload(c.first.x, c.first.y, c.first.w, c.first.h, 1), 1);
        // Stands in for a draw that used the upload.
        if (c.use_first) pack->uploads[0].source->used = true;
        if (c.cut_first) {
            // Cut a corner off the first upload's Source: the last Upload now has splits 1.
            keyed_texture_pack_invalidate(pack, 0, 0, 1, 1);
            // Cutting {0, 0, 1, 1} from {0, 0, 64, 8} leaves {0, 1, 64, 7} and {1, 0, 63, 1}, both
            // with splits 1.
            ASSERT_EQ(pack->uploads.back().splits, 1u);
        }
        ASSERT_EQ(upload(c.second.x, c.second.y, c.second.w, c.second.h, 2), 1);
        EXPECT_EQ(pack->sources.size(), c.sources);
        if (c.sources == 1) {
            ASSERT_EQ(pack->uploads.size(), 1u);
            EXPECT_EQ(pack->uploads[0].rect, c.merged);
            // The two strips were filled differently, so this matches only if the merged snapshot
            // covers both as they are in VRAM.
            EXPECT_EQ(pack->uploads[0].source->hash, live_hash(c.merged.x, c.merged.y, c.merged.w, c.merged.h));
            EXPECT_EQ(pack->snapshot_bytes, u64{c.merged.w} * c.merged.h * 2);
        }
    }
}

TEST_F(KeyedTracking, SnapshotsStayWithinTheBudgetOldestFirst) {
    // A budget of 0 bytes refuses every snapshot with the message.
    pack->snapshot_budget_bytes = 0;
    // Even a single word needs 2 bytes.
    EXPECT_EQ(upload(0, 0, 1, 1), 0);
    EXPECT_EQ(pack->dump_error, "upload snapshot exceeds bounded authoring budget");
    EXPECT_TRUE(pack->sources.empty());

    // Room for two 64 x 32 snapshots: the third evicts the first, with its lookups.
    pack->dump_error.clear();
    // Each snapshot takes 64 * 32 * 2 = 4096 bytes, so two fill the budget of 8192 exactly, which
    // is still allowed.
    pack->snapshot_budget_bytes = 2 * 64 * 32 * 2;
    ASSERT_EQ(upload(0, 0, 64, 32, 1), 1);
    ASSERT_EQ(upload(64, 0, 64, 32, 2), 1);
    const keyed_texture::Source* second = pack->sources.back().get();
    // Added by hand, as no lookup runs here; the next upload has to clear it.
    pack->match_cache.emplace_back();
    ASSERT_EQ(upload(128, 0, 64, 32, 3), 1);
    EXPECT_EQ(pack->sources.size(), 2u);
    // Comparing addresses shows that the second Source itself survived and moved to the front.
    EXPECT_EQ(pack->sources.front().get(), second);
    EXPECT_EQ(pack->snapshot_bytes, pack->snapshot_budget_bytes);
    EXPECT_EQ(upload_rects(), (std::vector<Rect>{{64, 0, 64, 32}, {128, 0, 64, 32}}));
    EXPECT_TRUE(pack->match_cache.empty());
    EXPECT_TRUE(pack->dump_error.empty());
}

TEST_F(KeyedTracking, The8193rdSourceEvictsTheOldestWithItsEntries) {
    // Single words fill rows 0 to 7 of VRAM, so no upload overwrites another. They need 16384
    // bytes in all, and it is the count that reaches its limit.
    for (u32 i = 0; i < 8192; ++i) ASSERT_EQ(upload(i % 1024, i / 1024, 1, 1, i), 1) << i;
    EXPECT_EQ(pack->sources.size(), 8192u);
    // The handle keeps the Source alive after eviction, so its address can't be reused by the new
    // one and the comparison below stays meaningful.
    const keyed_texture::SourceHandle oldest = pack->sources.front();
    pack->page_sources.push_back(keyed_texture::PageSource{oldest, 2, 0, 0});
    // Row 100 is clear of all earlier uploads, so the page entry can disappear only through the
    // eviction, not through invalidation.
    ASSERT_EQ(upload(0, 100, 1, 1, 9999), 1);
    EXPECT_EQ(pack->sources.size(), 8192u);
    EXPECT_NE(pack->sources.front(), oldest);
    EXPECT_TRUE(pack->page_sources.empty());
    EXPECT_EQ(pack->uploads.size(), 8192u);
    EXPECT_EQ(pack->uploads.front().rect, (Rect{1, 0, 1, 1}));
    EXPECT_EQ(pack->snapshot_bytes, 8192u * 2);
}

TEST_F(KeyedTracking, QueryRectangleInsideItsTexturePage) {
    struct Case {
        u16 texpage_x, texpage_y;
        u8 depth, u0, u1, v0, v1;
        bool ok;
        Rect rect;
    };
    // Second row: at depth 0, u 5 to 9 gives words 5 / 4 = 1 to 9 / 4 = 2, so x is 64 + 1 = 65 and
    // the width 2, while v 10 gives row 256 + 10 = 266. The rejected rows each break one rule: a
    // page past the right edge (960 + 128 and 832 + 256 both give 1088), a misaligned page column
    // or row, an unknown depth, or a reversed range.
    const Case cases[] = {
        {64, 0, 0, 0, 255, 0, 255, true, {64, 0, 64, 256}},
        {64, 256, 0, 5, 9, 10, 10, true, {65, 266, 2, 1}},
        {896, 0, 1, 0, 255, 0, 255, true, {896, 0, 128, 256}},
        {960, 0, 1, 0, 1, 0, 1, false, {}},
        {768, 0, 2, 0, 255, 0, 0, true, {768, 0, 256, 1}},
        {832, 0, 2, 0, 1, 0, 0, false, {}},
        {32, 0, 0, 0, 1, 0, 1, false, {}},
        {0, 128, 0, 0, 1, 0, 1, false, {}},
        {0, 0, 3, 0, 1, 0, 1, false, {}},
        {0, 0, 0, 9, 8, 0, 1, false, {}},
        {0, 0, 0, 0, 1, 9, 8, false, {}},
    };
    for (const Case& c : cases) {
        const HdTextureDrawQuery q = query(c.texpage_x, c.texpage_y, c.depth, c.u0, c.u1, c.v0, c.v1);
        Rect r;
        SCOPED_TRACE(testing::Message() << c.texpage_x << "," << c.texpage_y << " depth " << int{c.depth});
        ASSERT_EQ(keyed_texture::query_rect(&q, r), c.ok);
        if (c.ok) {
            EXPECT_EQ(r, c.rect);
        }
    }
    HdTextureDrawQuery q = query(0, 0, 0, 0, 1, 0, 1);
    Rect r;
    // One word short of a full VRAM image.
    q.vram_words = 524287;
    EXPECT_FALSE(keyed_texture::query_rect(&q, r));
    EXPECT_FALSE(keyed_texture::query_rect(nullptr, r));
}

TEST_F(KeyedTracking, AResetWhoseFlushFailsKeepsTheSources) {
    ASSERT_EQ(upload(0, 0, 8, 8), 1);
    pack->page_sources.push_back(keyed_texture::PageSource{pack->sources.front(), 2, 0, 0});
    pack->hash_cache.emplace_back();
    const u64 revision = keyed_texture_pack_revision(pack);
    // The stored error makes the flush report -1, which sends the reset down the branch that keeps
    // the Sources.
    pack->worker.error = "cannot write texture dump PNG";  // no worker thread runs
    keyed_texture_pack_reset_tracking(pack);
    EXPECT_TRUE(pack->uploads.empty());
    EXPECT_TRUE(pack->page_sources.empty());
    EXPECT_TRUE(pack->hash_cache.empty());
    EXPECT_EQ(pack->sources.size(), 1u);
    // 8 x 8 words at 2 bytes each, still counted because the Source is still there.
    EXPECT_EQ(pack->snapshot_bytes, 128u);
    // The revision rises although the flush failed, since the uploads and lookups are gone all the
    // same.
    EXPECT_EQ(keyed_texture_pack_revision(pack), revision + 1);

    // With the error gone, the second reset flushes and lets go of the Source that the first one
    // kept.
    pack->worker.error.clear();
    keyed_texture_pack_reset_tracking(pack);
    EXPECT_TRUE(pack->sources.empty());
    EXPECT_EQ(pack->snapshot_bytes, 0u);
    EXPECT_EQ(keyed_texture_pack_revision(pack), revision + 2);
}

TEST_F(KeyedTracking, InvalidationWrapsAroundTheVramEdgesInFourParts) {
    // The first four rectangles are exactly the parts of the wrapped write below. The other three
    // touch its edges from outside, at the left, the right and underneath, and would vanish if a
    // part were one word too large.
    for (const Rect& r : {Rect{1020, 510, 4, 2}, Rect{0, 510, 4, 2}, Rect{1020, 0, 4, 2}, Rect{0, 0, 4, 2},
                          Rect{1016, 510, 4, 2}, Rect{4, 0, 4, 2}, Rect{0, 2, 4, 2}})
        ASSERT_EQ(upload(r.x, r.y, r.w, r.h), 1);
    keyed_texture_pack_invalidate(pack, 1020, 510, 8, 4);
    EXPECT_EQ(upload_rects(), (std::vector<Rect>{{1016, 510, 4, 2}, {4, 0, 4, 2}, {0, 2, 4, 2}}));
    EXPECT_EQ(pack->sources.size(), 3u);  // the four under the write are retired
    EXPECT_EQ(pack->snapshot_bytes, 3u * 16);

    // x and y are taken modulo VRAM.
    keyed_texture_pack_invalidate(pack, 1024 + 4, 512, 1, 1);
    EXPECT_EQ(upload_rects(), (std::vector<Rect>{{1016, 510, 4, 2}, {0, 2, 4, 2}}));
}

TEST_F(KeyedTracking, InvalidationRaisesTheRevisionOnlyWhenItTouchesSomething) {
    ASSERT_EQ(upload(100, 100, 8, 8), 1);
    const u64 revision = keyed_texture_pack_revision(pack);
    // Columns and rows 0 to 99 end just before the upload at (100, 100).
    keyed_texture_pack_invalidate(pack, 0, 0, 100, 100);
    EXPECT_EQ(keyed_texture_pack_revision(pack), revision);
    // A write of zero width covers nothing, so it returns before any test.
    keyed_texture_pack_invalidate(pack, 0, 0, 0, 5);
    EXPECT_EQ(keyed_texture_pack_revision(pack), revision);

    pack->hash_cache.push_back(keyed_texture::HashCacheEntry{300, 300, 4, 4, 1, vram.data()});
    // (303, 303) is the last word of the 4 x 4 entry at (300, 300). The upload elsewhere is
    // untouched, so its Source must stay.
    keyed_texture_pack_invalidate(pack, 303, 303, 1, 1);
    EXPECT_EQ(keyed_texture_pack_revision(pack), revision + 1);
    EXPECT_TRUE(pack->hash_cache.empty());
    EXPECT_EQ(pack->sources.size(), 1u);

    // A remembered match goes when its page or its palette words are written.
    keyed_texture::MatchCache m;
    m.texpage_x = 512;
    m.depth = 1;  // page 128 words wide
    m.clut_x = 1008;  // 16 words to the edge
    m.clut_y = 480;
    pack->match_cache.assign(3, m);
    // The page covers columns 512 to 639 and rows 0 to 255: column 640 is the first one outside,
    // and (639, 255) below is its last word.
    keyed_texture_pack_invalidate(pack, 640, 0, 1, 1);
    EXPECT_EQ(pack->match_cache.size(), 3u);
    keyed_texture_pack_invalidate(pack, 639, 255, 1, 1);
    EXPECT_TRUE(pack->match_cache.empty());
    pack->match_cache.assign(1, m);
    // The palette would be 256 words long but stops at the edge, so it covers columns 1008 to 1023
    // of row 480. This writes its last word, which is far from the page.
    keyed_texture_pack_invalidate(pack, 1023, 480, 1, 1);
    EXPECT_TRUE(pack->match_cache.empty());

    // One column more than VRAM has takes the reset path, even though the write is a single row
    // high.
    keyed_texture_pack_invalidate(pack, 0, 0, 1025, 1);  // larger than VRAM: everything goes
    EXPECT_TRUE(pack->uploads.empty());
    EXPECT_TRUE(pack->sources.empty());
}

TEST_F(KeyedTracking, WritesCutUploadsIntoPiecesUpToTheSplitLimit) {
    ASSERT_EQ(upload(0, 0, 256, 256), 1);
    keyed_texture_pack_invalidate(pack, 100, 50, 1, 1);
    EXPECT_TRUE(pack->uploads.empty());  // splits 0: touched at all, dropped whole
    EXPECT_TRUE(pack->sources.empty());

    pack->config.max_vram_write_splits = 1;
    ASSERT_EQ(upload(0, 0, 256, 256), 1);
    const u64 hash = pack->uploads[0].source->hash;
    keyed_texture_pack_invalidate(pack, 100, 50, 1, 1);
    // Strips above and below come first, then left and right of the hole: rows 51 to 255 are 205
    // high and columns 101 to 255 are 155 wide.
    EXPECT_EQ(upload_rects(),
              (std::vector<Rect>{{0, 0, 256, 50}, {0, 51, 256, 205}, {0, 50, 100, 1}, {101, 50, 155, 1}}));
    for (const keyed_texture::Upload& u : pack->uploads) {
        EXPECT_EQ(u.splits, 1u);
        EXPECT_EQ(u.source->hash, hash);  // the pieces still name the first upload
    }
    // The word lies in the top piece, which already has splits 1 and so has reached the limit. The
    // other three pieces keep the shared Source alive.
    keyed_texture_pack_invalidate(pack, 0, 0, 1, 1);  // a second write into a piece drops it
    EXPECT_EQ(upload_rects(), (std::vector<Rect>{{0, 51, 256, 205}, {0, 50, 100, 1}, {101, 50, 155, 1}}));
    EXPECT_EQ(pack->sources.size(), 1u);

    // A write covering an upload exactly drops it although splits are allowed; its Source retires.
    ASSERT_EQ(upload(512, 0, 16, 16, 5), 1);
    keyed_texture_pack_invalidate(pack, 512, 0, 16, 16);
    EXPECT_EQ(pack->uploads.size(), 3u);
    EXPECT_EQ(pack->sources.size(), 1u);
    // The remaining Source still counts with its full snapshot, though the pieces cover less of
    // it.
    EXPECT_EQ(pack->snapshot_bytes, 256u * 256 * 2);
}

TEST_F(KeyedTracking, APaletteWriteDropsThePageSnapshotThatUsedIt) {
    fill(0, 0, 64, 256, 3);
    // capture_source registers the Source in the pack but makes no holder for it; the page entry
    // added further down is what keeps it from being retired.
    const keyed_texture::SourceHandle page = keyed_texture::capture_source(*pack, Rect{0, 0, 64, 256}, vram.data(), 1);
    ASSERT_TRUE(page);
    keyed_texture::UsageRecord record;
    record.depth = 0;
    record.clut_x = 512;
    record.clut_y = 480;
    record.palette_size = 16;
    page->records.push_back(record);
    // The record was pushed directly, so the pack's count has to be raised by hand for finalizing
    // to bring it back to 0.
    pack->usage_record_count = 1;
    pack->page_sources.push_back(keyed_texture::PageSource{page, 0, 512, 480});

    // The palette covers columns 512 to 527. Both writes are far from the page at columns 0 to 63,
    // so only the usage record can connect them to it.
    keyed_texture_pack_invalidate(pack, 528, 480, 4, 1);  // beside the palette
    EXPECT_EQ(pack->page_sources.size(), 1u);
    keyed_texture_pack_invalidate(pack, 527, 480, 1, 1);  // its last word
    EXPECT_TRUE(pack->page_sources.empty());
    EXPECT_TRUE(pack->sources.empty());  // retired: its records were finalized and dropped
    EXPECT_EQ(pack->usage_record_count, 0u);
    EXPECT_EQ(pack->snapshot_bytes, 0u);
}

TEST_F(KeyedTracking, CopiesWithoutConversionOnlyInvalidate) {
    ASSERT_EQ(upload(128, 0, 64, 64), 1);
    const u64 revision = keyed_texture_pack_revision(pack);
    // The destination lies inside the upload, and with conversion off the upload is dropped rather
    // than noted for a new snapshot.
    ASSERT_EQ(keyed_texture_pack_begin_copy(pack, 0, 300, 140, 10, 16, 16, vram.data(), vram.size()), 1);
    EXPECT_TRUE(pack->uploads.empty());
    EXPECT_EQ(keyed_texture_pack_end_copy(pack, vram.data(), vram.size()), 1);
    EXPECT_TRUE(pack->uploads.empty());
    EXPECT_EQ(keyed_texture_pack_revision(pack), revision + 2);  // the invalidation and the end
    EXPECT_EQ(keyed_texture_pack_end_copy(pack, vram.data(), vram.size()), 0);  // no copy begun

    // Unusable calls: nothing tracked, the destination invalidated only past the checks.
    ASSERT_EQ(upload(128, 0, 64, 64), 1);
    // A missing image or pack is refused before anything is changed, so the upload survives both
    // calls.
    EXPECT_EQ(keyed_texture_pack_begin_copy(pack, 0, 0, 140, 10, 16, 16, nullptr, vram.size()), 0);
    EXPECT_EQ(keyed_texture_pack_begin_copy(nullptr, 0, 0, 140, 10, 16, 16, vram.data(), vram.size()), 0);
    EXPECT_EQ(pack->uploads.size(), 1u);
    // The source would end at column 1010 + 16 = 1026. The copy is refused, but its destination
    // counts as written, and the end call below finds nothing pending.
    EXPECT_EQ(keyed_texture_pack_begin_copy(pack, 1010, 0, 140, 10, 16, 16, vram.data(), vram.size()), 0);
    EXPECT_TRUE(pack->uploads.empty());
    EXPECT_EQ(keyed_texture_pack_end_copy(pack, vram.data(), vram.size()), 0);
}

TEST_F(KeyedTracking, ConvertedCopiesResnapshotTheUploadTheyLandIn) {
    pack->config.convert_copies_to_writes = true;
    ASSERT_EQ(upload(128, 0, 64, 64, 1), 1);
    ASSERT_EQ(upload(300, 0, 32, 32, 2), 1);
    // The destination covers columns 152 to 167 and rows 24 to 39, all inside the upload at {128,
    // 0, 64, 64}, so this one is noted and the upload at column 300 is left alone.
    ASSERT_EQ(keyed_texture_pack_begin_copy(pack, 0, 300, 152, 24, 16, 16, vram.data(), vram.size()), 1);
    ASSERT_EQ(pack->pending_copies.size(), 1u);
    // The test moves the words itself between begin and end, as the pack never writes VRAM. New
    // contents ensure that the old snapshot's hash would no longer match.
    fill(0, 300, 16, 16, 7);
    for (u32 r = 0; r < 16; ++r)
        for (u32 c = 0; c < 16; ++c) at(152 + c, 24 + r) = at(c, 300 + r);
    ASSERT_EQ(keyed_texture_pack_end_copy(pack, vram.data(), vram.size()), 1);
    // The upload that was taken again is appended, so it now comes after the one that stayed.
    EXPECT_EQ(upload_rects(), (std::vector<Rect>{{300, 0, 32, 32}, {128, 0, 64, 64}}));
    EXPECT_EQ(pack->uploads[1].source->hash, live_hash(128, 0, 64, 64));
    EXPECT_TRUE(pack->pending_copies.empty());

    // A destination straddling two uploads is contained by neither: both go, no copy is pending.
    keyed_texture_pack_reset_tracking(pack);
    ASSERT_EQ(upload(0, 0, 16, 16, 1), 1);
    ASSERT_EQ(upload(16, 0, 16, 16, 2), 1);
    // Columns 8 to 23 cross the border between the two uploads at column 16.
    ASSERT_EQ(keyed_texture_pack_begin_copy(pack, 0, 300, 8, 4, 16, 4, vram.data(), vram.size()), 1);
    EXPECT_TRUE(pack->pending_copies.empty());
    EXPECT_TRUE(pack->uploads.empty());
    // An end with nothing to snapshot still succeeds, because a copy was begun.
    EXPECT_EQ(keyed_texture_pack_end_copy(pack, vram.data(), vram.size()), 1);
    EXPECT_TRUE(pack->uploads.empty());

    // An end that cannot snapshot tracks nothing.
    ASSERT_EQ(upload(0, 0, 16, 16, 1), 1);
    ASSERT_EQ(keyed_texture_pack_begin_copy(pack, 0, 300, 4, 4, 4, 4, vram.data(), vram.size()), 1);
    // The new snapshot would need 16 * 16 * 2 = 512 bytes. The upload was already taken out at the
    // begin, so after the refusal nothing is tracked there.
    pack->snapshot_budget_bytes = 16;
    EXPECT_EQ(keyed_texture_pack_end_copy(pack, vram.data(), vram.size()), 0);
    EXPECT_TRUE(pack->uploads.empty());
    EXPECT_TRUE(pack->pending_copies.empty());
}

TEST_F(KeyedTracking, HandOverClonesTheTrackingIntoTheNewPack) {
    ASSERT_EQ(upload(0, 0, 16, 16, 1), 1);
    ASSERT_EQ(upload(64, 0, 16, 16, 2), 1);
    pack->config.max_vram_write_splits = 1;
    // The first upload becomes four pieces at indices 0 to 3, and the second one, untouched, moves
    // to index 4.
    keyed_texture_pack_invalidate(pack, 4, 4, 1, 1);  // four pieces of one Source
    keyed_texture::UsageRecord record;
    record.depth = 2;
    // The record goes to the second Source, so the two clones differ: one has something to dump
    // and the other has not.
    pack->uploads.back().source->records.push_back(record);
    pack->usage_record_count = 1;
    // Handing a pack over to itself succeeds and changes nothing.
    ASSERT_EQ(keyed_texture_pack_copy_tracking(pack, pack), 1);

    struct Case {
        const char* what;
        std::filesystem::path root;
        bool pending, shared_history;
    };
    // With the same root, what was dumped already counts for the new pack too. With another root,
    // the Source with a record becomes pending again and the history is not taken over.
    const Case cases[] = {{"same root", dir / "pack", false, true}, {"other root", dir / "other", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyedTexturePack* next = keyed_pack_test::open_pack(c.root);
        const u64 revision = keyed_texture_pack_revision(next);
        ASSERT_EQ(keyed_texture_pack_copy_tracking(next, pack), 1);
        EXPECT_EQ(keyed_texture_pack_revision(next), revision + 1);
        ASSERT_EQ(next->uploads.size(), pack->uploads.size());
        // Five uploads, but just two Sources behind them.
        ASSERT_EQ(next->sources.size(), 2u);
        for (size_t i = 0; i < next->uploads.size(); ++i) {
            EXPECT_EQ(next->uploads[i].rect, pack->uploads[i].rect);
            EXPECT_EQ(next->uploads[i].splits, pack->uploads[i].splits);
            // The rectangles and hashes are equal but the Sources are separate objects, owned by
            // the new pack.
            EXPECT_NE(next->uploads[i].source, pack->uploads[i].source);
            EXPECT_EQ(next->uploads[i].source->hash, pack->uploads[i].source->hash);
            EXPECT_EQ(next->uploads[i].source->owner, next);
        }
        EXPECT_EQ(next->uploads[0].source, next->uploads[3].source);  // one clone per Source
        EXPECT_EQ(next->sources[1]->pending, c.pending);
        EXPECT_FALSE(next->sources[0]->pending);  // no records: nothing to dump again
        EXPECT_EQ(next->snapshot_bytes, pack->snapshot_bytes);
        EXPECT_EQ(next->usage_record_count, 1u);
        EXPECT_EQ(next->dump_history == pack->dump_history, c.shared_history);
        keyed_texture_pack_destroy(next);
    }

    // More than the new pack's budget: refused, its tracking untouched.
    KeyedTexturePack* small = keyed_pack_test::open_pack(dir / "small");
    // 2 Sources of 16 x 16 words at 2 bytes each make 1024 bytes.
    small->snapshot_budget_bytes = 1000;  // the two Sources need 1024
    ASSERT_EQ(keyed_texture_pack_track_upload(small, 500, 500, 2, 2, vram.data(), vram.size()), 1);
    const u64 revision = keyed_texture_pack_revision(small);
    EXPECT_EQ(keyed_texture_pack_copy_tracking(small, pack), 0);
    EXPECT_EQ(small->uploads.size(), 1u);
    EXPECT_EQ(small->sources.size(), 1u);
    EXPECT_EQ(keyed_texture_pack_revision(small), revision);
    EXPECT_EQ(keyed_texture_pack_copy_tracking(small, nullptr), 0);

    // The old pack may go first; the clones are the new pack's own.
    small->snapshot_budget_bytes = 1 << 20;
    ASSERT_EQ(keyed_texture_pack_copy_tracking(small, pack), 1);
    // Destroying the old pack before reading the words shows that the clones don't depend on it.
    keyed_texture_pack_destroy(pack);
    pack = nullptr;
    EXPECT_EQ(small->uploads[0].source->words.size(), 256u);
    keyed_texture_pack_destroy(small);
}

// The GPU core's own VRAM as the image: an upload through GP0, tracked after it landed, then a
// VRAM-to-VRAM copy into it with conversion on.
TEST_F(KeyedTracking, TracksTheGpuCoresVram) {
    gr_set_backend_table(&GPU_RECORD_BACKEND);
    gpu_set_power_on_video_mode(0);
    gpu_init();
    u16* gpu_vram = gpu_get_vram();
    ASSERT_EQ(gpu_get_vram_bytes(), 1024u * 512 * 2);
    std::vector<u16> words;
    // GP0 command 0xA0 starts a transfer from the CPU to VRAM; the next two words give the
    // destination and then the size, with y or height in the upper half.
    gpu_write_gp0(0xA0000000u);
    gpu_write_gp0(20u << 16 | 640u);
    gpu_write_gp0(8u << 16 | 8u);
    // 8 x 8 pixels of 16 bits arrive as 32 words of two pixels, the lower half first: the first
    // word, 0x00020001, stores 1 and then 2.
    for (u32 i = 0; i < 32; ++i) {
        gpu_write_gp0((2 * i + 2) << 16 | (2 * i + 1));
        words.push_back(static_cast<u16>(2 * i + 1));
        words.push_back(static_cast<u16>(2 * i + 2));
    }
    pack->config.convert_copies_to_writes = true;
    // The core reports its VRAM size in bytes, while tracking expects a count of 16-bit words.
    ASSERT_EQ(keyed_texture_pack_track_upload(pack, 640, 20, 8, 8, gpu_vram, gpu_get_vram_bytes() / 2), 1);
    EXPECT_EQ(pack->uploads[0].source->hash, tracking_xxh3_le(words));

    // Copy 2 x 2 words from (0, 0), all zero, into the upload's corner.
    ASSERT_EQ(keyed_texture_pack_begin_copy(pack, 0, 0, 640, 20, 2, 2, gpu_vram, 524288), 1);
    // GP0 command 0x80 copies within VRAM; source, destination and size follow.
    gpu_write_gp0(0x80000000u);
    gpu_write_gp0(0);
    gpu_write_gp0(20u << 16 | 640u);
    gpu_write_gp0(2u << 16 | 2u);
    // Makes sure the copy has landed before the end call takes the new snapshot.
    ASSERT_EQ(gpu_vram[20 * 1024 + 640], 0);
    ASSERT_EQ(keyed_texture_pack_end_copy(pack, gpu_vram, 524288), 1);
    // The upload is 8 words wide, so its 2 x 2 corner is words 0 and 1 of the first row and words
    // 8 and 9, the start of the second.
    words[0] = words[1] = words[8] = words[9] = 0;
    ASSERT_EQ(pack->uploads.size(), 1u);
    EXPECT_EQ(pack->uploads[0].source->hash, tracking_xxh3_le(words));
}

}  // namespace
