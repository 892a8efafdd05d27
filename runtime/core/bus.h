// Memory bus: host access to guest memory.
#pragma once

#include "psx_types.h"

// Host pointer to guest main RAM (8 MiB of host memory); null before the bus is set up.
u8* memory_get_ram_ptr();
