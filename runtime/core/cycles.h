// Guest time: the committed cycle count and the current guest cycle.
#pragma once

#include "psx_types.h"

extern u64 psx_cycle_count;

// Current guest time, including cycles charged but not yet committed.
u64 psx_get_cycle_count();
