// The drive's access to the mounted disc: plain functions over an opaque reader handle. A mod
// plan may lay a disc extent, sector patches and a CD-audio layout over the real disc; these
// functions consult them before the reader. Every function is safe on a null handle.
#pragma once

#include "psx_types.h"

using IsoHandle = void*;

IsoHandle iso_open(const char* path);
void iso_close(IsoHandle handle);

// Sector reads return 1 when the buffer was filled, 0 otherwise (nothing is patched then).
int iso_read_sector(IsoHandle handle, i32 lba, u8* buffer, u32 size);      // 2,048 data bytes
int iso_read_raw_sector(IsoHandle handle, i32 lba, u8* buffer, u32 size);  // 2,352 raw bytes
int iso_read_subq(IsoHandle handle, i32 lba, u8* buffer, u32 size, int* valid);

// Data layout of the disc (sector reads, mounted counts).
i32 iso_sector_count(IsoHandle handle);
i32 iso_track_count(IsoHandle handle);
i32 iso_track_start_lba(IsoHandle handle, i32 track);
i32 iso_track_pregap_lba(IsoHandle handle, i32 track);
int iso_track_is_audio(IsoHandle handle, i32 track);

// Audio layout and table of contents (Play, GetTN, GetTD, GetlocP, CD-DA playback).
i32 iso_cdda_track_count(IsoHandle handle);
i32 iso_cdda_track_start_lba(IsoHandle handle, i32 track);
i32 iso_cdda_track_pregap_lba(IsoHandle handle, i32 track);
int iso_cdda_track_is_audio(IsoHandle handle, i32 track);
i32 iso_cdda_sector_count(IsoHandle handle);
int iso_read_cdda_sector(IsoHandle handle, i32 lba, u8* buffer, u32 size);
