#include "runtime/hle/bios_hle.h"

#include <gtest/gtest.h>

#include "runtime/cpu/test/core_test_fixture.h"
#include "runtime/cpu/interp.h"

using namespace psx_test;

namespace {

constexpr u32 k_table = 0x80008000u;  // event control blocks
constexpr u32 k_anchor = 0xBFC0DE00u;
constexpr u32 k_ra = 0x80070000u;

// Records the registers and execution phase it was entered with, marks its block ready, and
// returns to ra.
u32 g_handler_phase = 0;
u32 g_handler_ra = 0;
void fn_handler(CPUState* c) {
    fn_enter();
    g_trace.push_back(0xE1);
    g_handler_phase = g_exec_phase;
    g_handler_ra = c->gpr[31];
    c->gpr[2] = 0x77;
    fn_transfer(c, c->gpr[31]);
    fn_exit();
}

class BiosHleTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        psx_bios_image.deliver_event_ret = k_anchor;  // the test image's kernel-call anchor
        psx_bios_hle_configure(1, 1);
        cpu.gpr[31] = k_ra;
        cpu.gpr[29] = 0x801FFF00u;
        make_table(4);
    }
    void TearDown() override {
        psx_bios_hle_configure(0, 0);
        CoreTest::TearDown();
    }
    void make_table(u32 blocks) {
        poke(0x120, k_table);
        poke(0x124, 28 * blocks);
        for (u32 a = 0; a < 28 * blocks; a += 4) poke(k_table + a, 0);
    }
    u32 block(u32 i, u32 field) { return peek(k_table + 28 * i + field); }
    void set_block(u32 i, u32 cls, u32 status, u32 spec, u32 mode, u32 handler) {
        const u32 b = k_table + 28 * i;
        poke(b, cls);
        poke(b + 4, status);
        poke(b + 8, spec);
        poke(b + 12, mode);
        poke(b + 16, handler);
    }
    // A B0 call as the kernel's caller makes it; returns the hook's answer, v0 in cpu.gpr[2].
    int b0(u32 fn, u32 a0 = 0, u32 a1 = 0, u32 a2 = 0, u32 a3 = 0) {
        cpu.gpr[9] = fn;
        cpu.gpr[4] = a0;
        cpu.gpr[5] = a1;
        cpu.gpr[6] = a2;
        cpu.gpr[7] = a3;
        cpu.gpr[2] = 0xDEAD;
        return bios_hle_dispatch(&cpu, 0xB0);
    }
    const PsxHleRingEntry* newest() { return psx_hle_ring_entry(psx_hle_ring_seq() - 1); }
};

