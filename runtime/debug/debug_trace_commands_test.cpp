// The memory-write stores, the trace range tables, watchpoint removal and the read and
// register-access traces over the real loopback path; the stores are filled through their own
// append functions (the bus hooks record nothing yet) and each reply is parsed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_trace_rings.h"
#include "runtime/debug/test/debug_server_test_util.h"

namespace {

// Fills the memory-write, transition, boot and register-access stores with records whose fields
// follow from their index, then checks the dump, summary and statistics replies against numbers
// worked out from that index. The stores are global and outlive a single test, so the fixture
// clears them through the server's own commands before each one. Requests pass through ask() or
// the fixture's num(), and the small helpers here read lists out of the parsed reply. Several
// loops run just past a store's capacity on purpose, so their counts depend on it.
int wtrtest_len(const cJSON* j, const char* key) {
    const cJSON* v = dbgsrv_get(j, key);
    // Returns -1 for a missing or non-array field, so an absent list can't pass for an empty one.
    return cJSON_IsArray(v) ? cJSON_GetArraySize(v) : -1;
}
const cJSON* wtrtest_at(const cJSON* j, const char* key, int i) { return cJSON_GetArrayItem(dbgsrv_get(j, key), i); }

// Unnamed fields stay zero. The width is 4, and dma_ch is -1 because 0 would read as a channel
// number.
DebugWtraceEntry wtrtest_write(u32 addr, u32 nw, u32 pc, u32 frame) {
    DebugWtraceEntry e{};
    e.addr = addr;
    e.nw = nw;
    e.pc = pc;
    e.frame = frame;
    e.w = 4;
    e.dma_ch = -1;
    return e;
}

}  // namespace

struct DebugTraceCommandsTest : ::testing::Test, DbgsrvSession {
    void SetUp() override {
        start_server();
        for (const char* c : {"wtrace_clear", "wtrace_all_reset", "wtrace_boot_reset", "wtrace_trans_reset",
                              "rtrace_clear", "mmio_clear"})
            cJSON_Delete(ask(std::string("\"cmd\":\"") + c + "\""));
        // Watchpoints are cleared directly in their table, here and again in TearDown, since a
        // test writes its slots by hand.
        std::memset(s_watchpoints, 0, sizeof s_watchpoints);
    }
    void TearDown() override {
        std::memset(s_watchpoints, 0, sizeof s_watchpoints);
        stop_server();
    }
    // Reads one number and frees the reply, for checks that need nothing else from it.
    double num(const std::string& fields, const char* key) {
        cJSON* j = ask(fields);
        const double v = dbgsrv_num(j, key);
        cJSON_Delete(j);
        return v;
    }
};

TEST_F(DebugTraceCommandsTest, EmptyStoresAnswerEmpty) {
    std::string raw;
    cJSON_Delete(ask("\"cmd\":\"wtrace_dump\",\"id\":7", &raw));
    // Only the text before the first line feed is compared, so the line ending plays no part.
    EXPECT_EQ(raw.substr(0, raw.find('\n')),
              "{\"id\":7,\"ok\":true,\"total\":0,\"available\":0,\"pc_lo\":\"0x00000000\",\"pc_hi\":\"0xFFFFFFFF\","
              "\"entries\":[],\"emitted\":0}");
    for (const char* c : {"rtrace_dump", "mmio_dump"}) {
        cJSON_Delete(ask(std::string("\"cmd\":\"") + c + "\",\"id\":3", &raw));
        EXPECT_EQ(raw.substr(0, raw.find('\n')), "{\"id\":3,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0}")
            << c;
    }
    cJSON* j = ask("\"cmd\":\"wtrace_stats\"");
    // An empty store reports 0 for both ends, which is also the number of a real first record;
    // only the total tells the two apart.
    EXPECT_EQ(dbgsrv_num(j, "oldest_seq"), 0);
    EXPECT_EQ(dbgsrv_num(j, "newest_seq"), 0);
    EXPECT_EQ(dbgsrv_num(j, "capacity"), 262144);
    EXPECT_EQ(dbgsrv_num(j, "ranges"), 22);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"wtrace_boot_stats\"");
    EXPECT_EQ(dbgsrv_num(j, "ranges"), 1);
    EXPECT_FALSE(cJSON_IsTrue(dbgsrv_get(j, "full")));
    EXPECT_EQ(dbgsrv_str(j, "env_error"), "");
    cJSON_Delete(j);
    EXPECT_EQ(num("\"cmd\":\"rtrace_stats\"", "ranges"), 2);
    EXPECT_EQ(num("\"cmd\":\"wtrace_trans_stats\"", "capacity"), 1048576);
    EXPECT_EQ(num("\"cmd\":\"wtrace_all_stats\"", "capacity"), 4194304);
    // A transition window starting past the total lists nothing.
    debug_wtrace_trans_append(DebugWtraceTransEntry{});
    // One record is held, with number 0. Starting at 5 has to give nothing, and starting at 0
    // gives that record.
    EXPECT_EQ(num("\"cmd\":\"wtrace_trans_dump\",\"seq_lo\":\"5\"", "emitted"), 0);
    EXPECT_EQ(num("\"cmd\":\"wtrace_trans_dump\",\"seq_lo\":\"0\"", "emitted"), 1);
}

