#include "runtime/bus/cycles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/bus/irq.h"
#include "runtime/common/env.h"
#include "runtime/cpu/ls_shadow.h"

namespace {

constexpr u32 k_never = 0xFFFFFFFFu;

// Stand-in devices: each is due after `due` cycles (all-ones = never) and logs its steps.
enum Dev { SIO, CDROM, DMA, TIMERS, VBLANK, SPU, N_DEV };
// Indexed by Dev, so the order must follow the enum; steps_of finds a device's entries by these
// names.
const char* const k_names[N_DEV] = {"sio", "cdrom", "dma", "timers", "vblank", "spu"};
u32 s_due[N_DEV];
// Keeps every device due however often it is stepped. A 0 in s_due could not do that, since the
// next step turns it into k_never.
u32 s_zero_query = 0;  // when set, every query answers 0 (due now)
std::vector<std::string> s_log;
// Taken from psx_cycle_count during the step, so it shows the count the core presents to a device
// in the middle of a service, not the count after the whole charge.
std::vector<u64> s_events;  // cycles at which a device became due
u32 s_scheduled_runs = 0;

u32 query(Dev d) { return s_zero_query ? 0 : s_due[d]; }
// Logs before the k_never test, so devices with nothing due still show how the service cut up the
// time. An event fires once: a step that reaches or passes the due time records it and leaves the
// device never due.
void step(Dev d, u32 n) {
    s_log.push_back(std::string(k_names[d]) + ":" + std::to_string(n));
    if (s_due[d] == k_never) return;
    s_due[d] = s_due[d] > n ? s_due[d] - n : 0;
    if (s_due[d] == 0) {
        s_events.push_back(psx_cycle_count);
        s_due[d] = k_never;
    }
}

PsxDeviceTiming fake_timing() {
    PsxDeviceTiming t{};
    t.vblank_query = [] { return query(VBLANK); };
    t.vblank_step = [](u32 n) { step(VBLANK, n); };
    t.timers_query = [](u32) { return query(TIMERS); };
    t.timers_step = [](u32 n) { step(TIMERS, n); };
    t.cdrom_query = [](u32) { return query(CDROM); };
    t.cdrom_step = [](u32 n) { step(CDROM, n); };
    t.dma_query = [] { return query(DMA); };
    t.dma_step = [](u32 n) { step(DMA, n); };
    // DMA answers both of its queries from the one due time, so the deadline and the idle query
    // see the same event.
    t.dma_irq_query = [](u32) { return query(DMA); };
    t.sio_query = [](u32) { return query(SIO); };
    t.sio_step = [](i32 n) { step(SIO, static_cast<u32>(n)); };
    t.spu_event_query = [] { return query(SPU); };
    // The SPU is serviced, not stepped: its due time never counts down, and its bare log entry has
    // no cycle number.
    t.spu_event_service = [] { s_log.push_back("spu"); };
    t.scheduled_events = [] { ++s_scheduled_runs; };
    return t;
}

// Steps logged for one device, in order.
std::vector<u32> steps_of(Dev d) {
    std::vector<u32> out;
    // With the colon in the prefix, the SPU's bare entry can never match and reach stoul.
    std::string p = std::string(k_names[d]) + ":";
    for (const auto& s : s_log)
        if (s.rfind(p, 0) == 0) out.push_back(static_cast<u32>(std::stoul(s.substr(p.size()))));
    return out;
}

class CyclesTest : public ::testing::Test {
protected:
    // The due times are cleared before the table is installed, because the charge at the end
    // already queries the devices and derives a deadline from their answers.
    void SetUp() override {
        for (u32& d : s_due) d = k_never;
        s_zero_query = 0;
        timing_ = fake_timing();
        psx_cycles_set_device_timing(&timing_);
        psx_cycles_reset_for_boot();
        g_psx_gcs_recip_q16 = PSX_GCS_ONE;
        g_psx_gcs_frac = 0;
        g_psx_gcs_batch = 0;
        g_event_step_conservative = 0;
        g_ls_replay_active = 0;
        // The service counter moves only while this is on, and services() reads it. It is not set
        // back between tests, so tests compare differences.
        g_plp_cycle_diag = 1;
        // The first commit services the devices once and sets a deadline.
        psx_cpu_charge(0);
        clear_logs();
    }
    // The installed table is a member of the fixture and the accumulator pointer may aim at a
    // test's local variable, so both must be let go before those objects die.
    void TearDown() override {
        psx_cycles_set_device_timing(nullptr);
        g_psx_gcs_recip_q16 = PSX_GCS_ONE;
        g_event_step_conservative = 0;
        g_ls_replay_active = 0;
        g_psx_cyc_local_acc = nullptr;
        g_plp_cycle_diag = 0;
    }
    static void clear_logs() {
        s_log.clear();
        s_events.clear();
        s_scheduled_runs = 0;
    }
    u64 services() const { return g_plp_svc_calls; }

