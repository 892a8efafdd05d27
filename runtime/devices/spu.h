// SPU register file: the entry points the memory bus reaches.
#pragma once

#include "psx_types.h"

u16 spu_read(u32 address);
void spu_write(u32 address, u16 value);
u16 spu_ctrl_read();  // the control register without catching up