TEST_F(BiosHleTest, EventServicesWorkOnTheKernelTable) {
    // Open: the first free block, a disabled event; TestEvent on it is 0.
    const u64 c0 = psx_get_cycle_count();
    set_block(0, 1, 0x2000, 1, 0x2000, 0);
    ASSERT_EQ(b0(8, 0xF0000003u, 0x20, 0x2000, 0), 1);
    EXPECT_EQ(cpu.gpr[2], 0xF1000001u);
    EXPECT_EQ(psx_get_cycle_count() - c0, 6u * 1 + 46);
    EXPECT_EQ(block(1, 0), 0xF0000003u);
    EXPECT_EQ(block(1, 4), 0x1000u);
    EXPECT_EQ(block(1, 8), 0x20u);
    EXPECT_EQ(block(1, 12), 0x2000u);
    ASSERT_EQ(b0(11, 0xF1000001u), 1);
    EXPECT_EQ(cpu.gpr[2], 0u);
    // Enable, deliver with the same class and spec: ready, tested once, enabled again.
    ASSERT_EQ(b0(12, 0xF1000001u), 1);
    EXPECT_EQ(block(1, 4), 0x2000u);
    const u64 c1 = psx_get_cycle_count();
    ASSERT_EQ(b0(7, 0xF0000003u, 0x20), 1);
    EXPECT_EQ(cpu.gpr[2], 0u);
    EXPECT_EQ(psx_get_cycle_count() - c1, 12u * 4 + 36);
    EXPECT_EQ(block(1, 4), 0x4000u);
    EXPECT_EQ(block(0, 4), 0x2000u);  // another class
    ASSERT_EQ(b0(11, 0xF1000001u), 1);
    EXPECT_EQ(cpu.gpr[2], 1u);
    EXPECT_EQ(block(1, 4), 0x2000u);
    ASSERT_EQ(b0(11, 0xF1000001u), 1);
    EXPECT_EQ(cpu.gpr[2], 0u);
    // Disable only touches a block in use; Close frees.
    ASSERT_EQ(b0(13, 0xF1000001u), 1);
    EXPECT_EQ(cpu.gpr[2], 1u);
    EXPECT_EQ(block(1, 4), 0x1000u);
    ASSERT_EQ(b0(13, 0xF1000002u), 1);
    EXPECT_EQ(block(2, 4), 0u);
    ASSERT_EQ(b0(12, 0xF1000003u), 1);
    EXPECT_EQ(block(3, 4), 0u);
    const u64 c2 = psx_get_cycle_count();
    ASSERT_EQ(b0(9, 0xF1000001u), 1);
    EXPECT_EQ(cpu.gpr[2], 1u);
    EXPECT_EQ(block(1, 4), 0u);
    EXPECT_EQ(psx_get_cycle_count() - c2, 36u);
    EXPECT_EQ(newest()->route, PSX_HLE_ROUTE_HOST);
    EXPECT_EQ(newest()->vec, 0xB0u);
    EXPECT_EQ(newest()->fn, 9u);
    EXPECT_EQ(newest()->v0, 1u);
}

TEST_F(BiosHleTest, OpenEventWithEveryBlockInUseReturnsAllOnesAndWritesNothing) {
    for (u32 i = 0; i < 4; ++i) set_block(i, 0x10 + i, 0x1000, 2, 0x2000, 0);
    const u64 c0 = psx_get_cycle_count();
    ASSERT_EQ(b0(8, 0xAA, 0xBB, 0x1000, 0xCC), 1);
    EXPECT_EQ(cpu.gpr[2], 0xFFFFFFFFu);
    EXPECT_EQ(psx_get_cycle_count() - c0, 6u * 4 + 40);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(block(i, 0), 0x10 + i);
        EXPECT_EQ(block(i, 8), 2u);
        EXPECT_EQ(block(i, 16), 0u);
    }
}

TEST_F(BiosHleTest, DeliverEventCallsHandlersThroughTheAnchorAndSkipsHandlerZero) {
    install({{0x60000, 0, fn_handler}});
    set_block(0, 0xF4, 0x2000, 7, 0x1000, 0);           // handler 0: nothing
    set_block(1, 0xF4, 0x2000, 7, 0x1000, 0x80060000u);  // called
    set_block(2, 0xF4, 0x1000, 7, 0x1000, 0x80060000u);  // disabled: not called
    set_block(3, 0xF4, 0x2000, 8, 0x1000, 0x80060000u);  // another spec
    g_exec_phase = 0;
    ASSERT_EQ(b0(7, 0xF4, 7), 1);
    EXPECT_EQ(cpu.gpr[2], 0u);
    EXPECT_EQ(g_trace, (std::vector<u32>{0xE1}));
    EXPECT_EQ(g_handler_phase, 3u);
    EXPECT_EQ(g_handler_ra, k_anchor);
    EXPECT_EQ(g_exec_phase, 0u);
    EXPECT_EQ(cpu.gpr[31], k_ra);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(block(i, 4), i == 2 ? 0x1000u : 0x2000u) << i;

    // Without the anchor no handler is run, and the services are not answered at all.
    psx_bios_image.deliver_event_ret = 0;
    psx_bios_hle_configure(1, 0);
    g_trace.clear();
    EXPECT_EQ(b0(7, 0xF4, 7), 0);
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(psx_bios_hle_enabled(), 0);
}

