// Interpreter diagnostics: site counters, the cross-dispatch probe and its trip, the call-return
// ring and the instruction-log freeze.
#include <cstdlib>
#include <string>

#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/interp_diag.h"
#include "runtime/cpu/test/interp_test_util.h"

using namespace interp_test;

namespace {

// Copies by the returned length. Each call also files the running frame in the summary, so two
// calls within one frame list that frame twice.
std::string probe_json() {
    static char buf[1 << 16];
    const int n = dirty_ram_xprobe_json(buf, sizeof buf);
    return std::string(buf, static_cast<size_t>(n));
}

class InterpDiag : public InterpTest {
protected:
    // Discards the probe so that its list and thresholds are read anew, removes any watch list
    // inherited from the shell, and starts at frame 0, on which the expected frame numbers and
    // warm-up results depend.
    void SetUp() override {
        InterpTest::SetUp();
        dirty_ram_xprobe_reset_for_tests();
        unsetenv("PSX_XPROBE_WATCH");
        psx_env_reset_for_tests();
        s_frame_count = 0;
    }
    void TearDown() override {
        dirty_ram_xprobe_reset_for_tests();
        // The ring range and the freeze settings are process-wide; left set, they would record
        // calls or freeze the log in later tests.
        g_callret_lo = g_callret_hi = 0;
        g_insn_freeze_nth = g_insn_freeze_count = g_insn_freeze_addr = 0;
        g_insn_log_frozen = 0;
        s_frame_count = 0;
        InterpTest::TearDown();
    }
};

TEST_F(InterpDiag, SiteCounterKeepsFinishedFramesInItsHistory) {
    PsxSiteCounter s;
    site_counter_reset(&s);
    site_counter_note(&s, 10);
    site_counter_note(&s, 10);
    // Frame 10 is filed only by this note; until now the history is empty.
    site_counter_note(&s, 11);
    EXPECT_EQ(s.seq, 1u);
    EXPECT_EQ(s.history[0].frame, 10u);
    EXPECT_EQ(s.history[0].count, 2u);
    EXPECT_EQ(s.cur_frame, 11u);
    EXPECT_EQ(s.cur_count, 1u);
    EXPECT_EQ(s.max_per_frame, 2u);
    char buf[8192];
    const int n = site_json(buf, sizeof buf, "dispatch_8001A954", &s);
    const std::string j(buf, static_cast<size_t>(n));
    EXPECT_EQ(j.rfind("  \"dispatch_8001A954\": {\"max_per_frame\": 2, \"cur_frame\": 11, \"cur_count\": 1, "
                      "\"history\": [{\"f\": 10, \"n\": 2, \"cyc\": ",
                      0),
              0u)
        << j;
    EXPECT_EQ(j.substr(j.size() - 4), "]},\n");
    // The ring keeps the last 32 frames, oldest first.
    for (u32 f = 12; f < 60; ++f) site_counter_note(&s, f);
    // Frames 10 to 58 have been filed, 49 entries in all, and 59 is still open. The ring holds the
    // last 32, which are 27 to 58.
    const int m = site_json(buf, sizeof buf, "x", &s);
    const std::string k(buf, static_cast<size_t>(m));
    EXPECT_NE(k.find("[{\"f\": 27,"), std::string::npos) << k;
    EXPECT_NE(k.find("{\"f\": 58,"), std::string::npos);
    EXPECT_LT(m, static_cast<int>(sizeof buf));
}

TEST_F(InterpDiag, DispatchesOfTheWatchedAddressesAreCounted) {
    // The counter is global and may hold calls from earlier tests, so the expectation is built on
    // its present state.
    const u32 before = g_site_dispatch_80046264.cur_count;
    const u32 frame = g_site_dispatch_80046264.cur_frame;
    // Staying in the counter's own frame makes the dispatch add to the count. If nothing was
    // counted before, frame 0 opens it with a count of 1.
    s_frame_count = frame == 0xFFFFFFFFu ? 0 : frame;
    put(0x80046264u, {jr(ra), nop});
    cpu.gpr[ra] = 0x80046300u;
    dirty_ram_dispatch(&cpu, 0x80046264u, 0);
    const u32 expect = frame == 0xFFFFFFFFu ? 1u : before + 1;
    EXPECT_EQ(g_site_dispatch_80046264.cur_count, expect);
    char buf[4096];
    const std::string j(buf, static_cast<size_t>(dirty_ram_re954_json(buf, sizeof buf)));
    EXPECT_LT(j.find("reentry_interp_8001A954"), j.find("\"dispatch_8001A954"));
    EXPECT_LT(j.find("\"dispatch_8001A954"), j.find("dispatch_80046264"));
}

TEST_F(InterpDiag, EmptyWatchListRecordsNothing) {
    // With no list set or in the environment, the call is dropped before the accumulator is
    // touched. trip_frame therefore keeps its "none" value and the report files no summary.
    dirty_ram_xprobe_call_note(&cpu, 0x80050000u, 0x80010000u, 0);
    EXPECT_EQ(dirty_ram_xprobe_watch_count(), 0);
    const std::string j = probe_json();
    EXPECT_NE(j.find("\"watched\": []"), std::string::npos) << j;
    EXPECT_NE(j.find("\"summary\": []"), std::string::npos) << j;
    EXPECT_NE(j.find("\"trip_frame\": 4294967295"), std::string::npos) << j;
}

TEST_F(InterpDiag, WatchListParsesLikeTheEnvironment) {
    // Mixes every accepted separator and all three notations. The word junk ends the parsing, so
    // the valid address after it is not taken and the count is 4.
    dirty_ram_xprobe_watch_set("0x80050000, 0xA0001000;\t65536 017 junk 0x80060000");
    EXPECT_EQ(dirty_ram_xprobe_watch_count(), 4);
    u32 a = 0;
    ASSERT_EQ(dirty_ram_xprobe_watch_get(0, &a), 1);
    EXPECT_EQ(a, 0x00050000u) << "kept as a physical address";
    ASSERT_EQ(dirty_ram_xprobe_watch_get(1, &a), 1);
    // The uncached mirror 0xA0001000 loses its segment bits.
    EXPECT_EQ(a, 0x00001000u);
    ASSERT_EQ(dirty_ram_xprobe_watch_get(2, &a), 1);
    EXPECT_EQ(a, 65536u);
    ASSERT_EQ(dirty_ram_xprobe_watch_get(3, &a), 1);
    EXPECT_EQ(a, 15u) << "octal";
    EXPECT_EQ(dirty_ram_xprobe_watch_get(4, &a), 0);
    EXPECT_EQ(dirty_ram_xprobe_watch_get(-1, &a), 0);
    // The environment is read at the first note unless a list was set.
    dirty_ram_xprobe_reset_for_tests();
    setenv("PSX_XPROBE_WATCH", "0x80050000", 1);
    psx_env_reset_for_tests();
    // Selector 0 records a0, so this value must come back as "ds", together with site 20.
    cpu.gpr[a0] = 0x1234;
    dirty_ram_xprobe_call_note(&cpu, 0x80050000u, 0x80010000u, 0);
    // The list was parsed during the note above, so removing the variable no longer affects it.
    unsetenv("PSX_XPROBE_WATCH");
    EXPECT_EQ(dirty_ram_xprobe_watch_count(), 1);
    const std::string j = probe_json();
    EXPECT_NE(j.find("\"op\": \"RES\", \"site\": 20, \"src\": \"0x80010000\", \"tgt\": \"0x80050000\", "
                     "\"ds\": \"0x00001234\""),
              std::string::npos)
        << j;
    EXPECT_NE(j.find("\"summary\": [\n    {\"f\": 0, \"cr\": 1,"), std::string::npos) << j;
}

TEST_F(InterpDiag, ArmedFrameTripHaltsOnTheFourthCrossing) {
    dirty_ram_xprobe_watch_set("0x8001A954");
    dirty_ram_xprobe_arm(3, 0, 0);
    // Three calls only reach the limit of 3; it takes one more to exceed it.
    for (int i = 0; i < 3; ++i) dirty_ram_xprobe_call_note(&cpu, 0x8001A954u, 0x80010000u, 1);
    EXPECT_NE(probe_json().find("\"tripped\": 0"), std::string::npos);
    // The death test runs this call in a child process. The parent's probe still has three calls
    // and is not tripped, which the checks below rely on.
    EXPECT_EXIT(dirty_ram_xprobe_call_note(&cpu, 0x8001A954u, 0x80010000u, 1), testing::ExitedWithCode(1),
                "xprobe: interp<->compiled boundary onset trip \\(per-frame crossings/host-stack over armed "
                "threshold");
    // Within the warm-up nothing trips.
    dirty_ram_xprobe_arm(3, 0, 5);
    dirty_ram_xprobe_call_note(&cpu, 0x8001A954u, 0x80010000u, 1);
    const std::string j = probe_json();
    EXPECT_NE(j.find("\"tripped\": 0"), std::string::npos) << j;
    // Three earlier calls plus this one: arming again did not clear the frame's totals.
    EXPECT_NE(j.find("\"a954\": 4"), std::string::npos) << j;
}

TEST_F(InterpDiag, WatchedJalrIsRecordedInTheCallReturnRing) {
    // jalr t1 from k_code into interpreted dirty RAM: no call-out (code 14).
    put(k_code, {jalr(ra, t1), nop, addiu(v0, zero, 1), break0});
    put(k_code + 0x100, {jr(ra), addiu(v1, zero, 2)});
    cpu.gpr[t1] = k_code + 0x100;
    cpu.gpr[sp] = 0x801FFF00u;
    EXPECT_FALSE(callret_armed());
    // The ring's sequence number is not reset between tests, so positions are taken relative to
    // it.
    const u64 seq = g_callret_seq;
    run(k_code, k_code + 12);
    EXPECT_EQ(g_callret_seq, seq) << "not armed";
    g_callret_lo = k_code;
    // The range is half-open, so four bytes cover just the JALR at k_code.
    g_callret_hi = k_code + 4;
    EXPECT_TRUE(callret_armed());
    run(k_code, k_code + 12);
    ASSERT_EQ(g_callret_seq, seq + 1);
    // The record lies in the slot of the sequence number before the run, because callret_begin
    // takes the slot first and then advances.
    const u32* e = g_callret_ring[seq % PSX_CALLRET_RING];
    EXPECT_EQ(e[3], k_code);
    EXPECT_EQ(e[4], k_code + 0x100);
    EXPECT_EQ(e[5], 0x801FFF00u);
    EXPECT_EQ(e[9], 14u);
    EXPECT_EQ(cpu.gpr[v0], 1u);
}

TEST_F(InterpDiag, FreezeAtTheNthCandidateAndTheMarker) {
    // Unfrozen, the marker returns the frame number, which is 0 here.
    EXPECT_EQ(dirty_ram_log_marker(0x80010000u, 0x1234u, 60), 0u);
    EXPECT_EQ(g_dirty_ram_insn_log.pc, 0x80010000u);
    EXPECT_EQ(g_dirty_ram_insn_log.transferred, 4u);
    // Works only because k_code has the physical address 0x00100000; the segment bits are ignored
    // when matching.
    g_insn_freeze_addr = 0x80100000u;
    g_insn_freeze_nth = 2;
    g_insn_freeze_count = 0;
    put(k_code, {jr(ra), nop});
    cpu.gpr[ra] = k_code + 0x40;
    dirty_ram_dispatch(&cpu, k_code, 0);
    EXPECT_EQ(g_insn_log_frozen, 0u);
    // The second dispatch of the armed address reaches nth 2 and raises the freeze.
    dirty_ram_dispatch(&cpu, k_code, 0);
    EXPECT_EQ(g_insn_log_frozen, 1u);
    const u64 seq = g_dirty_ram_insn_log_seq;
    // The result is now the freeze flag, not the frame number, which is still 0.
    EXPECT_EQ(dirty_ram_log_marker(0x80010004u, 0, 60), 1u) << "frozen: nothing written";
    EXPECT_EQ(g_dirty_ram_insn_log_seq, seq);
}

}  // namespace
