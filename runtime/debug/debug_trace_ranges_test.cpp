// The trace-arming commands over the loopback client and the range-list parser: what each stores,
// how address fields read (hexadecimal text, bare numbers keeping their value), and refusals that
// leave their table as it was.
#include "runtime/debug/debug_trace_ranges.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/cpu/fntrace.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/test/debug_server_test_util.h"

namespace {

// Checks the parser by direct calls and the commands through a client, comparing whole reply lines
// so that key order and number format count too. Requests use id 1, which the expected error line
// built here has fixed. Within a test the tables carry over from call to call, so the slot numbers
// and counts expected later depend on the requests before them. Where the reply cannot show the
// effect, the tests read the shared tables directly.
std::string arm_fail(const std::string& error) { return "{\"id\":1,\"ok\":false,\"error\":\"" + error + "\"}\n"; }

TEST(DebugTraceRanges, ParserCountsRefusesAndCaps) {
    DebugRange r[4] = {};
    // Each row pairs a text and a capacity with the expected result. The refusals cover reversed
    // and equal ends, a trailing separator, signs, a missing comma or number, a value of 33 bits
    // and a negative capacity.
    struct Case {
        const char* text;
        int capacity, result;
    } const cases[] = {
        {" 0x100 , 0x200 ;\t0x80000300 ,0x80000400 ", 4, 2},
        {"", 4, 0},
        {" \t\n", 4, 0},
        {"0x300,0x200", 4, -1},
        {"0x100,0x200;", 4, -1},
        {"0x100,0x100", 4, -1},
        {"-1,5", 4, -1},
        {"1,-5", 4, -1},
        {"+0x100, +0x200", 4, 1},
        {"+,5", 4, -1},
        {"+-1,5", 4, -1},
        {"0x100 0x200", 4, -1},
        {"0x100,", 4, -1},
        {"0x100,0x1FFFFFFFF", 4, -1},
        {"010,0x10", 4, 1},
        {"1,2;3,4;5,6", 2, -2},
        {"1,2", -1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(psx_debug_parse_trace_ranges(c.text, r, c.capacity), c.result) << c.text;
    // The table above compares result codes only and reuses one array, so the list is parsed again
    // before its contents are examined.
    ASSERT_EQ(psx_debug_parse_trace_ranges(" 0x100 , 0x200 ;\t0x80000300 ,0x80000400 ", r, 4), 2);
    EXPECT_EQ(r[1].lo, 0x300u) << "masked to 29 bits";
    EXPECT_EQ(r[1].hi, 0x400u);
    // 010 is 8 and 0x10 is 16, so the ends are in order; read as decimal, 010 would be 10 and the
    // result code alone would not tell the difference.
    EXPECT_EQ(psx_debug_parse_trace_ranges("010,0x10", r, 4), 1);
    EXPECT_EQ(r[0].lo, 8u) << "a leading zero is octal";
    EXPECT_EQ(psx_debug_parse_trace_ranges(nullptr, r, 4), -1);
    EXPECT_EQ(psx_debug_parse_trace_ranges("1,2", nullptr, 4), -1);
}

TEST_F(DebugServerTest, WriteAndReadTraceRangesFillTheirTables) {
    // lo = hi clears the list and still answers both values.
    EXPECT_EQ(call("\"cmd\":\"wtrace_range\",\"id\":1,\"lo\":\"80100000\",\"hi\":\"0x80100000\""),
              "{\"id\":1,\"ok\":true,\"lo\":\"0x00100000\",\"hi\":\"0x00100000\"}\n");
    // The equal ends were accepted as a clear, so the next range starts again from slot 0.
    EXPECT_EQ(s_wtrace_range_count, 0);
    EXPECT_EQ(call("\"cmd\":\"wtrace_range\",\"id\":1,\"lo\":\"0x80100000\",\"hi\":\"80100010\""),
              "{\"id\":1,\"ok\":true,\"lo\":\"0x00100000\",\"hi\":\"0x00100010\"}\n");
    EXPECT_EQ(s_wtrace_range_count, 1);
    // A bare number keeps its value; quoted digits are hexadecimal.
    EXPECT_EQ(call("\"cmd\":\"wtrace_add\",\"id\":1,\"lo\":4096,\"hi\":\"4096\""),
              "{\"id\":1,\"ok\":true,\"slot\":1,\"lo\":\"0x00001000\",\"hi\":\"0x00004096\"}\n");
    // The two refusals take no slot; the loop below relies on that when it starts at 2. wtrace_add
    // and wtrace_arm fill the same table.
    EXPECT_EQ(call("\"cmd\":\"wtrace_add\",\"id\":1,\"hi\":\"10\""), arm_fail("missing lo"));
    EXPECT_EQ(call("\"cmd\":\"wtrace_arm\",\"id\":1,\"lo\":\"10\""), arm_fail("missing hi"));
    // Adds 62 ranges to the two already there, reaching 64. Only the start of each reply is
    // compared, as the slot number changes.
    for (int slot = 2; slot < 64; ++slot)
        ASSERT_EQ(call("\"cmd\":\"wtrace_arm\",\"id\":1,\"lo\":\"20\",\"hi\":\"10\"").rfind("{\"id\":1,\"ok\":true", 0), 0u);
    EXPECT_EQ(call("\"cmd\":\"wtrace_add\",\"id\":1,\"lo\":\"1\",\"hi\":\"2\""), arm_fail("write-trace table full (max 64)"));
    EXPECT_EQ(s_wtrace_range_count, 64);
    EXPECT_EQ(s_wtrace_ranges[63].lo, 0x20u) << "no order check";

    // The read trace holds 8; a start arms two defaults.
    ASSERT_EQ(s_mmio_rtrace_range_count, 2);
    // With two slots taken at the start, six requests fill the table. 9F801810 masked to 29 bits
    // is 1F801810, so each reply shows the physical address for both ends.
    for (int slot = 2; slot < 8; ++slot)
        EXPECT_EQ(call("\"cmd\":\"rtrace_arm\",\"id\":1,\"lo\":\"9F801810\",\"hi\":\"1F801814\""),
                  "{\"id\":1,\"ok\":true,\"slot\":" + std::to_string(slot) +
                      ",\"lo\":\"0x1F801810\",\"hi\":\"0x1F801814\"}\n");
    EXPECT_EQ(call("\"cmd\":\"rtrace_arm\",\"id\":1,\"lo\":\"1\",\"hi\":\"2\""), arm_fail("max ranges reached"));
    EXPECT_EQ(s_mmio_rtrace_range_count, 8);
}

TEST_F(DebugServerTest, ProbeWatchAndTraceArming) {
    // Preset 1 already holds 0x80044580: nine probes.
    EXPECT_EQ(call("\"cmd\":\"pc_probe_arm\",\"id\":1,\"qx_intro\":1,\"pcs\":\"0x80044580\",\"n\":100"),
              "{\"id\":1,\"ok\":true,\"armed\":1,\"n_pcs\":9,\"sample_max\":64,\"qx_intro\":1}\n");
    // No n is given, so the sample limit returns to 32 instead of keeping the 64 of the request
    // before.
    EXPECT_EQ(call("\"cmd\":\"pc_probe_arm\",\"id\":1,\"qx_intro\":9"),
              "{\"id\":1,\"ok\":true,\"armed\":1,\"n_pcs\":9,\"sample_max\":32,\"qx_intro\":9}\n");
    EXPECT_EQ(s_pc_probe[0].pc, 0x00044580u);
    EXPECT_EQ(call("\"cmd\":\"pc_probe_arm\",\"id\":1,\"qx_intro\":3,\"pcs\":\"0x80010000 0,0x80010004\""),
              "{\"id\":1,\"ok\":true,\"armed\":1,\"n_pcs\":10,\"sample_max\":32,\"qx_intro\":3}\n");
    // The ten probes of the previous request do not count here: arming starts from an empty list,
    // and nothing in this request adds to it.
    EXPECT_EQ(call("\"cmd\":\"pc_probe_arm\",\"id\":1"), arm_fail("pc_probe_arm needs pcs=... and/or qx_intro=1..5"));
    EXPECT_EQ(s_pc_probe_armed, 0);

    EXPECT_EQ(call("\"cmd\":\"cyc_watch\",\"id\":1"), arm_fail("cyc_watch requires pc"));
    // The end is given, but its physical address is 0, so the watch reports region 0 and acts as
    // one without an end. The hit limit is cut from 5000 to 1024.
    EXPECT_EQ(call("\"cmd\":\"cyc_watch\",\"id\":1,\"pc\":\"0xA0010000\",\"end\":\"80000000\",\"n\":5000"),
              "{\"id\":1,\"ok\":true,\"anchor\":\"0xA0010000\",\"anchor_phys\":\"0x00010000\",\"end\":\"0x80000000\","
              "\"end_phys\":\"0x00000000\",\"region\":0,\"max_hits\":1024}\n");
    // The watch is shared state and would otherwise stay armed for the rest of the test.
    debug_cyc_watch_disarm();

    // Slots 0 and 2 taken: the next watch takes slot 1.
    s_watchpoints[0].active = s_watchpoints[2].active = 1;
    EXPECT_EQ(call("\"cmd\":\"watch\",\"id\":1,\"addr\":\"1F801800\""),
              "{\"id\":1,\"ok\":true,\"slot\":1,\"addr\":\"0x1F801800\"}\n");
    EXPECT_EQ(s_watchpoints[1].value, 0) << "a register watched is not read";
    for (DebugWatchpoint& w : s_watchpoints) w.active = 1;
    EXPECT_EQ(call("\"cmd\":\"watch\",\"id\":1,\"addr\":\"10\""), arm_fail("all watchpoint slots full (max 8)"));
    // All slots are still taken, yet the missing address is what gets reported: this command reads
    // its field before it looks for a slot.
    EXPECT_EQ(call("\"cmd\":\"watch\",\"id\":1"), arm_fail("missing addr"));

    EXPECT_EQ(call("\"cmd\":\"fntrace_arm\",\"id\":1"), arm_fail("missing target"));
    // Empties the target list so that the count of 1 below can only come from this test's own
    // request.
    fntrace_arm_clear();
    EXPECT_EQ(call("\"cmd\":\"fntrace_arm\",\"id\":1,\"target\":\"80010000\""),
              "{\"id\":1,\"ok\":true,\"target\":\"0x80010000\",\"armed\":1}\n");
    EXPECT_EQ(call("\"cmd\":\"fntrace_arm\",\"id\":1,\"target\":\"80010000\""),
              "{\"id\":1,\"ok\":true,\"target\":\"0x80010000\",\"armed\":1}\n") << "no duplicates";
    EXPECT_EQ(call("\"cmd\":\"fntrace_arm\",\"id\":1,\"target\":\"0\""), "{\"id\":1,\"ok\":true}\n");
    // Target 0 removed the armed address and was not added as a target itself.
    EXPECT_EQ(fntrace_arm_count(), 0u);
}

}  // namespace
