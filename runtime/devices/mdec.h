// MDEC decoder: the register ports the memory bus reaches.
#pragma once

#include "psx_types.h"

u32 mdec_read(u32 address);
void mdec_write(u32 address, u32 value);
