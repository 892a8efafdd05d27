// Voice engine: Gaussian table, ADPCM decoding, loop and end flags, envelopes, pitch, noise,
// a whole voice keyed through the registers, and the voice-by-voice pass against the
// frame-by-frame stage.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "runtime/bus/irq.h"
#include "runtime/devices/test/spu_test_util.h"

using namespace spu_test;
using namespace spu_internal;

namespace {

class SpuVoices : public SpuTest {};

TEST(SpuGaussTable, TellingRowsMonotonyAndSumRule) {
    const i16* g = spu_gauss_table;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g[i], -1) << i;
    for (int i = 16; i < 23; ++i) EXPECT_EQ(g[i], 0) << i;
    EXPECT_EQ(g[23], 1);
    EXPECT_EQ(g[255], 4807);
    EXPECT_EQ(g[256], 4871);
    const i16 tail[8] = {22935, 22942, 22948, 22953, 22957, 22960, 22962, 22963};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g[504 + i], tail[i]) << i;
    for (int i = 17; i < 512; ++i) EXPECT_GE(g[i], g[i - 1]) << i;
    for (int i = 0; i < 256; ++i) {
        const int sum = g[i] + g[255 - i] + g[256 + i] + g[511 - i];
        EXPECT_GE(sum, 32639) << i;
        EXPECT_LE(sum, 32641) << i;
    }
}

// Decodes one block in voice 0 from sound RAM at 0x1000 and returns its samples.
std::vector<i16> decode_one(const std::vector<u8>& blk, i16 s1 = 0, i16 s2 = 0) {
    std::memcpy(&spu_ram[0x1000], blk.data(), 16);
    SpuVoice& vr = voices[0];
    vr = SpuVoice{};
    vr.cur_addr = 0x1000;
    vr.sample_idx = 28;
    vr.s1 = s1;
    vr.s2 = s2;
    block_decode(0);
    return std::vector<i16>(vr.samples, vr.samples + 28);
}

TEST_F(SpuVoices, AdpcmShiftIsClampedAt12AndFilter5IsFlat) {
    // Shift 13 decodes as shift 12: nibble 7 -> (7 << 12) >> 12 = 7.
    const auto s12 = decode_one(flat_block(0x0C, 0, 7));
    const auto s13 = decode_one(flat_block(0x0D, 0, 7));
    EXPECT_EQ(s12, s13);
    EXPECT_EQ(s12[0], 7);
    // Shift 0: the nibble lands in the top bits; -8 gives -32768.
    EXPECT_EQ(decode_one(flat_block(0x00, 0, 8))[5], -32768);

    // Filter 5 has coefficients 0 and 0: history does not leak in.
    const auto f5 = decode_one(flat_block(0x5C, 0, 1), 20000, -20000);
    for (i16 s : f5) EXPECT_EQ(s, 1);
    // Filter 1 (60/64 of s1) does use it.
    const auto f1 = decode_one(flat_block(0x1C, 0, 0), 6400, 0);
    EXPECT_EQ(f1[0], (6400 * 60 + 32) >> 6);
    EXPECT_EQ(voices[0].s1, f1[27]);
    EXPECT_EQ(voices[0].s2, f1[26]);
}

