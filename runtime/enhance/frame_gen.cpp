// Frame generation's timing arithmetic: slots, plan, due times, the brakes and the planning
// step the render thread runs at every flip.
#include "runtime/enhance/frame_gen.h"

#include <algorithm>
#include <cmath>

// Turns measured times into a decision on how many in-between frames to show before the next flip.
// fg_plan_step is the centre: it feeds late guests, queue waits and missed presents to the breaker
// and ceiling, feeds finished timings to the cost estimator, and then asks fg_plan what still
// fits. The brakes act before the planning, so a trip already blocks the step that noticed it.
// fg_pace_frame runs on the emulation thread and hands its finding over through s_fg_late. The
// measured totals cross threads under a sequence number that is odd while a write is under way.
std::atomic<int> s_fg_late{0};

namespace {

// The tolerance lets nearly equal rates count as equal: a 59.94 Hz flip on a 60 Hz display spans
// 1.001 refreshes, and 1 / 1.001 = 0.999 passes with one slot, where a limit of 1 would ask for
// two.
constexpr double k_fg_slot_fill = 0.985;
constexpr int k_fg_max_slots = 64;
// So far in the past that a breaker starts unblocked and its first trip falls outside the window.
constexpr double k_fg_never = -1e30;
constexpr double k_fg_share = 0.85;

// Touched by fg_pace_frame alone, hence plain and not atomic.
FgPace s_fg_pace{};

// Published for readers on other threads.
std::atomic<double> s_fg_cost_ema_pub{0.0};
std::atomic<u64> s_fg_measured_count{0}, s_fg_measured_ns{0};
std::atomic<u32> s_fg_measured_seq{0};

// For 30 flips a second at 144 Hz, per is 4.8: 4 / 4.8 = 0.83 fails and 5 / 4.8 passes, giving 5
// slots.
int fg_slot_search(double flip_s, double refresh_hz) {
    const double per = flip_s * refresh_hz;
    for (int n = 1; n < k_fg_max_slots; ++n)
        if (n / per >= k_fg_slot_fill) return n;
    return k_fg_max_slots;
}

// Needs a single writing thread, since the sequence number and totals are loaded and stored
// separately instead of being added to atomically.
void fg_publish_sample(u64 ns) {
    const u32 s = s_fg_measured_seq.load(std::memory_order_relaxed);
    s_fg_measured_seq.store(s + 1, std::memory_order_relaxed);
    // Keeps the data stores below from becoming visible ahead of the odd number; otherwise
    // fg_cost_measured could accept a half-written pair.
    std::atomic_thread_fence(std::memory_order_release);
    s_fg_measured_ns.store(s_fg_measured_ns.load(std::memory_order_relaxed) + ns, std::memory_order_relaxed);
    s_fg_measured_count.store(s_fg_measured_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    s_fg_measured_seq.store(s + 2, std::memory_order_release);
}

}  // namespace

// ---- Slots, plan, step, due time, phase ----

int fg_slots(double flip_s, double refresh_hz) {
    // The negated comparisons also turn away NaN.
    if (!(flip_s > 0) || !(refresh_hz > 0)) return 0;
    return fg_slot_search(flip_s, refresh_hz);
}

// The result times flip_s is a whole number of slots, which fg_plan recovers by rounding: 5 slots
// in 1/30 s give 150 Hz, even on a 144 Hz display.
double fg_plan_hz(double flip_s, double refresh_hz) {
    if (!(flip_s > 0) || !(refresh_hz > 0)) return refresh_hz;
    return fg_slot_search(flip_s, refresh_hz) / flip_s;
}

int fg_plan(double flip_s, double plan_hz, double real_s, double gen_s, double share, int cap) {
    if (!(flip_s > 0) || !(plan_hz > 0) || cap <= 0) return 0;
    const double s = std::floor(plan_hz * flip_s + 0.5);
    // One slot belongs to the real frame, so a single slot leaves nothing to generate.
    if (!(s > 1)) return 0;
    // Limited before the cast, because converting a double outside int's range is undefined.
    const int slots = s > 1e6 ? 1000000 : static_cast<int>(s);
    const double room = flip_s * share - std::max(real_s, 0.0);
    if (!(room > 0)) return 0;
    // Without an estimate a single frame is a probe whose cost is then measured.
    if (!(gen_s > 0)) return room >= flip_s * share / 3 ? 1 : 0;
    const double n = std::floor(room / gen_s);
    const int limit = std::min(cap, slots - 1);
    // Compared as a double, so a huge quotient from a tiny gen_s is replaced by the limit before
    // any cast.
    if (n >= limit) return limit;
    return n > 0 ? static_cast<int>(n) : 0;
}

// The display's refresh decides when known; otherwise the flip is split evenly, 33 ms with n = 2
// giving 11 ms.
double fg_step_s(double flip_s, double refresh_hz, int n) {
    if (refresh_hz > 0) return 1.0 / refresh_hz;
    if (n > 0 && flip_s > 0) return flip_s / (n + 1);
    if (n <= 0) return std::max(flip_s, 0.0);
    return 0.0;
}

u64 fg_next_due(u64 due_ns, u64 now_ns, u64 step_ns) {
    // With a step of 8, due 100 and now 103 give 108, keeping the cadence; now 104 is half a step
    // late and gives 112. A due time of 0 means no cadence yet.
    if (due_ns > 0 && due_ns <= now_ns && now_ns - due_ns < step_ns / 2) return due_ns + step_ns;
    return now_ns + step_ns;
}

double fg_clock_phase(u64 elapsed_ns, u64 step_ns, u64 flip_ns) {
    if (flip_ns == 0) return 0.0;
    const double phase = (static_cast<double>(elapsed_ns) + static_cast<double>(step_ns)) / static_cast<double>(flip_ns);
    return phase >= k_fg_slot_fill ? 0.0 : phase;
}

// ---- Breaker ----

void fg_breaker_init(FgBreaker* b, double initial_s, double max_s, double window_s) {
    *b = FgBreaker{k_fg_never, 0.0, k_fg_never, initial_s, max_s, window_s, 0, nullptr};
}

// With initial 0.5, maximum 8 and window 2: a trip at 10 blocks until 10.5, one at 11 doubles to 1
// s and blocks until 12, and one at 20 starts again at 0.5. A trip during a block is counted but
// doesn't lengthen it.
double fg_breaker_trip(FgBreaker* b, double now_s, const char* reason) {
    ++b->trips;
    b->reason = reason;
    if (b->blocked_until > now_s) return b->blocked_until;
    double backoff = b->initial_s;
    if (b->backoff > 0 && now_s - b->last_block_end <= b->window_s) backoff = std::min(2 * b->backoff, b->max_s);
    b->backoff = backoff;
    b->blocked_until = b->last_block_end = now_s + backoff;
    return backoff;
}

// Open means that generation may run, the reverse of the usual circuit-breaker wording.
bool fg_breaker_open(const FgBreaker* b, double now_s) { return now_s >= b->blocked_until; }

// ---- Ceiling ----

void fg_ceiling_init(FgCeiling* c, int maximum, double recovery_s) {
    *c = FgCeiling{maximum, maximum, k_fg_never, recovery_s};
}

// A failed run of 4 lowers the ceiling to 3, and a run of 1 leaves 1, so the ceiling alone can't
// stop generation. The recovery clock restarts even when the value stays the same.
void fg_ceiling_trip(FgCeiling* c, int failed_n, double now_s) {
    if (failed_n <= 0) return;
    c->current = std::min(c->current, std::max(failed_n, 2) - 1);
    c->last_change = now_s;
}

int fg_ceiling_get(FgCeiling* c, double now_s) {
    // Bounded by the maximum: each pass climbs one step.
    while (c->current < c->maximum && c->recovery_s > 0 && now_s - c->last_change >= c->recovery_s) {
        ++c->current;
        // Advancing by recovery_s instead of jumping to now keeps the remainder: tripped to 3 at
        // 10 s with a 2 s recovery, a call at 15 s gives 5 and leaves 1 s credited.
        c->last_change = c->last_change < -1e29 ? now_s : c->last_change + c->recovery_s;
    }
    return c->current;
}

// ---- Cost estimator ----

void fg_cost_init(FgCostEstimator* e, double initial_probe_s, double max_probe_s) {
    *e = FgCostEstimator{};
    e->over_since = -1;
    e->probe_s = e->initial_probe_s = initial_probe_s;
    e->max_probe_s = max_probe_s;
}

// The larger count wins, so overlapping announcements don't add up.
void fg_cost_cold(FgCostEstimator* e, int n) { e->cold = std::max(e->cold, n); }

void fg_cost_add(FgCostEstimator* e, double sample_s, double budget_s) {
    if (!(sample_s > 0)) return;
    if (e->cold > 0) {
        ++e->skipped;
        --e->cold;
        return;
    }
    ++e->samples;
    // The first sample after a probe began replaces the estimate instead of being blended, so one
    // old expensive spell can't hold it up.
    if (e->reseed) {
        e->reseed = 0;
        e->estimate = sample_s;
        if (budget_s > 0 && sample_s > budget_s) {
            // Still too dear: the wait before the next probe doubles up to the maximum. over_since
            // keeps the probe's start, so that wait is counted from there.
            e->probe_s = std::min(2 * e->probe_s, e->max_probe_s);
        } else {
            e->probe_s = e->initial_probe_s;
            e->over_since = -1;
        }
        return;
    }
    if (e->estimate > 0) {
        // With an estimate of 2 ms, a 20 ms outlier counts as 8 and moves the estimate to 3.2 ms
        // instead of 5.6.
        if (e->clamp_outliers) sample_s = std::min(sample_s, 4 * e->estimate);
        e->estimate = 0.8 * e->estimate + 0.2 * sample_s;
    } else {
        e->estimate = sample_s;
    }
    if (budget_s <= 0 || e->estimate <= budget_s) e->over_since = -1;
}

double fg_cost_estimate(FgCostEstimator* e, double now_s, double budget_s) {
    if (!(e->estimate > 0)) return 0.0;
    if (e->reseed) {
        // While the probe's sample is outstanding the old estimate stands, which keeps further
        // probes from starting. If none arrives within probe_s, the over-budget wait begins
        // afresh.
        if (now_s - e->probe_start < e->probe_s) return e->estimate;
        e->reseed = 0;
        e->over_since = now_s;
    }
    if (budget_s > 0 && e->estimate > budget_s) {
        if (e->over_since < 0) {
            e->over_since = now_s;
            return e->estimate;
        }
        if (now_s - e->over_since >= e->probe_s) {
            ++e->probes;
            e->reseed = 1;
            e->over_since = e->probe_start = now_s;
            // The 0 reaches fg_plan as an unknown cost, which allows one frame if a third of the
            // share is free.
            return 0.0;
        }
        return e->estimate;
    }
    e->over_since = -1;
    return e->estimate;
}

// ---- Guest cadence (emulation thread) ----

bool fg_pace_note(FgPace* p, double now_s, double period_s, double tolerance_s) {
    if (!(period_s > 0)) return false;
    if (!p->started) {
        p->started = 1;
        p->next_expected = now_s + period_s;
        return false;
    }
    const bool late = now_s > p->next_expected + tolerance_s;
    // A late frame, or one early by more than a period, restarts the cadence from now.
    const double base = late || now_s < p->next_expected - period_s ? now_s : p->next_expected;
    // Built on the expected time, not on now, so small slips add up: frames 1 ms slow each pass a
    // 33 ms tolerance after some 34 frames and report late.
    p->next_expected = period_s + base;
    return late;
}

void fg_pace_frame(double now_s, double guest_hz) {
    if (!(guest_hz > 1)) return;
    // The tolerance is two guest periods. The flag stays set until its reader takes it.
    if (fg_pace_note(&s_fg_pace, now_s, 1.0 / guest_hz, 2.0 / guest_hz)) s_fg_late.exchange(1);
}

// ---- The planning step ----

void fg_planner_init(FgPlanner* p) {
    *p = FgPlanner{};
    p->last_hold = "";
}

double fg_guest_hz(double configured_hz) { return configured_hz > 1 ? configured_hz : 59.94; }

void fg_breaker_for_method(FgPlanner* p, int method) {
    const int mark = (method == 1 ? 1 : 0) + 1;
    // Returning here preserves a running block and its back-off; a change of method discards both.
    if (p->brk_method == mark) return;
    if (mark == 2)
        fg_breaker_init(&p->brk, 0.1, 1.0, 1.0);
    else
        fg_breaker_init(&p->brk, 0.5, 8.0, 2.0);
    p->brk_method = mark;
}

void fg_ceiling_ready(FgPlanner* p) {
    if (p->ceil_ready) return;
    // Up to 15 generated frames, regained at one per 2 s, so a climb from 1 back to 15 takes 28 s.
    fg_ceiling_init(&p->ceil, 15, 2.0);
    p->ceil_ready = 1;
}

void fg_cost_ready(FgPlanner* p, int method) {
    if (!p->cost_ready) {
        fg_cost_init(&p->cost, 2.0, 16.0);
        p->cost_ready = 1;
    }
    // Set on each call because the estimator outlives a change of method.
    p->cost.clamp_outliers = method == 1 ? 1 : 0;
}

void fg_trip(FgPlanner* p, int method, int run_n, double now_s, const char* reason) {
    // Must precede the trip, since setting the breaker up afterwards would erase it.
    fg_breaker_for_method(p, method);
    // The first letter alone sorts the reasons, so a new reason starting with g would count as
    // late.
    if (reason && reason[0] == 'g')
        ++p->trips_late;
    else
        ++p->trips_backed_up;
    fg_breaker_trip(&p->brk, now_s, reason);
    fg_ceiling_ready(p);
    fg_ceiling_trip(&p->ceil, run_n, now_s);
}

// The numbered steps depend on their order: trips come first, then the budget, then the samples
// judged against it, and the plan last.
FgPlanResult fg_plan_step(FgPlanner* p, const FgPlanInput* in) {
    const double now_s = static_cast<double>(in->now_ns) * 1e-9;
    const double guest_hz = fg_guest_hz(in->guest_hz);
    const int flip_vb = std::clamp(in->flip_vb, 1, 4);
    // The count blamed by a trip. It is 0 after a step without a plan and with no run pending, and
    // fg_ceiling_trip ignores 0.
    const int run_n = in->run_pending ? in->run_n : p->last_n;
    const bool recent = in->recently_generated != 0;
    // 1: a late guest trips only while frames were generated (and, under reprojection, only
    // when generation itself was not cheap).
    if (in->late) {
        // last_cpu_ms comes from an earlier step's samples, since this step's are read further
        // down.
        if ((in->method == 1 && p->last_cpu_ms < 3.0) || !recent)
            ++p->ignored_late;
        else
            fg_trip(p, in->method, run_n, now_s, "guest late");
    }
    // 2
    if (in->hold_reason) p->last_hold = in->hold_reason;
    // 3: backpressure, the growth of the emulation thread's waits since the previous step.
    const u64 grown = p->wait_seen && in->wait_total_ns >= p->wait_prev_ns ? in->wait_total_ns - p->wait_prev_ns : 0;
    p->wait_prev_ns = in->wait_total_ns;
    p->wait_seen = 1;
    p->bp_count = in->bp_events;
    const double wait_s = static_cast<double>(grown) * 1e-9;
    bool ceiling_check = true;
    // A quarter of the flip interval: 8.3 ms for a flip of 2 vblanks at 59.94 Hz.
    if (wait_s > flip_vb * 0.25 / guest_hz) {
        if (recent) {
            fg_trip(p, in->method, run_n, now_s, "queue backed up");
        } else {
            ++p->ignored_bp;
            ceiling_check = false;
        }
    } else if (wait_s > 0) {
        ++p->ignored_bp;
    }
    // 4
    if (ceiling_check && recent && in->behind) {
        // Being behind lowers the ceiling but leaves the breaker alone, so generation goes on with
        // fewer frames.
        ++p->trips_behind;
        fg_ceiling_ready(p);
        fg_ceiling_trip(&p->ceil, run_n, now_s);
    }
    // 5, 6
    fg_breaker_for_method(p, in->method);
    fg_ceiling_ready(p);
    fg_cost_ready(p, in->method);
    const double flip_s = flip_vb / guest_hz;
    p->slots = fg_slots(flip_s, in->refresh_hz);
    const double real_s = flip_vb * in->real_cost_s + in->swap_cost_s;
    // What one generated frame may cost besides its own swap. For a 33.4 ms flip with 3 ms per
    // vblank and 0.5 ms swaps: 28.4 - 6.5 - 0.5 = 21.4 ms. An estimate above it means that not
    // even one frame fits.
    p->fit_budget = k_fg_share * flip_s - real_s - in->swap_cost_s;
    // 7: finished GPU timings of generated frames.
    for (int i = 0; i < in->gpu_sample_count; ++i) {
        const u64 cpu = in->gpu_samples[2 * i], gpu = in->gpu_samples[2 * i + 1];
        // The larger of the two times counts, not their sum.
        const u64 ns = std::max(cpu, gpu);
        fg_cost_add(&p->cost, static_cast<double>(ns) * 1e-9, p->fit_budget);
        s_fg_cost_ema_pub.exchange(p->cost.estimate);
        // Includes samples the estimator skipped as cold, so this total and the estimate can
        // differ.
        fg_publish_sample(ns);
        p->last_cpu_ms = static_cast<double>(cpu) * 1e-6;
        p->last_gpu_ms = static_cast<double>(gpu) * 1e-6;
    }
    FgPlanResult r{0, 0, -1};
    // 8
    if (in->list_why && in->list_why[0]) {
        ++p->not_planned;
        p->last_n = 0;
        r.stale = in->behind;
        return r;
    }
    // 9
    if (in->forced) {
        // Forced planning passes over breaker, hold, ceiling and cost, and gives at least one
        // frame.
        r.n = std::max(p->slots, 2) - 1;
        p->last_n = r.n;
        return r;
    }
    // 10
    const bool open = fg_breaker_open(&p->brk, now_s);
    const bool held = in->now_ns < in->hold_deadline_ns;
    if (open && !held && !in->behind) {
        // Asked only when a frame could be planned: the call may start a probe, which a blocked
        // step would waste.
        const double est = fg_cost_estimate(&p->cost, now_s, p->fit_budget);
        // An unknown cost must stay 0; adding the swap would make it look like a measured one.
        const double gen_s = est > 0 ? in->swap_cost_s + est : 0.0;
        const int cap = fg_ceiling_get(&p->ceil, now_s);
        const int n = fg_plan(flip_s, fg_plan_hz(flip_s, in->refresh_hz), real_s, gen_s, k_fg_share, cap);
        if (n > 0) {
            r.n = n;
            p->last_n = n;
            return r;
        }
    }
    // 11
    ++p->not_planned;
    p->last_n = 0;
    // One cause is recorded per step, in this priority: breaker, behind, held, no room.
    if (!open) {
        r.np_kind = k_fg_np_breaker;
        r.stale = in->behind;
    } else if (in->behind) {
        r.np_kind = k_fg_np_stale;
        r.stale = 1;
    } else if (held) {
        r.np_kind = k_fg_np_held;
    } else {
        r.np_kind = k_fg_np_room;
    }
    ++p->np[r.np_kind];
    return r;
}

void fg_cost_forget_for_tests() {
    s_fg_cost_ema_pub.store(0.0);
    s_fg_measured_count.store(0);
    s_fg_measured_ns.store(0);
}

double fg_cost_published() { return s_fg_cost_ema_pub.load(std::memory_order_relaxed); }

void fg_cost_measured(u64* count, u64* total_ns) {
    for (;;) {
        const u32 s0 = s_fg_measured_seq.load(std::memory_order_acquire);
        // An odd number means a write is under way; the writer needs only a few stores to finish.
        if (s0 & 1) continue;
        const u64 c = s_fg_measured_count.load(std::memory_order_relaxed);
        const u64 t = s_fg_measured_ns.load(std::memory_order_relaxed);
        // Keeps both data loads ahead of the second look at the sequence number, which shows
        // whether a write came between.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s_fg_measured_seq.load(std::memory_order_relaxed) != s0) continue;
        if (count) *count = c;
        if (total_ns) *total_ns = t;
        return;
    }
}
