// Placeholder for the interpreter's phase word until the interpreter is built.
#include "runtime/core/interp.h"

u32 g_exec_phase = 0;
int psx_exec_phase() { return static_cast<int>(g_exec_phase); }
