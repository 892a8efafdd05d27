// Waits on a device status skipped with their time charged: a guest loop that reads one status
// register again and again, the machine the same at every read but for the time, is moved on by
// whole rounds to just short of the next device event, as if it had made them.
#pragma once

#include "psx_cpu.h"

// The CPU the running guest loop belongs to (the scheduler's while it runs); null turns the skip off.
extern CPUState* g_poll_skip_cpu;
// Guest stores of any kind made so far: a round without one leaves memory as it was.
extern u64 g_bus_store_count;

// Called by the bus after an n-byte read of `address` answered `value`.
void psx_poll_skip_after_read(u32 address, u32 width, u32 value);

// On by default; a tracer of register reads turns it off unless `even_traced`.
void psx_poll_skip_set_enabled(bool on, bool even_traced = false);
struct PsxPollSkipStats {
    u64 skips;         // times rounds were skipped
    u64 rounds;        // rounds skipped
    u64 cycles;        // guest cycles charged for them
};
PsxPollSkipStats psx_poll_skip_stats();
// Forgets the last read (a new run starts).
void psx_poll_skip_reset();
