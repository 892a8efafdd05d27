// The dispatch-trace and dirty-RAM interpreter commands over the real loopback path: a powered
// machine, the core's recorders fed by small dispatch loops, and each reply parsed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/interp_diag.h"
#include "runtime/cpu/segment_miss.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/debug/debug_interp_watch.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/debug_recorders.h"
#include "runtime/debug/test/debug_server_test_util.h"

namespace {

int dbgtrace_len(const cJSON* j, const char* key) {
    const cJSON* v = dbgsrv_get(j, key);
    return cJSON_IsArray(v) ? cJSON_GetArraySize(v) : -1;
}
const cJSON* dbgtrace_at(const cJSON* j, const char* key, int i) { return cJSON_GetArrayItem(dbgsrv_get(j, key), i); }

u32 dbgtrace_read_word(u32) { return 0; }

}  // namespace

struct DebugInterpCommandsTest : psx_test::MachineTest, DbgsrvSession {
    CPUState cpu{};
    std::filesystem::path out_dir;

    void SetUp() override {
        psx_test::MachineTest::SetUp();
        cpu.read_word = dbgtrace_read_word;
        cpu.gpr[29] = 0x801FFF00u;
        fntrace_reset();
        reset_interp_state();
        out_dir = halcyne_test::fresh_dir("dbginterp");
        debug_output_set_folder(out_dir.c_str());
        start_server();
    }
    void TearDown() override {
        stop_server();
        debug_output_set_folder(nullptr);
        fntrace_reset();
        reset_interp_state();
        psx_test::MachineTest::TearDown();
    }
    static void reset_interp_state() {
        s_unknown_seq = 0;
        std::memset(s_unknown_unique, 0, sizeof s_unknown_unique);
        s_unknown_unique_count = 0;
        psx_segment_miss_reset();
        std::memset(g_dirty_ram_pc_table, 0, sizeof g_dirty_ram_pc_table);
        g_dirty_ram_insn_log = {};
        g_dirty_ram_insn_log_seq = 0;
        g_dirty_ram_block_log = {};
        g_dirty_ram_block_log_seq = 0;
        g_insn_freeze_addr = g_insn_freeze_nth = g_insn_freeze_count = 0;
        g_insn_gate_lo = g_insn_gate_hi = 0;
        g_callret_lo = g_callret_hi = 0;
        g_callret_seq = 0;
        s_dirty_break_active = 0;
        s_dirty_break_lo = s_dirty_break_hi = 0;
        s_dirty_break_hits = 0;  // arming keeps the count: a break fired by an earlier test stays in it
        dirty_ram_xprobe_reset_for_tests();
    }
    // The reply of `fields`, which must parse; free with cJSON_Delete.
    bool ok(const cJSON* j) { return cJSON_IsTrue(dbgsrv_get(j, "ok")); }
    void dispatch(u32 pc, u32 a0) {
        cpu.gpr[4] = a0;
        fntrace_record(&cpu, pc);
    }
};

