// Guest time.
#pragma once

#include "psx_types.h"

// Committed guest CPU cycles (33,868,800 a second).
extern u64 psx_cycle_count;