// Every filter and shift on random nibbles and histories against the rule sample by sample,
// many of them leaving the 16-bit range (the clamp then feeds the next sample).
TEST_F(SpuVoices, AdpcmDecodeFollowsTheRuleForEveryFilterAndShift) {
    static const i32 f1[16] = {0, 60, 115, 98, 122}, f2[16] = {0, 0, -52, -55, -60};
    std::mt19937 rng(86);
    u32 clamped = 0, blocks = 0;
    for (u32 header = 0; header < 0x100; ++header) {
        for (u32 rep = 0; rep < 24; ++rep) {
            std::vector<u8> blk(16);
            for (u8& b : blk) b = static_cast<u8>(rng());
            if (rep % 3 == 0)  // runs of large nibbles of one sign push the filters over
                for (u32 k = 2; k < 16; ++k) blk[k] = (rep & 8) ? 0x77 : 0x88 ^ (rng() & 0x11);
            blk[0] = static_cast<u8>(header);
            blk[1] = 0;
            const i16 h1 = static_cast<i16>(rng()), h2 = static_cast<i16>(rng());
            const auto got = decode_one(blk, h1, h2);
            const u32 shift = (header & 0xF) > 12 ? 12 : (header & 0xF);
            i32 a = h1, b = h2;
            bool over = false;
            for (u32 i = 0; i < 28; ++i) {
                const i32 nib = static_cast<i16>(static_cast<u16>(((blk[2 + i / 2] >> ((i & 1) * 4)) & 0xF) << 12));
                const i32 x = (nib >> shift) + ((a * f1[header >> 4] + b * f2[header >> 4] + 32) >> 6);
                over = over || x != clamp16(x);
                ASSERT_EQ(got[i], clamp16(x)) << "header " << header << " rep " << rep << " sample " << i;
                b = a;
                a = clamp16(x);
            }
            EXPECT_EQ(voices[0].s1, a);
            EXPECT_EQ(voices[0].s2, b);
            clamped += over;
            ++blocks;
        }
    }
    EXPECT_GT(clamped, blocks / 20);
}

TEST_F(SpuVoices, BlockWithEndFlagStopsTheVoiceWhenTheNextBlockIsNeeded) {
    upload(0x1000, flat_block(0x00, 0x01, 3));
    w(vreg(0, V_START), 0x1000 >> 3);
    w(vreg(0, V_PITCH), 0x1000);
    w(vreg(0, V_ADSR_LO), 0x000F);  // attack rate 0, sustain level max
    w(vreg(0, V_VOL_L), 0x3FFF);
    w(0x1F801D80, 0x3FFF);
    w(0x1F801DAA, 0x8000);
    w(0x1F801D88, 1);
    run_frames(28);
    EXPECT_EQ(voices[0].active, 1);
    EXPECT_EQ(spu_read(0x1F801D9C) & 1, 1);  // ENDX set as the flagged block decodes
    EXPECT_TRUE(events_of_kind(SPU_EV_END_STOP).empty());
    run_frames(1);
    const auto stops = events_of_kind(SPU_EV_END_STOP);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].v, 0);
    EXPECT_EQ(voices[0].active, 0);
    EXPECT_EQ(voices[0].env, 0);
    EXPECT_EQ(spu_read(vreg(0, V_ENV)), 0);
}

TEST_F(SpuVoices, LoopFlagsRepeatAndWriteTheLoopAddressBack) {
    upload(0x2000, flat_block(0x00, 0x04, 1));  // loop start
    upload(0x2010, flat_block(0x00, 0x03, 2));  // end + repeat
    w(vreg(1, V_START), 0x2000 >> 3);
    w(vreg(1, V_PITCH), 0x1000);
    w(vreg(1, V_ADSR_LO), 0x000F);
    w(0x1F801DAA, 0x8000);
    w(0x1F801D88, 1u << 1);
    run_frames(1);
    EXPECT_EQ(spu_read(vreg(1, V_REPEAT)), 0x2000 >> 3);
    EXPECT_EQ(voices[1].repeat_addr, 0x2000u);
    run_frames(56);  // needs the third block: back to the loop start
    const auto loops = events_of_kind(SPU_EV_END_LOOP);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].addr, 0x2000u);
    EXPECT_EQ(voices[1].active, 1);
    EXPECT_EQ(voices[1].cur_addr, 0x2010u);
    EXPECT_EQ(spu_read(0x1F801D9C), 1u << 1);
    // Key-on clears the voice's end flag.
    w(0x1F801D88, 1u << 1);
    EXPECT_EQ(spu_read(0x1F801D9C), 0);
}

