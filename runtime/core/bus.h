// Memory bus: host access to guest memory.
#pragma once

#include "psx_types.h"

// Host pointer to guest main RAM (8 MiB of host memory); null before the bus is set up.
u8* memory_get_ram_ptr();

extern u32 g_psx_ram_mask;  // physical RAM offset mask (0x1FFFFF for 2 MiB)
extern u32 g_psx_ram_size;  // guest RAM size in bytes
// A 32-bit read through the guest memory map; unmapped space reads 0.
u32 psx_read_word(u32 address);
