// Frame generation, the timing side: how many in-between frames fit into one flip interval, when
// each is due, what one costs, and the three brakes (breaker, ceiling, cost estimator with its
// probe) that throttle generation when the machine cannot keep up. Plain arithmetic on plain
// records; every operation takes the time as an argument (seconds, or nanoseconds where the
// render thread keeps them), so the render thread passes rt_now_ns and tests their own clock.
#pragma once

#include <atomic>

#include "psx_types.h"

// ---- Slots, plan, step, due time, phase ----

// Present slots in one flip interval: the smallest n in 1..64 with n / (flip_s * hz) >= 0.985;
// 64 when none qualifies; 0 when an input is not positive.
int fg_slots(double flip_s, double refresh_hz);
// slots / flip_s by the same search; refresh_hz unchanged when an input is not positive.
double fg_plan_hz(double flip_s, double refresh_hz);
// Generated frames that fit into the interval after the real frame's cost (0 when none).
int fg_plan(double flip_s, double plan_hz, double real_s, double gen_s, double share, int cap);
double fg_step_s(double flip_s, double refresh_hz, int n);
// The next due time: the cadence kept when the frame was at most under half a step late.
u64 fg_next_due(u64 due_ns, u64 now_ns, u64 step_ns);
// (elapsed + step) / flip; 0 when flip is 0 or the interval is (nearly) over.
double fg_clock_phase(u64 elapsed_ns, u64 step_ns, u64 flip_ns);

// ---- Brakes ----

struct FgBreaker {
    double blocked_until;
    double backoff;
    double last_block_end;
    double initial_s, max_s, window_s;
    u32 trips;
    const char* reason;  // of the last trip; null before the first
};
void fg_breaker_init(FgBreaker* b, double initial_s, double max_s, double window_s);
// Blocks generation for a back-off that doubles while trips come close together.
double fg_breaker_trip(FgBreaker* b, double now_s, const char* reason);
bool fg_breaker_open(const FgBreaker* b, double now_s);

struct FgCeiling {
    i32 current, maximum;
    double last_change;
    double recovery_s;
};
void fg_ceiling_init(FgCeiling* c, int maximum, double recovery_s);
void fg_ceiling_trip(FgCeiling* c, int failed_n, double now_s);
int fg_ceiling_get(FgCeiling* c, double now_s);

struct FgCostEstimator {
    double estimate;  // s per generated frame; 0 none yet
    u32 samples, skipped, probes;
    i32 cold;
    i32 reseed;
    double over_since;  // -1 when not over budget
    double probe_start;
    double probe_s, initial_probe_s, max_probe_s;
    i32 clamp_outliers;
};
void fg_cost_init(FgCostEstimator* e, double initial_probe_s, double max_probe_s);
// The next n samples pay for an allocation and are not measured.
void fg_cost_cold(FgCostEstimator* e, int n);
void fg_cost_add(FgCostEstimator* e, double sample_s, double budget_s);
// The estimate, or 0 once to start a probe after it stayed over budget for the probe interval.
double fg_cost_estimate(FgCostEstimator* e, double now_s, double budget_s);

// The guest's cadence, noted on the emulation thread at each guest frame boundary.
struct FgPace {
    double next_expected;
    i32 started;
};
bool fg_pace_note(FgPace* p, double now_s, double period_s, double tolerance_s);
// Notes a guest frame on the emulation thread (guest_hz > 1); a late one sets s_fg_late.
void fg_pace_frame(double now_s, double guest_hz);
extern std::atomic<int> s_fg_late;

// ---- The planning step (render thread) ----

enum FgNoPlan { k_fg_np_breaker = 0, k_fg_np_stale = 1, k_fg_np_held = 2, k_fg_np_room = 3 };

// The planner's records and counters. Everything is the render thread's except the published
// estimate and the measured total/count triple, which other threads read.
struct FgPlanner {
    FgBreaker brk;
    i32 brk_method;  // method + 1 the breaker was set up for; 0 never
    FgCeiling ceil;
    i32 ceil_ready;
    FgCostEstimator cost;
    i32 cost_ready;
    u64 wait_prev_ns;  // emulation-thread wait total at the previous step
    i32 wait_seen;
    u64 bp_count;      // backpressure events at the previous step
    i32 slots, last_n;
    double fit_budget;
    double last_cpu_ms, last_gpu_ms;
    const char* last_hold;
    u64 ignored_late, ignored_bp, not_planned;
    u32 trips_behind, trips_late, trips_backed_up;
    u64 np[4];
};

// What the render thread knows at a flip.
struct FgPlanInput {
    u64 now_ns;
    i32 method;                // 0 redraw, 1 reprojection
    i32 forced;
    i32 late;                  // the taken late flag
    const char* hold_reason;   // the taken hold reason, or null
    u64 hold_deadline_ns;
    i32 recently_generated;    // a generated frame was presented less than 500 ms ago
    i32 behind;
    u64 bp_events;             // rt_backpressure_events
    u64 wait_total_ns;         // frames-ahead plus ring-full wait totals
    i32 run_pending, run_n;    // the run in progress
    i32 flip_vb;
    double guest_hz, refresh_hz;
    double real_cost_s, swap_cost_s;
    const u64* gpu_samples;    // finished timings: cpu ns, gpu ns pairs
    int gpu_sample_count;
    const char* list_why;      // non-empty: the lists cannot be planned from
};
struct FgPlanResult {
    int n;        // > 0 planned
    int stale;    // without a plan: drop the present as stale
    int np_kind;  // without a plan: FgNoPlan, -1 for an unusable list
};

void fg_planner_init(FgPlanner* p);
// The guest rate as planned with: 59.94 unless above 1.
double fg_guest_hz(double configured_hz);
FgPlanResult fg_plan_step(FgPlanner* p, const FgPlanInput* in);
// Trips breaker and ceiling: "guest late" counts as trips_late, others as trips_backed_up.
void fg_trip(FgPlanner* p, int method, int run_n, double now_s, const char* reason);
// Sets the breaker up for the method when it was set up for the other one (or never).
void fg_breaker_for_method(FgPlanner* p, int method);
void fg_ceiling_ready(FgPlanner* p);
void fg_cost_ready(FgPlanner* p, int method);

// Published for other threads: the estimate (s) and the measured count and total (ns), read
// coherently under a sequence number.
double fg_cost_published();
void fg_cost_measured(u64* count, u64* total_ns);
// Forgets the published estimate and the measured triple (tests).
void fg_cost_forget_for_tests();
