// The hardware event ring: its records, its two dumps and the event_ring_dump command, and the
// machine's own vblank landing in it through the installed hooks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "psx_cpu.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/bus/video_timing.h"
#include "runtime/debug/debug_fault_rings.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/test/debug_server_test_util.h"

namespace {

// Checks the event ring by recording known events and reading them back as parsed JSON, from the
// dump file, the in-memory dump and the debug command. evring_read returns a file's whole text, or
// an empty string when it cannot be opened. EventRingTest gives each test a fresh output folder
// and an empty ring, while the last test uses a machine fixture and has to install, arm and clean
// up the rings itself.
std::string evring_read(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// File-wide because the overlay source is a plain function pointer, and a lambda with captures
// would not convert to one.
u32 s_fake_overlay = 0;

}  // namespace

// The ring, the overlay source and the interpreter flag belong to the process, not to the fixture,
// so they are put back after each test, even one that an ASSERT ended early.
struct EventRingTest : DebugServerTest {
    std::filesystem::path dir;
    void SetUp() override {
        DebugServerTest::SetUp();
        dir = halcyne_test::fresh_dir("event_ring");
        debug_output_set_folder(dir.c_str());
        event_ring_clear();
    }
    void TearDown() override {
        event_ring_set_overlay_source_for_tests(nullptr);
        g_dirty_interp_active = 0;
        // The folder is taken out of use before it is deleted below.
        debug_output_set_folder(nullptr);
        event_ring_clear();
        std::filesystem::remove_all(dir);
        DebugServerTest::TearDown();
    }
};


TEST_F(EventRingTest, FileDumpKeepsTheNewestRecordsOldestFirst) {
    // One record more than the ring holds, so record 0 is lost. Each aux equals its record's
    // number, which shows that slot and sequence stay together.
    for (u32 i = 0; i < k_event_ring_cap + 1; ++i) event_ring_record_entry(9, 1, i);
    cJSON* j = ask("\"cmd\":\"event_ring_dump\"");
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    EXPECT_EQ(dbgsrv_str(j, "file"), "event_ring.json");
    EXPECT_EQ(dbgsrv_num(j, "entries"), 65536);
    cJSON_Delete(j);
    cJSON* file = cJSON_Parse(evring_read(dir / "event_ring.json").c_str());
    ASSERT_TRUE(cJSON_IsArray(file));
    ASSERT_EQ(cJSON_GetArraySize(file), 65536);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(file, 0), "seq"), 1);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(file, 65535), "seq"), 65536);
    // The newest record has aux 65536, which is 0x00010000.
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(file, 65535), "aux"), "0x00010000");
    cJSON_Delete(file);

    // The dump leaves the ring as it was; an empty ring writes "[]" and a line feed.
    EXPECT_EQ(event_ring_total(), 65537u);
    event_ring_clear();
    EXPECT_EQ(event_ring_dump_file((dir / "empty.json").c_str()), 0);
    EXPECT_EQ(evring_read(dir / "empty.json"), "[]\n");
}

TEST_F(EventRingTest, DumpCommandKeepsItsFileInsideTheOutputFolder) {
    // Gives the accepted dump at the end exactly one entry to write.
    event_ring_record(5, 2);
    // One absolute path and one that climbs out of the folder; both must be refused without
    // creating a file.
    for (const char* bad : {"/tmp/evring_escape.json", "../evring_escape.json"}) {
        cJSON* j = ask(std::string("\"cmd\":\"event_ring_dump\",\"path\":\"") + bad + "\"");
        EXPECT_FALSE(cJSON_IsTrue(dbgsrv_get(j, "ok"))) << bad;
        EXPECT_EQ(dbgsrv_str(j, "error"), "event_ring file open failed") << bad;
        cJSON_Delete(j);
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/evring_escape.json"));
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "evring_escape.json"));
    cJSON* j = ask("\"cmd\":\"event_ring_dump\",\"path\":\"mine.json\"");
    EXPECT_EQ(dbgsrv_num(j, "entries"), 1);
    cJSON_Delete(j);
    EXPECT_NE(evring_read(dir / "mine.json").find("\"kind\":\"DMA_KICK\""), std::string::npos);
}

