// Guest time as the execution core reads it: the committed count, the batch and the flags that
// say whether devices may be stepped.
#pragma once

#include "psx_types.h"

extern u64 psx_cycle_count;           // committed guest cycles
extern u32 psx_in_device_service;     // non-zero while devices are stepped
extern u32 g_psx_cyc_batch;           // charged but not yet committed
extern u32* g_psx_cyc_local_acc;      // optional caller-owned accumulator
extern u32 g_psx_guest_time_frozen;   // no device steps while set

// Current guest time including uncommitted cycles.
u64 psx_get_cycle_count();
