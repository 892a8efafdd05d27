// In-between pass planning: how many passes a guest frame interval gets and at which phases,
// from the blending's present schedule, a learned per-pass cost and a time budget; the choice of
// generation images for a present phase and of generation slots. Pure arithmetic; ticks are host
// performance-counter ticks, phases fractions of the guest frame interval (Q16 in plans).
#pragma once

#include "psx_types.h"

constexpr u32 k_render_pass_max_phases = 16;

struct RenderPassPlanInput {
    double next_present;    // tick of the next present slot
    double present_period;  // ticks between present slots
    double frame_start;     // tick at which the planned guest frame interval starts
    double frame_period;    // ticks of the guest frame interval
    double pass_cost;       // estimated ticks of one pass (0 = not measured)
    double budget;          // ticks available for passes (negative = no limit)
    u32 max_passes;
};

struct RenderPassCost {
    double estimate;
    double samples[3];
    u32 sample_count;
    u32 warm_skips;          // samples skipped in a row because the pass allocated images
    u32 plans_since_sample;
    u32 rewarm_interval;     // plans between re-measurements (0 = 30)
    double reference;        // estimate before the current re-measurement (0 = none)
};

struct RenderPassPlanDiag {
    u64 plans, frame, zero_credit_refusals;
    double idle_ms, present_ms, prior_pass_ms, present_reserve_ms, spare_ms, frame_ms, cost_ms, budget_ms;
    u32 wanted, planned;
};

// Writes the Q16 phases (at most 16) and returns their number; `wanted` (may be null) gets the
// number of slots the interval has before the pass and budget limits.
int render_pass_plan_phases(const RenderPassPlanInput* in, i32* alphas, u32* wanted);
double render_pass_budget(double spare, double prior_pass, double frame, double fraction);
// The pass budget in percent of the frame from PSX_RENDER_PASS_BUDGET's value: 5..100, else 80.
int render_pass_budget_percent(long long value);

// The cost tracker: the median of the first three samples, then a 0.25 running blend. A sample
// of a pass that allocated images is skipped (at most eight in a row).
void render_pass_cost_add(RenderPassCost* c, double ticks, int allocated);
double render_pass_cost_estimate(const RenderPassCost* c);
// Once per plan: 1 when a re-measurement is due (the samples are then cleared).
int render_pass_cost_note_plan(RenderPassCost* c);
double render_pass_ema(double old_value, double sample);

// The images around `phase` (in intervals) in an ascending Q16 table and the blend weight
// between them; 0 when the table is empty or the phase lies past four intervals. With hold the
// lower image is shown alone.
int render_pass_gen_select_mode(const u32* alphas, u32 count, double phase, int hold, u32* lo, u32* hi, float* weight);
int render_pass_gen_select(const u32* alphas, u32 count, double phase, u32* lo, u32* hi, float* weight);
// As render_pass_gen_select without the phase limit.
int render_pass_select(const u32* alphas, u32 count, double phase, u32* lo, u32* hi, float* weight);

// Generation slots: the set bit of `mask` with the smallest age (-1 none), and the slot to write
// next: the first one neither current nor set, else the oldest other than current.
int render_pass_generation_oldest(u32 mask, const u64* ages, u32 count);
int render_pass_generation_write(u32 current, u32 mask, const u64* ages, u32 count);

// Whether a guest flip shows a generation: size and path (values 2..4) equal, and the origin
// (values 0, 1) equal unless inverted.
int render_pass_gen_flip_matches(int invert, int a0, int a1, int a2, int a3, int a4, int b0, int b1, int b2, int b3,
                                 int b4);
