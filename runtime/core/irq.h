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
