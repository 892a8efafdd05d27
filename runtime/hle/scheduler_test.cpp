#include <gtest/gtest.h>

#include "runtime/cpu/test/core_test_fixture.h"

using namespace psx_test;

namespace {

void fn_lobby(CPUState* c) {
    fn_enter();
    fn_enter();  // nesting the escape must forget
    g_trace.push_back(0x10);
    g_call_unit_depth = 3;
    psx_snapshot_host_call_begin();
    psx_request_return_to_lobby();
    g_trace.push_back(0xBAD);
    c->pc = 0;
}

u64 s_entries_before = 0;

void fn_resume_from(CPUState*) {
    fn_enter();
    g_trace.push_back(0x20);
    psx_interrupt_check_path_diag(&s_entries_before, nullptr, nullptr, nullptr, nullptr, nullptr);
    psx_scheduler_resume_at(0x80013B40u);
}
void fn_resume_to(CPUState* c) {
    fn_enter();
    u64 entries = 0;
    psx_interrupt_check_path_diag(&entries, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_trace.push_back(0x21);
    g_trace.push_back(static_cast<u32>(entries - s_entries_before));
    g_trace.push_back(g_sched_top_level_resume);
    c->pc = 0;
    fn_exit();
}
template <u32 Id>
void fn_leaf(CPUState* c) {
    fn_enter();
    g_trace.push_back(Id);
    c->pc = 0;
    fn_exit();
}

class SchedulerTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        install({{0x73000, 0, fn_lobby},
                  {0x74000, 0, fn_resume_from},
                  {0x13B40, 0, fn_resume_to},
                  {0x76000, 0, fn_leaf<0x30>},
                  {0x77000, 0, fn_leaf<0x31>}});
    }
};

TEST_F(SchedulerTest, LauncherReturnEndsTheRunAtOnceWithCountersReset) {
    cpu.pc = 0x80073000u;
    EXPECT_EQ(psx_scheduler_run(&cpu), PSX_SCHED_LOBBY);
    EXPECT_EQ(g_trace, std::vector<u32>{0x10});
    EXPECT_EQ(psx_return_to_lobby_requested(), 1u);
    EXPECT_EQ(g_in_scheduler_run, 0u);
    EXPECT_EQ(g_psx_dispatch_depth, 0u);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0u);
    EXPECT_EQ(g_call_unit_depth, 0u);
    EXPECT_EQ(psx_snapshot_host_call_depth(), 0);
    psx_clear_return_to_lobby();
    psx_request_return_to_lobby();  // not running: only the flag
    EXPECT_EQ(psx_return_to_lobby_requested(), 1u);
}

TEST_F(SchedulerTest, ResumeAtRestartsDispatchWithOneEntryCheck) {
    cpu.pc = 0x80074000u;
    EXPECT_EQ(psx_scheduler_run(&cpu), PSX_SCHED_END);
    EXPECT_EQ(g_trace, (std::vector<u32>{0x20, 0x21, 1, 1}));
    EXPECT_EQ(psx_compiled_irq_resume_pc(), 0x80013B40u);
}

TEST_F(SchedulerTest, BadResumePcsAreRefusedBeforeAndHaltInsideTheContract) {
    char msg[128];
    EXPECT_NE(psx_scheduler_check_resume_pc(PSX_EXCEPTION_SENTINEL, msg, sizeof msg), 0);
    EXPECT_STREQ(msg, "savestate restore: non-dispatchable resume PC 0x80000048");
    EXPECT_NE(psx_scheduler_check_resume_pc(0, msg, sizeof msg), 0);
    EXPECT_NE(psx_scheduler_check_resume_pc(0x80013B42u, msg, sizeof msg), 0);
    EXPECT_STREQ(msg, "savestate restore: misaligned resume PC 0x80013B42");
    EXPECT_NE(psx_scheduler_check_resume_pc(0x80013B40u, msg, sizeof msg), 0) << "no run loop to resume";
    g_in_scheduler_run = 1;
    EXPECT_EQ(psx_scheduler_check_resume_pc(0x80013B40u, msg, sizeof msg), 0);
    g_in_scheduler_run = 0;

    auto dir = crash_dir("resume_at");
    EXPECT_HALTS_IN(dir, psx_scheduler_resume_at(PSX_EXCEPTION_SENTINEL), "non-dispatchable resume PC");
    EXPECT_EQ(read_file(dir / "psx_crash.txt"), "savestate restore: non-dispatchable resume PC 0x80000048\n");
}

TEST_F(SchedulerTest, InvalidCurrentTcbIsIgnoredAndTheLoopUsesPc) {
    make_threads(2, tcb(0) + 4);  // not a multiple of 192 from the base
    set_resume(tcb(0), 0x80077000u);
    cpu.pc = 0x80076000u;
    EXPECT_EQ(psx_scheduler_run(&cpu), PSX_SCHED_END);
    EXPECT_EQ(g_trace, std::vector<u32>{0x30});

    g_trace.clear();
    poke(0x100, tcb(0));  // now valid: the TCB's resume PC wins over pc
    g_sched_return_tcb = tcb(0);  // equal to the current TCB: no hand-back
    EXPECT_EQ(psx_scheduler_run(&cpu), PSX_SCHED_END);
    EXPECT_EQ(g_trace, std::vector<u32>{0x31});
}

