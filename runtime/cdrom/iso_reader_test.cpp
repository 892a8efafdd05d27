/*
 * Builds small disc images on disk, opens them through PS1::ISOReader and checks what comes back
 * byte for byte. The expected bytes come from seeded patterns, the image writer's result or
 * hand-made sectors, so a failure points at the reader's handling of a container, a cue layout,
 * CHD metadata, ISO9660 records or subchannel Q. Tests work in scratch folders and often reopen
 * one reader on image after image, which also checks that no state of the last image survives.
 * Most reads are addressed by LBA, where 0 is the first sector of track 1 and gaps between tracks
 * count.
 */
#include "runtime/cdrom/iso_reader.h"

#include "runtime/cdrom/chd_codecs.h"
#include "runtime/cdrom/test/disc_test_util.h"
#include "tools/discimage/disc_image.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace HalcyneV4;
using PS1::ISOFileEntry;
using disc_test::read_bytes;
using disc_test::write_bytes;
using disc_test::write_file;
namespace fs = std::filesystem;

// A linear congruential generator, so the same n and seed give the same bytes on each call and
// tests can rebuild expected data instead of keeping it. Byte i does not depend on n: a shorter
// pattern is a prefix of a longer one with the same seed, which the partial read in Iso9660Lookups
// relies on.
std::vector<u8> pattern(size_t n, u32 seed) {
    std::vector<u8> v(n);
    u32 x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of such a generator repeat after short
        // periods.
        b = static_cast<u8>(x >> 16);
    }
    return v;
}

// The sizes are chosen for their edges: 5,000 bytes fill two sectors and 904 bytes of a third,
// 200,000 bytes need 98 sectors and so lift the image over the 64 that the CHD test asks for, and
// EMPTY.DAT has no data at all. SYSTEM.CNF must stay at index 0, since its text is filled in
// afterwards through files[0].
DiscImageSpec data_spec() {
    DiscImageSpec spec;
    spec.volume_id = "HALCYNE_TEST";
    spec.files = {
        {"SYSTEM.CNF", std::vector<u8>{}},
        {"SLUS_900.00", pattern(5000, 1)},
        {"DATA/LEVEL1.DAT", pattern(3000, 2)},
        {"DATA/BIG.BIN", pattern(200000, 3)},
        {"EMPTY.DAT", {}},
    };
    std::string cnf = "BOOT = cdrom:\\SLUS_900.00;1\r\nTCB = 4\r\n";
    spec.files[0].bytes.assign(cnf.begin(), cnf.end());
    return spec;
}

std::vector<u8> audio_pcm(u32 sectors, u32 seed) { return pattern(static_cast<size_t>(sectors) * 2352, seed); }

// The user data of every raw sector, as a cooked 2,048-byte image.
std::vector<u8> cooked_of(const std::vector<u8>& raw) {
    std::vector<u8> out;
    // In a mode 2 raw sector the user data follows 12 sync bytes, a 4-byte header and an 8-byte
    // subheader, hence 24. A tail shorter than 2,352 bytes is left out.
    for (size_t at = 0; at + 2352 <= raw.size(); at += 2352) out.insert(out.end(), raw.begin() + at + 24, raw.begin() + at + 24 + 2048);
    return out;
}

void expect_same_files(PS1::ISOReader& r, const DiscImageSpec& spec) {
    EXPECT_EQ(r.GetVolumeID(), "HALCYNE_TEST");
    for (const DiscFile& f : spec.files) {
        SCOPED_TRACE(f.iso_path);
        // The buffer is 100 bytes larger than the file, so ReadFile has to return the file's own
        // size and not the capacity it was given. The slack is cut off before the compare; for
        // EMPTY.DAT that leaves two empty vectors.
        std::vector<u8> got(f.bytes.size() + 100, 0xEE);
        EXPECT_EQ(r.ReadFile(f.iso_path, got.data(), got.size()), f.bytes.size());
        got.resize(f.bytes.size());
        EXPECT_EQ(got, f.bytes);
        EXPECT_EQ(r.GetFileSize(f.iso_path), f.bytes.size());
    }
}

