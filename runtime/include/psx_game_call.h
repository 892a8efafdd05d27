// Direct calls between generated game routines. Included by the generated game files.
#pragma once

#include "psx_cpu.h"

// A call of generated game code to a routine: runs it at once when the dispatcher would run its
// generated code with nothing else to do there, and answers 1 when it came back to `ret` (pc
// cleared: the caller goes on at its resume point). 0: pc names where to go, the dispatcher's
// to run.
int psx_game_call_direct(CPUState* cpu, u32 target, u32 ret);

// The back edge of a generated loop whose round can only wait on memory: the wait skip's watch of
// the round, which a dispatch of `pc` would give it (the registers written back). Asked only while
// the wait skip is on (g_psx_poll_skip_on, runtime/hle/poll_skip.h's switch).
extern bool g_psx_poll_skip_on;
inline bool psx_game_wait_edges_watched() { return g_psx_poll_skip_on; }
void psx_game_wait_edge(CPUState* cpu, u32 pc);

// The runtime's side: the nesting of direct calls and whether, and up to which return, the
// innermost entry into generated code lets routines run on (a dispatch does; a call from the
// interpreter does not). Saved and put back around what may escape past them.
struct PsxGameDirectState {
    u32 depth = 0, stop = 0;
    bool open = false;
};
PsxGameDirectState psx_game_direct_state();
void psx_game_direct_state_restore(const PsxGameDirectState& s);
void psx_game_direct_open(u32 stop);
void psx_game_direct_close();
// After an escape to the top level: nothing nested, nothing open.
void psx_game_direct_calls_reset();
