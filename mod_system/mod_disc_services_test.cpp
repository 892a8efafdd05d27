// Plugins' disc services on discs made by the disc-image builder: appended data extents and audio
// tracks, replaced files, and reads of the effective disc, directly and from an activation.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mod_system/mod_runtime_ops.h"
#include "psx_mod_plugin.h"
#include "mod_system/plugin/host_enh.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/plugin/test/plugin_host_scope.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/cdrom/iso_reader.h"
#include "tools/discimage/disc_image.h"

namespace HalcyneV4 {
namespace {

namespace fs = std::filesystem;
using mod_runtime_internal::RuntimeMods;
using mod_runtime_internal::state;
using Bytes = std::vector<u8>;

// Lengths of stock tracks 2 and 3. They differ, so a test can tell which of the two was appended.
constexpr u32 k_services_pcm_sectors[2] = {10, 6};

// Track 1 holds SYSTEM.CNF (101 bytes) and DATA/LEVEL1.BIN (3,000 bytes); tracks 2 and 3 are audio.
struct DiscServicesImage {
    fs::path cue;
    // Holds the addresses the image builder assigned, which gives the tests a value that does not
    // come from the reader under use.
    DiscImageResult result;
    u32 sectors = 0;  // of the whole image
};

// The tag must be different for each test, since it names the directory the image is written to.
DiscServicesImage disc_services_image(const std::string& tag) {
    DiscImageSpec spec;
    spec.files = {{"SYSTEM.CNF", Bytes(101, 'S')}, {"DATA/LEVEL1.BIN", Bytes(3000, 'L')}};
    for (u32 n : k_services_pcm_sectors) spec.audio_tracks.push_back({Bytes(n * 2352, 0x11), 150, true});
    DiscServicesImage image;
    image.cue = halcyne_test::fresh_dir(tag) / "disc.cue";
    image.result = disc_write_image(spec, image.cue);
    // Opened to learn the sector count the way the services do; appended data has to start at
    // exactly that address.
    PS1::ISOReader reader;
    EXPECT_TRUE(reader.Open(image.cue.string()));
    image.sectors = reader.GetSectorCount();
    return image;
}

// `count` stored sectors whose user data is filled with `fill` + index.
Bytes disc_services_stored(u32 count, u8 fill) {
    Bytes b(size_t(count) * 2336, 0);
    for (u32 i = 0; i < count; ++i) {
        u8* s = b.data() + size_t(i) * 2336;
        // Two equal halves, which is the property an appended extent is checked for.
        const u8 sub[8] = {1, 2, 8, 0, 1, 2, 8, 0};
        std::memcpy(s, sub, 8);
        // From fill 0x40, three sectors hold 0x40, 0x41 and 0x42, so the first user byte tells
        // which sector was read. The EDC bytes stay zero, as appending an extent does not look at
        // them.
        std::memset(s + 8, fill + i, 2048);
    }
    return b;
}

// Package and feature match the plugin made in SetUp. The bytes are held through a shared pointer,
// so they keep their address when the plan's resource list grows, which matters for extents and
// tracks that point into them.
ModResolution::Resource disc_services_resource(const std::string& id, Bytes bytes) {
    ModResolution::Resource r;
    r.package = "disc-package";
    r.feature = "main";
    r.id = id;
    r.bytes = std::make_shared<const Bytes>(std::move(bytes));
    return r;
}

// A plan with one plugin "disc" of package "disc-package" and its resources, the image as the
// stock disc, inside an activation callback of that plugin.
class DiscServices : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = disc_services_image("mod_disc_services_" +
                                     std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        ModResolution::Plugin p;
        p.id = "disc";
        p.package = "disc-package";
        p.feature = "main";
        // The plan is committed before the resources are added and before enter, which takes the
        // address of the first plugin in it.
        plugin_test::PluginHostScope::commit({p});
        RuntimeMods& s = state();
        s.disc_path = image_.cue;
        s.derived_disc_path.clear();
        s.committed_plan.resources.push_back(disc_services_resource("stored", disc_services_stored(3, 0x40)));
        Bytes bad = disc_services_stored(2, 0x50);
        // Byte 1 is now 9 while its copy at byte 5 is still 2. The second sector remains valid.
        bad[1] = 9;  // the first sector's subheader copies differ
        s.committed_plan.resources.push_back(disc_services_resource("bad", bad));
        // Exactly 4 raw sectors, 9408 bytes. The fill differs from the 0x11 of the stock tracks,
        // so the origin of a sample can be seen.
        s.committed_plan.resources.push_back(disc_services_resource("pcm", Bytes(4 * 2352, 0x22)));
        enter();
    }
    // The mod state is shared by the whole process, so whatever a test appended must go before the
    // next one starts. The lists that point into the replaced files' buffers are cleared before
    // those buffers.
    void TearDown() override {
        RuntimeMods& s = state();
        s.disc_extents.clear();
        s.disc_file_patches.clear();
        s.replaced_file_sectors.clear();
        s.cdda_tracks.clear();
        s.stock_sector_count = 0;
        s.current_plugin = nullptr;
        s.disc_path.clear();
        s.disc_patches_enabled = false;
        mod_runtime_internal::install_disc_slots(false);
    }
    // Puts the state into the condition of a running activation callback, without running one, so
    // that a test can call the services directly.
    void enter() {
        state().activating = true;
        state().current_plugin = &state().committed_plan.plugins[0];
    }
    void leave() {
        state().activating = false;
        state().current_plugin = nullptr;
    }
    // Asks for the size first and then reads into a buffer of just that length. A file that cannot
    // be found gives an empty result.
    Bytes read_file(const char* path) {
        u32 size = 0;
        if (!psx_mod_read_disc_file(path, nullptr, 0, &size)) return {};
        Bytes b(size);
        u32 got = 0;
        EXPECT_EQ(psx_mod_read_disc_file(path, b.data(), size, &got), 1);
        EXPECT_EQ(got, size);
        return b;
    }
    plugin_test::PluginHostScope host_;
    DiscServicesImage image_;
};

TEST_F(DiscServices, AudioTracksAreAppendedAllOrNothingFromLba150) {
    // The sevens would survive if a refused call left its outputs alone.
    u32 lbas[2] = {7, 7}, counts[2] = {7, 7};
    // The second request fails because a stock track takes no offset; by then the first one has
    // already been listed.
    PSXCddaTrackSpec specs[2] = {{"pcm", 0, 4, 0}, {nullptr, 2352, 0, 2}};  // a stock track with an offset
    EXPECT_EQ(psx_mod_append_cdda_tracks(specs, 2, lbas, counts), 0);
    EXPECT_EQ(lbas[0] | lbas[1] | counts[0] | counts[1], 0u);
    EXPECT_TRUE(state().cdda_tracks.empty()) << "the first, good request is taken back";

    specs[1].offset = 0;
    ASSERT_EQ(psx_mod_append_cdda_tracks(specs, 2, lbas, counts), 1);
    EXPECT_EQ(lbas[0], 150u);
    EXPECT_EQ(counts[0], 4u);
    // The first track covers 150 to 153, so the second starts at 150 + 4 = 154.
    EXPECT_EQ(lbas[1], 154u);
    EXPECT_EQ(counts[1], k_services_pcm_sectors[0]);
    // The last stock track runs to the end of the image; the data track is not audio.
    PSXCddaTrackSpec last{nullptr, 0, 0, 3};
    ASSERT_EQ(psx_mod_append_cdda_tracks(&last, 1, lbas, counts), 1);
    // Tracks from an earlier call count too: 154 + 10 = 164.
    EXPECT_EQ(lbas[0], 154u + k_services_pcm_sectors[0]);
    EXPECT_EQ(counts[0], k_services_pcm_sectors[1]);
    // In order: the data track, a track the disc does not have, one sector more than the resource
    // holds, no sectors, a resource together with a disc track, and an unknown resource.
    for (PSXCddaTrackSpec bad : {PSXCddaTrackSpec{nullptr, 0, 0, 1}, PSXCddaTrackSpec{nullptr, 0, 0, 4},
                                 PSXCddaTrackSpec{"pcm", 0, 5, 0}, PSXCddaTrackSpec{"pcm", 0, 0, 0},
                                 PSXCddaTrackSpec{"pcm", 0, 1, 2}, PSXCddaTrackSpec{"nope", 0, 1, 0}})
        EXPECT_EQ(psx_mod_append_cdda_tracks(&bad, 1, lbas, counts), 0) << bad.disc_track;
    EXPECT_EQ(state().cdda_tracks.size(), 3u);
    EXPECT_EQ(psx_mod_append_cdda_tracks(specs, 0, lbas, counts), 0);
    // Refused before a spec is read, so the array of two is not overrun.
    EXPECT_EQ(psx_mod_append_cdda_tracks(specs, 99, lbas, counts), 0);

    // The drive sees them: the stock track's sectors come from the disc, the resource's from memory.
    mod_runtime_enable_disc_patches();
    ASSERT_NE(g_psx_mod_hooks.cdda_track_count, PsxModHooks{}.cdda_track_count);
    // The three appended tracks and one more.
    EXPECT_EQ(g_psx_mod_hooks.cdda_track_count(), 4);
    u8 sector[2352];
    i32 source = -1;
    // 151 is the second sector of the first appended track. The result 1 means the samples were
    // copied out of memory.
    EXPECT_EQ(g_psx_mod_hooks.read_cdda_sector(151, sector, sizeof sector, &source), 1);
    EXPECT_EQ(sector[0], 0x22);
    // 155 is the second sector of the stock track that starts at 154. The result 2 comes with the
    // disc address to read from, one past that track's start.
    EXPECT_EQ(g_psx_mod_hooks.read_cdda_sector(155, sector, sizeof sector, &source), 2);
    EXPECT_EQ(static_cast<u32>(source), image_.result.tracks[1].start_lba + 1);

    leave();
    EXPECT_EQ(psx_mod_append_cdda_tracks(&last, 1, lbas, counts), 0) << "outside activation";
}

TEST_F(DiscServices, DataExtentsFollowTheStockImageAndEverySubheaderIsChecked) {
    u32 lba = 7;
    EXPECT_EQ(psx_mod_append_disc_extent("bad", 0, 2, &lba), 0) << "the first sector's copies differ";
    EXPECT_EQ(lba, 0u);
    // Offset 2336 skips the bad sector, and the check covers just the sectors that were asked for.
    EXPECT_EQ(psx_mod_append_disc_extent("bad", 2336, 1, &lba), 1) << "the second sector alone is fine";
    EXPECT_EQ(lba, image_.sectors);
    // Four sectors from a resource of three.
    EXPECT_EQ(psx_mod_append_disc_extent("stored", 0, 4, &lba), 0) << "past the resource";
    EXPECT_EQ(psx_mod_append_disc_extent("stored", 0, 0, &lba), 0);
    EXPECT_EQ(psx_mod_append_disc_extent("stored", 0, 1, nullptr), 0);
    ASSERT_EQ(psx_mod_append_disc_extent("stored", 2336, 2, &lba), 1);
    // One extent of one sector is already in place, so this one starts one sector later.
    EXPECT_EQ(lba, image_.sectors + 1);
    EXPECT_EQ(state().stock_sector_count, image_.sectors);

    // The effective disc serves them, and the drive counts them.
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(image_.cue.string()));
    u8 user[2048];
    ASSERT_TRUE(mod_runtime_internal::read_effective_user_sector(reader, lba + 1, user));
    // The extent begins at the resource's second sector, filled with 0x41, so its own second
    // sector holds 0x42.
    EXPECT_EQ(user[0], 0x42);
    mod_runtime_enable_disc_patches();
    // One sector from the first extent and two from the second.
    EXPECT_EQ(g_psx_mod_hooks.disc_sector_count(image_.sectors), image_.sectors + 3);
    leave();
    EXPECT_EQ(psx_mod_append_disc_extent("stored", 0, 1, &lba), 0) << "outside activation";
}