TEST_F(SpuVoices, InactiveVoiceKeepsDecodingAndCanRaiseTheIrq) {
    upload(0x3000, flat_block(0x00, 0x00, 0));
    upload(0x3010, flat_block(0x00, 0x01, 0));
    voices[2].cur_addr = 0x3000;
    voices[2].sample_idx = 28;
    w(vreg(2, V_PITCH), 0x1000);
    w(0x1F801DA4, 0x3010 >> 3);  // the block after the end block
    w(0x1F801DAA, 0x8040);
    run_frames(57);
    const auto irqs = events_of_kind(SPU_EV_IRQ);
    ASSERT_EQ(irqs.size(), 1u);
    EXPECT_EQ(irqs[0].addr, 0x3010u);
    EXPECT_TRUE(events_of_kind(SPU_EV_END_STOP).empty());
    EXPECT_EQ(voices[2].active, 0);
}

struct EnvRun {
    i32 level;
    i32 counter;
    void step(u32 rate, bool dec, bool exp, u32 never = 127) {
        envelope_step(rate, dec, exp, level, counter, never);
    }
};

TEST(SpuEnvelope, AttackRateZeroReachesTheTopInThreeFrames) {
    SpuVoice vr{};
    vr.active = 1;
    u16 regs[8] = {};
    regs[V_ADSR_LO] = 0x00F0;  // attack 0 linear, slowest decay, sustain level 0
    const i32 want[3] = {0x3800, 0x7000, 0x7FFF};
    for (int f = 0; f < 3; ++f) {
        adsr_step(vr, regs);
        EXPECT_EQ(vr.env, want[f]) << f;
        EXPECT_EQ(vr.env_phase, ENV_ATTACK);
    }
    adsr_step(vr, regs);  // decay starts in the frame after the level is at the top
    EXPECT_EQ(vr.env_phase, ENV_DECAY);
}

TEST(SpuEnvelope, NeverMovingRatesAndTheSlowestRelease) {
    EnvRun a{0x1234, 0};
    for (int i = 0; i < 100000; ++i) a.step(127, false, false);
    EXPECT_EQ(a.level, 0x1234);
    EXPECT_EQ(a.counter, 0);

    // Release rate field 31 -> rate 124 (shift 31): never moves.
    SpuVoice vr{};
    vr.active = 1;
    vr.env = 0x4000;
    vr.env_phase = ENV_RELEASE;
    u16 regs[8] = {};
    regs[V_ADSR_HI] = 0x001F;
    for (int i = 0; i < 40000; ++i) adsr_step(vr, regs);
    EXPECT_EQ(vr.env, 0x4000);
    EXPECT_EQ(vr.env_counter, 0);

    // Release rate field 30 -> shift 30: counter +1 per frame, one step per 32,768 frames.
    regs[V_ADSR_HI] = 0x001E;
    for (int i = 0; i < 32767; ++i) adsr_step(vr, regs);
    EXPECT_EQ(vr.env, 0x4000);
    EXPECT_EQ(vr.env_counter, 32767);
    adsr_step(vr, regs);
    EXPECT_EQ(vr.env, 0x4000 - 8);
    EXPECT_EQ(vr.env_counter, 0);
}

TEST(SpuEnvelope, ExponentialIncreaseAboveThreeQuartersUsesAQuarterStep) {
    // Shift 5, s 0: linear step 7 << 6 = 448 per frame.
    EnvRun lin{0x6000, 0};
    lin.step(5 << 2, false, false);
    EnvRun exp{0x6000, 0};
    exp.step(5 << 2, false, true);
    EXPECT_EQ(lin.level - 0x6000, 448);
    EXPECT_EQ(exp.level - 0x6000, 448 / 4);
    EnvRun low{0x5FFF, 0};  // below the knee: full step
    low.step(5 << 2, false, true);
    EXPECT_EQ(low.level - 0x5FFF, 448);
    // Exponential decrease scales with the level.
    EnvRun dec{0x4000, 0};
    dec.step(0, true, true);  // step -8 << 11 = -16384, times 1/2
    EXPECT_EQ(dec.level, 0x4000 - 8192);
}

