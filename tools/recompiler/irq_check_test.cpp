// The interrupt check generated code makes at its transfers: the inline quick way leaves exactly
// the state the out-of-line check leaves, whether it answers itself or hands over. The quick
// forms of the charge, flush and check that generated code takes inline either do what the full
// form does or nothing.
#include <gtest/gtest.h>

#include "psx_irq_check.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"

namespace {

struct Seen {
    u64 cycles, entry, fast_none, maintenance;
    u32 batch, last_pc;
    bool operator==(const Seen&) const = default;
};

Seen seen() {
    return {psx_cycle_count, g_irq_path_entry, g_irq_path_fast_none, g_irq_fast_maintenance, g_psx_cyc_batch,
            psx_last_irq_check_pc()};
}

TEST(QuickInterruptCheck, LeavesTheStateOfTheOutOfLineCheck) {
    struct Case {
        const char* what;
        u32 batch;
        u32 lines, mask;   // i_stat, i_mask
        u64 deadline_in;   // cycles to the device deadline
    };
    const Case cases[] = {
        {"quiet", 0, 0, 0, 100000},
        {"a batch to commit", 40, 0, 0, 100000},
        {"a masked line", 0, 1, 0, 100000},
        {"an enabled line, SR closed", 12, 1, 1, 100000},  // the quick way declines: the full check
    };
    for (const Case& c : cases) {
        Seen after[2];
        for (int quick = 0; quick < 2; ++quick) {
            psx_cycles_reset_for_boot();
            CPUState cpu{};
            cpu.pending_load_reg = PSX_NO_LOAD_REG;
            psx_cycle_count = 1000;
            psx_next_service_cycle = 1000 + c.deadline_in;
            g_psx_cyc_batch = c.batch;
            g_psx_cyc_batch_limit = c.batch ? 64 : 0;
            i_stat = c.lines;
            i_mask = c.mask;
            g_irq_path_entry = g_irq_path_fast_none = g_irq_fast_maintenance = 7;
            if (quick)
                psx_check_interrupts_at_quick(&cpu, 0x80010010u);
            else
                psx_check_interrupts_at(&cpu, 0x80010010u);
            after[quick] = seen();
            EXPECT_EQ(cpu.pc, 0u) << c.what;
        }
        EXPECT_TRUE(after[0] == after[1]) << c.what << ": cycles " << after[0].cycles << " / " << after[1].cycles
                                          << ", fast ways " << after[0].fast_none << " / " << after[1].fast_none;
    }
    i_stat = i_mask = 0;
    psx_cycles_reset_for_boot();
}

struct Time {
    u64 cycles;
    u32 batch, limit, frac;
    bool operator==(const Time&) const = default;
};

Time time_now() { return {psx_cycle_count, g_psx_cyc_batch, g_psx_cyc_batch_limit, g_psx_gcs_frac}; }

TEST(QuickCharge, DoesWhatTheFullFormDoesOrNothing) {
    struct Case {
        const char* what;
        u32 recip, batch, replay, service;
        u64 deadline_in;  // cycles to the device deadline
    };
    const Case cases[] = {
        {"plain", PSX_GCS_ONE, 0, 0, 0, 1000},
        {"reaches the deadline", PSX_GCS_ONE, 0, 0, 0, 15},
        {"ends just short of it", PSX_GCS_ONE, 0, 0, 0, 16},
        {"a batch pending", PSX_GCS_ONE, 9, 0, 0, 1000},
        {"a batch reaching the deadline", PSX_GCS_ONE, 9, 0, 0, 9},
        {"scaled", 0x8000u, 0, 0, 0, 1000},
        {"replayed", PSX_GCS_ONE, 3, 1, 0, 1000},
        {"inside device service", PSX_GCS_ONE, 0, 0, 1, 5},
    };
    for (const Case& c : cases) {
        for (int form = 0; form < 3; ++form) {  // the block charge, the inline charge, the flush
            auto setup = [&] {
                psx_cycles_reset_for_boot();
                psx_cycle_count = 5000;
                psx_next_service_cycle = 5000 + c.deadline_in;
                g_psx_gcs_recip_q16 = c.recip;
                g_psx_cyc_batch = c.batch;
                g_psx_cyc_batch_limit = c.batch ? 64 : 0;
                g_ls_replay_active = c.replay;
                psx_in_device_service = c.service;
                g_psx_cyc_bb_defer = 1;
            };
            setup();
            const Time before = time_now();
            const bool quick = form == 0 ? psx_cpu_charge_quick(15, false) : form == 1 ? psx_cyc_charge_quick(15)
                                                                                   : psx_cyc_batch_flush_quick(false);
            const Time after = time_now();
            if (!quick) {
                EXPECT_TRUE(after == before) << c.what << ", form " << form << ": declined, yet changed the time";
                continue;
            }
            setup();
            if (form == 0) psx_cpu_charge(15);
            if (form == 1) psx_cyc_charge(15);
            if (form == 2) psx_cyc_batch_flush();
            EXPECT_TRUE(time_now() == after) << c.what << ", form " << form << ": cycles " << after.cycles << " / "
                                             << psx_cycle_count;
        }
    }
    g_ls_replay_active = 0;
    psx_in_device_service = 0;
    g_psx_cyc_bb_defer = 0;
    psx_cycles_reset_for_boot();
}

// A loop's checks one after the other: with the note of the last quick answer the fast check
// leaves what the quick check leaves, and it declines at the maintenance turn and at the deadline.
// The counted form (game bodies) leaves the same once its repeats are committed, as the body does
// before anything out of line runs.
TEST(QuickInterruptCheck, RepeatedFastChecksLeaveTheStateOfTheQuickCheck) {
    for (const u64 deadline_in : {u64{100000}, u64{40}}) {
        Seen after[3];
        int declined[3] = {};
        for (int way = 0; way < 3; ++way) {
            psx_cycles_reset_for_boot();
            CPUState cpu{};
            cpu.pending_load_reg = PSX_NO_LOAD_REG;
            psx_cycle_count = 1000;
            psx_next_service_cycle = 1000 + deadline_in;
            g_irq_path_entry = g_irq_path_fast_none = 0;
            g_irq_fast_maintenance = PSX_IRQ_MAINTENANCE_PERIOD - 20;  // the turn comes within the run
            bool again = false;
            u32 budget = 0, mark = 0;
            for (int i = 0; i < 30; ++i) {
                if (way == 2 && psx_cpu_charge_again(3, again)) {
                } else if (!psx_cpu_charge_quick(3, again)) {
                    psx_irq_reps_commit(budget, mark);
                    psx_cpu_charge(3);
                    again = false;
                }
                if (way == 0) {
                    psx_cyc_batch_flush();
                    psx_check_interrupts_at_quick(&cpu, 0x80010010u);
                    continue;
                }
                if (!psx_cyc_batch_flush_quick(again)) psx_cyc_batch_flush();
                if (way == 1 ? !psx_check_interrupts_at_fast(&cpu, again)
                             : !psx_check_interrupts_at_fast_counted(&cpu, again, budget, mark)) {
                    ++declined[way];
                    psx_irq_reps_commit(budget, mark);
                    psx_check_interrupts_at(&cpu, 0x80010010u);
                    again = false;
                }
            }
            psx_irq_reps_commit(budget, mark);
            after[way] = seen();
        }
        for (int way = 1; way < 3; ++way) {
            EXPECT_TRUE(after[0] == after[way])
                << "way " << way << ", deadline in " << deadline_in << ": cycles " << after[0].cycles << " / "
                << after[way].cycles << ", fast ways " << after[0].fast_none << " / " << after[way].fast_none
                << ", maintenance " << after[0].maintenance << " / " << after[way].maintenance;
            EXPECT_GE(declined[way], 1) << "the maintenance turn asks the full check";
        }
    }
    psx_cycles_reset_for_boot();
}

// A game body entered with the dispatcher's note goes on as it would after a quick answer of its
// own at its entry: the same cycles, fast ways and maintenance turn after a run of checks.
TEST(QuickInterruptCheck, TheDispatchersNoteStandsForTheBodysFirstCheck) {
    Seen after[2];
    for (int way = 0; way < 2; ++way) {
        psx_cycles_reset_for_boot();
        CPUState cpu{};
        cpu.pending_load_reg = PSX_NO_LOAD_REG;
        psx_cycle_count = 1000;
        psx_next_service_cycle = 1000000;
        psx_check_interrupts(&cpu);  // reads the idle skip's setting, which the quick way needs known
        g_irq_path_entry = g_irq_path_fast_none = 0;
        g_irq_fast_maintenance = PSX_IRQ_MAINTENANCE_PERIOD - 20;
        bool again = false;
        u32 budget = 0, mark = 0;
        if (way == 0) {
            ASSERT_TRUE(psx_check_interrupts_at_fast_counted(&cpu, again, budget, mark));
        } else {
            u32 plain = 0;
            ASSERT_TRUE(psx_check_interrupts_quick_noted(&cpu, plain));
            g_psx_irq_entry_note = plain;
            again = psx_irq_entry_note_take(budget, mark);
            EXPECT_EQ(g_psx_irq_entry_note, 0u) << "taken";
        }
        EXPECT_TRUE(again);
        for (int i = 0; i < 30; ++i) {
            if (!psx_cpu_charge_again(3, again) && !psx_cpu_charge_quick(3, again)) {
                psx_irq_reps_commit(budget, mark);
                psx_cpu_charge(3);
                again = false;
            }
            if (!psx_check_interrupts_at_fast_counted(&cpu, again, budget, mark)) {
                psx_irq_reps_commit(budget, mark);
                psx_check_interrupts_at(&cpu, 0x80010010u);
                again = false;
            }
        }
        psx_irq_reps_commit(budget, mark);
        after[way] = seen();
    }
    EXPECT_TRUE(after[0] == after[1]) << "fast ways " << after[0].fast_none << " / " << after[1].fast_none << ", maintenance "
                                      << after[0].maintenance << " / " << after[1].maintenance;
    psx_cycles_reset_for_boot();
}

}  // namespace
