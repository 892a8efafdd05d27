// The resident-pack commands over the loopback path: a pack prepared from a disc made by the
// disc-image builder and events in the plugin host's ring, read back through the server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "psx_resident.h"
#include "mod_system/plugin/resident_pack.h"
#include "mod_system/plugin/test/plugin_host_scope.h"
#include "runtime/bus/video_timing.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "tools/discimage/disc_image.h"

namespace {

namespace fs = std::filesystem;

// Each byte is the seed plus seven times its position, cut to eight bits: with seed 1, position 37
// gives 260, stored as 4. The two files thus start with different contents, and a rerun builds the
// same disc.
std::vector<u8> resident_bytes(size_t n, u8 seed) {
    std::vector<u8> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<u8>(seed + i * 7);
    return b;
}

// Adds a small disc image, a plugin host scope and empty resident state to the server fixture. The
// tests run in the server's process, so they can prepare packs and record events directly and then
// ask for them over the connection.
struct DebugResidentTest : DebugServerTest {
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the server fixture encloses
        // everything added here.
        DebugServerTest::SetUp();
        HalcyneV4::resident::reset_for_tests();
        HalcyneV4::resident::events_reset_for_tests();
        saved_frame_ = s_frame_count;
        dir_ = halcyne_test::fresh_dir("debug_resident");
        HalcyneV4::DiscImageSpec spec;
        spec.files = {{"A.BIN", resident_bytes(3000, 1)}, {"B.BIN", resident_bytes(100, 2)}};
        HalcyneV4::disc_write_image(spec, dir_ / "disc.cue");
        plugin_test::PluginHostScope::commit({});
        plugin_test::state().committed_plan.fingerprint = std::string(64, 'd');
        plugin_test::state().disc_path = dir_ / "disc.cue";
        // Keeps the pack cache inside this test's own directory, so no result of an earlier run is
        // picked up.
        setenv("PSX_RESIDENT_CACHE", (dir_ / "cache").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("PSX_RESIDENT_CACHE");
        // The plugin state is shared beyond this fixture and must not go on naming this test's
        // disc.
        plugin_test::state().disc_path.clear();
        HalcyneV4::resident::reset_for_tests();
        HalcyneV4::resident::events_reset_for_tests();
        s_frame_count = saved_frame_;
        DebugServerTest::TearDown();
    }
    // The frames of the reply's entries, oldest first.
    static std::vector<int> frames(const cJSON* reply) {
        std::vector<int> out;
        const cJSON* entry = nullptr;
        cJSON_ArrayForEach(entry, dbgsrv_get(reply, "entries")) out.push_back(static_cast<int>(dbgsrv_num(entry, "frame")));
        return out;
    }
    plugin_test::PluginHostScope host_;
    fs::path dir_;
    u64 saved_frame_ = 0;
};

TEST_F(DebugResidentTest, StatusListsThePreparedPacks) {
    // Compares the whole reply text, which also fixes the member order, the echoed id, the closing
    // newline and an empty array when there are no packs.
    EXPECT_EQ(call("\"cmd\":\"resident_status\",\"id\":3"), "{\"id\":3,\"ok\":true,\"packs\":[]}\n");
    // A.BIN is listed with its real size, B.BIN with 0 although it has 100 bytes on the disc; the
    // pack is expected to prepare all the same.
    const PSXResidentFileSpec files[] = {{"A.BIN", 3000, nullptr}, {"B.BIN", 0, nullptr}};
    PSXResidentSpec spec{};
    spec.struct_size = sizeof spec;
    spec.title = "Debug Pack";
    spec.format = "dbg";
    spec.files = files;
    spec.file_count = 2;
    // The streamed part is evaluated only when the assertion fails, so the last record's error is
    // not looked up on success.
    ASSERT_NE(psx_resident_prepare(&spec), nullptr) << HalcyneV4::resident::records().back()->error;

    cJSON* j = ask("\"cmd\":\"resident_status\",\"id\":4");
    EXPECT_EQ(dbgsrv_num(j, "id"), 4);
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    const cJSON* packs = dbgsrv_get(j, "packs");
    ASSERT_EQ(cJSON_GetArraySize(packs), 1);
    const cJSON* pack = cJSON_GetArrayItem(packs, 0);
    EXPECT_EQ(dbgsrv_str(pack, "title"), "Debug Pack");
    EXPECT_EQ(dbgsrv_str(pack, "format"), "dbg");
    EXPECT_EQ(dbgsrv_str(pack, "state"), "prepared");
    EXPECT_EQ(dbgsrv_num(pack, "files"), 2);
    cJSON_Delete(j);
}

TEST_F(DebugResidentTest, EventsComeFromTheRingWithinTheAskedFrames) {
    // Frame 4 comes twice, so the cases below can show that every event of a frame is returned and
    // not just one per frame.
    for (u64 frame : {3, 4, 4, 5}) {
        s_frame_count = frame;
        psx_resident_record("read", 0, static_cast<u32>(frame), 2048, 1);
    }
    // Both frame bounds are inclusive and optional, and a negative lower bound excludes nothing. A
    // count keeps the newest events but still lists them oldest first: 2 of the frames 3, 4, 4, 5
    // gives 4, 5. A range past the last event is an empty list, not an error.
    struct Case {
        std::string fields;
        std::vector<int> frames;
    } cases[] = {{"", {3, 4, 4, 5}},
                 {",\"frame_lo\":4,\"frame_hi\":4", {4, 4}},
                 {",\"frame_lo\":4", {4, 4, 5}},
                 {",\"frame_lo\":-7,\"frame_hi\":3", {3}},
                 {",\"count\":2", {4, 5}},
                 {",\"frame_lo\":6", {}}};
    for (const Case& c : cases) {
        cJSON* j = ask("\"cmd\":\"resident_events\",\"id\":5" + c.fields);
        EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok"))) << c.fields;
        // The total stays 4 in every case because it counts what was recorded, not what the filter
        // let through.
        EXPECT_EQ(dbgsrv_num(j, "total"), 4) << c.fields;
        EXPECT_EQ(dbgsrv_num(j, "capacity"), 8192) << c.fields;
        EXPECT_EQ(frames(j), c.frames) << c.fields;
        cJSON_Delete(j);
    }
}

}  // namespace