TEST_F(DebugTraceCommandsTest, WriteTraceWindowAndFilters) {
    // One write more than the 262,144 held, so record 0 is overwritten and numbers 1 to 262,144
    // remain. Addresses cycle through eight words from 0x10000, every third pc is 0, and the frame
    // goes up by one each 100 writes.
    for (u32 i = 0; i < 262145; ++i)
        ASSERT_TRUE(debug_wtrace_append(wtrtest_write(0x10000u + 4 * (i % 8), i, i % 3 ? 0x80020000u + i : 0, i / 100)));
    cJSON* j = ask("\"cmd\":\"wtrace_stats\"");
    EXPECT_EQ(dbgsrv_num(j, "oldest_seq"), 1);
    EXPECT_EQ(dbgsrv_num(j, "newest_seq"), 262144);
    cJSON_Delete(j);

    struct Case {
        const char* fields;
        int emitted;
        double first_seq;  // -1: not checked
    };
    // The upper address is exclusive, so equal bounds match nothing. 80010004 and 00010004 select
    // the same writes because the top address bits are masked; write 1 is the first at that word.
    // Frame bounds are inclusive: frame 2000 holds writes 200000 to 200099, which are 100. The
    // count is held to 1..2048.
    const Case cases[] = {
        {"\"count\":0", 1, 1},
        {"\"count\":-4", 1, 1},
        {"\"count\":5000", 2048, 1},
        {"\"count\":3,\"newest\":1", 3, 262144},
        {"\"addr_lo\":\"10008\",\"addr_hi\":\"10008\"", 0, -1},
        {"\"addr_lo\":\"1000C\",\"addr_hi\":\"10008\"", 0, -1},
        {"\"addr_lo\":\"80010004\",\"addr_hi\":\"80010008\",\"count\":2", 2, 1},
        {"\"addr_lo\":\"00010004\",\"addr_hi\":\"00010008\",\"count\":2", 2, 1},
        // pc 0 is every third write: a bound that admits everything still drops them.
        {"\"pc_hi\":\"FFFFFFFF\",\"count\":2", 2, 1},
        {"\"frame_lo\":2000,\"frame_hi\":2000,\"count\":2048", 100, 200000},
    };
    for (const Case& c : cases) {
        j = ask("\"cmd\":\"wtrace_dump\"," + std::string(c.fields));
        EXPECT_EQ(dbgsrv_num(j, "emitted"), c.emitted) << c.fields;
        EXPECT_EQ(wtrtest_len(j, "entries"), c.emitted) << c.fields;
        // "available" is what the store holds, whatever the filter lets through.
        EXPECT_EQ(dbgsrv_num(j, "available"), 262144) << c.fields;
        if (c.first_seq >= 0) {
            EXPECT_EQ(dbgsrv_num(wtrtest_at(j, "entries", 0), "seq"), c.first_seq) << c.fields;
        }
        cJSON_Delete(j);
    }
    j = ask("\"cmd\":\"wtrace_dump\",\"pc_hi\":\"FFFFFFFF\",\"count\":2048");
    // Looks at every listed entry, as the table above checks only the count and the first number.
    for (int i = 0; i < wtrtest_len(j, "entries"); ++i)
        ASSERT_NE(dbgsrv_str(wtrtest_at(j, "entries", i), "pc"), "0x00000000") << i;
    EXPECT_EQ(dbgsrv_str(j, "pc_hi"), "0xFFFFFFFF");
    EXPECT_EQ(dbgsrv_num(wtrtest_at(j, "entries", 0), "dma_ch"), -1);
    cJSON_Delete(j);
    // The bounds are compared masked, with the upper one exclusive, so writes 16, 17 and 18
    // qualify. Number 18 is divisible by 3 and has pc 0, which leaves two.
    j = ask("\"cmd\":\"wtrace_dump\",\"pc_lo\":\"80020010\",\"pc_hi\":\"00020013\"");
    EXPECT_EQ(dbgsrv_str(j, "pc_lo"), "0x80020010") << "the header shows the request's values";
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 2) << "pc 0x80020010..12 less the one with pc 0";
    cJSON_Delete(j);

    cJSON_Delete(ask("\"cmd\":\"wtrace_reset\""));
    EXPECT_EQ(num("\"cmd\":\"wtrace_stats\"", "total"), 0);
}

