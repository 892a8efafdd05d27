// Guest time: the committed cycle count and the current guest cycle.
#pragma once

#include "psx_types.h"

// Committed guest CPU cycles.
extern u64 psx_cycle_count;
// Current guest time including cycles not yet committed.
u64 psx_get_cycle_count();

// Non-zero while a render pass re-runs guest drawing with guest time frozen.
extern u32 g_psx_render_pass_active;
