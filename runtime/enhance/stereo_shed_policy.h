// When stereo pairs cost more than the frame budget, the pair renderer skips pairs for a while
// (the presenter keeps the last one on view) and renders a probe pair now and then to learn
// whether the cost has come down. This is that decision: a running average of pair cost against a
// budget, with hysteresis, a cap on consecutive sheds and a probe interval. It keeps no clock:
// callers pass the host monotonic time in milliseconds. Every function accepts a null policy and
// then does nothing (queries answer 0).
#pragma once

#include "psx_types.h"

struct StereoShedPolicy {
    u32 enabled;          // shedding allowed
    double budget_ms;     // cost budget of one pair; 0 = none
    double probe_ms;      // longest shed streak before a probe pair
    u32 max_streak;       // most consecutive sheds before a probe pair
    double hysteresis;    // shedding stops below budget_ms x hysteresis
    double avg_ms;        // running average of pair cost
    u32 shedding;         // a shed streak is active
    u32 probe;            // the next noted pair is a probe
    u32 streak;           // sheds in the current streak
    u64 streak_start_ms;  // start of the streak (or of the last probe)
    u64 last_pair_ms;     // time of the last pair that was shown
    u32 last_pair_valid;  // last_pair_ms is set
    u64 samples;          // pairs noted since the last reset
    u64 total_sheds;      // sheds since initialisation
};

constexpr double k_stereo_shed_probe_ms = 250.0;
constexpr u32 k_stereo_shed_max_streak = 8;
constexpr double k_stereo_shed_hysteresis = 0.9;

void stereo_shed_policy_init(StereoShedPolicy* policy);
// PSX_STEREO_SHED, PSX_STEREO_SHED_PROBE_MS (10..5,000), PSX_STEREO_SHED_MAX_STREAK (1..240) and
// PSX_STEREO_SHED_HYSTERESIS (0.5..1), each applied only when set; out-of-range values are clamped.
void stereo_shed_policy_configure_from_env(StereoShedPolicy* policy);
// A budget that is not positive means none.
void stereo_shed_policy_set_budget(StereoShedPolicy* policy, double ms);
// Forgets the average and the streak; the configuration, the last shown pair and the shed total stay.
void stereo_shed_policy_reset(StereoShedPolicy* policy);
// 1: skip this pair. 0: render it (a probe when a streak is in progress).
int stereo_shed_policy_should_shed(StereoShedPolicy* policy, u64 now_ms);
// The cost of a pair that was rendered; shown = 1 when it was published.
void stereo_shed_policy_note_pair(StereoShedPolicy* policy, double pair_ms, u64 now_ms, int shown);
u32 stereo_shed_policy_streak_sheds(const StereoShedPolicy* policy);
// How long the streak in progress has lasted (0 without one, 0xFFFFFFFF when it does not fit).
u32 stereo_shed_policy_streak_ms(const StereoShedPolicy* policy, u64 now_ms);
double stereo_shed_policy_avg_ms(const StereoShedPolicy* policy);
// Time since the last shown pair; 0 when there is none or the clock is behind it.
u64 stereo_shed_policy_pair_age_ms(const StereoShedPolicy* policy, u64 now_ms);
