#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "psx_irq_check.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/guest_sites.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/cpu/ls_shadow.h"
#include "runtime/cpu/test/core_test_fixture.h"
#include "runtime/devices/spu.h"
#include "runtime/gpu/gpu.h"
#include "runtime/hle/scheduler.h"
#include "runtime/hle/threads.h"

using namespace psx_test;

namespace {

// What the guest handler does this time.
enum HandlerMode { ACK_NONE_RFE, ACK_VBLANK_RFE, ACK_SIO_RFE, ACK_VBLANK_NO_RFE, RESTORE_THEN_ACK_VBLANK_CDROM };
HandlerMode s_mode = ACK_NONE_RFE;
u32 s_seen_sr = 0;
u32 s_seen_epc = 0;
u32 s_seen_reason = 0;
u32 s_seen_k0 = 0;
u64 s_handler_cycles = 0;  // guest time the handler takes

void fn_handler(CPUState* c) {
    fn_enter();
    g_trace.push_back(0xE0);
    psx_cycle_count += s_handler_cycles;
    s_seen_sr = c->cop0[PSX_COP0_SR];
    s_seen_epc = c->cop0[PSX_COP0_EPC];
    s_seen_reason = g_exc_escape_reason;
    s_seen_k0 = c->gpr[26];
    c->gpr[2] = 0xDEAD;  // clobbered by the handler; the snapshot puts it back
    if (s_mode == RESTORE_THEN_ACK_VBLANK_CDROM) {
        // The kernel's state restore: the handler goes on at the restored pc (itself, acking).
        s_mode = ACK_VBLANK_RFE;
        c->gpr[31] = 0x8000BEEFu;
        c->pc = 0x8007D000u;
        psx_write_word(0x1F801070u, ~4u);
        psx_restore_state_escape();
    }
    if (s_mode == ACK_VBLANK_RFE || s_mode == ACK_VBLANK_NO_RFE) psx_write_word(0x1F801070u, ~1u);
    if (s_mode == ACK_SIO_RFE) psx_write_word(0x1F801070u, ~0x80u);
    if (s_mode == ACK_VBLANK_NO_RFE) {
        c->pc = 0;
    } else {
        // jr k1 with rfe in the delay slot
        const u32 sr = c->cop0[PSX_COP0_SR];
        c->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
        psx_rfe_mark_escape();
        c->pc = c->cop0[PSX_COP0_EPC];
    }
    fn_exit();
}

class ExceptionsTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        install({{0x7D000, 0, fn_handler}, {0x1FC00180u, 0, fn_handler}});
        poke(0x80, 0x3C1A8008u);  // lui k0,0x8008
        poke(0x84, 0x275AD000u);  // addiu k0,k0,0xD000 -> 0x8007D000 (lo sign-extended)
        s_mode = ACK_NONE_RFE;
        s_seen_sr = s_seen_epc = s_seen_reason = s_seen_k0 = 0;
        s_handler_cycles = 0;
        psx_write_word(0x1F801074u, 0x81u);  // vblank and serial port enabled
        cpu.cop0[PSX_COP0_SR] = 0x401;
        cpu.gpr[2] = 0x1111;
    }
    u64 cooldown_left() {
        const u64 now = psx_get_cycle_count();
        return post_exception_cooldown_until > now ? post_exception_cooldown_until - now : 0;
    }
};

TEST_F(ExceptionsTest, DeliveryPushesSrAndRfeRestoresIt) {
    psx_irq_raise(0, 0);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x400u, 0x400u);
    psx_check_interrupts_at(&cpu, 0x80050000u);
    EXPECT_EQ(g_trace, std::vector<u32>{0xE0});
    EXPECT_EQ(s_seen_sr, 0x404u);
    EXPECT_EQ(s_seen_epc, 0x80050000u);
    EXPECT_EQ(s_seen_k0, 0x8007D000u) << "the lui/addiu pair leaves the handler address in k0";
    EXPECT_EQ(s_seen_reason, 0u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x401u);
    EXPECT_EQ(cpu.gpr[2], 0x1111u) << "returned to the interrupted PC: registers restored";
    EXPECT_EQ(psx_get_in_exception(), 0u);
    EXPECT_EQ(exception_nest_depth, 0);
    EXPECT_EQ(g_irq_gate_code, 0x100u);

    // A handler that never executes RFE: the pop at return gives the same SR.
    s_mode = ACK_VBLANK_NO_RFE;
    post_exception_cooldown_until = 0;
    g_trace.clear();
    psx_check_interrupts_at(&cpu, 0x80050000u);
    EXPECT_EQ(g_trace, std::vector<u32>{0xE0});
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x401u);
}

