// Named plugin counters.
#pragma once

#include "psx_types.h"

// Adds the amount to the named counter; a null or empty name is ignored.
void psx_mod_counter_add(const char* name, u32 amount);
