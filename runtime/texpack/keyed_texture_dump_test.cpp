/*
 * Checks the dump path from draw to PNG: tests write texels and palettes into the fixture's VRAM,
 * track uploads, issue draws and flush, then parse the file names and decode the pixels again.
 * Files are looked at only after a flush, because the worker writes them on its own thread and the
 * flush waits for it. Limits that would take thousands of draws to reach are set up by writing the
 * pack's counters, history or checkpoint time directly. Expected colours and hashes are computed
 * from the live VRAM, so it must stay unchanged between draw and comparison.
 */
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "runtime/texpack/test/keyed_pack_test_util.h"

namespace {

namespace fs = std::filesystem;

// The same rounding as expand5, which sits in an unnamed namespace of the dump code and cannot be
// called from here.
u8 keyed_dump_e5(u32 v) { return static_cast<u8>((255 * v + 15) / 31); }

// Adds dump helpers to the shared pack and VRAM fixture. `draw` and `flush` clear `message` first,
// so a text found afterwards belongs to that call.
class KeyedDump : public keyed_pack_test::PackFixture {
protected:
    char message[256] = "";

    int draw(const HdTextureDrawQuery& q, int semi = 0) {
        message[0] = 0;
        return keyed_texture_pack_dump_draw(pack, &q, semi, message, sizeof message);
    }
    int flush() {
        message[0] = 0;
        return keyed_texture_pack_flush_dumps(pack, message, sizeof message);
    }
    // The PNG files in the dumps folder, by name.
    std::vector<std::string> dumped() const {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code, a dumps folder that does not exist gives an empty list instead of
        // an exception. The iteration order is unspecified, so the names are sorted to make two
        // lists comparable.
        for (const auto& e : fs::directory_iterator(pack->dumps_dir, ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    KeyedTextureKey key_of(const std::string& file) const {
        KeyedTextureKey key{};
        // EXPECT rather than ASSERT, since the fatal form can only be used in functions that
        // return void.
        EXPECT_EQ(keyed_texture_parse_name(file.c_str(), &key), 1) << file;
        return key;
    }
    // RGBA pixels of a dumped file, decoded by stb_image.
    std::vector<u8> load(const std::string& file, int& w, int& h) const {
        int n = 0;
        // The final 4 asks for RGBA whatever the file holds; `n` only receives the file's own
        // channel count.
        u8* px = stbi_load((pack->dumps_dir / file).c_str(), &w, &h, &n, 4);
        EXPECT_NE(px, nullptr) << file;
        if (!px) return {};
        std::vector<u8> out(px, px + size_t(w) * h * 4);
        stbi_image_free(px);
        return out;
    }
    void palette(u32 x, u32 y, u32 n, u16 base) {
        // 0x421 adds one to each of the three 5-bit channels, so neighbouring entries differ: base
        // 0x0001 is followed by 0x0422 and 0x0843.
        for (u32 i = 0; i < n; ++i) at(x + i, y) = static_cast<u16>(base + i * 0x421);
    }
    // The colour a dump gives a 15-bit value of an opaque texture.
    static std::vector<u8> rgba_of(u16 v) {
        // Bit 15 plays no part in an opaque texture; only the value 0 is transparent.
        return {keyed_dump_e5(v & 31), keyed_dump_e5((v >> 5) & 31), keyed_dump_e5((v >> 10) & 31),
                u8(v == 0 ? 0 : 255)};
    }
};

// Three areas and two CLUTs end as two records: same-palette draws merge into one box, while
// another CLUT position starts a new record.
TEST_F(KeyedDump, DrawsGrowOneRecordPerPaletteAndEachBecomesAFile) {
    ASSERT_EQ(upload(640, 0, 16, 32), 1);  // 64 x 32 texels of 4 bits
    palette(0, 480, 16, 0x0001);
    palette(16, 480, 16, 0x0400);
    // In words this is {0, 0, 8, 16} of the upload; the next draw adds {8, 16, 8, 16}, which makes
    // {0, 0, 16, 32}.
    EXPECT_EQ(draw(query(640, 0, 0, 0, 31, 0, 15, 0, 480)), 1);
    EXPECT_EQ(draw(query(640, 0, 0, 32, 63, 16, 31, 0, 480)), 1);  // grows to the bounding box
    EXPECT_EQ(draw(query(640, 0, 0, 32, 63, 16, 31, 0, 480)), 0);
    // The area is unchanged here; the first semitransparent use alone counts as news.
    EXPECT_EQ(draw(query(640, 0, 0, 32, 63, 16, 31, 0, 480), 1), 1);  // now semi-transparent
    EXPECT_EQ(draw(query(640, 0, 0, 0, 31, 0, 15, 16, 480)), 1);
    const keyed_texture::Source& src = *pack->uploads[0].source;
    ASSERT_EQ(src.records.size(), 2u);
    EXPECT_EQ(src.records[0].rect, (keyed_texture::Rect{0, 0, 16, 32}));
    EXPECT_EQ(pack->usage_record_count, 2u);
    EXPECT_EQ(flush(), 1) << message;
    EXPECT_EQ(pack->dumps_queued, 2u);
    EXPECT_EQ(pack->usage_record_count, 0u);
    const std::vector<std::string> files = dumped();
    ASSERT_EQ(files.size(), 2u);
    std::vector<u64> palette_hashes;
    for (const std::string& f : files) {
        const KeyedTextureKey k = key_of(f);
        EXPECT_EQ(k.kind, k_keyed_kind_texupload);
        EXPECT_EQ(k.mode, k_keyed_mode_p4);
        // Both files carry the hash of the whole upload, even the one showing only half its width.
        EXPECT_EQ(k.hash, live_hash(640, 0, 16, 32));
        palette_hashes.push_back(k.palette_hash);
        int w = 0, h = 0;
        const std::vector<u8> px = load(f, w, h);
        ASSERT_EQ(k.width, w);
        ASSERT_EQ(k.height, h);
        // Every texel is its palette entry, from the record's own CLUT.
        const u32 clut_x = k.width == 64 ? 0 : 16;
        // Samples instead of walking every pixel. The step of 3 across still visits all four texel
        // positions in a word.
        for (int y = 0; y < h; y += 5) {
            for (int x = 0; x < w; x += 3) {
                const u16 word = at(640 + (k.offset_x + x) / 4, k.offset_y + y);
                const u16 v = at(clut_x + ((word >> (4 * ((k.offset_x + x) % 4))) & 15), 480);
                std::vector<u8> want = rgba_of(v);
                // Bit 15 matters only in the file whose record saw the semitransparent draw.
                if (k.semitransparent && (v & 0x8000)) want[3] = 143;
                EXPECT_TRUE(std::equal(want.begin(), want.end(), px.begin() + (size_t(y) * w + x) * 4)) << f;
            }
        }
    }
    EXPECT_NE(palette_hashes[0], palette_hashes[1]);
    // Only the grown record is 64 texels wide; the other stays at 32.
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [&](const std::string& f) { return key_of(f).width == 64; }), 1);
}

TEST_F(KeyedDump, EightBitPaletteCutAtTheVramEdge) {
    // Each word holds texels 2x and 2x + 1, the first in the low byte. A row has 64 texels, so
    // four rows run through all 256 indices.
    for (u32 y = 0; y < 16; ++y)  // indices 0 to 255 over and over
        for (u32 x = 0; x < 32; ++x) at(640 + x, y) = static_cast<u16>(((y * 64 + 2 * x) & 0xFF) | ((y * 64 + 2 * x + 1) & 0xFF) << 8);
    ASSERT_EQ(keyed_texture_pack_track_upload(pack, 640, 0, 32, 16, vram.data(), vram.size()), 1);
    palette(896, 500, 128, 0x0021);
    EXPECT_EQ(draw(query(640, 0, 1, 0, 63, 0, 15, 1016, 500)), 0);  // not on a 16-word boundary
    EXPECT_EQ(pack->usage_record_count, 0u);
    // Column 896 leaves 1024 - 896 = 128 words for a palette that would normally have 256.
    EXPECT_EQ(draw(query(640, 0, 1, 0, 63, 0, 15, 896, 500)), 1);
    const keyed_texture::UsageRecord& r = pack->uploads.back().source->records.at(0);
    EXPECT_EQ(r.palette_size, 128u);
    EXPECT_EQ(r.palette[127], at(1023, 500));
    EXPECT_EQ(r.palette[128], 0u);
    ASSERT_EQ(flush(), 1) << message;
    const std::vector<std::string> files = dumped();
    ASSERT_EQ(files.size(), 1u);
    const KeyedTextureKey k = key_of(files[0]);
    EXPECT_EQ(k.palette_min, 0u);
    EXPECT_EQ(k.palette_max, 127u);  // the reduced range stops at the copied entries
    int w = 0, h = 0;
    const std::vector<u8> px = load(files[0], w, h);
    ASSERT_EQ(w, 64);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const u32 index = (y * 64 + x) & 0xFF;
            // Indices from 128 up read the zero entries behind the copied ones, which come out
            // fully transparent.
            const std::vector<u8> want = index < 128 ? rgba_of(at(896 + index, 500)) : std::vector<u8>{0, 0, 0, 0};
            ASSERT_TRUE(std::equal(want.begin(), want.end(), px.begin() + (size_t(y) * w + x) * 4)) << x << "," << y;
        }
    }
}