// Calls the host does not answer run in the guest kernel, recorded with route 0.
TEST_F(BiosHleTest, UnansweredCallsFallThroughToTheKernel) {
    struct Case {
        const char* what;
        u32 table, size, fn, a0;
    } cases[] = {
        {"WaitEvent", k_table, 28 * 4, 10, 0xF1000000u},
        {"an unknown function", k_table, 28 * 4, 0x3F, 0},
        {"no table", 0, 28 * 4, 8, 0},
        {"an empty table", k_table, 27, 8, 0},
        {"a table of 4,097 blocks", k_table, 28 * 4097, 8, 0},
    };
    for (const Case& c : cases) {
        poke(0x120, c.table);
        poke(0x124, c.size);
        const u64 cyc = psx_get_cycle_count();
        EXPECT_EQ(b0(c.fn, c.a0), 0) << c.what;
        EXPECT_EQ(cpu.gpr[2], 0xDEADu) << c.what;
        EXPECT_EQ(psx_get_cycle_count(), cyc) << c.what;
        EXPECT_EQ(newest()->route, PSX_HLE_ROUTE_GUEST) << c.what;
        EXPECT_EQ(newest()->fn, c.fn) << c.what;
    }
    poke(0x124, 28 * 4096);
    EXPECT_EQ(b0(8, 1, 2, 0x2000, 0), 1);
    // With kernel-call HLE off every B0 call is the kernel's, A0 and C0 always are.
    psx_bios_hle_configure(0, 1);
    EXPECT_EQ(b0(8, 1, 2, 0x2000, 0), 0);
    cpu.gpr[9] = 0x3F;
    EXPECT_EQ(bios_hle_dispatch(&cpu, 0xA0), 0);
    EXPECT_EQ(newest()->vec, 0xA0u);
    EXPECT_EQ(bios_hle_dispatch(&cpu, 0xC0), 0);
    EXPECT_EQ(newest()->vec, 0xC0u);
    const u64 n = psx_hle_ring_seq();
    EXPECT_EQ(bios_hle_dispatch(&cpu, 0x1234), 0);  // other addresses are not recorded
    EXPECT_EQ(psx_hle_ring_seq(), n);
}

// A descriptor whose index lies past the table is answered on the block it names, as the
// kernel's own services index it.
TEST_F(BiosHleTest, ADescriptorPastTheTableIsAnsweredOnTheBlockItNames) {
    set_block(6, 0x10, 0x4000, 2, 0x2000, 0);
    struct Case {
        u32 fn, status_after, v0;
    } cases[] = {{11, 0x2000, 1}, {11, 0x2000, 0}, {13, 0x1000, 1}, {12, 0x2000, 1}, {9, 0, 1}, {12, 0, 1}};
    for (const Case& c : cases) {
        ASSERT_EQ(b0(c.fn, 0xF1000006u), 1) << c.fn;
        EXPECT_EQ(cpu.gpr[2], c.v0) << c.fn;
        EXPECT_EQ(block(6, 4), c.status_after) << c.fn;
        EXPECT_EQ(newest()->route, PSX_HLE_ROUTE_HOST) << c.fn;
    }
    EXPECT_EQ(block(6, 0), 0x10u) << "only the status word is touched";
}

TEST_F(BiosHleTest, ServiceCostsAreScaled) {
    g_psx_gcs_recip_q16 = 0x8000;  // half
    g_psx_gcs_frac = 0;
    const u64 c0 = psx_get_cycle_count();
    ASSERT_EQ(b0(11, 0xF1000000u), 1);
    EXPECT_EQ(psx_get_cycle_count() - c0, 20u);
    g_psx_gcs_recip_q16 = 1;  // a cost that scales to 0 charges nothing
    ASSERT_EQ(b0(11, 0xF1000000u), 1);
    EXPECT_EQ(psx_get_cycle_count() - c0, 20u);
    g_psx_gcs_recip_q16 = PSX_GCS_ONE;
    g_psx_gcs_frac = 0;
}

