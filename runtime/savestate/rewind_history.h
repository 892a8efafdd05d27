// Rewind's snapshots as changes: the newest snapshot is kept whole beside the ring (its state
// without guest RAM, and guest RAM apart), and each ring slot holds what its snapshot changed from
// the one before it, as the earlier bytes of every 4 KiB block that differs (guest RAM's pages
// found through their written marks). A snapshot is rebuilt by undoing, from the newest one down,
// the changes of every later snapshot. The oldest slot's change is never needed, so the ring's
// eviction of its smallest tick stays right.
#pragma once

#include <cstddef>
#include <vector>

#include "psx_cpu.h"
#include "runtime/savestate/snap_ring.h"

struct RewindHistory {
    u8* state = nullptr;  // the newest snapshot without RAM
    size_t state_len = 0, state_cap = 0;
    u8* next = nullptr;  // the capture buffer
    size_t next_cap = 0;
    u8* ram = nullptr;  // guest RAM at the newest snapshot
    u32 ram_bytes = 0;
    u32 ram_gen = 0;  // the written-page generation opened at the newest snapshot
    u32 newest = 0;
    int have_newest = 0;
    u64 unmarked_snapshots = 0;
    std::vector<u32> pages, blocks;  // a capture's changed RAM pages and state blocks  // snapshots whose check found a page changed without its mark
};

// Captures the machine into the ring at `tick` (nonzero on success). A tick not above the newest
// starts the history again from this snapshot.
int rewind_history_capture(RewindHistory* h, RbeSnapRing* ring, u32 tick, CPUState* cpu, u32 bios, u32 entry);
// The snapshot of `tick` rebuilt: its state without RAM and its RAM, each a heap buffer (freed with
// free()); 0 when it is not kept or memory ran out.
int rewind_history_rebuild(const RewindHistory* h, const RbeSnapRing* ring, u32 tick, u8** state_out,
                           size_t* state_length, u8** ram_out);
// After the machine was loaded from the rebuilt snapshot of `tick` (the ring's later ticks
// dropped): that snapshot is the newest. Takes both buffers.
void rewind_history_loaded(RewindHistory* h, u32 tick, u8* state, size_t length, u8* ram);
void rewind_history_clear(RewindHistory* h);  // forgets the newest snapshot, keeps the buffers
void rewind_history_free(RewindHistory* h);
// Bytes the history holds beside the ring.
u64 rewind_history_bytes(const RewindHistory* h);