// Covers the option that gates 15-bit dumps and each way a colour word can get its alpha.
TEST_F(KeyedDump, FifteenBitColoursAndAlpha) {
    ASSERT_EQ(upload(768, 256, 16, 16), 1);
    EXPECT_EQ(draw(query(768, 256, 2, 0, 15, 0, 15), 1), 0);  // "DumpC16Textures" off
    // The upload counts as used even though nothing was recorded, since it is marked before the
    // option is tested.
    EXPECT_TRUE(pack->uploads[0].source->used);
    EXPECT_EQ(pack->usage_record_count, 0u);

    pack->config.dump_c16_textures = true;
    // In order: black with bit 15 set, the transparent zero, white without bit 15, one step in
    // each channel, and 16 in red alone.
    const u16 row[5] = {0x8000, 0x0000, 0x7FFF, 0x0421, 0x0010};
    for (u32 i = 0; i < 5; ++i) at(768 + i, 256) = row[i];
    // Tracked again because the earlier snapshot was taken before these words were written.
    ASSERT_EQ(keyed_texture_pack_track_upload(pack, 768, 256, 16, 16, vram.data(), vram.size()), 1);
    EXPECT_EQ(draw(query(768, 256, 2, 0, 15, 0, 15), 1), 1);
    ASSERT_EQ(flush(), 1) << message;
    const std::vector<std::string> files = dumped();
    ASSERT_EQ(files.size(), 1u);
    const KeyedTextureKey k = key_of(files[0]);
    EXPECT_EQ(k.mode, k_keyed_mode_c16);
    EXPECT_EQ(k.semitransparent, 1u);
    int w = 0, h = 0;
    const std::vector<u8> px = load(files[0], w, h);
    // Only the first word has bit 15 set, so it alone gets 143 in this semitransparent dump.
    const u8 want[5][4] = {{0, 0, 0, 143}, {0, 0, 0, 0}, {255, 255, 255, 255}, {8, 8, 8, 255}, {132, 0, 0, 255}};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(std::equal(want[i], want[i] + 4, px.begin() + i * 4)) << i;
}

