// The render thread: the emulation thread records commands into a ring and a second thread runs
// them with the GL context current on it, while the guest runs ahead by a bounded number of
// frames. This module knows no GL: the back end supplies the execute, context and tick callbacks.
// One instance. Exactly one producer (the emulation thread) and one consumer (the render thread).
//
// Context convention: a back-end entry that needs the context or the results of recorded work
// synchronously, called while the thread runs from another thread that does not hold the context
// (rt_running() && !rt_on_render_thread() && !rt_held()), first calls rt_acquire with its own
// name as the reason. The context then stays held until the back end gives it back at a frame
// boundary (rt_release). Entries that only read a plain flag take nothing.
#pragma once

#include <cstddef>

#include "psx_types.h"

// The 16-byte header at the start of every ring record, little-endian.
struct rt_record_header {
    u32 size;    // the whole record, header included: (length + 31) & ~15
    u16 op;      // command number; 0: not executed (padding or frame end)
    i16 tag;     // command tag; with op 0: k_rt_tag_frame_end marks a frame end, 0 padding
    u32 length;  // payload bytes as the producer asked for them
    u32 seq;     // running record number (frame ends included; 0 for padding)
};
static_assert(sizeof(rt_record_header) == 16);

constexpr i16 k_rt_tag_frame_end = static_cast<i16>(-32768);
constexpr u64 k_rt_min_ring = 1ull << 20;
constexpr u32 k_rt_wake_records = 256;      // a committed batch this long wakes the consumer
constexpr u32 k_rt_wake_bytes = 0x20000;    // ... or this many bytes
constexpr int k_rt_acquire_log = 64;
constexpr int k_rt_reason_max = 32;         // reason text kept per acquire event, NUL included

// Record size for a payload of `length` bytes: header plus payload, 16-byte aligned.
constexpr u64 rt_record_size(u64 length) { return (length + 31) & ~u64{15}; }

// Runs one command on the render thread.
using rt_exec_fn = void (*)(void* user, const rt_record_header* header, const void* payload);
// make_current 1: make the context current on the calling thread; 0: release it from it.
using rt_ctx_fn = void (*)(void* user, int make_current);
// Runs at a due deadline on the render thread; returns the next deadline in ns (0 none).
using rt_tick_fn = u64 (*)(void* user, u64 now_ns);

struct rt_config {
    u64 ring_size;         // a power of two, at least 1 MiB
    i32 max_frames_ahead;  // 0 or less means 1
    rt_exec_fn exec;
    rt_ctx_fn ctx;
    void* user;            // passed to every callback
    rt_tick_fn tick;       // optional
};

struct rt_stats {
    u64 records, bytes;
    u64 frames_produced, frames_consumed;
    u64 acquires, releases;
    u64 oversize;  // records refused for being over half the ring
    u64 frames_ahead_waits, ring_full_waits;
    u64 frames_ahead_wait_ns, ring_full_wait_ns, acquire_wait_ns;
    u64 render_busy_ns, render_idle_ns;
    u64 high_water;  // highest ring fill in bytes
    i32 max_frames_ahead, running, held;
};

struct rt_acquire_event {
    u64 frame;    // frames produced when the acquire completed
    u64 wait_ns;  // drain plus hand-over
    char reason[k_rt_reason_max];
};

// 1 when the thread runs; 0 when already running, the config or its execute or context callback
// is missing, the ring size is below 1 MiB or not a power of two, or memory or the thread cannot
// be had (the context then stays current on the caller). The caller must hold the context.
int rt_start(const rt_config* config);
// Drains (unless held), stops the thread and frees the ring; the caller ends up holding the context.
void rt_stop();
int rt_running();
// True only on the render thread while it runs.
int rt_on_render_thread();
// True while the emulation thread holds the context taken back with rt_acquire.
int rt_held();

// Opens a record and returns its payload address in the ring; null when not running, a record
// is already open, op is 0, or the record would be over half the ring (counted). The payload is
// filled in place and published by rt_cmd_commit before the next rt_cmd_begin.
void* rt_cmd_begin(u16 op, i16 tag, u32 length);
// Publishes the open record: 1, or 0 when none was open.
int rt_cmd_commit();
// Ends a guest frame; waits while the thread is more than the maximum frames behind.
void rt_frame_end();
// Waits until the render thread has run everything recorded so far.
void rt_drain();
// Takes the context back onto the caller (drains first); no-op when not running or already held.
void rt_acquire(const char* reason);
// Gives a held context back to the render thread; no-op unless running and held.
void rt_release();
// Frames produced - frames consumed - 1, at least 0.
int rt_frames_ahead();
// Render thread only: brings the tick deadline forward to deadline_ns (the earlier wins; 0 ignored).
void rt_tick_at(u64 deadline_ns);
// Monotonic nanoseconds.
u64 rt_now_ns();
void rt_get_stats(rt_stats* out);
// Copies up to min(capacity, 64, acquires so far) acquire events, newest first; returns the count.
int rt_acquire_events(rt_acquire_event* out, int capacity);
u64 rt_render_idle_ns();
u64 rt_backpressure_events();