// Turns one raw bin into raw, cooked and CHD forms and holds them all to the same bytes. The bin
// is the reference: sector counts, user data and raw sectors are compared with it, so the image
// writer's output has to be a whole number of 2,352-byte sectors first.
TEST(ISOReader, SameFilesFromEveryKindOfImage) {
    fs::path dir = disc_test::scratch_dir("img");
    const DiscImageSpec spec = data_spec();
    DiscImageResult res = disc_write_image(spec, dir / "game.cue");
    const std::vector<u8> raw = read_bytes(res.tracks[0].bin);
    ASSERT_EQ(raw.size() % 2352, 0u);
    const u32 sectors = static_cast<u32>(raw.size() / 2352);
    ASSERT_GE(sectors, 64u);  // chdman writes broken hunk maps for CHDs of under 8 hunks

    fs::create_directories(dir / "raw");
    fs::create_directories(dir / "cooked");
    write_bytes(dir / "raw" / "game.img", raw);
    write_bytes(dir / "cooked" / "game.iso", cooked_of(raw));
    write_file(dir / "cooked" / "cooked.cue", "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");

    std::vector<std::pair<std::string, fs::path>> images = {
        {"cue/bin", dir / "game.cue"},
        {"single raw", dir / "raw" / "game.img"},
        {"cooked iso", dir / "cooked" / "game.iso"},
        {"cooked cue", dir / "cooked" / "cooked.cue"},
    };
    // One CHD per codec, since each takes its own decoding path: cdlz is LZMA, cdzl is Deflate and
    // cdfl is FLAC.
    for (const char* codec : {"cdlz", "cdzl", "cdfl"}) {
        fs::path chd = dir / (std::string("game_") + codec + ".chd");
        ASSERT_TRUE(disc_test::make_chd(dir / "game.cue", chd, codec)) << codec;
        images.push_back({std::string("chd ") + codec, chd});
    }
    ASSERT_TRUE(disc_test::make_chd(dir / "cooked" / "cooked.cue", dir / "cooked.chd", "cdzl"));
    images.push_back({"chd from cooked", dir / "cooked.chd"});

    for (const auto& [label, path] : images) {
        SCOPED_TRACE(label);
        PS1::ISOReader r;
        ASSERT_TRUE(r.Open(path.string()));
        EXPECT_EQ(r.GetSectorCount(), sectors);
        EXPECT_EQ(r.TrackCount(), 1u);
        expect_same_files(r, spec);
        u8 s[2048];
        u8 full[2352];
        // The label decides whether raw reads are compared: a cooked source has lost its sync,
        // header and error correction bytes, so there is nothing to match. A new image with a
        // cooked source needs "cooked" in its label, or the raw compare will run on it.
        bool raw_kind = label.find("cooked") == std::string::npos;
        for (u32 lba = 0; lba < sectors; ++lba) {
            ASSERT_TRUE(r.ReadSector(lba, s)) << lba;
            ASSERT_EQ(std::memcmp(s, raw.data() + static_cast<size_t>(lba) * 2352 + 24, 2048), 0) << lba;
            if (raw_kind) {
                ASSERT_TRUE(r.ReadRawSector(lba, full)) << lba;
                ASSERT_EQ(std::memcmp(full, raw.data() + static_cast<size_t>(lba) * 2352, 2352), 0) << lba;
            }
        }
        // The count is one past the last LBA, so this is the first sector that must fail.
        EXPECT_FALSE(r.ReadSector(sectors, s));
        EXPECT_FALSE(r.ReadRawSector(sectors, full));
    }
}