    PsxDeviceTiming timing_{};
};

}  // namespace

TEST_F(CyclesTest, FirstCommitServicesAndTheDeadlineIsCapped) {
    EXPECT_EQ(psx_cycle_count, 0u);
    EXPECT_EQ(psx_next_service_cycle, PSX_SERVICE_HORIZON);  // nothing due: at most 16,384 ahead
    s_due[TIMERS] = 300;
    EXPECT_EQ(psx_devices_recompute_deadline(), 300u);
    s_due[TIMERS] = 0;
    EXPECT_EQ(psx_devices_recompute_deadline(), 1u);  // due now still leaves a cycle
}

// The deadline is 100 away, so the batch limit stays at 64: 30 cycles remain pending, and 30 + 40
// = 70 passes the limit and commits. As 70 is still short of 100, no device is stepped.
TEST_F(CyclesTest, BatchCommitsAtItsLimitWithoutServiceWhenNothingIsDue) {
    psx_next_service_cycle = psx_cycle_count + 100;
    u64 svc = services();
    psx_cyc_charge(30);
    EXPECT_EQ(g_psx_cyc_batch, 30u);
    EXPECT_EQ(g_psx_cyc_batch_limit, 64u);
    EXPECT_EQ(psx_cycle_count, 0u);
    EXPECT_EQ(psx_get_cycle_count(), 30u);
    psx_cyc_charge(40);
    EXPECT_EQ(psx_cycle_count, 70u);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(services(), svc);
}

// A deadline nearer than 64 cycles becomes the batch limit, here 20. The first 10 cycles wait; 10
// + 15 = 25 commits past the deadline, and with nothing due the service covers all 25 in one step.
TEST_F(CyclesTest, BatchThatReachesTheDeadlineServicesDevices) {
    psx_next_service_cycle = psx_cycle_count + 20;
    u64 svc = services();
    psx_cyc_charge(10);
    EXPECT_EQ(g_psx_cyc_batch_limit, 20u);
    EXPECT_EQ(psx_cycle_count, 0u);
    psx_cyc_charge(15);
    EXPECT_EQ(psx_cycle_count, 25u);
    EXPECT_EQ(services(), svc + 1);
    EXPECT_EQ(psx_devices_synced_cycle(), 25u);
    EXPECT_EQ(steps_of(TIMERS), std::vector<u32>{25});
}

// The deadline (40) already lies behind the count (50). The limit is then 1, not a wrapped
// difference, so any charge commits at once.
TEST_F(CyclesTest, PassedDeadlineCommitsANewBatchAtOnce) {
    psx_cycle_count = 50;
    psx_next_service_cycle = 40;
    psx_in_device_service = 1;  // keep the check from servicing here
    psx_cyc_charge(3);
    EXPECT_EQ(psx_cycle_count, 53u);
    psx_in_device_service = 0;
    psx_cycle_count = 50;
    psx_cyc_charge(3);
    EXPECT_EQ(g_psx_cyc_batch_limit, 1u);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(psx_cycle_count, 53u);
}