// The stepping rule written out plainly, to check the precomputed form against.
void reference_step(u32 rate, bool dec, bool exp, i32& level, i32& counter, u32 never) {
    const u32 shift = rate >> 2;
    const i32 s = static_cast<i32>(rate & 3);
    i32 step = dec ? s - 8 : 7 - s;
    i32 inc;
    if (shift < 11) {
        step = step * (1 << (11 - shift));
        inc = 0x8000;
    } else {
        inc = 0x8000 >> (shift - 11);
    }
    if (exp && dec) step = (step * level) >> 15;
    if (exp && !dec && level > 0x5FFF) {
        if (shift < 10) {
            step >>= 2;
        } else if (shift == 10) {
            step >>= 1;
            inc = 0x4000;
        } else {
            inc >>= 2;
        }
    }
    if (inc == 0 && rate != never) inc = 1;
    counter += inc;
    if (counter >= 0x8000) {
        counter = 0;
        level = std::clamp(level + step, 0, 0x7FFF);
    }
}

TEST(SpuEnvelope, PrecomputedRuleMatchesTheRuleForEveryRate) {
    const i32 levels[] = {0, 1, 0x1000, 0x5FFF, 0x6000, 0x7000, 0x7FFE, 0x7FFF};
    for (u32 never : {124u, 127u})
        for (u32 rate = 0; rate < 128; ++rate)
            for (int mode = 0; mode < 4; ++mode)
                for (i32 start : levels) {
                    const bool dec = mode & 1, exp = mode & 2;
                    i32 l1 = start, c1 = 0, l2 = start, c2 = 0;
                    for (int f = 0; f < 300; ++f) {
                        envelope_step(rate, dec, exp, l1, c1, never);
                        reference_step(rate, dec, exp, l2, c2, never);
                        ASSERT_EQ(l1, l2) << rate << " " << mode << " " << start << " " << f;
                        ASSERT_EQ(c1, c2) << rate << " " << mode << " " << start << " " << f;
                    }
                }
}

TEST(SpuEnvelope, VolumeSweeps) {
    // Linear increase, rate 0: +0x3800 per frame up to the top.
    SpuSweep sw{0, 0};
    sweep_env_step(sw, 0x8000);
    EXPECT_EQ(sw.level, 0x3800);
    sweep_env_step(sw, 0x8000);
    sweep_env_step(sw, 0x8000);
    EXPECT_EQ(sw.level, 0x7FFF);
    // Negative phase: the magnitude grows, the stored level is negative.
    SpuSweep neg{0, 0};
    sweep_env_step(neg, 0x9000);
    EXPECT_EQ(neg.level, -0x3800);
    // Linear decrease from the top.
    SpuSweep down{0x7FFF, 0};
    sweep_env_step(down, 0xA000);
    EXPECT_EQ(down.level, 0x7FFF - 0x4000);
    // Fixed form never steps.
    SpuSweep fixed{0x1234, 0};
    sweep_env_step(fixed, 0x2000);
    EXPECT_EQ(fixed.level, 0x1234);
}

TEST_F(SpuVoices, PitchCapsAtFourSamplesAndModulationCanStopAVoice) {
    SpuVoice& v0 = voices[3];
    v0.sample_idx = 0;
    v0.phase = 0;
    w(vreg(3, V_PITCH), 0xFFFF);
    voice_step_guest(3, 0, 0, 0);
    EXPECT_EQ(v0.sample_idx, 4);
    EXPECT_EQ(v0.phase, 0u);

    SpuVoice& v1 = voices[4];
    v1.sample_idx = 0;
    w(vreg(4, V_PITCH), 0x1000);
    w(0x1F801D90, 1u << 4);
    voice_step_guest(4, -32768, 0, 1u << 4);  // (0x1000 x 0) >> 15 = 0
    EXPECT_EQ(v1.sample_idx, 0);
    EXPECT_EQ(v1.phase, 0u);
    voice_step_guest(4, 0, 0, 1u << 4);  // (0x1000 x 0x8000) >> 15 = 0x1000
    EXPECT_EQ(v1.sample_idx, 1);
}