TEST_F(DebugInterpCommandsTest, DispatchTraceWindows) {
    cJSON* j = ask("\"cmd\":\"fntrace_dump\"");
    EXPECT_TRUE(ok(j));
    EXPECT_EQ(dbgsrv_num(j, "total"), 0);
    EXPECT_EQ(dbgsrv_num(j, "available"), 0);
    EXPECT_EQ(dbgtrace_len(j, "entries"), 0);
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 0);
    cJSON_Delete(j);

    fntrace_arm(0x80010000u);
    dispatch(0x80010000u, 0xDEAD);
    dispatch(0x80030000u, 0xBEEF);  // not armed
    EXPECT_EQ(g_fntrace_seq, 1u);
    cJSON_Delete(ask("\"cmd\":\"fntrace_clear\""));
    for (u32 i = 0; i < 100; ++i) dispatch(0x80010000u, i);

    struct Case {
        const char* fields;
        int emitted;
        int first_seq;
        int seq_lo, seq_hi;
    };
    const Case cases[] = {
        {"", 100, 99, 0, 0},                 // newest first
        {",\"seq_hi\":0", 100, 0, 0, 100},   // every held record, oldest first
        {",\"count\":0", 1, 99, 0, 0},       // at least one
        {",\"count\":5", 5, 99, 0, 0},       // the five newest
        {",\"count\":5,\"seq_lo\":0", 5, 0, 0, 100},
        {",\"seq_lo\":\"90\",\"seq_hi\":\"95\"", 5, 90, 90, 95},
        {",\"seq_lo\":500", 0, -1, 100, 100},  // beyond the total: an empty window at the end
        {",\"target_lo\":\"80010004\"", 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        std::string raw;
        j = ask("\"cmd\":\"fntrace_dump\"" + std::string(c.fields), &raw);
        EXPECT_EQ(dbgsrv_num(j, "total"), 100) << c.fields;
        EXPECT_EQ(dbgsrv_num(j, "emitted"), c.emitted) << c.fields;
        EXPECT_EQ(dbgtrace_len(j, "entries"), c.emitted) << c.fields;
        EXPECT_EQ(dbgsrv_num(j, "seq_lo"), c.seq_lo) << c.fields;
        EXPECT_EQ(dbgsrv_num(j, "seq_hi"), c.seq_hi) << c.fields;
        EXPECT_EQ(dbgsrv_num(j, "armed"), 1) << c.fields;
        if (c.first_seq >= 0) {
            const cJSON* e = dbgtrace_at(j, "entries", 0);
            EXPECT_EQ(dbgsrv_num(e, "seq"), c.first_seq) << c.fields;
            char a0[16];
            std::snprintf(a0, sizeof a0, "0x%08X", c.first_seq);
            EXPECT_EQ(dbgsrv_str(e, "a0"), a0) << "the record numbered seq: " << c.fields;
            EXPECT_EQ(dbgsrv_str(e, "target"), "0x80010000");
            EXPECT_EQ(dbgsrv_str(e, "sp"), "0x801FFF00");
        }
        EXPECT_EQ(raw.substr(raw.size() - 3), "}\n\n") << "the reply ends with an empty line";
        cJSON_Delete(j);
    }

    // Record everything: a target of exactly 0xFFFFFFFF lies outside the default [0, 0xFFFFFFFF).
    fntrace_arm(0xFFFFFFFFu);
    dispatch(0xFFFFFFFFu, 7);
    j = ask("\"cmd\":\"fntrace_dump\",\"target_lo\":\"0xFFFFFF00\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), 101);
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 0);
    EXPECT_EQ(dbgsrv_str(j, "target_hi"), "0xFFFFFFFF");
    cJSON_Delete(j);
}

TEST_F(DebugInterpCommandsTest, ArmedListAndItsClear) {
    fntrace_arm(0x80010000u);
    fntrace_arm(0x80020000u);
    fntrace_arm(0x80010000u);  // already armed
    std::string raw;
    cJSON* j = ask("\"cmd\":\"fntrace_armed\"", &raw);
    EXPECT_EQ(dbgsrv_num(j, "count"), 2);
    ASSERT_EQ(dbgtrace_len(j, "targets"), 2);
    EXPECT_STREQ(dbgtrace_at(j, "targets", 0)->valuestring, "0x80010000");
    EXPECT_STREQ(dbgtrace_at(j, "targets", 1)->valuestring, "0x80020000");
    EXPECT_EQ(raw.substr(raw.size() - 3), "]}\n");
    cJSON_Delete(j);
    cJSON_Delete(ask("\"cmd\":\"fntrace_arm_clear\""));
    j = ask("\"cmd\":\"fntrace_armed\"");
    EXPECT_EQ(dbgsrv_num(j, "count"), 0);
    EXPECT_EQ(dbgtrace_len(j, "targets"), 0);
    cJSON_Delete(j);
}