TEST_F(CyclesTest, InsideGeneratedCodeTheBatchGrowsUntilTheDepthReturnsToZero) {
    s_due[TIMERS] = 100;
    psx_devices_recompute_deadline();
    // Two nested levels: while the depth is above zero the batch ignores its limit, so 50 charges
    // of 7 gather to 350, and only the second end commits them.
    g_psx_cyc_bb_defer = 2;
    for (int i = 0; i < 50; ++i) psx_cyc_charge(7);
    EXPECT_EQ(psx_cycle_count, 0u);
    EXPECT_EQ(g_psx_cyc_batch, 350u);
    psx_cyc_bb_defer_end();
    EXPECT_EQ(psx_cycle_count, 0u);
    u64 svc = services();
    psx_cyc_bb_defer_end();
    EXPECT_EQ(g_psx_cyc_bb_defer, 0u);
    EXPECT_EQ(psx_cycle_count, 350u);
    EXPECT_EQ(services(), svc + 1);
    // One service, with the event's cycle stepped alone.
    EXPECT_EQ(steps_of(TIMERS), (std::vector<u32>{99, 1, 250}));
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0], 100u);
}

TEST_F(CyclesTest, ServiceSplitsAtAnEventAndStepsDevicesInFixedOrder) {
    s_due[CDROM] = 5;
    psx_devices_recompute_deadline();
    EXPECT_EQ(psx_next_service_cycle, 5u);
    // With an event due after 5 cycles the service goes 4, then 1, then the remaining 95, so the
    // event falls on its exact cycle and not somewhere inside a step of 100.
    psx_cpu_charge(100);
    EXPECT_EQ(steps_of(SIO), (std::vector<u32>{4, 1, 95}));
    EXPECT_EQ(s_events, std::vector<u64>{5});
    const std::vector<std::string> first = {"sio:4", "cdrom:4", "dma:4", "timers:4", "vblank:4", "spu"};
    ASSERT_GE(s_log.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(s_log.begin(), s_log.begin() + 6), first);
    EXPECT_EQ(s_scheduled_runs, 3u);  // before the gap, after the split pair, after the rest
    EXPECT_EQ(psx_devices_synced_cycle(), 100u);
}

// While the post-load probe watches, each advance of the service counts with its cycles and the
// largest advance is kept; with the probe off nothing is counted.
TEST_F(CyclesTest, TheServiceCountsItsAdvancesWhileTheProbeWatches) {
    for (const u32 diag : {1u, 0u}) {
        SCOPED_TRACE(diag);
        g_plp_cycle_diag = diag;
        g_plp_adv_calls = g_plp_adv_sum = 0;
        g_plp_adv_max_chunk = 0;
        // The run before left the drive never due, so each run arms it again; the second one
        // splits 4, 1 and 95 from count 100 in the same way.
        s_due[CDROM] = 5;
        psx_devices_recompute_deadline();
        psx_cpu_charge(100);  // advances of 4, 1 and 95
        EXPECT_EQ(g_plp_adv_calls, diag ? 3u : 0u);
        EXPECT_EQ(g_plp_adv_sum, diag ? 100u : 0u);
        EXPECT_EQ(g_plp_adv_max_chunk, diag ? 95u : 0u);
    }
}

