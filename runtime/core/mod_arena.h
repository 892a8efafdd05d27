// Mod arenas: the render-pass page journal that guards arena stores during a pass.
#pragma once

#include "psx_types.h"

// Journals the pages of arena bytes [pos, pos + len); false when the journal cannot grow.
bool rp_mod_journal(u8* arena, u32 bit_base, u32 pos, u32 len);

// A 24-bit list pointer: unchanged when it addresses the used GPU-DMA arena, else a RAM offset.
u32 psx_mod_gpu_dma_resolve_address(u32 address);
// Whether, and where in host memory, [address, address + len) lies in the used GPU-DMA arena.
bool psx_mod_gpu_dma_memory_contains(u32 address, u32 len);
const u8* psx_mod_gpu_dma_read_view(u32 address, u32 len);
