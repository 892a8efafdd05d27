/*
 * Weighs the running cost of rendered pairs against a budget and answers, request by request,
 * whether the caller should skip the next pair. A caller initialises the policy, may then apply
 * the environment settings, sets a budget, and from there asks before a pair and reports the cost
 * of those it rendered. The two sides meet in the probe flag: a request that ends a run of sheds
 * raises it, and the next reported cost consumes it. All state lives in the caller's struct.
 */
#include "runtime/enhance/stereo_shed_policy.h"

#include "runtime/common/env.h"

#include <cmath>
#include <cstdlib>

namespace {

// A real setting clamped to [lo, hi]; NaN and text that is no number give lo.
double clamped_real(const char* text, double lo, double hi) {
    const double v = std::strtod(text, nullptr);
    // NaN fails every comparison and would pass through, so it is tested by name. Text that is no
    // number parses as 0, below both lower limits in use.
    if (std::isnan(v) || v < lo) return lo;
    return v > hi ? hi : v;
}

}  // namespace

void stereo_shed_policy_init(StereoShedPolicy* policy) {
    if (!policy) return;
    *policy = StereoShedPolicy{};
    policy->enabled = 1;
    policy->probe_ms = k_stereo_shed_probe_ms;
    policy->max_streak = k_stereo_shed_max_streak;
    policy->hysteresis = k_stereo_shed_hysteresis;
}

void stereo_shed_policy_configure_from_env(StereoShedPolicy* policy) {
    if (!policy) return;
    if (const char* v = psx_env_str("PSX_STEREO_SHED")) policy->enabled = v[0] != '\0' && v[0] != '0';
    if (const char* v = psx_env_str("PSX_STEREO_SHED_PROBE_MS")) policy->probe_ms = clamped_real(v, 10.0, 5000.0);
    if (const char* v = psx_env_str("PSX_STEREO_SHED_MAX_STREAK")) {
        // Base 0: decimal, 0x hexadecimal or leading-0 octal.
        const long long n = std::strtoll(v, nullptr, 0);
        policy->max_streak = n <= 0 ? 1u : n > 240 ? 240u : static_cast<u32>(n);
    }
    if (const char* v = psx_env_str("PSX_STEREO_SHED_HYSTERESIS")) policy->hysteresis = clamped_real(v, 0.5, 1.0);
}

void stereo_shed_policy_set_budget(StereoShedPolicy* policy, double ms) {
    if (!policy) return;
    // NaN fails this test too and becomes 0. A budget of 0 is not unlimited time: any positive
    // average then exceeds it and is shed.
    policy->budget_ms = ms > 0.0 ? ms : 0.0;
}

void stereo_shed_policy_reset(StereoShedPolicy* policy) {
    if (!policy) return;
    policy->avg_ms = 0.0;
    policy->shedding = 0;
    policy->probe = 0;
    policy->streak = 0;
    policy->streak_start_ms = 0;
    policy->samples = 0;
}

int stereo_shed_policy_should_shed(StereoShedPolicy* policy, u64 now_ms) {
    if (!policy || !policy->enabled) return 0;
    // With a budget of 10 ms and hysteresis 0.9, an average above 10 starts a streak and one below
    // 9 ends it.
    if (policy->avg_ms > policy->budget_ms) {
        if (!policy->shedding) {
            policy->shedding = 1;
            policy->streak_start_ms = now_ms;
            policy->streak = 0;
        }
    } else if (policy->avg_ms < policy->budget_ms * policy->hysteresis) {
        policy->shedding = 0;
        policy->streak = 0;
        return 0;
    } else if (!policy->shedding) {
        return 0;  // inside the hysteresis band a streak goes on but none starts
    }
    // The unsigned difference would wrap to a huge value if the clock went back, and force a
    // probe.
    const u64 elapsed = now_ms >= policy->streak_start_ms ? now_ms - policy->streak_start_ms : 0;
    if (policy->streak < policy->max_streak && elapsed < static_cast<u64>(policy->probe_ms)) {
        ++policy->total_sheds;
        ++policy->streak;
        return 1;
    }
    // A probe is due: the caller renders this pair and notes its cost.
    policy->probe = 1;
    // Shedding stays set, so after a costly probe the next run of sheds counts afresh from this
    // moment.
    policy->streak = 0;
    policy->streak_start_ms = now_ms;
    return 0;
}

void stereo_shed_policy_note_pair(StereoShedPolicy* policy, double pair_ms, u64 now_ms, int shown) {
    if (!policy) return;
    const double cost = std::isnan(pair_ms) || pair_ms < 0.0 ? 0.0 : pair_ms;
    if (policy->probe) {
        // A probe is judged on its own cost, so one cheap pair ends a streak at once.
        policy->probe = 0;
        policy->avg_ms = cost;
        if (cost <= policy->budget_ms) {
            policy->shedding = 0;
            policy->streak = 0;
        }
    } else {
        // The first sample seeds the average; blended with 0, a 12 ms pair would count as 1.2 ms.
        policy->avg_ms = policy->samples == 0 ? cost : 0.1 * cost + 0.9 * policy->avg_ms;
    }
    ++policy->samples;
    if (shown) {
        policy->last_pair_ms = now_ms;
        policy->last_pair_valid = 1;
    }
}

u32 stereo_shed_policy_streak_sheds(const StereoShedPolicy* policy) { return policy ? policy->streak : 0; }

u32 stereo_shed_policy_streak_ms(const StereoShedPolicy* policy, u64 now_ms) {
    if (!policy || !policy->shedding || now_ms < policy->streak_start_ms) return 0;
    const u64 d = now_ms - policy->streak_start_ms;
    return d > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(d);
}

double stereo_shed_policy_avg_ms(const StereoShedPolicy* policy) { return policy ? policy->avg_ms : 0.0; }

u64 stereo_shed_policy_pair_age_ms(const StereoShedPolicy* policy, u64 now_ms) {
    if (!policy || !policy->last_pair_valid || now_ms < policy->last_pair_ms) return 0;
    return now_ms - policy->last_pair_ms;
}
