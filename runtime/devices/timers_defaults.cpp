// PLACEHOLDER root counters until they land: no interrupt ever due.
#include "runtime/devices/timers.h"

u32 timers_cycles_to_irq(u32) { return 0xFFFFFFFFu; }
