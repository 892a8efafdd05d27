// Save-state flags that the execution core reads.
#pragma once

#include "psx_types.h"

// Set by the state loader when the loaded state carried the CPU timing fields.
extern u32 g_boot_state_cpu_timing_restored;
