/*
 * Checks the reader against headers and bit streams written byte by byte, a stored fixture, a hunk
 * packed by hand and images that chdman makes from generated discs. Several cases go through both
 * ChdFile, which throws ChdError, and PS1::ISOReader, which returns false, so both ways of
 * reporting a failure are covered. The damage cases alter a good image at places taken from its
 * own header and map. Tests that write files do so in a scratch directory.
 */
#include "runtime/cdrom/chd_file.h"

#include "runtime/cdrom/chd_huffman.h"
#include "runtime/cdrom/test/disc_test_util.h"
#include "runtime/cdrom/iso_reader.h"
#include "tools/discimage/disc_image.h"

#include <zstd.h>

#include <cstring>

namespace {

using namespace HalcyneV4;
using disc_test::read_bytes;
using disc_test::write_bytes;
using disc_test::write_file;
namespace fs = std::filesystem;

// The smallest header the parser takes here: one codec, hunks of 8 frames and 128 logical bytes,
// which round up to 1 hunk. Map and metadata offsets stay 0, as the parser does not follow them.
// Tests spoil copies of it or patch its hunk size.
std::vector<u8> header_bytes() {
    std::vector<u8> h(kChdV5HeaderBytes, 0);
    std::memcpy(h.data(), "MComprHD", 8);
    auto put32 = [&](size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<u8>(v >> (24 - 8 * i));
    };
    put32(8, 124);
    put32(12, 5);
    put32(16, chd_tag("cdlz"));
    h[32 + 7] = 0x80;  // logical bytes 128
    put32(56, 19584);
    put32(60, 2448);
    return h;
}

TEST(ChdFile, HeaderChecks) {
    std::vector<u8> good = header_bytes();
    ChdHeader h = chd_parse_header(good.data(), good.size());
    EXPECT_EQ(h.hunk_bytes, 19584u);
    EXPECT_EQ(h.hunk_count, 1u);
    EXPECT_FALSE(h.has_parent);

    struct Bad {
        const char* what;
        size_t at;
        u8 value;
        const char* message;
    };
    // Each case names the check that should refuse it, so a header turned down for another reason
    // still fails the test. 0x91 makes the unit size 2449 instead of 2448, which does not divide
    // 19584.
    const Bad cases[] = {
        {"signature", 0, 'X', "not a CHD file"},
        {"version 4", 15, 4, "version 4 is not supported"},
        {"header length", 11, 0x50, "header length"},
        {"hunk size 0", 57, 0, "hunk size is 0"},
        {"unit size", 63, 0x91, "does not divide"},
        {"unknown codec", 16, 'a', "is not supported"},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.what);
        std::vector<u8> v = good;
        v[b.at] = b.value;
        // 19584 is 0x4C80, so no single cleared byte makes the hunk size 0; the whole field is
        // cleared.
        if (b.at == 57) v[58] = v[59] = v[56] = 0;
        try {
            chd_parse_header(v.data(), v.size());
            ADD_FAILURE() << "accepted";
        } catch (const ChdError& e) {
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
        }
    }
    // 40 bytes hold the signature, length and version, so those pass and the missing rest is what
    // gets refused.
    EXPECT_THROW(chd_parse_header(good.data(), 40), ChdError);
}

fs::path fixture(const char* name) { return fs::path(HALCYNE_TESTDATA_DIR) / name; }

// A 124-byte header once had the codec and the reader allocate a hunk of almost 4 GiB each.
TEST(ChdFile, HunkSizesPastTheCapAreRefusedBeforeAnyBuffer) {
    try {
        ChdFile f;
        f.open(fixture("chd_huge_hunk.chd").string());
        ADD_FAILURE() << "opened";
    } catch (const ChdError& e) {
        EXPECT_NE(std::string(e.what()).find("CHD hunk size 4294722240 is larger than the 1048576 bytes this reader takes"),
                  std::string::npos)
            << e.what();
    }
    PS1::ISOReader r;
    EXPECT_FALSE(r.Open(fixture("chd_huge_hunk.chd").string()));
    EXPECT_THROW(ChdCodec(chd_tag("cdzl"), kChdFrameBytes * 429), ChdError);

    // The largest whole number of CD frames under the cap is taken, one frame more is not.
    std::vector<u8> h = header_bytes();
    auto hunk = [&](u32 bytes) {
        for (int i = 0; i < 4; ++i) h[56 + i] = static_cast<u8>(bytes >> (24 - 8 * i));
    };
    // 428 frames are 1047744 bytes, within the cap of 1048576; 429 are 1050192.
    hunk(kChdFrameBytes * 428);
    EXPECT_EQ(chd_parse_header(h.data(), h.size()).hunk_bytes, kChdFrameBytes * 428);
    hunk(kChdFrameBytes * 429);
    EXPECT_THROW(chd_parse_header(h.data(), h.size()), ChdError);
}

