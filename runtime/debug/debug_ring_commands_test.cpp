// The interrupt, BIOS-call, thread, function, register, probe and TTY ring commands over the real
// loopback path: a machine powered on without a disc, the rings filled through their writers
// (the core's recorders where there are any, else the rings' own append functions), and each
// reply parsed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "runtime/hle/bios_hle.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/bus/guest_sites.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/hle/threads.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_recorders.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/gpu/gpu.h"

namespace {

// Gives -1 for a missing key or a value that is no array, so a test can tell an absent list from
// an empty one. The BIOS-call cases rely on this to see which of two lists a reply carries.
int dbgring_len(const cJSON* j, const char* key) {
    const cJSON* v = dbgsrv_get(j, key);
    return cJSON_IsArray(v) ? cJSON_GetArraySize(v) : -1;
}
// The item still belongs to the reply, so it must not be used after cJSON_Delete(j). A missing
// list or an index past its end gives null.
const cJSON* dbgring_at(const cJSON* j, const char* key, int i) { return cJSON_GetArrayItem(dbgsrv_get(j, key), i); }

}  // namespace

// Each case gives the records written, the ring size and the number wanted, then the first
// sequence number and count expected. With 40 written into 16 slots, records 24 to 39 remain, so
// wanting 100 gives first 24 and n 16. Wanting 0 gives first 40, one past the newest, and n 0.
TEST(DebugRingWindow, LastRecordsOfARing) {
    struct Case {
        u64 total, capacity, want, first, n;
    };
    const Case cases[] = {
        {0, 16, 5, 0, 0},    {3, 16, 5, 0, 3},     {10, 16, 5, 5, 5},   {40, 16, 100, 24, 16},
        {40, 16, 0, 40, 0},  {16, 16, 16, 0, 16},  {17, 16, 16, 1, 16},
    };
    for (const Case& c : cases) {
        // 99 is a count no case expects, so a call that left n unwritten would show up.
        u64 n = 99;
        EXPECT_EQ(debug_ring_last(c.total, c.capacity, c.want, &n), c.first) << c.total << " " << c.want;
        EXPECT_EQ(n, c.n) << c.total << " " << c.want;
    }
    EXPECT_EQ(debug_ring_oldest(40, 16), 24u);
    EXPECT_EQ(debug_ring_oldest(10, 16), 0u);
    // The held range is half-open, here [24, 40): 23 has been overwritten and 40 is not written
    // yet.
    EXPECT_TRUE(debug_ring_holds(24, 40, 16));
    EXPECT_FALSE(debug_ring_holds(23, 40, 16));
    EXPECT_FALSE(debug_ring_holds(40, 40, 16));
}

// Joins a powered-on machine with a debug server session, so a test can fill the global rings
// directly and read them back as a client would. The machine comes up before the server and goes
// down after it.
struct DebugRingCommandsTest : psx_test::MachineTest, DbgsrvSession {
    CPUState cpu{};

    void SetUp() override {
        psx_test::MachineTest::SetUp();
        cpu.read_word = psx_read_word;
        // With no CPU registered, the interrupt test can first check the reply without a context
        // and then register cpu itself.
        debug_cpu_ptr = nullptr;
        // The variable is read when the server starts, so it has to be gone before start_server or
        // the function filter would not begin at its full range.
        unsetenv("PSX_FN_FILTER");
        start_server();
        reset_rings();
    }
    void TearDown() override {
        // The reset sends commands, so it has to run while the server is still up.
        reset_rings();
        stop_server();
        // A test may have pointed this at cpu, which is a member of the fixture and dies with it.
        debug_cpu_ptr = nullptr;
        fntrace_reset();
        psx_test::MachineTest::TearDown();
    }
    // The rings are globals that outlive a test, so both SetUp and TearDown empty them. Rings with
    // a clear command go through it, and the others have their counters set back by hand. Every
    // reply is owned by the caller, hence the cJSON_Delete around each request.
    void reset_rings() {
        cJSON_Delete(ask("\"cmd\":\"thread_trace_clear\""));
        cJSON_Delete(ask("\"cmd\":\"restore_trace_clear\""));
        cJSON_Delete(ask("\"cmd\":\"sreg_trace_clear\""));
        cJSON_Delete(ask("\"cmd\":\"probe_clear\""));
        cJSON_Delete(ask("\"cmd\":\"pc_probe_clear\""));
        cJSON_Delete(ask("\"cmd\":\"cyc_watch_clear\""));
        // Setting the sequence number to 0 is enough to empty a ring: old slots stay in memory,
        // but none of them counts as written.
        g_irqctx_seq = 0;
        g_thread_ctx_ring_seq = 0;
        s_bioscall_seq = 0;
        // The table of distinct calls has to be wiped together with its count, or old tallies
        // would carry over into the next test.
        std::memset(s_bioscall_unique, 0, sizeof s_bioscall_unique);
        s_bioscall_unique_count = 0;
    }
    bool ok(const cJSON* j) { return cJSON_IsTrue(dbgsrv_get(j, "ok")); }
};

