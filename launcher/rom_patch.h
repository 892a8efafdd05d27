// Patch files for cartridge images: IPS, IPS32 and BPS. Each apply function hands back a buffer
// it allocated with malloc (the caller frees it) and its length; on failure nothing is handed
// back and nothing outside that buffer is written.
#pragma once

#include <cstddef>

#include "psx_types.h"

// No patch produces an image larger than this: a few bytes of offset or size must not make us
// allocate gigabytes.
constexpr size_t k_rom_patch_max_output = size_t(256) << 20;

// 0 unknown, 1 IPS ("PATCH"), 2 IPS32 ("IPS32"), 3 BPS ("BPS1").
int ips_detect_format(const u8* data, size_t size);
bool ips_apply(const u8* source, size_t source_size, const u8* patch, size_t patch_size, u8** out, size_t* out_size);
bool bps_apply(const u8* source, size_t source_size, const u8* patch, size_t patch_size, u8** out, size_t* out_size);
// Picks the format by the patch's header.
bool rom_patch_apply(const u8* source, size_t source_size, const u8* patch, size_t patch_size, u8** out,
                     size_t* out_size);