TEST_F(BiosHleTest, RepeatedCallsFoldIntoOneEntryWhileFewerThanEightIntervene) {
    const u64 s0 = psx_hle_ring_seq();
    poke(0x108, 0x80000100u);
    poke(0x100, 0x80002000u);
    ASSERT_EQ(b0(11, 0xF1000002u), 1);
    const u64 first = psx_hle_ring_seq() - 1;
    EXPECT_EQ(psx_hle_ring_entry(first)->tcb, 0x80002000u);
    for (u32 k = 1; k <= 7; ++k) b0(11, 0xF1000000u, k);
    ASSERT_EQ(b0(11, 0xF1000002u), 1);  // seven others between: folded
    EXPECT_EQ(psx_hle_ring_seq(), s0 + 8);
    EXPECT_EQ(psx_hle_ring_entry(first)->repeat, 2u);
    EXPECT_GT(psx_hle_ring_entry(first)->cycle_last, psx_hle_ring_entry(first)->cycle);
    b0(11, 0xF1000003u, 99);
    ASSERT_EQ(b0(11, 0xF1000002u), 1);  // eight others: a new entry
    EXPECT_EQ(psx_hle_ring_seq(), s0 + 10);
    EXPECT_EQ(newest()->repeat, 1u);
    EXPECT_EQ(newest()->seq, s0 + 9);
    // A different current thread is another call.
    poke(0x100, 0x80002100u);
    ASSERT_EQ(b0(11, 0xF1000002u), 1);
    EXPECT_EQ(psx_hle_ring_seq(), s0 + 11);
    // A PCB pointer outside RAM gives thread 0.
    poke(0x108, 0x80400000u);
    ASSERT_EQ(b0(11, 0xF1000001u), 1);
    EXPECT_EQ(newest()->tcb, 0u);
}

TEST_F(BiosHleTest, RingAccessorKeepsTheNewest16384) {
    for (u32 k = 0; k < PSX_HLE_RING_ENTRIES + 20; ++k) {
        cpu.gpr[9] = k;
        bios_hle_dispatch(&cpu, 0xA0);
    }
    const u64 n = psx_hle_ring_seq();
    EXPECT_EQ(psx_hle_ring_entry(n), nullptr);
    ASSERT_NE(psx_hle_ring_entry(n - 1), nullptr);
    EXPECT_EQ(psx_hle_ring_entry(n - 1)->seq, n - 1);
    ASSERT_NE(psx_hle_ring_entry(n - PSX_HLE_RING_ENTRIES), nullptr);
    EXPECT_EQ(psx_hle_ring_entry(n - PSX_HLE_RING_ENTRIES)->seq, n - PSX_HLE_RING_ENTRIES);
    EXPECT_EQ(psx_hle_ring_entry(n - PSX_HLE_RING_ENTRIES - 1), nullptr);
}

// The boot shell's entry through the dispatcher: skipped once, then run.
TEST_F(BiosHleTest, BootSkipAnswersTheShellEntryOnceUntilReconfigured) {
    // The shell in RAM: jr ra with v0 = 0x5E in the delay slot.
    poke(0x80030000u, 0x03E00008u);
    poke(0x80030004u, 0x2402005Eu);
    EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 1);
    cpu.gpr[2] = 0x1234;
    psx_dispatch_call(&cpu, 0x80030000u, k_ra);
    EXPECT_EQ(cpu.gpr[2], 0u);
    EXPECT_EQ(newest()->route, PSX_HLE_ROUTE_SHELL_SKIPPED);
    EXPECT_EQ(newest()->vec, 0x30000u);
    const u64 n = psx_hle_ring_seq();
    psx_dispatch_call(&cpu, 0x80030000u, k_ra);
    EXPECT_EQ(cpu.gpr[2], 0x5Eu);
    EXPECT_EQ(psx_hle_ring_seq(), n);
    // Configuring again arms one more skip; a started game ends it and the boot turbo.
    psx_bios_hle_configure(0, 1);
    fntrace_mark_game_started(&cpu);
    EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 0);
    cpu.gpr[2] = 0;
    psx_dispatch_call(&cpu, 0x80030000u, k_ra);
    EXPECT_EQ(cpu.gpr[2], 0x5Eu);
}

