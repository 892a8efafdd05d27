/*
 * Checks disc identification against small images built in scratch directories, so that serials,
 * regions, checksums and layouts are known in advance. One test hashes layout texts written out by
 * hand and compares them with disc_toc_fingerprint. The other tests run identify_disc on cue, bin,
 * iso and CHD files, including damaged and missing ones. The last starts from a stored fixture and
 * patches a copy of it.
 */
#include "runtime/cdrom/disc_identity.h"

#include "runtime/cdrom/test/disc_test_util.h"
#include "runtime/cdrom/iso_reader.h"
#include "runtime/isa/digest.h"
#include "tools/discimage/disc_image.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace HalcyneV4;
using disc_test::read_bytes;
using disc_test::write_bytes;
using disc_test::write_file;
namespace fs = std::filesystem;

// Gives a plain layout text the same hex form that disc_toc_fingerprint returns, so a test can
// spell out the text it expects. The last snprintf leaves the terminator that the conversion to
// std::string relies on.
std::string sha_hex(const std::string& text) {
    u8 d[32];
    psx_sha256_compute(text.data(), text.size(), d);
    char hex[65];
    for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    return hex;
}

// The 160,000-byte filler takes the cooked image well past 34,816 bytes, the length
// BootSerialRegionAndCrc cuts from it.
DiscImageSpec spec_with_cnf(const std::string& cnf) {
    DiscImageSpec spec;
    spec.volume_id = "MYDISC";
    spec.files = {{"SYSTEM.CNF", std::vector<u8>(cnf.begin(), cnf.end())}, {"FILL.BIN", std::vector<u8>(160000, 1)}};
    return spec;
}

// Track 1 has 300 sectors and track 2 stores 100. A PREGAP of 00:02:00 adds 2 * 75 = 150 sectors
// that neither file holds, so track 2 starts at 450 and the lead-out is 550. The pregap field is
// the sector where the pregap begins, 300 here, not its length.
TEST(DiscIdentity, TocFingerprintText) {
    fs::path dir = disc_test::scratch_dir("toc");
    std::vector<u8> data(300 * 2352, 0);
    const u8 sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(data.data(), sync, 12);
    write_bytes(dir / "a.bin", data);
    write_bytes(dir / "b.bin", std::vector<u8>(100 * 2352, 3));
    auto cue = [&](const char* pregap) {
        write_file(dir / "x.cue", std::string("FILE \"a.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
                                              "FILE \"b.bin\" BINARY\n TRACK 02 AUDIO\n  PREGAP ") +
                                      pregap + "\n  INDEX 01 00:00:00\n");
        PS1::ISOReader r;
        EXPECT_TRUE(r.Open((dir / "x.cue").string()));
        return disc_toc_fingerprint(r);
    };
    const std::string text = "halcyne-toc-v1\ntracks=2\nleadout=550\nt=1,a=0,start=0,pregap=0\nt=2,a=1,start=450,pregap=300\n";
    // Pins sha_hex to a fixed digest; otherwise an error in psx_sha256_compute, which both sides
    // call, would go unnoticed.
    EXPECT_EQ(sha_hex(text), "e0e0a40c97016f51323118287dff4a9e9c38e227a44805df08f64f3ecbb78b99");
    EXPECT_EQ(cue("00:02:00"), sha_hex(text));
    EXPECT_EQ(cue("00:02:00"), cue("00:02:00"));
    // One second is 75 sectors: the start is 300 + 75 = 375 and the lead-out 375 + 100 = 475,
    // while the pregap still begins at 300.
    EXPECT_EQ(cue("00:01:00"),
              sha_hex("halcyne-toc-v1\ntracks=2\nleadout=475\nt=1,a=0,start=0,pregap=0\nt=2,a=1,start=375,pregap=300\n"));
}