TEST_F(DebugTraceCommandsTest, AllWritesTransitionAndBootStores) {
    // Both stores number these records 0 to 9, so the index, the sequence number and the low digit
    // of the address agree.
    for (u32 i = 0; i < 10; ++i) {
        DebugWtraceAllEntry a{};
        a.addr = 0x100u + i;
        a.nw = i;
        debug_wtrace_all_append(a);
        DebugWtraceTransEntry t{};
        t.addr = 0x200u + i;
        t.stk40 = i;
        debug_wtrace_trans_append(t);
    }
    // Addresses from 0x104 on are writes 4 to 9; newest first, the list starts with 9.
    cJSON* j = ask("\"cmd\":\"wtrace_all_dump\",\"addr_lo\":\"104\",\"newest\":1,\"count\":2");
    ASSERT_EQ(wtrtest_len(j, "entries"), 2);
    EXPECT_EQ(dbgsrv_num(wtrtest_at(j, "entries", 0), "seq"), 9);
    cJSON_Delete(j);
    // The lower bound is inclusive and leaves 7, 8 and 9, oldest first.
    j = ask("\"cmd\":\"wtrace_trans_dump\",\"seq_lo\":\"7\"");
    ASSERT_EQ(wtrtest_len(j, "entries"), 3);
    EXPECT_EQ(dbgsrv_str(wtrtest_at(j, "entries", 0), "stk40"), "0x00000007");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"wtrace_trans_dump\",\"newest\":1,\"count\":1");
    EXPECT_EQ(dbgsrv_num(wtrtest_at(j, "entries", 0), "seq"), 9);
    cJSON_Delete(j);

    // The boot store keeps its first writes and stops; the total keeps counting.
    for (u32 i = 0; i < 262150; ++i) ASSERT_TRUE(debug_wtrace_boot_append(wtrtest_write(0x300u + 4 * (i % 2), i, 0, 0)));
    // Six writes more than the store holds. Append still returns true for those, so its result
    // doesn't tell whether a write was kept.
    j = ask("\"cmd\":\"wtrace_boot_stats\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), 262150);
    EXPECT_EQ(dbgsrv_num(j, "stored"), 262144);
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "full")));
    cJSON_Delete(j);
    std::string raw;
    j = ask("\"cmd\":\"wtrace_boot_dump\",\"count\":5000,\"newest\":1", &raw);
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 1024);
    // The newest record is the last one kept, 262143, not the last one written. The count of 5000
    // was cut to 1024.
    EXPECT_EQ(dbgsrv_num(wtrtest_at(j, "entries", 0), "seq"), 262143);
    EXPECT_EQ(raw.find("\"s0\""), std::string::npos) << "the boot dump leaves out s0..s5 and dma_ch";
    cJSON_Delete(j);
    // Room for a single address: the second one met sets "overflow" instead of getting a row, and
    // the first goes on counting.
    j = ask("\"cmd\":\"wtrace_boot_summary\",\"max_addrs\":1");
    EXPECT_EQ(dbgsrv_num(j, "distinct"), 1);
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "overflow")));
    const cJSON* row = wtrtest_at(j, "entries", 0);
    EXPECT_EQ(dbgsrv_str(row, "addr"), "0x00000300");
    // Address 0x300 gets the even indexes, which are half of the 262,144 stored.
    EXPECT_EQ(dbgsrv_num(row, "writes"), 131072);
    EXPECT_EQ(dbgsrv_num(row, "transition_count"), 131072) << "every write changed the value";
    // Only eight changes are listed in detail, while transition_count goes on past them.
    EXPECT_EQ(wtrtest_len(row, "transitions"), 8);
    // The values written to this address are 0, 2, 4 and so on, so 2 is the first that isn't zero.
    EXPECT_EQ(dbgsrv_str(row, "first_nonzero_new"), "0x00000002");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"wtrace_boot_summary\"");
    EXPECT_EQ(dbgsrv_num(j, "distinct"), 2);
    EXPECT_FALSE(cJSON_IsTrue(dbgsrv_get(j, "overflow")));
    cJSON_Delete(j);
}