TEST(SpuNoise, ShiftFifteenShiftsEveryFrameWhateverTheStep) {
    for (u16 step : {0, 1, 2, 3}) {
        noise_timer = 0;
        noise_lfsr = 0;
        const u16 c = static_cast<u16>(0x8000 | (15 << 10) | (step << 8));
        u16 prev = noise_lfsr;
        for (int f = 0; f < 64; ++f) {
            noise_clock(c);
            const u16 fb = static_cast<u16>(~((prev >> 15) ^ (prev >> 12) ^ (prev >> 11) ^ (prev >> 10)) & 1);
            EXPECT_EQ(noise_lfsr, static_cast<u16>((prev << 1) | fb));
            prev = noise_lfsr;
        }
    }
    // Shift 0, step 0: a carry every 16,384 frames adds 4, so one shift per 32,768 frames.
    noise_timer = 0;
    noise_lfsr = 0;
    for (int f = 0; f < 32767; ++f) noise_clock(0x8000);
    EXPECT_EQ(noise_lfsr, 0);
    noise_clock(0x8000);
    EXPECT_EQ(noise_lfsr, 1);
}

// Clocks run together: every shift and step, from any timer (low bits below the increment set
// too, as a rule change leaves them) and over runs past several carries, end as frame by frame.
TEST(SpuNoise, ClocksRunTogetherEndAsOneByOne) {
    std::mt19937 rng(8621);
    for (u32 shift = 0; shift < 16; ++shift)
        for (u32 step = 0; step < 4; ++step) {
            const NoiseRule rule = noise_rule(static_cast<u16>(0x8000 | (shift << 10) | (step << 8)));
            for (u32 n : {1u, 2u, 7u, 255u, 4096u, 40000u}) {
                const u32 timer = rng() % 0x20000;
                const u16 lfsr = static_cast<u16>(rng());
                noise_timer = timer;
                noise_lfsr = lfsr;
                for (u32 f = 0; f < n; ++f) noise_clock_with(rule);
                const u32 one_timer = noise_timer;
                const u16 one_lfsr = noise_lfsr;
                noise_timer = timer;
                noise_lfsr = lfsr;
                noise_clock_frames(rule, n);
                ASSERT_EQ(noise_timer, one_timer) << "shift " << shift << " step " << step << " n " << n;
                ASSERT_EQ(noise_lfsr, one_lfsr) << "shift " << shift << " step " << step << " n " << n;
            }
        }
}

// Counts sign changes of the left channel.
int zero_crossings(const std::vector<i16>& pcm) {
    int n = 0;
    int prev = 0;
    for (size_t i = 0; i < pcm.size(); i += 2) {
        const int s = pcm[i] > 0 ? 1 : (pcm[i] < 0 ? -1 : 0);
        if (s && prev && s != prev) ++n;
        if (s) prev = s;
    }
    return n;
}

// A looping two-block sine of 56 samples uploaded by the data port and keyed on by register:
// the sequence a guest program uses.
TEST_F(SpuVoices, RegisterDrivenVoicePlaysAtItsPitch) {
    std::vector<u8> data(32, 0);
    data[0] = 0x00;  // shift 0, filter 0
    data[1] = 0x04;  // loop start
    data[16] = 0x00;
    data[17] = 0x03;  // end + repeat
    for (int k = 0; k < 56; ++k) {
        const int nib = static_cast<int>(std::lround(7.0 * std::sin(2 * std::numbers::pi * (k + 0.5) / 56)));
        u8& b = data[(k < 28 ? 2 : 18) + (k % 28) / 2];
        b |= static_cast<u8>((nib & 0xF) << ((k % 2) ? 4 : 0));
    }
    upload(0x4000, data);
    const u32 v = 7;
    w(vreg(v, V_VOL_L), 0x3FFF);
    w(vreg(v, V_VOL_R), 0x3FFF);
    w(vreg(v, V_PITCH), 0x2000);  // two samples per frame: 28 frames per period
    w(vreg(v, V_START), 0x4000 >> 3);
    w(vreg(v, V_ADSR_LO), 0x00FF);  // attack rate 0, then sustain at the top
    w(vreg(v, V_ADSR_HI), 0x0000);
    w(0x1F801D80, 0x3FFF);
    w(0x1F801D82, 0x3FFF);
    w(0x1F801DAA, 0x8000);
    w(0x1F801D88, 1u << v);
    run_frames(8);
    EXPECT_EQ(spu_read(vreg(v, V_ENV)), 0x7FFF);
    EXPECT_EQ(spu_read(0x1F801D9C), 0);
    pop_all();
    run_frames(28 * 200);
    EXPECT_EQ(spu_read(0x1F801D9C), 1u << v);
    const auto pcm = pop_all();
    ASSERT_EQ(pcm.size(), 28u * 200 * 2);
    // 200 periods -> 400 sign changes (give or take the edges).
    const int zc = zero_crossings(pcm);
    EXPECT_GE(zc, 399);
    EXPECT_LE(zc, 401);
    i16 peak = 0;
    for (i16 s : pcm) peak = s > peak ? s : peak;
    EXPECT_GT(peak, 20000);

    // Halving the pitch halves the frequency.
    w(vreg(v, V_PITCH), 0x1000);
    pop_all();
    run_frames(56 * 100);
    const int zc2 = zero_crossings(pop_all());
    EXPECT_GE(zc2, 199);
    EXPECT_LE(zc2, 201);
}

