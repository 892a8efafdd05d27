/*
 * Begin stores one source frame's interval, measured in ticks, in the caller's schedule, and next
 * hands out its present slots one at a time, each with a blend weight. A successful begin has to
 * come before slots can be taken. Due and consume offer the same slots as a separate test and
 * take. The flip tracker is independent state: fed once per vblank, it turns the spacing of flips
 * into a phase range of the kind begin_phase accepts.
 */
#include "runtime/enhance/frame_interpolation.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds half up; zero, negative and NaN inputs all give 0.
u64 fi_whole_ticks(double t) { return t > 0.0 ? static_cast<u64>(t + 0.5) : 0; }

double fi_clamp_phase(double v) { return v > 0.0 ? std::min(v, 1.0) : 0.0; }

constexpr u32 k_flip_age_max = 65535;
constexpr u32 k_flip_period_max = 4;

}  // namespace

void frame_interpolation_schedule_reset(FrameInterpolationSchedule* s) {
    if (s) *s = FrameInterpolationSchedule{};
}

int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule* s, u64 now, u64 ticks_per_second,
                                             double source_hz, double present_hz, double phase_lo,
                                             double phase_hi) {
    if (!s) return 0;
    const double tps = static_cast<double>(ticks_per_second);
    // Finiteness is tested first because NaN would pass the comparisons. The last two tests keep
    // both intervals at least one tick long.
    const bool refused = ticks_per_second == 0 || !std::isfinite(source_hz) || !std::isfinite(present_hz) ||
                         source_hz < 1.0 || source_hz > present_hz || source_hz > 1000.0 || present_hz > 1000.0 ||
                         tps / source_hz < 1.0 || tps / present_hz < 1.0;
    if (refused) {
        frame_interpolation_schedule_reset(s);
        return 0;
    }
    const double source_interval = tps / source_hz;
    const double step = tps / present_hz;
    const double t = static_cast<double>(now);
    double start;
    // With 16667-tick intervals and a chain ending at 1016667, now may lie between about 1000000
    // and 1083333; outside that the chain restarts at now.
    if (s->chain_end > 0.0 && s->chain_end <= t + source_interval && t <= s->chain_end + 4.0 * source_interval) {
        // Follow on from the previous interval so slots keep their spacing across frames.
        start = s->chain_end;
    } else {
        start = t;
        s->next_due = t + step;
    }
    s->chain_end = s->interval_end = start + source_interval;
    s->interval_start = start;
    s->present_step = step;
    s->phase_lo = fi_clamp_phase(phase_lo);
    // Keeps the weight from falling within an interval: 0.7 and 0.4 become 0.7 and 0.7.
    s->phase_hi = std::max(s->phase_lo, fi_clamp_phase(phase_hi));
    // With next_due 1000, step 100 and now 1350, three steps are skipped and the slot at 1300 is
    // due.
    if (t >= s->next_due + step) {
        // A presenter that fell behind gets one slot due now, not a burst of stale ones.
        s->next_due += std::floor((t - s->next_due) / step) * step;
    }
    return 1;
}

int frame_interpolation_schedule_begin(FrameInterpolationSchedule* s, u64 now, u64 ticks_per_second,
                                       double source_hz, double present_hz) {
    return frame_interpolation_schedule_begin_phase(s, now, ticks_per_second, source_hz, present_hz, 0.0, 1.0);
}

int frame_interpolation_schedule_next(FrameInterpolationSchedule* s, u64 now, u64* out_due, float* out_weight) {
    // The half tick absorbs rounding in the summed steps, so a slot meant to land on the
    // interval's end still counts.
    if (!s || s->present_step <= 0.0 || s->next_due > s->interval_end + 0.5) return 0;
    const double slot = s->next_due;
    // Advances from the planned slot, not from now, so lateness never shifts the grid.
    s->next_due += s->present_step;
    // A late slot is weighted for the moment it is actually shown.
    const double t = std::min(std::max(static_cast<double>(now), slot), s->interval_end);
    const double length = s->interval_end - s->interval_start;
    const double f = length > 0.0 ? std::clamp((t - s->interval_start) / length, 0.0, 1.0) : 1.0;
    if (out_due) *out_due = fi_whole_ticks(t);
    if (out_weight) *out_weight = static_cast<float>(s->phase_lo + (s->phase_hi - s->phase_lo) * f);
    return 1;
}

// Reports a due slot without taking it, though it may drop older ones; consume takes it.
int frame_interpolation_schedule_due(FrameInterpolationSchedule* s, u64 now, double limit, u64* out_due) {
    if (!s || s->present_step <= 0.0 || s->next_due <= 0.0) return 0;
    const double t = static_cast<double>(now);
    // Moves on only while the following slot is also due and within the limit, so the latest
    // eligible slot remains.
    while (s->next_due + s->present_step <= t && s->next_due + s->present_step <= limit)
        s->next_due += s->present_step;
    if (s->next_due > t || s->next_due > limit) return 0;
    if (out_due) *out_due = fi_whole_ticks(s->next_due);
    return 1;
}

void frame_interpolation_schedule_consume(FrameInterpolationSchedule* s) {
    if (s && s->present_step > 0.0) s->next_due += s->present_step;
}

u64 frame_interpolation_schedule_end(const FrameInterpolationSchedule* s) {
    if (!s || !(s->interval_end > 0.0)) return 0;
    return fi_whole_ticks(s->interval_end);
}

void frame_flip_tracker_reset(FrameFlipTracker* t) {
    if (t) *t = FrameFlipTracker{0, 1, 0};
}

int frame_flip_is_new_frame(int size_changed, int no_history, int content_changed, int origin_x, int origin_y,
                            int last_origin_x, int last_origin_y) {
    return size_changed || no_history || content_changed || origin_x != last_origin_x || origin_y != last_origin_y
               ? 1
               : 0;
}

u32 frame_flip_tracker_vblank(FrameFlipTracker* t, int flipped, double* out_phase_lo, double* out_phase_hi) {
    double lo = 0.0, hi = 1.0;
    u32 before = 0;
    if (t) {
        if (t->period == 0) t->period = 1;
        const double period = static_cast<double>(t->period);
        if (flipped) {
            // The first flip after a reset has no interval behind it to learn from.
            if (t->flips != 0) t->period = std::clamp<u32>(t->age, 1, k_flip_period_max);
            // Stops at the maximum, since wrapping to 0 would look like a first flip.
            if (t->flips != 0xFFFFFFFFu) ++t->flips;
            // Uses the period just learned, not the local copy read earlier.
            hi = 1.0 / static_cast<double>(t->period);
            t->age = 1;
        } else if (t->age == 0) {
            // No vblank since the reset: the range opens at 0 as for a flip, but nothing is
            // learned.
            hi = 1.0 / period;
            t->age = 1;
        } else {
            // With period 2 the vblank after a flip covers 0.5 to 1; later ones hold at 1 to 1.
            lo = std::min(1.0, static_cast<double>(t->age) / period);
            hi = std::min(1.0, static_cast<double>(t->age + 1) / period);
            before = t->age;
            if (t->age != k_flip_age_max) ++t->age;
        }
    }
    if (out_phase_lo) *out_phase_lo = lo;
    if (out_phase_hi) *out_phase_hi = hi;
    return before;
}