// Checks a data track followed by two audio tracks, first through the cue and then through CHDs
// made from it. audio_tracks[0] is track 2 of the disc and res.tracks[1], because the data track
// takes number 1.
TEST(ISOReader, MultiTrackImageWithPregapsAndAudio) {
    fs::path dir = disc_test::scratch_dir("img");
    DiscImageSpec spec = data_spec();
    spec.audio_tracks = {{audio_pcm(40, 7), 150, true}, {audio_pcm(30, 8), 75, false}};
    for (DiscBinLayout layout : {DiscBinLayout::single_bin, DiscBinLayout::bin_per_track}) {
        SCOPED_TRACE(layout == DiscBinLayout::single_bin ? "single bin" : "bin per track");
        spec.layout = layout;
        fs::path sub = dir / (layout == DiscBinLayout::single_bin ? "one" : "split");
        fs::create_directories(sub);
        DiscImageResult res = disc_write_image(spec, sub / "game.cue");
        ASSERT_EQ(res.tracks.size(), 3u);
        // start_lba already lies behind the track's pregap, so the last track's start plus its
        // length is the end of the disc, gaps included.
        const u32 total = res.tracks[2].start_lba + res.tracks[2].sectors;

        PS1::ISOReader cue;
        ASSERT_TRUE(cue.Open((sub / "game.cue").string()));
        EXPECT_EQ(cue.GetSectorCount(), total);
        ASSERT_EQ(cue.TrackCount(), 3u);
        for (const DiscTrackInfo& t : res.tracks) {
            EXPECT_EQ(cue.TrackStartLBA(static_cast<int>(t.number)), t.start_lba) << t.number;
            EXPECT_EQ(cue.TrackPregapLBA(static_cast<int>(t.number)), t.pregap_lba) << t.number;
            EXPECT_EQ(cue.TrackIsAudio(static_cast<int>(t.number)), t.number != 1) << t.number;
        }
        expect_same_files(cue, spec);

        // Audio comes back as stored: little-endian PCM; the PREGAP-line gap reads as zeros.
        u8 full[2352];
        // Sector 3 of the track starts at byte 3 * 2352 = 7056 of its PCM; an offset inside the
        // track shows up a start that is off by a sector.
        ASSERT_TRUE(cue.ReadRawSector(res.tracks[1].start_lba + 3, full));
        EXPECT_EQ(std::memcmp(full, spec.audio_tracks[0].pcm.data() + 3 * 2352, 2352), 0);
        // The gap before track 3 is 75 sectors long, so sector 10 lies well inside it.
        ASSERT_TRUE(cue.ReadRawSector(res.tracks[2].pregap_lba + 10, full));
        EXPECT_EQ(std::count(full, full + 2352, 0), 2352);
        ASSERT_TRUE(cue.ReadRawSector(res.tracks[2].start_lba, full));
        EXPECT_EQ(std::memcmp(full, spec.audio_tracks[1].pcm.data(), 2352), 0);

        bool valid = false;
        u8 q[12];
        // Sector 80 of track 2 is 1 second and 5 frames in, at 75 sectors a second, so the
        // relative time in bytes 3 to 5 reads 00:01:05 in BCD. The first byte is 0x01 for audio,
        // where a data track has 0x41.
        ASSERT_TRUE(cue.ReadSubChannelQ(res.tracks[1].start_lba + 80, q, &valid));
        EXPECT_TRUE(valid);
        EXPECT_EQ(q[0], 0x01);
        EXPECT_EQ(q[1], 0x02);
        EXPECT_EQ(q[3], 0x00);
        EXPECT_EQ(q[4], 0x01);
        EXPECT_EQ(q[5], 0x05);

        for (const char* codec : {"cdlz", "cdfl"}) {
            SCOPED_TRACE(codec);
            fs::path chd = sub / (std::string("game_") + codec + ".chd");
            ASSERT_TRUE(disc_test::make_chd(sub / "game.cue", chd, codec));
            PS1::ISOReader c;
            ASSERT_TRUE(c.Open(chd.string()));
            EXPECT_EQ(c.GetSectorCount(), total);
            ASSERT_EQ(c.TrackCount(), 3u);
            for (int n = 1; n <= 3; ++n) {
                EXPECT_EQ(c.TrackStartLBA(n), cue.TrackStartLBA(n)) << n;
                EXPECT_EQ(c.TrackPregapLBA(n), cue.TrackPregapLBA(n)) << n;
                EXPECT_EQ(c.TrackIsAudio(n), cue.TrackIsAudio(n)) << n;
            }
            expect_same_files(c, spec);
            u8 a[2352], b[2352];
            // The cue reader stays open as the reference for the CHD reader. Walking all LBAs
            // takes in the gaps and both audio tracks, so a shifted track or swapped sample bytes
            // would show.
            for (u32 lba = 0; lba < total; ++lba) {
                ASSERT_TRUE(cue.ReadRawSector(lba, a)) << lba;
                ASSERT_TRUE(c.ReadRawSector(lba, b)) << lba;
                ASSERT_EQ(std::memcmp(a, b, 2352), 0) << lba;
            }
        }
    }
}