// What a guest can see of the SPU over a run: every register read in order, the output, the
// event ring, the interrupt line, sound RAM and the snapshot blob at the end.
struct SpuTrace {
    std::vector<u16> reads;
    std::vector<i16> pcm;
    std::vector<SpuEvent> events;
    std::vector<u8> ram, snap;
    u32 irq_lines = 0;
};

void expect_same(const SpuTrace& a, const SpuTrace& b, u32 seed) {
    ASSERT_EQ(a.reads.size(), b.reads.size()) << seed;
    for (size_t i = 0; i < a.reads.size(); ++i) ASSERT_EQ(a.reads[i], b.reads[i]) << seed << " read " << i;
    ASSERT_EQ(a.pcm.size(), b.pcm.size()) << seed;
    for (size_t i = 0; i < a.pcm.size(); ++i) ASSERT_EQ(a.pcm[i], b.pcm[i]) << seed << " sample " << i;
    ASSERT_EQ(a.events.size(), b.events.size()) << seed;
    for (size_t i = 0; i < a.events.size(); ++i) {
        const SpuEvent &x = a.events[i], &y = b.events[i];
        ASSERT_TRUE(x.seq == y.seq && x.kind == y.kind && x.v == y.v && x.addr == y.addr &&
                    x.frame == y.frame && x.pitch == y.pitch && x.adsr_lo == y.adsr_lo &&
                    x.adsr_hi == y.adsr_hi && x.vol_l == y.vol_l && x.vol_r == y.vol_r)
            << seed << " event " << i << " kind " << int(x.kind) << "/" << int(y.kind);
    }
    EXPECT_EQ(a.irq_lines, b.irq_lines) << seed;
    EXPECT_TRUE(a.ram == b.ram) << seed;
    EXPECT_TRUE(a.snap == b.snap) << seed;
}

