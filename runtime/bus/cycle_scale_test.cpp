// Guest cycle scale and the idle skip: the scale's gates and predicates, the detector fed by
// hand against stand-in devices, and guest programs that wait on the real machine.
#include "runtime/bus/cycle_scale.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/common/env.h"
#include "runtime/devices/test/device_guest_test_util.h"

namespace {

// ---- Guest cycle scale ----

u32 s_ram_word = 0;
// Ignores the address and cuts the word to the size asked for. Size 4 is handled apart because a
// shift by 32 is undefined.
u32 read_fake_ram(u32, u32 size) { return size == 4 ? s_ram_word : s_ram_word & ((1u << (8 * size)) - 1); }

// The scale lives in globals shared by the whole test program, so it is put back both before and
// after each test.
class CycleScaleTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        psx_guest_cycle_scale_ram_gate_clear();
        psx_guest_cycle_scale_set_gated(0);
        psx_guest_cycle_scale_gate_open(false);
        psx_guest_cycle_scale_set(1);
        psx_guest_cycle_scale_set_ram_reader(nullptr);
        s_ram_word = 0;
    }
};

TEST_F(CycleScaleTest, ScaleThreeCarriesTheFractionOneChargeAtATime) {
    psx_guest_cycle_scale_set(3);
    EXPECT_EQ(g_psx_gcs_recip_q16, 21845u);
    EXPECT_EQ(psx_guest_cycle_scale(), 3u);
    // The exact division 65536 / 64, with rounding making no difference; the next value, 100, is
    // clamped to 64.
    psx_guest_cycle_scale_set(64);
    EXPECT_EQ(g_psx_gcs_recip_q16, 1024u);
    psx_guest_cycle_scale_set(100);
    EXPECT_EQ(psx_guest_cycle_scale_config(), 64u);
    psx_guest_cycle_scale_set(0);
    EXPECT_EQ(g_psx_gcs_recip_q16, PSX_GCS_ONE);

    // Charged three cycles at a time: each 3 x 21,845 falls one short of a whole cycle, so the
    // commits are 0, 1 and 1 (2 cycles for 9 instruction cycles, not 3).
    psx_guest_cycle_scale_set(3);
    g_psx_gcs_frac = 0;
    u32 commits[3];
    // Each charge adds 65535. The running sums are 65535 (commit 0), 131070 (commit 1, carry
    // 65534) and 131069 (commit 1).
    for (u32& c : commits) c = psx_cyc_scale(3);
    EXPECT_EQ(commits[0], 0u);
    EXPECT_EQ(commits[1], 1u);
    EXPECT_EQ(commits[2], 1u);
}

TEST_F(CycleScaleTest, ModGateClosesTheScaleAndReportsTheChange) {
    psx_guest_cycle_scale_set(4);
    psx_guest_cycle_scale_set_gated(1);
    // Gating was switched on with the gate still closed from reset(), so the scale drops without a
    // gate call.
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    EXPECT_EQ(psx_guest_cycle_scale_gate_open(true), 16384u) << "the new reciprocal";
    EXPECT_EQ(psx_guest_cycle_scale_gate_open(true), 4u) << "unchanged: the live scale";
    // A nonzero value is planted so that the zero expected below must come from the change of
    // scale.
    g_psx_gcs_frac = 123;
    EXPECT_EQ(psx_mod_guest_cycle_scale(), 4u);
    psx_guest_cycle_scale_gate_open(false);
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    EXPECT_EQ(g_psx_gcs_frac, 0u) << "a change of the live scale drops the fraction";
}