// Works through cue sheets whose track positions have to be derived from times, file lengths and
// gaps, then through the choice of the user data offset, and last through a file that is not raw
// at all.
TEST(ISOReader, CueLayoutEdgeCases) {
    fs::path dir = disc_test::scratch_dir("layout");
    // Fills the sectors with pattern bytes, then stamps only the sync and the mode byte at 15 on
    // each. The address bytes 12 to 14 stay noise, so the images open without a valid sector
    // address. The bytes are returned so that reads can be compared with them.
    auto raw_file = [&](const std::string& name, u32 sectors, u8 mode, u32 seed) {
        std::vector<u8> v = pattern(static_cast<size_t>(sectors) * 2352, seed);
        for (u32 i = 0; i < sectors; ++i) {
            u8* s = v.data() + static_cast<size_t>(i) * 2352;
            const u8 sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
            std::memcpy(s, sync, 12);
            s[15] = mode;
        }
        write_bytes(dir / name, v);
        return v;
    };
    raw_file("a.bin", 1000, 2, 1);
    raw_file("b.bin", 100, 2, 2);

    // Two tracks in one file with INDEX 00, then a second file behind a PREGAP, a POSTGAP, and
    // an INDEX past the end of its file.
    write_file(dir / "x.cue",
               "FILE \"a.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n"
               "  INDEX 00 00:10:00\n  INDEX 01 00:12:00\nFILE \"b.bin\" BINARY\n TRACK 03 AUDIO\n  PREGAP 00:02:00\n"
               "  INDEX 01 00:00:00\n  POSTGAP 00:01:00\n");
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open((dir / "x.cue").string()));
    // Times count 75 sectors a second: INDEX 00 at 10 s is 750 and INDEX 01 at 12 s is 900. a.bin
    // ends at 1000, where track 3's gap begins; its PREGAP of 2 s adds 150, so b.bin's first
    // sector is LBA 1150. Its 100 sectors and a POSTGAP of 75 end the disc at 1325.
    EXPECT_EQ(r.TrackPregapLBA(2), 750u);
    EXPECT_EQ(r.TrackStartLBA(2), 900u);
    EXPECT_EQ(r.TrackPregapLBA(3), 1000u);
    EXPECT_EQ(r.TrackStartLBA(3), 1150u);
    EXPECT_EQ(r.GetSectorCount(), 1000u + 150 + 100 + 75);
    u8 s[2352];
    ASSERT_TRUE(r.ReadRawSector(1000, s));
    EXPECT_EQ(std::count(s, s + 2352, 0), 2352);
    // LBA 1260 is the eleventh sector of the POSTGAP, which runs from 1250 to 1324 and has no
    // bytes in any file.
    ASSERT_TRUE(r.ReadRawSector(1150 + 100 + 10, s));
    EXPECT_EQ(std::count(s, s + 2352, 0), 2352);
    EXPECT_FALSE(r.ReadRawSector(1325, s));

    write_file(dir / "clamp.cue", "FILE \"b.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
                                  " TRACK 02 AUDIO\n  INDEX 01 00:05:00\n");
    // INDEX 01 at 5 s is sector 375, but b.bin holds only 100. The pregap position is held at the
    // file's end and the sector count stays 100, while the start keeps 375, so here a track start
    // can lie beyond the last readable sector.
    ASSERT_TRUE(r.Open((dir / "clamp.cue").string()));
    EXPECT_EQ(r.GetSectorCount(), 100u);
    EXPECT_EQ(r.TrackPregapLBA(2), 100u);
    EXPECT_EQ(r.TrackStartLBA(2), 100u + 275u);

    // User data sits at byte 16 in MODE1/2352 tracks, at 24 in mode 2; a bare raw image asks
    // the sector's own mode byte.
    std::vector<u8> m1 = raw_file("m1.bin", 20, 1, 3);
    write_file(dir / "m1.cue", "FILE \"m1.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n");
    // Both cues name the same file, whose mode bytes are 1. Offset 24 through this one shows that
    // the type in the cue wins over the sector's own mode byte.
    write_file(dir / "m2.cue", "FILE \"m1.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n");
    u8 d[2048];
    ASSERT_TRUE(r.Open((dir / "m1.cue").string()));
    ASSERT_TRUE(r.ReadSector(5, d));
    EXPECT_EQ(std::memcmp(d, m1.data() + 5 * 2352 + 16, 2048), 0);
    ASSERT_TRUE(r.Open((dir / "m2.cue").string()));
    ASSERT_TRUE(r.ReadSector(5, d));
    EXPECT_EQ(std::memcmp(d, m1.data() + 5 * 2352 + 24, 2048), 0);
    ASSERT_TRUE(r.Open((dir / "m1.bin").string()));
    ASSERT_TRUE(r.ReadSector(5, d));
    EXPECT_EQ(std::memcmp(d, m1.data() + 5 * 2352 + 16, 2048), 0);

    // Without the sync pattern a file is cooked, even at a multiple of 2,352 bytes.
    std::vector<u8> plain = pattern(2352 * 8, 4);
    // The sync pattern begins with 0, so this byte rules it out whatever the pattern produced.
    plain[0] = 0x55;
    write_bytes(dir / "plain.iso", plain);
    ASSERT_TRUE(r.Open((dir / "plain.iso").string()));
    // 18,816 bytes give 9 whole sectors of 2,048; the last 384 bytes are not counted.
    EXPECT_EQ(r.GetSectorCount(), 2352u * 8 / 2048);
    EXPECT_FALSE(r.ReadRawSector(1, s));
    ASSERT_TRUE(r.ReadSector(1, d));
    EXPECT_EQ(std::memcmp(d, plain.data() + 2048, 2048), 0);
}

