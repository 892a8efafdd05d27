// The serial-port and pad commands over the real loopback path on the real serial port: pad and
// card exchanges driven through its registers fill the byte and interrupt traces.
#include <gtest/gtest.h>

#include <string>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/devices/test/sio_test_util.h"

namespace {


}  // namespace

// Runs pad and card exchanges on the serial port, then asks the debug server for the traces they
// left and compares the replies with the port's own records. The port fixture is set up before the
// server starts and taken down after it stops, so the server runs only while the port is set up.
// Tests fill state directly through the sio_ functions or the trace arrays and read it back
// through ask(), whose result they free.
class DebugSioCommandsTest : public siotest::SioFixture, public DbgsrvSession {
protected:
    void SetUp() override {
        siotest::SioFixture::SetUp();
        start_server();
    }
    void TearDown() override {
        stop_server();
        siotest::SioFixture::TearDown();
    }
};

TEST_F(DebugSioCommandsTest, TracesOfPadExchanges) {
    sio_set_pad_connected(0, 1);
    sio_set_pad_type(0, PAD_TYPE_DIGITAL, 0x80, 0x80, 0x80, 0x80);
    // Three five-byte pad exchanges give the byte trace and the pad interrupt records something to
    // show.
    for (int k = 0; k < 3; ++k) siotest::session(0, {0x01, 0x42, 0x00, 0x00, 0x00});
    siotest::session(0, {0x81, 0x52, 0x00});  // a card read on an empty slot
    const SioTraceRecord* ring = nullptr;
    u32 index = 0;
    // Reads the ring straight from the port as the reference for the replies below.
    const u32 total = sio_get_trace(&ring, &index);
    ASSERT_GT(total, 0u);
    std::string raw;
    // A count of 0 is raised to 1, and the one record returned is the newest.
    cJSON* j = ask("\"cmd\":\"sio_trace\",\"count\":0", &raw);
    EXPECT_EQ(dbgsrv_num(j, "count"), 1);
    ASSERT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "entries")), 1);
    // The index is the next slot to be written, so the newest record lies one before it. Adding
    // the capacity first keeps index 0 from wrapping below zero: it gives slot SIO_TRACE_CAP - 1.
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(dbgsrv_get(j, "entries"), 0), "seq"), ring[(index + SIO_TRACE_CAP - 1) % SIO_TRACE_CAP].seq);
    EXPECT_EQ(raw.substr(raw.size() - 4), "]}\n\n");
    cJSON_Delete(j);

    j = ask("\"cmd\":\"sio_irq_dump\",\"count\":1000,\"src\":2");
    const cJSON* entries = dbgsrv_get(j, "entries");
    EXPECT_GT(cJSON_GetArraySize(entries), 0) << "pad acknowledges interrupt";
    EXPECT_EQ(dbgsrv_num(j, "emitted"), cJSON_GetArraySize(entries));
    // "shown" counts records before the source filter and "emitted" those that pass it, so the
    // second can't be larger.
    EXPECT_LE(dbgsrv_num(j, "emitted"), dbgsrv_num(j, "shown"));
    for (const cJSON* e = entries ? entries->child : nullptr; e; e = e->next) EXPECT_EQ(dbgsrv_str(e, "src"), "pad");
    cJSON_Delete(j);
    // No record carries source 7, so the filter lets nothing through.
    j = ask("\"cmd\":\"sio_irq_dump\",\"count\":1000,\"src\":7");
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 0);
    cJSON_Delete(j);

    // Nothing has filled this trace, so the list is empty but keeps its line feed between the
    // brackets; a request without an id is answered with id 0.
    cJSON_Delete(ask("\"cmd\":\"sio_pc_trace\",\"count\":5,\"addr_lo\":\"0\"", &raw));
    EXPECT_EQ(raw, "{\"id\":0,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[\n]}\n\n");
    j = ask("\"cmd\":\"sio_arm_audit\"", &raw);
    EXPECT_TRUE(cJSON_IsObject(dbgsrv_get(dbgsrv_get(j, "by_device"), "none")));
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"sio_burst_stats\"");
    EXPECT_EQ(dbgsrv_str(j, "last_break_reason"), "n/a");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"sio_state\"");
    EXPECT_EQ(dbgsrv_str(j, "sio_ctrl"), "0x0000") << "released";
    cJSON_Delete(j);
}

TEST_F(DebugSioCommandsTest, PadDeviceTypes) {
    // The two ports get different types, so a reply that mixed up the slots would fail.
    sio_set_pad_type(1, PAD_TYPE_NEGCON, 0x80, 0x80, 0x80, 0x80);
    sio_set_pad_type(0, PAD_TYPE_DIGITAL, 0x80, 0x80, 0x80, 0x80);
    cJSON* j = ask("\"cmd\":\"pad_status\"");
    const cJSON* s1 = dbgsrv_get(j, "slot1");
    EXPECT_EQ(dbgsrv_num(s1, "type"), 3);
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(s1, "analog")));
    EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(s1, "negcon")), 3);
    const cJSON* s0 = dbgsrv_get(j, "slot0");
    EXPECT_EQ(dbgsrv_num(s0, "type"), 0);
    EXPECT_FALSE(cJSON_IsTrue(dbgsrv_get(s0, "analog")));
    EXPECT_EQ(dbgsrv_num(j, "override"), s_input_override);
    cJSON_Delete(j);
}

TEST_F(DebugSioCommandsTest, ControlRegisterTraceClearEmptiesEveryRecord) {
    // Steps of 997 scatter 71 records over the ring, from 0 to 69,790. The first has seq 0, but
    // its value and width still tell it from an emptied record.
    for (u32 s = 0; s < 70000; s += 997) {
        DebugSioCtrlRegRecord& r = s_sio_ctrl_reg_trace[s % k_sio_ctrl_reg_trace_cap];
        r.seq = s;
        r.value = 0x44;
        r.width = 2;
    }
    s_sio_ctrl_reg_trace_seq = 70000;
    std::string raw;
    cJSON_Delete(ask("\"id\":12,\"cmd\":\"sio_ctrl_reg_clear\"", &raw));
    EXPECT_EQ(raw, "{\"id\":12,\"ok\":true}\n");
    EXPECT_EQ(s_sio_ctrl_reg_trace_seq, 0u);
    bool empty = true;
    // Walks the whole array, not just the records written above, and tests three fields of each.
    for (const DebugSioCtrlRegRecord& r : s_sio_ctrl_reg_trace) empty = empty && r.seq == 0 && r.value == 0 && r.width == 0;
    EXPECT_TRUE(empty);
}
