// Load/store shadow: the flag that other modules test while a replay runs.
#pragma once

#include "psx_types.h"

extern u32 g_ls_replay_active;  // a shadow replay is running