TEST_F(DebugInterpCommandsTest, UnknownDispatchRankingAndTail) {
    cJSON* j = ask("\"cmd\":\"unknown_dispatch_log\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), 0);
    EXPECT_EQ(dbgsrv_num(j, "unique"), 0);
    EXPECT_EQ(dbgtrace_len(j, "summary"), 0);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"unknown_dispatch_log\",\"tail\":10");
    EXPECT_EQ(dbgsrv_num(j, "tail"), 0);
    EXPECT_EQ(dbgtrace_len(j, "entries"), 0);
    cJSON_Delete(j);

    for (int i = 0; i < 3; ++i) psx_unknown_dispatch_record(0x80100000u, 0x00100000u, 0x80012345u, 1, 2);
    psx_unknown_dispatch_record(0x00100004u, 0x00100004u, 0, 0, 0);
    for (int round = 0; round < 2; ++round) {  // the second ranking is re-counted from the ring
        j = ask("\"cmd\":\"unknown_dispatch_log\"");
        EXPECT_EQ(dbgsrv_num(j, "total"), 4);
        EXPECT_EQ(dbgsrv_num(j, "unique"), 2);
        ASSERT_EQ(dbgtrace_len(j, "summary"), 2) << round;
        EXPECT_EQ(dbgsrv_str(dbgtrace_at(j, "summary", 0), "phys"), "0x00100000");
        EXPECT_EQ(dbgsrv_num(dbgtrace_at(j, "summary", 0), "count"), 3);
        EXPECT_EQ(dbgsrv_str(dbgtrace_at(j, "summary", 1), "phys"), "0x00100004");
        EXPECT_EQ(dbgsrv_num(dbgtrace_at(j, "summary", 1), "count"), 1);
        cJSON_Delete(j);
    }
    j = ask("\"cmd\":\"unknown_dispatch_log\",\"tail\":3");
    ASSERT_EQ(dbgtrace_len(j, "entries"), 3);
    EXPECT_EQ(dbgsrv_num(dbgtrace_at(j, "entries", 0), "seq"), 1);
    EXPECT_EQ(dbgsrv_str(dbgtrace_at(j, "entries", 0), "ra"), "0x80012345");
    EXPECT_EQ(dbgsrv_str(dbgtrace_at(j, "entries", 2), "addr"), "0x00100004");
    cJSON_Delete(j);

    for (u32 i = 0; i < 70000; ++i) psx_unknown_dispatch_record(0x80200000u + 4 * (i % 8), 0x00200000u + 4 * (i % 8), 0, 0, 0);
    j = ask("\"cmd\":\"unknown_dispatch_log\",\"tail\":100000");
    EXPECT_EQ(dbgsrv_num(j, "tail"), 65536);
    // The window is the ring's last 65,536 records; the 2 MiB reply holds its oldest part, whole.
    const int listed = dbgtrace_len(j, "entries");
    EXPECT_GT(listed, 10000);
    EXPECT_LT(listed, 65536);
    EXPECT_EQ(dbgsrv_num(dbgtrace_at(j, "entries", 0), "seq"), 70004 - 65536);
    EXPECT_EQ(dbgsrv_num(dbgtrace_at(j, "entries", listed - 1), "seq"), 70004 - 65536 + listed - 1);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"dispatch_stats\"");
    EXPECT_EQ(dbgsrv_num(j, "miss_total"), 70004);
    EXPECT_EQ(dbgsrv_num(j, "miss_unique"), 10);
    cJSON_Delete(j);
}

