// Which HD texture replacements were resident in VRAM, kept beside a save-state slot so that a
// loaded state shows the same replacements. The blob is opaque to the save states.
#pragma once

#include <cstddef>

#include "psx_types.h"

// 1 and a heap blob (freed with free()) when there is residency to keep; 0 and no blob otherwise.
int gpu_hd_textures_residency_save(u8** blob, size_t* length);
// 1 when the blob was taken; 0 when it belongs to another pack or VRAM.
int gpu_hd_textures_residency_load(const u8* blob, size_t length);
