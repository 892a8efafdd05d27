// The serial-port trace windows over bytes and interrupts the port really recorded: the window
// bounds around a byte, the source filter, and the traces nothing records here.
#include <gtest/gtest.h>

#include <string>

#include "runtime/debug/debug_commands.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/sio_internal.h"

namespace {

// Records known bytes and interrupts on the serial port, then requests windows around one of them
// and compares the sequence numbers listed. seqs() pulls one numeric field out of the reply's
// "entries" in reply order, so a single comparison checks bounds, order and count together.
// Serial-port state is global, which is why the window test calls sio_init() before and after its
// work. The second test sends requests to traces that hold nothing and compares whole reply lines.
std::vector<double> seqs(const cJSON* j, const char* key = "seq") {
    std::vector<double> out;
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, dbgsrv_get(j, "entries")) out.push_back(dbgsrv_num(e, key));
    return out;
}

TEST_F(DebugServerTest, SerialWindowsCutAroundOneByte) {
    sio_init();
    // Even bytes send 0x01 and odd ones 0x42, so the sent value identifies an entry: byte 1 has to
    // show 0x42.
    for (int i = 0; i < 30; ++i) sio_process_byte(i % 2 ? 0x42 : 0x01);
    const u32 total = sio_get_trace(nullptr, nullptr);
    ASSERT_EQ(total, 30u);
    std::string raw;
    cJSON* j = ask("\"cmd\":\"sio_trace_window\",\"id\":1,\"seq\":5", &raw);
    std::vector<double> want;
    // Without "before" and "after" the window runs 16 bytes past the one asked for, 5 + 16 = 21,
    // and its start is cut off at byte 0, which makes 22 entries.
    for (int s = 0; s <= 21; ++s) want.push_back(s);
    EXPECT_EQ(seqs(j), want);
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 22);
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(dbgsrv_get(j, "entries"), 1), "tx"), "0x42");
    cJSON_Delete(j);
    // Past the newest byte the window stops at it; "after" below 0 ends at the byte itself.
    j = ask("\"cmd\":\"sio_trace_window\",\"id\":1,\"seq\":25,\"before\":2,\"after\":100");
    EXPECT_EQ(seqs(j), (std::vector<double>{23, 24, 25, 26, 27, 28, 29}));
    cJSON_Delete(j);
    j = ask("\"cmd\":\"sio_trace_window\",\"id\":1,\"seq\":10,\"before\":-4,\"after\":-1");
    EXPECT_EQ(seqs(j), (std::vector<double>{10}));
    cJSON_Delete(j);
    EXPECT_EQ(call("\"cmd\":\"sio_trace_window\",\"id\":1"), "{\"id\":1,\"ok\":false,\"error\":\"missing seq\"}\n");

    // Interrupts of bytes 3, 4 and 12, one of them a card's: windowed by the byte they belong to.
    const struct {
        u32 byte_seq;
        u8 source;
    } irqs[] = {{3, 2}, {4, 1}, {12, 2}};
    for (const auto& q : irqs) {
        // The record function takes the byte number and the source from these pending globals, so
        // both have to be set before each call.
        sio_irq_pending_byte_seq = q.byte_seq;
        sio_irq_pending_source = q.source;
        sio_irq_trace_record(0, 0x80);
    }
    // Both ends are inclusive: 4 - 1 = 3 and 4 + 8 = 12, so the outermost interrupts are still
    // listed.
    j = ask("\"cmd\":\"sio_irq_window\",\"id\":1,\"byte_seq\":4,\"before\":1,\"after\":8");
    EXPECT_EQ(seqs(j, "byte_seq"), (std::vector<double>{3, 4, 12}));
    cJSON_Delete(j);
    // The default window reaches bytes 3 and 12; the filter then drops the card's interrupt at
    // byte 4, although that is the byte the window is centred on.
    j = ask("\"cmd\":\"sio_irq_window\",\"id\":1,\"byte_seq\":4,\"src\":2");
    EXPECT_EQ(seqs(j, "byte_seq"), (std::vector<double>{3, 12}));
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(dbgsrv_get(j, "entries"), 0), "src"), "pad");
    EXPECT_EQ(dbgsrv_num(j, "src_filter"), 2);
    cJSON_Delete(j);
    // With both distances 0 only byte 4 itself is left.
    j = ask("\"cmd\":\"sio_irq_window\",\"id\":1,\"byte_seq\":4,\"before\":0,\"after\":0");
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(dbgsrv_get(j, "entries"), 0), "src"), "card");
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 1);
    cJSON_Delete(j);
    EXPECT_EQ(call("\"cmd\":\"sio_irq_window\",\"id\":1"), "{\"id\":1,\"ok\":false,\"error\":\"missing byte_seq\"}\n");
    // Puts the pending globals back to 0 so that later tests don't inherit the last source and
    // byte.
    sio_irq_pending_byte_seq = 0;
    sio_irq_pending_source = 0;
    sio_init();
}

// An empty trace is a success with zero counts, and the window commands still echo the byte asked
// for. A negative byte_seq is refused with the same text as an absent one.
TEST_F(DebugServerTest, SerialTracesWithoutRecordersAnswerEmpty) {
    struct Case {
        const char* fields;
        const char* reply;
    } const cases[] = {
        {"\"cmd\":\"sio_ctrl_reg_trace\",\"id\":1,\"count\":0", "{\"id\":1,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[\n]}\n\n"},
        {"\"cmd\":\"sio_ctrl_reg_window\",\"id\":1,\"byte_seq\":3",
         "{\"id\":1,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":3,\"entries\":[\n],\"emitted\":0}\n\n"},
        {"\"cmd\":\"sio_pc_window\",\"id\":1,\"byte_seq\":3,\"addr_lo\":\"0\",\"addr_hi\":\"FFFF\"",
         "{\"id\":1,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":3,\"entries\":[\n],\"emitted\":0}\n\n"},
        {"\"cmd\":\"sio_pc_window\",\"id\":1", "{\"id\":1,\"ok\":false,\"error\":\"missing byte_seq\"}\n"},
        {"\"cmd\":\"sio_ctrl_reg_window\",\"id\":1,\"byte_seq\":-2", "{\"id\":1,\"ok\":false,\"error\":\"missing byte_seq\"}\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(call(c.fields), c.reply) << c.fields;
}

}  // namespace
