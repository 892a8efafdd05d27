// The interrupt check at a transfer of generated code, with the check's quick way in place.
// Included by every generated file after psx_cpu.h.
#pragma once

#include "psx_cpu.h"
#include "runtime/cpu/exceptions.h"

// psx_check_interrupts_at, its common answer inline: when nothing is to be delivered or looked
// after and neither a netplay hook nor the idle skip asks to be called, the check commits the
// batch and counts its fast way here exactly as the out-of-line check would (the resume address
// that check records for its duration is read by nothing on that way). Everything else goes to
// the out-of-line check, which asks the same questions again.
__attribute__((always_inline)) inline void psx_check_interrupts_at_quick(CPUState* cpu, u32 resume_pc) {
    if (__builtin_expect(g_psx_state_hooks.netplay_active == nullptr && g_idle_skip_enabled == 0, 1) &&
        psx_check_interrupts_quick(cpu))
        return;
    psx_check_interrupts_at(cpu, resume_pc);
}

// The same check for generated code that keeps guest registers in locals: true when the quick way
// answered (nothing out of line ran), false having changed nothing, and the caller writes its
// registers back and calls psx_check_interrupts_at. `again` is the caller's note that its last
// check answered the quick way at the scale 1.0 and only inline guest steps ran since (it clears
// the note after every call out, every batched inline charge and every write of a coprocessor 0
// register): the switches and interrupt lines then read as they did, no batch is pending, and
// the quick charges kept guest time short of the deadline, so only the maintenance turn is asked
// anew. The note is set only at the scale 1.0, which the quick charge and flush then rely on
// (psx_cycles.h), and with the load/store shadow's suppression count at 0.
__attribute__((always_inline)) inline bool psx_check_interrupts_at_fast(CPUState* cpu, bool& again) {
    if (again) {
        // No batch is pending and the charges since the last check ended short of the deadline
        // (psx_cpu_charge_quick): of the quick way's questions only the maintenance turn is open.
        // The shadow's suppression count was 0 when the note was set and only out-of-line code
        // raises it: the check's leave has nothing to lower.
        if ((g_irq_fast_maintenance + 1) % PSX_IRQ_MAINTENANCE_PERIOD != 0) {
            ++g_irq_path_entry;
            ++g_irq_path_fast_none;
            ++g_irq_fast_maintenance;
            return true;
        }
        again = false;
        return false;
    }
    u32 plain = 0;
    if (__builtin_expect(g_psx_state_hooks.netplay_active == nullptr && g_idle_skip_enabled == 0, 1) &&
        psx_check_interrupts_quick_noted(cpu, plain)) {
        // A frozen-time answer (plain 0) counts no maintenance: no note from it.
        again = plain != 0 && g_psx_gcs_recip_q16 == PSX_GCS_ONE && g_ls_suppress_record == 0;
        return true;
    }
    return false;
}

// The path counters' share of repeats answered by psx_check_interrupts_at_fast_counted and not yet
// added (`mark` less `budget`): added before anything out of line runs (the body's register
// write-back) or the check asks everything again, so whatever reads the counters sees them as the
// plain check leaves them.
__attribute__((always_inline)) inline void psx_irq_reps_commit(u32 budget, u32& mark) {
    if (const u32 reps = mark - budget) {
        g_irq_path_entry += reps;
        g_irq_path_fast_none += reps;
        g_irq_fast_maintenance += reps;
        mark = budget;
    }
}

// Whether a quick answer may set the note of game bodies: the scale 1.0 (which the quick charge
// and flush rely on), the load/store shadow's suppression count at 0 and no precise slicer (so a
// block entered under the note needs no slicer test).
__attribute__((always_inline)) inline bool psx_irq_note_may_stand() {
    return g_psx_gcs_recip_q16 == PSX_GCS_ONE && (g_ls_suppress_record | g_psx_precise_slice) == 0;
}

// The repeats a quick answer just counted leaves before the maintenance turn.
__attribute__((always_inline)) inline u32 psx_irq_repeat_budget() {
    const u32 turn = static_cast<u32>((g_irq_fast_maintenance + 1) % PSX_IRQ_MAINTENANCE_PERIOD);
    return turn == 0 ? 0u : static_cast<u32>(PSX_IRQ_MAINTENANCE_PERIOD) - turn;
}

// psx_check_interrupts_at_fast for game bodies, the repeats counted in the caller's locals:
// `budget` says how many repeats may still answer before the maintenance turn (fixed when `again`
// is set), `mark` where it stood when the counters were last brought up to date
// (psx_irq_reps_commit). The note is set only without the precise slicer, so a block entered
// under it needs no slicer test (psx_cpu_charge_again).
__attribute__((always_inline)) inline bool psx_check_interrupts_at_fast_counted(CPUState* cpu, bool& again, u32& budget,
                                                                              u32& mark) {
    if (again) {
        if (budget != 0) {
            --budget;
            return true;
        }
        again = false;
        return false;
    }
    psx_irq_reps_commit(budget, mark);
    u32 plain = 0;
    if (__builtin_expect(g_psx_state_hooks.netplay_active == nullptr && g_idle_skip_enabled == 0, 1) &&
        psx_check_interrupts_quick_noted(cpu, plain)) {
        again = plain != 0 && psx_irq_note_may_stand();
        budget = mark = psx_irq_repeat_budget();
        return true;
    }
    return false;
}

// The dispatcher's word to the game body it is about to call: 1 when the dispatcher's own check
// answered the quick way by its plain path just before (no netplay hook, no idle skip), else 0.
// Every game body takes it (and clears it) first: one with its registers in locals then starts as
// if its own check had answered at its entry, under the conditions that check sets its note by.
extern u32 g_psx_irq_entry_note;

// A game body's start: the note, budget and mark of the dispatcher's quick answer.
__attribute__((always_inline)) inline bool psx_irq_entry_note_take(u32& budget, u32& mark) {
    if (g_psx_irq_entry_note == 0) return false;
    g_psx_irq_entry_note = 0;
    if (!psx_irq_note_may_stand()) return false;
    budget = mark = psx_irq_repeat_budget();
    return true;
}
// The start of a game body that keeps no note: the word is dropped, so that no body it calls
// directly takes it.
__attribute__((always_inline)) inline void psx_irq_entry_note_drop() { g_psx_irq_entry_note = 0; }

// A block's charge under the note of psx_check_interrupts_at_fast_counted: true having charged n
// short of the deadline; false having changed nothing (the caller tests the slicer and charges).
__attribute__((always_inline)) inline bool psx_cpu_charge_again(u32 n, bool again) {
    if (!again) return false;
    const u64 now = psx_cycle_count + n;
    if (now >= psx_next_service_cycle) return false;
    psx_cycle_count = now;
    return true;
}