// A guest that writes random registers at random cycles: voices keyed on and off mid-chunk,
// pitch modulation, noise, sweeps, reverb with and without writes, the IRQ watch on the blocks
// voices are about to read, CD audio, data-port writes, private voices, and voices playing from
// the capture buffers and the reverb's work area, which the mix writes as it goes.
// With `held`, envelopes mostly rise at once and hold their sustain, voice volumes are fixed,
// and pitch modulation and noise are rare: voices' levels stay put over whole passes while
// blocks loop and end.
SpuTrace random_guest(u32 seed, bool frame_by_frame, bool held = false) {
    spu_set_frame_by_frame_for_tests(frame_by_frame ? 1 : 0);
    psx_cycle_count = 0;
    spu_init();
    i_stat = 0;
    std::mt19937 rng(seed);
    auto r = [&](u32 n) { return static_cast<u32>(rng() % n); };
    static const u8 kFlags[] = {0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 2, 3, 3, 1, 7, 6};
    auto random_block = [&](u8* b) {
        for (u32 k = 2; k < 16; ++k) b[k] = static_cast<u8>(rng());
        b[0] = static_cast<u8>(r(8) << 4 | r(16));  // filters 5-7 act as 0
        b[1] = kFlags[r(16)];
    };
    for (u32 a = 0; a < kRamBytes; a += 16) random_block(&spu_ram[a]);
    std::vector<u8> bank(64 * 16);
    for (u32 a = 0; a < bank.size(); a += 16) random_block(&bank[a]);
    EXPECT_EQ(spu_register_sample_bank(1, bank.data(), static_cast<u32>(bank.size())), 1);

    auto addr8 = [&]() -> u16 {  // a block address / 8, now and then in the capture buffers
        const u32 pick = r(40);
        const u32 a = pick == 0 ? r(0x1000) : (pick == 1 ? 0x70000 + r(0x10000) : 0x1000 + r(0x20000));
        return static_cast<u16>((a & ~15u) >> 3);
    };
    auto volume = [&]() -> u16 {
        return r(2) ? static_cast<u16>(r(0x8000)) : static_cast<u16>(0x8000 | r(0x8000));
    };
    SpuTrace t;
    auto read = [&](u32 addr) { t.reads.push_back(spu_read(addr)); };
    const u16 ctrl_base = 0xC000 | 0x0080 | 0x0040 | 0x0005;
    w(0x1F801DAA, ctrl_base);
    w(0x1F801DA2, 0xF000);
    w(0x1F801D80, 0x3FFF);
    w(0x1F801D82, 0x3FFF);
    for (u32 op = 0; op < 900; ++op) {
        const u32 gap = r(10);
        psx_cycle_count += gap < 7 ? r(4000) : (gap < 9 ? r(200000) : r(2000000));
        switch (r(18)) {
        case 0:
        case 1:
        case 2: {
            const u32 v = r(24);
            const u32 slot = r(8);
            u16 value = static_cast<u16>(rng());
            if (slot == V_VOL_L || slot == V_VOL_R) value = held ? static_cast<u16>(r(0x8000)) : volume();
            if (slot == V_PITCH) value = r(4) == 0 ? 0 : static_cast<u16>(r(2) ? r(0x4000) : rng());
            if (slot == V_START || slot == V_REPEAT) value = addr8();
            if (held && slot == V_ADSR_LO && r(4) != 0) value &= 0x80FF;  // attack rate 0
            if (held && slot == V_ADSR_HI && r(4) != 0) value |= 0x1FC0;  // sustain never moves
            w(vreg(v, slot), value);
            break;
        }
        case 3:
        case 4: w(0x1F801D88 + 2 * r(2), static_cast<u16>(rng() & rng())); break;  // key on
        case 5: w(0x1F801D8C + 2 * r(2), static_cast<u16>(rng() & rng())); break;  // key off
        case 6: {  // pmon, noise, reverb
            const u32 reg = r(6);
            u16 value = static_cast<u16>(rng());
            if (held && reg < 4) value &= static_cast<u16>(rng() & rng() & rng());
            w(0x1F801D90 + 2 * reg, value);
            break;
        }
        case 7: {
            u16 c = static_cast<u16>((rng() & 0x3F3F) | ctrl_base);
            if (r(12) == 0) c &= 0x7FFF;
            if (r(4) == 0) c &= ~0x80;
            w(0x1F801DAA, c);
            break;
        }
        case 8: {  // the IRQ watch on the block a voice reads next, then acknowledge and re-arm
            const u32 v = r(24);
            w(0x1F801DA4, static_cast<u16>(r(3) ? voices[v].cur_addr >> 3 : addr8()));
            const u16 c = spu_read(0x1F801DAA);
            w(0x1F801DAA, c & ~0x40);
            w(0x1F801DAA, c | 0x40);
            break;
        }
        case 9: w(0x1F801DC0 + 2 * r(32), static_cast<u16>(rng())); break;
        case 10:
            w(0x1F801DA2, static_cast<u16>(r(32) == 0 ? 0x0100 + r(0x100) : 0xE000 + r(0x2000)));
            break;
        case 11: w(0x1F801D80 + 2 * r(4), volume()); break;
        case 12: {
            std::vector<i16> cd(2 * (1 + r(3000)));
            for (i16& x : cd) x = static_cast<i16>(rng());
            spu_cd_audio_push(cd.data(), static_cast<i32>(cd.size() / 2));
            break;
        }
        case 13: {  // data-port writes into whatever a voice is playing
            w(0x1F801DA6, static_cast<u16>(r(2) ? voices[r(24)].cur_addr >> 3 : addr8()));
            for (u32 k = r(16); k > 0; --k) w(0x1F801DA8, static_cast<u16>(rng()));
            break;
        }
        case 14: {
            u16 regs[8];
            for (u16& x : regs) x = static_cast<u16>(rng());
            regs[V_VOL_L] = held ? static_cast<u16>(r(0x8000)) : volume();
            regs[V_VOL_R] = held ? static_cast<u16>(r(0x8000)) : volume();
            regs[V_PITCH] = static_cast<u16>(r(0x5000));
            regs[V_START] = static_cast<u16>(r(64) << 1);
            regs[V_REPEAT] = static_cast<u16>(r(64) << 1);
            if (r(3))
                spu_private_voice_play(r(24), 1, regs, r(4));
            else
                spu_private_voice_stop(static_cast<u32>(rng()));
            break;
        }
        case 15:
            for (u32 k = 0; k < 4; ++k) read(0x1F801C00 + 2 * r(0x130));
            break;
        case 16: read(0x1F801E00 + 2 * r(0x30)); break;
        default: {
            std::vector<i16> out = pop_all();
            t.pcm.insert(t.pcm.end(), out.begin(), out.end());
            break;
        }
        }
        read(0x1F801DAE);  // status: the IRQ flag and the capture half
        read(0x1F801D9C);  // end flags
        read(vreg(r(24), V_ENV));
    }
    psx_cycle_count += 100000;
    const std::vector<i16> out = pop_all();
    t.pcm.insert(t.pcm.end(), out.begin(), out.end());
    t.events.resize(static_cast<size_t>(spu_event_total()));
    t.events.resize(spu_event_get(t.events.data(), static_cast<u32>(t.events.size())));
    t.irq_lines = i_stat;
    t.ram.assign(spu_ram, spu_ram + kRamBytes);
    t.snap.resize(spu_snapshot_bytes());
    spu_snapshot_write(t.snap.data());
    spu_set_frame_by_frame_for_tests(0);
    return t;
}