// The narrow upload is dropped by the width threshold; the second part shows that a dump leaves a
// file with the same name untouched.
TEST_F(KeyedDump, NarrowTexturesAreNotDumpedAndExistingFilesStand) {
    ASSERT_EQ(upload(640, 0, 2, 16), 1);  // 8 texels of 4 bits
    ASSERT_EQ(upload(704, 0, 4, 16, 2), 1);  // 16 texels
    palette(0, 480, 16, 0x0001);
    // Still reported as news: the threshold applies when the record is finalized, not when the
    // draw is recorded.
    EXPECT_EQ(draw(query(640, 0, 0, 0, 7, 0, 15, 0, 480)), 1);
    EXPECT_EQ(draw(query(704, 0, 0, 0, 15, 0, 15, 0, 480)), 1);
    ASSERT_EQ(flush(), 1) << message;
    std::vector<std::string> files = dumped();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(key_of(files[0]).width, 16u);

    // Forgotten by the history, the same texture is due again; the file already there stays.
    std::ofstream(pack->dumps_dir / files[0], std::ios::trunc) << "keep";
    keyed_texture_pack_reset_dump(pack);
    EXPECT_EQ(draw(query(704, 0, 0, 0, 15, 0, 15, 0, 480)), 1);
    EXPECT_EQ(flush(), 1) << message;
    // Counts queued jobs, so the second one is included although its write found the file and left
    // it.
    EXPECT_EQ(pack->dumps_queued, 2u);
    EXPECT_EQ(dumped(), files);  // no temporary left either
    std::ifstream in(pack->dumps_dir / files[0]);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "keep");
}

