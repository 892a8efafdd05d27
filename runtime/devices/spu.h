// SPU: the control register as the sample event polls it.
#pragma once

#include "psx_types.h"

u16 spu_ctrl_read();  // without catching up