TEST_F(SchedulerTest, ATcbWithAZeroResumePcHalts) {
    make_threads(2, tcb(1));
    set_resume(tcb(1), 0);
    auto dir = crash_dir("tcb_zero");
    EXPECT_HALTS_IN(dir, psx_scheduler_run(&cpu), "non-dispatchable");
    EXPECT_EQ(read_file(dir / "psx_crash.txt"), "scheduler: TCB 0x800020C0 has non-dispatchable resume PC 0x00000000\n");
}

// ---- Dispatch trace ----

TEST_F(SchedulerTest, ArmingFromTheEnvironment) {
    setenv("PSX_FNTRACE_ARM_TEST", "all,0x80010000; junk 0x80020000\t010", 1);
    psx_core_reset_switches();
    fntrace_arm_from_env("PSX_FNTRACE_ARM_TEST");
    ASSERT_EQ(fntrace_arm_count(), 3u);
    EXPECT_EQ(fntrace_arm_get(0), 0x80010000u);
    EXPECT_EQ(fntrace_arm_get(1), 0x80020000u);
    EXPECT_EQ(fntrace_arm_get(2), 8u);
    EXPECT_EQ(fntrace_arm_get(3), 0u);
    setenv("PSX_FNTRACE_ARM_TEST", "0", 1);
    psx_core_reset_switches();
    fntrace_arm_from_env("PSX_FNTRACE_ARM_TEST");
    EXPECT_EQ(fntrace_arm_count(), 0u);

    for (u32 i = 1; i <= 33; ++i) fntrace_arm(0x80000000u + 4 * i);
    fntrace_arm(0x80000004u);
    EXPECT_EQ(fntrace_arm_count(), 32u);
}

TEST_F(SchedulerTest, TraceRingsFreezeAndStackDomains) {
    fntrace_arm(0x80076000u);
    cpu.gpr[29] = 0x801FFF00u;
    fntrace_record(&cpu, 0x80076000u);
    cpu.gpr[29] = 0x801F0010u;  // same 64 KiB region: no domain entry
    fntrace_record(&cpu, 0x80076000u);
    EXPECT_EQ(g_fntrace_seq, 2u);
    EXPECT_EQ(g_spdom_seq, 0u);
    cpu.gpr[29] = 0x1F8003F0u;  // to the scratchpad
    fntrace_record(&cpu, 0x80000020u);  // physical 0x20: freezes the function trace
    EXPECT_EQ(g_spdom_seq, 1u);
    fntrace_record(&cpu, 0x80076000u);
    EXPECT_EQ(g_fntrace_seq, 2u);
    EXPECT_EQ(g_disp_tail_seq, 4u);
}

TEST_F(SchedulerTest, GameStartsAtTheEntryOnlyOnceKnown) {
    fntrace_record(&cpu, 0x80010000u);
    EXPECT_FALSE(fntrace_is_game_started());
    fntrace_set_game_range(0x80010000u);
    fntrace_record(&cpu, 0x80020000u);
    EXPECT_FALSE(fntrace_is_game_started());
    fntrace_record(&cpu, 0x00010000u);  // physical match
    EXPECT_TRUE(fntrace_is_game_started());
    fntrace_restore_game_started(0);
    EXPECT_FALSE(fntrace_is_game_started());
}

// ---- Segment-miss ledger ----

int has_kseg0_only(u32 a) { return a == 0x80010000u; }

TEST_F(SchedulerTest, SegmentMissLedger) {
    EXPECT_EQ(psx_segment_miss_summary(nullptr, nullptr, nullptr, nullptr, 4), 0u);
    psx_segment_miss_record_kind(0, 0x80000000u, 0, 0, 0, 1);
    EXPECT_EQ(psx_segment_miss_total(), 1u);
    EXPECT_EQ(psx_segment_miss_unique(), 0u);
    EXPECT_EQ(psx_segment_miss_note(0x80010000u, has_kseg0_only, 0, 0, 0), 0u);
    EXPECT_EQ(psx_segment_miss_total(), 1u);
    EXPECT_EQ(psx_segment_miss_note(0x00010000u, has_kseg0_only, 1, 2, 3), 0x80010000u);
    EXPECT_EQ(psx_segment_miss_note(0x00010000u, has_kseg0_only, 1, 2, 3), 0x80010000u);
    psx_segment_miss_record(0xA0020000u, 0x80020000u, 0, 0, 0);
    EXPECT_EQ(psx_segment_miss_total(), 4u);
    EXPECT_EQ(psx_segment_miss_unique(), 2u);
    u32 addr[4], home[4], kind[4];
    u64 count[4];
    ASSERT_EQ(psx_segment_miss_summary(addr, home, count, kind, 4), 2u);
    EXPECT_EQ(addr[0], 0x00010000u);
    EXPECT_EQ(home[0], 0x80010000u);
    EXPECT_EQ(count[0], 2u);
    EXPECT_EQ(kind[0], 0u);
    EXPECT_EQ(addr[1], 0xA0020000u);
    EXPECT_STREQ(psx_segment_miss_kind_name(1), "bios");
    EXPECT_STREQ(psx_segment_miss_kind_name(7), "game");
}

}  // namespace