TEST_F(KeyedDump, ReducedPaletteRangeHashesTheFirstEntries) {
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 4; ++x) at(640 + x, y) = y % 2 ? 0x3543 : 0x3453;  // indices 3 to 5
    ASSERT_EQ(keyed_texture_pack_track_upload(pack, 640, 0, 4, 16, vram.data(), vram.size()), 1);
    // The palette must be in place before the draw, which copies it into the record.
    palette(32, 400, 16, 0x0101);
    EXPECT_EQ(draw(query(640, 0, 0, 0, 15, 0, 15, 32, 400)), 1);
    ASSERT_EQ(flush(), 1) << message;
    ASSERT_EQ(dumped().size(), 1u);
    const KeyedTextureKey k = key_of(dumped()[0]);
    EXPECT_EQ(k.palette_min, 3u);
    EXPECT_EQ(k.palette_max, 5u);
    // The range 3..5 has three entries, and the hash takes the first three words of the CLUT
    // rather than entries 3 to 5.
    EXPECT_EQ(k.palette_hash, keyed_texture_hash_words_le(&at(32, 400), 3));
}

TEST_F(KeyedDump, CheckpointsKeepRecordsAndTheHistoryStopsRepeats) {
    ASSERT_EQ(upload(640, 0, 16, 16), 1);
    palette(0, 480, 16, 0x0001);
    const HdTextureDrawQuery q = query(640, 0, 0, 0, 63, 0, 15, 0, 480);
    EXPECT_EQ(draw(q), 1);
    // The 256th call checkpoints only when the second since the last one has passed.
    pack->next_checkpoint = std::chrono::steady_clock::now() + std::chrono::hours(1);
    // With the draw above this makes 256 calls, so the clock is read on the last one, but the
    // checkpoint time is still an hour away.
    for (int i = 1; i < 256; ++i) ASSERT_EQ(draw(q), 0);
    EXPECT_EQ(pack->dumps_queued, 0u);
    EXPECT_TRUE(pack->uploads[0].source->pending);
    pack->next_checkpoint = std::chrono::steady_clock::now();
    // Calls 257 to 511: the time has come, yet the clock is not read between multiples of 256.
    for (int i = 0; i < 255; ++i) ASSERT_EQ(draw(q), 0);
    EXPECT_EQ(pack->dumps_queued, 0u);
    // The checkpoint queues a file, but the draw itself brought nothing new, hence 0.
    EXPECT_EQ(draw(q), 0);  // the 512th
    EXPECT_EQ(pack->dumps_queued, 1u);
    EXPECT_GT(pack->next_checkpoint, std::chrono::steady_clock::now());
    EXPECT_FALSE(pack->uploads[0].source->pending);
    EXPECT_EQ(pack->uploads[0].source->records.size(), 1u);  // kept
    // Nothing is pending after the checkpoint above, so this one succeeds without queueing.
    EXPECT_EQ(keyed_texture_pack_checkpoint_dumps(pack, message, sizeof message), 1);
    EXPECT_EQ(flush(), 1) << message;
    EXPECT_EQ(pack->dumps_queued, 1u);  // the name was dumped already
    EXPECT_EQ(pack->usage_record_count, 0u);
    EXPECT_EQ(dumped().size(), 1u);
    EXPECT_EQ(flush(), 1);  // nothing queued, no error: at once
}