TEST_F(ExceptionsTest, MaskedPendingLineTakesTheFastPathUntilIecIsSet) {
    psx_irq_raise(0, 0);
    cpu.cop0[PSX_COP0_SR] = 0x400;
    u64 fast_sr = 0, fast_sr_after = 0, evals = 0, evals_after = 0;
    psx_interrupt_check_path_diag(nullptr, &fast_sr, nullptr, nullptr, &evals, nullptr);
    psx_check_interrupts_at(&cpu, 0x80050000u);
    psx_interrupt_check_path_diag(nullptr, &fast_sr_after, nullptr, nullptr, &evals_after, nullptr);
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(fast_sr_after, fast_sr + 1);
    EXPECT_EQ(evals_after, evals);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    psx_check_interrupts_at(&cpu, 0x80050000u);
    EXPECT_EQ(g_trace, std::vector<u32>{0xE0});
}

TEST_F(ExceptionsTest, UnusableResumePcGetsTheSentinel) {
    poke(0x48, 0xFFFFFFFFu);
    psx_irq_raise(0, 0);
    psx_check_interrupts_at(&cpu, 0x80050002u);  // misaligned
    EXPECT_EQ(g_trace, std::vector<u32>{0xE0});
    EXPECT_EQ(s_seen_epc, PSX_EXCEPTION_SENTINEL);
    EXPECT_EQ(s_seen_reason, 3u);
    EXPECT_EQ(peek(0x48), 0u) << "a zero word is written at the sentinel";
    EXPECT_EQ(cpu.gpr[2], 0x1111u) << "the return through the sentinel restores the registers";
    EXPECT_EQ(psx_get_in_exception(), 0u);
    EXPECT_EQ(g_exc_escape_reason, 0u);
}

TEST_F(ExceptionsTest, BevSendsTheHandlerToRom) {
    poke(0x80, 0);
    poke(0x84, 0);
    cpu.cop0[PSX_COP0_SR] = 0x00400401u;
    psx_irq_raise(0, 0);
    psx_check_interrupts_at(&cpu, 0xBFC01000u);
    EXPECT_EQ(g_trace, std::vector<u32>{0xE0});
    EXPECT_EQ(s_seen_sr, 0x00400404u);
    EXPECT_EQ(s_seen_epc, 0xBFC01000u);
}

TEST_F(ExceptionsTest, CooldownsFollowWhatTheHandlerAcknowledged) {
    struct Case {
        HandlerMode mode;
        int line;
        u64 cooldown;
    };
    const Case cases[] = {{ACK_NONE_RFE, 0, 8192}, {ACK_VBLANK_RFE, 0, 128}, {ACK_SIO_RFE, 7, 0}};
    for (const Case& c : cases) {
        i_stat = 0;
        post_exception_cooldown_until = 0;
        g_trace.clear();
        s_mode = c.mode;
        psx_irq_raise(c.line, 0);
        psx_check_interrupts_at(&cpu, 0x80050000u);
        ASSERT_EQ(g_trace, std::vector<u32>{0xE0});
        EXPECT_EQ(cooldown_left(), c.cooldown) << "mode " << c.mode;
    }
    // Inside the unacknowledged line's cooldown nothing is delivered.
    i_stat = 0;
    post_exception_cooldown_until = 0;
    s_mode = ACK_NONE_RFE;
    psx_irq_raise(0, 0);
    psx_check_interrupts_at(&cpu, 0x80050000u);
    g_trace.clear();
    psx_check_interrupts_at(&cpu, 0x80050010u);
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(g_irq_gate_code, 0x202u);
}