// The EDC bit by bit: the reflected polynomial, one bit at a time.
u32 disc_services_bitwise_edc(const u8* data, size_t n) {
    // Shares no table with the code under test, so equal results also confirm the table.
    u32 edc = 0;
    for (size_t i = 0; i < n; ++i) {
        edc ^= data[i];
        for (int k = 0; k < 8; ++k) edc = (edc >> 1) ^ ((edc & 1u) ? 0xD8018001u : 0u);
    }
    return edc;
}

TEST_F(DiscServices, AFileReplacedTwiceReadsTheSecondContent) {
    Bytes first(5000);
    for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<u8>(i * 7);
    u32 lba = 0;
    // The new content is longer than the 3000 bytes it replaces; size does not matter, since the
    // old sectors are not reused.
    ASSERT_EQ(psx_mod_replace_disc_file("DATA/LEVEL1.BIN", first.data(), 5000, &lba), 1);
    EXPECT_EQ(lba, image_.sectors);
    // Lower case and a version suffix find the same file.
    EXPECT_EQ(read_file("data/level1.bin;1"), first);

    const u8 one = 0xA5;
    u32 second = 0;
    ASSERT_EQ(psx_mod_replace_disc_file("DATA/LEVEL1.BIN", &one, 1, &second), 1);
    EXPECT_EQ(second, image_.sectors + 3) << "after the first replacement's three sectors";
    EXPECT_EQ(state().disc_file_patches.size(), 1u) << "the directory patch is replaced in place";
    // The first replacement's extent stays listed although the directory no longer points to it;
    // removing it would move the address of what follows.
    EXPECT_EQ(state().disc_extents.size(), 2u);
    EXPECT_EQ(read_file("DATA/LEVEL1.BIN"), Bytes{0xA5});
    u32 at = 0, size = 0;
    ASSERT_EQ(psx_mod_disc_file_extent("DATA/LEVEL1.BIN", &at, &size), 1);
    EXPECT_EQ(at, second);
    EXPECT_EQ(size, 1u);

    // One stored sector: the data subheader twice, the byte and 2047 zeros, EDC over 0..2055.
    const Bytes& stored = state().replaced_file_sectors.back();
    ASSERT_EQ(stored.size(), 2336u);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 8), (Bytes{0, 0, 8, 0, 0, 0, 8, 0}));
    EXPECT_EQ(stored[8], 0xA5);
    EXPECT_EQ(Bytes(stored.begin() + 9, stored.begin() + 2056), Bytes(2047, 0));
    const u32 edc = disc_services_bitwise_edc(stored.data(), 2056);
    // Stored lowest byte first. The top byte is widened to unsigned before the shift, because
    // shifting it by 24 as an int could reach the sign bit.
    EXPECT_EQ(stored[2056] | stored[2057] << 8 | stored[2058] << 16 | u32(stored[2059]) << 24, edc);
    EXPECT_EQ(mod_runtime_internal::cd_edc(stored.data(), 2056), edc);
    // 2336 - 2060 = 276 bytes behind the EDC stay zero.
    EXPECT_EQ(Bytes(stored.begin() + 2060, stored.end()), Bytes(276, 0));
    // The drive's raw sector carries the stored sector after its sync and header.
    mod_runtime_enable_disc_patches();
    u8 raw[2352];
    ASSERT_EQ(g_psx_mod_hooks.read_disc_extent(second, 1, raw, sizeof raw), 1);
    // 12 bytes of sync and 4 of header come before the stored sector.
    EXPECT_EQ(raw[16 + 2056], stored[2056]);

    EXPECT_EQ(psx_mod_replace_disc_file("DATA", &one, 1, &lba), 0) << "a directory";
    EXPECT_EQ(psx_mod_replace_disc_file("NOPE.BIN", &one, 1, &lba), 0);
    EXPECT_EQ(psx_mod_replace_disc_file("SYSTEM.CNF", &one, 0, &lba), 0);
    EXPECT_EQ(psx_mod_replace_disc_file("SYSTEM.CNF", nullptr, 1, &lba), 0);
    // The state is still activating here, so this shows that a current plugin is required as well.
    state().current_plugin = nullptr;
    EXPECT_EQ(psx_mod_replace_disc_file("SYSTEM.CNF", &one, 1, &lba), 0) << "no plugin callback running";
    // None of the refused calls above has left an extent behind.
    EXPECT_EQ(state().disc_extents.size(), 2u);
}