TEST_F(CycleScaleTest, RamPredicatesForceScaleOneUntilAVblankWhereAllHold) {
    psx_guest_cycle_scale_set(4);
    psx_guest_cycle_scale_set_ram_reader(read_fake_ram);
    ASSERT_TRUE(psx_guest_cycle_scale_ram_gate_add(0x80010000u, 2, 0xFFFFFFu, 0x1234));
    EXPECT_EQ(psx_guest_cycle_scale(), 1u) << "at once";
    EXPECT_EQ(g_psx_gcs_recip_q16, PSX_GCS_ONE);
    // One below the wanted value, so the vertical blank runs the comparison and must leave the
    // gate closed.
    s_ram_word = 0x1233;
    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    s_ram_word = 0xAB1234;  // the mask was cut to the predicate's 16 bits
    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(psx_guest_cycle_scale(), 4u);

    psx_gcs_snapshot snap{};
    // Larger than 16 bits on purpose: the snapshot copies it whole and the restore cuts it.
    g_psx_gcs_frac = 0x1FFFF;
    psx_guest_cycle_scale_snapshot(&snap);
    EXPECT_EQ(snap.ram_open, 1u);
    s_ram_word = 0;
    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    // RAM still holds 0 here, so the scale of 4 can come only from the record's held flag.
    psx_guest_cycle_scale_restore(&snap);
    EXPECT_EQ(psx_guest_cycle_scale(), 4u);
    EXPECT_EQ(g_psx_gcs_frac, 0xFFFFu) << "the record's low 16 bits";

    // With the gate too: both must be open.
    psx_guest_cycle_scale_set_gated(1);
    // The mod gate has stayed closed since reset(), and the record restored that state too; the
    // held predicate is not enough on its own.
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    psx_guest_cycle_scale_gate_open(true);
    EXPECT_EQ(psx_guest_cycle_scale(), 4u);
}

TEST_F(CycleScaleTest, BadPredicatesAreRefused) {
    EXPECT_FALSE(psx_guest_cycle_scale_ram_gate_add(0x80010000u, 3, 0xFF, 1)) << "size 3";
    EXPECT_FALSE(psx_guest_cycle_scale_ram_gate_add(0x80010002u, 4, 0xFF, 1)) << "misaligned";
    EXPECT_FALSE(psx_guest_cycle_scale_ram_gate_add(0x1F800000u, 4, 0xFF, 1)) << "scratchpad";
    EXPECT_FALSE(psx_guest_cycle_scale_ram_gate_add(0x1F801070u, 4, 0xFF, 1)) << "I/O";
    // Fills the table with valid predicates, so the ninth, valid in itself, is refused for lack of
    // room.
    for (u32 i = 0; i < 8; ++i) EXPECT_TRUE(psx_guest_cycle_scale_ram_gate_add(0x80010000u + 4 * i, 4, ~0u, i));
    EXPECT_FALSE(psx_guest_cycle_scale_ram_gate_add(0x80020000u, 4, ~0u, 0)) << "a ninth";
}

// ---- The detector against stand-in devices ----

constexpr u32 k_never = 0xFFFFFFFFu;
u32 s_vblank_due = k_never;
u32 vblank_query() { return s_vblank_due; }
// A blank happens once: with 10 cycles due, a step of 4 leaves 6, and a step of 10 or more leaves
// none. The no-event value is not counted down.
void vblank_step(u32 n) { s_vblank_due = s_vblank_due == k_never ? k_never : s_vblank_due > n ? s_vblank_due - n : k_never; }
u32 never(u32) { return k_never; }
u32 never0() { return k_never; }
void nothing(u32) {}
void nothing_i(i32) {}
void nothing0() {}

// The entries are positional and must follow the field order of PsxDeviceTiming. Apart from the
// vertical blank, the queries report no event.
constexpr PsxDeviceTiming k_timing = {vblank_query, vblank_step, never, nothing, never, nothing, never0,
                                      nothing, never, never, nothing_i, never0, nothing0, nothing0};

// Plays the guest by hand: a test changes registers or counters, advances time and reports the
// loop head, with no guest code running.
class IdleDetectorTest : public ::testing::Test {
protected:
    static constexpr u32 k_loop = 0x80010040u;

    void SetUp() override {
        psx_cycles_set_device_timing(&k_timing);
        psx_cycles_reset_for_boot();
        // Set directly, so the result does not depend on the environment. With the extension at 0,
        // every visit takes the plain-loop path.
        g_idle_skip_enabled = 1;
        g_idle_skip_ext = 0;
        i_mask = 0;
        psx_idle_skip_set_audited_only(false);
        psx_idle_skip_resync_after_restore(0);
        s_vblank_due = k_never;
        psx_advance_cycles(1);  // the first service sets a deadline
        // The skip count runs on across tests, so each test measures from here.
        skips0_ = g_idle_skip_count;
    }
    void TearDown() override {
        psx_cycles_set_device_timing(nullptr);
        psx_cycles_reset_for_boot();
        // Back to unresolved, so that later users read the environment again.
        g_idle_skip_enabled = -1;
        g_idle_skip_ext = -1;
    }
    // Devices stepped to now, and the vertical blank `due` cycles ahead.
    void vblank_in(u32 due) {
        // Cycles still pending would otherwise be taken off the new distance, bringing the blank
        // closer than the test asked.
        psx_devices_mmio_sync();
        s_vblank_due = due;
    }
    // One iteration of q cycles ending back at the loop head.
    void iterate(u32 q, void (*body)(CPUState*) = nullptr) {
        if (body) body(&cpu);
        psx_advance_cycles(q);
        psx_idle_note_check(&cpu, k_loop);
    }
    u64 skips() const { return g_idle_skip_count - skips0_; }

