// Placeholders for the memory bus until it is built: 2 MiB of RAM that reads as 0.
#include "runtime/core/bus.h"

u32 g_psx_ram_mask = 0x1FFFFF;
u32 g_psx_ram_size = 0x200000;
u32 psx_read_word(u32) { return 0; }