TEST_F(CyclesTest, DeviceDueNowIsSteppedOneCycleAtATime) {
    s_zero_query = 1;
    // Without this the commit would stay short of the deadline 16,384 cycles ahead and no service
    // would run. Each query then answers 0, so all 6 cycles are stepped singly and the next
    // deadline is 6 + 1 = 7.
    psx_next_service_cycle = 0;
    psx_cpu_charge(6);
    EXPECT_EQ(steps_of(DMA), (std::vector<u32>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(psx_next_service_cycle, 7u);
}

TEST_F(CyclesTest, ScaledChargesCarryTheFraction) {
    // 0x8000 is half of 0x10000: the first cycle only fills the fraction, the second carries into
    // a whole cycle.
    g_psx_gcs_recip_q16 = 0x8000;  // scale 2
    psx_cpu_charge(1);
    EXPECT_EQ(psx_cycle_count, 0u);
    psx_cpu_charge(1);
    EXPECT_EQ(psx_cycle_count, 1u);
    // 3 x 21845 = 65535, one short of a whole cycle. The first charge therefore commits nothing,
    // the second carries 1 and leaves 65534, and the third carries another.
    g_psx_gcs_recip_q16 = 21845;  // scale 3
    g_psx_gcs_frac = 0;
    u64 base = psx_cycle_count;
    psx_cpu_charge(3);
    EXPECT_EQ(psx_cycle_count - base, 0u);
    psx_cpu_charge(3);
    EXPECT_EQ(psx_cycle_count - base, 1u);
    psx_cpu_charge(3);
    EXPECT_EQ(psx_cycle_count - base, 2u);
}

TEST_F(CyclesTest, ConservativeModeStepsEveryCycle) {
    g_event_step_conservative = 1;
    psx_cpu_charge(10);
    EXPECT_EQ(psx_cycle_count, 10u);
    EXPECT_EQ(steps_of(TIMERS), std::vector<u32>(10, 1));
    EXPECT_EQ(psx_devices_synced_cycle(), 10u);
    // Even a small batched charge is not held back in this mode: the 3 cycles add 3 single steps
    // to the 10 before.
    psx_cyc_charge(3);
    EXPECT_EQ(steps_of(TIMERS).size(), 13u);
}

TEST_F(CyclesTest, ReplayWithoutCycleReplayChangesNothing) {
    g_ls_replay_active = 1;
    // During a replay, charges by either path and the flush are dropped, so neither the count nor
    // the devices move.
    psx_cpu_charge(500);
    psx_cyc_charge(20);
    psx_cyc_batch_flush();
    EXPECT_EQ(psx_cycle_count, 0u);
    EXPECT_TRUE(s_log.empty());
    // Cycle replay counts on from the recorded value, 1000 + 5, and its end puts the real count
    // back. It can begin only while a replay is active.
    ASSERT_TRUE(psx_cycle_replay_begin(1000));
    psx_cpu_charge(5);
    EXPECT_EQ(psx_cycle_replay_end(), 1005u);
    EXPECT_EQ(psx_cycle_count, 0u);
    g_ls_replay_active = 0;
    EXPECT_FALSE(psx_cycle_replay_begin(7));
}

TEST_F(CyclesTest, LocalAccumulatorTakesChargesUntilFlushed) {
    u32 acc = 0;
    g_psx_cyc_local_acc = &acc;
    psx_cyc_charge(12);
    psx_cyc_charge(30);
    EXPECT_EQ(acc, 42u);
    EXPECT_EQ(psx_get_cycle_count(), 42u);
    EXPECT_EQ(psx_cycle_count, 0u);
    // The flush commits and empties the accumulator but leaves it installed, so later charges
    // still go there.
    psx_cyc_batch_flush();
    EXPECT_EQ(acc, 0u);
    EXPECT_EQ(g_psx_cyc_local_acc, &acc);
    EXPECT_EQ(psx_cycle_count, 42u);
    acc = PSX_CYC_ACC_MAX - 1;
    psx_cyc_charge(5);  // would pass the accumulator's bound: the old value is committed
    EXPECT_EQ(acc, 5u);
    EXPECT_EQ(psx_cycle_count, 42u + PSX_CYC_ACC_MAX - 1);
}

TEST_F(CyclesTest, MmioSyncBringsDevicesToTheExactCycle) {
    psx_next_service_cycle = 1000;
    // 17 cycles lie under the batch limit and far from the deadline, so only the sync makes them
    // visible to the devices.
    psx_cyc_charge(17);
    EXPECT_EQ(psx_devices_synced_cycle(), 0u);
    psx_devices_mmio_sync();
    EXPECT_EQ(psx_cycle_count, 17u);
    EXPECT_EQ(psx_devices_synced_cycle(), 17u);
    EXPECT_EQ(steps_of(SIO), std::vector<u32>{17});
}

// The cycle sampler: the first service arms it a period on; the deadline never passes the next
// sample; a service that reaches it reports how many periods went by and moves on by as many.
TEST_F(CyclesTest, CycleSamplerArmsCountsPeriodsAndBoundsTheDeadline) {
    struct Sample {
        u64 now;
        u32 periods;
        u64 previous;
    };
    // The hook is a plain function pointer, so its lambda cannot capture; the samples need static
    // storage and are cleared for each run.
    static std::vector<Sample> samples;
    samples.clear();
    psx_cycle_sample_period = 1000;
    psx_cycle_sample_hook = [](u64 now, u32 periods, u64 previous) { samples.push_back({now, periods, previous}); };
    psx_next_service_cycle = 0;
    psx_cpu_charge(10);  // arms the first sample at 1,010
    EXPECT_TRUE(samples.empty());
    EXPECT_EQ(psx_next_service_cycle, 1010u) << "nothing due: the next sample bounds the deadline";
    psx_cpu_charge(1000);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].now, 1010u);
    EXPECT_EQ(samples[0].periods, 1u);
    // The third value is the cycle at which the sample was due, not that of an earlier report.
    EXPECT_EQ(samples[0].previous, 1010u);
    EXPECT_EQ(psx_next_service_cycle, 2010u);
    // From 1,010 to 4,510 the sample points 2,010, 3,010 and 4,010 pass: one call reports 3
    // periods and the next point is 5,010.
    psx_advance_cycles(3500);  // three periods pass in one service
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[1].now, 4510u);
    EXPECT_EQ(samples[1].periods, 3u);
    EXPECT_EQ(samples[1].previous, 2010u);
    EXPECT_EQ(psx_next_service_cycle, 5010u);
    // The new period reports nothing itself; the sync at 4,511 sets the next point 100 cycles on,
    // at 4,611.
    psx_cycle_sample_period = 100;  // a shorter period re-arms from the next service
    psx_cpu_charge(1);
    psx_devices_mmio_sync();
    EXPECT_EQ(samples.size(), 2u);
    EXPECT_EQ(psx_next_service_cycle, 4611u);
    psx_cycle_sample_period = 0;
    psx_cycle_sample_hook = nullptr;
}