// The load/store shadow learns from the count of exception entries of a handler entered while it
// records, or inside the function its compare mode watches (which is then skipped, not compared).
TEST_F(ExceptionsTest, TheShadowSeesTheHandlersEnteredWhileItRecords) {
    ls_shadow_reset_for_tests();
    s_mode = ACK_VBLANK_RFE;
    u32 saw = 9;
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    psx_irq_raise(0, 0);
    psx_check_interrupts_at(&cpu, 0x80050000u);
    EXPECT_EQ(g_trace, std::vector<u32>{0xE0});
    ls_shadow_record_end(nullptr, &saw);
    EXPECT_EQ(saw, 1u);
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    ls_shadow_record_end(nullptr, &saw);
    EXPECT_EQ(saw, 0u) << "no handler this time";

    ls_func_set_window(0, 0xFFFFFFFFu);
    const u32 entry = 0x80060000u;
    ls_func_enter(entry, &cpu);
    ls_at_leader(entry, &cpu);
    EXPECT_EQ(g_ls_mode, 1u) << "the function records";
    post_exception_cooldown_until = 0;
    g_trace.clear();
    psx_irq_raise(0, 0);
    psx_check_interrupts_at(&cpu, 0x80050000u);
    EXPECT_EQ(g_trace, std::vector<u32>{0xE0});
    ls_func_exit(entry, &cpu, 1);
    char json[1024];
    ls_get_func_json(json, sizeof json);
    EXPECT_NE(std::string(json).find("\"segments_checked\":0,\"skipped_irq\":1,"), std::string::npos) << json;
    ls_shadow_reset_for_tests();
}

