/*
 * Exercises the tracking of texture uploads in a 1024 by 512 word VRAM: how an upload is split at
 * the edges, cut by later uploads and invalidations, found again by position, and saved to or
 * loaded from a byte record. Tests drive the pack through its flat functions and then read its
 * fields directly, so the order of uploads and of their fragments is part of what they pin down.
 * Serials tie the parts together: an accepted upload takes the next one, the cell index answers
 * with serials, and a record carries both the serials in use and the next to give out. Records
 * built by hand reach states that tracking itself does not produce, such as overlapping uploads
 * and broken fields.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/texpack/test/hd_pack_test_util.h"

using hd_texture::Fragment;

namespace {

struct HdTracking : hd_pack_test::HdPackFixture {
    void SetUp() override { open_with({"1-0.png"}); }
    // Expects exactly one tracked upload. The check is not a fatal one, since those need a void
    // function; with an empty list at(0) throws instead of reading out of range.
    const hd_texture::Upload& only() {
        EXPECT_EQ(pack->uploads.size(), 1u);
        return pack->uploads.at(0);
    }
    // Copies the record into a vector and frees the returned buffer with std::free, because the
    // save call hands its ownership to the caller.
    std::vector<u8> save() {
        u8* data = nullptr;
        u64 size = 0;
        EXPECT_EQ(hd_texture_pack_tracking_state_save(pack, &data, &size), 1);
        std::vector<u8> out(data, data + size);
        std::free(data);
        return out;
    }
};

bool hd_tracking_same(const Fragment& a, const Fragment& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.src_x == b.src_x && a.src_y == b.src_y;
}

// Compares position by position, so the order in which fragments are produced counts. A size
// mismatch leaves only this helper, before the loop could index past the shorter list; the calling
// test goes on.
void hd_tracking_expect_fragments(const hd_texture::Upload& u, const std::vector<Fragment>& want) {
    ASSERT_EQ(u.fragments.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const Fragment& f = u.fragments[i];
        EXPECT_TRUE(hd_tracking_same(f, want[i])) << i << ": " << f.x << "," << f.y << " " << f.w << "x" << f.h
                                                  << " src " << f.src_x << "," << f.src_y;
    }
}

void hd_tracking_put16(std::vector<u8>& b, size_t at, u16 v) {
    b[at] = static_cast<u8>(v);
    b[at + 1] = static_cast<u8>(v >> 8);
}

// A record of uploads given as (serial, width, height, fragments).
struct HdTrackingRecordUpload {
    u64 serial;
    u16 width, height;
    // Each source rectangle has to fit the upload's size: with width 16, a fragment of w 8 at
    // src_x 8 is accepted and w 9 is refused.
    std::vector<Fragment> fragments;
};

// Builds the bytes without checking them, so tests can describe invalid records too. The header is
// 24 bytes, each upload adds 20 and each fragment 12; one upload with two fragments therefore
// takes 24 + 20 + 24 = 68 bytes. Every upload gets the same hash.
std::vector<u8> hd_tracking_record(u64 next, const std::vector<HdTrackingRecordUpload>& uploads) {
    std::vector<u8> b = {'H', 'D', 'T', '1', 1, 0, 0, 0};
    // Appends the low bytes of the value, lowest first, whatever the host's byte order; higher
    // bytes are dropped.
    auto le = [&](u64 v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
    };
    le(next, 8);
    le(uploads.size(), 4);
    // Reserved word at offset 20; a record with anything but zero here is refused.
    le(0, 4);
    for (const HdTrackingRecordUpload& u : uploads) {
        le(u.serial, 8);
        le(0x12345678, 4);
        le(u.width, 2);
        le(u.height, 2);
        le(u.fragments.size(), 4);
        for (const Fragment& f : u.fragments)
            for (const u32 v : {f.x, f.y, f.w, f.h, f.src_x, f.src_y}) le(v, 2);
    }
    return b;
}

}  // namespace

TEST_F(HdTracking, AnUploadPastBothEdgesWrapsIntoFourFragments) {
    // Only 1024 - 1000 = 24 columns and 512 - 500 = 12 rows fit before the edges. The other 24
    // columns and 8 rows continue at 0, with source offsets 24 and 12.
    const u32 crc = upload(1000, 500, 48, 20);
    const hd_texture::Upload& u = only();
    EXPECT_EQ(u.serial, 1u);
    EXPECT_EQ(u.crc, crc);
    hd_tracking_expect_fragments(u, {{1000, 500, 24, 12, 0, 0}, {0, 500, 24, 12, 24, 0}, {1000, 0, 24, 8, 0, 12},
                                     {0, 0, 24, 8, 24, 12}});
    // Fragments touch both sides of each edge, so their common bounds grow to the whole VRAM
    // although only 48 x 20 words are covered.
    EXPECT_EQ(u.bounds.x, 0u);
    EXPECT_EQ(u.bounds.w, 1024u);
    EXPECT_EQ(u.bounds.h, 512u);
    EXPECT_EQ(u.cells.size(), 512u);  // listed across the whole bounding rectangle
    char text[512];
    // The point (5, 505) lies in the second fragment, so the text reports that fragment's
    // rectangle and source beside the size of the whole upload.
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(pack, 5, 505, text, sizeof text), 1);
    char want[256];
    std::snprintf(want, sizeof want,
                  "{\"serial\":1,\"hash\":\"%08x\",\"w\":48,\"h\":20,\"rect\":[0,500,24,12],\"src\":[24,0],"
                  "\"in_pack\":0}",
                  crc);
    EXPECT_STREQ(text, want);
    // This point is inside the bounds but in no fragment, so the answer must come from the
    // fragments; the text is emptied as well.
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(pack, 500, 100, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

TEST_F(HdTracking, ALaterUploadCutsAnEarlierOne) {
    upload(0, 0, 64, 64, 1);
    upload(16, 16, 16, 16, 2);
    ASSERT_EQ(pack->uploads.size(), 2u);
    const hd_texture::Upload& old = pack->uploads[0];
    // Cutting a hole at (16, 16) leaves the full-width strips above and below first, then the
    // pieces to its left and right. Source offsets equal positions here because the upload started
    // at (0, 0).
    hd_tracking_expect_fragments(old, {{0, 0, 64, 16, 0, 0}, {0, 32, 64, 32, 0, 32}, {0, 16, 16, 16, 0, 16},
                                       {32, 16, 32, 16, 32, 16}});
    EXPECT_EQ(old.bounds.w, 64u);
    EXPECT_EQ(old.bounds.h, 64u);
    char text[1024];
    // The cut word belongs to the newer upload alone, while (0, 0) still belongs to the older one.
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(pack, 20, 20, text, sizeof text), 1);
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(pack, 0, 0, text, sizeof text), 1);
    // The same rectangle again leaves only the newer upload; a copy over the rest removes it.
    upload(16, 16, 16, 16, 3);
    // Serial 2 lost its only fragment and is dropped, which leaves serials 1 and 3.
    EXPECT_EQ(pack->uploads.size(), 2u);
    EXPECT_EQ(pack->uploads[1].serial, 3u);
    hd_texture_pack_invalidate(pack, 0, 0, 64, 64);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack), 0u);
    // Removing the last upload must also clear the overall bounds and take its serial out of every
    // cell, or later lookups would meet serials that no longer exist.
    EXPECT_EQ(pack->tracked_bounds.w, 0u);
    for (const auto& cell : pack->cells) EXPECT_TRUE(cell.empty());
}

TEST_F(HdTracking, TheIndexFindsUploadsByCell) {
    upload(100, 100, 8, 8, 1);
    upload(600, 300, 40, 40, 2);
    EXPECT_EQ(hd_texture::upload_index_collect(*pack, {{0, 0, 64, 64}}), std::vector<u64>{});
    EXPECT_EQ(hd_texture::upload_index_collect(*pack, {{100, 100, 1, 1}}), std::vector<u64>{1});
    // The second rectangle lies inside the first and meets upload 1 again, yet each serial is
    // listed once, in rising order.
    EXPECT_EQ(hd_texture::upload_index_collect(*pack, {{0, 0, 1024, 512}, {96, 96, 8, 8}}), (std::vector<u64>{1, 2}));
    // Invalidating outside everything tracked changes nothing; a wrapping one cuts across the edge.
    hd_texture_pack_invalidate(pack, 900, 0, 16, 16);
    EXPECT_EQ(pack->uploads.size(), 2u);
    upload(1020, 0, 8, 4, 3);
    // The upload was split into x 1020 to 1023 and 0 to 3. This range covers 1022, 1023, 0 and 1,
    // so two columns survive on each side; the right piece starts at source column 4 + 2 = 6.
    hd_texture_pack_invalidate(pack, 1022, 0, 4, 4);
    ASSERT_EQ(pack->uploads.size(), 3u);
    hd_tracking_expect_fragments(pack->uploads[2], {{1020, 0, 2, 4, 0, 0}, {2, 0, 2, 4, 6, 0}});
}

TEST_F(HdTracking, RefusedUploadsChangeNothing) {
    upload(0, 0, 4, 4);
    std::vector<u16> words(1025 * 513);
    struct Case {
        // Zero sizes, one past the largest width and height, and a word count of 15 where 4 x 4
        // needs 16.
        u32 w, h;
        u64 count;
    } cases[] = {{0, 4, 16}, {4, 0, 16}, {1025, 1, 1025}, {1, 513, 513}, {4, 4, 15}};
    for (const Case& c : cases) {
        // Starts nonzero to show that a refusal writes zero to the hash output.
        u32 crc = 7;
        EXPECT_EQ(hd_texture_pack_track_upload(pack, 0, 0, c.w, c.h, words.data(), c.count, &crc), 0) << c.w;
        EXPECT_EQ(crc, 0u);
    }
    EXPECT_EQ(hd_texture_pack_track_upload(pack, 0, 0, 4, 4, nullptr, 16, nullptr), 0);
    EXPECT_EQ(hd_texture_pack_track_upload(nullptr, 0, 0, 4, 4, words.data(), 16, nullptr), 0);
    // The refused calls aimed at this upload's own position, so it would have been cut had any of
    // them touched the tracking before failing. They use up no serial either.
    EXPECT_EQ(only().serial, 1u);
    EXPECT_EQ(pack->next_serial, 2u);
    // Sizes are read as 16-bit values; positions wrap.
    EXPECT_EQ(hd_texture_pack_track_upload(pack, 0x10000, 0, 0x10004, 4, words.data(), 16, nullptr), 1);
    EXPECT_EQ(only().serial, 2u);
    EXPECT_EQ(only().fragments.at(0).w, 4u);
}

TEST_F(HdTracking, SerialsContinueAfterAReset) {
    upload(0, 0, 4, 4);
    upload(8, 0, 4, 4);
    hd_texture_pack_reset_tracking(pack);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack), 0u);
    EXPECT_EQ(pack->tracked_bounds.w, 0u);
    upload(0, 0, 4, 4);
    // The reset drops the uploads but keeps the counter: serials 1 and 2 are not given out again,
    // and the index below holds no trace of them.
    EXPECT_EQ(only().serial, 3u);
    EXPECT_EQ(hd_texture::upload_index_collect(*pack, {{0, 0, 4, 4}}), std::vector<u64>{3});
}

TEST_F(HdTracking, DebugTextListsNewestFirstAndKeepsOnlyWholeObjects) {
    // Tracking cuts older uploads, so only a loaded record puts two uploads on one word.
    const std::vector<u8> record =
        hd_tracking_record(9, {{3, 16, 16, {{0, 0, 8, 8, 0, 0}}}, {4, 8, 8, {{0, 0, 8, 8, 0, 0}}}});
    ASSERT_EQ(hd_texture_pack_tracking_state_load(pack, record.data(), record.size()), 1);
    // The in_pack value in the text follows this set, which is looked up by the upload's hash.
    pack->texture_hashes.insert(0x12345678);
    const std::string first =
        "{\"serial\":4,\"hash\":\"12345678\",\"w\":8,\"h\":8,\"rect\":[0,0,8,8],\"src\":[0,0],\"in_pack\":1}";
    char text[512];
    ASSERT_EQ(hd_texture_pack_debug_uploads_at(pack, 2, 2, text, sizeof text), 2);
    EXPECT_EQ(std::string(text), first + ",{\"serial\":3,\"hash\":\"12345678\",\"w\":16,\"h\":16,"
                                         "\"rect\":[0,0,8,8],\"src\":[0,0],\"in_pack\":1}");
    // Room for the first object and its terminating zero only. The second is left out whole,
    // without a dangling comma, and the return value counts the objects written.
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(pack, 2, 2, text, first.size() + 1), 1);
    EXPECT_EQ(std::string(text), first);
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(pack, 2, 2, text, first.size()), 0);  // no room for the zero
    EXPECT_STREQ(text, "");
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(pack, 2, 2, nullptr, 64), 0);
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(nullptr, 2, 2, text, sizeof text), 0);
}

TEST_F(HdTracking, AnEmptyPackSavesTheBareHeader) {
    const std::vector<u8> want = {'H', 'D', 'T', '1', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(save(), want);
    u8* data = nullptr;
    u64 size = 0;
    // A null pack saves the same record as a fresh one: no uploads and next serial 1.
    ASSERT_EQ(hd_texture_pack_tracking_state_save(nullptr, &data, &size), 1);
    EXPECT_EQ(std::vector<u8>(data, data + size), want);
    std::free(data);
    EXPECT_EQ(hd_texture_pack_tracking_state_save(pack, nullptr, &size), 0);
    upload(0, 0, 4, 4);
    hd_texture_pack_reset_tracking(pack);
    std::vector<u8> later = want;
    // Byte 8 is the low byte of the next serial. The upload took serial 1 and the reset kept the
    // counter at 2.
    later[8] = 2;
    EXPECT_EQ(save(), later);
}

TEST_F(HdTracking, ASavedRecordLoadsIntoAnotherPack) {
    upload(1000, 500, 48, 20, 1);
    upload(0, 0, 64, 64, 2);
    upload(16, 16, 16, 16, 3);
    const std::vector<u8> record = save();
    EXPECT_EQ(record.size(), 24u + 20 * 3 + 12 * (4 + 4 + 1) - 12 * 1);  // the wrap lost (0,0,24,8) to 64x64
    EXPECT_EQ(hd_texture_pack_tracking_state_check(record.data(), record.size()), 1);

    HdTexturePack* other = hd_pack_test::open(dir / "pack");
    ASSERT_NE(other, nullptr);
    // Gives the other pack an upload and a counter of its own, so that the load is seen to replace
    // the state and not to merge with it.
    hd_texture_pack_track_upload(other, 500, 300, 1, 1, vram.data(), 1, nullptr);
    ASSERT_EQ(hd_texture_pack_tracking_state_load(other, record.data(), record.size()), 1);
    EXPECT_EQ(other->next_serial, 4u);
    ASSERT_EQ(other->uploads.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(other->uploads[i].serial, pack->uploads[i].serial);
        EXPECT_EQ(other->uploads[i].crc, pack->uploads[i].crc);
        // Cells and bounds are not stored in the record; loading has to rebuild them from the
        // fragments.
        EXPECT_EQ(other->uploads[i].cells, pack->uploads[i].cells);
        EXPECT_EQ(other->uploads[i].bounds.w, pack->uploads[i].bounds.w);
    }
    EXPECT_EQ(other->cells, pack->cells);
    EXPECT_EQ(other->tracked_bounds.w, pack->tracked_bounds.w);
    hd_texture_pack_track_upload(other, 500, 300, 1, 1, vram.data(), 1, nullptr);
    EXPECT_EQ(other->uploads.back().serial, 4u);
    hd_texture_pack_destroy(other);
    // Without a pack a valid record still counts as loaded.
    EXPECT_EQ(hd_texture_pack_tracking_state_load(nullptr, record.data(), record.size()), 1);
}

TEST_F(HdTracking, TheLastSerialIsNeverGivenOut) {
    const std::vector<u8> record = hd_tracking_record(UINT64_MAX, {{UINT64_MAX - 1, 4, 4, {{0, 0, 4, 4, 0, 0}}}});
    ASSERT_EQ(hd_texture_pack_tracking_state_load(pack, record.data(), record.size()), 1);
    std::vector<u16> words(16);
    // Handing out the largest value would leave no higher one for the counter, so the upload is
    // refused.
    EXPECT_EQ(hd_texture_pack_track_upload(pack, 8, 8, 4, 4, words.data(), words.size(), nullptr), 0);
    // Byte equality shows both that the refusal changed nothing and that loading and saving keep
    // every field.
    EXPECT_EQ(save(), record);
}

TEST_F(HdTracking, DamagedRecordsFailAndChangeNothing) {
    upload(0, 0, 8, 8, 1);
    const std::vector<u8> good = hd_tracking_record(9, {{3, 16, 16, {{0, 0, 8, 8, 0, 0}, {8, 0, 8, 8, 8, 0}}},
                                                         {5, 16, 16, {{0, 0, 8, 8, 0, 0}}}});
    ASSERT_EQ(hd_texture_pack_tracking_state_check(good.data(), good.size()), 1);
    auto changed = [&](auto edit) {
        std::vector<u8> b = good;
        edit(b);
        return b;
    };
    // The length must match exactly, the next serial must be above every serial in use, serials
    // must be nonzero and distinct, and each upload needs at least one fragment that is not empty,
    // stays inside VRAM and overlaps no other fragment of the same upload.
    std::vector<std::vector<u8>> bad = {
        changed([](std::vector<u8>& b) { b.push_back(0); }),
        changed([](std::vector<u8>& b) { b.pop_back(); }),
        changed([](std::vector<u8>& b) { b[0] = 'X'; }),
        changed([](std::vector<u8>& b) { b[4] = 2; }),
        changed([](std::vector<u8>& b) { b[6] = 1; }),     // reserved u16
        changed([](std::vector<u8>& b) { b[20] = 1; }),    // reserved u32
        changed([](std::vector<u8>& b) { b[8] = 5; }),     // next serial equals the largest
        changed([](std::vector<u8>& b) { std::memset(&b[8], 0, 8); }),
        changed([](std::vector<u8>& b) { b[24 + 20 + 24] = 3; }),  // the second upload repeats serial 3
        hd_tracking_record(9, {{3, 16, 16, {{0, 0, 8, 8, 0, 0}, {7, 7, 8, 8, 8, 0}}}}),  // overlap by one word
        hd_tracking_record(9, {{3, 16, 16, {{0, 0, 9, 8, 8, 0}}}}),                      // src_x + w = width + 1
        hd_tracking_record(9, {{3, 16, 16, {{1020, 0, 5, 1, 0, 0}}}}),                   // past the right edge
        hd_tracking_record(9, {{3, 16, 16, {{0, 0, 0, 8, 0, 0}}}}),
        hd_tracking_record(9, {{3, 16, 16, {}}}),
        hd_tracking_record(9, {{0, 16, 16, {{0, 0, 8, 8, 0, 0}}}}),
        hd_tracking_record(9, {{3, 1025, 16, {{0, 0, 8, 8, 0, 0}}}}),
    };
    std::vector<HdTrackingRecordUpload> many;
    // One upload above the limit of 8192. The next serial, 9000, is above all of them, so the
    // count is the only fault in the record.
    for (u64 i = 1; i <= 8193; ++i) many.push_back({i, 1, 1, {{0, 0, 1, 1, 0, 0}}});
    bad.push_back(hd_tracking_record(9000, many));
    many.pop_back();
    const std::vector<u8> most = hd_tracking_record(9000, many);
    EXPECT_EQ(hd_texture_pack_tracking_state_check(most.data(), most.size()), 1);

    // Taken after all records are built; a load that fails partway must leave these bytes, the
    // counter and the index as they were.
    const std::vector<u8> before = save();
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_EQ(hd_texture_pack_tracking_state_check(bad[i].data(), bad[i].size()), 0) << i;
        EXPECT_EQ(hd_texture_pack_tracking_state_load(pack, bad[i].data(), bad[i].size()), 0) << i;
    }
    EXPECT_EQ(hd_texture_pack_tracking_state_check(nullptr, 24), 0);
    EXPECT_EQ(save(), before);
    EXPECT_EQ(pack->next_serial, 2u);
    EXPECT_EQ(hd_texture::upload_index_collect(*pack, {{0, 0, 8, 8}}), std::vector<u64>{1});
    // The same fragments in two uploads are fine.
    const std::vector<u8> shared =
        hd_tracking_record(9, {{3, 16, 16, {{0, 0, 8, 8, 0, 0}}}, {4, 16, 16, {{0, 0, 8, 8, 0, 0}}}});
    EXPECT_EQ(hd_texture_pack_tracking_state_check(shared.data(), shared.size()), 1);
    std::vector<u8> truncated_fragment = good;
    // Offset 40 is the first upload's fragment count: 24 bytes of header, then serial, hash and
    // size in 16. The third fragment would be read from the second upload's header, giving x 5 and
    // a width and height of 0.
    hd_tracking_put16(truncated_fragment, 40, 3);  // the first upload claims three fragments
    EXPECT_EQ(hd_texture_pack_tracking_state_check(truncated_fragment.data(), truncated_fragment.size()), 0);
}

TEST_F(HdTracking, ManyDisjointFragmentsCheckQuickly) {
    // One upload of 262144 one-word fragments: a pairwise overlap test would take minutes.
    std::vector<Fragment> dots;
    // A checkerboard: odd rows shift by one, so no two dots share a side. 512 rows of 512 dots
    // cover half of the VRAM.
    for (u32 y = 0; y < 512; ++y)
        for (u32 x = 0; x < 1024; x += 2) dots.push_back({x + (y & 1), y, 1, 1, x + (y & 1), y});
    std::vector<u8> record = hd_tracking_record(2, {{1, 1024, 512, dots}});
    ASSERT_EQ(hd_texture_pack_tracking_state_load(pack, record.data(), record.size()), 1);
    EXPECT_EQ(pack->uploads.at(0).fragments.size(), 262144u);
    dots.push_back({0, 0, 1, 1, 0, 0});  // one fragment too many
    record = hd_tracking_record(2, {{1, 1024, 512, dots}});
    EXPECT_EQ(hd_texture_pack_tracking_state_check(record.data(), record.size()), 0);
    dots.pop_back();
    // The count is back at the accepted 262144, so only the repeated dot can make this record
    // fail.
    dots.back() = {2, 0, 1, 1, 2, 0};  // the first line's second dot again
    record = hd_tracking_record(2, {{1, 1024, 512, dots}});
    EXPECT_EQ(hd_texture_pack_tracking_state_check(record.data(), record.size()), 0);
}
