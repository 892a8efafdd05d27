// Rewind's snapshots as changes: the newest snapshot is kept whole beside the ring (its state
// without guest RAM, and guest RAM apart), and each ring slot holds what its snapshot changed from
// the one before it, as the earlier bytes of every 4 KiB block that differs (found through the
// written marks of guest RAM, VRAM and sound RAM). A snapshot is rebuilt by undoing, from the newest one down,
// the changes of every later snapshot. The oldest slot's change is never needed, so the ring's
// eviction of its smallest tick stays right.
#pragma once

#include <cstddef>
#include <vector>

#include "psx_cpu.h"
#include "runtime/savestate/snap_ring.h"

// The large pieces a snapshot keeps apart from its state: guest RAM, VRAM and sound RAM.
inline constexpr int k_rewind_areas = 3;

struct RewindHistory {
    u8* state = nullptr;  // the newest snapshot without its large pieces
    size_t state_len = 0, state_cap = 0;
    u8* next = nullptr;  // the capture buffer
    size_t next_cap = 0;
    u8* area[k_rewind_areas] = {};  // each large piece at the newest snapshot
    u32 area_bytes[k_rewind_areas] = {};
    u8* vram_scratch = nullptr;  // VRAM read through a renderer that keeps no copy
    u32 gen[k_rewind_areas] = {};  // each piece's written-block generation opened at the newest snapshot
    u32 newest = 0;
    int have_newest = 0;
    u64 unmarked_snapshots = 0;  // snapshots whose check found a page changed without its mark
    std::vector<u32> blocks[k_rewind_areas + 1];  // a capture's changed blocks: the pieces', the state's
};

// Captures the machine into the ring at `tick` (nonzero on success). A tick not above the newest
// starts the history again from this snapshot.
int rewind_history_capture(RewindHistory* h, RbeSnapRing* ring, u32 tick, CPUState* cpu, u32 bios, u32 entry);
// A snapshot rebuilt: its state without the large pieces, and each piece (heap buffers).
struct RewindRebuilt {
    u8* state = nullptr;
    size_t state_len = 0;
    u8* area[k_rewind_areas] = {};
};
// The snapshot of `tick` rebuilt; 0 when it is not kept or memory ran out.
int rewind_history_rebuild(const RewindHistory* h, const RbeSnapRing* ring, u32 tick, RewindRebuilt* out);
// The rebuilt snapshot as one raw container (freed with free()).
int rewind_history_whole(const RewindHistory* h, const RewindRebuilt* r, u8** out, size_t* out_length);
// After the machine was loaded from the rebuilt snapshot of `tick` (the ring's later ticks
// dropped): that snapshot is the newest. Takes its buffers.
void rewind_history_adopt(RewindHistory* h, u32 tick, RewindRebuilt* r);
void rewind_rebuilt_free(RewindRebuilt* r);
// Takes the newest snapshot's buffers (area, area_bytes) for the machine's pieces as they are now,
// which the first capture then copies into; false when one cannot be had.
bool rewind_history_prepare(RewindHistory* h);
void rewind_history_clear(RewindHistory* h);  // forgets the newest snapshot, keeps the buffers
void rewind_history_free(RewindHistory* h);
// VRAM (1024 x 512 pixels) as the newest snapshot holds it; null before the first.
const u8* rewind_history_newest_vram(const RewindHistory* h);
// Bytes the history holds beside the ring.
u64 rewind_history_bytes(const RewindHistory* h);
