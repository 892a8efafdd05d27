// Texture-pack tracking of VRAM uploads, copies and draws.
#pragma once

#include "psx_types.h"

int gpu_hd_textures_active();
int gpu_hd_textures_dump_enabled();
void gpu_hd_textures_set_vram(u16* vram);
void gpu_hd_textures_invalidate(int x, int y, int w, int h);
void gpu_hd_textures_begin_upload(int x, int y, int w, int h);
// A caller may leave out `pixels`, so the implementation has to accept a null pointer here.
void gpu_hd_textures_track_upload(int x, int y, int w, int h, const u16* pixels = nullptr);
void gpu_hd_textures_begin_copy(int sx, int sy, int dx, int dy, int w, int h);
void gpu_hd_textures_end_copy();
// The 4 in `rect[4]` is not enforced: the parameter is a plain pointer, so callers must pass four
// ints.
void gpu_hd_textures_observe_draw(u32 texpage, u32 clut_x, u32 clut_y, const int rect[4],
                                  u32 texture_window, int semi);