TEST_F(DebugRingCommandsTest, InterruptRegistersAndMaskTrace) {
    const u32 stat0 = i_stat, mask0 = i_mask;
    i_stat = 0x5;
    i_mask = 0x4;
    cJSON* j = ask("\"cmd\":\"irq_state\"");
    EXPECT_EQ(dbgsrv_str(j, "pending"), "0x00000004");
    EXPECT_EQ(dbgsrv_str(j, "cop0_sr"), "0x00000000") << "no CPU context";
    for (const char* bit : {"IEc", "IM2", "BEV"}) EXPECT_EQ(dbgsrv_num(j, bit), 0) << bit;
    cJSON_Delete(j);
    // Sets exactly the three bits asked for: bit 0 is IEc, bit 10 is IM2 and bit 22 is BEV.
    cpu.cop0[PSX_COP0_SR] = 0x00400401u;
    debug_cpu_ptr = &cpu;
    j = ask("\"cmd\":\"irq_state\"");
    for (const char* bit : {"IEc", "IM2", "BEV"}) EXPECT_EQ(dbgsrv_num(j, bit), 1) << bit;
    cJSON_Delete(j);
    // Both registers are machine globals, so the values found at the start go back before the
    // trace part begins.
    i_stat = stat0;
    i_mask = mask0;

    for (u32 i = 0; i < 5000; ++i) memory_note_imask_write(i & 0xFF, (i + 1) & 0x7FF, 32);
    memory_note_imask_write(0x80, 0x1, 16);  // clears line 7
    std::string raw;
    // A count of 0 is raised to 1 here, and the one entry is the newest write.
    j = ask("\"cmd\":\"imask_trace\",\"count\":0", &raw);
    ASSERT_EQ(dbgring_len(j, "entries"), 1);
    EXPECT_EQ(dbgsrv_str(dbgring_at(j, "entries", 0), "new"), "0x001");
    EXPECT_EQ(dbgsrv_str(dbgring_at(j, "entries", 0), "old"), "0x080");
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 0), "w"), 16);
    EXPECT_NE(raw.find("\"entries\":[\n{"), std::string::npos) << "the head is its own line";
    // The raw text is checked as well as the parsed reply, because a client reading line by line
    // depends on where the newlines fall, including the blank line at the end.
    EXPECT_EQ(raw.substr(raw.size() - 6), "}\n]}\n\n");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"imask_trace\",\"count\":10000", &raw);
    EXPECT_EQ(dbgring_len(j, "entries"), 4096);
    EXPECT_EQ(dbgsrv_num(j, "count"), 4096);
    EXPECT_NE(raw.find("}\n,\n{"), std::string::npos) << "a \",\" line between entries";
    cJSON_Delete(j);
    // The filter works inside the window of three and does not search further back for more
    // matches. The two writes before the last one both kept bit 7 set.
    j = ask("\"cmd\":\"imask_trace\",\"count\":3,\"only_b7c\":1");
    ASSERT_EQ(dbgring_len(j, "entries"), 1) << "of the three newest, one cleared line 7";
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 0), "b7c"), 1);
    cJSON_Delete(j);
}

TEST_F(DebugRingCommandsTest, DeliveryAndContextRings) {
    for (u32 i = 0; i < 300; ++i) {
        // Written slot by slot the way a recorder would: the index is the sequence number modulo
        // the ring size, and the number goes up after the slot is filled. Ten deliveries share a
        // frame, so frame 100 holds numbers 100 to 109.
        PsxIrqCtxEntry& e = g_irqctx_ring[g_irqctx_seq % PSX_IRQCTX_RING];
        e = {};
        e.seq = g_irqctx_seq;
        e.frame = 90 + i / 10;
        e.epc = 0x80010000u + 4 * i;
        e.d44 = 0xD4400000u + i;
        e.cdrom_active = i & 1;
        e.dma_depth = 2;
        e.ra_exit = 0x80020000u + i;
        e.ra_saved = 0x80030000u + i;
        e.redirects = 3;
        e.pump_site = 5;
        e.exit_cycle = 1000000ull + i;
        ++g_irqctx_seq;
        PsxThreadCtxEntry& t = g_thread_ctx_ring[g_thread_ctx_ring_seq % PSX_THREAD_CTX_RING];
        // The third value alternates 0 and 1, which the reply shows as "save" and "restore".
        t = {static_cast<u32>(g_thread_ctx_ring_seq), i, static_cast<u8>(i & 1), 0x800E0000u, 0, 0, 0, 0, 0};
        ++g_thread_ctx_ring_seq;
    }
    // Without a count the reply looks at the newest 128 records, 172 to 299, and applies the frame
    // range to those. A frame that is still in the ring can therefore give nothing until a larger
    // count is asked for.
    cJSON* j = ask("\"cmd\":\"irqctx_ring\",\"frame_lo\":100,\"frame_hi\":100");
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 0) << "the last 128 deliveries are of frames 107 to 119";
    cJSON_Delete(j);
    j = ask("\"cmd\":\"irqctx_ring\",\"frame_lo\":100,\"frame_hi\":100,\"count\":300");
    EXPECT_EQ(dbgsrv_num(j, "total"), 300);
    ASSERT_EQ(dbgsrv_num(j, "emitted"), 10);
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 0), "seq"), 100);
    // Record 100 has 0x80010000 + 4 * 100 = 0x80010190.
    EXPECT_EQ(dbgsrv_str(dbgring_at(j, "entries", 0), "real_epc"), "0x80010190");
    {
        // The delivery record's own members, each under its name.
        const cJSON* e = dbgring_at(j, "entries", 1);
        // Entry 1 is delivery 101, which is 0x65 and odd; the values below follow from that.
        EXPECT_EQ(dbgsrv_str(e, "d44"), "0xD4400065");
        EXPECT_EQ(dbgsrv_num(e, "cdrom_active"), 1);
        EXPECT_EQ(dbgsrv_num(e, "dma_depth"), 2);
        EXPECT_EQ(dbgsrv_str(e, "ra_exit"), "0x80020065");
        EXPECT_EQ(dbgsrv_str(e, "ra_saved"), "0x80030065");
        EXPECT_EQ(dbgsrv_num(e, "redirects"), 3);
        EXPECT_EQ(dbgsrv_num(e, "pump_site"), 5);
        EXPECT_EQ(dbgsrv_num(e, "exit_cycle"), 1000101);
    }
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 9), "frame"), 100);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"irqctx_ring\",\"count\":0");
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 1) << "at least one";
    cJSON_Delete(j);

    std::string raw;
    // Unlike irqctx_ring, this command takes a count of 0 literally and returns no entries, while
    // still telling how many are held.
    j = ask("\"cmd\":\"thread_ctx_ring\",\"count\":0", &raw);
    EXPECT_EQ(dbgring_len(j, "entries"), 0);
    EXPECT_EQ(dbgsrv_num(j, "available"), 256);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"thread_ctx_ring\",\"count\":1000");
    ASSERT_EQ(dbgring_len(j, "entries"), 256);
    // 300 records went into 256 slots, so the oldest left is 300 - 256 = 44. It is even and so a
    // "save".
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 0), "seq"), 44);
    EXPECT_EQ(dbgsrv_str(dbgring_at(j, "entries", 0), "op"), "save");
    EXPECT_EQ(dbgsrv_str(dbgring_at(j, "entries", 1), "op"), "restore");
    cJSON_Delete(j);

    j = ask("\"cmd\":\"evcb_walk_stats\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), 0);
    EXPECT_EQ(dbgsrv_num(j, "ring_cap"), 4096);
    EXPECT_EQ(dbgsrv_num(j, "max_entries"), 32);
    cJSON_Delete(j);
    // This reply is a single line with one newline and no blank line after it, unlike the
    // thread_ctx_ring reply above.
    j = ask("\"cmd\":\"chain_trace\",\"count\":5", &raw);
    EXPECT_EQ(raw, "{\"id\":0,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}\n");
    cJSON_Delete(j);
}

