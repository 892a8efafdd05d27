// Dispatcher state read by diagnostics.
#pragma once

#include "psx_types.h"

// Guest address of the running generated function.
extern u32 g_debug_current_func_addr;
