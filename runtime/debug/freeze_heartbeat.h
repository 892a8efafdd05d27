// The freeze heartbeat: a watchdog thread samples the emulation every 100 ms, keeps the last 64
// samples and rewrites "psx_freeze_heartbeat.json" on every tick, so a hung game still leaves the
// state of its last seconds. From the last 20 samples it classifies a wedge, and a small policy
// grants at most one automatic freeze dump for a stalled frame counter and one for any other
// wedge per run.
#pragma once

#include <cstddef>

#include "psx_types.h"

// Wedge kinds.
enum : u32 {
    k_wedge_none = 0,
    k_wedge_hard_freeze = 1,
    k_wedge_reentry_storm = 2,
    k_wedge_slow_frames = 3,
    k_wedge_fatal = 4,
    k_wedge_spin_freeze = 5,
};
const char* freeze_wedge_kind_name(u32 kind);

struct heartbeat_sample {
    u64 frame;
    u64 cycle;
    u64 exc_re;
    u64 dirty_insns;
    u32 cur_fn;
    u32 store_pc;
    u32 i_stat;
    u16 sio_stat;
    u16 sio_ctrl;
    u8 in_exc;
    u8 mc_max;
    i64 wall;
    u64 tcp_ms;
    u16 t1_count;
    u64 t1_irq_fired;
    u64 gcp_total;
    u64 output;  // console text bytes and GP0 words the guest has written: what it visibly does
};

struct freeze_window_sample {
    u64 frame;
    u64 exc_re;
    u64 dirty_insns;
    u32 cur_fn;
    u32 store_pc;
    // The guest's visible output (console text, GPU commands). Generated code moves none of the
    // fields above while it runs between dispatches: a guest that prints or draws in the window
    // is waiting, not spinning.
    u64 output = 0;
};

struct freeze_distinct_set {
    u32 values[9];
    u32 count;
};

struct freeze_dump_policy {
    u32 automatic_freeze_dumps;
    u32 failed_freeze_dumps;
    u32 suppressed_freeze_events;
    u32 healthy_streak;
    u32 episode_kind;
    u32 pending_kind;
    u32 other_failures;
    u32 stall_failures;
    u32 other_done;
    u32 stall_done;
    u32 episode_open;
};

// First call only: the label (cut to 31 characters), the calling thread as the emulation
// thread, and the heartbeat thread "psx-heartbeat".
void freeze_heartbeat_start(const char* label);
void freeze_heartbeat_set_paused(int paused);
int freeze_heartbeat_paused();

// The classifier over `n` samples, oldest first. `diversity`: distinct guest functions of the
// window (-1 unknown, 9 for more than 8); `movie_check(frames)` non-zero while movie decoding
// was recent (may be null).
u32 freeze_wedge_classify(const freeze_window_sample* window, int n, int diversity, int (*movie_check)(u32 frames));
// Distinct functions among the guest cycle profile's samples first..end-1 (none before
// `oldest`), skipping samples taken in an exception handler: 1..8, 9 for more, -1 for none.
int freeze_window_fn_diversity(u64 first, u64 end, u64 oldest, int (*reader)(u64 seq, u32* fn, u32* flag));
// The guest cycle profile's reader for the above: 0 when the sample is gone.
int gcp_sample_fn(u64 seq, u32* fn, u32* flag);
// Adds the value unless present; 1 once the set holds 9 values.
int freeze_distinct_add(freeze_distinct_set* set, u32 value);

// 1 when a dump should be written now.
int freeze_dump_policy_observe(freeze_dump_policy* policy, u32 kind, int fatal_pending);
void freeze_dump_policy_record_result(freeze_dump_policy* policy, int written_ok);

// The guest CPU, scratchpad and RAM-peek block of the heartbeat and the dumps; returns the
// length. Stores only (safe in a fault handler).
size_t hb_format_cpu_scratchpad(char* buffer, size_t size);
size_t hb_append_ram_peek(char* buffer, size_t position, size_t size, u32 address, u32 length);

// One tick (the heartbeat thread's body).
void heartbeat_write();
// The samples held now, oldest first, in the ring format (the dump repeats them).
struct SigText;
void hb_append_ring(SigText& text);
// Whether the caller is the emulation thread recorded at start; its kernel thread id (0 before).
bool freeze_heartbeat_on_emulation_thread();
int freeze_heartbeat_emulation_tid();

// ---- Freeze dump files ----
// Writes "psx_freeze_dump_<label>_<wall>_<process>_<seq>.json" of the kind of the latest granted
// or fatal dump into the working folder and says on standard error where. 1 when the file was written
// whole, else 0 (and no file is left, nor any other replaced): also while another dump is written,
// and once a fatal reason is set.
int freeze_dump_write(i64 wall, u64 frame, u64 cycle, u64 reentry_blocks, u32 cur_fn, u32 store_pc, u32 i_stat,
                      u32 i_mask, int in_exception, u64 total_checks, u32 dispatch_count, u64 exception_entries,
                      u16 sio_stat, u16 sio_ctrl, int sio_card_active, int mc_max_state, int tx_writes);
// 1 when the whole name fitted `size` (with its NUL) and every argument was given.
int freeze_dump_format_path(char* buffer, size_t size, const char* label, i64 wall, u32 process, u32 sequence);
// Removes from the working folder the temporaries "<dump>.json.tmp" that dump writers of earlier
// versions left when killed before their rename, written before this process started; whole
// dumps stay. Start-up calls it. Returns how many went.
int freeze_dump_remove_stale();
// The fatal end's dump (kind 4), written once (the machine reaches it as
// freeze_heartbeat_fatal_dump); it waits for an automatic dump another thread is writing.
void freeze_dump_fatal(const char* reason);
// The fatal dump's name in the working folder as it was written, or "" when none was.
const char* freeze_dump_fatal_file();

// Readies the walks of the emulation thread (its signal handler and the unwinder); start-up
// calls it once.
void freeze_dump_walk_setup();

// Tests and the dump writer.
const char* freeze_heartbeat_label();
void freeze_heartbeat_set_kind(u32 kind);
u32 freeze_heartbeat_last_kind();
u32 freeze_dump_sequence();
int freeze_dump_in_progress();
// How long a walk waits for the emulation thread (50 ms; a loaded test machine needs longer).
void freeze_dump_set_walk_wait_for_tests(long ms);
const freeze_dump_policy* freeze_heartbeat_policy();
// Puts a new label (and the calling thread as the emulation thread) without a thread.
void freeze_heartbeat_adopt_for_tests(const char* label);