TEST_F(DebugRingCommandsTest, BiosCallRingAndCounts) {
    std::string raw;
    cJSON* j = ask("\"cmd\":\"bioscall_dump\"", &raw);
    EXPECT_EQ(raw, "{\"id\":0,\"ok\":true,\"total\":0,\"unique\":0,\"counts\":[]}\n\n");
    cJSON_Delete(j);
    // Giving a tail changes the kind of reply: "entries" with single records in place of "counts"
    // with one item per distinct call.
    j = ask("\"cmd\":\"bioscall_dump\",\"tail\":5", &raw);
    EXPECT_EQ(raw, "{\"id\":0,\"ok\":true,\"total\":0,\"tail\":0,\"entries\":[]}\n\n");
    cJSON_Delete(j);

    // Five records in three groups. The three A0 calls differ in their first argument but share
    // table and index, so they are counted as one group.
    for (int i = 0; i < 3; ++i) psx_bioscall_record(0xA0, 0x3F, 0xBFC01000u, i, 0, 0, 0, 0x80012000u);
    psx_bioscall_record(0xB0, 0x3F, 0xBFC02000u, 0, 0, 0, 0, 0);
    psx_bioscall_record(0, 0x3F, 0xBFC03000u, 0, 0, 0, 0, 0);
    struct Case {
        const char* fields;
        int listed;
    };
    // Without a tail the number listed is of groups: index 63 is 0x3F and matches all three. With
    // a tail it is of records, and the window is taken before the table filter. The last four
    // records are two of A0, one of B0 and one of table 0, so asking for A0 gives 2 although three
    // were made.
    const Case cases[] = {
        {"", 3}, {",\"index\":63", 3}, {",\"index\":1", 0}, {",\"table\":\"0xB0\"", 1}, {",\"table\":\"pad\"", 1},
        {",\"tail\":4", 4}, {",\"tail\":4,\"table\":\"0xA0\"", 2},
    };
    for (const Case& c : cases) {
        j = ask("\"cmd\":\"bioscall_dump\"" + std::string(c.fields));
        // The total is of all records made, whatever the filter leaves.
        EXPECT_EQ(dbgsrv_num(j, "total"), 5) << c.fields;
        // Just one of the two lists should be present; -1 for "counts" means the reply was a tail.
        const int listed = dbgring_len(j, "counts") >= 0 ? dbgring_len(j, "counts") : dbgring_len(j, "entries");
        EXPECT_EQ(listed, c.listed) << c.fields;
        cJSON_Delete(j);
    }
    j = ask("\"cmd\":\"bioscall_dump\",\"tail\":1");
    EXPECT_EQ(dbgsrv_num(j, "tail"), 1);
    EXPECT_EQ(dbgsrv_str(dbgring_at(j, "entries", 0), "table"), "0x00000000");
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 0), "seq"), 4);
    cJSON_Delete(j);
}

