// Test seam of the state loader: when set and non-zero for a section id, the apply pass refuses
// that section as a device reader would (a partly applied state, for rollback tests).
#pragma once

#include "psx_types.h"

extern int (*g_boot_state_apply_refuse)(u32 id);
