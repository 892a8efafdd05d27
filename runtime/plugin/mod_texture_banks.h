// Texture banks that mods supply: images of 16-bit PlayStation texels known by a bank id.
#pragma once

#include "psx_types.h"

// The texels of the bank with the id's low 16 bits, row by row, with its width and height;
// null for id 0, missing outputs or a bank without texels.
const u16* mod_texture_bank_pixels(u32 id, int* width, int* height);
