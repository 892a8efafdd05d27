// Native-code validity evidence: RAM ranges written by DMA or the host are marked dirty.
#pragma once

#include "psx_types.h"

// Marks the pages of the RAM offsets [address, address + len) dirty.
void dirty_ram_mark_executable_range(u32 address, u32 len);
