// Waits on a device status skipped with their time charged: a guest loop that reads one status
// register again and again, the machine the same at every read but for the time, is moved on by
// whole rounds to just short of the next device event, as if it had made them. A loop over the
// drive's ports that also counts its rounds in a guest word the guest image declares (below) is
// skipped the same way, the count moved on with it and never past the loop's limit.
#pragma once

#include "psx_cpu.h"
#include "psx_game_call.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/exec_context.h"

// The CPU the running guest loop belongs to, g_poll_skip_cpu, is execution context (exec_context.h).

// Called after an n-byte register read of `address` answered `value` (the bus calls it through its
// observers while g_poll_skip_cpu is set).
void psx_poll_skip_after_read(u32 address, u32 width, u32 value);

// The address of the interpreted load now reading a register (set around the read); 0 for any
// other read. A loop around it that counts a register down may be skipped too (below).
extern u32 g_poll_skip_read_pc;

// On by default (PSX_POLL_SKIP=0 turns it off, read when the first run starts unless this was called
// before); a tracer of register reads turns it off unless `even_traced`.
void psx_poll_skip_set_enabled(bool on, bool even_traced = false);
struct PsxPollSkipStats {
    u64 skips;         // times rounds were skipped
    u64 rounds;        // rounds skipped
    u64 cycles;        // guest cycles charged for them
    u64 counted;       // of the skips, those of loops that count their rounds
    u64 memory;        // of the skips, those of loops of one dispatch that wait on memory
    u64 tries;         // of the skips, those of interpreted waits that count their tries
};
PsxPollSkipStats psx_poll_skip_stats();
// Forgets the last read (a new run starts).
void psx_poll_skip_reset();
// Ends a round being recorded (the run leaves the CPU): its store callbacks are the bus's again.
void psx_poll_skip_stop();
// Forgets every round seen, the counts kept (the machine was put back to a stored state: what
// the last rounds did says nothing of the next).
void psx_poll_skip_forget();

// A guest word a polling loop counts its rounds in: each round adds `step` to it once and leaves
// the loop when the value it read before adding exceeds `last` (signed); nothing else the loop does
// depends on it. The guest image's table installs these; none: no counted loop is skipped.
struct PsxPollCount {
    u32 address;  // word address (RAM)
    u32 step;     // > 0
    i32 last;     // the largest value read that goes on polling
};
void psx_poll_skip_set_counts(const PsxPollCount* counts, u32 count);

// Waits on memory: a loop whose every round is one dispatch of the same address, runs generated
// code only, makes no store and no register access, and comes back with the CPU as it left but for
// the time, reads memory that only a device event can change. Two such rounds of one length make
// it steady, and it is moved on like a polling loop. The dispatcher tells it each address it is
// about to run, and forgets the last one after a hook handled it (a hook may act on the host); the
// back edge of a generated loop that can only wait on memory tells it its head the same way
// (psx_game_wait_edge), so a wait inside one routine is a round of dispatches of its head.
struct PsxPollSkipDispatch {
    u32 pc;     // the last address dispatched; 0: none that may start a round
    bool anew;  // no round of it taken yet
    u64 mmio, stores;
};
extern PsxPollSkipDispatch g_poll_skip_dispatch;
void psx_poll_skip_dispatch_round(CPUState* cpu, u32 pc);
inline void psx_poll_skip_before_dispatch(CPUState* cpu, u32 pc) {
    PsxPollSkipDispatch& d = g_poll_skip_dispatch;
    if (!g_psx_poll_skip_on) return;
    if (pc == d.pc && g_mmio_access_count == d.mmio && g_bus_store_count == d.stores) {
        psx_poll_skip_dispatch_round(cpu, pc);
        return;
    }
    d.pc = pc;
    d.anew = true;
    d.mmio = g_mmio_access_count;
    d.stores = g_bus_store_count;
}
inline void psx_poll_skip_dispatch_forget() { g_poll_skip_dispatch.pc = 0; }
