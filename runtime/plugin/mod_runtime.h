// Plugin runtime services used by the GPU.
#pragma once

#include "psx_types.h"

void mod_runtime_on_vblank();
u32 mod_texture_packet_bank(u32 source, const u32* words, i32 count);
int mod_texture_packet_precision(u32 source, float q[3], float xy[6]);