TEST_F(DebugInterpCommandsTest, DispatchAddressTraceAndSegmentMisses) {
    struct Case {
        const char* fields;
        const char* addr;
    };
    // A missing address reads 0, which must not be taken for the empty slot marker.
    for (const Case& c : {Case{"", "0x00000000"}, Case{",\"addr\":\"0x80010000\"", "0x80010000"}}) {
        std::string raw;
        cJSON* j = ask("\"cmd\":\"dispatch_check\"" + std::string(c.fields), &raw);
        EXPECT_EQ(dbgsrv_str(j, "addr"), c.addr);
        EXPECT_TRUE(cJSON_IsFalse(dbgsrv_get(j, "found"))) << c.fields;
        EXPECT_EQ(dbgsrv_num(j, "total"), 0);
        EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
        cJSON_Delete(j);
    }
    std::string raw;
    cJSON* j = ask("\"cmd\":\"dispatch_tail\",\"count\":50", &raw);
    EXPECT_EQ(raw, "{\"id\":0,\"ok\":true,\"total\":0,\"count\":0,\"addrs\":[\n]}\n\n");
    cJSON_Delete(j);

    j = ask("\"cmd\":\"segment_misses\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), 0);
    EXPECT_EQ(dbgsrv_num(j, "unique"), 0);
    EXPECT_EQ(dbgtrace_len(j, "summary"), 0);
    cJSON_Delete(j);
    psx_segment_miss_record_kind(0x00001000u, 0xBFC01000u, 1, 2, 3, 1);
    psx_segment_miss_record_kind(0x00001000u, 0xBFC01000u, 1, 2, 4, 1);
    psx_segment_miss_record_kind(0xA0012000u, 0x80012000u, 5, 6, 7, 0);
    j = ask("\"cmd\":\"segment_misses\"");
    ASSERT_EQ(dbgtrace_len(j, "summary"), 2);
    EXPECT_EQ(dbgsrv_str(dbgtrace_at(j, "summary", 0), "kind"), "bios");
    EXPECT_EQ(dbgsrv_num(dbgtrace_at(j, "summary", 0), "count"), 2);
    EXPECT_EQ(dbgsrv_str(dbgtrace_at(j, "summary", 1), "kind"), "game");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"segment_misses\",\"tail\":2");
    ASSERT_EQ(dbgtrace_len(j, "entries"), 2);
    EXPECT_EQ(dbgsrv_num(dbgtrace_at(j, "entries", 0), "frame"), 4);
    EXPECT_EQ(dbgsrv_str(dbgtrace_at(j, "entries", 1), "home"), "0x80012000");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"dispatch_stats\"");
    EXPECT_EQ(dbgsrv_num(j, "segment_miss_total"), 3);
    EXPECT_EQ(dbgsrv_num(j, "segment_miss_unique"), 2);
    cJSON_Delete(j);
}

TEST_F(DebugInterpCommandsTest, DirtyRamTableFiltersAndCuts) {
    for (u32 i = 0; i < 10; ++i) g_dirty_ram_pc_table[i] = {0x00010000u + 4 * i, 0xC0C0, 1 + i, 10, 2, 0x80001234u, 1, {}};
    g_dirty_ram_pc_table[20] = {0x00030000u, 0, 5, 5, 5, 0, 0, {}};
    g_dirty_ram_pc_table[21] = {0x00010100u, 0, 0, 5, 5, 0, 0, {}};  // never dispatched: no match
    std::string raw;
    cJSON* j = ask("\"cmd\":\"dirty_ram_stats\",\"skip\":1000000", &raw);
    EXPECT_EQ(dbgtrace_len(j, "per_pc"), 0);
    EXPECT_EQ(dbgsrv_num(j, "per_pc_matching"), 11);
    EXPECT_EQ(dbgsrv_num(j, "per_pc_skipped"), 11);
    EXPECT_EQ(dbgsrv_num(j, "per_pc_emitted"), 0);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
    cJSON_Delete(j);
    for (const char* range : {"\"lo\":\"0x80010000\",\"hi\":\"0x80020000\"", "\"lo\":\"0x00010000\",\"hi\":\"0x00020000\""}) {
        j = ask("\"cmd\":\"dirty_ram_stats\",\"skip\":2," + std::string(range));
        EXPECT_EQ(dbgsrv_num(j, "per_pc_matching"), 10) << range;
        EXPECT_EQ(dbgsrv_num(j, "per_pc_skipped"), 2);
        ASSERT_EQ(dbgtrace_len(j, "per_pc"), 8);
        const cJSON* e = dbgtrace_at(j, "per_pc", 0);
        EXPECT_EQ(dbgsrv_str(e, "pc"), "0x00010008");
        EXPECT_EQ(dbgsrv_num(e, "hits"), 3);
        EXPECT_EQ(dbgsrv_str(e, "occ_crc"), "0x0000C0C0");
        EXPECT_EQ(dbgsrv_str(e, "ext_ra"), "0x80001234");
        cJSON_Delete(j);
    }
    // A full table: the reply stays in its buffer and still counts every match.
    for (u32 i = 0; i < PSX_DIRTY_PC_TABLE_SIZE; ++i) g_dirty_ram_pc_table[i] = {0x00100000u + 4 * i, 0, 1, 1, 1, 0, 0, {}};
    j = ask("\"cmd\":\"dirty_ram_stats\"", &raw);
    EXPECT_EQ(dbgsrv_num(j, "per_pc_matching"), PSX_DIRTY_PC_TABLE_SIZE);
    EXPECT_GT(dbgsrv_num(j, "per_pc_emitted"), 100);
    EXPECT_LT(dbgsrv_num(j, "per_pc_emitted"), 1000);
    EXPECT_LT(raw.size(), 65536u);
    EXPECT_EQ(dbgtrace_len(j, "dirty_bitmap_words"), static_cast<int>(dirty_ram_get_bitmap_word_count()));
    cJSON_Delete(j);
}