TEST(ChdFile, HuffmanTreeFromRunLengths) {
    // Lengths 0,0,1,0,0,0,0,1 then zeros: 4-bit fields, "1 1" a literal 1, "1 v r" v repeated r + 3 times.
    const u8 bits[] = {0x00, 0x11, 0x10, 0x11, 0x11, 0x05, 0x80};
    // The fields read 0, 0, then 1 1 for symbol 2, 1 0 1 for zeros at symbols 3 to 6, 1 1 for
    // symbol 7 and 1 0 5 for zeros at 8 to 15, which makes 16 lengths. The last byte, 0x80, starts
    // with a 1 bit, the code decoded next.
    ChdBitReader br(bits, sizeof(bits));
    ChdHuffman tree(16, 8);
    ASSERT_TRUE(tree.import_tree_rle(br));
    EXPECT_EQ(tree.decode(br), 7);  // the longest-first canonical order gives symbol 7 code 1
    EXPECT_FALSE(br.overflowed());
    // The fields 1 F F ask for a length repeated 15 + 3 = 18 times, more than the 16 symbols of
    // the table.
    const u8 overlong[] = {0x1F, 0xFF};
    ChdBitReader bad(overlong, sizeof(overlong));
    EXPECT_FALSE(ChdHuffman(16, 8).import_tree_rle(bad));
}

// A cdzs hunk made by hand: ECC bitmap, base length, zstd sector data, zstd subcode. One mode 1
// sector has its sync and parity dropped and must come back whole.
TEST(ChdFile, ZstdCdCodecAndParityRegeneration) {
    const u32 frames = 8, hunk = frames * kChdFrameBytes;
    std::vector<u8> sectors(frames * kChdSectorBytes), subcode(frames * kChdSubcodeBytes);
    for (size_t i = 0; i < sectors.size(); ++i) sectors[i] = static_cast<u8>(i * 7 + i / 2352);
    for (size_t i = 0; i < subcode.size(); ++i) subcode[i] = static_cast<u8>(i);
    u8* s3 = sectors.data() + 3 * kChdSectorBytes;
    const u8 sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(s3, sync, 12);
    // The mode is set before the parity is made, because the parity covers bytes 12 to 2,075 and
    // so includes it.
    s3[15] = 1;
    cd_ecc_generate(s3);
    EXPECT_TRUE(cd_ecc_verify(s3));
    // The expected frames are copied while sector 3 is still whole; its sync and parity are wiped
    // from the input only afterwards.
    std::vector<u8> want(hunk);
    for (u32 f = 0; f < frames; ++f) {
        std::memcpy(want.data() + f * kChdFrameBytes, sectors.data() + f * kChdSectorBytes, kChdSectorBytes);
        std::memcpy(want.data() + f * kChdFrameBytes + kChdSectorBytes, subcode.data() + f * kChdSubcodeBytes, kChdSubcodeBytes);
    }
    std::memset(s3, 0, 12);
    std::memset(s3 + 2076, 0, 276);

    std::vector<u8> base(ZSTD_compressBound(sectors.size())), sub(ZSTD_compressBound(subcode.size()));
    base.resize(ZSTD_compress(base.data(), base.size(), sectors.data(), sectors.size(), 3));
    sub.resize(ZSTD_compress(sub.data(), sub.size(), subcode.data(), subcode.size(), 3));
    // 0x08 has bit 3 set, which marks frame 3 as the one to rebuild. The packed size of the sector
    // data follows, high byte first.
    std::vector<u8> packed = {0x08, static_cast<u8>(base.size() >> 8), static_cast<u8>(base.size())};
    packed.insert(packed.end(), base.begin(), base.end());
    packed.insert(packed.end(), sub.begin(), sub.end());

    ChdCodec codec(chd_tag("cdzs"), hunk);
    std::vector<u8> out(hunk);
    codec.decode(packed.data(), static_cast<u32>(packed.size()), out.data(), hunk);
    EXPECT_EQ(out, want);

    packed[1] = 0xFF;  // base length past the hunk
    EXPECT_THROW(codec.decode(packed.data(), static_cast<u32>(packed.size()), out.data(), hunk), ChdError);
    EXPECT_THROW(ChdCodec(chd_tag("avhu"), hunk), ChdError);
}

