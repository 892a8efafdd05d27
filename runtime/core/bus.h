// The guest memory bus as the execution core reaches it: RAM, the guest and host access paths
// and the side-effect-free peek.
#pragma once

#include "psx_types.h"

extern u8* g_psx_ram;       // the 8 MiB RAM buffer
extern u32 g_psx_ram_size;  // 0x200000 or 0x800000
extern u32 g_psx_ram_mask;  // g_psx_ram_size - 1

u8* memory_get_ram_ptr();
void memory_clear_low_boot_scratch();

u32 psx_read_word(u32 address);
u32 psx_read_half(u32 address);
u32 psx_read_byte(u32 address);
void psx_write_word(u32 address, u32 value);
void psx_write_half(u32 address, u32 value);
void psx_write_byte(u32 address, u32 value);
void psx_host_write_word(u32 address, u32 value);
// Reads a word without touching devices or counters; false when the address is not plain memory.
bool psx_peek_word(u32 address, u32* out);