TEST_F(KeyedDump, TheHistoryForgetsTheOldestOf8192Names) {
    keyed_texture::DumpHistory& history = *pack->dump_history;
    // Fills the set and the queue together, as finalize_source does, up to the limit, so a single
    // real dump has to push one name out.
    for (int i = 0; i < 8192; ++i) {
        history.dumped_names.insert("name" + std::to_string(i));
        history.dump_order.push_back("name" + std::to_string(i));
    }
    ASSERT_EQ(upload(640, 0, 16, 16), 1);
    palette(0, 480, 16, 0x0001);
    EXPECT_EQ(draw(query(640, 0, 0, 0, 63, 0, 15, 0, 480)), 1);
    ASSERT_EQ(flush(), 1) << message;
    ASSERT_EQ(dumped().size(), 1u);
    EXPECT_EQ(history.dumped_names.size(), 8192u);
    EXPECT_EQ(history.dump_order.size(), 8192u);
    EXPECT_FALSE(history.dumped_names.count("name0"));
    EXPECT_TRUE(history.dumped_names.count("name1"));
    // The history holds names without the extension.
    EXPECT_EQ(history.dump_order.back() + ".png", dumped()[0]);
}

TEST_F(KeyedDump, WriterErrorsStopRecordingUntilReset) {
    ASSERT_EQ(upload(640, 0, 16, 16), 1);
    palette(0, 480, 16, 0x0001);
    HdTextureDrawQuery bad = query(640, 0, 0, 0, 63, 0, 15, 0, 480);
    bad.vram = nullptr;
    {
        // Takes the place of a failed write; the lock is needed because the worker thread shares
        // this field.
        std::lock_guard<std::mutex> lock(pack->worker.mutex);
        pack->worker.error = "cannot write texture dump PNG";
    }
    // The missing VRAM pointer makes query_rect refuse the query before the worker's error is
    // looked at.
    EXPECT_EQ(draw(bad), 0);  // not valid: the worker is not asked
    EXPECT_EQ(draw(query(640, 0, 0, 0, 63, 0, 15, 0, 480)), -1);
    EXPECT_STREQ(message, "cannot write texture dump PNG");
    EXPECT_EQ(pack->usage_record_count, 0u);
    // The error stays after being reported, so the flush returns it again even with nothing to
    // write.
    EXPECT_EQ(flush(), -1);
    EXPECT_STREQ(message, "cannot write texture dump PNG");
    EXPECT_EQ(keyed_texture_pack_dump_draw(nullptr, &bad, 0, message, sizeof message), -1);
    EXPECT_EQ(keyed_texture_pack_flush_dumps(nullptr, nullptr, 0), -1);
    keyed_texture_pack_reset_dump(pack);
    EXPECT_EQ(draw(query(640, 0, 0, 0, 63, 0, 15, 0, 480)), 1);

    // A dumps folder that cannot be made: the worker's error reaches the flush.
    fs::create_directories(pack->dumps_dir.parent_path());
    // A plain file at the folder's path makes create_directories fail in the worker, which is the
    // first to notice; the draw above still succeeded.
    std::ofstream(pack->dumps_dir) << "a file";
    EXPECT_EQ(flush(), -1);
    EXPECT_EQ(std::string(message).rfind("cannot create texture dump directory: ", 0), 0u) << message;
    EXPECT_EQ(draw(query(640, 0, 0, 0, 63, 0, 15, 0, 480)), -1);
    fs::remove(pack->dumps_dir);
    keyed_texture_pack_reset_dump(pack);
}