TEST_F(DebugRingCommandsTest, HleHistoryThroughTheBackEnd) {
    std::string raw;
    cJSON* j = ask("\"cmd\":\"hle_dump\"", &raw);
    EXPECT_TRUE(cJSON_IsString(dbgsrv_get(j, "backend")));
    EXPECT_NE(dbgsrv_get(j, "boot_skip"), nullptr);
    EXPECT_NE(dbgsrv_get(j, "boot_turbo_active"), nullptr);
    EXPECT_EQ(dbgsrv_get(j, "entries"), nullptr) << "the summary never lists records";
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
    cJSON_Delete(j);

    // Calls to A0 with changing function numbers: the back end records each (guest route).
    for (u32 i = 0; i < 20000; ++i) {
        // Register 9 holds the function number in a BIOS call and register 4 the first argument.
        // Both change from call to call, so no two neighbours are equal and none are folded into a
        // repeat.
        cpu.gpr[9] = i & 0xFF;
        cpu.gpr[4] = i;
        bios_hle_dispatch(&cpu, 0xA0);
    }
    // The history is not emptied by the fixture, so what follows is measured from the number read
    // here and not from 20000.
    const u64 total = psx_hle_ring_seq();
    ASSERT_GE(total, 20000u);
    // "since" wins over "tail": the reply goes back past the ten newest to the oldest of the 16384
    // records held.
    j = ask("\"cmd\":\"hle_dump\",\"tail\":10,\"since\":0");
    EXPECT_EQ(dbgsrv_num(j, "start"), static_cast<double>(total - 16384));
    EXPECT_EQ(dbgring_len(j, "entries"), 16384);
    EXPECT_EQ(dbgsrv_num(j, "truncated"), 0);
    cJSON_Delete(j);
    // Asking from the next number to be written is valid and gives an empty list, as a client that
    // has caught up would see.
    j = ask("\"cmd\":\"hle_dump\",\"tail\":10,\"since\":" + std::to_string(total));
    EXPECT_EQ(dbgsrv_num(j, "start"), static_cast<double>(total));
    EXPECT_EQ(dbgring_len(j, "entries"), 0);
    cJSON_Delete(j);
    // The last 100 calls are i = 19900 to 19999, whose low bytes run from 188 to 255 and then 0 to
    // 31. Function 7 comes up once, at i = 19975.
    j = ask("\"cmd\":\"hle_dump\",\"tail\":100,\"fn\":7");
    EXPECT_EQ(dbgring_len(j, "entries"), 1) << "of the 100 newest, one called function 7";
    EXPECT_EQ(dbgsrv_str(dbgring_at(j, "entries", 0), "fn"), "0x07");
    EXPECT_EQ(dbgsrv_str(dbgring_at(j, "entries", 0), "vec"), "0xA0");
    cJSON_Delete(j);

    cpu.gpr[9] = 0x3F;
    cpu.gpr[4] = 0x1234;
    // Equal calls in a row share one record with a repeat count, so 100 calls move the sequence by
    // one. The call before them was function 0x1F, so the first of these opens a new record.
    for (int i = 0; i < 100; ++i) bios_hle_dispatch(&cpu, 0xA0);
    EXPECT_EQ(psx_hle_ring_seq(), total + 1);
    j = ask("\"cmd\":\"hle_dump\",\"tail\":1");
    ASSERT_EQ(dbgring_len(j, "entries"), 1);
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 0), "repeat"), 100);
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 0), "seq"), static_cast<double>(total));
    cJSON_Delete(j);
}

TEST_F(DebugRingCommandsTest, ThreadAndRestoreTraces) {
    std::string raw;
    cJSON* j = ask("\"cmd\":\"thread_trace\"", &raw);
    EXPECT_EQ(raw, "{\"id\":0,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0,\"oldest_seq\":0}\n");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"restore_trace\"", &raw);
    EXPECT_EQ(raw, "{\"id\":0,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}\n");
    cJSON_Delete(j);

    // The fields are chosen so that matches can be worked out from the number: kind 8 is even, the
    // TCB repeats every 3, and the frame equals the sequence number. In the restore trace byte_seq
    // repeats every 40.
    for (u32 i = 0; i < 3000; ++i) {
        DebugThreadSwitchRecord r{};
        r.kind = i % 2 ? 9 : 8;
        r.current_tcb = 0x800E0000u + (i % 3) * 0xC0;
        r.frame = i;
        debug_thread_trace_append(r);
        DebugRestoreRecord s{};
        s.kind = 1 + i % 5;
        s.byte_seq = i % 40;
        debug_restore_trace_append(s);
    }
    // A first_seq of -1 means that no first entry is expected, and the check on it is skipped.
    struct Case {
        const char* fields;
        int emitted;
        int first_seq;
    };
    // At most 2048 entries go out, so a request for 5000 starts at 952. Matches come oldest first
    // unless "newest" is set, which starts from 2998. frame_hi is inclusive: 100 to 101 gives two.
    // The TCB 0x800E00C0 has i % 3 == 1, so from 2990 on it matches 2992, 2995 and 2998. Numbers
    // may be sent plain or as strings.
    const Case cases[] = {
        {",\"count\":0", 0, -1},
        {",\"count\":5000", 2048, 3000 - 2048},
        {",\"count\":10,\"kind\":8", 10, 0},        // the whole held ring is searched
        {",\"count\":10,\"kind\":\"8\",\"newest\":1", 10, 2998},
        {",\"count\":4,\"frame_lo\":100,\"frame_hi\":\"101\"", 2, 100},
        {",\"count\":4,\"tcb\":\"0x800E00C0\",\"seq_lo\":\"2990\"", 3, 2992},
    };
    for (const Case& c : cases) {
        j = ask("\"cmd\":\"thread_trace\"" + std::string(c.fields));
        EXPECT_EQ(dbgsrv_num(j, "emitted"), c.emitted) << c.fields;
        EXPECT_EQ(dbgring_len(j, "entries"), c.emitted) << c.fields;
        EXPECT_EQ(dbgsrv_num(j, "available"), 3000);
        if (c.first_seq >= 0) {
            EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 0), "seq"), c.first_seq) << c.fields;
        }
        cJSON_Delete(j);
    }
    j = ask("\"cmd\":\"restore_trace\",\"count\":3");
    ASSERT_EQ(dbgring_len(j, "entries"), 3);
    EXPECT_EQ(dbgsrv_str(dbgring_at(j, "entries", 0), "name"), "restore_resume");  // record 2997: kind 3
    cJSON_Delete(j);
    // The command returns neighbours as well as exact matches. Twenty of the 40 values match in
    // each of the 75 rounds, which makes 1500.
    j = ask("\"cmd\":\"restore_trace_window\",\"byte_seq\":3");
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 20 * 3000 / 40) << "byte_seq 0 to 19 of every round";
    EXPECT_EQ(dbgsrv_num(j, "byte_seq"), 3);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"restore_trace_window\"", &raw);
    EXPECT_EQ(raw, "{\"id\":0,\"ok\":false,\"error\":\"missing byte_seq\"}\n");
    cJSON_Delete(j);

    // Clearing starts the numbering again, so the next record is number 0 and not 3000.
    cJSON_Delete(ask("\"cmd\":\"thread_trace_clear\""));
    debug_thread_trace_append(DebugThreadSwitchRecord{});
    j = ask("\"cmd\":\"thread_trace\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), 1);
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 0), "seq"), 0);
    cJSON_Delete(j);
}

