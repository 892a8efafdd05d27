// Interrupt controller: I_STAT, I_MASK and the raise entry point devices use.
#pragma once

#include "psx_types.h"

extern u32 i_stat;  // pending interrupt bits 0-10
extern u32 i_mask;  // enabled interrupt bits 0-10

// Sets bit `line` of I_STAT; delivery happens at the next interrupt check.
void psx_irq_raise(int line, int aux);

// Exception delivery: non-zero while a guest exception handler runs.
u32 psx_get_in_exception();
// Guest PC where compiled code resumes after the pending interrupt, and the PC of the last
// interrupt check; 0 when none.
u32 psx_compiled_irq_resume_pc();
u32 psx_last_irq_check_pc();

struct CPUState;
// The interrupt check (delivery runs the guest handler synchronously).
void psx_check_interrupts(CPUState* cpu);
// Whether the last recorded check happened at the current guest cycle for this PC.
bool psx_interrupts_checked_at_current_cycle(u32 pc);
// RFE executed by the guest: marks the escape; returns the in-exception flag.
u32 psx_rfe_mark_escape();
extern u32 g_rfe_escape_pending;
// Unwinds a finished handler or resumes a thread after a dispatched function.
void psx_rfe_escape_check(CPUState* cpu);
// Ends the running handler; does not return.
[[noreturn]] void psx_exception_longjmp();
// Cycles until the next enabled interrupt source needs attention (all-ones = never).
u32 cycles_to_next_event();