// Every handler that ends counts one exit and the guest cycles it ran, in the totals and for each
// source its delivery carried: the pending enabled lines by number, a software interrupt as 11.
TEST_F(ExceptionsTest, EachEndedHandlerCountsItsExitAndCyclesForTheSourcesItCarried) {
    struct Case {
        const char* name;
        u32 lines;      // raised
        u32 software;   // CAUSE and SR bits 8-9
        u64 cycles;     // the handler's
        u32 sources;    // statistics indices counted
    };
    const Case cases[] = {
        {"vblank", 0x001u, 0, 300, 1u << 0},
        {"vblank and serial port", 0x081u, 0, 40, (1u << 0) | (1u << 7)},
        {"a masked line counts nothing", 0x004u | 0x001u, 0, 7, 1u << 0},
        {"software interrupt", 0, 0x100u, 25, 1u << 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        i_stat = 0;
        post_exception_cooldown_until = 0;
        g_trace.clear();
        s_mode = ACK_VBLANK_RFE;
        s_handler_cycles = c.cycles;
        cpu.cop0[PSX_COP0_SR] = 0x401u | c.software;
        cpu.cop0[PSX_COP0_CAUSE] = (cpu.cop0[PSX_COP0_CAUSE] & ~0x300u) | c.software;
        for (int line = 0; line < 11; ++line)
            if (c.lines & (1u << line)) psx_irq_raise(line, 0);
        const u64 exits = g_exc_exits_total, cycles = g_exc_cycles_total;
        u64 n[PSX_EXC_SOURCES], cyc[PSX_EXC_SOURCES];
        std::copy(std::begin(g_exc_src_deliveries), std::end(g_exc_src_deliveries), n);
        std::copy(std::begin(g_exc_src_cycles), std::end(g_exc_src_cycles), cyc);
        psx_check_interrupts_at(&cpu, 0x80050000u);
        ASSERT_EQ(g_trace, std::vector<u32>{0xE0});
        EXPECT_EQ(g_exc_exits_total - exits, 1u);
        EXPECT_EQ(g_exc_cycles_total - cycles, c.cycles);
        for (u32 i = 0; i < PSX_EXC_SOURCES; ++i) {
            const bool carried = (c.sources >> i) & 1u;
            EXPECT_EQ(g_exc_src_deliveries[i] - n[i], carried ? 1u : 0u) << "source " << i;
            EXPECT_EQ(g_exc_src_cycles[i] - cyc[i], carried ? c.cycles : 0u) << "source " << i;
        }
        cpu.cop0[PSX_COP0_CAUSE] &= ~0x300u;
    }
}

// The delivery's record in the context ring: what the machine was doing when the interrupt was
// taken (the game's watched word, the lines, DMA, the interpreter's pump) and how the handler ended
// (return addresses, state restores that moved it, the cycle it ended at).
TEST_F(ExceptionsTest, TheDeliveryRecordKeepsTheMachineAroundTheHandler) {
    const u32 watched = g_psx_watched_word_offset, pump = g_cosim_dirty_pump_site;
    const i32 dma = g_dma_exec_depth;
    struct Case {
        const char* name;
        HandlerMode mode;
        u32 lines;
        u32 watched;  // offset, ~0u: none
        i32 dma_depth;
        u32 pump_site;
        u32 d44, cdrom, redirects, ra_exit;
        u64 cycles;  // the handler's, per run
        u32 runs;
    };
    const Case cases[] = {
        {"vblank, nothing watched", ACK_VBLANK_RFE, 0x01u, ~0u, 0, 0, 0, 0, 0, 0x80011111u, 50, 1},
        {"vblank and CD-ROM with a state restore", RESTORE_THEN_ACK_VBLANK_CDROM, 0x05u, 0x79D44u, 1, 5,
         0x12345678u, 1, 1, 0x8000BEEFu, 30, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        i_stat = 0;
        psx_write_word(0x1F801074u, 0x85u);
        post_exception_cooldown_until = 0;
        g_trace.clear();
        poke(0x79D44u, 0x12345678u);
        g_psx_watched_word_offset = c.watched;
        g_dma_exec_depth = c.dma_depth;
        g_cosim_dirty_pump_site = c.pump_site;
        s_mode = c.mode;
        s_handler_cycles = c.cycles;
        cpu.gpr[31] = 0x80011111u;
        for (int line = 0; line < 11; ++line)
            if (c.lines & (1u << line)) psx_irq_raise(line, 0);
        const u64 seq = g_irqctx_seq, start = psx_get_cycle_count();
        psx_check_interrupts_at(&cpu, 0x80050000u);
        g_dma_exec_depth = dma;
        g_cosim_dirty_pump_site = pump;
        g_psx_watched_word_offset = watched;
        ASSERT_EQ(g_trace.size(), c.runs);
        ASSERT_EQ(g_irqctx_seq, seq + 1);
        const PsxIrqCtxEntry& e = g_irqctx_ring[seq % PSX_IRQCTX_RING];
        EXPECT_EQ(e.seq, seq);
        EXPECT_EQ(e.entry_cycle, start);
        EXPECT_EQ(e.vblank, 1u);
        EXPECT_EQ(e.cdrom_active, c.cdrom);
        EXPECT_EQ(e.d44, c.d44);
        EXPECT_EQ(e.dma_depth, c.dma_depth);
        EXPECT_EQ(e.pump_site, c.pump_site);
        EXPECT_EQ(e.redirects, c.redirects);
        EXPECT_EQ(e.ra_saved, 0x80011111u);
        EXPECT_EQ(e.ra_exit, c.ra_exit);
        EXPECT_EQ(e.exit_cycle, start + c.cycles * c.runs);
        EXPECT_EQ(e.epc, 0x80050000u);
    }
}

TEST_F(ExceptionsTest, ChecksWithNothingRequestedCommitTheBatchAndKeepEveryMaintenanceTurn) {
    i_stat = 0;
    const u64 turns0 = psx_interrupt_fast_maintenance();
    const u64 c0 = psx_get_cycle_count();
    psx_cyc_charge(7);  // left in the batch
    psx_check_interrupts_at(&cpu, 0x80050000u);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(psx_get_cycle_count(), c0 + 7);
    // Past a maintenance turn (one in 16,384 checks runs the full path): every check is counted.
    for (int i = 0; i < 20000; ++i) psx_check_interrupts_at(&cpu, 0x80050000u);
    EXPECT_EQ(psx_interrupt_fast_maintenance(), turns0 + 20001);
    EXPECT_TRUE(g_trace.empty());
    // A software interrupt requested through CAUSE is not taken for "nothing requested".
    cpu.cop0[PSX_COP0_SR] = 0x501;  // IM0 and IEc
    cpu.cop0[PSX_COP0_CAUSE] = 0x100;
    psx_check_interrupts_at(&cpu, 0x80050000u);
    EXPECT_EQ(g_trace, std::vector<u32>{0xE0});
}

// The maintenance polls of a fast path are handed the recorded resume context's PC while
// interpreted code has one (the compiled resume PC is then an earlier block's), else the compiled
// one, as on the full path.
u32 s_polled_pc = 0;
int s_polls = 0;
TEST_F(ExceptionsTest, FastPathMaintenancePollsGetTheInterpretedResumeContextsPc) {
    i_stat = 0;
    g_psx_state_hooks.rewind_poll = [](CPUState*, u32 pc) {
        s_polled_pc = pc;
        ++s_polls;
    };
    const u32 saved = g_dirty_safe_resume_pc;
    const auto poll_once = [&] {
        s_polls = 0;
        for (int i = 0; i < 20000 && s_polls == 0; ++i) psx_check_interrupts_at(&cpu, 0x80017810u);
        return s_polls;
    };
    g_dirty_safe_resume_pc = 0x80037C68u;
    EXPECT_EQ(poll_once(), 1);
    EXPECT_EQ(s_polled_pc, 0x80037C68u);
    g_dirty_safe_resume_pc = 0;
    EXPECT_EQ(poll_once(), 1);
    EXPECT_EQ(s_polled_pc, 0x80017810u);
    g_dirty_safe_resume_pc = saved;
    g_psx_state_hooks.rewind_poll = nullptr;
}

TEST_F(ExceptionsTest, QuickCheckAsksNetplayAndIdleSkipLastAndCountsOnlyItsOwnAnswers) {
    i_stat = 0;
    const u64 turns0 = psx_interrupt_fast_maintenance();
    u64 entries0 = 0, fast_none0 = 0, entries = 0, fast_none = 0;
    psx_interrupt_check_path_diag(&entries0, nullptr, &fast_none0, nullptr, nullptr, nullptr);
    const int idle0 = g_idle_skip_enabled;
    g_ls_suppress_record = 2;
    psx_cyc_charge(5);
    const u64 c0 = psx_get_cycle_count();
    EXPECT_TRUE(psx_check_interrupts_quick(&cpu));
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(psx_get_cycle_count(), c0);
    EXPECT_EQ(g_ls_suppress_record, 1) << "the check's leave";
    g_psx_state_hooks.netplay_active = [] { return 1; };
    EXPECT_FALSE(psx_check_interrupts_quick(&cpu));
    g_psx_state_hooks.netplay_active = [] { return 0; };
    EXPECT_TRUE(psx_check_interrupts_quick(&cpu));
    g_psx_state_hooks.netplay_active = nullptr;
    g_idle_skip_enabled = 1;
    EXPECT_FALSE(psx_check_interrupts_quick(&cpu));
    g_idle_skip_enabled = idle0;
    EXPECT_EQ(g_ls_suppress_record, 0);
    EXPECT_EQ(psx_interrupt_fast_maintenance(), turns0 + 2);
    psx_interrupt_check_path_diag(&entries, nullptr, &fast_none, nullptr, nullptr, nullptr);
    EXPECT_EQ(entries - entries0, 2u);
    EXPECT_EQ(fast_none - fast_none0, 2u);
    psx_irq_raise(0, 0);
    EXPECT_FALSE(psx_check_interrupts_quick(&cpu)) << "a pending line needs the full check";
    EXPECT_EQ(psx_interrupt_fast_maintenance(), turns0 + 2);
}

// Asked again with nothing out of line in between, the quick check only asks the deadline and
// the maintenance turn; an answer through the netplay hook is never taken as a plain one.
TEST_F(ExceptionsTest, RepeatedQuickCheckAsksOnlyTheDeadlineAndTheMaintenanceTurnAgain) {
    i_stat = 0;
    bool again = false;
    g_psx_state_hooks.netplay_active = [] { return 0; };
    EXPECT_TRUE(psx_check_interrupts_quick_repeat(&cpu, again));
    EXPECT_FALSE(again) << "the netplay hook is asked at every check";
    g_psx_state_hooks.netplay_active = nullptr;
    EXPECT_TRUE(psx_check_interrupts_quick_repeat(&cpu, again));
    EXPECT_TRUE(again);
    const u64 turns0 = psx_interrupt_fast_maintenance();
    psx_cyc_charge(3);
    const u64 c0 = psx_get_cycle_count();
    EXPECT_TRUE(psx_check_interrupts_quick_repeat(&cpu, again));
    EXPECT_EQ(g_psx_cyc_batch, 0u) << "the batch is flushed as by the first ask";
    EXPECT_EQ(psx_get_cycle_count(), c0);
    EXPECT_EQ(psx_interrupt_fast_maintenance(), turns0 + 1);
    // The deadline reached: the full check runs, and the next ask is a first one again.
    const u64 deadline = psx_next_service_cycle;
    psx_next_service_cycle = psx_get_cycle_count();
    EXPECT_FALSE(psx_check_interrupts_quick_repeat(&cpu, again));
    EXPECT_FALSE(again);
    psx_next_service_cycle = deadline;
    EXPECT_TRUE(psx_check_interrupts_quick_repeat(&cpu, again));
    EXPECT_TRUE(again);
    // A maintenance turn due: the full check runs.
    while ((psx_interrupt_fast_maintenance() + 1) % PSX_IRQ_MAINTENANCE_PERIOD != 0)
        ASSERT_TRUE(psx_check_interrupts_quick_repeat(&cpu, again));
    EXPECT_FALSE(psx_check_interrupts_quick_repeat(&cpu, again));
    EXPECT_FALSE(again);
}

// While guest time is frozen (a render pass) every quick ask answers at once, also at a
// maintenance turn: frozen answers count no maintenance, so none may leave a note that the turn
// would decline at every other ask until the pass ends. Nothing is counted for the pass.
TEST_F(ExceptionsTest, FrozenTimeAnswersEveryRepeatedQuickCheckAtTheMaintenanceTurn) {
    i_stat = 0;
    bool again = false;
    while ((psx_interrupt_fast_maintenance() + 1) % PSX_IRQ_MAINTENANCE_PERIOD != 0)
        ASSERT_TRUE(psx_check_interrupts_quick_repeat(&cpu, again));
    const u64 turns0 = psx_interrupt_fast_maintenance();
    psx_cycle_freeze_state saved{};
    ASSERT_TRUE(psx_cycle_freeze_begin(&saved, 0, nullptr));
    again = false;
    bool fast_again = false, counted_again = false;
    u32 budget = 0, mark = 0;
    for (int i = 0; i < 100; ++i) {
        psx_cyc_charge(2);
        ASSERT_TRUE(psx_check_interrupts_quick_repeat(&cpu, again)) << "ask " << i;
        ASSERT_TRUE(psx_check_interrupts_at_fast(&cpu, fast_again)) << "ask " << i;
        ASSERT_TRUE(psx_check_interrupts_at_fast_counted(&cpu, counted_again, budget, mark)) << "ask " << i;
        ASSERT_EQ(g_psx_cyc_batch, 0u);
    }
    EXPECT_FALSE(again || fast_again || counted_again);
    EXPECT_EQ(psx_interrupt_fast_maintenance(), turns0);
    psx_cycle_freeze_end(&saved);
    // Time running again: the turn is still due.
    EXPECT_FALSE(psx_check_interrupts_quick_repeat(&cpu, again));
}

TEST_F(ExceptionsTest, DispatchEntryCheckSkipsASecondCheckAtTheSameCycleAndPc) {
    psx_irq_raise(0, 0);
    cpu.cop0[PSX_COP0_SR] = 0x400;  // masked: the direct path is not taken, the check is cheap
    psx_irq_arm_compiled_resume_pc(0x80050000u);
    i_stat = 0;
    psx_check_interrupts_at(&cpu, 0x80050000u);  // nothing pending: records nothing
    cpu.cop0[PSX_COP0_SR] = 0x401;
    psx_irq_raise(0, 0);
    psx_check_interrupts_at(&cpu, 0x80050000u);  // delivered: records the check
    ASSERT_EQ(g_trace, std::vector<u32>{0xE0});
    post_exception_cooldown_until = 0;
    g_trace.clear();
    EXPECT_TRUE(psx_interrupts_checked_at_current_cycle(0x00050000u));
    psx_check_interrupts_dispatch_entry(&cpu, 0x80050000u);
    EXPECT_TRUE(g_trace.empty());
}

// ---- Interrupt controller ----

// At an interpreter pump a snapshot is safe only at the pump's own resume PC, and not inside a
// nested dispatched call, even one the scheduler could resume at from the top.
TEST_F(ExceptionsTest, SnapshotSafetyAtAnInterpreterPump) {
    const u32 pc = 0x80050000u;
    g_cosim_dirty_pump_site = 1;
    g_dirty_safe_resume_pc = pc;
    const int hle = psx_hle_scheduler_enabled();
    psx_hle_scheduler_set_default(1);
    g_in_scheduler_run = 1;
    struct Case {
        const char* what;
        u32 depth, at, site;
        bool safe;
    } const cases[] = {
        {"top-level dispatch", 1, pc, 1, true},
        {"the same word in KUSEG", 1, pc & 0x1FFFFFFFu, 1, true},
        {"nested dispatched call", 2, pc, 1, false},
        {"another PC", 1, pc + 4, 1, false},
        {"misaligned", 1, pc + 2, 1, false},
        {"pump site 5", 1, pc, 5, false},
        {"no pump site", 2, pc + 4, 0, true},
    };
    for (const Case& c : cases) {
        g_psx_dispatch_depth = c.depth;
        g_cosim_dirty_pump_site = c.site;
        EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(c.at), c.safe) << c.what;
    }
    g_in_scheduler_run = 0;
    g_psx_dispatch_depth = 0;
    g_cosim_dirty_pump_site = 0;
    g_dirty_safe_resume_pc = 0;
    psx_hle_scheduler_set_default(hle);
}

TEST_F(ExceptionsTest, InterruptRegistersAcknowledgeAndMask) {
    psx_write_word(0x1F801074u, 0xFFFFu);
    EXPECT_EQ(i_mask, 0x7FFu);
    psx_irq_raise(0, 0);
    psx_irq_raise(2, 0);
    psx_irq_raise(40, 0);  // line 40 is line 8 (taken modulo 32)
    EXPECT_EQ(i_stat, 0x105u);
    psx_write_word(0x1F801070u, 0xFFFFFFFFu);
    EXPECT_EQ(i_stat, 0x105u);
    psx_write_half(0x1F801072u, 0);
    EXPECT_EQ(i_stat, 0u) << "a halfword store writes the whole register, 0 below its lane";
    psx_irq_raise(0, 0);
    psx_irq_raise(2, 0);
    psx_irq_raise(8, 0);
    EXPECT_EQ(i_stat, 0x105u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x400u, 0x400u);
    psx_write_word(0x1F801070u, ~1u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x400u, 0x400u) << "another enabled line is still pending";
    psx_write_word(0x1F801070u, 0);
    EXPECT_EQ(i_stat, 0u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x400u, 0u);
}

u32 s_ticks = 0;
u32 s_pumps = 0;

TEST_F(ExceptionsTest, ALongAdvanceRaisesEveryDueVblank) {
    s_ticks = s_pumps = 0;
    gpu_set_vblank_callback([] { ++s_ticks; });
    psx_set_midframe_audio_pump([] { ++s_pumps; });
    interrupts_set_cycles_since_vblank(0);
    interrupts_advance_cycles(g_psx_vblank_cycles * 2 + g_psx_vblank_cycles / 2);
    EXPECT_EQ(s_ticks, 2u);
    EXPECT_EQ(s_pumps, 2u);
    EXPECT_EQ(i_stat & 1u, 1u);
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), g_psx_vblank_cycles / 2);
    EXPECT_EQ(interrupts_cycles_to_vblank(), g_psx_vblank_cycles - g_psx_vblank_cycles / 2);

    // Not while a handler runs; the first service after it does.
    s_ticks = 0;
    in_exception = 1;
    interrupts_advance_cycles(g_psx_vblank_cycles);
    EXPECT_EQ(s_ticks, 0u);
    in_exception = 0;
    interrupts_service_scheduled_events();
    EXPECT_EQ(s_ticks, 1u);
    gpu_set_vblank_callback(nullptr);
    psx_set_midframe_audio_pump(nullptr);
}

TEST_F(ExceptionsTest, SpuSampleEventEvery768Cycles) {
    s_pumps = 0;
    psx_set_midframe_audio_pump([] { ++s_pumps; });
    spu_write(0x1F801DAAu, 0);
    psx_cycle_count = 1536;
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 0xFFFFFFFFu) << "SPU interrupt disabled";
    psx_spu_sample_event_service();
    EXPECT_EQ(s_pumps, 0u);

    spu_write(0x1F801DAAu, 0xC040);  // SPU on, interrupt enable
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 768u);
    psx_spu_sample_event_service();
    EXPECT_EQ(s_pumps, 1u);
    psx_cycle_count = 1537;
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 767u);
    psx_spu_sample_event_service();
    EXPECT_EQ(s_pumps, 1u);

    psx_set_midframe_audio_pump(nullptr);
    psx_cycle_count = 1536;
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 0xFFFFFFFFu) << "no pump registered";
    spu_write(0x1F801DAAu, 0);
}

}  // namespace
