// Which of the 512 VRAM rows were written since the last clear.
#pragma once

#include "psx_types.h"

extern int g_psx_vram_dirty_tracking;  // writers test this before marking

void gpu_vram_dirty_set_tracking(int on);
int gpu_vram_dirty_tracking();
void gpu_vram_dirty_mark_row_impl(u32 row);
void gpu_vram_dirty_mark_rows(u32 y, u32 count);
void gpu_vram_dirty_mark_rect(int x, int y, int w, int h);
void gpu_vram_dirty_mark_all();
void gpu_vram_dirty_clear();
int gpu_vram_dirty_any();
int gpu_vram_dirty_row_count();
const u64* gpu_vram_dirty_mask();  // 8 words, row r is bit r % 64 of word r / 64
int gpu_vram_dirty_verify_enabled();
void gpu_vram_dirty_verify_reread();  // forgets the cached switch (tests)
