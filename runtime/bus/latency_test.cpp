/*
 * Checks the multiply/divide and GTE waits by measuring how far the guest clock moves around each
 * call. Setting a unit records a ready cycle, and a later stall or read pays whatever is left of
 * it. The fixture gives each test a fresh clock, an unscaled rate and a cleared CPU state. The
 * last test runs the inline quick forms against the full functions from identical starting states.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/cycles.h"

namespace {

class LatencyTest : public ::testing::Test {
protected:
    // Also called directly by the last test, which needs the same clean start for each row.
    void SetUp() override {
        psx_cycles_set_device_timing(nullptr);
        psx_cycles_reset_for_boot();
        g_psx_gcs_recip_q16 = PSX_GCS_ONE;
        g_psx_gcs_frac = 0;
        psx_cpu_charge(0);
        std::memset(&cpu_, 0, sizeof cpu_);
        // Must follow the memset, which would otherwise leave register 0 named as the pending
        // load.
        cpu_.pending_load_reg = PSX_NO_LOAD_REG;
    }
    // The scale is global, so a test that halves it must not pass it on to the next.
    void TearDown() override {
        g_psx_gcs_recip_q16 = PSX_GCS_ONE;
        g_psx_gcs_frac = 0;
    }
    // Returns the guest cycles that pass while f runs.
    template <typename F>
    u64 cost(F&& f) {
        u64 t = psx_get_cycle_count();
        f();
        return psx_get_cycle_count() - t;
    }
    CPUState cpu_{};
};

}  // namespace

// The table is indexed by the leading zeros of the operand: 0x7FF has 21 and costs 7, 0x800 has 20
// and costs 10, 0x100000 has 11 and costs 14. Signed operands are folded first, so -0x800 becomes
// 0x7FF and -0x100000 becomes 0xFFFFF. The 0x400 bit ORed in keeps 0 inside the table.
TEST_F(LatencyTest, MultiplyLatencyDependsOnTheOperandSize) {
    struct Row {
        i32 x;
        u32 lat;
    };
    for (Row r : {Row{0, 7}, Row{0x7FF, 7}, Row{-0x800, 7}, Row{-1, 7}, Row{0x800, 10}, Row{0xFFFFF, 10},
                  Row{-0x100000, 10}, Row{0x100000, 14}, Row{INT32_MIN, 14}, Row{INT32_MAX, 14}})
        EXPECT_EQ(psx_mult_latency_s(r.x), r.lat) << r.x;
    EXPECT_EQ(psx_mult_latency_u(0x7FFu), 7u);
    EXPECT_EQ(psx_mult_latency_u(0x800u), 10u);
    EXPECT_EQ(psx_mult_latency_u(0xFFFFFFFFu), 14u);  // no sign folding for MULTU
}

TEST_F(LatencyTest, MultiplyChargesNothingUntilTheResultIsRead) {
    EXPECT_EQ(cost([&] { psx_muldiv_set(&cpu_, psx_mult_latency_s(0x7FF)); }), 0u);
    EXPECT_EQ(cost([&] { psx_muldiv_stall(&cpu_); }), 7u);
    // The first stall brought the clock up to the ready cycle, so a second one finds nothing left.
    EXPECT_EQ(cost([&] { psx_muldiv_stall(&cpu_); }), 0u);
}

TEST_F(LatencyTest, DivideStallsForWhatRemains) {
    psx_muldiv_set(&cpu_, 37);
    psx_advance_cycles(36);
    EXPECT_EQ(cost([&] { psx_muldiv_stall(&cpu_); }), 0u);  // a single remaining cycle is absorbed
    // The ready cycle is pulled back to now, so the absorbed cycle cannot be charged later.
    EXPECT_EQ(cpu_.muldiv_ready_cycle, psx_cycle_count);

    psx_muldiv_set(&cpu_, 37);
    psx_advance_cycles(30);
    cpu_.load_countdown_reg = 4;
    cpu_.load_latency[4] = 10;
    EXPECT_EQ(cost([&] { psx_muldiv_stall(&cpu_); }), 7u);
    // The 7 stalled cycles come off the 10 held for register 4.
    EXPECT_EQ(cpu_.load_latency[4], 3u);  // the stall also runs down the load shadow
}

// The stall has to commit the batch before comparing: 37 - 20 leaves 17, where ignoring the batch
// would charge all 37.
TEST_F(LatencyTest, BatchedCyclesCountBeforeTheReadyCycle) {
    psx_muldiv_set(&cpu_, 37);
    g_psx_cyc_bb_defer = 1;
    psx_cyc_charge(20);  // still batched
    g_psx_cyc_bb_defer = 0;
    EXPECT_EQ(cost([&] { psx_muldiv_stall(&cpu_); }), 17u);
}

TEST_F(LatencyTest, ScaledDivideCarriesTheFraction) {
    // One half in 16.16 fixed point: 37 becomes 18.5, giving 18 with a half carried, and the
    // second time 18.5 + 0.5 = 19. Setting does not move the clock, so both are measured from the
    // same now.
    g_psx_gcs_recip_q16 = 0x8000;
    u64 now = psx_cycle_count;
    psx_muldiv_set(&cpu_, 37);
    EXPECT_EQ(cpu_.muldiv_ready_cycle - now, 18u);
    psx_muldiv_set(&cpu_, 37);
    EXPECT_EQ(cpu_.muldiv_ready_cycle - now, 19u);
}

TEST_F(LatencyTest, GteCommandsWaitForThePreviousOne) {
    EXPECT_EQ(psx_gte_cmd_latency(0x30u), 22u);              // RTPT
    EXPECT_EQ(psx_gte_cmd_latency(0x0180001u), 14u);  // RTPS: only bits 0-5 select
    EXPECT_EQ(psx_gte_cmd_latency(0x3Fu), 38u);
    EXPECT_EQ(psx_gte_cmd_latency(0x02u), 0u);
    psx_gte_set(&cpu_, psx_gte_cmd_latency(0x30u));
    // The second command first waits out the 22 cycles of the first, then starts its own 14, which
    // the next stall pays.
    EXPECT_EQ(cost([&] { psx_gte_set(&cpu_, psx_gte_cmd_latency(0x01u)); }), 22u);
    EXPECT_EQ(cost([&] { psx_gte_stall(&cpu_); }), 14u);
    psx_gte_set(&cpu_, psx_gte_cmd_latency(0x02u));
    EXPECT_EQ(cost([&] { psx_gte_stall(&cpu_); }), 0u);
}

TEST_F(LatencyTest, GteReadHandsTheStallToTheLoadDelayModel) {
    psx_gte_set(&cpu_, 13);  // NCS
    psx_advance_cycles(3);
    // 13 - 3 = 10 cycles remain; they are charged and also recorded as the pending load's latency.
    EXPECT_EQ(cost([&] { psx_gte_read(&cpu_, 5); }), 10u);
    EXPECT_EQ(cpu_.pending_load_reg, 5u);
    EXPECT_EQ(cpu_.pending_load_latency, 10u);
    // With the result ready, the latency is cleared instead of keeping the old 10, while the
    // destination still moves to register 6.
    EXPECT_EQ(cost([&] { psx_gte_read(&cpu_, 6); }), 0u);
    EXPECT_EQ(cpu_.pending_load_latency, 0u);
    EXPECT_EQ(cpu_.pending_load_reg, 6u);
}

// The inline waits of generated code: where a quick form answers, it leaves what its full form
// leaves; where it declines, it has changed nothing.
TEST_F(LatencyTest, QuickWaitsAnswerOnlyAsTheFullWaitWould) {
    enum Kind { Set, Stall, GteStall, GteRead };
    struct Row {
        Kind kind;
        i32 ready;   // ready cycle against now
        u32 batch;   // cycles batched but not committed
        bool scaled;
    };
    // The rows put the ready cycle before, at, one past and well past now, some with cycles still
    // batched, and one at half scale.
    const Row rows[] = {
        {Set, 0, 0, false},      {Set, 0, 5, false},       {Set, 0, 0, true},       {Stall, -1, 0, false},
        {Stall, 0, 0, false},    {Stall, 1, 0, false},     {Stall, 9, 0, false},    {Stall, -3, 4, false},
        {GteStall, -1, 0, false}, {GteStall, 6, 0, false}, {GteStall, -1, 2, false}, {GteRead, 0, 0, false},
        {GteRead, 4, 0, false},  {GteRead, -2, 3, false},
    };
    struct State {
        CPUState cpu;
        u64 now;
        u32 batch;
    };
    auto start = [&](const Row& r) {
        SetUp();
        g_psx_gcs_recip_q16 = r.scaled ? 0x8000 : PSX_GCS_ONE;
        // Moves the clock off zero so that a ready cycle of now - 3 does not wrap below it.
        psx_advance_cycles(100);
        // Going through i64 sign-extends, so adding -1 as a u64 steps back one cycle.
        cpu_.muldiv_ready_cycle = cpu_.gte_ready_cycle = psx_cycle_count + static_cast<u64>(static_cast<i64>(r.ready));
        // A nonzero marker, so that a read which clears the latency shows up in the comparison.
        cpu_.pending_load_latency = 7;
        // Charged last, with deferral on, so the cycles are still uncommitted when the wait under
        // test begins.
        g_psx_cyc_bb_defer = 1;
        psx_cyc_charge(r.batch);
        g_psx_cyc_bb_defer = 0;
    };
    auto state = [&] { return State{cpu_, psx_cycle_count, g_psx_cyc_batch}; };
    // Compares the whole CPU state byte by byte, so a stray write to an unrelated field fails too.
    auto same = [](const State& a, const State& b) {
        return std::memcmp(&a.cpu, &b.cpu, sizeof a.cpu) == 0 && a.now == b.now && a.batch == b.batch;
    };
    for (const Row& r : rows) {
        start(r);
        const State before = state();
        bool quick = false;
        switch (r.kind) {
            case Set: quick = psx_muldiv_set_quick(&cpu_, 37); break;
            case Stall: quick = psx_muldiv_stall_quick(&cpu_); break;
            case GteStall: quick = psx_gte_stall_quick(&cpu_); break;
            case GteRead: quick = psx_gte_read_quick(&cpu_, 9); break;
        }
        const State after_quick = state();
        // The index comes from the element's address, which works only because r is a reference
        // into rows.
        const int row = static_cast<int>(&r - rows);
        if (!quick) {
            EXPECT_TRUE(same(before, after_quick)) << "row " << row;
            continue;
        }
        // A quick form may answer only with an empty batch; otherwise its view of now would be
        // behind.
        EXPECT_EQ(r.batch, 0u) << "row " << row;
        // The quick call may have changed the state, so the full form starts again from the same
        // row.
        start(r);
        switch (r.kind) {
            case Set: psx_muldiv_set(&cpu_, 37); break;
            case Stall: psx_muldiv_stall(&cpu_); break;
            case GteStall: psx_gte_stall(&cpu_); break;
            case GteRead: psx_gte_read(&cpu_, 9); break;
        }
        EXPECT_TRUE(same(state(), after_quick)) << "row " << row;
    }
    // The common cases do answer the quick way.
    start({Stall, -1, 0, false});
    // The loop alone would also pass if the quick forms declined every time; these checks rule
    // that out for a finished stall and a ready read.
    EXPECT_TRUE(psx_muldiv_stall_quick(&cpu_));
    start({GteRead, 0, 0, false});
    EXPECT_TRUE(psx_gte_read_quick(&cpu_, 9));
    EXPECT_EQ(cpu_.pending_load_reg, 9u);
    EXPECT_EQ(cpu_.pending_load_latency, 0u);
}
