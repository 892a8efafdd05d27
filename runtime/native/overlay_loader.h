// Native overlay pipeline: the escape fix-ups, the shadow-run bail and the call-unit depth.
#pragma once

#include "psx_types.h"

extern u32 g_call_unit_depth;  // above 0 while a native call unit is open

void overlay_loader_shadow_scheduler_escape_fixup();
void overlay_loader_shadow_escape_fixup(u64 epoch);
// Non-zero (and the call-bail flag set) while a shadow comparison run is in progress.
int overlay_loader_shadow_native_thread_switch_bail();