// The track metadata of a CHD, rewritten in place (a shorter text ends at a NUL): the fields
// the walk reads decide, SUBTYPE, PGSUB and POSTGAP are read and not used.
TEST(ISOReader, ChdTrackMetadataFields) {
    fs::path dir = disc_test::scratch_dir("chdmeta");
    DiscImageResult res = disc_write_image(data_spec(), dir / "game.cue");
    ASSERT_TRUE(disc_test::make_chd(dir / "game.cue", dir / "game.chd", "cdzl"));
    const std::vector<u8> made = read_bytes(dir / "game.chd");
    const std::string head = "TRACK:1 TYPE:";
    const auto at = std::search(made.begin(), made.end(), head.begin(), head.end());
    ASSERT_NE(at, made.end());
    const size_t offset = static_cast<size_t>(at - made.begin());
    // The length of the text up to its NUL. A replacement may use at most this much, because
    // growing the text would move or overwrite what follows it in the CHD.
    const size_t room = static_cast<size_t>(std::find(at, made.end(), u8{0}) - at);
    const u32 frames = res.tracks[0].sectors;
    const std::string f = std::to_string(frames);
    struct Case {
        const char* name;
        std::string text;
        bool opens;
        u32 sectors, start;
    };
    // FRAMES counts what the file stores. A PGTYPE starting with V says the pregap is among those
    // frames, so PREGAP:100 moves the start to 100 and leaves the count alone. Without the V the
    // 100 sectors come on top, giving frames + 100. The last two numbers are not looked at for a
    // text that must not open.
    const std::vector<Case> cases = {
        {"as made", "TRACK:1 TYPE:MODE2_RAW SUBTYPE:NONE FRAMES:" + f + " PREGAP:0 PGTYPE:MODE2 PGSUB:NONE POSTGAP:0",
         true, frames, 0},
        {"a long POSTGAP", "TRACK:1 TYPE:MODE2_RAW SUBTYPE:X FRAMES:" + f + " PREGAP:0 PGTYPE:X PGSUB:X POSTGAP:9999999",
         true, frames, 0},
        {"a stored pregap", "TRACK:1 TYPE:MODE2_RAW SUBTYPE:X FRAMES:" + f + " PREGAP:100 PGTYPE:VX PGSUB:X POSTGAP:0",
         true, frames, 100},
        {"a pregap not stored", "TRACK:1 TYPE:MODE2_RAW SUBTYPE:X FRAMES:" + f + " PREGAP:100 PGTYPE:X PGSUB:X POSTGAP:0",
         true, frames + 100, 100},
        {"an unknown TYPE", "TRACK:1 TYPE:MODE3 SUBTYPE:X FRAMES:" + f + " PREGAP:0 PGTYPE:X PGSUB:X POSTGAP:0", false, 0, 0},
        {"a POSTGAP that is no number", "TRACK:1 TYPE:MODE2_RAW SUBTYPE:X FRAMES:" + f + " PREGAP:0 PGTYPE:X PGSUB:X POSTGAP:X",
         false, 0, 0},
        {"a track out of order", "TRACK:2 TYPE:MODE2_RAW SUBTYPE:X FRAMES:" + f + " PREGAP:0 PGTYPE:X PGSUB:X POSTGAP:0",
         false, 0, 0},
        {"no frames", "TRACK:1 TYPE:MODE2_RAW SUBTYPE:X FRAMES:0 PREGAP:0 PGTYPE:X PGSUB:X POSTGAP:0", false, 0, 0},
        {"a field missing", "TRACK:1 TYPE:MODE2_RAW SUBTYPE:X FRAMES:" + f + " PREGAP:0 PGTYPE:X PGSUB:X", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.text.size(), room);
        std::vector<u8> chd = made;
        // Clears the whole old text first, or the tail of the longer original would follow a
        // shorter replacement.
        std::fill(chd.begin() + static_cast<long>(offset), chd.begin() + static_cast<long>(offset + room), u8{0});
        std::copy(c.text.begin(), c.text.end(), chd.begin() + static_cast<long>(offset));
        write_bytes(dir / "edited.chd", chd);
        // A new reader for each case, so the last one is destroyed before edited.chd is written
        // again.
        PS1::ISOReader r;
        ASSERT_EQ(r.Open((dir / "edited.chd").string()), c.opens);
        if (!c.opens) continue;
        EXPECT_EQ(r.GetSectorCount(), c.sectors);
        EXPECT_EQ(r.TrackStartLBA(1), c.start);
        EXPECT_EQ(r.TrackPregapLBA(1), 0u);
        u8 raw[2352];
        // The difference is the number of pregap sectors that are not stored: 100 in that case, 0
        // in the others that open. Either way it is the LBA of the file's first frame.
        ASSERT_TRUE(r.ReadRawSector(c.sectors - frames, raw));
        EXPECT_EQ(std::memcmp(raw, read_bytes(res.tracks[0].bin).data(), 2352), 0) << "the first stored frame";
        if (c.sectors > frames) {
            ASSERT_TRUE(r.ReadRawSector(0, raw));
            EXPECT_EQ(std::count(raw, raw + 2352, 0), 2352) << "a pregap not stored reads as zeros";
        }
    }
}

