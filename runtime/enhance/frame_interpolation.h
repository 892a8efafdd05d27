// Temporal blending's timing: the present schedule that spreads present slots over one guest
// frame interval with a blend weight each, and the flip tracker that learns how many vblanks a
// guest frame lasts. Pure arithmetic over caller-owned records; ticks are host counter ticks.
#pragma once

#include "psx_types.h"

struct FrameInterpolationSchedule {
    double chain_end;       // end of the most recently begun interval, 0 = none
    double next_due;        // tick of the next present slot
    double interval_start;  // current guest frame interval
    double interval_end;
    double present_step;  // ticks between two present slots; idle when not above 0
    double phase_lo;      // blend weight at interval_start
    double phase_hi;      // blend weight at interval_end
};

struct FrameFlipTracker {
    u32 age;     // vblanks since the last flip, the flip's own counted as 1
    u32 period;  // learned vblanks per guest frame, 1..4
    u32 flips;
};

// Every schedule operation accepts a null schedule and then does nothing, returning 0.
void frame_interpolation_schedule_reset(FrameInterpolationSchedule* s);
int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule* s, u64 now, u64 ticks_per_second,
                                             double source_hz, double present_hz, double phase_lo,
                                             double phase_hi);
int frame_interpolation_schedule_begin(FrameInterpolationSchedule* s, u64 now, u64 ticks_per_second,
                                       double source_hz, double present_hz);
int frame_interpolation_schedule_next(FrameInterpolationSchedule* s, u64 now, u64* out_due, float* out_weight);
int frame_interpolation_schedule_due(FrameInterpolationSchedule* s, u64 now, double limit, u64* out_due);
void frame_interpolation_schedule_consume(FrameInterpolationSchedule* s);
u64 frame_interpolation_schedule_end(const FrameInterpolationSchedule* s);

void frame_flip_tracker_reset(FrameFlipTracker* t);
int frame_flip_is_new_frame(int size_changed, int no_history, int content_changed, int origin_x, int origin_y,
                            int last_origin_x, int last_origin_y);
// Once per presented vblank: the blend phase range for it; returns the age before the call.
u32 frame_flip_tracker_vblank(FrameFlipTracker* t, int flipped, double* out_phase_lo, double* out_phase_hi);