TEST_F(BiosHleTest, ConfigureFollowsTheAnchorsAndActivationResetsIt) {
    struct Case {
        u32 deliver, shell;
        int call, skip;
        int call_on, skip_on;
        const char* name;
    } cases[] = {
        {k_anchor, 0x30000, 1, 1, 1, 1, "HLE (LLE fallback)"},
        {0, 0x30000, 1, 1, 0, 1, "LLE (recompiled BIOS)"},
        {k_anchor, 0, 1, 1, 1, 0, "HLE (LLE fallback)"},
        {k_anchor, 0x30000, 0, 0, 0, 0, "LLE (recompiled BIOS)"},
        {0, 0, 1, 1, 0, 0, "LLE (recompiled BIOS)"},
    };
    for (const Case& c : cases) {
        psx_bios_image.deliver_event_ret = c.deliver;
        psx_bios_image.shell_entry_phys = c.shell;
        psx_bios_hle_configure(c.call, c.skip);
        EXPECT_EQ(psx_bios_hle_enabled(), c.call_on);
        EXPECT_EQ(psx_bios_hle_boot_skip_enabled(), c.skip_on);
        EXPECT_EQ(g_psx_bios_hle_hook != nullptr, c.call_on || c.skip_on);
        EXPECT_STREQ(psx_bios_hle_backend_name(), c.name);
    }
    psx_bios_image.deliver_event_ret = k_anchor;
    psx_bios_image.shell_entry_phys = 0x30000;
    psx_bios_hle_configure(1, 1);
    ASSERT_EQ(psx_bios_activate(&k_test_backend), 1);
    EXPECT_EQ(g_psx_bios_hle_hook, nullptr);
    EXPECT_EQ(psx_bios_hle_boot_skip_enabled(), 0);
}

TEST(BiosHlePlan, TruthTable) {
    // call, keep intro, fast boot, deliver anchor, shell anchor, game known -> on, skip, call n/a, skip n/a
    struct Row {
        u32 in[6];
        u32 out[4];
    } rows[] = {
        {{0, 0, 0, 1, 1, 1}, {0, 0, 0, 0}},
        {{1, 0, 0, 1, 1, 1}, {1, 1, 0, 0}},
        {{1, 0, 0, 0, 1, 1}, {0, 1, 1, 0}},  // the built-in image: only boot skip
        {{1, 1, 0, 1, 1, 1}, {1, 0, 0, 0}},  // the intro kept
        {{1, 1, 1, 1, 1, 1}, {1, 1, 0, 0}},  // ... unless the settings skip it
        {{0, 0, 1, 0, 1, 1}, {0, 1, 0, 0}},
        {{0, 1, 1, 0, 1, 1}, {0, 1, 0, 0}},
        {{0, 0, 1, 0, 0, 1}, {0, 0, 0, 1}},  // eligible, no shell anchor
        {{1, 0, 0, 0, 0, 1}, {0, 0, 1, 1}},
        {{1, 0, 1, 1, 1, 0}, {1, 0, 0, 0}},  // no game-start detection: never eligible
        {{0, 0, 1, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 1, 0, 0, 0, 1}, {0, 0, 1, 0}},
    };
    for (const Row& r : rows) {
        const PsxBiosHlePlanIn in{r.in[0], r.in[1], r.in[2], r.in[3], r.in[4], r.in[5]};
        PsxBiosHlePlan p{9, 9, 9, 9};
        EXPECT_EQ(psx_bios_hle_plan(&p, &in), &p);
        const u32 got[4] = {p.call_hle, p.boot_skip, p.call_tier_unavailable, p.boot_skip_unavailable};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(got[k], r.out[k]) << "row " << r.in[0] << r.in[1] << r.in[2] << r.in[3] << r.in[4] << r.in[5]
                                        << " output " << k;
    }
    EXPECT_EQ(psx_bios_hle_plan(nullptr, nullptr), nullptr);
}

}  // namespace