    CPUState cpu{};
    u64 skips0_ = 0;
};

TEST_F(IdleDetectorTest, RamPollIsSkippedAfterItsFourthIdenticalIterationPastTheVblank) {
    cpu.gpr[8] = 0x1234;
    i_mask = 0;  // the vertical blank counts even while masked
    psx_idle_note_check(&cpu, k_loop);  // the candidate
    iterate(8);                         // the first snapshot
    // These bring the streak to 3, and compare() needs more than 3 to skip.
    for (int i = 0; i < 3; ++i) iterate(8);
    EXPECT_EQ(skips(), 0u) << "three identical iterations";
    vblank_in(10000);
    const u64 event = psx_cycle_count + 10000;
    // The fourth match. The blank was set just before it, so the distance is known when the skip
    // is computed.
    iterate(8);
    ASSERT_EQ(skips(), 1u);
    EXPECT_EQ(g_idle_skip_last_pc, k_loop);
    EXPECT_EQ(g_idle_skip_last_quantum, 8u);
    EXPECT_GE(psx_cycle_count, event);
    EXPECT_LE(psx_cycle_count - event, 8u) << "at most one iteration past the event";

    // A zero quantum breaks the streak; four identical iterations are needed again.
    iterate(0);
    for (int i = 0; i < 3; ++i) iterate(8);
    EXPECT_EQ(skips(), 1u);
}

TEST_F(IdleDetectorTest, DelayLoopStopsAtOneNeverZero) {
    cpu.gpr[8] = 100000;
    vblank_in(1000000);
    auto dec = [](CPUState* c) { --c->gpr[8]; };
    psx_idle_note_check(&cpu, k_loop);
    // The first pass takes the snapshot at 99999 and the next four match. At 99995 the counter
    // limit of 99994 iterations is lower than the distance to the blank allows, which leaves 1.
    for (int i = 0; i < 6 && skips() == 0; ++i) iterate(4, dec);
    ASSERT_EQ(skips(), 1u);
    EXPECT_EQ(cpu.gpr[8], 1u);
}

TEST_F(IdleDetectorTest, DeviceReadEveryIterationIsNeverSkipped) {
    vblank_in(100000);
    psx_idle_note_check(&cpu, k_loop);
    // The access count differs on every visit, so the loop goes back to candidate each time and a
    // snapshot is never taken.
    for (int i = 0; i < 50; ++i) iterate(8, [](CPUState*) { ++g_mmio_access_count; });
    EXPECT_EQ(skips(), 0u);
}

TEST_F(IdleDetectorTest, ASkipBeyondTheLimitIsNotMadeAtAll) {
    struct Case {
        u32 due;
        bool skipped;
    };
    // At 4 cycles an iteration, 1200004 needs 300001 iterations, which is over the limit. 1200000
    // needs 300000 and meets it exactly, which is allowed.
    for (const Case c : {Case{1200004, false}, Case{1200000, true}}) {
        // Both cases share one test body, so the clock, the detector and the skip baseline are set
        // up afresh for each.
        SetUp();
        psx_idle_note_check(&cpu, k_loop);
        // One snapshot and three matches; the iteration after the blank is placed is the one that
        // may skip.
        for (int i = 0; i < 4; ++i) iterate(4);
        vblank_in(c.due);
        const u64 at = psx_cycle_count;
        iterate(4);
        EXPECT_EQ(skips(), c.skipped ? 1u : 0u) << c.due;
        if (c.skipped) {
            // The 4 cycles are the iteration's own; the rest is the skip.
            EXPECT_EQ(psx_cycle_count - at, 4u + 1200000u);
        }
    }
}