TEST_F(DebugRingCommandsTest, FunctionRingsAndFilter) {
    std::string raw;
    // reset_rings sends no fn_clear, so this test depends on the function rings being empty and
    // the filter being at its defaults when the server has just started.
    cJSON* j = ask("\"cmd\":\"fn_stats\"", &raw);
    EXPECT_EQ(dbgsrv_num(j, "entry_total"), 0);
    EXPECT_EQ(dbgsrv_num(j, "entry_capacity"), 262144);
    EXPECT_EQ(dbgsrv_num(j, "exit_capacity"), 262144);
    EXPECT_EQ(dbgsrv_str(j, "filter_lo"), "0x00000000");
    EXPECT_EQ(dbgsrv_str(j, "filter_hi"), "0xFFFFFFFF");
    EXPECT_EQ(dbgsrv_num(j, "active"), 0);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
    cJSON_Delete(j);
    cJSON_Delete(ask("\"cmd\":\"fn_filter\",\"lo\":\"0x80010000\",\"hi\":\"0x80020000\""));
    // Only the upper bound is sent; the lower one must stay as the command before set it.
    j = ask("\"cmd\":\"fn_filter\",\"hi\":\"0x80030000\"");
    EXPECT_EQ(dbgsrv_str(j, "lo"), "0x80010000");
    EXPECT_EQ(dbgsrv_str(j, "hi"), "0x80030000");
    EXPECT_EQ(dbgsrv_num(j, "active"), 1);
    cJSON_Delete(j);
    // Disabling clears the active flag but keeps the bounds.
    cJSON_Delete(ask("\"cmd\":\"fn_disable\""));
    j = ask("\"cmd\":\"fn_stats\"");
    EXPECT_EQ(dbgsrv_num(j, "active"), 0);
    EXPECT_EQ(dbgsrv_str(j, "filter_hi"), "0x80030000");
    cJSON_Delete(j);

    j = ask("\"cmd\":\"fn_entry_tail\",\"count\":1000");
    EXPECT_EQ(dbgsrv_num(j, "total"), 0);
    EXPECT_EQ(dbgring_len(j, "entries"), 0);
    cJSON_Delete(j);
    // Past the ring's wrap every record still shows its own number.
    const u64 n = 262144 + 70000;
    for (u64 i = 0; i < n; ++i) {
        DebugFnEntryRecord e{};
        e.func = 0x80010000u + static_cast<u32>(i % 64) * 4;
        // The append looks at nothing but whether the ring has memory, so records go in although
        // the filter was just disabled. It also replaces the seq of the record, which is why e
        // leaves it unset.
        ASSERT_TRUE(debug_fn_entry_append(e));
        // Every second entry gets an exit that carries the entry's number, so exit k belongs to
        // entry 2k. That makes 166072 exits, too few to wrap their ring.
        if (i % 2 == 0) debug_fn_exit_append(DebugFnExitRecord{0, i, e.func, 0, 0, 0, 0});
    }
    j = ask("\"cmd\":\"fn_entry_tail\",\"count\":1000");
    // A reply to the tail command stops at 256 entries, however many are asked for.
    ASSERT_EQ(dbgsrv_num(j, "emitted"), 256);
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 0), "seq"), static_cast<double>(n - 256));
    cJSON_Delete(j);
    // The first 70000 records are overwritten, so seq_lo 0 is raised to 70000. addr_hi is
    // exclusive, which leaves just address index 2 of the 64. Record 70000 has index 70000 % 64 =
    // 48, so the first match is 18 further on, at 70018, and the next one 64 after that.
    j = ask("\"cmd\":\"fn_entry_dump\",\"seq_lo\":\"0\",\"count\":4,\"addr_lo\":\"0x80010008\",\"addr_hi\":\"0x8001000C\"");
    EXPECT_EQ(dbgsrv_num(j, "oldest"), 70000);
    EXPECT_EQ(dbgsrv_num(j, "seq_lo"), 70000);
    ASSERT_EQ(dbgring_len(j, "entries"), 4);
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 0), "seq"), 70018);
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 1), "seq"), 70082);
    cJSON_Delete(j);
    // seq_hi is exclusive too: exits 0, 1 and 2, the last of which belongs to entry 4.
    j = ask("\"cmd\":\"fn_exit_dump\",\"seq_hi\":\"3\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), static_cast<double>(n / 2));
    ASSERT_EQ(dbgring_len(j, "entries"), 3);
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 2), "entry_seq"), 4);
    cJSON_Delete(j);
    cJSON_Delete(ask("\"cmd\":\"fn_clear\""));
    j = ask("\"cmd\":\"fn_stats\"");
    EXPECT_EQ(dbgsrv_num(j, "entry_total"), 0);
    EXPECT_EQ(dbgsrv_str(j, "filter_lo"), "0x80010000") << "the filter is kept";
    cJSON_Delete(j);

    // A ring that failed to allocate.
    void* held = g_debug_rings[k_ring_fn_exit].data;
    // The pointer is taken away for one command and put back below. Until then nothing may append
    // to this ring or free it, or the block behind it would be lost.
    g_debug_rings[k_ring_fn_exit].data = nullptr;
    j = ask("\"cmd\":\"fn_exit_dump\"");
    EXPECT_EQ(dbgsrv_str(j, "error"), "not initialized");
    cJSON_Delete(j);
    g_debug_rings[k_ring_fn_exit].data = held;
}

