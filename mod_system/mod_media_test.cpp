/*
 * Builds small disc and cartridge images in a scratch directory and checks what load_mod_media and
 * ModMode2Disc make of them. media_spec describes the volume, MediaDonor cuts the expected
 * canonical bytes from its raw sectors, and media_load runs the loader while checking that result,
 * bytes and error agree. Most expectations compare whole error strings, so the loader's wording
 * and the order of its checks are pinned as well. The last test needs no file: it views the
 * canonical bytes in memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "mod_system/mod_media.h"
#include "mod_system/mod_rules.h"
#include "runtime/bus/test/test_support.h"
#include "tools/discimage/disc_image.h"

namespace {

namespace fs = std::filesystem;
using namespace HalcyneV4;
using Bytes = std::vector<u8>;

// The length is passed explicitly, so zero bytes inside the data do not end the text early.
std::string media_sha(const Bytes& bytes) {
    return fingerprint_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void media_write(const fs::path& path, const Bytes& bytes) {
    // The stream is a temporary: it closes at the end of this statement, so the bytes are on disk
    // before a loader opens the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

DiscImageSpec media_spec() {
    DiscImageSpec spec;
    spec.volume_id = "DONOR";
    // 3,000 bytes fill one 2,048-byte sector and 952 bytes of the next, so reading the file back
    // must cross a sector boundary and trim the tail.
    Bytes file(3000);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<u8>(i * 7);
    spec.files = {{"README.TXT", Bytes{'h', 'i'}}, {"DIR/FILE.BIN", file}, {"DIR/EMPTY.BIN", {}}};
    return spec;
}

// The donor's canonical forms, taken from the raw sectors the builder wrote.
struct MediaDonor {
    DiscDataTrack data;
    Bytes user;   // "psx-disc"
    Bytes mode2;  // "psx-mode2"
    explicit MediaDonor(const DiscImageSpec& spec) : data(disc_build_data_track(spec)) {
        // A raw sector holds 12 sync bytes, a 4-byte header and an 8-byte subheader before its
        // user data. For sector 1, at 2352, the user bytes run from 2376 to 4423 and the Mode-2
        // bytes from 2368 to 4703.
        for (size_t at = 0; at < data.raw.size(); at += k_disc_sector_bytes) {
            user.insert(user.end(), data.raw.begin() + at + 24, data.raw.begin() + at + 24 + 2048);
            mode2.insert(mode2.end(), data.raw.begin() + at + 16, data.raw.begin() + at + k_disc_sector_bytes);
        }
    }
    u64 sectors() const { return data.raw.size() / k_disc_sector_bytes; }
};

struct MediaLoad {
    bool ok;
    std::string error;
    ModMediaBytes bytes;
};

MediaLoad media_load(const fs::path& path, const std::string& format, u64 size, const std::string& sha) {
    MediaLoad r;
    // Both outputs start with leftovers, a one-byte buffer and the text "stale", so a loader that
    // fails to reset either one breaks an expectation below.
    r.bytes = std::make_shared<const Bytes>(1, 0);  // released at entry
    r.error = "stale";
    r.ok = load_mod_media(path, format, size, sha, r.bytes, &r.error);
    // EXPECT is needed here: the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(r.ok, r.bytes != nullptr);
    EXPECT_EQ(r.ok, r.error.empty()) << r.error;
    return r;
}

TEST(ModMedia, DiscFormsOfOneDonor) {
    const fs::path dir = halcyne_test::fresh_dir("media");
    const DiscImageSpec spec = media_spec();
    const MediaDonor donor(spec);
    const DiscImageResult single = disc_write_image(spec, donor.data, dir / "single.cue");
    // The volume descriptor sits in sector 16, so a volume needs at least sectors 0 to 16.
    ASSERT_GE(donor.sectors(), 17u);

    // The same volume with a CD-DA track behind it.
    DiscImageSpec with_audio = spec;
    // These 20 audio sectors and the 150 given beside them make the 170 extra sectors that one row
    // below declares and sees refused.
    with_audio.audio_tracks.push_back({Bytes(2352 * 20, 0x11), 150, true});
    const DiscImageResult multi = disc_write_image(with_audio, donor.data, dir / "multi.cue");
    ASSERT_EQ(multi.tracks.size(), 2u);

    // Cooked: 2,048-byte sectors without sync, header or subheader.
    media_write(dir / "cooked.iso", donor.user);

    const u64 n = donor.sectors();
    // Each form has its own digest; the "other digest" row pairs the psx-disc size with the
    // psx-mode2 digest, so the size check passes and the digest check must refuse.
    const std::string user_sha = media_sha(donor.user), mode2_sha = media_sha(donor.mode2);
    struct Row {
        const char* what;
        fs::path path;
        const char* format;
        u64 size;
        std::string sha;
        std::string error;  // empty: loads the donor's canonical bytes
    } rows[] = {
        {"cue/bin as psx-disc", single.cue, "psx-disc", n * 2048, user_sha, ""},
        {"only the first track counts", multi.cue, "psx-disc", n * 2048, user_sha, ""},
        {"the audio track is not data", multi.cue, "psx-disc", (n + 170) * 2048, user_sha,
         "donor data-track size does not match"},
        {"one sector short", single.cue, "psx-disc", (n - 1) * 2048, user_sha, "donor data-track size does not match"},
        {"cooked image as psx-disc", dir / "cooked.iso", "psx-disc", n * 2048, user_sha, ""},
        {"cue/bin as psx-mode2", single.cue, "psx-mode2", n * 2336, mode2_sha, ""},
        {"multi-track psx-mode2", multi.cue, "psx-mode2", n * 2336, mode2_sha, ""},
        {"cooked image as psx-mode2", dir / "cooked.iso", "psx-mode2", n * 2336, mode2_sha,
         "donor requires raw Mode-2 sectors (BIN/CUE or raw ISO); cooked ISO loses XA media"},
        {"mode-2 size of the wrong form", single.cue, "psx-mode2", n * 2048, mode2_sha,
         "Mode-2 donor data-track size does not match"},
        {"other digest", single.cue, "psx-disc", n * 2048, mode2_sha, "donor SHA-256 does not match"},
        {"missing image", dir / "none.cue", "psx-disc", n * 2048, user_sha, "cannot open donor disc"},
        {"missing mode-2 image", dir / "none.cue", "psx-mode2", n * 2336, mode2_sha, "cannot open Mode-2 donor disc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const MediaLoad r = media_load(row.path, row.format, row.size, row.sha);
        EXPECT_EQ(r.error, row.error);
        if (r.ok) {
            EXPECT_EQ(*r.bytes, std::string(row.format) == "psx-disc" ? donor.user : donor.mode2);
        }
    }
}

TEST(ModMedia, NonDataSectorAndBrokenVolumes) {
    const fs::path dir = halcyne_test::fresh_dir("media");
    const DiscImageSpec spec = media_spec();
    MediaDonor donor(spec);
    const u64 n = donor.sectors();

    DiscDataTrack mode0 = donor.data;
    // Byte 15 of a raw sector is its mode. The user bytes are untouched, so the declared size and
    // digest would still match; the mode of sector 20 alone causes the refusal.
    mode0.raw[20 * k_disc_sector_bytes + 15] = 0;
    const DiscImageResult zero = disc_write_image(spec, mode0, dir / "mode0.cue");
    EXPECT_EQ(media_load(zero.cue, "psx-disc", n * 2048, media_sha(donor.user)).error,
              "donor volume contains a non-data sector");

    // No volume descriptor at sector 16: neither reader takes it.
    DiscDataTrack blank = donor.data;
    Bytes& raw = blank.raw;
    // User data starts at byte 24, and the descriptor's "CD001" follows one type byte, so this
    // turns it into "XD001". The digest no longer matches either, yet the expected errors name the
    // volume: that check reports first.
    raw[16 * k_disc_sector_bytes + 24 + 1] = 'X';
    const DiscImageResult bad = disc_write_image(spec, blank, dir / "bad.cue");
    EXPECT_EQ(media_load(bad.cue, "psx-disc", n * 2048, media_sha(donor.user)).error,
              "donor disc is not a 2048-byte ISO9660 volume");
    EXPECT_EQ(media_load(bad.cue, "psx-mode2", n * 2336, media_sha(donor.mode2)).error,
              "Mode-2 donor has an invalid ISO9660 volume");

    // A subheader that differs from its copy is not a raw Mode-2 sector.
    DiscDataTrack split = donor.data;
    // The subheader is bytes 16 to 19 and its copy bytes 20 to 23. Flipping a bit of byte 18 makes
    // it differ from byte 22.
    split.raw[18 * k_disc_sector_bytes + 18] ^= 0x01;
    const DiscImageResult torn = disc_write_image(spec, split, dir / "torn.cue");
    EXPECT_EQ(media_load(torn.cue, "psx-mode2", n * 2336, media_sha(donor.mode2)).error,
              "donor requires raw Mode-2 sectors (BIN/CUE or raw ISO); cooked ISO loses XA media");
}

// The rows at each cap show where a declaration stops being valid: 536870912 passes and then fails
// against the 100-byte file, while 536870913 is refused as a declaration.
TEST(ModMedia, DeclarationChecksComeFirst) {
    const fs::path dir = halcyne_test::fresh_dir("media");
    const Bytes bytes(100, 0x5a);
    media_write(dir / "f.bin", bytes);
    const std::string sha = media_sha(bytes);
    std::string upper = sha;
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string invalid = "invalid donor size or SHA-256";
    struct Row {
        const char* what;
        const char* format;
        u64 size;
        std::string sha;
        std::string error;
    } rows[] = {
        {"the file", "file", 100, sha, ""},
        {"upper-case digest", "file", 100, upper, invalid},
        {"short digest", "file", 100, sha.substr(1), invalid},
        {"size 0", "file", 0, sha, invalid},
        {"file cap", "file", 536870912, sha, "donor file size does not match"},
        {"past the file cap", "file", 536870913, sha, invalid},
        {"mode-2 cap", "psx-mode2", 1051200000, sha, "Mode-2 donor data-track size does not match"},
        {"past the mode-2 cap", "psx-mode2", 1051200001, sha, invalid},
        {"past the disc cap", "psx-disc", 536870913, sha, invalid},
        {"size differs", "file", 99, sha, "donor file size does not match"},
        {"unknown format", "iso", 100, sha, "unsupported donor media format"},
        {"format is case-sensitive", "File", 100, sha, "unsupported donor media format"},
        {"no cartridge header", "n64-rom", 100, sha, "unrecognized N64 ROM byte order"},
    };
    // The mode-2 cap passes its first check and then needs a disc: a raw image of one sector.
    Bytes one(2352, 0);
    media_write(dir / "f.bin.mode2", one);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path path = std::string(row.format) == "psx-mode2" ? dir / "f.bin.mode2" : dir / "f.bin";
        EXPECT_EQ(media_load(path, row.format, row.size, row.sha).error, row.error);
    }
    // Not a multiple of 4, and too small: refused before its bytes are looked at.
    media_write(dir / "odd.z64", Bytes(66, 0x80));
    // 60 is a multiple of 4, so its length alone is at fault; the next test loads 64 bytes. The
    // other file has 66 bytes, long enough but not a multiple of 4.
    media_write(dir / "small.z64", Bytes(60, 0x80));
    EXPECT_EQ(media_load(dir / "odd.z64", "n64-rom", 66, sha).error, "invalid N64 ROM size");
    EXPECT_EQ(media_load(dir / "small.z64", "n64-rom", 60, sha).error, "invalid N64 ROM size");
    // A missing file reports the file system's own message.
    const MediaLoad missing = media_load(dir / "none.bin", "file", 100, sha);
    EXPECT_FALSE(missing.ok);
    // The text depends on the platform, so it is only required to exist and to differ from the
    // size message.
    EXPECT_FALSE(missing.error.empty());
    EXPECT_NE(missing.error, "donor file size does not match");
}

TEST(ModMedia, CartridgeByteOrdersGiveOneDigest) {
    const fs::path dir = halcyne_test::fresh_dir("media");
    Bytes z64(64);
    // 13 is odd, so the bytes from index 4 on all differ, and a swap that is missed or done twice
    // changes the result.
    for (size_t i = 0; i < z64.size(); ++i) z64[i] = static_cast<u8>(i * 13 + 1);
    const u8 magic[] = {0x80, 0x37, 0x12, 0x40};
    std::memcpy(z64.data(), magic, 4);
    Bytes v64 = z64, n64 = z64;
    // Swapping pairs turns the leading 80 37 12 40 into 37 80 40 12; the loop after it reverses
    // each group of four, giving 40 12 37 80.
    for (size_t i = 0; i < 64; i += 2) std::swap(v64[i], v64[i + 1]);
    for (size_t i = 0; i < 64; i += 4) {
        std::swap(n64[i], n64[i + 3]);
        std::swap(n64[i + 1], n64[i + 2]);
    }
    const std::string sha = media_sha(z64);
    for (const auto& [name, bytes] : {std::pair{"a.z64", z64}, std::pair{"a.v64", v64}, std::pair{"a.n64", n64}}) {
        SCOPED_TRACE(name);
        media_write(dir / name, bytes);
        const MediaLoad r = media_load(dir / name, "n64-rom", 64, sha);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(*r.bytes, z64);
    }
    Bytes unknown = z64;
    // 00 37 12 40 matches none of the three known orders.
    unknown[0] = 0x00;
    media_write(dir / "b.z64", unknown);
    EXPECT_EQ(media_load(dir / "b.z64", "n64-rom", 64, sha).error, "unrecognized N64 ROM byte order");
}

TEST(ModMedia, Mode2ViewFindsFilesByIsoPath) {
    const DiscImageSpec spec = media_spec();
    const MediaDonor donor(spec);
    // The view points into donor.mode2, so the donor must outlive it.
    const ModMode2Disc disc{donor.mode2.data(), donor.mode2.size()};
    u32 file_lba = 0;
    for (const DiscFileExtent& e : donor.data.files) {
        if (e.iso_path == "DIR/FILE.BIN") file_lba = e.lba;
    }
    // Zero doubles as "not in the builder's list", and the comparisons below would mean nothing
    // with it.
    ASSERT_NE(file_lba, 0u);

    for (const char* path : {"DIR/FILE.BIN", "dir\\file.bin", "/DIR//FILE.BIN", "\\Dir/File.Bin"}) {
        SCOPED_TRACE(path);
        u32 first = 1, size = 1;
        ASSERT_TRUE(disc.find(path, first, size));
        EXPECT_EQ(first, file_lba);
        EXPECT_EQ(size, 3000u);
        Bytes bytes;
        ASSERT_TRUE(disc.read(path, bytes));
        EXPECT_EQ(bytes, spec.files[1].bytes);
    }
    // The root, a directory, dot parts and a file used as a directory are all refused.
    // DIR/EMPTY.BIN is on the volume, yet a file without bytes counts as not found. The outputs
    // start nonzero to show that failure resets them.
    for (const char* path : {"", "/", "DIR", "DIR/../README.TXT", "./README.TXT", "DIR/EMPTY.BIN", "DIR/NONE.BIN",
                             "README.TXT/X", "DIR/FILE.BIN;1"}) {
        SCOPED_TRACE(path);
        u32 first = 1, size = 1;
        EXPECT_FALSE(disc.find(path, first, size));
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(size, 0u);
        Bytes bytes{1};
        EXPECT_FALSE(disc.read(path, bytes));
        EXPECT_TRUE(bytes.empty());
    }
    // Views that are not a whole volume of Mode-2 sectors find nothing.
    u32 first = 0, size = 0;
    // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
    EXPECT_FALSE((ModMode2Disc{nullptr, donor.mode2.size()}.find("README.TXT", first, size)));
    EXPECT_FALSE((ModMode2Disc{donor.mode2.data(), donor.mode2.size() - 1}.find("README.TXT", first, size)));
    // Sixteen sectors are 0 to 15, which leaves out the descriptor in sector 16. The size before
    // it is one byte short of whole sectors.
    EXPECT_FALSE((ModMode2Disc{donor.mode2.data(), 16 * 2336}.find("README.TXT", first, size)));
    EXPECT_TRUE(disc.find("README.TXT", first, size));

    // A Form 2 sector in a file stops the read; a file cut off by the view's end is not found.
    Bytes form2 = donor.mode2;
    // Canonical sectors start at raw byte 16, so the submode byte, raw byte 18, is at offset 2,
    // and 0x20 is its Form 2 bit. The file's first sector stays readable, so the empty output
    // shows that no partial data is handed back.
    form2[(file_lba + 1) * 2336 + 2] |= 0x20;
    Bytes out;
    EXPECT_FALSE((ModMode2Disc{form2.data(), form2.size()}.read("DIR/FILE.BIN", out)));
    EXPECT_TRUE(out.empty());
    // The view ends after the file's first sector, while its 3,000 bytes need two.
    EXPECT_FALSE((ModMode2Disc{donor.mode2.data(), (file_lba + 1) * 2336ull}.find("DIR/FILE.BIN", first, size)));
}

}  // namespace
