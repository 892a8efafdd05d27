// Placeholders for texture-pack tracking until it is built: no session exists, so nothing is
// tracked or dumped.
#include "runtime/texpack/gpu_hd_textures.h"

int gpu_hd_textures_active() { return 0; }
int gpu_hd_textures_dump_enabled() { return 0; }
void gpu_hd_textures_set_vram(u16*) {}
void gpu_hd_textures_invalidate(int, int, int, int) {}
void gpu_hd_textures_begin_upload(int, int, int, int) {}
void gpu_hd_textures_track_upload(int, int, int, int, const u16*) {}
void gpu_hd_textures_begin_copy(int, int, int, int, int, int) {}
void gpu_hd_textures_end_copy() {}
void gpu_hd_textures_observe_draw(u32, u32, u32, const int*, u32, int) {}
