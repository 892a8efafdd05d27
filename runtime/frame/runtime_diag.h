// Runtime performance diagnostics and host rings: where each host frame's wall time goes (time
// buckets with a periodic report and a benchmark window between two frame numbers), the main
// thread's stack depth, the present ring and the load-transition ring that the debug server
// reads, and the post-load probe that logs the 300 vblanks after a state load. Switched on by
// environment variables (PSX_RUNTIME_PERF_DIAG, PSX_RUNTIME_PERF_DIAG_MS, PSX_BENCH_WINDOW,
// PSX_POST_LOAD_PROBE); otherwise a few counter reads per frame. Writers run on the main thread.
#pragma once

#include <atomic>

#include "psx_types.h"

// Time buckets, in performance-counter ticks.
enum : int { k_perf_pacer = 0, k_perf_autocapture = 1, k_perf_provider_poll = 2, k_perf_present = 3 };

struct RuntimePerf {
    u8 initialised, enabled;
    u32 interval_ms;
    u64 freq;
    u64 frame_end_mark;
    u64 guest_ticks, pacer_ticks, present_ticks, autocapture_ticks, provider_poll_ticks;
    u8 bench_on, bench_started, bench_done;
    u64 bench_start_frame, bench_end_frame;
};
extern RuntimePerf g_runtime_perf;

struct runtime_perf_snap {
    u64 counter;
    u64 frames;
    u64 guest_ticks, pacer_ticks, present_ticks, autocapture_ticks, provider_poll_ticks;
    u64 dirty_insns, dirty_dispatches;
    u64 overlay_native, overlay_interp;
    u32 overlay_loads, overlay_invalidations, overlay_unregistered;
    u64 overlay_stale;
    u32 overlay_revalidations;
    u32 hot_native_owner;
    u64 hot_native_activations;
    u64 shadow_runs, shadow_divergences;
    u32 shadow_first_divergence;
    u32 capture_triggers;
    u64 capture_last_dispatch_delta;
    int capture_overlays;
};

// Reads the environment once (the first host frame does it).
void runtime_perf_init();
int runtime_perf_enabled();
void runtime_perf_snapshot(runtime_perf_snap* out, u64 counter);
// Adds now - start to the bucket when the counter did not go back.
void runtime_perf_section_end(u64 start, int bucket);
void runtime_perf_note_present(u64 ticks);
void runtime_perf_mark_frame_end(u64 counter);
// Guest-work accounting and the benchmark window; then the periodic report.
void runtime_perf_frame_tick();
void runtime_perf_diag_tick();

// ---- Stack probe ----
struct StackProfSample {
    u32 frame, kb;
};
inline constexpr int k_stack_prof_entries = 512;
inline constexpr int k_stack_prof_stride = 128;
extern u32 g_stack_frame_now;
extern int g_stack_used_now_kb, g_stack_used_max_kb;
extern StackProfSample g_stack_prof[k_stack_prof_entries];
extern int g_stack_prof_seq;
void stack_usage_probe_tick();

// ---- Present ring ----
struct PresentRingEntry {
    u32 frame;
    u16 display_w, display_h, out_w;
    u16 nw_extra;  // native-wide extra columns
    u8 kind;       // 0 blank, 1 native 4:3, 2 wide, 3 canonical
    u8 fallback;   // a wide present fell back to canonical
    u8 ws_mode;
    u8 native43;
    i32 frames_since_ws_tag;
    u16 gte_vertices_prev;
    u16 overhead_prev;
    u8 backdrop;
};
inline constexpr u32 k_present_ring_entries = 4096;
// The entry just written; the caller may still rewrite its kind and fallback byte.
PresentRingEntry* present_ring_commit(int kind, int display_w, int display_h, int out_w);
u64 present_ring_total();
int present_ring_get(u64 seq, PresentRingEntry* out);

// ---- Load-transition ring ----
struct LoadTransitionEntry {
    u32 frame;
    u32 host_ms;
    u16 load_run;
    u8 read, load, turbo;
};
inline constexpr u32 k_load_transition_entries = 512;
// Appends an entry whenever read, load or turbo differs from the last noted value.
void load_transition_note(int read, int load, int turbo, u32 load_run);
u64 load_transition_total();
int load_transition_get(u64 seq, LoadTransitionEntry* out);

// ---- Post-load probe ----
inline constexpr int k_post_load_probe_frames = 300;
// After a state load: arms the probe when PSX_POST_LOAD_PROBE starts with "1"; 1 when armed.
int post_load_probe_arm();
void post_load_probe_on_vblank(int turbo, int presented);
void post_load_probe_stall_pc_dump(const char* label);
void post_load_probe_live_pc_dump(const char* label);
void post_load_probe_reset_for_tests();

// Back to the start values (environment unread, rings empty, probe idle); for tests.
void runtime_diag_reset_for_tests();