TEST_F(DebugRingCommandsTest, FunctionFilterFromTheEnvironment) {
    // The filter text is read at server start, so the fixture's server has to be stopped and
    // started again with the variable set. Spaces around the dash are accepted, and a filter given
    // this way is active at once. The variable is removed right after, so that no later start sees
    // it.
    stop_server();
    setenv("PSX_FN_FILTER", "0x80010000 - 0x80020000", 1);
    start_server();
    unsetenv("PSX_FN_FILTER");
    cJSON* j = ask("\"cmd\":\"fn_stats\"");
    EXPECT_EQ(dbgsrv_str(j, "filter_lo"), "0x80010000");
    EXPECT_EQ(dbgsrv_str(j, "filter_hi"), "0x80020000");
    EXPECT_EQ(dbgsrv_num(j, "active"), 1);
    cJSON_Delete(j);
}

TEST_F(DebugRingCommandsTest, CallFocusRing) {
    cJSON* j = ask("\"cmd\":\"call_focus_stats\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), 0);
    EXPECT_EQ(dbgsrv_num(j, "capacity"), 1048576);
    EXPECT_EQ(dbgsrv_num(j, "oldest_seq"), 0);
    // An empty ring gives 0 for the newest number, just as a ring with one record would; the total
    // tells them apart.
    EXPECT_EQ(dbgsrv_num(j, "newest_seq"), 0);
    cJSON_Delete(j);
    for (u32 i = 0; i < 10; ++i) {
        DebugCallFocusRecord r{};
        // The last record has the highest possible address, so the query for it below would find
        // it if the wrapped range were not treated as empty.
        r.w[0] = i == 9 ? 0xFFFFFFFFu : 0x80010000u;
        r.w[3] = i;       // frame
        r.w[49] = 0xEA;   // objea
        ASSERT_TRUE(debug_call_focus_append(r));
    }
    j = ask("\"cmd\":\"call_focus_dump\",\"func\":\"0xFFFFFFFF\"");
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 0) << "[func, func + 1) wraps to nothing";
    cJSON_Delete(j);
    // Here frame_hi is exclusive, unlike in thread_trace: frames 2, 3 and 4 match, and the newest
    // of them comes first.
    j = ask("\"cmd\":\"call_focus_dump\",\"func\":\"0x80010000\",\"frame_lo\":2,\"frame_hi\":\"5\",\"newest\":1");
    ASSERT_EQ(dbgsrv_num(j, "emitted"), 3);
    const cJSON* e = dbgring_at(j, "entries", 0);
    EXPECT_EQ(dbgsrv_num(e, "seq"), 4);
    EXPECT_EQ(dbgsrv_num(e, "frame"), 4);
    EXPECT_EQ(dbgsrv_num(e, "objea"), 0xEA);
    EXPECT_EQ(dbgsrv_str(e, "func"), "0x80010000");
    // Fixes the number of members, so a field dropped from an entry or added to it is noticed.
    EXPECT_EQ(cJSON_GetArraySize(e), 51);
    cJSON_Delete(j);
    void* held = g_debug_rings[k_ring_call_focus].data;
    g_debug_rings[k_ring_call_focus].data = nullptr;
    j = ask("\"cmd\":\"call_focus_dump\"");
    EXPECT_EQ(dbgsrv_str(j, "error"), "call_focus not initialized");
    cJSON_Delete(j);
    g_debug_rings[k_ring_call_focus].data = held;
    cJSON_Delete(ask("\"cmd\":\"call_focus_reset\""));
    j = ask("\"cmd\":\"call_focus_stats\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), 0);
    cJSON_Delete(j);
}

TEST_F(DebugRingCommandsTest, SavedRegisterTrace) {
    cJSON* j = ask("\"cmd\":\"sreg_trace_stats\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), 0);
    EXPECT_EQ(dbgsrv_num(j, "capacity"), 262144);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"sreg_trace_dump\"");
    EXPECT_EQ(dbgsrv_num(j, "oldest_seq"), 0);
    EXPECT_EQ(dbgring_len(j, "entries"), 0);
    cJSON_Delete(j);
    // 100 records share a frame, four functions take turns, and s0 holds the record's number so
    // that the first entry returned can be recognised.
    for (u32 i = 0; i < 5000; ++i) {
        DebugSregRecord r{};
        r.frame = i / 100;
        r.func = 0x80010000u + (i % 4) * 0x100;
        r.s0 = i;
        debug_sreg_trace_append(r);
    }
    struct Case {
        const char* fields;
        int emitted;
        int first_s0;
    };
    // A count of 0 means 1 here, and the cap is 4096, so the full request starts at 904. Frame
    // bounds are inclusive: frame 5 is records 500 to 599. Function bounds are half-open, so equal
    // ones match nothing, and 0x80010100 to 0x80010200 leaves i % 4 == 1, whose newest is 4997. A
    // seq_lo past the end gives an empty list.
    const Case cases[] = {
        {",\"count\":0", 1, 4999},
        {",\"count\":10000", 4096, 5000 - 4096},
        {",\"count\":10000,\"frame_lo\":5,\"frame_hi\":\"5\"", 100, 500},
        {",\"func_lo\":\"0x80010000\",\"func_hi\":\"0x80010000\"", 0, -1},
        {",\"func_lo\":\"0x80010100\",\"func_hi\":\"0x80010200\",\"count\":2,\"newest\":1", 2, 4997},
        {",\"seq_lo\":\"9000\"", 0, -1},
    };
    for (const Case& c : cases) {
        j = ask("\"cmd\":\"sreg_trace_dump\"" + std::string(c.fields));
        EXPECT_EQ(dbgsrv_num(j, "emitted"), c.emitted) << c.fields;
        if (c.first_s0 >= 0) {
            // The reply carries s0 as hex text, so the expected number is put in the same form:
            // 4999 becomes 0x00001387.
            EXPECT_EQ(dbgsrv_str(dbgring_at(j, "entries", 0), "s0"), [&] {
                char t[16];
                std::snprintf(t, sizeof t, "0x%08X", c.first_s0);
                return std::string(t);
            }()) << c.fields;
        }
        cJSON_Delete(j);
    }
}

TEST_F(DebugRingCommandsTest, ProbeTraceAndPcProbe) {
    std::string raw;
    cJSON* j = ask("\"cmd\":\"probe_trace\"", &raw);
    // The closing bracket is on a line of its own even when there are no entries.
    EXPECT_EQ(raw, "{\"id\":0,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[\n]}\n\n");
    cJSON_Delete(j);
    for (u32 i = 0; i < 3; ++i) {
        DebugProbeRecord r{};
        r.pc = 0x80010000u + i;
        r.byte_seq = i;
        debug_probe_trace_append(r);
    }
    j = ask("\"cmd\":\"probe_trace\",\"count\":0");
    EXPECT_EQ(dbgsrv_num(j, "total"), 3);
    EXPECT_EQ(dbgring_len(j, "entries"), 0);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"probe_trace\",\"count\":2", &raw);
    ASSERT_EQ(dbgring_len(j, "entries"), 2);
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 1), "byte_seq"), 2);
    EXPECT_NE(raw.find("\n,{\"seq\":2"), std::string::npos) << "later lines begin with \",\"";
    cJSON_Delete(j);

    // The list may have spaces after its commas. Addresses are kept without their segment bits, so
    // 0x80020000 is listed as 0x00020000.
    debug_pc_probe_arm("0x80010000, 0x80020000", 40);
    j = ask("\"cmd\":\"pc_probe_dump\"", &raw);
    EXPECT_EQ(dbgsrv_num(j, "armed"), 1);
    EXPECT_EQ(dbgsrv_num(j, "n_pcs"), 2);
    EXPECT_EQ(dbgsrv_num(j, "sample_max"), 40);
    ASSERT_EQ(dbgring_len(j, "slots"), 2);
    EXPECT_EQ(dbgsrv_str(dbgring_at(j, "slots", 1), "pc"), "0x00020000");
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "slots", 1), "count"), 0);
    EXPECT_EQ(dbgring_len(j, "samples"), 0);
    EXPECT_NE(raw.find("\n],\"samples\":[\n]}\n"), std::string::npos) << raw;
    cJSON_Delete(j);
    // Clearing removes the addresses and disarms the probe but leaves the sample limit of 40.
    cJSON_Delete(ask("\"cmd\":\"pc_probe_clear\""));
    j = ask("\"cmd\":\"pc_probe_dump\"");
    EXPECT_EQ(dbgsrv_num(j, "armed"), 0);
    EXPECT_EQ(dbgsrv_num(j, "n_pcs"), 0);
    EXPECT_EQ(dbgsrv_num(j, "sample_max"), 40);
    cJSON_Delete(j);
}

