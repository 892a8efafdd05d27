// Interrupt controller: the cause mirror, the vertical blank and the SPU sample event as the
// memory bus and the cycle core reach them. I_STAT and I_MASK are held by the bus (bus.h).
#pragma once

#include "psx_types.h"

extern u32 i_stat;
extern u32 i_mask;

void psx_irq_refresh_cause_ip2();
u32 interrupts_cycles_to_vblank();
void interrupts_advance_cycles(u32 n);
void interrupts_service_scheduled_events();
u32 psx_spu_sample_event_cycles_to_next();
void psx_spu_sample_event_service();
