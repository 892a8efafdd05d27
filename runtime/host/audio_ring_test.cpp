/*
 * Checks the audio ring, which resamples 44.1 kHz input to 48 kHz output while holding its fill
 * near 180 ms. Apart from the configuration checks, the tests push frames into a Ring, pull
 * output, and then read both the samples and the ring's own fields, so renaming or redefining
 * those fields breaks them. Time is simulated by the number of frames pulled: 480 output frames
 * are 10 ms. Order matters, because playback starts only at a pull that finds the target fill, and
 * the controller reacts to the fill seen at a pull.
 */
#include "runtime/host/audio_ring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The host's configuration: 44.1 kHz in, 48 kHz out, 180 ms target.
rab_config host_config() {
    // The defaults come first because they set both rates to their own values and would overwrite
    // the ones below.
    rab_config c;
    rab_config_defaults(&c);
    c.in_rate = 44100.0;
    c.out_rate = 48000.0;
    return c;
}

// Owns one initialised ring for the length of a test and frees it at the end. Samples are
// interleaved stereo, so frame i has its left sample at i * 2 and its right at i * 2 + 1. The
// checks in the constructor and in pull are EXPECT_ because ASSERT_ needs a function that returns
// void.
struct Ring {
    rab_ring r;
    explicit Ring(const rab_config& c) { EXPECT_EQ(rab_init(&r, &c), 0); }
    ~Ring() { rab_free(&r); }
    void push_const(i16 value, int frames) {
        std::vector<i16> buf(static_cast<size_t>(frames) * 2, value);
        rab_push(&r, buf.data(), frames);
    }
    std::vector<i16> pull(int frames) {
        std::vector<i16> out(static_cast<size_t>(frames) * 2);
        EXPECT_EQ(rab_pull(&r, out.data(), frames), frames);
        return out;
    }
    // Tops the input up so the fill is `ms` at the next pull.
    void fill_to(double ms) {
        // Positions are running frame counts, so from read_pos 15 a fill of 180 ms means a write
        // position of 15 + 7938 = 7953. Rounding up keeps the fill from landing just under the
        // request, which at the target would leave the ring silent. A fill already above `ms` is
        // left as it is.
        const double want = r.read_pos + ms * r.cfg.in_rate / 1000.0;
        const int n = static_cast<int>(std::ceil(want - static_cast<double>(r.write_pos)));
        if (n > 0) push_const(8000, n);
    }
};

TEST(AudioRing, InitRefusesBadConfigurationsWithTheirCodes) {
    // Each edit changes at most one field of a valid configuration, so the code returned can be
    // blamed on that field alone. The untouched first row proves the starting point is accepted.
    struct Case {
        void (*edit)(rab_config*);
        int code;
    } cases[] = {
        {[](rab_config*) {}, 0},
        {[](rab_config* c) { c->channels = 1; }, 0},
        {[](rab_config* c) { c->channels = 3; }, 2},
        {[](rab_config* c) { c->channels = 0; }, 2},
        {[](rab_config* c) { c->taps = 31; }, 3},
        {[](rab_config* c) { c->taps = 2; }, 3},
        {[](rab_config* c) { c->phases = 8; }, 4},
        {[](rab_config* c) { c->out_rate = 0.0; }, 5},
        {[](rab_config* c) { c->in_rate = -44100.0; }, 5},
    };
    for (const Case& k : cases) {
        rab_config c = host_config();
        k.edit(&c);
        rab_ring r;
        const int code = rab_init(&r, &c);
        EXPECT_EQ(code, k.code);
        // Only a ring whose init succeeded is freed; after a refusal `r` is not relied on.
        if (code == 0) rab_free(&r);
    }
    rab_ring r;
    rab_config c = host_config();
    EXPECT_EQ(rab_init(nullptr, &c), 1);
    EXPECT_EQ(rab_init(&r, nullptr), 1);
    rab_free(nullptr);
}

TEST(AudioRing, DefaultsAndEveryFilterPhaseHasUnityGain) {
    rab_config d;
    rab_config_defaults(&d);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.in_rate, 48000.0);
    EXPECT_EQ(d.taps, 32);
    EXPECT_EQ(d.phases, 512);
    EXPECT_EQ(d.target_ms, 180.0);
    EXPECT_EQ(d.capacity_ms, 280.0);
    EXPECT_EQ(d.max_correction, 0.005);
    EXPECT_EQ(d.reserved1, 235.0);
    Ring g(host_config());
    // Steps of 37 sample 14 of the 512 phases, from 0 to 481. The table keeps each phase's 32
    // weights side by side, hence p * 32 + k. A sum other than 1 would make the level ripple as
    // the phase moves.
    for (int p = 0; p < 512; p += 37) {
        double sum = 0.0;
        for (int k = 0; k < 32; ++k) sum += g.r.table[p * 32 + k];
        EXPECT_NEAR(sum, 1.0, 1e-5) << p;
    }
    // Phase 0 is centred on tap half_taps - 1: that tap carries the largest weight.
    for (int k = 0; k < 32; ++k)
        if (k != 15) {
            EXPECT_LT(g.r.table[k], g.r.table[15]) << k;
        }
}

