/*
 * Sums vblank samples into windows of guest time and turns each full window into a load that may
 * move the scale level. An ordinary step is predicted with an area model first, and two windows
 * later the measured load is set against that prediction: down steps that fell short can be undone
 * and block further ones, other results refine the model. The templates hold the maths and the
 * relapse and block memory common to both controllers, while dynres_sample and dynrt_sample hold
 * their separate policies. Init must run before the first sample, and `now` has to come from one
 * clock that does not run backwards, because holds, blocks and spacings are stored as times on it.
 */
#include "runtime/enhance/dynamic_resolution.h"

#include <algorithm>
#include <cstring>

namespace {

// A time so far in the past that any "has enough time passed" test against it succeeds, so a fresh
// controller is not held back by spacing rules.
constexpr double k_never = -1e9;
// Slack for sums of periods: thirty additions of 1/60 may end a hair under 0.5, and without it the
// window would wait for one more frame.
constexpr double k_eps = 1e-9;

// Only `share` of the load scales with the squared level ratio; the rest is taken as fixed. Load
// 0.5 from level 2 to 4 with share 0.6 gives 0.5 x (0.6 x 4 + 0.4) = 1.4. A level of zero or less
// has no area to compare, so the load comes back unchanged.
double dr_predict(double load, int from, int to, double share) {
    if (from <= 0 || to <= 0) return load;
    const double r = static_cast<double>(to) * to / (static_cast<double>(from) * from);
    return load * (share * r + 1.0 - share);
}

// Shared set-up of both controllers' common fields.
template <typename C, typename P>
void dr_init_common(C* c, const P& p, int floor, int ceiling, int start) {
    // Clears the whole record, so zeroed deadlines count as expired on a positive clock. The
    // parameters are copied after this, so `p` must not refer to the params inside `c`.
    std::memset(c, 0, sizeof *c);
    c->params = p;
    c->scaled_share = p.scaled_share;
    c->unbound_block = p.unbound_block_s;
    for (int i = 0; i < k_dynres_levels; ++i) {
        c->relapse_block[i] = p.relapse_block_s;
        c->up_at[i] = k_never;
    }
    c->last_change_s = c->last_down_s = k_never;
    c->last_unbound_s = k_never;
    c->prev_load = -1.0;
    // The ceiling is settled first because the floor is clamped against it: floor 5 with ceiling 3
    // becomes 3..3. The limit of 32 also keeps level + 1 inside the per-level arrays whenever the
    // level is below the ceiling.
    c->ceiling = std::clamp(ceiling, 1, 32);
    c->floor = std::clamp(floor, 1, c->ceiling);
    c->level = std::min(std::max(start, c->floor), c->ceiling);
    c->last_reason = "start";
}

// A step from a to b measured m two windows later teaches how much of the cost scales with area.
template <typename C>
void dr_learn_share(C* c) {
    // Steps that went nowhere would divide by a zero area change, and a tiny starting load would
    // turn noise into a large ratio, so neither teaches anything.
    const int a = c->pending_from, b = c->pending_to;
    if (a == b || a <= 0 || b <= 0 || !(c->load_before > 0.05)) return;
    const double area = static_cast<double>(b) * b / (static_cast<double>(a) * a) - 1.0;
    // This is dr_predict solved for the share. From level 4 to 3 the area changes by 9/16 - 1 =
    // -0.4375; a load going from 0.95 to 0.70 changes by -0.263, which gives a share of 0.60. The
    // clamp keeps one odd window from claiming that nothing or everything scales.
    const double observed = std::clamp((c->load / c->load_before - 1.0) / area, 0.1, 0.95);
    c->scaled_share += (observed - c->scaled_share) * c->params.share_rate;
}

// Forgets a level's relapse history once the controller stayed there long enough.
template <typename C>
void dr_relapse_memory(C* c, double now) {
    const int n = c->level;
    if (n < 0 || n >= k_dynres_levels) return;
    // A level that was not entered by an up step carries k_never here, so its block length also
    // returns to the base value while the controller sits there. Other levels keep their history,
    // since only the current one is looked at.
    if (now - c->up_at[n] >= c->params.relapse_forget_s) {
        c->up_at[n] = k_never;
        c->relapse_block[n] = c->params.relapse_block_s;
    }
}

// A down step leaving level n soon after reaching it blocks re-entry for a growing time.
template <typename C>
void dr_relapse_leave(C* c, double now) {
    // Reads the level being left, so callers must run this before they assign the new level.
    const int n = c->level;
    if (n < 0 || n >= k_dynres_levels) return;
    if (now - c->up_at[n] < c->params.relapse_window_s) {
        // The current length is applied before it is doubled, so with the defaults repeated
        // relapses block for 10, 20, 40, 80, 160 and then 160 seconds.
        c->up_blocked_until[n] = now + c->relapse_block[n];
        c->relapse_block[n] = std::min(c->params.relapse_block_max_s, 2.0 * c->relapse_block[n]);
        ++c->relapses;
    }
    // Cleared even when this was no relapse, so an old arrival time cannot be charged to a later
    // visit that did not begin with an up step.
    c->up_at[n] = k_never;
}

// Blocks down steps after they proved useless. The length doubles up to its maximum, but starts
// again from the base if the last such failure is older than unbound_forget_s; that test has to
// read last_unbound_s before it is overwritten.
template <typename C>
void dr_block_downs(C* c, double now) {
    if (now - c->last_unbound_s > c->params.unbound_forget_s) c->unbound_block = c->params.unbound_block_s;
    c->down_blocked_until = now + c->unbound_block;
    c->unbound_block = std::min(c->params.unbound_block_max_s, 2.0 * c->unbound_block);
    c->last_unbound_s = now;
}

// Remaining seconds for which `level` may not be entered by an up step; a null controller, a level
// outside the arrays or an expired block all give 0.
template <typename C>
double dr_up_blocked(const C* c, int level, double now) {
    if (!c || level < 0 || level >= k_dynres_levels) return 0.0;
    return std::max(0.0, c->up_blocked_until[level] - now);
}

// Throws away a partial window and everything that relies on unbroken measurement: the earlier
// load, the headroom run and the pending verdict on a step. An undo that is already scheduled
// stays, as do the learned share and the blocks. held_windows only counts drops that lost at least
// one frame.
void vb_drop_window(DynresController* c) {
    if (c->win_frames > 0) ++c->held_windows;
    c->win_period_s = c->win_busy_s = c->win_interval_s = 0.0;
    c->win_frames = c->win_late = 0;
    c->prev_load = -1.0;
    c->headroom_s = 0.0;
    c->up_ready = 0;
    c->pending = 0;
}

// Counterpart for the render-thread record. A step awaiting its verdict goes unjudged, while a
// strike already given is left to expire by time.
void rt_drop_window(DynrtController* c) {
    if (c->win_vblanks > 0) ++c->held_windows;
    c->win_period_s = c->win_interval_s = c->win_busy_s = c->win_bp_s = c->win_fg_s = 0.0;
    c->win_vblanks = c->win_frames = 0;
    c->over_count = 0;
    c->headroom_s = 0.0;
    c->pending = 0;
}

}  // namespace