TEST_F(DebugInterpCommandsTest, BreakStateKeepsItsRangeWhenCleared) {
    const char* reason = g_dirty_ram_last_unsupported_reason;
    g_dirty_ram_last_unsupported_reason = "instruction guard";
    cJSON* j = ask("\"cmd\":\"dirty_ram_unsupported\"");
    EXPECT_EQ(dbgsrv_str(j, "reason"), "instruction guard");
    cJSON_Delete(j);
    g_dirty_ram_last_unsupported_reason = reason;

    debug_server_dirty_break_arm(0x80010000u, 0x80020000u);
    for (int round = 0; round < 2; ++round) {
        j = ask("\"cmd\":\"dirty_break_state\"");
        EXPECT_EQ(cJSON_IsTrue(dbgsrv_get(j, "active")), round == 0);
        EXPECT_EQ(dbgsrv_str(j, "lo"), "0x80010000");
        EXPECT_EQ(dbgsrv_str(j, "hi"), "0x80020000");
        EXPECT_EQ(dbgsrv_num(j, "hits"), 0);
        EXPECT_EQ(dbgsrv_str(j, "target"), "0x00000000");
        EXPECT_TRUE(cJSON_IsFalse(dbgsrv_get(j, "paused")));
        cJSON_Delete(j);
        cJSON_Delete(ask("\"cmd\":\"dirty_break_clear\""));
    }
}

