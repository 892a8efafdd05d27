// Instruction cache model: the store path while the cache is isolated.
#pragma once

#include "psx_types.h"

void psx_icache_isc_store(u32 cache_control, u32 address, u32 value);
