// A fixed-capacity store of whole-machine snapshots keyed by a 32-bit tick: one snapshot per tick,
// the smallest tick evicted when full. A capture writes into the ring's spare buffer, which is then
// swapped with the chosen slot, so a ring that has filled once captures without allocating.
// One thread at a time (rewind uses it on the emulation thread).
#pragma once

#include "psx_cpu.h"

struct RbeSnapSlot {
    u32 valid;
    u32 tick;
    u8* data;
    u64 length;
    u64 capacity;
};

struct RbeSnapRing {
    RbeSnapSlot* slots;
    u32 capacity;
    u32 used;
    u32 cursor;
    RbeSnapSlot spare;  // never valid: the buffer the next capture writes into
};

struct RbeSnapCodec {
    void* user;
    // Hands back a heap buffer (freed with free()) and its length; nonzero on success.
    int (*save)(void* user, u32 tick, u8** out, u64* out_length);
    int (*load)(void* user, u32 tick, const u8* data, u64 length);
};

// Writes a snapshot into *buffer (which it may replace by a larger one, updating *capacity), stores
// the bytes written in *length; nonzero on success.
using RbeSnapCaptureFn = int (*)(void* user, u32 tick, u8** buffer, u64* capacity, u64* length);

inline constexpr u32 k_snap_ring_default_capacity = 40;
inline constexpr u32 k_snap_ring_max_capacity = 512;

// A null ring is empty everywhere: every operation answers 0 or null and changes nothing.
RbeSnapRing* rbe_snap_ring_create(u32 capacity);  // 0 gives 40, above 512 gives 512
void rbe_snap_ring_destroy(RbeSnapRing* ring);
void rbe_snap_ring_clear(RbeSnapRing* ring);  // frees every buffer, keeps the capacity
u32 rbe_snap_ring_depth(const RbeSnapRing* ring);
u32 rbe_snap_ring_count(const RbeSnapRing* ring);
int rbe_snap_ring_has(const RbeSnapRing* ring, u32 tick);
// Takes the heap buffer on success (1); on 0 the caller keeps it.
int rbe_snap_ring_store(RbeSnapRing* ring, u32 tick, u8* data, u64 length);
int rbe_snap_ring_save(RbeSnapRing* ring, u32 tick, const RbeSnapCodec* codec);
int rbe_snap_ring_capture(RbeSnapRing* ring, u32 tick, RbeSnapCaptureFn capture, void* user);
// Gives every empty slot and the spare a buffer of `bytes` whose pages are touched, so captures
// up to that size neither allocate nor fault pages in; how many buffers were made (on a failed
// allocation it stops there, and the rest grow on use as before).
u32 rbe_snap_ring_reserve(RbeSnapRing* ring, u64 bytes);
// The slot's bytes (owned by the ring); null and 0 when the tick is absent.
const u8* rbe_snap_ring_peek(const RbeSnapRing* ring, u32 tick, u64* out_length);
int rbe_snap_ring_load(const RbeSnapRing* ring, u32 tick, const RbeSnapCodec* codec);
int rbe_snap_ring_drop_tick(RbeSnapRing* ring, u32 tick);
u32 rbe_snap_ring_drop_after(RbeSnapRing* ring, u32 tick);  // how many were dropped
u32 rbe_snap_ring_oldest_tick(const RbeSnapRing* ring);      // 0 when empty
u32 rbe_snap_ring_newest_tick(const RbeSnapRing* ring);
// The kept ticks above `tick`, newest first, at most `max` of them into out; how many there are.
u32 rbe_snap_ring_ticks_above(const RbeSnapRing* ring, u32 tick, u32* out, u32 max);

// Captures the whole machine as a raw state container (the CPU state given, its header carrying
// the BIOS checksum and entry PC) into the ring at `tick`, through the ring's spare buffer.
int psx_capture_ring_save(RbeSnapRing* ring, u32 tick, const CPUState* cpu, u32 bios_checksum, u32 entry_pc);
