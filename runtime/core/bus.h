// Guest memory bus.
#pragma once

#include "psx_types.h"

extern u32 g_psx_ram_mask;  // physical RAM offset mask
extern u32 g_psx_ram_size;  // guest RAM size in bytes
u32 psx_read_word(u32 address);
