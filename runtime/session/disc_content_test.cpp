/*
 * Writes small disc images into a scratch folder and checks the digest, required-list, netplay and
 * boot-executable functions against them, exact message texts included. The DiscContent fixture
 * builds one plain image per test and keeps its data file's digest and layout fingerprint, which
 * the tests then put into the required lists or leave out. TextGuard adds the capture of the
 * guard's printed line, which names the armed range and its source. The required digests, the
 * netplay expectation and its fingerprint table are globals that outlive a test, so the tests that
 * set them reset them; digest reads are counted as differences for the same reason.
 */
#include "runtime/session/disc_content.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "runtime/cdrom/test/disc_test_util.h"
#include "runtime/cdrom/iso_reader.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/session/session_state.h"
#include "runtime/session/test/media_test_util.h"

namespace fs = std::filesystem;
using halcyne_test::TestDisc;

namespace {

// The fingerprint comes from the same disc_toc_fingerprint the program offers, so these tests
// prove how fingerprints are compared, not what value one has. EXPECT is used because ASSERT would
// need a function that returns void.
std::string toc_fingerprint(const fs::path& image) {
    PS1::ISOReader r;
    EXPECT_TRUE(r.Open(image.string()));
    return HalcyneV4::disc_toc_fingerprint(r);
}

class DiscContent : public ::testing::Test {
protected:
    void SetUp() override {
        root = halcyne_test::fresh_dir("content");
        // The write gives back the cue path; the sheet's data file lies beside it as game.bin, and
        // the digest is taken from that file.
        game = TestDisc().write(root / "game" / "game.cue").cue;
        bin = root / "game" / "game.bin";
        sha = halcyne_test::file_sha256(bin);
        fp = toc_fingerprint(game);
    }
    void TearDown() override {
        // The error code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Takes the two lists side by side, while the function under test has the error pointer
    // between them.
    bool matches(const fs::path& p, const std::vector<std::string>& h, const std::vector<std::string>& f,
                 std::string* error) {
        return HalcyneV4::required_disc_content_matches(p, h, error, f);
    }

    fs::path root, game, bin;
    std::string sha, fp;
};

}  // namespace

TEST_F(DiscContent, DigestOfEachImageKind) {
    std::string digest, error;
    EXPECT_TRUE(HalcyneV4::disc_content_sha256(game, digest, &error));
    EXPECT_EQ(digest, sha) << "a cue sheet is the bytes of its data file";
    EXPECT_TRUE(HalcyneV4::disc_content_sha256(bin, digest, &error));
    EXPECT_EQ(digest, sha);
    // Old text in the output must not survive: an empty path succeeds and still has to clear it.
    digest = "stale";
    EXPECT_TRUE(HalcyneV4::disc_content_sha256({}, digest, &error));
    EXPECT_EQ(digest, "");

    const fs::path gone = root / "gone.bin";
    EXPECT_FALSE(HalcyneV4::disc_content_sha256(gone, digest, &error));
    EXPECT_EQ(error, "cannot fingerprint image: " + gone.string());
    // A null error pointer is allowed on failure. The extension alone selects the CHD route here,
    // so a missing .chd reports a decoding error where a missing .bin reports a fingerprint error.
    EXPECT_FALSE(HalcyneV4::disc_content_sha256(root / "gone.chd", digest, nullptr));
    EXPECT_FALSE(HalcyneV4::disc_content_sha256(root / "gone.chd", digest, &error));
    EXPECT_EQ(error, "cannot decode image fingerprint: " + (root / "gone.chd").string());

    // A CHD of a one-track disc holds the same raw sectors as its bin. (chdman writes a map
    // that nothing can read for a disc of only a few hunks: this one is larger.)
    TestDisc larger;
    // 256 KiB of program is 128 sectors of 2,048 bytes, which takes the image well past a few
    // hunks.
    larger.exe = halcyne_test::test_exe(256 * 1024, 3);
    const fs::path big_cue = larger.write(root / "larger" / "game.cue").cue;
    const fs::path chd = root / "game.chd";
    // The skip comes last, so without chdman the cue, bin and missing-file checks above have still
    // run.
    if (!disc_test::make_chd(big_cue, chd, "cdzl")) GTEST_SKIP() << "chdman is not available";
    EXPECT_TRUE(HalcyneV4::disc_content_sha256(chd, digest, &error)) << error;
    EXPECT_EQ(digest, halcyne_test::file_sha256(root / "larger" / "game.bin"));
}

TEST_F(DiscContent, RequiredListsAndTheirTexts) {
    std::string error;
    EXPECT_TRUE(matches(root / "unreadable", {}, {}, &error)) << "nothing required: the path is not even looked at";
    EXPECT_TRUE(matches(game, {sha}, {}, &error));
    EXPECT_TRUE(matches(game, {}, {fp}, &error));
    // One matching entry is enough within a list, but each non-empty list has to be satisfied.
    EXPECT_TRUE(matches(game, {"other", sha}, {fp}, &error));

    std::string upper = sha;
    // The cast to unsigned char is needed because std::toupper is undefined for negative char
    // values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(matches(game, {upper}, {}, &error)) << "entries are compared exactly";

    // A copy with one changed byte in its data file.
    fs::create_directories(root / "copy");
    // The sheet names its data file relative to itself, so the copied sheet refers to the changed
    // game.bin written beside it.
    fs::copy_file(game, root / "copy" / "game.cue");
    std::vector<u8> bytes = halcyne_test::read_bytes(bin);
    // Byte 40000 is byte 16 of sector 17 (17 * 2352 = 39984). The volume descriptor in sector 16
    // and the file size stay as they were, so the layout still passes and the refusal below must
    // come from the digest.
    bytes[40000] ^= 0xFF;
    halcyne_test::write_file(root / "copy" / "game.bin", bytes);
    const std::string changed = halcyne_test::file_sha256(root / "copy" / "game.bin");
    EXPECT_FALSE(matches(root / "copy" / "game.cue", {sha}, {fp}, &error));
    EXPECT_EQ(error,
              "Unsupported disc image. Use the verified original disc; apply changes through Mods. Disc SHA-256: " +
                  changed);

    // An empty path hashes successfully to an empty digest, so there is no detail to append and
    // the general text is expected. The missing file below does have an error text, which follows
    // the same opening words.
    EXPECT_FALSE(matches({}, {sha}, {}, &error));
    EXPECT_EQ(error, "Cannot verify the required original disc. Select the original supported disc image.");
    EXPECT_FALSE(matches(root / "gone.bin", {sha}, {}, &error));
    EXPECT_EQ(error, "Cannot verify the required original disc. cannot fingerprint image: " +
                         (root / "gone.bin").string());

    // No primary volume descriptor at sector 16: the layout cannot be verified, digest or not.
    const fs::path noise = root / "noise.bin";
    // Forty whole raw sectors: sector 16 exists but holds pattern bytes. The file can therefore be
    // hashed and accepted by digest alone, and fails only once a fingerprint is asked for.
    halcyne_test::write_file(noise, halcyne_test::pattern_bytes(40 * 2352, 4));
    const std::string noise_sha = halcyne_test::file_sha256(noise);
    EXPECT_TRUE(matches(noise, {noise_sha}, {}, &error));
    EXPECT_FALSE(matches(noise, {noise_sha}, {fp}, &error));
    EXPECT_EQ(error, "Cannot verify the required original disc layout. Select the original supported disc image.");
    EXPECT_FALSE(matches({}, {}, {fp}, &error));
    EXPECT_EQ(error, "Cannot verify the required original disc layout. Select the original supported disc image.");

    // The session lists.
    HalcyneV4::required_disc_sha256() = {sha};
    EXPECT_TRUE(HalcyneV4::required_original_disc_matches(game, &error));
    EXPECT_FALSE(HalcyneV4::required_original_disc_matches(root / "copy" / "game.cue", nullptr));
    // The list is global, so a digest left in it would apply to later tests in this process.
    HalcyneV4::required_disc_sha256().clear();
}

TEST_F(DiscContent, WrongLayoutIsRefusedUnreadAndDigestsAreHashedOnce) {
    TestDisc two;
    // The extra audio track changes the track layout, which is what the fingerprint has to notice.
    two.audio_tracks = 1;
    const fs::path with_audio = two.write(root / "audio" / "game.cue").cue;
    std::string error;
    // The counter runs for the whole process and other tests raise it too, so only the difference
    // from here means anything.
    const u64 before = HalcyneV4::disc_digest_reads();
    EXPECT_FALSE(matches(with_audio, {sha}, {fp}, &error));
    EXPECT_EQ(error, "Unsupported disc layout. Use the original disc and track layout; apply changes through Mods.");
    EXPECT_EQ(HalcyneV4::disc_digest_reads(), before) << "the content is not read after a layout refusal";

    // The same image checked twice is read once; a change of the file is read again.
    const fs::path own = root / "own";
    // A separate copy gets a path of its own, so the first check below must be a real read, and
    // its time can be changed without touching the fixture's image.
    fs::create_directories(own);
    fs::copy_file(game, own / "game.cue");
    fs::copy_file(bin, own / "game.bin");
    EXPECT_TRUE(matches(own / "game.cue", {sha}, {fp}, &error));
    EXPECT_EQ(HalcyneV4::disc_digest_reads(), before + 1);
    EXPECT_TRUE(matches(own / "game.cue", {sha}, {fp}, &error));
    std::string digest;
    // The cue was hashed through its data file, so asking for game.bin directly finds the same
    // cache entry and the count stays at one read.
    EXPECT_TRUE(HalcyneV4::cached_file_sha256(own / "game.bin", digest, nullptr));
    EXPECT_EQ(digest, sha);
    EXPECT_EQ(HalcyneV4::disc_digest_reads(), before + 1);
    // Only the modification time moves; size and bytes stay. The digest still matches, yet the
    // file must be read again because the time is part of the cache key. Five seconds also shows
    // on file systems with coarse time stamps.
    fs::last_write_time(own / "game.bin", fs::last_write_time(own / "game.bin") + std::chrono::seconds(5));
    EXPECT_TRUE(matches(own / "game.cue", {sha}, {fp}, &error));
    EXPECT_EQ(HalcyneV4::disc_digest_reads(), before + 2);
}

TEST(NetplayExpect, DiscFingerprintReplacesTheSessionOne) {
    // The expectation stores a bare pointer and a length, so the text needs storage that outlives
    // the test body.
    static const std::string session_fp = "session";
    g_netplay_disc_expect = {};
    g_netplay_disc_expect.require_full_cue = true;
    g_netplay_disc_expect.track_count = 2;
    g_netplay_disc_expect.fingerprint = session_fp.data();
    g_netplay_disc_expect.fingerprint_len = session_fp.size();
    // The table is keyed by the upper-cased stem: Disc2.cue and disc2.cue both look up DISC2. The
    // paths below need not exist, as only their names matter.
    g_disc_netplay_fps["DISC2"] = "own";

    HalcyneV4::NetplayDiscExpect e = netplay_expect_for_disc("/d/Disc2.cue");
    // Only the fingerprint is replaced; the cue requirement and the track count come over from the
    // session expectation.
    EXPECT_TRUE(e.require_full_cue);
    EXPECT_EQ(e.track_count, 2);
    EXPECT_EQ(std::string(e.fingerprint, e.fingerprint_len), "own");
    e = netplay_expect_for_disc("/d/disc1.cue");
    EXPECT_EQ(std::string(e.fingerprint, e.fingerprint_len), "session");
    // With the table empty, the disc that had its own fingerprint falls back to the session's.
    g_disc_netplay_fps.clear();
    e = netplay_expect_for_disc("/d/disc2.cue");
    EXPECT_EQ(std::string(e.fingerprint, e.fingerprint_len), "session");
    g_netplay_disc_expect = {};
}

namespace {

// Rewrites the size a root directory record claims for `name` (both byte orders) and re-encodes
// the sector.
void claim_size(HalcyneV4::DiscDataTrack& data, const std::string& name, u32 size) {
    const std::string key = name + ";1";
    for (size_t lba = 0; lba * 2352 < data.raw.size(); ++lba) {
        u8* sector = data.raw.data() + lba * 2352;
        u8 user[2048];
        // User data starts at byte 24 of a raw Mode 2 sector: 12 sync bytes, 4 header bytes and 8
        // subheader bytes.
        std::memcpy(user, sector + 24, sizeof user);
        // In an ISO9660 directory record the name begins at byte 33 and its length is the byte
        // before it. Starting at 33 keeps both i - 1 and the record start i - 33 inside the
        // buffer.
        for (size_t i = 33; i + key.size() <= sizeof user; ++i) {
            if (user[i - 1] != key.size() || std::memcmp(user + i, key.data(), key.size()) != 0) continue;
            u8* rec = user + i - 33;
            // The size is stored little-endian in bytes 10 to 13 and big-endian in bytes 14 to 17.
            // For 16 MiB (0x01000000) the single 1 lands in byte 13 and in byte 14.
            for (int b = 0; b < 4; ++b) {
                rec[10 + b] = static_cast<u8>(size >> (8 * b));
                rec[17 - b] = static_cast<u8>(size >> (8 * b));
            }
            // The subheader is carried over from the old sector, so only the user data and what is
            // computed from the sector change.
            HalcyneV4::DiscSubheader sh{sector[16], sector[17], sector[18], sector[19]};
            HalcyneV4::disc_encode_sector(std::span<u8, 2352>(sector, 2352), static_cast<u32>(lba), sh,
                                          std::span<const u8>(user, sizeof user));
            return;
        }
    }
    ADD_FAILURE() << "no directory record for " << name;
}

class TextGuard : public DiscContent {
protected:
    // Arms with a fixed load address and returns what was printed, so a test can compare the whole
    // line.
    std::string arm(const std::string& exe, const std::string& disc) {
        testing::internal::CaptureStdout();
        arm_text_image_guard(exe, 0x80010000u, disc);
        return testing::internal::GetCapturedStdout();
    }
};

}  // namespace

TEST_F(TextGuard, LocalExecutableThenTheDiscsBootFile) {
    const fs::path local = root / "SLUS_900.00";
    // The helper's size leaves out the 2,048-byte header: 0x1000 bytes of program loaded at
    // 0x80010000 end at 0x80011000.
    halcyne_test::write_file(local, halcyne_test::test_exe(0x1000, 1));
    EXPECT_EQ(arm(local.string(), game.string()), "halcyne: text image guard armed (0x80010000..0x80011000, local EXE)\n");
    EXPECT_TRUE(dirty_ram_text_image_registered());

    // Only a header: nothing from the file; the disc has no PSX.EXE, so SYSTEM.CNF names the file.
    const fs::path header_only = root / "PSX.EXE";
    halcyne_test::write_file(header_only, halcyne_test::test_exe(0, 1));
    EXPECT_EQ(arm(header_only.string(), game.string()),
              "halcyne: text image guard armed (0x80010000..0x80011000, disc SLUS_900.00)\n");
    // The local name is looked for on the disc first (a backslash separates it too).
    EXPECT_EQ(arm("C:\\games\\SLUS_900.00", game.string()),
              "halcyne: text image guard armed (0x80010000..0x80011000, disc SLUS_900.00)\n");

    const std::string none =
        "halcyne: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) \xE2\x80\x94 native text "
        "dispatch will be conservative\n";
    EXPECT_EQ(arm("", ""), none);
    EXPECT_EQ(arm(header_only.string(), (root / "gone.cue").string()), none);
}

TEST_F(TextGuard, BootLineForms) {
    // The accepted forms vary in letter case, doubled backslashes, a slash with a folder, and a
    // blank before the version. The name is printed as the boot line spells it. A file that is not
    // on the disc and a device other than cdrom leave the guard unarmed.
    const struct {
        const char* cnf;
        const char* armed;  // null: nothing armed
    } cases[] = {
        {"BOOT = cdrom:\\SLUS_900.00;1\r\n", "SLUS_900.00"},
        {"boot=CDROM:\\\\slus_900.00;1\n", "slus_900.00"},
        {"BOOT = cdrom:/DIR\\SLUS_900.00 ;1\n", "SLUS_900.00"},
        {"BOOT = cdrom:\\MISSING.EXE;1\n", nullptr},
        {"BOOT = host:\\SLUS_900.00;1\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cnf);
        TestDisc d;
        d.system_cnf = c.cnf;
        const fs::path cue = d.write(root / "cnf" / "disc.cue").cue;
        const std::string out = arm("", cue.string());
        if (c.armed) {
            EXPECT_EQ(out, std::string("halcyne: text image guard armed (0x80010000..0x80011000, disc ") + c.armed + ")\n");
        } else {
            EXPECT_NE(out.find("NOT armed"), std::string::npos) << out;
        }
    }
}

TEST_F(TextGuard, ClaimedSizeIsCappedAtRam) {
    TestDisc d;
    // The 3 MiB of padding puts enough sectors behind the small executable for a full 2 MiB read
    // to stay inside the image.
    d.extra_files.push_back({"ZPAD.DAT", halcyne_test::pattern_bytes(3u << 20, 8)});
    HalcyneV4::DiscImageSpec spec = d.spec();
    HalcyneV4::DiscDataTrack data = HalcyneV4::disc_build_data_track(spec);
    // The size has to be changed between building the track and writing it, since the image files
    // are made from this buffer.
    claim_size(data, "SLUS_900.00", 16u << 20);
    fs::create_directories(root / "big");
    const fs::path cue = HalcyneV4::disc_write_image(spec, data, root / "big" / "big.cue").cue;
    {
        PS1::ISOReader r;
        // Proves that the reader really sees the false 16 MiB size; without this the cap could
        // pass untested.
        ASSERT_TRUE(r.Open(cue.string()));
        PS1::ISOFileEntry e;
        ASSERT_TRUE(r.FindFile("SLUS_900.00", e));
        ASSERT_EQ(e.size, 16u << 20);
    }
    // The expected end depends on the RAM size: 0x80010000 plus 2 MiB (0x200000) is 0x80210000.
    ASSERT_EQ(g_psx_ram_size, PSX_RAM_2MB);
    EXPECT_EQ(arm("", cue.string()), "halcyne: text image guard armed (0x80010000..0x80210000, disc SLUS_900.00)\n");
    // A local executable is capped the same way.
    const fs::path local = root / "LARGE.EXE";
    halcyne_test::write_file(local, halcyne_test::test_exe(3u << 20, 2));
    EXPECT_EQ(arm(local.string(), ""), "halcyne: text image guard armed (0x80010000..0x80210000, local EXE)\n");
}

// The entry PC a plain disc's states are bound to: the boot executable's header word at 0x10.
TEST_F(DiscContent, BootEntryFromTheExecutableHeader) {
    // Writes the entry PC little-endian into header bytes 16 to 19, the place PS-X EXE files keep
    // it.
    const auto with_entry = [](std::vector<u8> exe, u32 pc) {
        for (int b = 0; b < 4; ++b) exe[16 + b] = static_cast<u8>(pc >> (8 * b));
        return exe;
    };
    // An executable with nothing after its header still yields its entry, although the text guard
    // has nothing to arm from it. One byte less than the 2,048-byte header, or a wrong magic,
    // yields 0.
    const struct {
        const char* name;
        const char* cnf;  // null: the boot line of the disc's own file
        std::vector<u8> exe;
        u32 want;
    } cases[] = {
        {"header entry", nullptr, with_entry(halcyne_test::test_exe(4096, 7), 0x80012345u), 0x80012345u},
        {"only a header", nullptr, with_entry(halcyne_test::test_exe(0, 7), 0x8001F000u), 0x8001F000u},
        {"short of a header", nullptr, std::vector<u8>(2047, 0), 0},
        {"no PS-X EXE magic", nullptr, with_entry(std::vector<u8>(4096, 0x41), 0x80010000u), 0},
        {"boot file missing", "BOOT = cdrom:\\MISSING.EXE;1\r\n", with_entry(halcyne_test::test_exe(64, 1), 1), 0},
        {"no boot line", "TCB = 4\r\n", with_entry(halcyne_test::test_exe(64, 1), 1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDisc d;
        if (c.cnf) d.system_cnf = c.cnf;
        d.exe = c.exe;
        const fs::path cue = d.write(root / "entry" / "disc.cue").cue;
        EXPECT_EQ(disc_boot_entry_pc(cue.string()), c.want);
    }
    EXPECT_EQ(disc_boot_entry_pc(""), 0u);
    EXPECT_EQ(disc_boot_entry_pc((root / "gone.cue").string()), 0u);
}

// game.toml's program is the disc's when the boot executable's header has its entry and load
// address, or when the disc is one of its own list; a disc booting another program is not the
// game's, and one whose boot executable cannot be read keeps the configuration.
TEST_F(DiscContent, GameConfigFitsTheDiscThatBootsItsProgram) {
    // Entry and load address are set separately (bytes 16 and 24), so a disc can agree in one and
    // differ in the other.
    const auto exe_at = [](u32 entry, u32 load) {
        std::vector<u8> exe = halcyne_test::test_exe(4096, 7);
        for (int b = 0; b < 4; ++b) {
            exe[16 + b] = static_cast<u8>(entry >> (8 * b));
            exe[24 + b] = static_cast<u8>(load >> (8 * b));
        }
        return exe;
    };
    // The name becomes both folder and file stem, and the stem is what the list of discs is
    // compared by.
    const auto disc = [&](const char* name, std::vector<u8> exe, const char* cnf = nullptr) {
        TestDisc d;
        d.exe = std::move(exe);
        if (cnf) d.system_cnf = cnf;
        return d.write(root / name / (std::string(name) + ".cue")).cue.string();
    };
    const std::string game_disc = disc("game1", exe_at(0x8001F844u, 0x80010000u));
    const std::string demo = disc("demo", exe_at(0x80010000u, 0x80010000u));
    const std::string moved = disc("moved", exe_at(0x8001F844u, 0x80020000u));
    const std::string unreadable = disc("nocnf", exe_at(0x80010000u, 0x80010000u), "TCB = 4\r\n");
    // The listed path does not exist and is spelled in capitals; it still covers the image
    // demo.cue because stems are compared without regard to case.
    const std::vector<fs::path> none, listed = {"/games/DEMO.cue"};
    // The references point at the locals above, so these must stay alive as long as the table.
    const struct {
        const char* name;
        u32 entry, load;
        const std::vector<fs::path>& discs;
        const std::string& disc;
        bool fits;
    } cases[] = {
        {"its own boot executable", 0x8001F844u, 0x80010000u, none, game_disc, true},
        {"no load address to compare", 0x8001F844u, 0, none, game_disc, true},
        {"another program", 0x8001F844u, 0x80010000u, none, demo, false},
        {"the entry at another load address", 0x8001F844u, 0x80010000u, none, moved, false},
        {"a disc of its own list", 0x8001F844u, 0x80010000u, listed, demo, true},
        {"no entry: nothing bound", 0, 0, none, demo, true},
        {"no boot executable to read", 0x8001F844u, 0x80010000u, none, unreadable, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(game_config_fits_disc(c.entry, c.load, c.discs, c.disc), c.fits);
    }
    // An empty path has no readable boot executable and so keeps the configuration, like the disc
    // without a boot line.
    EXPECT_TRUE(game_config_fits_disc(0x8001F844u, 0x80010000u, none, ""));
    u32 entry = 0, load = 0;
    // Confirms why the moved disc was refused: its entry is the configured one and only the load
    // address differs.
    ASSERT_TRUE(disc_boot_exe_header(moved, &entry, &load));
    EXPECT_EQ(entry, 0x8001F844u);
    EXPECT_EQ(load, 0x80020000u);
}