// Feeds one reader cut, missing, unsupported and damaged images in turn. The order matters in
// places: a refused open comes after a good one, to show that the earlier disc does not stay
// readable.
TEST(ISOReader, DamagedAndMissingInputs) {
    fs::path dir = disc_test::scratch_dir("bad");
    DiscImageResult res = disc_write_image(data_spec(), dir / "game.cue");
    std::vector<u8> raw = read_bytes(res.tracks[0].bin);
    const u32 sectors = static_cast<u32>(raw.size() / 2352);

    // A truncated bin: the partial last sector is not part of the disc, and a failed read does
    // not spoil the next one.
    std::vector<u8> cut(raw.begin(), raw.begin() + static_cast<long>(sectors - 1) * 2352 + 1000);
    write_bytes(dir / "cut.bin", cut);
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open((dir / "cut.bin").string()));
    EXPECT_EQ(r.GetSectorCount(), sectors - 1);
    u8 d[2048];
    EXPECT_FALSE(r.ReadSector(sectors - 1, d));
    // The largest LBA is -1 when taken as signed and would pass a signed check against the count.
    EXPECT_FALSE(r.ReadSector(0xFFFFFFFFu, d));
    EXPECT_TRUE(r.ReadSector(sectors - 2, d));
    EXPECT_FALSE(r.ReadSector(0, nullptr));

    // A cue whose FILE was lost (or shrank to nothing) does not open and leaves the reader closed.
    write_file(dir / "lost.cue", "FILE \"lost.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n");
    EXPECT_FALSE(r.Open((dir / "lost.cue").string()));
    EXPECT_FALSE(r.IsOpen());
    EXPECT_FALSE(r.ReadSector(16, d));
    write_bytes(dir / "empty.bin", {});
    EXPECT_FALSE(r.Open((dir / "empty.bin").string()));
    // cut.bin opened above, so this cue and the next are refused for what they say: tracks of
    // 2,352 and 2,048 bytes sharing one file, and a FILE of type WAVE.
    write_file(dir / "mixed.cue", "FILE \"cut.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
                                  " TRACK 02 MODE1/2048\n  INDEX 01 00:00:10\n");
    EXPECT_FALSE(r.Open((dir / "mixed.cue").string()));
    write_file(dir / "wave.cue", "FILE \"cut.bin\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
    EXPECT_FALSE(r.Open((dir / "wave.cue").string()));
    write_file(dir / "far.cue", "FILE \"/etc/hostname\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n");
    EXPECT_FALSE(r.Open((dir / "far.cue").string()));
    EXPECT_FALSE(r.Open((dir / "nothing.bin").string()));

    // Blanks inside the volume identifier are dropped too.
    std::vector<u8> spaced = raw;
    // The volume descriptor is sector 16, its user data starts at 24, and the identifier is a
    // blank-padded field of 32 characters at byte 40.
    std::memcpy(spaced.data() + 16 * 2352 + 24 + 40, "ABC DEF                         ", 32);
    write_bytes(dir / "spaced.bin", spaced);
    ASSERT_TRUE(r.Open((dir / "spaced.bin").string()));
    EXPECT_EQ(r.GetVolumeID(), "ABCDEF");

    // The volume is read by its type byte and identifier; the version byte does not count.
    std::vector<u8> version = raw;
    // The descriptor begins with a type byte, the five letters CD001 and then, at byte 6, the
    // version.
    version[16 * 2352 + 24 + 6] = 0;
    write_bytes(dir / "version.bin", version);
    ASSERT_TRUE(r.Open((dir / "version.bin").string()));
    EXPECT_EQ(r.GetVolumeID(), "HALCYNE_TEST");
    ASSERT_NE(r.GetRootDirectory(), 0u);
    ISOFileEntry cnf;
    EXPECT_TRUE(r.FindFile("SYSTEM.CNF", cnf));

    // A damaged ISO9660 volume still opens but finds nothing.
    std::vector<u8> novol = raw;
    novol[16 * 2352 + 24 + 1] = 'X';
    write_bytes(dir / "novol.bin", novol);
    ASSERT_TRUE(r.Open((dir / "novol.bin").string()));
    // The open before this one read HALCYNE_TEST, so an empty name also shows that nothing is
    // carried over. A root directory of 0 stands for no volume.
    EXPECT_EQ(r.GetVolumeID(), "");
    EXPECT_EQ(r.GetRootDirectory(), 0u);
    ISOFileEntry e;
    EXPECT_FALSE(r.FindFile("SYSTEM.CNF", e));
}