TEST_F(CyclesTest, IdleEventQueryHonoursTheSpuMaskBit) {
    s_due[SPU] = 30;
    s_due[VBLANK] = 900;
    i_mask = 0;
    EXPECT_EQ(psx_idle_cycles_to_next_observable_event(), 900u);
    // Bit 9 is the SPU's interrupt. While it is masked, its event 30 cycles away is passed over
    // for the vertical blank at 900.
    i_mask = 1u << 9;
    EXPECT_EQ(psx_idle_cycles_to_next_observable_event(), 30u);
    s_due[TIMERS] = 0;
    EXPECT_EQ(psx_idle_cycles_to_next_observable_event(), 1u);
    i_mask = 0;
}

TEST_F(CyclesTest, ResyncAfterRestoreResetsTimingUnlessTheStateCarriedIt) {
    CPUState cpu{};
    cpu.load_latency[3] = 9;
    cpu.pending_load_reg = 4;
    // The count jumps without the devices having run. The resync takes 5,000 as already stepped,
    // drops the 12 pending cycles and sets the deadline to 0, so the next commit services.
    psx_cycle_count = 5000;
    g_psx_cyc_batch = 12;
    psx_cycles_resync_after_restore(&cpu);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(psx_devices_synced_cycle(), 5000u);
    EXPECT_EQ(psx_next_service_cycle, 0u);
    EXPECT_EQ(cpu.load_latency[3], 0u);
    EXPECT_EQ(cpu.pending_load_reg, PSX_NO_LOAD_REG);
    EXPECT_EQ(cpu.prev_pending_load_reg, PSX_NO_LOAD_REG);
    EXPECT_EQ(cpu.muldiv_ready_cycle, 5000u);
    EXPECT_EQ(cpu.gte_ready_cycle, 5000u);
}

