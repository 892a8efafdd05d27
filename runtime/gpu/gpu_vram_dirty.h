// Which of the 512 VRAM rows were written: a bitmap since the last clear (the state writer's
// mirror), and a generation per row for readers that keep a copy of VRAM (rewind). The software
// renderer and the GPU's uploads mark the rows they write into the GPU's VRAM array while either
// is on; the hardware renderers write that array behind the marks.
#pragma once

#include "psx_types.h"

extern int g_psx_vram_dirty_tracking;  // writers test this before marking: nonzero while either is on
extern u32 g_vram_write_gen;           // the generation a mark writes now
extern u32 g_vram_row_write_gen[512];

void gpu_vram_dirty_set_tracking(int on);  // the bitmap
int gpu_vram_dirty_tracking();
inline void gpu_vram_dirty_mark_row_impl(u32 row) {
    extern u64 g_vram_dirty_mask[8];
    row &= 511;
    g_vram_dirty_mask[row >> 6] |= u64{1} << (row & 63);
    g_vram_row_write_gen[row] = g_vram_write_gen;
}
void gpu_vram_dirty_mark_rows(u32 y, u32 count);
void gpu_vram_dirty_mark_rect(int x, int y, int w, int h);
void gpu_vram_dirty_mark_all();
void gpu_vram_dirty_clear();
int gpu_vram_dirty_any();
int gpu_vram_dirty_row_count();
const u64* gpu_vram_dirty_mask();  // 8 words, row r is bit r % 64 of word r / 64
int gpu_vram_dirty_verify_enabled();

// The row generations: on while a reader wants them; switching on counts every row as written.
void gpu_vram_written_track(int on);
// Opens a new generation and returns it: rows written from now on carry it or a later one.
u32 gpu_vram_written_open();
// Whether the row may have been written since `gen` opened: always while the marks do not cover
// every write (the generations off, or a hardware renderer owning VRAM).
bool gpu_vram_row_written_since(u32 row, u32 gen);
// Whether the marks cover every write of the VRAM array (the software renderer is the backend).
bool gpu_vram_marks_complete();
void gpu_vram_dirty_verify_reread();  // forgets the cached switch (tests)