TEST_F(DiscServices, ReadsSizeQueriesAndTheHostReadersTexts) {
    leave();  // reads need no activation
    u32 size = 9;
    EXPECT_EQ(psx_mod_read_disc_file("SYSTEM.CNF", nullptr, 0, &size), 1);
    EXPECT_EQ(size, 101u);
    // A null destination is a size query only with capacity 0. The 101 from the query before is
    // reset to 0.
    EXPECT_EQ(psx_mod_read_disc_file("SYSTEM.CNF", nullptr, 1, &size), 0);
    EXPECT_EQ(size, 0u);
    Bytes b(100);
    EXPECT_EQ(psx_mod_read_disc_file("SYSTEM.CNF", b.data(), 100, &size), 0) << "one byte short";
    EXPECT_EQ(read_file("SYSTEM.CNF"), Bytes(101, 'S'));
    EXPECT_EQ(psx_mod_read_disc_file("DATA", nullptr, 0, &size), 0);
    EXPECT_EQ(psx_mod_read_disc_file("", nullptr, 0, &size), 0);
    EXPECT_EQ(psx_mod_read_disc_file("SYSTEM.CNF", nullptr, 0, nullptr), 0);

    // Starts with content, so the empty vector after the failure shows that the outputs are reset.
    Bytes out{1};
    u32 lba = 5;
    std::string error;
    // The limit of 100 is one byte below the file's length.
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("SYSTEM.CNF", 100, out, lba, size, &error));
    EXPECT_EQ(error, "SYSTEM.CNF: unsupported size 101");
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("MISSING.BIN", 0, out, lba, size, &error));
    EXPECT_EQ(error, "MISSING.BIN: not found on the disc");
    ASSERT_TRUE(mod_runtime_read_disc_file_sectors("DATA/LEVEL1.BIN", 0, out, lba, size, &error)) << error;
    EXPECT_EQ(size, 3000u);
    // 3000 bytes need two sectors, and the output keeps the padding of the second.
    EXPECT_EQ(out.size(), 4096u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3000), Bytes(3000, 'L'));
    // The address is compared with the one the builder recorded for this file.
    for (const DiscFileExtent& f : image_.result.files)
        if (f.iso_path == "DATA/LEVEL1.BIN") { EXPECT_EQ(lba, f.lba); }

    state().disc_path.clear();
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("SYSTEM.CNF", 0, out, lba, size, &error));
    EXPECT_EQ(error, "SYSTEM.CNF: no disc mounted");
    // A path that is set but cannot be opened gives a different text from no disc at all.
    state().disc_path = image_.cue.parent_path() / "gone.cue";
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("SYSTEM.CNF", 0, out, lba, size, &error));
    EXPECT_EQ(error, "SYSTEM.CNF: cannot open disc");
}

