// Memory bus: host access to guest memory.
#pragma once

#include "psx_types.h"

// Host pointer to guest main RAM (8 MiB of host memory); null before the bus is set up.
u8* memory_get_ram_ptr();
// The BIOS ROM image in place (524,288 bytes).
const u8* memory_get_bios_rom();

extern u32 g_psx_ram_mask;  // physical RAM offset mask (0x1FFFFF for 2 MiB)
extern u32 g_psx_ram_size;  // guest RAM size in bytes
// A 32-bit read through the guest memory map; unmapped space reads 0.
u32 psx_read_word(u32 address);
u32 psx_read_half(u32 address);
u32 psx_read_byte(u32 address);
// Guest stores, and stores host code makes on the guest's behalf.
void psx_write_word(u32 address, u32 value);
void psx_write_half(u32 address, u32 value);
void psx_write_byte(u32 address, u32 value);
void psx_host_write_word(u32 address, u32 value);
