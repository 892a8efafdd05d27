// Direct calls between generated game routines. Included by the generated game files.
#pragma once

#include "psx_cpu.h"

// A call of generated game code to a routine: runs it at once when the dispatcher would run its
// generated code with nothing else to do there, and answers 1 when it came back to `ret` (pc
// cleared: the caller goes on at its resume point). 0: pc names where to go, the dispatcher's
// to run.
int psx_game_call_direct(CPUState* cpu, u32 target, u32 ret);
// Forgets the nesting of direct calls (the dispatcher's top level, after an escape).
void psx_game_direct_calls_reset();
