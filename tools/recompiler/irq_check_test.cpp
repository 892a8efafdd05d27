// The interrupt check generated code makes at its transfers: the inline quick way leaves exactly
// the state the out-of-line check leaves, whether it answers itself or hands over.
#include <gtest/gtest.h>

#include "psx_irq_check.h"
#include "runtime/core/cycles.h"
#include "runtime/core/irq.h"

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

}  // namespace