// ---- From the plugin's own activation ----

Bytes s_services_activation_read;
int s_services_provider_calls = 0;
// Installed by the activation below; the test recognizes it by its address.
int disc_services_provider(int* insert) {
    ++s_services_provider_calls;
    *insert = 1;
    return 2;
}
// Takes no arguments and returns nothing, so what it reads goes to the test through a static.
void disc_services_activation() {
    const u8 text[] = "BOOT = cdrom:\\NEW.EXE;1";
    u32 lba = 0;
    // sizeof counts the terminating zero, which must not become part of the file; 23 bytes remain.
    psx_mod_replace_disc_file("SYSTEM.CNF", text, sizeof text - 1, &lba);
    u32 size = 0;
    // Reads while the activation is still running, to show that the replacement can be seen at
    // once.
    if (psx_mod_read_disc_file("SYSTEM.CNF", nullptr, 0, &size)) {
        s_services_activation_read.resize(size);
        psx_mod_read_disc_file("SYSTEM.CNF", s_services_activation_read.data(), size, &size);
    }
    psx_mod_set_disc_request_provider(disc_services_provider);
}

TEST_F(DiscServices, AnActivationReplacesAndReadsAFileAndInstallsItsDiscProvider) {
    // SetUp has entered a pretended activation. It is ended here so that the call below is refused
    // and the real activation starts from a neutral state.
    leave();
    psx_mod_set_disc_request_provider(disc_services_provider);
    EXPECT_EQ(plugin_host::disc_request_provider().callback, nullptr) << "ignored outside activation";
    ASSERT_EQ(psx_mod_register_activation_plugin("disc", disc_services_activation), 1);
    // Emptied so that text from an earlier run in the same process cannot satisfy the comparison.
    s_services_activation_read.clear();
    mod_runtime_activate_plugins();
    EXPECT_EQ(std::string(s_services_activation_read.begin(), s_services_activation_read.end()),
              "BOOT = cdrom:\\NEW.EXE;1");
    EXPECT_EQ(read_file("SYSTEM.CNF"), s_services_activation_read) << "the replacement stays after activation";
    EXPECT_EQ(plugin_host::disc_request_provider().callback, disc_services_provider);
    // The owner is the plugin inside the committed plan itself, not a copy of it.
    EXPECT_EQ(plugin_host::disc_request_provider().owner, &state().committed_plan.plugins[0]);

    // A second activation starts from the stock disc again; under a netplay plan no provider.
    state().netplay_plan_active = true;
    // The activation function asks for its provider again in this run, and the netplay plan keeps
    // the request from taking effect.
    mod_runtime_activate_plugins();
    EXPECT_EQ(plugin_host::disc_request_provider().callback, nullptr);
    state().netplay_plan_active = false;
    psx_mod_set_disc_request_provider(nullptr);
}

}  // namespace
}  // namespace HalcyneV4