TEST(ISOReader, Iso9660Lookups) {
    fs::path dir = disc_test::scratch_dir("iso");
    disc_write_image(data_spec(), dir / "game.cue");
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open((dir / "game.cue").string()));
    ISOFileEntry e;
    // Case, slash direction and a leading slash make no difference to a path.
    for (const char* p : {"SYSTEM.CNF", "system.cnf", "\\SYSTEM.CNF", "/SYSTEM.CNF", "DATA/LEVEL1.DAT", "data\\level1.dat"}) {
        EXPECT_TRUE(r.FindFile(p, e)) << p;
    }
    // Names are kept without their version, so a path with ;1 matches nothing. A file cannot serve
    // as a folder, and a trailing slash leaves an empty last name.
    for (const char* p : {"SYSTEM.CNF;1", "DATA/LEVEL1.DAT/X", "NOPE.DAT", "DATA/"}) EXPECT_FALSE(r.FindFile(p, e)) << p;
    ASSERT_TRUE(r.FindFile("DATA", e));
    EXPECT_TRUE(e.is_directory);
    // Two files and no more: the records a directory holds for itself and its parent are not
    // listed.
    EXPECT_EQ(r.ListFiles("DATA").size(), 2u);
    EXPECT_TRUE(r.ListFiles("SYSTEM.CNF").empty());
    EXPECT_EQ(r.ListFiles("").size(), 4u);

    std::vector<u8> buf(10000);
    EXPECT_EQ(r.ReadFile("DATA/LEVEL1.DAT", buf.data(), 10000), 3000u);
    EXPECT_EQ(r.ReadFile("DATA/LEVEL1.DAT", buf.data(), 100), 100u);
    EXPECT_EQ(std::memcmp(buf.data(), pattern(3000, 2).data(), 100), 0);
    EXPECT_EQ(r.ReadFile("EMPTY.DAT", buf.data(), 10000), 0u);
    EXPECT_EQ(r.ReadFile("SYSTEM.CNF", nullptr, 10), 0u);

    // Records that claim more identifier than they hold stay inside the record.
    u8 rec[40] = {};
    // A record has 33 fixed bytes before its identifier, so a length of 36 leaves room for 3
    // characters, whatever the count of 200 at byte 32 claims. A length of 32 cannot even hold the
    // fixed part and is refused.
    rec[0] = 36;
    rec[32] = 200;
    std::memcpy(rec + 33, "ABC", 3);
    EXPECT_TRUE(r.ParseDirectoryRecord(rec, e));
    EXPECT_EQ(e.name, "ABC");
    rec[0] = 32;
    EXPECT_FALSE(r.ParseDirectoryRecord(rec, e));
}

// A hand-made cooked image: a root extent of two sectors whose first ends in zero padding, a
// directory whose record gives data length 0 (listed as one sector), and a directory two levels
// down that a path cannot reach.
TEST(ISOReader, DirectoryExtentsOverSectorsAndLengthZero) {
    // Sectors 0 to 26: the volume descriptor in 16, the root in 20 and 21, SUB in 22, A.DAT in 23,
    // B.DAT in 24, C.DAT and D.DAT sharing 25, and INNER in 26.
    std::vector<u8> img(27 * 2048, 0);
    // Writes little-endian only. ISO9660 stores these numbers in both byte orders; the big-endian
    // halves stay 0 here, so a reader that used them would find nothing.
    auto put32 = [&](size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) img[at + i] = static_cast<u8>(v >> (8 * i));
    };
    // One directory record at byte `at`; returns its length.
    auto record = [&](size_t at, u32 lba, u32 size, bool dir, const std::string& id) {
        // Records have an even length: a 7-character name gives 40 bytes and a 1-character name
        // 34.
        const size_t len = (33 + id.size() + 1) & ~size_t{1};
        img[at] = static_cast<u8>(len);
        put32(at + 2, lba);
        put32(at + 10, size);
        img[at + 25] = dir ? 0x02 : 0x00;
        img[at + 32] = static_cast<u8>(id.size());
        std::memcpy(img.data() + at + 33, id.data(), id.size());
        return len;
    };
    // Writes the two records that open a directory, named by the single bytes 0 and 1 for itself
    // and its parent, and returns the offset where the next record goes.
    auto dir_head = [&](u32 sector, u32 self, u32 parent) {
        size_t at = static_cast<size_t>(sector) * 2048;
        at += record(at, self, 2048, true, std::string(1, '\0'));
        at += record(at, parent, 4096, true, std::string(1, '\1'));
        return at;
    };
    img[16 * 2048] = 1;
    std::memcpy(img.data() + 16 * 2048 + 1, "CD001", 5);
    // The root's own directory record sits at byte 156 of the descriptor, with its LBA at +2 and
    // its length at +10.
    put32(16 * 2048 + 158, 20);
    put32(16 * 2048 + 166, 4096);
    size_t at = dir_head(20, 20, 20);
    at += record(at, 23, 5, false, "A.DAT;1");
    record(at, 22, 0, true, "SUB");
    // Sector 20 holds 144 bytes of records and then zeros. A zero length byte ends the records of
    // that sector, not the directory, so the listing has to go on here to find B.DAT.
    record(21 * 2048, 24, 7, false, "B.DAT;1");
    at = dir_head(22, 22, 20);
    at += record(at, 25, 3, false, "C.DAT;1");
    record(at, 26, 2048, true, "INNER");
    record(dir_head(26, 26, 22), 25, 3, false, "D.DAT;1");
    std::memcpy(img.data() + 24 * 2048, "SECOND!", 7);

    const fs::path dir = disc_test::scratch_dir("isodirs");
    write_bytes(dir / "dirs.iso", img);
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open((dir / "dirs.iso").string()));
    std::vector<std::string> names;
    for (const ISOFileEntry& e : r.ListFiles("")) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A.DAT", "SUB", "B.DAT"}));
    names.clear();
    for (const ISOFileEntry& e : r.ListFiles("sub")) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"C.DAT", "INNER"}));
    ISOFileEntry e;
    ASSERT_TRUE(r.FindFile("B.DAT", e));
    EXPECT_EQ(e.lba, 24u);
    u8 got[16] = {};
    EXPECT_EQ(r.ReadFile("b.dat", got, sizeof got), 7u);
    EXPECT_EQ(std::memcmp(got, "SECOND!", 7), 0);
    EXPECT_TRUE(r.FindFile("SUB\\C.DAT", e));
    // INNER is found as an entry of SUB, but its contents are out of reach of a path.
    ASSERT_TRUE(r.FindFile("SUB/INNER", e));
    EXPECT_TRUE(e.is_directory);
    EXPECT_FALSE(r.FindFile("SUB/INNER/D.DAT", e)) << "only one level below the root";
    EXPECT_TRUE(r.ListFiles("INNER").empty());
}

