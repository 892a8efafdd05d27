/*
 * Tests the digests, the patch appliers and the launcher's patch handling. Digests are held to
 * known vectors and the two implementations to each other. Patches come as literal bytes or from
 * an encoder, and most go through rp_apply, which turns the C-style result into a vector and frees
 * it. The launcher tests build a PatchModel, a model with a real medium in its own folder, and
 * drive it through a sequence of calls whose order matters, since each step starts from the state
 * the last one left.
 */
#include "launcher/rom_patch.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_hash.h"
#include "launcher/launcher_model.h"
#include "launcher/test/bps_encoder_test_util.h"
#include "runtime/isa/digest.h"
#include "runtime/bus/test/test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<u8> rp_bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

// The high half of each byte comes first, so 0xA9 gives "a9".
std::string rp_hex(const u8* d, int n) {
    static const char k[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += k[d[i] >> 4];
        s += k[d[i] & 15];
    }
    return s;
}

std::string rp_sha1(const std::vector<u8>& v) {
    u8 d[20];
    recompui_sha1_compute(v.data(), v.size(), d);
    // 40 hex digits and the terminator.
    char text[41];
    recompui_sha1_hex(d, text);
    return text;
}

std::string rp_sha256(const std::vector<u8>& v) {
    u8 d[32];
    recompui_sha256_compute(v.data(), v.size(), d);
    return rp_hex(d, 32);
}

// The apply result as a vector, or nothing when the patch failed.
struct RpResult {
    bool ok = false;
    std::vector<u8> bytes;
};

// An empty source is passed as null, which the appliers accept only with size 0. `out` starts null
// and a failing apply leaves it so, which makes the unconditional free harmless.
RpResult rp_apply(bool (*apply)(const u8*, size_t, const u8*, size_t, u8**, size_t*), const std::vector<u8>& src,
                  const std::vector<u8>& patch) {
    u8* out = nullptr;
    size_t size = 0;
    RpResult r;
    r.ok = apply(src.empty() ? nullptr : src.data(), src.size(), patch.data(), patch.size(), &out, &size);
    if (r.ok) r.bytes.assign(out, out + size);
    std::free(out);
    return r;
}

// Forces the portable digests for a scope. The destructor switches the forcing off rather than
// restoring an earlier state, so two of these must not be nested.
struct PortableHashes {
    explicit PortableHashes(bool on) { psx_digest_force_portable(on); }
    ~PortableHashes() { psx_digest_force_portable(false); }
};

}  // namespace