TEST_F(DebugTraceCommandsTest, SummaryRowsAtTheirWidestStayWhole) {
    // 1,024 addresses, each written with the widest values and ten changes, straight into the
    // store so that the sequence numbers are at their widest too.
    auto* store = static_cast<DebugWtraceEntry*>(g_debug_rings[k_ring_wtrace_boot].data);
    ASSERT_NE(store, nullptr);
    u64 n = 0;
    for (u32 a = 0; a < 1024; ++a)
        for (u32 k = 0; k < 10; ++k, ++n) {
            DebugWtraceEntry e = wtrtest_write(0x1F000000u + 4 * a, 0xF0000000u + k, 0xFFFFFFF0u, 0xFFFFFFFFu);
            e.ra = e.func = 0xFFFFFFFFu;
            e.w = 255;
            // Twenty digits is the widest a 64-bit number prints. The largest sum ends in 551499,
            // below the limit ending in 551615, so it doesn't wrap.
            e.seq = 18446744073709551000ull + n % 500;
            store[n] = e;
        }
    // Writing to the store directly bypasses the append function's counting, so both counters are
    // set by hand to 10,240; otherwise the summary would not see these records.
    s_wtrace_boot_count = s_wtrace_boot_total = n;
    std::string raw;
    cJSON* j = ask("\"cmd\":\"wtrace_boot_summary\",\"max_addrs\":1024", &raw);
    EXPECT_EQ(dbgsrv_num(j, "distinct"), 1024);
    EXPECT_EQ(wtrtest_len(j, "entries"), 1024);
    // 1024 * 768 is 786,432 bytes. Passing it proves that the rows really exceed the budget, so
    // the checks on the last row mean something.
    EXPECT_GT(raw.size(), 1024u * 768) << "rows wider than the nominal budget";
    const cJSON* last = wtrtest_at(j, "entries", 1023);
    EXPECT_EQ(dbgsrv_num(last, "transition_count"), 10);
    EXPECT_EQ(wtrtest_len(last, "transitions"), 8);
    cJSON_Delete(j);
}

TEST_F(DebugTraceCommandsTest, RangeTablesAndWatchpoints) {
    cJSON* j = ask("\"cmd\":\"wtrace_ranges\"");
    ASSERT_EQ(dbgsrv_num(j, "count"), 22);
    // Slot 1's lower bound is kept because deleting slot 0 has to move the later ranges down by
    // one.
    const std::string slot1_lo = dbgsrv_str(wtrtest_at(j, "ranges", 1), "lo");
    cJSON_Delete(j);
    cJSON_Delete(ask("\"cmd\":\"wtrace_del\",\"slot\":0"));
    j = ask("\"cmd\":\"wtrace_ranges\"");
    EXPECT_EQ(dbgsrv_num(j, "count"), 21);
    EXPECT_EQ(dbgsrv_str(wtrtest_at(j, "ranges", 0), "lo"), slot1_lo);
    cJSON_Delete(j);
    // After the deletion slots 0 to 20 are in use, so 21 is the first invalid one. A negative slot
    // and a request without one get the same answer.
    for (const char* f : {"\"slot\":21", "\"slot\":22", "\"slot\":-1", "\"x\":0"}) {
        j = ask("\"cmd\":\"wtrace_disarm\"," + std::string(f));
        EXPECT_EQ(dbgsrv_str(j, "error"), "invalid slot") << f;
        cJSON_Delete(j);
    }
    cJSON_Delete(ask("\"cmd\":\"wtrace_disarm_all\""));
    j = ask("\"cmd\":\"wtrace_ranges\"");
    EXPECT_EQ(dbgsrv_num(j, "count"), 0);
    EXPECT_EQ(wtrtest_len(j, "ranges"), 0);
    cJSON_Delete(j);

    std::string raw;
    cJSON_Delete(ask("\"cmd\":\"rtrace_ranges\"", &raw));
    EXPECT_EQ(raw, "{\"id\":0,\"ok\":true,\"count\":2,\"ranges\":[\n{\"slot\":0,\"lo\":\"0x1F801800\",\"hi\":\"0x1F801804\"}\n,\n"
                   "{\"slot\":1,\"lo\":\"0x1F801070\",\"hi\":\"0x1F801078\"}\n]}\n");

    // The same address sits in two slots, so a removal that cleared every match would be noticed.
    s_watchpoints[2] = {0x80012345u, 7, 1};
    s_watchpoints[5] = {0x80012345u, 7, 1};
    j = ask("\"cmd\":\"unwatch\",\"addr\":\"80012345\"");
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    cJSON_Delete(j);
    EXPECT_EQ(s_watchpoints[2].active, 0);
    EXPECT_EQ(s_watchpoints[5].active, 1) << "only the lower slot";
    // Slot 5 still holds 0x80012345, which differs from this address only in the top bits. Unlike
    // the trace filters, the lookup compares whole addresses.
    j = ask("\"cmd\":\"unwatch\",\"addr\":\"00012345\"");
    EXPECT_EQ(dbgsrv_str(j, "error"), "watchpoint not found") << "no masking";
    cJSON_Delete(j);
    j = ask("\"cmd\":\"unwatch\"");
    EXPECT_EQ(dbgsrv_str(j, "error"), "missing addr");
    cJSON_Delete(j);
}

