// The present thread takes the buffer swap off the render thread: the producer (the render
// thread, or the emulation thread while it holds the main context) draws each finished frame
// into one of 2 to 4 offscreen slots and submits it; the present thread, with a second context
// sharing objects with the main one, copies the slot into the window and swaps. This module
// knows no GL: the back end's callbacks do the GL work, and fences order the two contexts both
// ways (the producer's fence travels with a submitted slot to the present callback; the handle
// the present callback returns for a slot comes back to the producer when the slot is reused).
// One instance.
#pragma once

#include "psx_types.h"

constexpr int k_pt_min_slots = 2;
constexpr int k_pt_max_slots = 4;

// make_current 1: make the present context current on the calling thread; 0: release it.
// Nonzero on success.
using pt_ctx_fn = int (*)(void* user, int make_current);
// On the present thread: waits for the producer's fence, copies slot `slot` to the window and
// swaps; returns a handle (a fence after the copy) that the producer waits on before reusing it.
using pt_present_fn = void* (*)(void* user, int slot, void* producer_fence);
// Frees a handle the present callback returned that no producer collected.
using pt_dispose_fn = void (*)(void* user, void* handle);

struct pt_config {
    i32 slots;              // 2..4
    pt_ctx_fn ctx;
    pt_present_fn present;
    pt_dispose_fn dispose;  // optional
    void* user;
};

struct pt_stats {
    u64 submits, presents;
    u64 waits, wait_ns;  // producer waits for a free slot
    u64 present_ns, present_max_ns;
    u32 slots, queued_high;
};

// 1 when the thread runs with its context current; 0 when already running, the config or its
// context or present callback is missing, the slot count is outside 2..4, or the thread cannot be
// created or cannot make its context current.
int pt_start(const pt_config* config);
// Stops the thread after it has presented every queued slot and disposed of every uncollected
// handle; 0 when it was not running.
int pt_stop();
int pt_running();
// The slot the producer draws into; -1 when not running.
int pt_current();
// Queues the current slot with the producer's fence, makes the next free slot current (waiting
// while none is) and returns its index; -1 when not running. *out_handle receives the handle the
// present callback left on the new slot (disposed when out_handle is null); *out_wait_ns the
// time waited. Both outputs are 0 first.
int pt_submit(void* producer_fence, void** out_handle, u64* out_wait_ns);
// Waits until no slot is queued or being presented.
void pt_drain();
// Zeros before the first start.
void pt_get_stats(pt_stats* out);

// A slot's size and the generation of its objects, for the back end's slot surfaces: the
// producer side recreates them when the window size changes, the present side rebuilds what it
// wraps them in when the generation moved.
struct pt_slot_size {
    int w, h;
    u32 gen;
};
// Fits the slot to a w x h window (sizes below 1 count as 1): 1 when its objects must be
// (re)created, after storing the new size and advancing the generation; 0 when it already fits.
int pt_slot_fit(pt_slot_size* slot, int w, int h);