double dynres_predict(double load, int from, int to, double share) { return dr_predict(load, from, to, share); }
double dynrt_predict(double load, int from, int to, double share) { return dr_predict(load, from, to, share); }

void dynres_default_params(DynresParams* p) {
    if (!p) return;
    *p = DynresParams{0.5,  1.1,  4.0,   1.0,   0.9,  2,    0.92, 0.8,  2.0,  6,    0.3,  1.0,  30.0,
                      480.0, 300.0, 0.75, 3.0, 3.0, 5.0, 10.0, 10.0, 160.0, 60.0, 0.6, 0.3, 0.004};
}

const char* dynres_init(DynresController* c, const DynresParams* p, int floor, int ceiling, int start) {
    if (!c) return "start";
    DynresParams d{};
    if (!p) dynres_default_params(&d);
    dr_init_common(c, p ? *p : d, floor, ceiling, start);
    c->step_cost_s = c->params.step_cost_s;
    return c->last_reason;
}

// Extends the hold but never shortens it, and treats negative seconds as zero. The partial window
// is dropped even if the deadline does not move.
void dynres_hold(DynresController* c, double now, double seconds) {
    if (!c) return;
    c->hold_until = std::max(c->hold_until, now + std::max(seconds, 0.0));
    vb_drop_window(c);
}