TEST_F(SpuVoices, VoiceByVoicePassMatchesTheFrameByFrameStage) {
    u64 passes0, fallbacks0, passes1, fallbacks1;
    voice_pass_counts(&passes0, &fallbacks0);
    u64 whole0, cut0, whole1, cut1;
    voice_long_counts(&whole0, &cut0);
    u64 irq_events = 0, stops = 0, loops = 0;
    for (u32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        const bool held = seed > 4;
        const SpuTrace ref = random_guest(seed, true, held);
        const SpuTrace pass = random_guest(seed, false, held);
        expect_same(ref, pass, seed);
        for (const SpuEvent& e : ref.events) {
            irq_events += e.kind == SPU_EV_IRQ;
            stops += e.kind == SPU_EV_END_STOP;
            loops += e.kind == SPU_EV_END_LOOP;
        }
    }
    voice_pass_counts(&passes1, &fallbacks1);
    voice_long_counts(&whole1, &cut1);
    // The runs took both ways and met what ties voices to the frame order.
    EXPECT_GT(passes1 - passes0 - (fallbacks1 - fallbacks0), 4000u);
    EXPECT_GT(fallbacks1 - fallbacks0, 100u);
    EXPECT_GT(irq_events, 40u);
    EXPECT_GT(stops, 200u);
    EXPECT_GT(loops, 200u);
    // Voices held their level over whole passes of blocks side by side, and had such runs cut
    // short by a block that ends the sound.
    EXPECT_GT(whole1 - whole0, 500u);
    EXPECT_GT(cut1 - cut0, 15u);
}

}  // namespace