TEST(DiscIdentity, BootSerialRegionAndCrc) {
    fs::path dir = disc_test::scratch_dir("id");
    // The first cdrom: names no serial; the second one does.
    DiscImageResult res =
        disc_write_image(spec_with_cnf("BOOT = cdrom:\\PSX.EXE;1\r\nREM cdrom:\\SLUS_900.00;1\r\n"), dir / "game.cue");
    const std::vector<u8> raw = read_bytes(res.tracks[0].bin);
    std::vector<u8> cooked;
    // Bytes 24 to 2071 of each raw sector are its 2,048 bytes of user data; joined, they form the
    // cooked image.
    for (size_t at = 0; at < raw.size(); at += 2352) cooked.insert(cooked.end(), raw.begin() + at + 24, raw.begin() + at + 2072);
    // In its own directory the iso has no cue sheet beside it; game.bin has one and is redirected
    // to it, as checked below.
    fs::create_directories(dir / "iso");
    write_bytes(dir / "iso" / "game.iso", cooked);

    for (const fs::path& p : {dir / "game.cue", dir / "game.bin", dir / "iso" / "game.iso"}) {
        SCOPED_TRACE(p.string());
        DiscIdentity id = identify_disc(p, "slus-90000", 0, false, true, nullptr);
        EXPECT_TRUE(id.opened);
        EXPECT_TRUE(id.iso_header);
        EXPECT_TRUE(id.toc_readable);
        EXPECT_EQ(id.volume_id, "MYDISC");
        EXPECT_EQ(id.boot_serial, "SLUS-90000");
        EXPECT_EQ(id.region, "NTSC-U");
        EXPECT_TRUE(id.serial_found);
        EXPECT_TRUE(id.crc_computed);
        // The checksum covers the data file as stored, so the iso is compared with the cooked
        // bytes and the other two with the raw track.
        const std::vector<u8>& file = p.extension() == ".iso" ? cooked : raw;
        EXPECT_EQ(id.crc32, crc32_compute(file.data(), file.size()));
        EXPECT_EQ(id.error, "");
        EXPECT_TRUE(id.netplay_ok);
        EXPECT_EQ(id.track_count, 1);
    }
    DiscIdentity bin = identify_disc(dir / "game.bin", "", 0, false, false, nullptr);
    EXPECT_TRUE(bin.redirected_to_cue);
    EXPECT_FALSE(bin.crc_computed);

    // Descriptor probe limits: 34,815 bytes hold none; 34,816 are probed at 32,768.
    std::vector<u8> small(cooked.begin(), cooked.begin() + 34816);
    write_bytes(dir / "iso" / "small.iso", small);
    // The raw probe needs 39,704 bytes and is skipped; sector 16 is the last of the 17 cooked
    // sectors that fit.
    EXPECT_TRUE(identify_disc(dir / "iso" / "small.iso", "", 0, false, false, nullptr).iso_header);
    small.pop_back();
    write_bytes(dir / "iso" / "tiny.iso", small);
    DiscIdentity tiny = identify_disc(dir / "iso" / "tiny.iso", "SCES-00001", 0, false, false, nullptr);
    EXPECT_FALSE(tiny.iso_header);
    EXPECT_EQ(tiny.error, "No ISO9660 CD001 header was found at the standard PS1 disc locations.");
    EXPECT_EQ(tiny.region, "PAL");
}