TEST_F(IdleDetectorTest, AStoreInTheLoopRestartsAndAuditedOnlyIgnoresOtherSites) {
    vblank_in(100000);
    psx_idle_note_check(&cpu, k_loop);
    // Nothing is written to memory: raising the store count is enough to make each visit restart
    // the candidate.
    for (int i = 0; i < 20; ++i) iterate(8, [](CPUState*) { ++g_guest_store_count; });
    EXPECT_EQ(skips(), 0u);

    // Deliberately not k_loop, so the twenty quiet iterations below, far more than a skip needs,
    // must be ignored.
    const u32 sites[] = {0x80020000u};
    psx_idle_skip_set_store_counter_sites(sites, 1);
    psx_idle_skip_set_audited_only(true);
    for (int i = 0; i < 20; ++i) iterate(8);
    EXPECT_EQ(skips(), 0u) << "not an audited site";
    // SetUp() does not empty the site list, so it is cleared here for later tests.
    psx_idle_skip_set_store_counter_sites(nullptr, 0);
    psx_idle_skip_set_audited_only(false);
}

// ---- Guest programs on the real machine ----

enum { R_FRAMES, R_VBLANKS, R_DELAY_DONE };
constexpr u32 k_mode = 0x80180100u, k_frames = 0x80180104u, k_delay = 0x80180108u;

// Runs a real guest executable, so interrupt checks and cycle charging come from the machine and
// not from hand-made calls.
class IdleGuest : public device_guest::GuestMachine {
protected:
    void TearDown() override {
        g_idle_skip_enabled = -1;
        device_guest::GuestMachine::TearDown();
    }
    // Loads the program, writes its three parameters into guest memory, runs it to the stop
    // address and returns its v0, which the tests expect to be 0.
    u32 run_idle(u32 mode, u32 frames, u32 delay_iterations, bool skip) {
        // Forces the setting either way, so the environment has no say.
        g_idle_skip_enabled = skip ? 1 : 0;
        interp_test::ExeImage exe;
        EXPECT_TRUE(interp_test::read_exe(HALCYNE_GUEST_IDLE_WAIT_EXE, &exe));
        const u32 stop = interp_test::load_exe(cpu, exe);
        psx_write_word(k_mode, mode);
        psx_write_word(k_frames, frames);
        psx_write_word(k_delay, delay_iterations);
        // Taken for each run, so skips() counts the latest run alone even when a test makes two.
        skips0_ = g_idle_skip_count;
        run(exe.pc0, stop, 50000000);
        // Tells a program that finished from one that was cut off.
        EXPECT_EQ(cpu.pc, stop);
        return cpu.gpr[interp_test::v0];
    }
    u64 skips() const { return g_idle_skip_count - skips0_; }
    u64 skips0_ = 0;
};

TEST_F(IdleGuest, PollAndDelayLoopsAreSkippedAndTheProgramSeesTheSameResult) {
    ASSERT_EQ(run_idle(0, 4, 20000, true), 0u);
    EXPECT_EQ(result(R_FRAMES), 4u);
    EXPECT_GE(result(R_VBLANKS), 4u);
    // The skip leaves the counter at 1, so the guest still makes the last pass and reports its
    // full count.
    EXPECT_EQ(result(R_DELAY_DONE), 20000u) << "the delay loop still ends by itself";
    // Four frames with two waiting loops each give at least 8 skips.
    EXPECT_GE(skips(), 8u) << "each frame's poll and delay loop";
}

TEST_F(IdleGuest, NothingIsSkippedWhenOffOrWhenTheLoopReadsADevice) {
    ASSERT_EQ(run_idle(0, 2, 2000, false), 0u);
    EXPECT_EQ(result(R_FRAMES), 2u);
    EXPECT_EQ(skips(), 0u);
    // Skipping is on this time, so the zero must come from the detector refusing the device poll.
    // The delay count is 0, so that loop adds no long wait of its own.
    ASSERT_EQ(run_idle(1, 2, 0, true), 0u);
    EXPECT_EQ(result(R_FRAMES), 2u);
    EXPECT_EQ(skips(), 0u) << "an I_STAT poll";
}

}  // namespace
