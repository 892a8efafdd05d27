// Fatal guest traps and the unknown-dispatch resolver.
#pragma once

#include "psx_cpu.h"

extern u64 g_sentinel_reach_traps;
extern u32 g_sentinel_reach_async;
extern u64 g_async_rfe_fire_count;

// Writes text as the one line of "psx_crash.txt", then halts. Does not return.
[[noreturn]] void trap_crash(const char* text);
// psx_break, psx_arith_overflow, psx_unaligned_access and psx_unknown_dispatch: psx_cpu.h.

// Forgets the cached environment switches of the execution core (dispatch, traps, threads,
// interrupts), so that tests can change the environment.
void psx_core_reset_switches();