TEST_F(EventRingTest, RecordFieldsNamesAndModes) {
    struct Case {
        int kind, detail;
        u32 overlay;
        u32 interp;
        const char* kind_name;
        const char* mode;
        double detail_out;
    };
    // Kind 10 is the last one with a name. Kind 11 is one past the table and must read the same as
    // kind 0.
    const Case cases[] = {
        {1, 0, 0, 0, "IRQ_DELIVER", "STATIC", 0},
        {2, 300, 0, 1, "IRQ_GATE", "INTERP", 44},          // detail kept as a byte
        {10, 16, 0x80123450u, 1, "DEQ", "NATIVE_OVERLAY", 16},  // the shard wins over the interpreter
        {7, 0, 0, 0, "MODE", "STATIC", 0},
        {11, 0, 0, 0, "NONE", "STATIC", 0},
        {0, 0, 0, 0, "NONE", "STATIC", 0},
    };
    event_ring_set_overlay_source_for_tests([] { return s_fake_overlay; });
    for (const Case& c : cases) {
        // Set before recording, because the mode is worked out when the event is stored, not when
        // it is dumped.
        s_fake_overlay = c.overlay;
        g_dirty_interp_active = c.interp;
        event_ring_record(c.kind, c.detail);
    }
    g_dirty_interp_active = 0;
    char buf[8192];
    // A count of 0 asks for the default of 256, more than the six held, so all of them come back.
    const int n = event_ring_dump_json(buf, sizeof buf, 0);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
    cJSON* j = cJSON_Parse(buf);
    ASSERT_NE(j, nullptr) << buf;
    EXPECT_EQ(dbgsrv_num(j, "total"), 6);
    const cJSON* events = dbgsrv_get(j, "events");
    ASSERT_EQ(cJSON_GetArraySize(events), 6);
    for (int i = 0; i < 6; ++i) {
        const cJSON* e = cJSON_GetArrayItem(events, i);
        EXPECT_EQ(dbgsrv_str(e, "kind"), cases[i].kind_name) << i;
        EXPECT_EQ(dbgsrv_str(e, "mode"), cases[i].mode) << i;
        EXPECT_EQ(dbgsrv_num(e, "detail"), cases[i].detail_out) << i;
        EXPECT_EQ(dbgsrv_str(e, "aux"), "0x00000000") << "recorded without aux: " << i;
    }
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(events, 2), "ovl"), "0x80123450");
    cJSON_Delete(j);
}

TEST_F(EventRingTest, ReplyDumpKeepsItsReserveAndStillCloses) {
    for (int i = 0; i < 40; ++i) event_ring_record_entry(6, 3, 0xC0DEu);
    struct Case {
        size_t size;
        int n;
        int events;
    };
    // Under 600 characters there is no room for a record; 1,200 holds a few of the ten asked for
    // (-1: some, not all).
    for (const Case& c : {Case{590, 10, 0}, Case{1200, 10, -1}, Case{1 << 16, 0, 40}, Case{1 << 16, 5, 5}}) {
        std::string buf(c.size, '\0');
        const int len = event_ring_dump_json(buf.data(), c.size, c.n);
        ASSERT_GE(len, 2) << c.size;
        // The closing brackets must be there even when the records were cut off for lack of room;
        // otherwise the parse below would fail.
        EXPECT_EQ(buf.substr(static_cast<size_t>(len) - 2, 2), "]}") << c.size;
        cJSON* j = cJSON_Parse(buf.c_str());
        ASSERT_NE(j, nullptr) << buf.c_str();
        EXPECT_EQ(dbgsrv_num(j, "total"), 40);
        const int events = cJSON_GetArraySize(dbgsrv_get(j, "events"));
        if (c.events >= 0) {
            EXPECT_EQ(events, c.events) << c.size << " " << c.n;
        } else {
            // The exact number depends on the length of a record, so only the bounds are checked.
            EXPECT_GT(events, 0);
            EXPECT_LT(events, 10);
        }
        EXPECT_LT(static_cast<size_t>(len), c.size);
        cJSON_Delete(j);
    }
}

// The machine's vblank, served on a powered-on machine with the rings installed, lands in the
// event ring (queue events and the I_STAT raise) and, armed, in the device trace.
struct EventRingMachineTest : psx_test::MachineTest {};

// Follows one vblank from the machine through the installed hooks into both rings. The rings are
// emptied after the hooks go in, so events from before this point do not count.
TEST_F(EventRingMachineTest, VblankOfTheRealMachineLandsInTheRings) {
    debug_fault_rings_install();
    event_ring_clear();
    device_trace_reset();
    device_trace_arm(1);
    // With every request bit cleared, bit 0 can only be set by the vblank served below.
    i_stat = 0;
    // Puts the counter at a full period, so the vblank is due at once and no guest code has to
    // run.
    interrupts_set_cycles_since_vblank(g_psx_vblank_cycles);
    interrupts_service_scheduled_events();
    // Stops recording, but the records stay and are read further down.
    device_trace_arm(0);
    debug_fault_rings_remove();
    EXPECT_EQ(i_stat & 1u, 1u);
    char buf[8192];
    event_ring_dump_json(buf, sizeof buf, 16);
    cJSON* j = cJSON_Parse(buf);
    ASSERT_NE(j, nullptr) << buf;
    const cJSON* events = dbgsrv_get(j, "events");
    std::string kinds;
    for (int i = 0; i < cJSON_GetArraySize(events); ++i) kinds += dbgsrv_str(cJSON_GetArrayItem(events, i), "kind") + " ";
    // The three kinds must be neighbours in this order: an event leaves the queue, another is
    // queued, then the I_STAT bit is raised.
    EXPECT_NE(kinds.find("DEQ ENQ ISTAT_RAISE"), std::string::npos) << kinds;
    cJSON_Delete(j);
    DeviceTraceRecord r[8];
    const u32 n = device_trace_get(r, 8);
    ASSERT_GE(n, 1u);
    // Records come oldest first, so r[0] is the earliest of the up to eight copied.
    EXPECT_STREQ(device_source_str(r[0].source), "vblank");
    // This fixture does not share EventRingTest's TearDown, so both rings are emptied by hand for
    // the tests that follow.
    event_ring_clear();
    device_trace_reset();
}
