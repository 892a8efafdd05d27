// Waits on a device status skipped with their time charged: a guest loop that reads one status
// register again and again, the machine the same at every read but for the time, is moved on by
// whole rounds to just short of the next device event, as if it had made them. A loop over the
// drive's ports that also counts its rounds in a guest word the guest image declares (below) is
// skipped the same way, the count moved on with it and never past the loop's limit.
#pragma once

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/exec_context.h"

// The CPU the running guest loop belongs to, g_poll_skip_cpu, is execution context (exec_context.h).

// Called after an n-byte register read of `address` answered `value` (the bus calls it through its
// observers while g_poll_skip_cpu is set).
void psx_poll_skip_after_read(u32 address, u32 width, u32 value);

// On by default; a tracer of register reads turns it off unless `even_traced`.
void psx_poll_skip_set_enabled(bool on, bool even_traced = false);
struct PsxPollSkipStats {
    u64 skips;         // times rounds were skipped
    u64 rounds;        // rounds skipped
    u64 cycles;        // guest cycles charged for them
    u64 counted;       // of the skips, those of loops that count their rounds
};
PsxPollSkipStats psx_poll_skip_stats();
// Forgets the last read (a new run starts).
void psx_poll_skip_reset();
// Ends a round being recorded (the run leaves the CPU): its store callbacks are the bus's again.
void psx_poll_skip_stop();

// A guest word a polling loop counts its rounds in: each round adds `step` to it once and leaves
// the loop when the value it read before adding exceeds `last` (signed); nothing else the loop does
// depends on it. The guest image's table installs these; none: no counted loop is skipped.
struct PsxPollCount {
    u32 address;  // word address (RAM)
    u32 step;     // > 0
    i32 last;     // the largest value read that goes on polling
};
void psx_poll_skip_set_counts(const PsxPollCount* counts, u32 count);