TEST(DiscIdentity, NetplayChecksForEveryKindOfImage) {
    fs::path dir = disc_test::scratch_dir("net");
    DiscImageSpec spec = spec_with_cnf("BOOT = cdrom:\\SCPS_100.01;1\r\n");
    spec.audio_tracks = {{std::vector<u8>(2352 * 20, 9), 150, true}};
    disc_write_image(spec, dir / "game.cue");
    ASSERT_TRUE(disc_test::make_chd(dir / "game.cue", dir / "game.chd", "cdlz"));

    DiscIdentity cue = identify_disc(dir / "game.cue", "", 0, false, false, nullptr);
    ASSERT_TRUE(cue.toc_readable);
    EXPECT_EQ(cue.track_count, 2);
    EXPECT_EQ(cue.region, "NTSC-J");

    // The requirements come from the cue's own record, so the cue passes them all and later cases
    // can break one at a time.
    NetplayDiscExpect full;
    full.require_full_cue = true;
    full.track_count = 2;
    full.check_leadout = true;
    full.leadout = cue.sector_count;
    // Borrows the string inside cue, which therefore has to outlive full and the copy made from
    // it.
    full.fingerprint = cue.toc_fingerprint.c_str();
    full.fingerprint_len = cue.toc_fingerprint.size();
    EXPECT_TRUE(identify_disc(dir / "game.cue", "", 0, false, false, &full).netplay_ok);

    // A CHD of the same disc has the same TOC, but is not the full cue: it does not pass.
    DiscIdentity chd = identify_disc(dir / "game.chd", "", 0, false, true, &full);
    EXPECT_TRUE(chd.opened);
    EXPECT_EQ(chd.toc_fingerprint, cue.toc_fingerprint);
    EXPECT_EQ(chd.boot_serial, "SCPS-10001");
    EXPECT_TRUE(chd.crc_computed);
    EXPECT_FALSE(chd.netplay_ok);
    EXPECT_EQ(chd.netplay_message,
              "Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.");
    NetplayDiscExpect loose = full;
    loose.require_full_cue = false;
    EXPECT_TRUE(identify_disc(dir / "game.chd", "", 0, false, false, &loose).netplay_ok);
    // The checks stop at the first failure, so each case turns off the one before it to reach the
    // next: a track count of 0 skips the track check, then clearing check_leadout leads on to the
    // fingerprint.
    loose.track_count = 3;
    DiscIdentity three = identify_disc(dir / "game.chd", "", 0, false, false, &loose);
    EXPECT_EQ(three.netplay_message, "Disc has 2 track(s); netplay requires 3 (use the supported multi-track .cue dump).");
    loose.track_count = 0;
    loose.leadout = 1;
    EXPECT_EQ(identify_disc(dir / "game.chd", "", 0, false, false, &loose).netplay_message,
              "Disc lead-out LBA " + std::to_string(cue.sector_count) + " != required 1.");
    loose.check_leadout = false;
    std::string other(64, '0');
    loose.fingerprint = other.c_str();
    EXPECT_EQ(identify_disc(dir / "game.chd", "", 0, false, false, &loose).netplay_message,
              "Disc TOC fingerprint does not match this build's required dump.");

    // Damaged or missing images.
    write_file(dir / "broken.chd", "MComprHD garbage");
    DiscIdentity broken = identify_disc(dir / "broken.chd", "", 0, false, false, nullptr);
    EXPECT_EQ(broken.error, "Could not open or decode the CHD disc image.");
    // Without requirements this is false because neither the scan nor the TOC reader opened the
    // file; with them, the unreadable TOC fails it.
    EXPECT_FALSE(broken.netplay_ok);
    EXPECT_FALSE(identify_disc(dir / "broken.chd", "", 0, false, false, &loose).netplay_ok);

    write_file(dir / "lost.cue", "FILE \"lost.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n");
    // The unresolved sheet is not opened as data, so the resolver's note replaces the message of
    // the TOC step. none.bin gets the general message instead.
    DiscIdentity lost = identify_disc(dir / "lost.cue", "", 0, false, false, nullptr);
    EXPECT_FALSE(lost.toc_readable);
    EXPECT_EQ(lost.error, "The cue sheet \"lost.cue\" references files that are not next to it: \"lost.bin\".");
    EXPECT_FALSE(lost.netplay_ok);
    DiscIdentity none = identify_disc(dir / "none.bin", "", 0, false, false, nullptr);
    EXPECT_EQ(none.error, "Could not open the disc image or its CUE-referenced BIN file.");
}

// The fixture's second track claims a pregap of 2,000,000,000 sectors the file never stores;
// hashing them once took hours. Such a disc is refused when its tracks are read, and the same
// file with a pregap a CD can hold opens with it.
TEST(DiscIdentity, ChdPregapsPastACdAreRefusedBeforeTheCrcPass) {
    const fs::path fixture = fs::path(HALCYNE_TESTDATA_DIR) / "chd_pregap_huge.chd";
    const DiscIdentity id = identify_disc(fixture, "", 0, false, true, nullptr);
    EXPECT_FALSE(id.crc_computed);
    EXPECT_FALSE(id.toc_readable);
    EXPECT_EQ(id.error, "Could not open or decode the CHD disc image.");

    std::vector<u8> bytes = read_bytes(fixture);
    // Both strings have 17 characters, so the copy patches the file in place without moving the
    // bytes after it.
    const std::string from = "PREGAP:2000000000", to = "PREGAP:0000000150";
    auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end());
    std::copy(to.begin(), to.end(), at);
    const fs::path dir = disc_test::scratch_dir("pregap");
    write_bytes(dir / "small.chd", bytes);
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open((dir / "small.chd").string()));
    // Track 1 fills sectors 0 to 16, the pregap takes 150 and track 2 stores one sector, 168 in
    // total.
    EXPECT_EQ(r.GetSectorCount(), 17u + 150u + 1u);
    EXPECT_EQ(r.TrackStartLBA(2), 17u + 150u);
    EXPECT_EQ(r.GetVolumeID(), "HUGE_PREGAP");
}

}  // namespace
