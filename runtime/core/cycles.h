// Guest time: the committed cycle count and the current guest cycle.
#pragma once

#include "psx_types.h"

// Committed guest CPU cycles.
extern u64 psx_cycle_count;
// Current guest time including cycles not yet committed.
u64 psx_get_cycle_count();

// Non-zero while a render pass re-runs guest drawing with guest time frozen.
extern u32 g_psx_render_pass_active;

// Non-zero while the cycle core steps the devices; charges made meanwhile only add to the count.
extern u32 psx_in_device_service;
// Guest time is frozen (render passes, uncharged spans): no device steps.
extern u32 g_psx_guest_time_frozen;

// Commits n guest cycles.
void psx_advance_cycles(u32 n);
// Steps every device up to the current guest cycle.
void psx_devices_service_to_now();