// The messages are 0, 3, 56, 112 and 1,000,000 bytes long. At 56 bytes the padding and the 8-byte
// length no longer fit in the same 64-byte block, so a second block is needed.
TEST(LauncherHash, StandardVectorsOnBothPaths) {
    const std::string a448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string a896 =
        "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
    const struct {
        std::string msg, sha1, sha256;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {a448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {a896, "a49b2446a02c645bf419f995b67091253a04a259",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Where the processor has the SHA extensions both forms run; elsewhere the portable one twice.
    for (bool portable : {false, true}) {
        PortableHashes mode(portable);
        for (const auto& c : cases) {
            EXPECT_EQ(rp_sha1(rp_bytes(c.msg)), c.sha1) << c.msg.size() << " portable " << portable;
            EXPECT_EQ(rp_sha256(rp_bytes(c.msg)), c.sha256) << c.msg.size() << " portable " << portable;
        }
    }
    // Every tail length around the block and length-field edges gives the same digest both ways.
    std::vector<u8> buf(300);
    // An odd multiplier keeps any 256 neighbouring bytes distinct (7, 138, 13, ...), so a byte
    // read from the wrong place changes the digest.
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = u8(i * 131 + 7);
    for (size_t len = 0; len <= buf.size(); ++len) {
        std::vector<u8> part(buf.begin(), buf.begin() + len);
        // These must be computed before the guard below is made, as it holds for the rest of the
        // loop body.
        std::string ext1 = rp_sha1(part), ext256 = rp_sha256(part);
        PortableHashes mode(true);
        EXPECT_EQ(rp_sha1(part), ext1) << len;
        EXPECT_EQ(rp_sha256(part), ext256) << len;
    }
    const u8 check[] = "123456789";
    // The published check value of CRC-32, the sum that BPS footers carry. Length 9 leaves out the
    // string's terminator.
    EXPECT_EQ(recompui_crc32_compute(check, 9), 0xCBF43926u);
}

// Four bytes are enough for "BPS1", while the two IPS magics need five, so "PATC" and "IPS3" stay
// unknown.
TEST(RomPatch, DetectFormat) {
    const struct {
        std::string data;
        int want;
    } cases[] = {
        {"BPS1", 3}, {"BPS1xyz", 3}, {"PATCH", 1}, {"PATC", 0}, {"IPS32", 2}, {"IPS3", 0},
        {"PAT", 0},  {"", 0},        {"XPATCH", 0}, {"EEOF", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ips_detect_format(reinterpret_cast<const u8*>(c.data.data()), c.data.size()), c.want) << c.data;
    // The claimed size is long enough to pass the length test, so only the null test keeps the
    // pointer from being read.
    EXPECT_EQ(ips_detect_format(nullptr, 8), 0);
}

TEST(RomPatch, IpsRecordsRunsAndEnds) {
    const std::vector<u8> src = {1, 2, 3, 4};
    // After the five header bytes a record is an offset (3 bytes, or 4 for IPS32), a 2-byte size
    // and the data. In the first case the offset is 0x10 and the size 4, so the 4-byte source
    // gains 12 zeros and then 4 bytes, 20 in all. In the run case size 0 is followed by count 3
    // and fill 0x55, written at 2 to 4, which makes the image one byte longer. For the last case,
    // offset and run added in 32 bits would wrap to 0xFEFF and look small.
    const struct {
        const char* what;
        std::vector<u8> patch;
        bool ok;
        std::vector<u8> want;
    } cases[] = {
        {"record past the end zero-fills",
         {'P', 'A', 'T', 'C', 'H', 0, 0, 0x10, 0, 4, 9, 8, 7, 6, 'E', 'O', 'F'},
         true,
         {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 8, 7, 6}},
        {"no end marker after a whole record", {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 1, 0xAA}, true, {1, 0xAA, 3, 4}},
        {"run record", {'P', 'A', 'T', 'C', 'H', 0, 0, 2, 0, 0, 0, 3, 0x55, 'E', 'O', 'F'}, true, {1, 2, 0x55, 0x55, 0x55}},
        {"data cut short", {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 4, 0xAA}, false, {}},
        {"size field cut short", {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0}, false, {}},
        {"run fields cut short", {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 0, 0, 2}, false, {}},
        {"header only", {'P', 'A', 'T', 'C', 'H'}, false, {}},
        {"IPS32 record and EEOF", {'I', 'P', 'S', '3', '2', 0, 0, 0, 0, 0, 1, 0x77, 'E', 'E', 'O', 'F'}, true, {0x77, 2, 3, 4}},
        // "EOF" is no end for IPS32: the four bytes are an offset whose size field is missing.
        {"IPS32 EOF plus a byte", {'I', 'P', 'S', '3', '2', 0, 0, 0, 0, 0, 1, 0x77, 'E', 'O', 'F', 0}, false, {}},
        // An offset near 4 GiB must fail on the cap, not allocate.
        {"IPS32 record at 0xFFFFFF00", {'I', 'P', 'S', '3', '2', 0xFF, 0xFF, 0xFF, 0, 0, 1, 1, 'E', 'E', 'O', 'F'}, false, {}},
        {"IPS32 run of 64 KiB at 0xFFFFFF00",
         {'I', 'P', 'S', '3', '2', 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 1, 'E', 'E', 'O', 'F'},
         false,
         {}},
    };
    for (const auto& c : cases) {
        RpResult r = rp_apply(ips_apply, src, c.patch);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(r.bytes, c.want) << c.what;
        }
        // The same patch through the dispatcher must be accepted or refused alike.
        RpResult d = rp_apply(rom_patch_apply, src, c.patch);
        EXPECT_EQ(d.ok, c.ok) << c.what;
    }
    // An empty source grows from nothing.
    RpResult e = rp_apply(ips_apply, {}, {'P', 'A', 'T', 'C', 'H', 0, 0, 2, 0, 1, 5, 'E', 'O', 'F'});
    ASSERT_TRUE(e.ok);
    // The record writes at offset 2, so bytes 0 and 1 are a gap that the buffer must clear itself;
    // its memory comes from malloc.
    EXPECT_EQ(e.bytes, (std::vector<u8>{0, 0, 5}));
    // Three bytes are too few for any magic; the five bytes below are long enough but match none.
    EXPECT_FALSE(rp_apply(rom_patch_apply, src, {'B', 'P', 'S'}).ok);
    EXPECT_FALSE(rp_apply(rom_patch_apply, src, {'Z', 'I', 'P', '1', 0}).ok);
}

TEST(RomPatch, BpsActionsAndChecks) {
    const std::vector<u8> src = {10, 11, 12, 13, 14, 15, 16, 17};
    // 10 11 | A0 A1 | A0 A1 A0 A1 (a target copy that reads its own output) | 14 15 (source copy)
    const std::vector<u8> want = {10, 11, 0xA0, 0xA1, 0xA0, 0xA1, 0xA0, 0xA1, 14, 15};
    // The four actions use each BPS kind once and add up to 2 + 2 + 4 + 2 = 10 bytes, the declared
    // target size.
    BpsEncoder good(src.size(), want.size(), "meta");
    good.source_read(2);
    good.target_read({0xA0, 0xA1});
    // The output stands at 4 and the copy starts at 2, so only two of its four bytes exist when it
    // begins. A memcpy here would not be allowed to overlap.
    good.target_copy(2, 4);
    // Source reads do not move the running source offset, so it is still 0 and position 4 gives 14
    // and 15.
    good.source_copy(4, 2);
    const std::vector<u8> patch = good.finish(src, want);
    RpResult r = rp_apply(bps_apply, src, patch);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, want);
    EXPECT_TRUE(rp_apply(rom_patch_apply, src, patch).ok);

    // One flipped body byte: the patch CRC refuses it before any action runs.
    std::vector<u8> flipped = patch;
    flipped[9] ^= 1;
    EXPECT_FALSE(rp_apply(bps_apply, src, flipped).ok);
    // A different source, or a wrong target CRC.
    std::vector<u8> other = src;
    // The length stays 8, so it is the source CRC that tells the two images apart.
    other[0] = 99;
    EXPECT_FALSE(rp_apply(bps_apply, other, patch).ok);
    std::vector<u8> wrong_target = want;
    wrong_target[0] ^= 1;
    // The actions still produce `want`, so the refusal comes at the very end, when the finished
    // target is compared with the footer.
    EXPECT_FALSE(rp_apply(bps_apply, src, good.finish(src, wrong_target)).ok);

    // Holds the encoder by value, so each case outlives the block that builds it and can be
    // finished in the loop below.
    struct Bad {
        const char* what;
        BpsEncoder enc;
    };
    std::vector<Bad> bad;
    {
        BpsEncoder e(src.size(), 2);
        // One byte fits the target of 2, so the length test passes and the source bound has to
        // refuse.
        e.source_copy(8, 1);  // starts at the source size
        bad.push_back({"source copy at the source size", e});
    }
    {
        BpsEncoder e(src.size(), 3);
        // Offset 6 itself is valid; it is the length that fails, as 8 - 6 leaves 2 bytes and 3 are
        // asked for.
        e.source_copy(6, 3);  // runs one byte past the end
        bad.push_back({"source copy over the end", e});
    }
    {
        BpsEncoder e(src.size(), 4);
        e.source_read(2);
        // The running target offset and the output position are both 2, and a copy must start
        // strictly below the output.
        e.target_copy(2, 2);  // reads the byte it would write
        bad.push_back({"target copy at the output position", e});
    }
    {
        BpsEncoder e(src.size(), 2);
        // The running offset is 0, so moving back by 1 is refused in rp_move before any source
        // byte is touched.
        e.source_copy(-1, 2);
        bad.push_back({"negative source offset", e});
    }
    {
        BpsEncoder e(src.size(), 4);
        // 9 exceeds the 4 bytes of the target, which is checked before the source's 8.
        e.source_read(9);
        bad.push_back({"action longer than the target", e});
    }
    {
        BpsEncoder e(src.size() + 1, 1);
        // The header claims 9 bytes against the 8 given, so this action is never read.
        e.source_read(1);
        bad.push_back({"declared source size differs", e});
    }
    {
        BpsEncoder e(src.size(), 2);
        e.source_read(2);
        // The first read fills the target and ends the loop; the second is left unread before the
        // footer, and that leftover is the error.
        e.source_read(1);  // more actions than the target holds
        bad.push_back({"actions after the target is full", e});
    }
    {
        BpsEncoder e(src.size(), 0);
        // With a target size of 0 the action loop never runs, so only the test for leftover bytes
        // can notice this action.
        e.source_read(1);
        bad.push_back({"actions with an empty target", e});
    }
    {
        // A huge declared target must fail on the cap before it is allocated.
        BpsEncoder e(src.size(), u64(1) << 40);
        // The declared 2^40 bytes are far over the limit of 2^28, so this action is not reached.
        e.source_read(1);
        bad.push_back({"target size of a terabyte", e});
    }
    for (const auto& b : bad) {
        // The CRCs are right for what the patch claims, so only the action rules can refuse it.
        std::vector<u8> target;
        EXPECT_FALSE(rp_apply(bps_apply, src, b.enc.finish(src, target)).ok) << b.what;
    }
    BpsEncoder empty(src.size(), 0);
    RpResult e = rp_apply(bps_apply, src, empty.finish(src, {}));
    // An empty target is a success with size 0, not a failure.
    EXPECT_TRUE(e.ok);
    EXPECT_TRUE(e.bytes.empty());

    // A number of eleven continuation bytes is refused.
    std::vector<u8> long_number = {'B', 'P', 'S', '1'};
    // Each zero byte lacks the end bit, so rp_varint gives up at the tenth and never sees the
    // 0x80.
    for (int i = 0; i < 11; ++i) long_number.push_back(0);
    long_number.push_back(0x80);
    // The footer is built by hand in its fixed order: source, target, patch. The first and last
    // must be right, or the patch would be refused before its numbers are read. The target's can
    // be 0, as no target is ever built. The patch CRC goes last because it covers the other two.
    BpsEncoder::le32(long_number, crc32_compute(src.data(), src.size()));
    BpsEncoder::le32(long_number, 0);
    BpsEncoder::le32(long_number, crc32_compute(long_number.data(), long_number.size()));
    EXPECT_FALSE(rp_apply(bps_apply, src, long_number).ok);
}

namespace {

// A model that offers ROM patches, with a verified medium and a cache folder of its own.
struct PatchModel {
    PatchModel(const char* tag, const char* rom_name) {
        dir = halcyne_test::fresh_dir(tag);
        fs::create_directories(dir / "cache");
        // Kept as a member, like `rom`, because `game` is given a pointer to its text.
        cache = (dir / "cache").string();
        // Both structs are cleared first, so every field not set below is zero.
        std::memset(&game, 0, sizeof game);
        std::memset(&settings, 0, sizeof settings);
        game.offers_rom_patch = 1;
        game.rom_patch_cache_dir = cache.c_str();
        rom = (dir / rom_name).string();
        rom_bytes = {1, 2, 3, 4};
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the model is given its path.
        std::ofstream(rom, std::ios::binary).write(reinterpret_cast<const char*>(rom_bytes.data()), 4);
        launcher_model_init(model.get(), &settings, &game, rom.c_str());
        // The verdict and the digest are filled in by hand, so the medium counts as verified
        // without a verification run. Prepare refuses the other verdict tried below, 2.
        model->media_verdict = 1;
        std::snprintf(model->media_sha1_hex, sizeof model->media_sha1_hex, "%s", rp_sha1(rom_bytes).c_str());
    }
    // Every call writes the same fix.ips, so a later call replaces the patch under a path the
    // model already has. The tests use this to spoil and then restore it.
    std::string write_patch(const std::vector<u8>& bytes) {
        const std::string p = (dir / "fix.ips").string();
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p;
    }
    fs::path dir;
    std::string cache, rom;
    std::vector<u8> rom_bytes;
    RecompLauncherCGameInfo game;
    RecompLauncherCSettings settings;
    // Member initialisers run before the constructor's body, so the model exists when the body
    // passes it on.
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
};

// One record: offset 1, size 1, byte 0xAA. It turns 1 2 3 4 into 1 AA 3 4.
const std::vector<u8> k_ips_fix = {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 1, 0xAA, 'E', 'O', 'F'};

}  // namespace

// One model goes through the whole life of a patch: off, chosen, prepared, prepared again, failing
// in each way, cleared. The failures come after a success on purpose, as they check that its
// prepared path survives.
TEST(RomPatch, PrepareWritesTheCacheAndReportsEachFailure) {
    PatchModel f("rom_patch_prepare", "game.sfc");
    LauncherModel* m = f.model.get();
    // Switched off: the launch goes ahead with the medium itself.
    EXPECT_EQ(launcher_model_prepare_rom_patch(m), 1);
    EXPECT_STREQ(m->settings.rom_patch_source, f.rom.c_str());
    EXPECT_STREQ(m->prepared_media_path, "");

    // Without a patch file the switch stays off and the status says why.
    launcher_model_toggle_rom_patch(m);
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
    EXPECT_STREQ(m->rom_patch_status, "Select a patch file first.");

    const std::string patch = f.write_patch(k_ips_fix);
    // Choosing a file switches patching on and clears the earlier message.
    launcher_model_set_rom_patch(m, patch.c_str());
    EXPECT_EQ(m->settings.rom_patch_enabled, 1);
    EXPECT_STREQ(m->rom_patch_status, "");
    ASSERT_EQ(launcher_model_prepare_rom_patch(m), 1) << m->rom_patch_status;
    const std::vector<u8> out = {1, 0xAA, 3, 4};
    // The name joins the SHA-1 of the source and that of the patch and keeps the medium's
    // extension, so another source or another patch gets a file of its own.
    const std::string cache_file = f.cache + "/" + rp_sha1(f.rom_bytes) + "-" + rp_sha1(k_ips_fix) + ".sfc";
    EXPECT_STREQ(m->prepared_media_path, cache_file.c_str());
    EXPECT_EQ(halcyne_test::read_bytes(cache_file), out);
    EXPECT_STREQ(m->prepared_sha1, rp_sha1(out).c_str());
    EXPECT_STREQ(m->settings.rom_patch_sha1, rp_sha1(out).c_str());
    // Eight hex digits and the terminator; %08x keeps leading zeros.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", crc32_compute(out.data(), out.size()));
    EXPECT_STREQ(m->settings.rom_patch_crc32, crc);
    EXPECT_STREQ(m->rom_patch_status, "Patch prepared and checksum-verified.");
    // Again: the same file is replaced, nothing else is left in the folder.
    ASSERT_EQ(launcher_model_prepare_rom_patch(m), 1);
    // A count of one also shows that no temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.cache), fs::directory_iterator()), 1);

    const auto fails_with = [&](const char* text) {
        // Emptied first, so that a message left by the previous case cannot pass for this one.
        m->rom_patch_status[0] = '\0';
        EXPECT_EQ(launcher_model_prepare_rom_patch(m), 0) << text;
        EXPECT_STREQ(m->rom_patch_status, text);
        EXPECT_STREQ(m->prepared_media_path, cache_file.c_str()) << "kept on failure";
    };
    std::string expected = "0000000000000000000000000000000000000000";
    m->rom_patch_expected_sha1 = expected.c_str();
    fails_with("This executable was built for a different patch release.");
    expected = rp_sha1(out);
    // The cast matters because toupper is undefined for negative char values.
    for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Set again because assigning to `expected` may have moved its text.
    m->rom_patch_expected_sha1 = expected.c_str();
    EXPECT_EQ(launcher_model_prepare_rom_patch(m), 1) << "the expected hash in capitals is the same hash: "
                                                      << m->rom_patch_status;
    // Dropped so that the cases below fail for their own reason and not over the hash.
    m->rom_patch_expected_sha1 = nullptr;

    // The record promises 9 bytes and holds one. It overwrites the file already chosen, so the
    // model needs no new path.
    f.write_patch({'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 9, 1});
    fails_with("Patch rejected: wrong source, invalid data, or checksum failure.");
    fs::remove(patch);
    fails_with("Could not read the source ROM or patch file.");
    // The good patch is put back, leaving the verdict as the only thing wrong.
    f.write_patch(k_ips_fix);
    m->media_verdict = 2;
    fails_with("The source ROM must verify before applying a patch.");
    m->media_verdict = 1;
    m->rom_patch_cache_dir = "";
    fails_with("Patch file or cache directory is unavailable.");
    // This folder does not exist either, yet the message is about length, so the length must be
    // judged before any write.
    const std::string deep = f.cache + "/" + std::string(420, 'd');
    m->rom_patch_cache_dir = deep.c_str();
    fails_with("The patched-ROM cache path is too long.");
    // The missing folder is reported and not created.
    const std::string missing = f.cache + "/missing/";
    m->rom_patch_cache_dir = missing.c_str();
    fails_with("Could not write the patched-ROM cache.");

    launcher_model_clear_rom_patch(m);
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
    EXPECT_STREQ(m->settings.rom_patch_path, "");
    // Failures keep the prepared path, but clearing the patch drops it.
    EXPECT_STREQ(m->prepared_media_path, "");
}

TEST(RomPatch, LongExtensionBecomesRomAndUnofferedPatchIsIgnored) {
    PatchModel f("rom_patch_ext", "game.abcdefghijkl");  // a 13-character extension with its dot
    LauncherModel* m = f.model.get();
    launcher_model_set_rom_patch(m, f.write_patch(k_ips_fix).c_str());
    ASSERT_EQ(launcher_model_prepare_rom_patch(m), 1) << m->rom_patch_status;
    EXPECT_EQ(fs::path(m->prepared_media_path).extension(), ".rom");

    m->offers_rom_patch = false;
    // Clearing still works once the offer is withdrawn: fix.ips was set above and the path must
    // end up empty. The set and the toggle after it are ignored.
    launcher_model_clear_rom_patch(m);
    launcher_model_set_rom_patch(m, "/x.ips");
    launcher_model_toggle_rom_patch(m);
    EXPECT_STREQ(m->settings.rom_patch_path, "");
    EXPECT_EQ(launcher_model_prepare_rom_patch(m), 1);
    // With no model there is nothing to patch, and the launch may go ahead.
    EXPECT_EQ(launcher_model_prepare_rom_patch(nullptr), 1);
}

TEST(RomPatch, Msu1PatchIsWrittenBesideTheMedium) {
    PatchModel f("rom_patch_msu1", "game.sfc");
    LauncherModel* m = f.model.get();
    const std::string patch = f.write_patch(k_ips_fix);
    m->msu1_patch_path = patch.c_str();
    // The patch path is already set, so the pending flag alone holds this call back.
    launcher_model_apply_msu1_patch(m);  // no offer showing: nothing happens
    EXPECT_FALSE(fs::exists(f.dir / "game.msu1.sfc"));
    m->msu1_offer_pending = true;
    launcher_model_apply_msu1_patch(m);
    EXPECT_EQ(halcyne_test::read_bytes(f.dir / "game.msu1.sfc"), (std::vector<u8>{1, 0xAA, 3, 4}));
    EXPECT_TRUE(m->msu1_offer_done);
    EXPECT_FALSE(m->msu1_offer_pending);
    // The model now points at the patched copy, whose name puts ".msu1" before the extension.
    EXPECT_EQ(fs::path(m->media_path).filename(), "game.msu1.sfc");
    // Raised again by hand so that skipping has an offer to dismiss.
    m->msu1_offer_pending = true;
    launcher_model_skip_msu1_patch(m);
    EXPECT_FALSE(m->msu1_offer_pending);
}

// The output that cannot be put in place is said as unwritable; one whose bytes did not all reach
// the file, as a short write. Either way the offer stays and the medium is kept.
TEST(RomPatch, Msu1WriteFailuresAreSaid) {
    PatchModel f("rom_patch_msu1_fail", "game.sfc");
    LauncherModel* m = f.model.get();
    const std::string patch = f.write_patch(k_ips_fix);
    m->msu1_patch_path = patch.c_str();
    m->msu1_offer_pending = true;
    // A copy of the text, to compare with after both failures.
    const std::string medium = m->media_path;
    const fs::path out = f.dir / "game.msu1.sfc";

    fs::create_directory(out);  // a folder holds the name
    testing::internal::CaptureStderr();
    launcher_model_apply_msu1_patch(m);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "launcher: cannot write " + out.string() + "\n");
    // The name must be free again, or the second attempt would fail in the same way as the first.
    fs::remove(out);

    // A run of 65,535 bytes: far past a limit that still leaves room for the captured line.
    const std::string run = f.write_patch({'P', 'A', 'T', 'C', 'H', 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x55, 'E', 'O', 'F'});
    m->msu1_patch_path = run.c_str();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, since an unprivileged process could not raise a lowered hard
    // limit again.
    small.rlim_cur = 8192;
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error the launcher can report.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    launcher_model_apply_msu1_patch(m);
    const std::string said = testing::internal::GetCapturedStderr();
    // The limit and the handler are put back before the checks, so that nothing later in the
    // process runs under them.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(said, "launcher: short write to " + out.string() + "\n");
    // The partly written file must not stay behind under the final name.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(m->msu1_offer_pending);
    EXPECT_EQ(m->media_path, medium);
}