// Pins the level inside floor..ceiling; while pinned, dynres_sample returns without touching the
// record. The scheduled undo is cancelled so that it cannot move the level after release. A level
// of zero or less releases the pin and leaves the level where it is, from where normal control
// goes on.
int dynres_force(DynresController* c, int level) {
    if (!c) return 0;
    vb_drop_window(c);
    if (level > 0) {
        c->forced = c->level = std::clamp(level, c->floor, c->ceiling);
        c->pending = 0;
        c->undo_level = 0;
        c->last_reason = "forced";
        return c->forced;
    }
    c->forced = 0;
    c->last_reason = "force released";
    return c->level;
}

// Moves the estimate 30% of the way to each new measurement: from 0.004, a 0.014 s switch gives
// 0.007. Zero and negative timings are ignored. The estimate decides how much idle time an up step
// waits for.
void dynres_note_step_cost(DynresController* c, double seconds) {
    if (c && seconds > 0.0) c->step_cost_s += (seconds - c->step_cost_s) * 0.3;
}

double dynres_up_blocked_s(const DynresController* c, int level, double now) { return dr_up_blocked(c, level, now); }

// Takes one vblank sample and returns the level to use from now on. Most calls only add to the
// window; a decision follows when it closes, except for the up step, which is approved at a
// window's end and carried out on a later frame.
int dynres_sample(DynresController* c, double now, const DynresSample* s) {
    if (!c) return 0;
    const DynresParams& p = c->params;
    if (c->forced || !s || !(s->period > 0.0)) return c->level;
    if (s->disturbed || now < c->hold_until) {
        vb_drop_window(c);
        return c->level;
    }
    // A very long interval is treated as a break in play instead of load. The hold that follows
    // also keeps the frames just after it out of the measurements.
    if (s->interval > p.gap_factor * s->period) {
        c->hold_until = std::max(c->hold_until, now + std::max(p.gap_hold_s, 0.0));
        vb_drop_window(c);
        c->last_reason = "gap";
        return c->level;
    }
    // The up step waits for a frame with idle time enough for the switch.
    if (c->up_ready && s->period - std::max(s->busy, 0.0) >= c->step_cost_s && c->level < c->ceiling) {
        c->pending = 1;
        c->pending_from = c->level;
        c->pending_to = c->level + 1;
        c->pending_windows = 0;
        c->pending_down = 0;
        c->load_before = c->load;
        c->load_predicted = dr_predict(c->load, c->level, c->level + 1, c->scaled_share);
        ++c->level;
        c->up_at[c->level] = now;
        ++c->ups;
        c->last_change_up = 1;
        c->headroom_s = 0.0;
        c->up_ready = 0;
        // The load of the old level must not serve as the first of two busy windows at the new
        // one; -1 can never pass that threshold.
        c->prev_load = -1.0;
        c->last_reason = "headroom";
        c->last_change_s = c->last_decision_s = now;
        return c->level;
    }

    c->win_period_s += s->period;
    c->win_busy_s += std::max(s->busy, 0.0);
    c->win_interval_s += s->interval;
    ++c->win_frames;
    if (s->interval > s->period * p.late_factor) ++c->win_late;
    // Window length is counted in guest periods, not in measured time, so late frames do not make
    // a window close with fewer samples.
    if (c->win_period_s < p.window_s - k_eps) return c->level;

    const double window_len = c->win_period_s;
    c->late = c->win_late;
    c->load = c->win_busy_s / c->win_period_s;
    c->vblank_hz = c->win_interval_s > 0.0 ? c->win_frames / c->win_interval_s : 0.0;
    ++c->windows;
    c->has_window = 1;
    c->win_period_s = c->win_busy_s = c->win_interval_s = 0.0;
    c->win_frames = c->win_late = 0;

    if (c->pending) {
        ++c->pending_windows;
        // After an up step the first window to close may still hold frames from before it, as that
        // step happens mid-window. The second one starts after the step and measures the new level
        // alone.
        if (c->pending_windows >= 2) {
            c->pending = 0;
            const double drop = c->load_before - c->load_predicted;
            // With the default share, a step from 4 to 3 at load 0.95 predicts 0.70, a drop of
            // 0.25. At ratio 0.3 the real drop must reach about 0.075; a load still above 0.875
            // marks the cost as not tied to resolution. Such a result is kept out of
            // dr_learn_share.
            if (c->pending_down && drop > 0.0 && p.unbound_ratio * drop > c->load_before - c->load) {
                dr_block_downs(c, now);
                c->undo_level = c->pending_from;
                c->undo_at = now + p.undo_delay_s;
                c->last_reason = "down step did not lower the load (not resolution-bound)";
            } else {
                dr_learn_share(c);
            }
        }
    }
    if (c->undo_level != 0 && now >= c->undo_at) {
        // Goes back to the level the failed step came from. No up_at is recorded and no verdict is
        // awaited, so leaving this level again later is not counted as a relapse.
        const int target = std::clamp(c->undo_level, c->floor, c->ceiling);
        c->undo_level = 0;
        if (target != c->level) {
            c->level = target;
            ++c->undos;
            c->prev_load = -1.0;
            c->last_reason = "undo";
            c->last_change_up = 1;
            c->headroom_s = 0.0;
            c->up_ready = 0;
            c->last_change_s = now;
            return c->level;
        }
    }
    dr_relapse_memory(c, now);
    const double previous = c->prev_load;
    c->prev_load = c->load;
    // No new decision until the last step is judged and any undo is done, otherwise two changes
    // would mix in one measurement. prev_load is already updated, so these windows still count
    // towards the two-window test.
    if (c->pending || c->undo_level != 0) return c->level;

    // Two ways to be busy: a high load together with late frames acts after one window, while a
    // slightly higher load without them has to show in two windows running.
    const bool busy = (c->load >= p.busy_load && c->late >= p.busy_late_frames) ||
                      (c->load > p.busy_two_window_load && previous > p.busy_two_window_load);
    if (!busy) {
        if (c->level >= c->ceiling) {
            c->headroom_s = 0.0;
            c->up_ready = 0;
            return c->level;
        }
        // Headroom is judged by what the next level would cost, not by the present load. From
        // level 2 to 3 with share 0.6, load 0.40 predicts 0.70 and passes the 0.75 target; 0.45
        // predicts 0.79 and sets the run back to zero.
        if (c->late == 0 && dr_predict(c->load, c->level, c->level + 1, c->scaled_share) <= p.up_target_load)
            c->headroom_s += window_len;
        else
            c->headroom_s = 0.0;
        const double spacing = c->last_change_up ? p.up_after_up_s : p.up_after_down_s;
        c->up_ready = c->headroom_s >= p.up_headroom_s - k_eps && now - c->last_change_s >= spacing &&
                              now >= c->up_blocked_until[c->level + 1]
                          ? 1
                          : 0;
        return c->level;
    }

    c->headroom_s = 0.0;
    c->up_ready = 0;
    // The spacing between down steps is waived when very many frames were late, but the floor and
    // the block on down steps hold regardless.
    if (c->level <= c->floor || now < c->down_blocked_until ||
        (now - c->last_down_s < p.down_spacing_s && c->late < p.down_urgent_late_frames))
        return c->level;
    // Looks downwards for the highest level that is predicted to fit, with the floor as fallback
    // when none does. Load 1.5 at level 8 with share 0.6 predicts 0.83 at level 4 and 0.73 at
    // level 3, so the step goes straight to 3.
    int target = c->floor;
    for (int i = c->level - 1; i > c->floor; --i) {
        if (dr_predict(c->load, c->level, i, c->scaled_share) <= p.down_target_load) {
            target = i;
            break;
        }
    }
    dr_relapse_leave(c, now);
    c->pending = 1;
    c->pending_from = c->level;
    c->pending_to = target;
    c->pending_windows = 0;
    c->pending_down = 1;
    c->load_before = c->load;
    c->load_predicted = dr_predict(c->load, c->level, target, c->scaled_share);
    ++c->downs;
    c->level = target;
    c->prev_load = -1.0;
    c->last_change_up = 0;
    c->last_reason = c->late < p.busy_late_frames ? "busy for two windows" : "busy with late frames";
    c->last_change_s = c->last_down_s = c->last_decision_s = now;
    return c->level;
}