// Mode 1 sectors with valid parity are stored without it by chdman; reading them back proves
// the regenerated parity is the one chdman checked.
TEST(ChdFile, Mode1ParityMatchesChdman) {
    fs::path dir = disc_test::scratch_dir("m1");
    const u32 sectors = 80;
    std::vector<u8> bin(static_cast<size_t>(sectors) * 2352);
    for (u32 i = 0; i < sectors; ++i) {
        u8* s = bin.data() + static_cast<size_t>(i) * 2352;
        const u8 sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        std::memcpy(s, sync, 12);
        disc_lba_to_bcd_msf(i, s + 12);
        s[15] = 1;
        for (int k = 16; k < 2064; ++k) s[k] = static_cast<u8>(k * 3 + i);
        // Comes last because the parity covers the address and mode as well as the data. Bytes
        // 2,064 to 2,075 stay zero and are covered too.
        cd_ecc_generate(s);
    }
    write_bytes(dir / "m1.bin", bin);
    write_file(dir / "m1.cue", "FILE \"m1.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n");
    ASSERT_TRUE(disc_test::make_chd(dir / "m1.cue", dir / "m1.chd", "cdzl"));

    ChdFile chd;
    chd.open((dir / "m1.chd").string());
    const ChdFile::MapEntry& e = chd.map()[0];
    ASSERT_EQ(e.type, ChdFile::kCodec0);
    std::vector<u8> file = read_bytes(dir / "m1.chd");
    // The packed hunk starts with the bitmap of its 8 frames, so 0xFF means that all eight were
    // stored without sync and parity.
    EXPECT_EQ(file[e.offset], 0xFF) << "chdman kept the parity: the test proves nothing";

    PS1::ISOReader r;
    ASSERT_TRUE(r.Open((dir / "m1.chd").string()));
    u8 raw[2352], user[2048];
    for (u32 i = 0; i < sectors; ++i) {
        ASSERT_TRUE(r.ReadRawSector(i, raw));
        ASSERT_EQ(std::memcmp(raw, bin.data() + static_cast<size_t>(i) * 2352, 2352), 0) << i;
    }
    ASSERT_TRUE(r.ReadSector(5, user));
    EXPECT_EQ(std::memcmp(user, bin.data() + 5 * 2352 + 16, 2048), 0);
}

TEST(ChdFile, DamagedImagesAreRejectedWithReasons) {
    fs::path dir = disc_test::scratch_dir("bad");
    DiscImageSpec spec;
    spec.files = {{"SYSTEM.CNF", std::vector<u8>(100, 'x')}, {"BIG.BIN", std::vector<u8>(200000, 7)}};
    // Replaces the constant fill, which would pack to very little; the damage further down reaches
    // 60 bytes into a packed hunk.
    for (size_t i = 0; i < spec.files[1].bytes.size(); ++i) spec.files[1].bytes[i] = static_cast<u8>(i * i >> 3);
    disc_write_image(spec, dir / "game.cue");
    ASSERT_TRUE(disc_test::make_chd(dir / "game.cue", dir / "good.chd", "cdzl"));
    const std::vector<u8> good = read_bytes(dir / "good.chd");
    ChdFile chd;
    chd.open((dir / "good.chd").string());
    const u64 map_offset = chd.header().map_offset;
    const ChdFile::MapEntry hunk3 = chd.map()[3];
    ASSERT_EQ(hunk3.type, ChdFile::kCodec0);
    chd.close();

    auto expect_open_error = [&](const char* label, std::vector<u8> bytes, const char* message) {
        SCOPED_TRACE(label);
        fs::path p = dir / (std::string(label) + ".chd");
        write_bytes(p, bytes);
        ChdFile f;
        try {
            f.open(p.string());
            ADD_FAILURE() << "opened";
        } catch (const ChdError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
        PS1::ISOReader r;
        EXPECT_FALSE(r.Open(p.string()));
    };
    std::vector<u8> bad_crc = good;
    // Byte 10 of the map header is the high byte of the stored CRC, so the entries stay intact and
    // only the comparison fails.
    bad_crc[map_offset + 10] ^= 0x5A;
    expect_open_error("mapcrc", bad_crc, "hunk map fails its CRC check");
    std::vector<u8> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    expect_open_error("truncated", cut, "past the end of the file");
    // The top byte of the packed map size: 0x7F claims at least 2130706432 bytes, which the reader
    // refuses before it allocates a buffer.
    std::vector<u8> bad_map_len = good;
    bad_map_len[map_offset] = 0x7F;
    expect_open_error("maplen", bad_map_len, "past the end of the file");

    // A damaged hunk fails its own sectors only, every time, and says which hunk.
    std::vector<u8> bad_hunk = good;
    for (u64 i = hunk3.offset + 40; i < hunk3.offset + 60; ++i) bad_hunk[i] ^= 0xA5;
    write_bytes(dir / "hunk.chd", bad_hunk);
    // Opening succeeds because it reads the map and metadata but no hunk data; the damage shows
    // only when hunk 3 is read.
    ChdFile f;
    f.open((dir / "hunk.chd").string());
    std::vector<u8> buf(f.header().hunk_bytes);
    try {
        f.read_hunk(3, buf.data());
        ADD_FAILURE() << "damaged hunk decoded";
    } catch (const ChdError& e) {
        EXPECT_NE(std::string(e.what()).find("hunk 3"), std::string::npos) << e.what();
    }
    EXPECT_THROW(f.read_hunk(f.header().hunk_count, buf.data()), ChdError);
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open((dir / "hunk.chd").string()));
    u8 s[2048];
    // With 8 sectors to a hunk, sector 16 is in hunk 2 and sectors 24 and 26 are in hunk 3.
    // Reading hunk 2 between the two failures shows that a failed read does not spoil a good hunk
    // and that the bad one fails again.
    EXPECT_TRUE(r.ReadSector(16, s));
    EXPECT_FALSE(r.ReadSector(3 * 8 + 2, s));
    EXPECT_TRUE(r.ReadSector(2 * 8, s));
    EXPECT_FALSE(r.ReadSector(3 * 8, s));
    EXPECT_FALSE(r.ReadSector(r.GetSectorCount(), s));
}

}  // namespace