TEST_F(DebugRingCommandsTest, CycleWatchOverDispatches) {
    // An end of 0 asks for single hits at the anchor, not spans, which the reply shows as region
    // 0.
    debug_cyc_watch_arm(0x80010000u, 0, 16);
    std::string raw;
    cJSON* j = ask("\"cmd\":\"cyc_watch_dump\"", &raw);
    EXPECT_EQ(dbgsrv_num(j, "region"), 0);
    EXPECT_EQ(dbgsrv_num(j, "armed"), 1);
    EXPECT_EQ(dbgsrv_num(j, "hits"), 0);
    EXPECT_EQ(raw.substr(raw.size() - 5), "[\n]}\n");
    cJSON_Delete(j);
    // The real dispatch hook: hits at the anchor with their guest cycles.
    cpu.gpr[29] = 0x801FFF00u;
    // fntrace_record is given no cycle, so the global counter is set by hand before the calls. It
    // also decides what is a repeat: the same address at the same cycle counts once.
    psx_cycle_count = 1000;
    fntrace_record(&cpu, 0x80010000u);
    fntrace_record(&cpu, 0x80010000u);  // the same dispatch seen again
    psx_cycle_count = 1500;
    // 0xA0010000 and 0x80010000 both mask to 0x00010000. The cycle has moved on to 1500, so this
    // is a new hit.
    fntrace_record(&cpu, 0xA0010000u);  // another segment, same physical address
    fntrace_record(&cpu, 0x80020000u);
    j = ask("\"cmd\":\"cyc_watch_dump\"");
    ASSERT_EQ(dbgsrv_num(j, "hits"), 2);
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 0), "cycles"), 1000);
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 1), "cycles"), 1500);
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 1), "hit_index"), 1);
    cJSON_Delete(j);

    // A region watch over a scripted sequence: spans from the anchor to the end, disarmed after
    // its hits; the hook leaves with it.
    debug_cyc_watch_arm(0x80010000u, 0x80010100u, 2);
    // The end at 10 comes before any anchor and is ignored. The anchor at 100 and the end at 250
    // give 150, with the dispatch at 150 passing through; 400 to 1400 gives 1000. That second hit
    // reaches the limit of 2 and disarms the watch, so the pair at 1500 and 1600 leaves nothing.
    const struct {
        u32 pc;
        u64 cycle;
    } seq[] = {{0x80010100u, 10}, {0x80010000u, 100}, {0x80030000u, 150}, {0x80010100u, 250},
               {0x80010000u, 400}, {0x80010100u, 1400}, {0x80010000u, 1500}, {0x80010100u, 1600}};
    for (const auto& d : seq) debug_cyc_watch_note(d.pc, d.cycle);
    j = ask("\"cmd\":\"cyc_watch_dump\"");
    EXPECT_EQ(dbgsrv_num(j, "region"), 1);
    EXPECT_EQ(dbgsrv_num(j, "armed"), 0);
    ASSERT_EQ(dbgsrv_num(j, "hits"), 2);
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 0), "cycles"), 150);
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "entries", 1), "cycles"), 1000);
    EXPECT_EQ(dbgsrv_str(dbgring_at(j, "entries", 1), "pc"), "0x00010100") << "the physical PC";
    cJSON_Delete(j);
    EXPECT_EQ(g_psx_debug_hooks.dispatch_watch, nullptr);
    cJSON_Delete(ask("\"cmd\":\"cyc_watch_clear\""));
    j = ask("\"cmd\":\"cyc_watch_dump\"");
    EXPECT_EQ(dbgsrv_num(j, "max_hits"), 2) << "max_hits is kept";
    EXPECT_EQ(dbgsrv_str(j, "anchor"), "0x00000000");
    cJSON_Delete(j);
}