void dynrt_default_params(DynrtParams* p) {
    if (!p) return;
    *p = DynrtParams{0.25,  0.15, 2,     1.0,   0.05,  0.01, 1.03, 0.9, 0.7, 3.0, 2.0, 0.3,  20.0, 320.0,
                     300.0, 2.0,  10.0, 10.0, 160.0, 60.0, 0.8,  0.3, 4.0, 1.0, 0.5, 6.0, 0.78};
}

const char* dynrt_init(DynrtController* c, const DynrtParams* p, int floor, int ceiling, int start) {
    if (!c) return "start";
    DynrtParams d{};
    if (!p) dynrt_default_params(&d);
    dr_init_common(c, p ? *p : d, floor, ceiling, start);
    if (c->params.descent_window_s > 0.0) c->descent_armed = 1;
    return c->last_reason;
}

void dynrt_hold(DynrtController* c, double now, double seconds) {
    if (!c) return;
    c->hold_until = std::max(c->hold_until, now + std::max(seconds, 0.0));
    rt_drop_window(c);
}

int dynrt_force(DynrtController* c, int level) {
    if (!c) return 0;
    rt_drop_window(c);
    if (level > 0) {
        c->forced = c->level = std::clamp(level, c->floor, c->ceiling);
        c->pending = 0;
        c->last_reason = "forced";
        return c->forced;
    }
    c->forced = 0;
    c->last_reason = "force released";
    return c->level;
}

