// Placeholder for guest time until it is built: the clock stays at 0.
#include "runtime/core/cycles.h"

u64 psx_cycle_count = 0;
