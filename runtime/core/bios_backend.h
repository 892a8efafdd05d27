// BIOS back ends: the dispatch state and image identity other modules read.
#pragma once

#include "psx_types.h"

extern u32 g_debug_current_func_addr;  // key of the last table dispatch

// True when the active BIOS image is the SCPH-1001 one of the known-image table.
bool psx_bios_image_is_scph1001();