TEST_F(DebugInterpCommandsTest, LatestRecordLogsAndTheirFiles) {
    for (const char* cmd : {"dirty_insn_log", "dirty_flow_log", "dirty_block_log"}) {
        std::string raw;
        cJSON* j = ask("\"cmd\":\"" + std::string(cmd) + "\",\"count\":50", &raw);
        EXPECT_EQ(dbgsrv_num(j, "total"), 0) << cmd;
        EXPECT_EQ(dbgsrv_num(j, "available"), 0) << cmd;
        EXPECT_EQ(dbgtrace_len(j, "entries"), 0) << cmd;
        EXPECT_EQ(dbgsrv_num(j, "emitted"), 0) << cmd;
        EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n") << cmd;
        cJSON_Delete(j);
    }
    cJSON* j = ask("\"cmd\":\"dirty_insn_dump_file\"");
    EXPECT_EQ(dbgsrv_str(j, "file"), "dirty_insn_log.json");
    EXPECT_EQ(dbgsrv_num(j, "entries"), 0);
    cJSON_Delete(j);
    std::ifstream in(out_dir / "dirty_insn_log.json", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[]\n");

    // The marker is the instruction log's writer; the pc filter and the changed-only test apply.
    dirty_ram_log_marker(0x80010040u, 0x24020001u, 60);
    j = ask("\"cmd\":\"dirty_insn_log\",\"pc_lo\":\"0x80010000\",\"pc_hi\":\"0x80010080\"");
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 1);
    EXPECT_EQ(dbgsrv_str(dbgtrace_at(j, "entries", 0), "insn"), "0x24020001");
    EXPECT_EQ(dbgsrv_num(dbgtrace_at(j, "entries", 0), "transferred"), 4);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"dirty_insn_log\",\"changed_only\":1");
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 0) << "s0 did not change";
    cJSON_Delete(j);

    g_dirty_ram_block_log = {0, 0x80020000u, 1, 2, 3, 4, 5, 0x801FFE00u, 6, 7, 8, 9};
    g_dirty_ram_block_log_seq = 1;
    j = ask("\"cmd\":\"dirty_block_dump_file\",\"path\":\"logs_block.json\"");
    EXPECT_TRUE(ok(j));
    EXPECT_EQ(dbgsrv_num(j, "entries"), 1);
    cJSON_Delete(j);
    std::ifstream block(out_dir / "logs_block.json", std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(block), {});
    cJSON* file = cJSON_Parse(text.c_str());
    ASSERT_TRUE(cJSON_IsArray(file)) << text;
    const cJSON* rec = cJSON_GetArrayItem(file, 0);
    EXPECT_EQ(dbgsrv_str(rec, "sp"), "0x801FFE00");
    EXPECT_STREQ(rec->child->next->next->next->next->next->next->next->next->next->next->string, "sp")
        << "sp follows t2 in the file";
    cJSON_Delete(file);

    for (const char* path : {"../escape.json", "/tmp/abs.json"}) {
        std::string raw;
        j = ask("\"cmd\":\"dirty_block_dump_file\",\"path\":\"" + std::string(path) + "\"", &raw);
        EXPECT_FALSE(ok(j)) << path;
        EXPECT_EQ(dbgsrv_str(j, "error"), "open failed");
        EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
        cJSON_Delete(j);
    }
}