TEST(ISOReader, SubchannelQ) {
    fs::path dir = disc_test::scratch_dir("q");
    disc_write_image(data_spec(), dir / "game.cue");
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open((dir / "game.cue").string()));
    u8 q[12];
    bool valid = false;
    EXPECT_FALSE(r.ReadSubChannelQ(0, q, nullptr));
    ASSERT_TRUE(r.ReadSubChannelQ(0, q, &valid));
    // Data track 1, index 1, relative time zero. The absolute time in bytes 6 to 8 is 00:02:00, as
    // LBA 0 lies 150 sectors, or 2 seconds, after the start of the count.
    const u8 at0[10] = {0x41, 0x01, 0x01, 0, 0, 0, 0x00, 0x02, 0x00, 0};
    EXPECT_EQ(std::memcmp(q, at0, 10), 0);
    // CRC-16/XMODEM of those ten bytes, inverted, little-endian.
    u16 crc = 0;
    // Runs over the expected bytes and not over q, so the checksum is worked out apart from the
    // reader's own.
    for (u8 b : at0) {
        crc ^= static_cast<u16>(b << 8);
        for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? static_cast<u16>(crc << 1 ^ 0x1021) : static_cast<u16>(crc << 1);
    }
    crc = static_cast<u16>(~crc);
    EXPECT_EQ(q[10], crc & 0xFF);
    EXPECT_EQ(q[11], crc >> 8);
    ASSERT_TRUE(r.ReadSubChannelQ(16, q, &valid));
    // Frame 16 is 0x16 in BCD, where plain binary would be 0x10.
    EXPECT_EQ(q[5], 0x16);
    EXPECT_EQ(q[6], 0x00);
    EXPECT_EQ(q[7], 0x02);
    EXPECT_EQ(q[8], 0x16);
}

// Checks the static query, which needs no open reader. Its return value says whether the question
// could be answered and the out parameter holds the answer, so a null pointer fails.
TEST(ISOReader, FirstFileIsRaw) {
    fs::path dir = disc_test::scratch_dir("ffr");
    disc_write_image(data_spec(), dir / "game.cue");
    bool raw = false;
    EXPECT_FALSE(PS1::ISOReader::FirstFileIsRaw((dir / "game.cue").string(), nullptr));
    ASSERT_TRUE(PS1::ISOReader::FirstFileIsRaw((dir / "game.cue").string(), &raw));
    EXPECT_TRUE(raw);
    ASSERT_TRUE(PS1::ISOReader::FirstFileIsRaw((dir / "game.bin").string(), &raw));
    EXPECT_TRUE(raw);
    // game.bin still holds raw sectors, but the cue calls them 2,048 bytes long, and the cue
    // decides.
    write_file(dir / "c.cue", "FILE \"game.bin\" BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n");
    ASSERT_TRUE(PS1::ISOReader::FirstFileIsRaw((dir / "c.cue").string(), &raw));
    EXPECT_FALSE(raw);
    write_file(dir / "d.cue", "FILE \"game.bin\" BINARY\n TRACK 01 MODE2/2336\n  INDEX 01 00:00:00\n");
    // An unsupported sector size fails the call itself, which is not the same as answering that
    // the file is not raw.
    EXPECT_FALSE(PS1::ISOReader::FirstFileIsRaw((dir / "d.cue").string(), &raw));
}

}  // namespace