TEST(AudioRing, CapacityAndSilenceUntilTheTargetFill) {
    Ring g(host_config());
    // 280 ms at 44.1 kHz is 12,348 frames; the capacity has 34 beyond that.
    EXPECT_EQ(g.r.capacity, 12382u);
    EXPECT_EQ(g.r.read_pos, 15.0);
    // 7,938 frames beyond the read position is 180 ms: one short of that stays silent.
    g.push_const(16384, 15 + 7937);
    for (i16 s : g.pull(64)) ASSERT_EQ(s, 0);
    EXPECT_EQ(g.r.playing, 0);
    // A silent pull consumes nothing, which is why a single further frame is enough to reach the
    // target.
    EXPECT_EQ(g.r.read_pos, 15.0);
    g.push_const(16384, 1);
    const auto out = g.pull(200);
    EXPECT_EQ(g.r.playing, 1);
    // The fade-in takes 3 ms of output: 144 frames at 48 kHz, then the full level.
    EXPECT_GT(out[0], 0);
    for (int i = 1; i < 144; ++i) EXPECT_GT(out[i * 2], out[(i - 1) * 2]) << i;
    EXPECT_NEAR(out[143 * 2], 16384, 2);
    EXPECT_NEAR(out[199 * 2], 16384, 2);
    EXPECT_EQ(g.r.underruns.load(), 0u);
}

TEST(AudioRing, ErrorInsideTheDeadbandDecaysTheController) {
    Ring g(host_config());
    g.fill_to(180.5);
    g.pull(1);
    ASSERT_EQ(g.r.playing, 1);
    // With a fill of 180.5 ms the error counts as zero, so only the decay is left: 10 ms against
    // 85 ms takes 0.1 to about 0.0882. The correction wanted is then about 0.00176, but 10 ms of
    // slew allows only 0.003 to 0.002925.
    g.r.err_filtered = 0.1;
    g.r.correction = 0.003;
    g.fill_to(180.5);
    g.pull(480);  // 10 ms
    EXPECT_NEAR(g.r.fill_ms.load(), 180.5, 0.05);
    EXPECT_NEAR(g.r.err_filtered, 0.1 * (1.0 - 10.0 / 85.0), 1e-12);
    // The wanted correction (0.02 × err) is below the current one: it falls by the slew limit.
    EXPECT_NEAR(g.r.correction, 0.003 - 0.0075 * 0.01, 1e-12);
    EXPECT_EQ(g.r.correction_out.load(), g.r.correction);
}

TEST(AudioRing, HeldExcessSettlesAtTheGainAndSlewsAtMostThreeQuartersPercentPerSecond) {
    // 20% above target settles at kp × 0.2 = +0.4%; 25% and more saturates at +0.5%.
    const struct { double excess, settle; } cases[] = {{0.20, 0.004}, {0.25, 0.005}, {0.40, 0.005}};
    for (const auto& k : cases) {
        Ring g(host_config());
        g.fill_to(180.0 * (1.0 + k.excess));
        g.pull(1);
        double prev = g.r.correction;
        // At 0.75% per second the correction needs at least 67 pulls to reach 0.5%, so three
        // seconds leave ample time to settle. The fill is topped up before each pull, otherwise
        // the correction would drain the excess under test.
        for (int i = 0; i < 300; ++i) {  // 300 × 10 ms
            g.fill_to(180.0 * (1.0 + k.excess));
            g.pull(480);
            ASSERT_LE(std::fabs(g.r.correction - prev), 0.0075 * 0.01 + 1e-15) << i;
            prev = g.r.correction;
        }
        EXPECT_NEAR(g.r.correction, k.settle, 2e-5) << k.excess;
        EXPECT_NEAR(g.r.step, 44100.0 / 48000.0 * (1.0 + g.r.correction), 1e-15);
    }
}

