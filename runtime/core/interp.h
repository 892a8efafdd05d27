// Interpreter state read by other modules.
#pragma once

#include "psx_types.h"

// What the emulation thread is doing; devices set their own phase around their work.
extern u32 g_exec_phase;
int psx_exec_phase();