// ---- Frozen time ----

TEST_F(CyclesTest, UnchargedSpanUnderItsLimitCostsNothing) {
    psx_cpu_charge(250);
    clear_logs();
    psx_cycle_freeze_state save{};
    ASSERT_TRUE(psx_cycle_uncharged_begin(&save, 100000));
    for (int i = 0; i < 100; ++i) psx_cpu_charge(10);
    EXPECT_EQ(psx_cycle_uncharged_counted(), 1000u);
    EXPECT_TRUE(psx_cycle_uncharged_end(&save));
    EXPECT_EQ(psx_cycle_count, 250u);
    EXPECT_TRUE(s_log.empty());
    EXPECT_EQ(psx_cycle_uncharged_counted(), 0u);
}

TEST_F(CyclesTest, UnchargedSpanPastItsLimitThawsAndStaysCharged) {
    psx_cycle_freeze_state save{};
    ASSERT_TRUE(psx_cycle_uncharged_begin(&save, 100));
    // The limit of 100 is looked at only when a commit reaches the deadline. The charge to 17,000
    // thaws time, the one to 18,000 services, and the whole 20,000 stay on the count.
    for (int i = 0; i < 20; ++i) psx_cpu_charge(1000);  // the deadline is 16,384 cycles away
    EXPECT_EQ(g_psx_guest_time_frozen, 0u);
    EXPECT_FALSE(s_log.empty());
    // Thawed at the first deadline (17,000); the next commit stepped the devices up to it.
    EXPECT_EQ(psx_devices_synced_cycle(), 18000u);
    EXPECT_FALSE(psx_cycle_uncharged_end(&save));
    EXPECT_EQ(psx_cycle_count, 20000u);
}

TEST_F(CyclesTest, FrozenTimeNeverStepsDevicesAndOverrunFiresOnce) {
    static int overruns;
    overruns = 0;
    s_due[TIMERS] = 50;
    psx_devices_recompute_deadline();
    psx_cycle_freeze_state save{};
    ASSERT_TRUE(psx_cycle_freeze_begin(&save, 20000, [] { ++overruns; }));
    EXPECT_EQ(g_psx_render_pass_active, 1u);
    psx_cycle_freeze_state nested{};
    EXPECT_FALSE(psx_cycle_freeze_begin(&nested, 0, nullptr));
    EXPECT_FALSE(psx_cycle_uncharged_begin(&nested, 0));
    // 100,000 frozen cycles pass many deadlines and the 20,000 limit, yet no device is stepped and
    // the overrun callback runs once.
    for (int i = 0; i < 100; ++i) psx_cpu_charge(1000);
    EXPECT_TRUE(s_log.empty());
    EXPECT_EQ(overruns, 1);
    EXPECT_GT(psx_next_service_cycle, psx_cycle_count);
    psx_devices_mmio_sync();
    EXPECT_TRUE(s_log.empty());
    psx_cycle_freeze_end(&save);
    EXPECT_EQ(g_psx_render_pass_active, 0u);
    EXPECT_EQ(psx_cycle_count, 0u);
    // After the end the counter's interrupt fires on the restored time line.
    psx_cpu_charge(60);
    EXPECT_EQ(s_events, std::vector<u64>{50});
}

TEST(CyclesEnv, ConservativeSwitchIsReadFromTheEnvironment) {
    setenv("PSX_EVENT_STEP_CONSERVATIVE", "1", 1);
    // Environment values are cached, so each change needs this reset before the switch is read
    // again.
    psx_env_reset_for_tests();
    psx_event_step_conservative_env_init();
    EXPECT_EQ(g_event_step_conservative, 1u);
    setenv("PSX_EVENT_STEP_CONSERVATIVE", "0", 1);
    psx_env_reset_for_tests();
    psx_event_step_conservative_env_init();
    EXPECT_EQ(g_event_step_conservative, 0u);
    unsetenv("PSX_EVENT_STEP_CONSERVATIVE");
    psx_env_reset_for_tests();
}