TEST(AudioRing, OverflowDropsTheOldestOnePerFrame) {
    Ring g(host_config());
    // With read_pos at 15, capacity + 14 frames give a fill of capacity - 1, the most it holds
    // without dropping. Ten more frames then move read_pos from 15 to 25, and the pushed count
    // still includes the frames that displaced others.
    const int before = static_cast<int>(g.r.capacity) + 14;  // fill reaches capacity - 1
    g.push_const(100, before);
    EXPECT_EQ(g.r.overflow_frames.load(), 0u);
    g.push_const(100, 10);
    EXPECT_EQ(g.r.overflow_frames.load(), 10u);
    EXPECT_EQ(g.r.read_pos, 25.0);
    EXPECT_EQ(g.r.frames_pushed.load(), static_cast<u64>(before + 10));
    rab_push(&g.r, nullptr, 5);
    g.push_const(100, 0);
    EXPECT_EQ(g.r.frames_pushed.load(), static_cast<u64>(before + 10));
}

TEST(AudioRing, StarvationCountsOneUnderrunAndFadesFromTheHeldSample) {
    Ring g(host_config());
    g.fill_to(181);
    const auto start = g.pull(2000);
    ASSERT_EQ(g.r.playing, 1);
    (void)start;
    // Starve: about 140 ms are left, pulled in 10 ms blocks until well past empty.
    std::vector<i16> all;
    for (int i = 0; i < 40; ++i) {
        const auto b = g.pull(480);
        all.insert(all.end(), b.begin(), b.end());
    }
    EXPECT_EQ(g.r.underruns.load(), 1u);
    EXPECT_EQ(g.r.playing, 0);
    // Find where the level starts to fall: from there it reaches silence in 144 frames.
    size_t f = 0;
    while (f + 1 < all.size() / 2 && all[(f + 1) * 2] >= all[f * 2] - 1) ++f;
    // The scan above tolerates a drop of one as rounding, while the fade falls by about 8000 /
    // 144, or 55, a frame. So f is the last frame at full level, and the bound on f keeps the scan
    // inside the output.
    ASSERT_GT(f, 0u);
    EXPECT_NEAR(all[f * 2], 8000, 2);
    for (size_t i = f + 1; i < f + 144; ++i) EXPECT_LT(all[i * 2], all[(i - 1) * 2]) << i - f;
    EXPECT_EQ(all[(f + 144) * 2], 0);
    EXPECT_EQ(all.back(), 0);

    // It plays again only once the fill is back at the target, without a second underrun.
    g.fill_to(179);
    for (i16 s : g.pull(100)) ASSERT_EQ(s, 0);
    g.fill_to(181);
    const auto again = g.pull(400);
    EXPECT_EQ(g.r.playing, 1);
    EXPECT_NEAR(again[399 * 2], 8000, 2);
    EXPECT_EQ(g.r.underruns.load(), 1u);
}

TEST(AudioRing, ResumeCrossfadesFromTheHeldSampleOrReprimes) {
    Ring g(host_config());
    g.fill_to(200);
    g.pull(100);
    ASSERT_EQ(g.r.playing, 1);
    g.r.correction = 0.004;
    g.r.integral = 0.001;
    // The last frame written, left channel, is what the crossfade must start from. Positions keep
    // counting up, so they are reduced modulo the capacity to index the ring.
    const float held = g.r.ring[((g.r.write_pos - 1) % g.r.capacity) * 2];
    EXPECT_EQ(rab_resume_after_sink(&g.r), 44100.0 / 48000.0);
    EXPECT_EQ(g.r.correction, 0.0);
    EXPECT_EQ(g.r.integral, 0.0);
    // The crossfade is applied to input as it is pushed, so its 3 ms are counted at 44.1 kHz: 132
    // frames, not the 144 of an output fade.
    EXPECT_EQ(g.r.fade_len, 132);
    const u64 first = g.r.write_pos;
    g.push_const(-16000, 200);
    auto stored = [&](u64 f) { return g.r.ring[(f % g.r.capacity) * 2]; };
    EXPECT_EQ(stored(first), held);
    for (u64 i = 1; i < 132; ++i) EXPECT_LT(stored(first + i), stored(first + i - 1)) << i;
    EXPECT_EQ(stored(first + 132), -16000.0f / 32768.0f);
    EXPECT_EQ(g.r.playing, 1);

    // Not playing (priming): resume cancels any crossfade and keeps priming.
    Ring p(host_config());
    // 1000 frames are about 23 ms, far below the target, so the pull leaves this ring priming.
    p.push_const(5000, 1000);
    p.pull(10);
    rab_resume_after_sink(&p.r);
    EXPECT_EQ(p.r.playing, 0);
    EXPECT_EQ(p.r.fade_left, 0);
}