TEST_F(DebugRingCommandsTest, GuestTtyAndVramTransfers) {
    psx_guest_tty_reset();
    for (const char c : std::string("hello\n")) psx_console_putc_entered(static_cast<u8>(c));
    std::string raw;
    cJSON* j = ask("\"cmd\":\"guest_tty_dump\"", &raw);
    EXPECT_EQ(dbgsrv_str(j, "hex"), "68656c6c6f0a");
    EXPECT_EQ(dbgsrv_num(j, "tail"), 6);
    EXPECT_EQ(dbgsrv_num(j, "total"), 6);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
    cJSON_Delete(j);
    // A tail of 0 returns no text but still the full total.
    j = ask("\"cmd\":\"guest_tty_dump\",\"tail\":0");
    EXPECT_EQ(dbgsrv_str(j, "hex"), "");
    EXPECT_EQ(dbgsrv_num(j, "total"), 6);
    cJSON_Delete(j);
    for (int i = 0; i < 70000; ++i) psx_guest_tty_putchar('\r');  // kept in the ring, never a log line
    // 6 + 70000 characters were written and the ring keeps 65536. The text is hex with two digits
    // a byte, hence 131072.
    j = ask("\"cmd\":\"guest_tty_dump\",\"tail\":100000");
    EXPECT_EQ(dbgsrv_num(j, "tail"), 65536);
    EXPECT_EQ(dbgsrv_str(j, "hex").size(), 131072u);
    cJSON_Delete(j);

    // The upload count is not reset by the fixture, so earlier uploads may already take up places
    // in the history.
    const u32 before = gpu_get_a0_count();
    for (u32 i = 0; i < 200; ++i) {
        gpu_write_gp0(0xA0000000u);
        gpu_write_gp0(i);               // y 0, x i
        gpu_write_gp0(0x00010002u);     // 2 x 1: one data word
        gpu_write_gp0(0xCAFE0000u | i);
    }
    j = ask("\"cmd\":\"a0_history\"");
    EXPECT_EQ(dbgsrv_num(j, "count"), 128);
    ASSERT_EQ(dbgring_len(j, "uploads"), 128);
    // The history keeps the first 128 uploads and not the newest, so the first one made here sits
    // at index "before". If the list was already full, none of these would be in it.
    if (before < 128) {
        const cJSON* u = dbgring_at(j, "uploads", static_cast<int>(before));
        EXPECT_EQ(dbgsrv_num(u, "x"), 0);
        EXPECT_EQ(dbgsrv_num(u, "w"), 2);
        EXPECT_EQ(dbgsrv_num(u, "words"), 1);
        EXPECT_EQ(dbgsrv_str(u, "fw0"), "0xCAFE0000");
        EXPECT_EQ(dbgring_len(u, "stk"), 10);
    }
    cJSON_Delete(j);
    // The total keeps growing across tests, so the check is on the difference.
    const u64 reads0 = gpu_get_c0_total();
    for (u32 i = 0; i < 300; ++i) {
        gpu_write_gp0(0xC0000000u);
        gpu_write_gp0(i & 0x3FF);
        gpu_write_gp0(0x00010002u);
        // Two pixels of 16 bits make one word, so a single read finishes the transfer before the
        // next command is written.
        gpu_read_gpuread();
    }
    j = ask("\"cmd\":\"c0_history\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), static_cast<double>(reads0 + 300));
    EXPECT_EQ(dbgsrv_num(j, "count"), 256);
    ASSERT_EQ(dbgring_len(j, "reads"), 256);
    // Reads are kept the other way from uploads: the newest 256 stay, so of 300 the first 44 are
    // gone and x runs from 44 to 299.
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "reads", 0), "x"), 44) << "the oldest held first";
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "reads", 255), "x"), 299);
    EXPECT_EQ(dbgsrv_num(dbgring_at(j, "reads", 255), "reads"), 1);
    cJSON_Delete(j);
}
