// Floating-point shadow mix of the SPU voices (Catmull-Rom interpolation, no reverb, noise or
// CD input) and the verifier that decides when the shadow may replace the canonical mix.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/common/env.h"
#include "runtime/common/log.h"
#include "runtime/devices/spu_internal.h"

namespace spu_internal {

// Mixes the tapped voices a second time in floating point and lets that mix replace the canonical
// block only while a verifier holds it proven. Each call to spu_shadow_process reads the tap
// frames, builds the shadow, has every frame judged against the canonical samples and then
// overwrites the block or leaves it. The verdicts rest on smoothed levels gathered over long
// windows, so proof carries over from block to block. spu_shadow_reset should come first, because
// it gives the verifier its starting gain of 1 and its required pass count.
ShadowTapFrame s_shadow_tap[kChunkFrames];
i32 s_shadow_tap_frame;
i32 s_shadow_tap_on;

ShadowTapFrame* spu_shadow_tap_buffer() { return s_shadow_tap; }
i32 spu_shadow_tap_count() { return s_shadow_tap_frame; }

// Only the first character counts: 1, O, T or Y in either case is on, anything else (an empty
// value too) off. "off" therefore switches the shadow on, as "on" does.
bool shadow_parse_env(const char* value) {
    if (!value || !*value) return false;
    const char c = value[0];
    return c == '1' || c == 'o' || c == 'O' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

}  // namespace spu_internal

using namespace spu_internal;

namespace {

constexpr u32 kHist = 1024;
// One history entry is taken every 64 frames, so a full window of 1024 entries spans 65,536
// frames.
constexpr u32 kDecim = 64;
// The first 56 entries are headroom for the lag search, whose largest shift is 2 * kMaxLag = 56;
// shadow indices therefore never go below 0.
constexpr u32 kCorrFirst = 56;
constexpr u32 kCorrLen = kHist - kCorrFirst;  // 968
constexpr u32 kMaxLag = 28;

// -1 means undecided: the next query settles it from the environment or s_cfg and caches the
// answer.
i32 s_enabled = -1;
i32 s_cfg;
SpuShadowInfo s_info;
u64 s_cd_consumed;
i32 s_cd_bypass;
ShadowVerifier s_verifier;
float shadow_l[kChunkFrames];
float shadow_r[kChunkFrames];

void set_reason(char* dst, const char* text) {
    size_t i = 0;
    for (; i + 1 < sizeof s_info.reason && text[i]; ++i) dst[i] = text[i];
    dst[i] = '\0';
}

// Pearson correlation of canonical entries [56, 1024) with shadow entries shifted by -lag.
bool channel_corr(const ShadowVerifier* v, bool right, u32 lag, double& out) {
    double mc = 0, ms = 0;
    for (u32 j = 0; j < kCorrLen; ++j) {
        const ShadowPair& c = v->canon_hist[kCorrFirst + j];
        const ShadowPair& s = v->shadow_hist[kCorrFirst + j - lag];
        mc += right ? c.r : c.l;
        ms += right ? s.r : s.l;
    }
    mc /= kCorrLen;
    ms /= kCorrLen;
    double sxx = 0, syy = 0, sxy = 0;
    for (u32 j = 0; j < kCorrLen; ++j) {
        const ShadowPair& c = v->canon_hist[kCorrFirst + j];
        const ShadowPair& s = v->shadow_hist[kCorrFirst + j - lag];
        const double dx = (right ? c.r : c.l) - mc;
        const double dy = (right ? s.r : s.l) - ms;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    // A side that hardly varies has no usable correlation; out is then left untouched and the
    // caller skips the channel.
    if (!(sxx > 1e-12 && syy > 1e-12)) return false;
    out = sxy / std::sqrt(sxx * syy);
    return true;
}

void withdraw(ShadowVerifier* v, double corr, double ratio) {
    std::snprintf(v->message, sizeof v->message,
                  "shadow/canon correlation %.2f, level ratio %.2f (driver variant or "
                  "unsupported feature)",
                  corr, ratio);
    // Every withdrawal doubles the passes needed to be proven again: 1, 2, 4, 8, then 16 at most.
    // Gain and calibration are kept.
    v->required_passes = v->required_passes * 2 > 16 ? 16 : v->required_passes * 2;
    v->proven = 0;
    v->passes = 0;
    v->strikes = 0;
    ++v->reverts;
}

}  // namespace

bool spu_shadow_enabled() {
    if (s_enabled < 0) {
        const char* e = psx_env_str("PSX_AUDIO_SHADOW");
        s_enabled = (e ? shadow_parse_env(e) : s_cfg != 0) ? 1 : 0;
    }
    return s_enabled == 1;
}

void spu_shadow_set_enabled(int on) {
    s_cfg = on != 0;
    // Dropping the cached answer makes the next query read the environment again, which still wins
    // over this setting.
    s_enabled = -1;
}

bool spu_shadow_reset() {
    s_cd_consumed = 0;
    s_cd_bypass = 0;
    shadow_verifier_init(&s_verifier);
    s_info = SpuShadowInfo{};
    const bool on = spu_shadow_enabled();
    s_info.enabled = on ? 1 : 0;
    s_info.gain = 1.0f;
    return on;
}

void spu_shadow_get_info(SpuShadowInfo* out) {
    if (out) *out = s_info;
}

void shadow_verifier_init(ShadowVerifier* v) {
    if (!v) return;
    std::memset(v, 0, sizeof *v);
    v->gain = 1.0f;
    v->required_passes = 1;
}

// Returns 0 while there is no verdict, 1 for a window that passes and 2 for one that fails. Most
// calls only update the envelopes; the statistics run once the history is full.
int shadow_verifier_judge(ShadowVerifier* v, float canon_l, float canon_r, float sh_l,
                          float sh_r) {
    const float x[4] = {canon_l, canon_r, sh_l, sh_r};
    // A one-pole follower of the absolute level: each frame closes 0.75% of the gap, so a constant
    // 0.5 gives 0.00375 after the first frame from zero.
    for (int k = 0; k < 4; ++k) v->env[k] += (std::fabs(x[k]) - v->env[k]) * 0.0075f;
    if (++v->decim < kDecim) return 0;
    v->decim = 0;
    v->canon_hist[v->hist_count] = {v->env[0], v->env[1]};
    v->shadow_hist[v->hist_count] = {v->env[2], v->env[3]};
    if (++v->hist_count < kHist) return 0;
    // Windows do not overlap. The entries stay in place for the sums below and are overwritten
    // from index 0 afterwards.
    v->hist_count = 0;

    double m[4] = {0, 0, 0, 0};
    for (u32 j = 0; j < kHist; ++j) {
        m[0] += v->canon_hist[j].l;
        m[1] += v->canon_hist[j].r;
        m[2] += v->shadow_hist[j].l;
        m[3] += v->shadow_hist[j].r;
    }
    for (double& mm : m) mm /= kHist;
    const double canon_level = (m[0] + m[1]) / 2;
    // Leaving here also keeps the division below away from zero; passes and strikes stay as they
    // were.
    if (canon_level < 0.002) return 0;  // too quiet to judge
    const double ratio = ((m[2] + m[3]) / 2) / canon_level;

    double var = 0;
    for (u32 j = 0; j < kHist; ++j) {
        const double dl = v->canon_hist[j].l - m[0];
        const double dr = v->canon_hist[j].r - m[1];
        var += dl * dl + dr * dr;
    }
    var /= kHist;
    // A steady level gives nothing to correlate, so corr stays 1 and the level ratio alone
    // decides.
    const bool flat = var <= 1e-10;
    bool have_corr = true;
    double corr = 1.0;
    if (!flat) {
        have_corr = false;
        corr = 0;
        // Tries lags of 0 to 56 entries in steps of 2 and keeps the best average over the channels
        // that could be measured.
        for (u32 k = 0; k <= kMaxLag; ++k) {
            double sum = 0;
            int channels = 0;
            for (int ch = 0; ch < 2; ++ch) {
                double c = 0;
                if (channel_corr(v, ch == 1, 2 * k, c)) {
                    sum += c;
                    ++channels;
                }
            }
            if (!channels) continue;
            const double lag_corr = sum / channels;
            // The first measured lag is taken even when negative, since the initial 0 is no
            // measurement.
            if (!have_corr || lag_corr > corr) corr = lag_corr;
            have_corr = true;
        }
    }
    v->last_corr = static_cast<float>(corr);
    v->last_ratio = static_cast<float>(ratio);

    int result;
    bool band = true;
    // Until calibrated, a well-correlated shadow with the wrong level gets a chance to have its
    // gain corrected instead of failing at once.
    if (!v->calibrated && (flat || (have_corr && corr >= 0.7))) {
        band = false;
        if (ratio >= 0.85 && ratio <= 1.15) {
            result = 1;
        } else if (ratio > 5.0 || ratio < 0.2) {
            result = 2;
        } else if (v->cal_count <= 5) {
            // Holds the latest three ratios; up to six windows may contribute before the ordinary
            // band below takes over.
            v->cal_ratios[v->cal_count % 3] = static_cast<float>(ratio);
            ++v->cal_count;
            if (v->cal_count >= 3) {
                const double mean =
                    (static_cast<double>(v->cal_ratios[0]) + v->cal_ratios[1] + v->cal_ratios[2]) /
                    3;
                bool close = true;
                for (float r : v->cal_ratios)
                    if (!(std::fabs(r / mean - 1.0) < 0.1)) close = false;
                if (close) {
                    // Ratios of 1.9, 2.0 and 2.1 average 2.0 and each lies within 10% of that, so
                    // a gain of 1 becomes 0.5. The result is held between 0.25 and 4.
                    double g = v->gain / mean;
                    v->gain = static_cast<float>(g < 0.25 ? 0.25 : (g > 4.0 ? 4.0 : g));
                    v->calibrated = 1;
                    v->strikes = 0;
                }
            }
            // A calibration window counts neither as a pass nor as a failure.
            return 0;
        } else {
            band = true;
        }
    }
    if (band) {
        if (ratio < 0.55 || ratio > 1.6)
            result = 2;
        else
            result = (flat || (have_corr && corr >= 0.5)) ? 1 : 2;
    }

    if (result == 1) {
        if (v->proven) {
            // Once proven, a good window takes back one strike, and the third outstanding strike
            // withdraws the shadow.
            if (v->strikes) --v->strikes;
        } else if (++v->passes >= v->required_passes) {
            v->proven = 1;
            v->strikes = 0;
        }
    } else if (v->proven) {
        if (++v->strikes > 2) withdraw(v, have_corr ? corr : 0.0, ratio);
    } else {
        // Passes have to be consecutive: one failure before proof starts the count again.
        v->passes = 0;
    }
    return result;
}

void spu_shadow_process(i16* block, i32 frames) {
    if (!spu_shadow_enabled() || !block || frames <= 0) return;

    // CD or XA audio is only in the canonical mix.
    const u64 consumed = cd_push_frames - cd_frame_count;
    // Frames still held, or a consumed count that moved since the last call, mean CD audio may be
    // in this block.
    if (cd_frame_count > 0 || consumed != s_cd_consumed) {
        s_cd_consumed = consumed;
        if (ctrl() & 1) {
            // The verifier is reset and the message logged only on the first block of a bypass, so
            // the shadow has to prove itself again afterwards.
            if (!s_cd_bypass) {
                shadow_verifier_init(&s_verifier);
                s_info.proven = 0;
                s_info.correlation = 0;
                s_info.level_ratio = 0;
                s_info.gain = 1.0f;
                set_reason(s_info.reason, "CD/XA input uses the complete canonical mix");
                psx_log_error("[spu_shadow] CD/XA input: canonical mix immediately");
            }
            s_cd_bypass = 1;
            return;
        }
    }
    s_cd_bypass = 0;

    const i32 tap_frames = s_shadow_tap_on ? s_shadow_tap_frame : 0;
    // Only frames that have a tap are judged or replaced; any remainder of the block stays
    // canonical.
    const i32 m = tap_frames < frames ? tap_frames : frames;
    if (m <= 0) return;

    ShadowVerifier* ver = &s_verifier;
    const bool was_proven = ver->proven != 0;
    // Read once per block, so a gain calibrated during judging takes effect from the next block.
    const float gain = ver->gain;
    for (i32 i = 0; i < m; ++i) {
        const ShadowTapFrame& f = s_shadow_tap[i];
        if (!f.enabled) {
            shadow_l[i] = shadow_r[i] = 0.0f;
            continue;
        }
        float l = 0.0f, r = 0.0f;
        for (const ShadowTapVoice& tv : f.v) {
            if (!tv.valid) continue;
            const float p0 = tv.s[0], p1 = tv.s[1], p2 = tv.s[2], p3 = tv.s[3];
            const float t = tv.frac;
            // Cubic coefficients that give p1 at t = 0 and p2 at t = 1. Points 0, 100, 200, 300 at
            // t = 0.5 give 150.
            const float a1 = 0.5f * p2 - 0.5f * p0;
            const float a2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
            const float a3 = 1.5f * p1 - 0.5f * p0 - 1.5f * p2 + 0.5f * p3;
            const float y = (((a3 * t + a2) * t + a1) * t + p1) * (tv.level / 32768.0f);
            l += y * tv.half_l / 16384.0f;
            r += y * tv.half_r / 16384.0f;
        }
        // Scaled to about one at full scale, as the canonical samples are when judged.
        shadow_l[i] = gain * (f.main_half_l / 16384.0f) * l / 32768.0f;
        shadow_r[i] = gain * (f.main_half_r / 16384.0f) * r / 32768.0f;
    }
    // Judging must come before the replacement below, or the shadow would be compared with itself.
    for (i32 i = 0; i < m; ++i)
        shadow_verifier_judge(ver, block[i * 2] / 32768.0f, block[i * 2 + 1] / 32768.0f,
                              shadow_l[i], shadow_r[i]);

    s_info.enabled = 1;
    s_info.reverts = ver->reverts;
    s_info.proven = ver->proven;
    s_info.correlation = ver->last_corr;
    s_info.level_ratio = ver->last_ratio;
    s_info.gain = ver->gain;

    if (was_proven && !ver->proven && ver->message[0]) {
        set_reason(s_info.reason, ver->message);
        psx_log_error("[spu_shadow] DEGRADED: reverting to canon SPU mix \xE2\x80\x94 %s",
                      ver->message);
        // Cleared so that the same withdrawal is not reported twice.
        ver->message[0] = '\0';
    }

    // Uses the state after judging: a block in which proof is reached is already replaced, and one
    // that ends withdrawn stays canonical.
    if (ver->proven) {
        for (i32 i = 0; i < m; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                float x = (ch ? shadow_r[i] : shadow_l[i]) * 32768.0f;
                i32 q;
                // Limited before the conversion, which drops the fraction, so loud peaks clip
                // instead of leaving the 16-bit range.
                if (x > 32767.0f)
                    q = 32767;
                else
                    q = static_cast<i32>(x < -32768.0f ? -32768.0f : x);
                block[i * 2 + ch] = static_cast<i16>(q);
            }
        }
    }
}
