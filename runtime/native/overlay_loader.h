// Compiled overlay shards: queries other modules make of the loader.
#pragma once

#include "psx_types.h"

// Non-zero while a shard and the interpreter run the same guest code side by side.
int psx_overlay_shadow_diff_active();

// Capture around DMA: before DMA overwrites a RAM window, and after CD data landed in it.
void overlay_capture_before_dma(u32 address, u32 bytes);
void overlay_capture_on_dma(u32 address, u32 bytes, const u8* host_data);
