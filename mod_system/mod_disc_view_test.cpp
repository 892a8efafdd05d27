/*
 * Checks the patched disc view from two sides: direct calls that patch buffers or look files up in
 * a generated image, and the mod_runtime_* entries the drive uses. All but the read session test
 * first call disc_view_install, which starts the runtime on a fresh folder and installs a
 * hand-made plan, and some then edit the shared state() directly. That state and the disc resolver
 * are global, so tests that hang local buffers or callbacks on them take them off again at the
 * end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/mod_session.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/cdrom/iso_reader.h"
#include "tools/discimage/disc_image.h"

namespace HalcyneV4 {
namespace {

namespace fs = std::filesystem;
using mod_runtime_internal::RuntimeMods;
using mod_runtime_internal::state;

using Bytes = std::vector<std::uint8_t>;

// A runtime started on an empty mods folder, with `plan` installed (indexes built).
void disc_view_install(const std::string& tag, ModResolution plan) {
    // A failed ASSERT leaves only this helper, so the calling test runs on.
    const fs::path dir = halcyne_test::fresh_dir(tag);
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(dir / "mods", "g", 0x80010000u, {}, error)) << error;
    plan.valid = true;
    // The guard test compares the whole stderr message, so the fingerprint has to stay 64 times
    // 'a'.
    plan.fingerprint = std::string(64, 'a');
    ASSERT_TRUE(install_plan(state(), std::move(plan), false, false, &error)) << error;
}

ModResolution::Write disc_view_write(ModPatchTarget target, std::uint64_t address, Bytes guard, Bytes replace) {
    ModResolution::Write w;
    w.target = target;
    w.address = address;
    w.guard = std::move(guard);
    w.replace = std::move(replace);
    return w;
}

ModResolution::Overlay disc_view_overlay(ModPatchTarget target, std::uint64_t offset, Bytes payload) {
    ModResolution::Overlay o;
    o.target = target;
    o.offset = offset;
    o.payload = std::move(payload);
    return o;
}

// A raw sector of the given mode (Mode 2: Form 1) filled with `fill`.
Bytes disc_view_raw_sector(std::uint8_t mode, std::uint8_t fill) {
    // Sync and header bytes are filled too, as the patch code looks only at the mode in byte 15
    // and the submode in byte 18. The value 0x08 leaves bit 0x20 clear, which makes Form 1.
    Bytes s(2352, fill);
    s[15] = mode;
    s[18] = s[22] = 0x08;
    return s;
}

struct DiscViewImage {
    fs::path cue;
    DiscImageResult result;
};

// Builds an image with two small files. With the flag set, sector 24 is rewritten as Mode 1, so
// that the Mode 1 branch of read_effective_user_sector can be reached.
DiscViewImage disc_view_image(const std::string& tag, bool mode1_sector_24 = false) {
    DiscImageSpec spec;
    spec.files = {{"SYSTEM.CNF", Bytes(100, 'S')}, {"DATA/LEVEL1.BIN", Bytes(3000, 'L')}};
    DiscDataTrack data = disc_build_data_track(spec);
    if (mode1_sector_24) {
        data.raw.resize(std::max<size_t>(data.raw.size(), 25 * 2352), 0);
        std::uint8_t* s = data.raw.data() + 24 * 2352;
        std::memset(s, 0, 2352);
        s[0] = 0;
        std::memset(s + 1, 0xFF, 10);
        disc_lba_to_bcd_msf(24, s + 12);
        s[15] = 1;
        // Mode 1 user data starts at 16, right after the header; the bytes behind it stay zero.
        std::memset(s + 16, 'M', 2048);
    }
    DiscViewImage image;
    image.cue = halcyne_test::fresh_dir(tag) / "disc.cue";
    image.result = disc_write_image(spec, data, image.cue);
    return image;
}

TEST(ModDiscView, RawPassThenUserPassOnAForm1Sector) {
    const std::uint32_t lba = 20;
    ModResolution plan;
    // The user write sits at user byte 8, the raw overlay over raw bytes 100..103.
    plan.writes.push_back(disc_view_write(ModPatchTarget::disc_user, lba * 2048ull + 8, {0x11, 0x11}, {0xAB, 0xCD}));
    // Raw byte 100 is user byte 76 of a Form 1 sector, clear of the write at 8, so each pass shows
    // on its own.
    plan.overlays.push_back(disc_view_overlay(ModPatchTarget::disc_raw, lba * 2352ull + 100, {1, 2, 3, 4}));
    disc_view_install("mod_disc_view_passes", std::move(plan));

    // The 0x11 fill is what the write's guard expects.
    Bytes form1 = disc_view_raw_sector(2, 0x11);
    mod_runtime_internal::patch_committed_disc_sector(lba, true, form1.data(), 2352);
    EXPECT_EQ(Bytes(form1.begin() + 100, form1.begin() + 104), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(form1[24 + 8], 0xAB);
    EXPECT_EQ(form1[24 + 9], 0xCD);

    // Mode 1: raw changes only; the user bytes of such a sector start at 16, not 24.
    Bytes mode1 = disc_view_raw_sector(1, 0x11);
    mod_runtime_internal::patch_committed_disc_sector(lba, true, mode1.data(), 2352);
    // The overlay proves that the raw pass ran, while 0x11 at both offsets proves that no user
    // pass did.
    EXPECT_EQ(mode1[100], 1);
    EXPECT_EQ(mode1[24 + 8], 0x11);
    EXPECT_EQ(mode1[16 + 8], 0x11);
    // Form 2 too.
    Bytes form2 = disc_view_raw_sector(2, 0x11);
    form2[18] = 0x20;
    mod_runtime_internal::patch_committed_disc_sector(lba, true, form2.data(), 2352);
    EXPECT_EQ(form2[24 + 8], 0x11);
    // A user call of another sector changes nothing.
    Bytes user(2048, 0x11);
    mod_runtime_internal::patch_committed_disc_sector(lba + 1, false, user.data(), 2048);
    EXPECT_EQ(user, Bytes(2048, 0x11));
    EXPECT_FALSE(state().disc_overlay_disabled);
}

TEST(ModDiscView, EffectiveReadOfAMode1SectorGetsTheUserWrite) {
    const DiscViewImage image = disc_view_image("mod_disc_view_mode1", true);
    ModResolution plan;
    // The address is 24 * 2048 + 5 = 49157, and the guard matches the 'M' fill.
    plan.writes.push_back(disc_view_write(ModPatchTarget::disc_user, 24 * 2048ull + 5, {'M'}, {'W'}));
    disc_view_install("mod_disc_view_mode1_plan", std::move(plan));
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(image.cue.string()));
    std::uint8_t out[2048];
    // The write lands through the extra user pass made for Mode 1, after the bytes are copied from
    // raw offset 16.
    ASSERT_TRUE(mod_runtime_internal::read_effective_user_sector(reader, 24, out));
    EXPECT_EQ(out[4], 'M');
    EXPECT_EQ(out[5], 'W');
}

TEST(ModDiscView, AGuardFailureTurnsTheOverlayOffWithoutPatchingTheSector) {
    const DiscViewImage image = disc_view_image("mod_disc_view_guard");
    ModResolution plan;
    // Two writes in one sector: the second guard fails, so the first is not applied either.
    plan.writes.push_back(disc_view_write(ModPatchTarget::disc_user, 16 * 2048ull + 1, {'C'}, {'X'}));
    // Sector 16 holds the volume descriptor, where byte 1 is the 'C' of CD001, so the first guard
    // would pass alone; 0x77 does not match byte 7.
    plan.writes.push_back(disc_view_write(ModPatchTarget::disc_user, 16 * 2048ull + 7, {0x77}, {0x00}));
    disc_view_install("mod_disc_view_guard_plan", std::move(plan));
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(image.cue.string()));
    std::uint8_t out[2048];
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mod_runtime_internal::read_effective_user_sector(reader, 16, out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "halcyne: disc mod plan " + std::string(64, 'a') +
                  " rejected at LBA 16+7 (expected-byte guard failed; disc overlay disabled)\n");
    EXPECT_EQ(std::memcmp(out + 1, "CD001", 5), 0) << "no byte of the failed sector was patched";
    EXPECT_TRUE(state().disc_overlay_disabled);
    // Sector 17 has no write in the plan; it fails only because the flag is already set.
    EXPECT_FALSE(mod_runtime_internal::read_effective_user_sector(reader, 17, out));
    std::uint32_t lba, size;
    bool dir;
    EXPECT_FALSE(mod_runtime_internal::find_effective_file(reader, "SYSTEM.CNF", lba, size, dir));
}

TEST(ModDiscView, AnOverlayOverThreeSectorsIsIndexedAndLaidInParts) {
    Bytes payload(2048 + 200);
    // Neighbouring bytes differ, so a part laid at a slightly wrong offset shows.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    ModResolution plan;
    // The 2248 bytes start 100 before the end of sector 5 and split into 100 + 2048 + 100 over
    // sectors 5, 6 and 7.
    plan.overlays.push_back(disc_view_overlay(ModPatchTarget::disc_user, 5 * 2048ull + 1948, payload));
    // Last byte of raw sector 0, two bytes more than a raw sector: sectors 0, 1 and 2.
    plan.overlays.push_back(disc_view_overlay(ModPatchTarget::disc_raw, 2351, Bytes(2354, 0xEE)));
    plan.writes.push_back(disc_view_write(ModPatchTarget::disc_user, 2 * 2048ull, {0}, {1}));
    disc_view_install("mod_disc_view_three", plan);
    const RuntimeMods& s = state();
    EXPECT_EQ(s.user_overlay_index.size(), 3u);
    EXPECT_EQ(s.user_overlay_index.count(5) + s.user_overlay_index.count(6) + s.user_overlay_index.count(7), 3u);
    // The length is 1 + 2352 + 1 = 2354, so sectors 0 and 2 hold one byte each yet need their own
    // index entries.
    EXPECT_EQ(s.raw_overlay_index.size(), 3u);
    EXPECT_EQ(s.raw_overlay_index.count(0) + s.raw_overlay_index.count(1) + s.raw_overlay_index.count(2), 3u);
    ASSERT_EQ(s.user_write_index.size(), 1u);
    EXPECT_EQ(s.user_write_index.begin()->first, 2u);

    Bytes parts[3];
    for (std::uint32_t k = 0; k < 3; ++k) {
        parts[k].assign(2048, 0);
        mod_runtime_internal::patch_committed_disc_sector(5 + k, false, parts[k].data(), 2048);
    }
    EXPECT_EQ(Bytes(parts[0].begin() + 1948, parts[0].end()), Bytes(payload.begin(), payload.begin() + 100));
    // The zeros next to the overlay's two ends show that clipping is exact to the byte.
    EXPECT_EQ(parts[0][1947], 0);
    EXPECT_EQ(parts[1], Bytes(payload.begin() + 100, payload.begin() + 2148));
    EXPECT_EQ(Bytes(parts[2].begin(), parts[2].begin() + 100), Bytes(payload.begin() + 2148, payload.end()));
    EXPECT_EQ(parts[2][100], 0);
}

TEST(ModDiscView, TheDriveSeesExtentsAndAudioOnlyOnceEnabled) {
    disc_view_install("mod_disc_view_extents", ModResolution{});
    RuntimeMods& s = state();
    Bytes stored(2 * 2336);
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<std::uint8_t>(i);
    // Extents and tracks are put straight into the state, since only the drive entries are tested;
    // the data pointers borrow the local buffers.
    s.stock_sector_count = 1000;
    s.disc_extents.push_back({1000, 1, stored.data()});
    // 449849 + 150 = 449999 frames is 99:59:74, the last time whose minute fits two BCD digits;
    // LBA 1000 covers the plain case.
    s.disc_extents.push_back({449849, 1, stored.data() + 2336});
    Bytes pcm(2352, 0x42);
    s.cdda_tracks.push_back({150, 1, 0, pcm.data()});
    s.cdda_tracks.push_back({151, 10, 5000, nullptr});

    std::uint8_t raw[2352];
    // Until patches are enabled the drive gets 0 for extents and its own stock count back.
    EXPECT_EQ(mod_runtime_read_disc_extent(1000, 1, raw, 2352), 0) << "not before the switch";
    EXPECT_EQ(mod_runtime_disc_sector_count(1000), 1000u);
    mod_runtime_enable_disc_patches();
    EXPECT_EQ(mod_runtime_disc_extent_start(), 1000u);
    // The last extent ends at 449849 + 1, and that beats the 900 passed in.
    EXPECT_EQ(mod_runtime_disc_sector_count(900), 449850u);
    ASSERT_EQ(mod_runtime_read_disc_extent(1000, 1, raw, 2352), 1);
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[11], 0);
    EXPECT_EQ(raw[5], 0xFF);
    EXPECT_EQ(Bytes(raw + 12, raw + 16), (Bytes{0x00, 0x15, 0x25, 0x02}));
    EXPECT_EQ(Bytes(raw + 16, raw + 2352), Bytes(stored.begin(), stored.begin() + 2336));
    ASSERT_EQ(mod_runtime_read_disc_extent(449849, 1, raw, 2352), 1);
    EXPECT_EQ(Bytes(raw + 12, raw + 15), (Bytes{0x99, 0x59, 0x74}));
    std::uint8_t user[2048];
    ASSERT_EQ(mod_runtime_read_disc_extent(1000, 0, user, 2048), 1);
    EXPECT_EQ(Bytes(user, user + 2048), Bytes(stored.begin() + 8, stored.begin() + 2056));
    EXPECT_EQ(mod_runtime_read_disc_extent(1000, 1, raw, 2351), 0) << "short buffer";
    // LBA 1001 lies in the gap between the two extents.
    EXPECT_EQ(mod_runtime_read_disc_extent(1001, 0, user, 2048), 0);

    EXPECT_EQ(mod_runtime_cdda_track_count(), 3);
    EXPECT_EQ(mod_runtime_cdda_track_start(0), 161u);
    EXPECT_EQ(mod_runtime_cdda_track_start(1), 0u);
    EXPECT_EQ(mod_runtime_cdda_track_start(2), 150u);
    EXPECT_EQ(mod_runtime_cdda_track_start(3), 151u);
    // With a count of 3, index 4 is out of range and gets 0, as track 1 does.
    EXPECT_EQ(mod_runtime_cdda_track_start(4), 0u);
    i32 source = -1;
    EXPECT_EQ(mod_runtime_read_cdda_sector(150, raw, 2352, &source), 1);
    EXPECT_EQ(raw[100], 0x42);
    // Two sectors into the track that starts at 151, so the source is 5000 + 2; the buffer is not
    // filled.
    EXPECT_EQ(mod_runtime_read_cdda_sector(153, raw, 2352, &source), 2);
    EXPECT_EQ(source, 5002);
    EXPECT_EQ(mod_runtime_read_cdda_sector(161, raw, 2352, &source), 0);
    EXPECT_EQ(mod_runtime_read_cdda_sector(150, raw, 2000, &source), 0);
    // Both lists point into local vectors, and the state outlives the test.
    s.disc_extents.clear();
    s.cdda_tracks.clear();
}

TEST(ModDiscView, IsoLookupsOnTheEffectiveView) {
    const DiscViewImage image = disc_view_image("mod_disc_view_iso");
    disc_view_install("mod_disc_view_iso_plan", ModResolution{});
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(image.cue.string()));
    u32 want_lba = 0;
    for (const DiscFileExtent& f : image.result.files)
        if (f.iso_path == "DATA/LEVEL1.BIN") want_lba = f.lba;
    ASSERT_NE(want_lba, 0u);

    std::uint64_t first_record = 0;
    // One file under a version suffix, lower case, backslashes and doubled separators; empty
    // components are skipped, so leading slashes do no harm.
    for (const char* path : {"DATA/LEVEL1.BIN", "DATA/LEVEL1.BIN;1", "data/level1.bin", "\\DATA\\LEVEL1.BIN",
                             "//DATA//LEVEL1.BIN"}) {
        std::uint32_t lba = 0, size = 0;
        bool dir = true;
        std::uint64_t record = 0;
        ASSERT_TRUE(mod_runtime_internal::find_effective_file(reader, path, lba, size, dir, &record)) << path;
        EXPECT_EQ(lba, want_lba) << path;
        EXPECT_EQ(size, 3000u);
        EXPECT_FALSE(dir);
        if (!first_record) first_record = record;
        EXPECT_EQ(record, first_record) << path;
    }
    std::uint32_t lba, size;
    bool dir = false;
    ASSERT_TRUE(mod_runtime_internal::find_effective_file(reader, "/", lba, size, dir));
    EXPECT_TRUE(dir);
    const std::uint32_t root_lba = lba;
    // Names 0 and 1 are stored for the directory and its parent and must not be reachable by path;
    // SYSTEM.CNF/X tries to go through a file.
    for (const std::string& self : {std::string(1, '\0'), std::string(1, '\1'), std::string("MISSING"),
                                   std::string("SYSTEM.CNF/X")})
        EXPECT_FALSE(mod_runtime_internal::find_effective_file(reader, self, lba, size, dir));

    // The plan sees the record it changes: a user write over the file's size field.
    ASSERT_TRUE(mod_runtime_internal::find_effective_file(reader, "DATA", lba, size, dir));
    ModResolution::Write w;
    w.target = ModPatchTarget::disc_user;
    // The size sits at +10 in the record. The guard covers its two low bytes, 0x0BB8 = 3000, and
    // the new ones give 0x0010 = 16.
    w.address = first_record + 10;
    w.guard = {0xB8, 0x0B};  // 3000, little-endian
    w.replace = {0x10, 0x00};
    ModResolution plan;
    plan.writes.push_back(w);
    disc_view_install("mod_disc_view_iso_plan2", plan);
    ASSERT_TRUE(mod_runtime_internal::find_effective_file(reader, "DATA/LEVEL1.BIN", lba, size, dir));
    EXPECT_EQ(size, 16u);

    // A malformed record (length below 34) fails the whole lookup instead of being skipped.
    ModResolution broken;
    // The first byte of the root directory is its first record's length; 20 replaces it, below the
    // minimum of 34.
    broken.overlays.push_back(disc_view_overlay(ModPatchTarget::disc_user, root_lba * 2048ull, {20}));
    disc_view_install("mod_disc_view_iso_plan3", broken);
    EXPECT_FALSE(mod_runtime_internal::find_effective_file(reader, "SYSTEM.CNF", lba, size, dir));
    // A record running past the sector end.
    ModResolution past;
    past.overlays.push_back(disc_view_overlay(ModPatchTarget::disc_user, root_lba * 2048ull + 2040, {60}));
    disc_view_install("mod_disc_view_iso_plan4", past);
    EXPECT_FALSE(mod_runtime_internal::find_effective_file(reader, "NOTTHERE", lba, size, dir));
}

TEST(ModDiscView, MountedDiscPathAndTheSwappedDisc) {
    const fs::path dir = halcyne_test::fresh_dir("mod_disc_view_mounted");
    ModResolution plan;
    plan.writes.push_back(disc_view_write(ModPatchTarget::disc_user, 3 * 2048ull, {0}, {9}));
    disc_view_install("mod_disc_view_mounted_plan", plan);
    RuntimeMods& s = state();
    // fs::equivalent needs files that exist; derived.bin is not created, as only its path is
    // compared.
    std::ofstream(dir / "a.bin") << "a";
    std::ofstream(dir / "b.bin") << "b";
    s.disc_path = dir / "a.bin";
    EXPECT_EQ(mod_runtime_internal::mounted_disc_path(s), dir / "a.bin");
    s.derived_disc_path = dir / "derived.bin";
    EXPECT_EQ(mod_runtime_internal::mounted_disc_path(s), dir / "derived.bin");

    // Static so that the lambda needs no capture and can convert to a plain function pointer.
    static std::string answer;
    answer = (dir / "a.bin").string();
    mod_runtime_set_mounted_disc_resolver([] { return 2; }, [] { return answer.c_str(); });
    EXPECT_EQ(psx_mod_mounted_disc(), 2);
    EXPECT_EQ(mod_runtime_internal::mounted_disc_path(s), dir / "derived.bin");
    mod_runtime_enable_disc_patches();
    Bytes user(2048, 0);
    mod_runtime_patch_disc_sector(3, 0, user.data(), 2048);
    EXPECT_EQ(user[0], 9);

    // Another disc of the roster: its bytes are not the ones the plan's guards describe.
    answer = (dir / "b.bin").string();
    EXPECT_EQ(mod_runtime_internal::mounted_disc_path(s), dir / "b.bin");
    user.assign(2048, 0);
    // The zeros would satisfy the guard, so an untouched byte shows that the disc check stopped
    // the write.
    mod_runtime_patch_disc_sector(3, 0, user.data(), 2048);
    EXPECT_EQ(user[0], 0);
    EXPECT_FALSE(s.disc_overlay_disabled);

    answer.clear();
    EXPECT_EQ(mod_runtime_internal::mounted_disc_path(s), fs::path());
    // The resolver is global and would otherwise stay for the tests that follow.
    mod_runtime_set_mounted_disc_resolver(nullptr, nullptr);
    EXPECT_EQ(psx_mod_mounted_disc(), 0);
}

TEST(ModDiscView, AReadSessionKeepsOneReader) {
    const DiscViewImage image = disc_view_image("mod_disc_view_session");
    PS1::ISOReader fallback;
    EXPECT_EQ(mod_disc_read_reader(image.cue.string(), fallback), &fallback);
    EXPECT_EQ(mod_disc_read_reader("/nonexistent/x.cue", fallback), nullptr);
    {
        ModDiscReadSession session;
        // Inside a session the reader belongs to the session, so fallback is not used.
        PS1::ISOReader* first = mod_disc_read_reader(image.cue.string(), fallback);
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first, &fallback);
        {
            ModDiscReadSession inner;
            EXPECT_EQ(mod_disc_read_reader(image.cue.string(), fallback), first);
        }
        EXPECT_EQ(mod_disc_read_reader(image.cue.string(), fallback), first) << "the outer session still holds it";
        // The failed open drops the kept reader, so first must not be used after this.
        EXPECT_EQ(mod_disc_read_reader("/nonexistent/x.cue", fallback), nullptr);
    }
}

}  // namespace
}  // namespace HalcyneV4