// Shows when draws share a page snapshot: two CLUTs on one page give two, while two areas of a
// 15-bit page share one.
TEST_F(KeyedDump, TexturePageSnapshotsPerPaletteExceptFifteenBit) {
    pack->config.dump_texture_pages = true;
    pack->config.dump_c16_textures = true;
    fill(640, 0, 64, 256, 3);
    palette(0, 480, 16, 0x0001);
    palette(16, 480, 16, 0x0400);
    EXPECT_EQ(draw(query(640, 0, 0, 0, 63, 0, 31, 0, 480)), 1);
    EXPECT_EQ(draw(query(640, 0, 0, 0, 63, 0, 31, 16, 480)), 1);
    EXPECT_EQ(pack->page_sources.size(), 2u);
    EXPECT_EQ(draw(query(0, 256, 2, 0, 31, 0, 31)), 1);
    EXPECT_EQ(draw(query(0, 256, 2, 32, 63, 0, 31)), 1);
    EXPECT_EQ(pack->page_sources.size(), 3u);
    // At 15 bits a texel is a whole word, so the page is 256 words wide; at 4 bits it would be 64.
    EXPECT_EQ(pack->page_sources[2].source->rect, (keyed_texture::Rect{0, 256, 256, 256}));
    ASSERT_EQ(flush(), 1) << message;
    const std::vector<std::string> files = dumped();
    ASSERT_EQ(files.size(), 3u);
    for (const std::string& f : files) {
        const KeyedTextureKey k = key_of(f);
        EXPECT_EQ(k.kind, k_keyed_kind_texpage) << f;
        if (k.mode == k_keyed_mode_c16) {
            EXPECT_EQ(k.width, 64u);
            // The two 15-bit draws cover u 0 to 31 and 32 to 63, and the file's hash covers their
            // joint box of 64 by 32 words.
            EXPECT_EQ(k.hash, live_hash(0, 256, 64, 32));
        } else {
            // 64 texels of 4 bits are 16 words. Both palette files share this hash and differ in
            // their palette hash.
            EXPECT_EQ(k.hash, live_hash(640, 0, 16, 32));
        }
    }
}

TEST_F(KeyedDump, TheRecordBudgetDumpsTheOldestFirst) {
    ASSERT_EQ(upload(640, 0, 16, 16), 1);
    ASSERT_EQ(upload(704, 0, 16, 16, 2), 1);
    palette(0, 480, 16, 0x0001);
    EXPECT_EQ(draw(query(640, 0, 0, 0, 63, 0, 15, 0, 480)), 1);
    // As if 8191 more records were held elsewhere: the next new record dumps the oldest Source.
    pack->usage_record_count = 8192;
    EXPECT_EQ(draw(query(704, 0, 0, 0, 63, 0, 15, 0, 480)), 1) << message;
    EXPECT_TRUE(pack->uploads[0].source->records.empty());
    EXPECT_EQ(pack->uploads[1].source->records.size(), 1u);
    // One record was dropped and one added, which leaves the count where it was.
    EXPECT_EQ(pack->usage_record_count, 8192u);
    EXPECT_EQ(pack->dumps_queued, 1u);
    // Nothing left to dump but still full.
    pack->usage_record_count = 8194;
    // The only record left is dropped, but 8194 - 1 is still above the limit, so the draw fails.
    EXPECT_EQ(draw(query(640, 0, 0, 0, 63, 0, 15, 16, 480)), -1);
    EXPECT_STREQ(message, "palette record budget exhausted");
    pack->usage_record_count = 1;
    keyed_texture_pack_reset_dump(pack);
}

}  // namespace