TEST_F(DebugInterpCommandsTest, FreezeArmsTheRealCounterAndGateKeepsBounds) {
    cJSON* j = ask("\"cmd\":\"insn_freeze\",\"addr\":\"0x80010000\",\"nth\":3");
    EXPECT_EQ(dbgsrv_str(j, "freeze_addr"), "0x00010000");
    EXPECT_EQ(dbgsrv_num(j, "nth"), 3);
    cJSON_Delete(j);
    for (int i = 0; i < 2; ++i) interp_diag_note_native_candidate(0x00010000u);
    j = ask("\"cmd\":\"insn_freeze_status\"");
    EXPECT_EQ(dbgsrv_num(j, "count"), 2);
    EXPECT_EQ(dbgsrv_num(j, "frozen"), 0);
    cJSON_Delete(j);
    interp_diag_note_native_candidate(0x00010000u);
    j = ask("\"cmd\":\"insn_freeze_status\"");
    EXPECT_EQ(dbgsrv_num(j, "frozen"), 1);
    cJSON_Delete(j);
    // Frozen, the dispatches of the address are still counted; others never are.
    interp_diag_note_native_candidate(0x00010000u);
    interp_diag_note_native_candidate(0x00020000u);
    j = ask("\"cmd\":\"insn_freeze_status\"");
    EXPECT_EQ(dbgsrv_num(j, "count"), 4);
    EXPECT_EQ(dbgsrv_num(j, "frozen"), 1);
    cJSON_Delete(j);
    // Without "addr": the address stays, the count and the flag start over; nth 0 counts and never
    // freezes.
    j = ask("\"cmd\":\"insn_freeze\",\"nth\":0");
    EXPECT_EQ(dbgsrv_str(j, "freeze_addr"), "0x00010000");
    cJSON_Delete(j);
    for (int i = 0; i < 5; ++i) interp_diag_note_native_candidate(0x00010000u);
    j = ask("\"cmd\":\"insn_freeze_status\"");
    EXPECT_EQ(dbgsrv_num(j, "count"), 5);
    EXPECT_EQ(dbgsrv_num(j, "frozen"), 0);
    cJSON_Delete(j);
    // Address 0 arms nothing: a dispatch to physical 0 neither counts nor freezes.
    j = ask("\"cmd\":\"insn_freeze\",\"addr\":\"0x80000000\",\"nth\":1");
    EXPECT_EQ(dbgsrv_str(j, "freeze_addr"), "0x00000000");
    cJSON_Delete(j);
    interp_diag_note_native_candidate(0);
    j = ask("\"cmd\":\"insn_freeze_status\"");
    EXPECT_EQ(dbgsrv_num(j, "count"), 0);
    EXPECT_EQ(dbgsrv_num(j, "frozen"), 0);
    cJSON_Delete(j);

    cJSON_Delete(ask("\"cmd\":\"dirty_insn_gate\",\"lo\":\"0x80010000\",\"hi\":\"0x80020000\""));
    j = ask("\"cmd\":\"dirty_insn_gate\",\"hi\":\"0x80030000\"");
    EXPECT_EQ(dbgsrv_str(j, "gate_lo"), "0x80010000");
    EXPECT_EQ(dbgsrv_str(j, "gate_hi"), "0x80030000");
    cJSON_Delete(j);

    j = ask("\"cmd\":\"insn_freeze_target\",\"target\":\"0x80040000\"");
    EXPECT_EQ(dbgsrv_str(j, "freeze_on_target"), "0x80040000");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"insn_freeze_snapshot\"");
    EXPECT_EQ(dbgsrv_num(j, "valid"), 0);
    EXPECT_EQ(dbgsrv_str(j, "target"), "0x80040000");
    const cJSON* regs = dbgsrv_get(j, "regs");
    ASSERT_EQ(cJSON_GetArraySize(regs), 32);
    EXPECT_STREQ(cJSON_GetArrayItem(regs, 0)->string, "zero");
    EXPECT_STREQ(cJSON_GetArrayItem(regs, 30)->string, "fp");
    EXPECT_STREQ(cJSON_GetArrayItem(regs, 31)->string, "ra");
    EXPECT_EQ(dbgsrv_str(regs, "sp"), "0x00000000");
    cJSON_Delete(j);
}