// Frequency from interpolated rising zero crossings, and the residual after a least-squares
// sine fit at that frequency relative to the signal.
struct ToneFit {
    double hz;
    double residual_db;
};
// Needs at least two rising crossings, since the frequency is whole cycles divided by the time
// between the first and the last. The fit solves the 2 x 2 normal equations for a sine and a
// cosine weight, so the phase of the tone does not matter.
ToneFit fit_tone(const std::vector<double>& x, double rate) {
    double first = -1, last = -1;
    // Starts at -1 because n crossings enclose n - 1 cycles.
    int cycles = -1;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            // The crossing lies on a straight line between the two samples: -1 followed by 3 puts
            // it a quarter of a sample after i - 1.
            const double t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) first = t;
            last = t;
            ++cycles;
        }
    }
    ToneFit fit{cycles * rate / (last - first), 0.0};
    const double w = 2 * std::numbers::pi * fit.hz / rate;
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0, mean = 0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const double s = std::sin(w * i), c = std::cos(w * i), v = x[i] - mean;
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += v * s;
        xc += v * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double sig = 0, res = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double m = a * std::sin(w * i) + b * std::cos(w * i);
        sig += m * m;
        res += (x[i] - mean - m) * (x[i] - mean - m);
    }
    fit.residual_db = 10 * std::log10(res / sig);
    return fit;
}

TEST(AudioRing, SineThroughFortyFourOneToFortyEightKeepsPitchAndPurity) {
    Ring g(host_config());
    const double in = 44100.0;
    u64 n_in = 0;
    auto produce = [&](int frames) {
        std::vector<i16> b(static_cast<size_t>(frames) * 2);
        // n_in runs on across calls, so the sine has no phase jump between blocks.
        for (int i = 0; i < frames; ++i, ++n_in) {
            const i16 v = static_cast<i16>(std::lround(16000.0 * std::sin(2 * std::numbers::pi * 1000.0 * n_in / in)));
            b[i * 2] = v;
            b[i * 2 + 1] = static_cast<i16>(-v);
        }
        rab_push(&g.r, b.data(), frames);
    };
    produce(15 + 7946);  // 180.2 ms: inside the deadband, so the ratio stays exact
    std::vector<double> left;
    double owed = 0;
    for (int blk = 0; blk < 120; ++blk) {
        const auto out = g.pull(1024);
        // A block uses 940.8 input frames. Pushing 940 and carrying 0.8 over keeps the fill from
        // drifting, which would wake the controller and bend the pitch.
        owed += 1024 * in / 48000.0;
        const int n = static_cast<int>(owed);
        owed -= n;
        produce(n);
        // The first 20 blocks hold the fade-in and would spoil the fit.
        if (blk >= 20)
            for (int i = 0; i < 1024; ++i) left.push_back(out[i * 2]);
        for (int i = 0; i < 1024; ++i) ASSERT_EQ(out[i * 2 + 1], -out[i * 2]) << i;
    }
    EXPECT_EQ(g.r.underruns.load(), 0u);
    const ToneFit fit = fit_tone(left, 48000.0);
    EXPECT_NEAR(fit.hz, 1000.0, 1.0);
    EXPECT_LT(fit.residual_db, -60.0);
}

TEST(AudioRing, FastProducerSettlesWhereTheCorrectionEqualsTheDrift) {
    // The producer runs 0.1% fast for ten simulated minutes.
    Ring g(host_config());
    // 941.7408 input frames a pull against the nominal 940.8; the fill stops growing once the
    // correction makes the ring consume the same amount.
    const double per_pull = 1024 * 44100.0 / 48000.0 * 1.001;
    g.fill_to(180.0);
    std::vector<i16> in(4096, 1200), out(2048);
    double owed = 0;
    double fill_min = 1e9, fill_max = 0;
    const int pulls = 600 * 48000 / 1024;
    for (int i = 0; i < pulls; ++i) {
        rab_pull(&g.r, out.data(), 1024);
        owed += per_pull;
        const int n = static_cast<int>(owed);
        owed -= n;
        rab_push(&g.r, in.data(), n);
        // Only the second half is measured, after the climb from 180 ms is over.
        if (i > pulls / 2) {
            fill_min = std::min(fill_min, g.r.fill_ms.load());
            fill_max = std::max(fill_max, g.r.fill_ms.load());
        }
    }
    EXPECT_EQ(g.r.underruns.load(), 0u);
    EXPECT_EQ(g.r.overflow_frames.load(), 0u);
    EXPECT_NEAR(g.r.correction, 0.001, 2e-5);
    // kp 0.02: a correction of 0.1% needs a relative error of 5%, 189 ms.
    EXPECT_GT(fill_min, 188.0);
    EXPECT_LT(fill_max, 190.5);
}

}  // namespace
