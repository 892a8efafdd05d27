// MDEC decoder: the register ports the memory bus reaches.
#pragma once

#include "psx_types.h"

u32 mdec_read(u32 address);
void mdec_write(u32 address, u32 value);

// Running count of macroblock decodes.
u64 mdec_get_decode_count();
// True when the last colour decode lies within about `frames` frames of now.
int mdec_recently_active(int frames);