TEST_F(DebugInterpCommandsTest, ProbeAndCallReturnWatches) {
    const std::string note =
        "no targets watched - the xprobe watched dump will be empty regardless of what the game calls; pass "
        "targets=0x... to watch";
    cJSON* j = ask("\"cmd\":\"xprobe_watch\"");
    EXPECT_EQ(dbgsrv_num(j, "count"), 0);
    EXPECT_EQ(dbgtrace_len(j, "watching"), 0);
    EXPECT_EQ(dbgsrv_str(j, "note"), note);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"xprobe_watch\",\"targets\":\"0x80010000\"");
    EXPECT_EQ(dbgsrv_num(j, "count"), 1);
    EXPECT_STREQ(dbgtrace_at(j, "watching", 0)->valuestring, "0x00010000");
    EXPECT_EQ(dbgsrv_get(j, "note"), nullptr);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"xprobe_arm\",\"frame_trip\":5,\"stk_kb\":64");
    EXPECT_EQ(dbgsrv_num(j, "frame_trip"), 5);
    EXPECT_EQ(dbgsrv_num(j, "warmup"), 0);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"xprobe\"");
    EXPECT_EQ(dbgsrv_num(dbgsrv_get(j, "xprobe"), "frame_trip"), 5);
    EXPECT_EQ(dbgsrv_num(dbgsrv_get(j, "xprobe"), "stk_kb_trip"), 64);
    cJSON_Delete(j);

    std::string raw;
    j = ask("\"cmd\":\"callret_watch\",\"lo\":\"0x80010000\",\"hi\":\"0x80010000\"", &raw);
    EXPECT_TRUE(ok(j));
    EXPECT_TRUE(cJSON_IsFalse(dbgsrv_get(j, "armed")));
    EXPECT_EQ(dbgsrv_str(j, "note"), "empty window (hi <= lo) - NOT recording");
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
    cJSON_Delete(j);
    cJSON_Delete(ask("\"cmd\":\"callret_watch\",\"lo\":\"0x80010000\",\"hi\":\"0x80020000\""));
    j = ask("\"cmd\":\"callret_watch\",\"lo\":\"0x80010000\"");
    EXPECT_FALSE(ok(j));
    EXPECT_EQ(dbgsrv_str(j, "error"), "lo without hi");
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "armed"))) << "the armed window is left alone";
    EXPECT_EQ(dbgsrv_str(j, "hi"), "0x80020000");
    cJSON_Delete(j);

    for (u32 i = 0; i < 70; ++i) {
        cpu.gpr[16] = i;
        const int slot = callret_begin(&cpu, 0x80010000u + 4 * i, 0x80030000u);
        ASSERT_GE(slot, 0);
        callret_end(slot, &cpu, 2);
    }
    // A literal true reads as 0 and falls through to the dump.
    j = ask("\"cmd\":\"callret_watch\",\"disarm\":true", &raw);
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "armed")));
    EXPECT_EQ(dbgsrv_num(j, "total"), 70);
    ASSERT_EQ(dbgtrace_len(j, "entries"), 64);
    EXPECT_EQ(dbgsrv_str(dbgtrace_at(j, "entries", 0), "pc"), "0x80010018") << "record 6 comes first";
    EXPECT_EQ(dbgsrv_str(dbgtrace_at(j, "entries", 0), "s0_b"), "0x00000006");
    EXPECT_EQ(dbgsrv_num(dbgtrace_at(j, "entries", 63), "path"), 2);
    EXPECT_EQ(raw.substr(raw.size() - 3), "]}\n");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"callret_watch\",\"lo\":\"0\"");
    EXPECT_TRUE(cJSON_IsFalse(dbgsrv_get(j, "armed")));
    EXPECT_EQ(dbgsrv_str(j, "note"), "disarmed (legacy lo=0 spelling; prefer disarm=true)");
    cJSON_Delete(j);
    EXPECT_EQ(g_callret_seq, 0u);

    j = ask("\"cmd\":\"ra_load_watch\",\"value\":\"0x8001ABCD\"");
    EXPECT_EQ(dbgsrv_str(j, "watch"), "0x8001ABCD");
    EXPECT_EQ(dbgsrv_num(j, "valid"), 0);
    EXPECT_STREQ(cJSON_GetArrayItem(dbgsrv_get(j, "regs"), 30)->string, "fp");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"s3_smear_watch\",\"lo\":\"0x80010000\"");
    EXPECT_TRUE(cJSON_IsFalse(dbgsrv_get(j, "armed")));
    EXPECT_EQ(dbgsrv_str(j, "hi"), "0x00000000");
    cJSON_Delete(j);
}

// The probe's trip ends the program through the fatal halt, whose report carries the reason.
TEST_F(DebugInterpCommandsTest, ArmedProbeTripHaltsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cJSON_Delete(ask("\"cmd\":\"xprobe_watch\",\"targets\":\"0x80010000\""));
    cJSON_Delete(ask("\"cmd\":\"xprobe_arm\",\"frame_trip\":1"));
    // With the server listening a fatal halt keeps serving until "quit": the halting child stops it
    // first, so the halt ends the process.
    EXPECT_FATAL_HALT(
        {
            debug_server_shutdown();
            for (int i = 0; i < 3; ++i) dirty_ram_xprobe_call_note(&cpu, 0x80010000u, 0x80020000u, 0);
        },
        "xprobe: interp<->compiled boundary onset trip");
}
