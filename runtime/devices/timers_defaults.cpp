// Placeholder answers of the root counters until they exist: stopped, never due.
#include "runtime/devices/timers.h"

u32 timers_read(u32) { return 0; }
void timers_write(u32, u32) {}
void timers_advance(u32) {}
u32 timers_cycles_to_irq(u32) { return 0xFFFFFFFFu; }
