// Interrupt controller: I_STAT, I_MASK, the raise entry point devices use, the cause mirror, the
// vertical blank and the SPU sample event as the memory bus and the cycle core reach them.
// I_STAT and I_MASK are held by the memory bus (bus.cpp).
#pragma once

#include "psx_types.h"

extern u32 i_stat;  // pending interrupt bits 0-10
extern u32 i_mask;  // enabled interrupt bits 0-10

// Sets bit `line` of I_STAT; delivery happens at the next interrupt check.
void psx_irq_raise(int line, int aux);
void psx_irq_refresh_cause_ip2();
u32 interrupts_cycles_to_vblank();
void interrupts_advance_cycles(u32 n);
void interrupts_service_scheduled_events();
u32 psx_spu_sample_event_cycles_to_next();
void psx_spu_sample_event_service();

// Exception delivery: non-zero while a guest exception handler runs.
u32 psx_get_in_exception();
// Guest PC where compiled code resumes after the pending interrupt, and the PC of the last
// interrupt check; 0 when none.
u32 psx_compiled_irq_resume_pc();
u32 psx_last_irq_check_pc();
