// In-between pass planning arithmetic.
#include "runtime/enhance/render_pass_plan.h"

#include <algorithm>
#include <cmath>

namespace {

// Works out at which phases of a frame interval extra passes should be rendered, tracks what one
// pass costs, and picks the rendered passes that suit a given phase. Phases are fractions of the
// interval, stored as alphas where 65536 is the whole interval. The cost functions first need
// three samples, then smooth further ones, and start over after a run of plans without a sample.
// All state lives in structures owned by the caller.
constexpr u32 k_max_collected = 64;
constexpr u32 k_warm_skip_limit = 8;
constexpr u32 k_default_rewarm = 30;
constexpr u32 k_max_rewarm = 960;
constexpr double k_on_end = 1e-9;  // of an interval

// The clamp keeps the alpha strictly between the two frames: 0.5 gives 32768, and neither 0 nor
// 65536 can come out.
i32 q16(double phase) {
    const double v = std::floor(65536.0 * phase + 0.5);
    return static_cast<i32>(std::clamp(v, 1.0, 65535.0));
}

double median3(double a, double b, double c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// Expects alphas in ascending order. With alphas 16384 and 49152, phase 0.5 gives t = 32768, so lo
// is 0, hi is 1 and the weight 0.5. On a 0 return the outputs are untouched.
int select_impl(const u32* alphas, u32 count, double phase, int hold, bool limit, u32* lo, u32* hi, float* weight) {
    if (!alphas || count == 0 || !std::isfinite(phase) || (limit && phase > 4.0)) return 0;
    const double t = phase * 65536.0;
    u32 l = 0, h = 0;
    float w = 0.0f;
    if (t <= alphas[0]) {
        l = h = 0;
    } else {
        u32 n = 0;
        while (n + 1 < count && alphas[n + 1] <= t) ++n;
        if (n + 1 >= count) {
            l = h = count - 1;
        } else {
            // The divisor is above zero even with repeated alphas, because the walk stops with
            // alphas[n] <= t < alphas[n + 1].
            const double f = (t - alphas[n]) / (static_cast<double>(alphas[n + 1]) - alphas[n]);
            // Within 1/256 of either neighbour that one is used alone, which saves a blend.
            if (f <= 1.0 / 256.0) {
                l = h = n;
            } else if (f >= 255.0 / 256.0) {
                l = h = n + 1;
            } else {
                l = n;
                h = n + 1;
                w = static_cast<float>(f);
            }
        }
    }
    if (hold) {
        h = l;
        w = 0.0f;
    }
    if (lo) *lo = l;
    if (hi) *hi = h;
    if (weight) *weight = w;
    return 1;
}

}  // namespace

double render_pass_budget(double spare, double prior_pass, double frame, double fraction) {
    // Written as negated comparisons so that NaN is refused too.
    if (!(frame > 0.0) || !(fraction > 0.0)) return 0.0;
    return std::min(frame, (std::max(prior_pass, 0.0) + std::max(spare, 0.0)) * std::min(fraction, 1.0));
}

// Values outside 5 to 100 become 80 and are not clamped to the nearer end.
int render_pass_budget_percent(long long value) { return value >= 5 && value <= 100 ? static_cast<int>(value) : 80; }

int render_pass_plan_phases(const RenderPassPlanInput* in, i32* alphas, u32* wanted) {
    if (wanted) *wanted = 0;
    if (!in || !alphas || in->max_passes == 0) return 0;
    if (!(in->frame_period > 0.0) || !std::isfinite(in->frame_period) || !(in->present_period > 0.0) ||
        !std::isfinite(in->present_period) || !std::isfinite(in->next_present) || !std::isfinite(in->frame_start))
        return 0;
    const double end = in->frame_start + in->frame_period;
    double present = in->next_present;
    // Moves on by whole periods to the first present strictly after the frame start: start 100,
    // present 90 and period 5 give three steps, to 105.
    if (!(present > in->frame_start))
        present += (std::floor((in->frame_start - present) / in->present_period) + 1.0) * in->present_period;
    if (!(present < end)) return 0;

    // Slots are stepped in floating point: one that lands within rounding of the frame end
    // falls on it and belongs to the next interval.
    const double last = end - k_on_end * in->frame_period;
    double found[k_max_collected];
    u32 n = 0;
    while (n < k_max_collected) {
        const double phase = (present - in->frame_start) / in->frame_period;
        present += in->present_period;
        if (phase >= 1.0 - k_on_end) break;
        // Slots in the first 1/64 of the interval are dropped and do not count as wanted.
        if (phase >= 1.0 / 64.0) found[n++] = phase;
        if (!(present < last)) break;
    }
    if (n == 0) return 0;
    if (wanted) *wanted = n;

    u32 use = std::min({in->max_passes, n, k_render_pass_max_phases});
    // A negative budget means no limit. Otherwise budget 10 at cost 4 allows 2 passes, and an
    // unknown cost of 0 allows one pass if there is any budget.
    if (in->budget >= 0.0) {
        if (in->pass_cost > 0.0) {
            const double fit = std::floor(in->budget / in->pass_cost);
            use = std::min<u32>(use, fit > 0.0 ? static_cast<u32>(std::min(fit, 64.0)) : 0u);
        } else {
            use = std::min<u32>(use, in->budget > 0.0 ? 1u : 0u);
        }
    }
    if (use == 0) return 0;
    if (use == n) {
        for (u32 i = 0; i < n; ++i) alphas[i] = q16(found[i]);
        return static_cast<int>(n);
    }
    int written = 0;
    i64 previous = -1;
    for (u32 k = 0; k < use; ++k) {
        // Takes the middle of equal shares, to spread the passes: 5 slots with 2 passes give
        // indices 1 and 3.
        const u32 index = std::min<u32>(static_cast<u32>((k + 0.5) * n / use), n - 1);
        if (static_cast<i64>(index) == previous) continue;
        previous = index;
        alphas[written++] = q16(found[index]);
    }
    return written;
}

void render_pass_cost_add(RenderPassCost* c, double ticks, int allocated) {
    if (!c || !std::isfinite(ticks) || ticks < 0.0) return;
    // Passes that allocated are left out of the cost, but after eight skips in a row the next one
    // counts, so sampling cannot stall.
    if (allocated && c->warm_skips < k_warm_skip_limit) {
        ++c->warm_skips;
        return;
    }
    c->warm_skips = 0;
    c->plans_since_sample = 0;
    if (c->sample_count < 3) {
        c->samples[c->sample_count++] = ticks;
        if (c->sample_count < 3) return;
        // The median keeps a single outlier among the first three samples from setting the
        // estimate.
        c->estimate = median3(c->samples[0], c->samples[1], c->samples[2]);
        if (c->reference > 0.0) {
            // A re-measured cost at least a quarter lower restores the default interval of 30
            // plans; otherwise the wait doubles from 60 up to 960.
            if (c->estimate <= 0.75 * c->reference)
                c->rewarm_interval = 0;
            else if (c->rewarm_interval == 0)
                c->rewarm_interval = 2 * k_default_rewarm;
            else
                c->rewarm_interval = std::min(2 * c->rewarm_interval, k_max_rewarm);
            c->reference = 0.0;
        }
        return;
    }
    c->estimate = c->estimate > 0.0 ? 0.25 * ticks + 0.75 * c->estimate : ticks;
}

// Returns 0 until three samples are in, also while re-measuring.
double render_pass_cost_estimate(const RenderPassCost* c) { return c && c->sample_count >= 3 ? c->estimate : 0.0; }

int render_pass_cost_note_plan(RenderPassCost* c) {
    if (!c || c->sample_count < 3) return 0;
    // Accepted samples reset this count, so it runs up only while plans yield no new cost, and the
    // old estimate then becomes the reference.
    ++c->plans_since_sample;
    const u32 interval = c->rewarm_interval ? c->rewarm_interval : k_default_rewarm;
    if (c->plans_since_sample < interval) return 0;
    c->sample_count = 0;
    c->samples[0] = c->samples[1] = c->samples[2] = 0.0;
    c->plans_since_sample = 0;
    c->reference = c->estimate;
    return 1;
}

double render_pass_ema(double old_value, double sample) {
    if (!std::isfinite(sample) || sample < 0.0) return old_value;
    return old_value > 0.0 ? 0.75 * old_value + 0.25 * sample : sample;
}

int render_pass_gen_select_mode(const u32* alphas, u32 count, double phase, int hold, u32* lo, u32* hi, float* weight) {
    return select_impl(alphas, count, phase, hold, true, lo, hi, weight);
}

int render_pass_gen_select(const u32* alphas, u32 count, double phase, u32* lo, u32* hi, float* weight) {
    return select_impl(alphas, count, phase, 0, true, lo, hi, weight);
}

int render_pass_select(const u32* alphas, u32 count, double phase, u32* lo, u32* hi, float* weight) {
    return select_impl(alphas, count, phase, 0, false, lo, hi, weight);
}

int render_pass_generation_oldest(u32 mask, const u64* ages, u32 count) {
    if (!ages) return -1;
    // The mask has 32 bits, and shifting by 32 or more would be undefined.
    const u32 n = std::min<u32>(count, 32);
    int best = -1;
    for (u32 i = 0; i < n; ++i)
        if ((mask >> i) & 1u && (best < 0 || ages[i] < ages[best])) best = static_cast<int>(i);
    return best;
}

int render_pass_generation_write(u32 current, u32 mask, const u64* ages, u32 count) {
    const u32 n = std::min<u32>(count, 32);
    if (n == 0 || !ages) return -1;
    // A slot outside the mask is preferred; failing that, the oldest slot other than current is
    // reused. With current as the only slot the result is -1.
    for (u32 i = 0; i < n; ++i)
        if (i != current && !((mask >> i) & 1u)) return static_cast<int>(i);
    int best = -1;
    for (u32 i = 0; i < n; ++i)
        if (i != current && (best < 0 || ages[i] < ages[best])) best = static_cast<int>(i);
    return best;
}

int render_pass_gen_flip_matches(int invert, int a0, int a1, int a2, int a3, int a4, int b0, int b1, int b2, int b3,
                                 int b4) {
    // The last three values must match whatever invert says; it reverses only the verdict on the
    // first two.
    if (a2 != b2 || a3 != b3 || a4 != b4) return 0;
    return ((a0 == b0 && a1 == b1) ? 1 : 0) ^ (invert ? 1 : 0);
}
