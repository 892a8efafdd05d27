// Root counters: the interrupt estimate.
#pragma once

#include "psx_types.h"

u32 timers_cycles_to_irq(u32 interrupt_mask);
