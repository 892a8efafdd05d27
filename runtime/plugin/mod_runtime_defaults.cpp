// Placeholder disc overlay of the mod runtime until it exists: no extent, no patches, no
// CD-audio layout. The real module replaces these lines and deletes them here.
#include "runtime/plugin/mod_runtime.h"

u32 mod_runtime_disc_extent_start() { return 0; }
u32 mod_runtime_disc_sector_count(u32 n) { return n; }
int mod_runtime_read_disc_extent(u32, i32, u8*, u32) { return 0; }
void mod_runtime_patch_disc_sector(i32, i32, u8*, i32) {}
i32 mod_runtime_cdda_track_count() { return 0; }
u32 mod_runtime_cdda_track_start(i32) { return 0; }
int mod_runtime_read_cdda_sector(u32, u8*, u32, i32*) { return 0; }
