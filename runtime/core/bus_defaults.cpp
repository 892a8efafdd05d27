// Placeholder memory bus until its module lands: no guest RAM exists yet.
// The real module replaces these lines and deletes them here.
#include "runtime/core/bus.h"

u8* memory_get_ram_ptr() { return nullptr; }
u32 g_psx_ram_mask = 0x1FFFFF;
u32 g_psx_ram_size = 0x200000;
u32 psx_read_word(u32) { return 0; }