double dynrt_up_blocked_s(const DynrtController* c, int level, double now) { return dr_up_blocked(c, level, now); }

// Allows the multi-level descent again. A deadline of zero means the time limit has not started;
// dynrt_sample sets it at the next window with enough drawn frames. A descent window of zero or
// less turns the feature off.
void dynrt_arm_descent(DynrtController* c) {
    if (!c || !(c->params.descent_window_s > 0.0)) return;
    c->descent_armed = 1;
    c->descent_used = 0;
    c->descent_deadline = 0.0;
}

// Assumes the entire load scales with area, unlike dr_predict. Load 1.2 at level 3 gives 1.2 x 4/9
// = 0.53 at level 2, which fits the default 0.78; load 2.5 gives 1.11 there, so the search ends at
// a floor of 1.
int dynrt_descent_target(const DynrtController* c, double load, int level) {
    if (!c) return level;
    if (level <= c->floor) return level;
    const double l2 = static_cast<double>(level) * level;
    for (int i = level - 1; i > c->floor; --i)
        if (static_cast<double>(i) * i * load / l2 <= c->params.fast_target_load) return i;
    return c->floor;
}

int dynrt_sample(DynrtController* c, double now, const DynrtSample* s) {
    if (!c) return 0;
    const DynrtParams& p = c->params;
    if (c->forced || !s || !(s->period > 0.0)) return c->level;
    if (s->disturbed || now < c->hold_until) {
        rt_drop_window(c);
        return c->level;
    }
    // Waiting on a full queue is backpressure to be measured, so it is taken off before the
    // interval is judged as a gap.
    if (s->interval - std::max(s->stall, 0.0) > p.gap_factor * s->period) {
        c->hold_until = std::max(c->hold_until, now + std::max(p.gap_hold_s, 0.0));
        rt_drop_window(c);
        c->last_reason = "gap";
        return c->level;
    }
    c->win_period_s += s->period;
    c->win_interval_s += s->interval;
    ++c->win_vblanks;
    if (s->frames > 0 && s->render_time >= 0.0) {
        c->win_frames += s->frames;
        c->win_busy_s += s->render_time;
        // Capped at the render time, so the load without frame generation cannot turn negative.
        c->win_fg_s += std::min(s->render_time, std::max(s->frame_gen_cost, 0.0));
    }
    if (s->stall > 0.0) c->win_bp_s += s->stall;
    if (c->win_period_s < p.window_s - k_eps) return c->level;

    const double period_sum = c->win_period_s, interval_sum = c->win_interval_s;
    const double busy_sum = c->win_busy_s, bp_sum = c->win_bp_s, fg_sum = c->win_fg_s;
    const int vblanks = c->win_vblanks, frames = c->win_frames;
    ++c->windows;
    c->win_period_s = c->win_interval_s = c->win_busy_s = c->win_bp_s = c->win_fg_s = 0.0;
    c->win_vblanks = c->win_frames = 0;
    // With the default ratio of 0.5, a window of 15 vblanks needs at least 8 drawn frames. The
    // zero check also protects the division per frame below.
    if (frames <= 0 || p.thin_ratio * vblanks > frames) {
        // Too few drawn frames to say anything about the render cost.
        ++c->thin_windows;
        c->over_count = 0;
        c->headroom_s = 0.0;
        c->pending = 0;
        return c->level;
    }
    const double mean_period = period_sum / vblanks;
    const double mean_interval = interval_sum / vblanks;
    const double busy_per_frame = busy_sum / frames;
    // Cost per drawn frame, not per vblank: frames that take 1.2 periods give a load of 1.2 even
    // if some vblanks drew nothing.
    c->load = busy_per_frame / mean_period;
    c->load_no_fg = ((busy_sum - fg_sum) / frames) / mean_period;
    c->bp_share = interval_sum > 0.0 ? bp_sum / interval_sum : 0.0;
    c->guest_hz = interval_sum > 0.0 ? vblanks / interval_sum : 0.0;
    c->has_window = 1;

    if (c->descent_armed) {
        if (c->descent_deadline <= 0.0)
            c->descent_deadline = now + p.descent_window_s;
        else if (now > c->descent_deadline)
            c->descent_armed = 0;
    }
    // The guest itself is the slow part when there is almost no backpressure, vblanks come later
    // than they should, and rendering still fits within the real interval. A lower resolution
    // would not help then.
    c->guest_bound = c->bp_share < p.guest_bp_share && mean_interval > p.guest_slow_factor * mean_period &&
                             busy_per_frame < p.guest_render_share * mean_interval
                         ? 1
                         : 0;
    if (c->guest_bound) ++c->guest_bound_windows;

    if (c->pending) {
        ++c->pending_windows;
        if (c->pending_windows < 2) {
            dr_relapse_memory(c, now);
            return c->level;
        }
        c->pending = 0;
        const double drop = c->load_before - c->load_predicted;
        // A down step taken because the queue was full has done its job once the backpressure is
        // gone, even if the cost per frame barely fell.
        const bool queue_cleared = c->bp_before >= p.queue_bp_share && c->bp_share < p.guest_bp_share;
        if (c->pending_down && drop > 0.0 && p.strike_ratio * drop > c->load_before - c->load && !queue_cleared) {
            c->descent_armed = 0;
            if (!c->strike) {
                c->strike = 1;
                c->strike_from = c->pending_from;
                c->strike_s = now;
                c->last_reason = "down step removed less than predicted (one strike)";
            } else {
                c->strike = 0;
                dr_block_downs(c, now);
                // Returns to the higher starting point of the two failed steps: after 4 to 3 and 3
                // to 2 this is 4, so both are undone at once.
                const int back = std::clamp(std::max(c->pending_from, c->strike_from), c->floor, c->ceiling);
                if (back != c->level) {
                    ++c->undos;
                    c->last_change_s = now;
                }
                c->level = back;
                c->headroom_s = 0.0;
                c->over_count = 0;
                c->last_reason = "two down steps did not lower the cost: undone, down steps blocked";
                return c->level;
            }
        } else {
            // Only a down step that worked clears the strike; a judged up step leaves it, though
            // it does teach the share.
            if (c->pending_down) c->strike = 0;
            dr_learn_share(c);
        }
    }
    if (c->strike && now - c->strike_s > p.strike_expiry_s) c->strike = 0;
    dr_relapse_memory(c, now);

    if (c->guest_bound) {
        c->over = 0;
        if (c->descent_used) c->descent_armed = 0;
        c->last_reason = "guest-bound (no step)";
    } else if (c->load >= 1.0 - p.budget_margin || c->bp_share >= p.queue_bp_share) {
        c->over = 1;
        c->headroom_s = 0.0;
        ++c->over_count;
        if (c->level <= c->floor) {
            c->last_reason = "over budget at the floor";
            return c->level;
        }
        if (now < c->down_blocked_until) return c->level;
        const bool queue_full = c->bp_share >= p.queue_bp_share;
        const char* reason;
        // A full queue or a cost above the whole interval acts at once. A cost merely inside the
        // budget margin has to bring over_count up to over_windows first.
        if (queue_full) {
            reason = "queue full (render thread behind)";
        } else if (c->load >= p.interval_load) {
            reason = "render cost over the interval";
        } else {
            if (c->over_count < p.over_windows) return c->level;
            reason = "render cost over budget";
        }
        int target = c->level - 1;
        if (c->descent_armed) {
            // When only the queue is full and the render cost is below interval_load, that cost
            // does not explain the trouble, so a multi-level jump predicted from it is held back
            // at first.
            const bool slow_pace = queue_full && c->load < p.interval_load && c->over_count < p.over_windows;
            if (!slow_pace) {
                const int fast = dynrt_descent_target(c, c->load, c->level);
                if (fast < c->level - 1) {
                    target = fast;
                    ++c->fast_downs;
                    reason = "fast descent (predicted from area)";
                }
            }
            // Marks the descent as begun. It may go on while windows stay over budget; the first
            // judged window that is not ends the arming.
            c->descent_used = 1;
        }
        c->pending = 1;
        c->pending_from = c->level;
        c->pending_to = target;
        c->pending_windows = 0;
        c->pending_down = 1;
        c->load_before = c->load;
        c->bp_before = c->bp_share;
        c->load_predicted = dr_predict(c->load, c->level, target, c->scaled_share);
        // Has to come before the level changes, because it blocks the level that is current at the
        // time of the call.
        dr_relapse_leave(c, now);
        c->level = target;
        ++c->downs;
        c->over_count = 0;
        c->last_reason = reason;
        c->last_change_s = c->last_down_s = c->last_decision_s = now;
        return c->level;
    } else {
        c->over = 0;
        if (c->descent_used) c->descent_armed = 0;
    }

    // Up test.
    if (c->level >= c->ceiling) {
        c->headroom_s = 0.0;
        return c->level;
    }
    // Guest-bound windows reach this test as well, so they can build headroom. Backpressure at or
    // above guest_bp_share resets it, however low the render cost is.
    if (c->bp_share < p.guest_bp_share &&
        dr_predict(c->load, c->level, c->level + 1, c->scaled_share) <= p.up_target_load)
        c->headroom_s += period_sum;
    else
        c->headroom_s = 0.0;
    if (c->headroom_s >= p.up_headroom_s - k_eps && now - c->last_change_s >= p.up_spacing_s &&
        now >= c->up_blocked_until[c->level + 1]) {
        c->descent_armed = 0;
        c->pending = 1;
        c->pending_from = c->level;
        c->pending_to = c->level + 1;
        c->pending_windows = 0;
        c->pending_down = 0;
        c->load_before = c->load;
        c->bp_before = c->bp_share;
        c->load_predicted = dr_predict(c->load, c->level, c->level + 1, c->scaled_share);
        c->up_at[c->level + 1] = now;
        c->last_reason = "headroom";
        ++c->level;
        ++c->ups;
        c->headroom_s = 0.0;
        c->last_change_s = c->last_decision_s = now;
    }
    return c->level;
}
