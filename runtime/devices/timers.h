// Root counters: registers and timing.
#pragma once

#include "psx_types.h"

u32 timers_read(u32 address);
void timers_write(u32 address, u32 value);
void timers_advance(u32 cycles);
u32 timers_cycles_to_irq(u32 interrupt_mask);
