// Plugin runtime services used by the GPU.
#pragma once

#include "psx_types.h"

void mod_runtime_on_vblank();
u32 mod_texture_packet_bank(u32 source, const u32* words, i32 count);
int mod_texture_packet_precision(u32 source, float q[3], float xy[6]);

// Mod disc overlay consulted by the drive's disc access: an extent of extra sectors after the
// disc's own data, committed sector patches, and a replacement CD-audio layout.
u32 mod_runtime_disc_extent_start();
u32 mod_runtime_disc_sector_count(u32 n);
int mod_runtime_read_disc_extent(u32 lba, i32 raw, u8* buffer, u32 size);
void mod_runtime_patch_disc_sector(i32 lba, i32 raw, u8* buffer, i32 size);
i32 mod_runtime_cdda_track_count();
u32 mod_runtime_cdda_track_start(i32 index);
int mod_runtime_read_cdda_sector(u32 lba, u8* buffer, u32 size, i32* redirect);
