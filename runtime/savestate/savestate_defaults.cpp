// Placeholder of the state loader until it exists: no state has restored CPU timing.
#include "runtime/savestate/savestate.h"

u32 g_boot_state_cpu_timing_restored = 0;