TEST_F(DebugTraceCommandsTest, RegisterAccessTraces) {
    // 262,200 accesses overrun the ring by 56, so numbers 0 to 55 are gone. Even numbers go to
    // 0x1F801070 and odd ones to 0x1F801800.
    for (u32 i = 0; i < 262200; ++i) {
        DebugMmioTraceEntry e{};
        e.addr = i % 2 ? 0x1F801800u : 0x1F801070u;
        e.val = i;
        e.frame = i / 1000;
        debug_mmio_trace_append(e);
        // The read trace gets only the first six, three for each register.
        if (i < 6) debug_mmio_rtrace_append(e);
    }
    // A count past the ring is the whole ring (a full unfiltered dump would pass the reply
    // channel's 64 MiB, so one register's half of it is asked for).
    std::string raw = dbgsrv_exchange(port, "{\"cmd\":\"mmio_dump\",\"count\":10000000,\"addr\":\"1F801070\"," + t() + "}\n");
    // The reply is searched as text, not parsed. The count stands at its end, hence the search
    // from the back, and the offset of 10 skips the characters of "emitted": with its quotes and
    // colon.
    const size_t at = raw.rfind("\"emitted\":");
    ASSERT_NE(at, std::string::npos) << raw.size();
    EXPECT_EQ(std::stoi(raw.substr(at + 10)), 131072);
    // Number 56 is even and so belongs to the register asked for; 54 is the even number just
    // before it and has been overwritten.
    EXPECT_NE(raw.find("{\"seq\":56,"), std::string::npos) << "the oldest held record";
    EXPECT_EQ(raw.find("{\"seq\":54,"), std::string::npos);
    EXPECT_NE(raw.find("\"available\":262144,"), std::string::npos);

    // 528488448 is 0x1F801800: a bare decimal and its hexadecimal text pick the same register.
    for (const char* addr : {"528488448", "\"1F801800\"", "\"0x1F801800\""}) {
        cJSON* j = ask("\"cmd\":\"rtrace_dump\",\"addr\":" + std::string(addr));
        EXPECT_EQ(dbgsrv_num(j, "emitted"), 3) << addr;
        EXPECT_EQ(dbgsrv_str(wtrtest_at(j, "entries", 0), "addr"), "0x1F801800") << addr;
        cJSON_Delete(j);
    }
    // Frame 262 starts at access 262,000 and the last access is 262,199. Newest first, with the
    // count of 0 raised to 1, that last one is what comes back.
    cJSON* j = ask("\"cmd\":\"mmio_dump\",\"frame_lo\":262,\"newest\":1,\"count\":0");
    EXPECT_EQ(dbgsrv_str(wtrtest_at(j, "entries", 0), "val"), "0x00040037");  // 262199
    cJSON_Delete(j);
    cJSON_Delete(ask("\"cmd\":\"rtrace_clear\""));
    EXPECT_EQ(num("\"cmd\":\"rtrace_stats\"", "total"), 0);
}
