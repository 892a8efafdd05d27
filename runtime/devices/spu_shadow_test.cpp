// Floating-point shadow mix: the switch, the verifier's windows and the mix end to end.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "runtime/devices/test/spu_test_util.h"

using namespace spu_test;
using namespace spu_internal;

namespace {

// The expected results follow the first character alone: rows starting with 1, o, O, t, Y or y are
// on, so "off" counts as on just like "on", while rows starting with 0, n, f or 2 are off.
TEST(SpuShadowSwitch, ValuesOfPsxAudioShadow) {
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{"1", true},    {"on", true},   {"ON", true},  {"true", true},   {"Y1", true},
                 {"yes", true},  {"0", false},   {"no", false}, {"", false},      {"off", true},
                 {"OFF", true},  {"Off", true},  {"false", false}, {"n", false},  {"2", false}};
    for (const Case& c : cases) EXPECT_EQ(shadow_parse_env(c.value), c.on) << '"' << c.value << '"';
    // getenv gives a null pointer for an unset variable, so null has to parse as off instead of
    // being read as a string.
    EXPECT_FALSE(shadow_parse_env(nullptr));
}

// Each row sets the host switch to the opposite of the expected result, so a row can pass only if
// the variable wins.
TEST(SpuShadowSwitch, VariableOverridesTheHostSetting) {
    struct Case {
        const char* value;
        int host;
        bool on;
    } cases[] = {{"0", 1, false}, {"false", 1, false}, {"", 1, false},  {"no", 1, false},
                 {"Y1", 0, true}, {"true", 0, true},   {"off", 0, true}, {"1", 0, true}};
    for (const Case& c : cases) {
        // The last argument lets setenv replace the previous row's value. The environment reset
        // comes before the query so that the new value is the one seen.
        setenv("PSX_AUDIO_SHADOW", c.value, 1);
        psx_env_reset_for_tests();
        spu_shadow_set_enabled(c.host);
        EXPECT_EQ(spu_shadow_enabled(), c.on) << '"' << c.value << '"';
    }
    // The environment belongs to the whole process; left set, the variable would override the host
    // setting in tests that run later.
    unsetenv("PSX_AUDIO_SHADOW");
    psx_env_reset_for_tests();
}

TEST(SpuShadowSwitch, HostSettingDecidesWithoutTheVariable) {
    unsetenv("PSX_AUDIO_SHADOW");
    psx_env_reset_for_tests();
    spu_shadow_set_enabled(1);
    EXPECT_TRUE(spu_shadow_enabled());
    // Reset answers true while the shadow is on, and the gain read after it is the neutral 1.0.
    EXPECT_TRUE(spu_shadow_reset());
    SpuShadowInfo info;
    spu_shadow_get_info(&info);
    EXPECT_EQ(info.enabled, 1u);
    EXPECT_EQ(info.gain, 1.0f);
    spu_shadow_set_enabled(0);
    EXPECT_FALSE(spu_shadow_enabled());
    // No expectation follows: the call passes if a null record is tolerated.
    spu_shadow_get_info(nullptr);
}

// Feeds one 65,536-frame window of DC levels a (canonical) and b (shadow) per 64-frame block,
// returning the verdict of its last frame.
template <class A, class B>
int feed_window(ShadowVerifier* v, A canon, B shadow) {
    // The tests read the result as 0 for no verdict, 1 for a passed window and 2 for a failed one.
    // The verifier must stand at a window boundary on entry, because the first 65,535 calls are
    // expected to return 0.
    int r = 0;
    for (u32 f = 0; f < 65536; ++f) {
        const float c = canon(f), s = shadow(f);
        r = shadow_verifier_judge(v, c, c, s, s);
        // A fatal ASSERT cannot be used here: it returns without a value, and this helper returns
        // an int.
        if (f + 1 < 65536) {
            EXPECT_EQ(r, 0) << f;
        }
    }
    return r;
}

// Peak 0.5 with a period of 100 frames. The frame number restarts at 0 in each window, so repeated
// windows carry identical samples.
float tone(u32 f) { return 0.5f * std::sin(2 * std::numbers::pi_v<float> * f / 100.0f); }

TEST(SpuShadowVerifier, MatchingToneProvesInOneWindow) {
    // Static storage keeps the verifier off the stack. It also outlives a repeated run of the
    // test, so the init call has to come first.
    static ShadowVerifier v;
    shadow_verifier_init(&v);
    EXPECT_EQ(v.gain, 1.0f);
    EXPECT_EQ(v.required_passes, 1u);
    EXPECT_EQ(feed_window(&v, tone, tone), 1);
    EXPECT_EQ(v.proven, 1);
    EXPECT_NEAR(v.last_ratio, 1.0f, 1e-4);
    // The history is empty again once the verdict is given, so the next window starts from
    // nothing.
    EXPECT_EQ(v.hist_count, 0u);
}

TEST(SpuShadowVerifier, QuietWindowChangesNothing) {
    static ShadowVerifier v;
    shadow_verifier_init(&v);
    auto quiet = [](u32) { return 0.001f; };
    // A level of 0.001 is too low to judge: even the window's last frame gives 0, and neither a
    // pass nor a calibration step is counted.
    EXPECT_EQ(feed_window(&v, quiet, quiet), 0);
    EXPECT_EQ(v.proven, 0);
    EXPECT_EQ(v.passes, 0u);
    EXPECT_EQ(v.cal_count, 0u);
    EXPECT_EQ(v.last_ratio, 0.0f);
}

TEST(SpuShadowVerifier, LoudShadowCalibratesItsGain) {
    static ShadowVerifier v;
    shadow_verifier_init(&v);
    auto loud = [](u32 f) { return 1.3f * tone(f); };
    for (int w = 0; w < 3; ++w) {
        // A steady 1.3 times the level gives 0 and not a failure, because these windows go into
        // calibration. After the third the gain is near 1 / 1.3 = 0.769, but none of them counted
        // towards proof.
        EXPECT_EQ(feed_window(&v, tone, loud), 0) << w;
        EXPECT_EQ(v.cal_count, static_cast<u32>(w + 1));
    }
    EXPECT_EQ(v.calibrated, 1);
    EXPECT_NEAR(v.gain, 1.0 / 1.3, 0.005);
    EXPECT_EQ(v.proven, 0);
}

// Levels held for 8,192 frames each; the shadow's are mirrored, so the two envelopes move in
// opposite directions at about the same mean level.
float blocky(u32 f) {
    // Eight levels of 8,192 frames fill exactly one 65,536-frame window; their mean is 0.3.
    static const float levels[8] = {0.1f, 0.5f, 0.2f, 0.45f, 0.15f, 0.4f, 0.1f, 0.5f};
    return levels[(f / 8192) % 8];
}
// 0.6 is twice the mean, so 0.1 becomes 0.5 and 0.45 becomes 0.15. The result is the same eight
// values in another order, which keeps the level ratio from causing the failure.
float mirrored(u32 f) { return 0.6f - blocky(f); }

TEST(SpuShadowVerifier, RejectsAnEnvelopeThatDoesNotFollow) {
    static ShadowVerifier v;
    shadow_verifier_init(&v);
    EXPECT_EQ(feed_window(&v, blocky, mirrored), 2);
    EXPECT_LT(v.last_corr, 0.5f);
    EXPECT_GT(v.last_ratio, 0.55f);
    EXPECT_EQ(v.proven, 0);
    auto silent = [](u32) { return 0.0f; };
    // Silence against an audible canonical tone is a failure, unlike a window in which both sides
    // are quiet.
    EXPECT_EQ(feed_window(&v, tone, silent), 2);
    EXPECT_EQ(v.proven, 0);
}

TEST(SpuShadowVerifier, ThreeFailuresWhileProvenWithdrawIt) {
    static ShadowVerifier v;
    shadow_verifier_init(&v);
    ASSERT_EQ(feed_window(&v, tone, tone), 1);
    ASSERT_EQ(v.proven, 1);
    auto silent = [](u32) { return 0.0f; };
    EXPECT_EQ(feed_window(&v, tone, silent), 2);
    EXPECT_EQ(feed_window(&v, tone, silent), 2);
    // Two strikes leave the proof standing; the third failure withdraws it and raises the number
    // of passes needed from 1 to 2.
    EXPECT_EQ(v.proven, 1);
    EXPECT_EQ(v.strikes, 2u);
    EXPECT_EQ(feed_window(&v, tone, silent), 2);
    EXPECT_EQ(v.proven, 0);
    EXPECT_EQ(v.reverts, 1u);
    EXPECT_EQ(v.required_passes, 2u);
    EXPECT_NE(std::strstr(v.message, "level ratio 0.00"), nullptr) << v.message;
    // Two passing windows are needed now.
    EXPECT_EQ(feed_window(&v, tone, tone), 1);
    EXPECT_EQ(v.proven, 0);
    EXPECT_EQ(feed_window(&v, tone, tone), 1);
    EXPECT_EQ(v.proven, 1);
}

// ---- End to end through the mixer ----

class SpuShadowMix : public SpuTest {
protected:
    // A looping 56-sample sine on voice 0.
    void start_tone() {
        // Two 16-byte ADPCM blocks, each with two header bytes and 28 four-bit samples. Flag 0x04
        // marks the loop start in the first block, and 0x03 in the second ends the block and jumps
        // back.
        std::vector<u8> data(32, 0);
        data[1] = 0x04;
        data[17] = 0x03;
        for (int k = 0; k < 56; ++k) {
            // Rounding 7 * sin gives -7 to 7, which fits a signed nibble; masking with 0xF stores
            // -7 as 0x9.
            const int nib = static_cast<int>(
                std::lround(7.0 * std::sin(2 * std::numbers::pi * (k + 0.5) / 56)));
            // Even samples take the low nibble and odd ones the high. Sample 29, for example, goes
            // to the high nibble of byte 18.
            u8& b = data[(k < 28 ? 2 : 18) + (k % 28) / 2];
            b |= static_cast<u8>((nib & 0xF) << ((k % 2) ? 4 : 0));
        }
        upload(0x4000, data);
        w(vreg(0, V_VOL_L), 0x3FFF);
        w(vreg(0, V_VOL_R), 0x3FFF);
        w(vreg(0, V_PITCH), 0x1000);
        w(vreg(0, V_START), 0x4000 >> 3);
        w(vreg(0, V_ADSR_LO), 0x00FF);
        w(0x1F801D80, 0x3FFF);
        w(0x1F801D82, 0x3FFF);
        w(0x1F801DAA, 0x8000);
        // Key-on comes last because the voice must find its address, pitch, volume and envelope
        // already set.
        w(0x1F801D88, 1);
    }
    std::vector<i16> render(u32 frames) {
        std::vector<i16> all;
        // Rounds up to whole 2,048-frame chunks and drains the output after each one. The result
        // is interleaved, two values per frame.
        for (u32 done = 0; done < frames; done += 2048) {
            run_frames(2048);
            const auto part = pop_all();
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }
};

TEST_F(SpuShadowMix, ToneRenderedBothWaysIsProvenAndReplacesTheMix) {
    start_tone();
    const auto canon = render(65536);

    spu_shadow_set_enabled(1);
    // The second run starts from a fresh SPU, so its frames line up one for one with the
    // reference.
    spu_init();
    start_tone();
    // 31 chunks, or 63,488 frames, stop one chunk short of the verdict.
    const auto first = render(65536 - 2048);
    SpuShadowInfo info;
    spu_shadow_get_info(&info);
    EXPECT_EQ(info.enabled, 1u);
    EXPECT_EQ(info.proven, 0u);
    const auto last = render(2048);
    spu_shadow_get_info(&info);
    EXPECT_EQ(info.proven, 1u);
    EXPECT_GT(info.level_ratio, 0.85f);
    EXPECT_LT(info.level_ratio, 1.15f);

    // Until proof the canonical mix is untouched; the proving chunk is already the shadow's.
    ASSERT_EQ(first.size() + last.size(), canon.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), canon.begin()));
    // The two interpolations differ a little in phase and level, not in tone.
    int differing = 0, peak_shadow = 0, peak_canon = 0, zc_shadow = 0, zc_canon = 0;
    // Steps by two to look at the left channel alone. With a period of 56 frames, a chunk of 2,048
    // has about 73 sign changes.
    for (size_t i = 0; i < last.size(); i += 2) {
        const i16 a = last[i], b = canon[first.size() + i];
        if (a != b) ++differing;
        peak_shadow = std::max(peak_shadow, std::abs(static_cast<int>(a)));
        peak_canon = std::max(peak_canon, std::abs(static_cast<int>(b)));
        if (i >= 2 && (a < 0) != (last[i - 2] < 0)) ++zc_shadow;
        if (i >= 2 && (b < 0) != (canon[first.size() + i - 2] < 0)) ++zc_canon;
    }
    EXPECT_GT(differing, 0);
    EXPECT_NEAR(peak_shadow, peak_canon, peak_canon / 10);
    EXPECT_NEAR(zc_shadow, zc_canon, 2);

    // Audible CD input sends the mix back to canonical at once.
    const i16 cd[4] = {100, 100, 100, 100};
    spu_cd_audio_push(cd, 2);
    // Bit 0 of the control register lets CD audio into the mix.
    w(0x1F801DAA, 0x8001);
    run_frames(16);
    spu_shadow_get_info(&info);
    EXPECT_EQ(info.proven, 0u);
    EXPECT_EQ(info.gain, 1.0f);
    EXPECT_STREQ(info.reason, "CD/XA input uses the complete canonical mix");
}

// Chunks handed straight to the shadow with a hand-made tap: a level that changes from chunk to
// chunk in the canonical block and, when `shadow_on`, the same level in voice 0 of the tap.
void process_window(bool shadow_on, std::vector<i16>& block) {
    static const i16 levels[4] = {6000, 9000, 7000, 10000};
    // 32 chunks of 2,048 frames make exactly one window. The last one, c = 31, uses levels[3],
    // which is why the tests look for 10000 in the block.
    for (int c = 0; c < 32; ++c) {
        const i16 level = levels[c % 4];
        std::memset(s_shadow_tap, 0, sizeof s_shadow_tap);
        for (ShadowTapFrame& f : s_shadow_tap) {
            f.enabled = 1;
            f.main_half_l = f.main_half_r = 16384;
            ShadowTapVoice& tv = f.v[0];
            // With the voice marked invalid the shadow renders silence, although its samples are
            // still filled in.
            tv.valid = shadow_on ? 1 : 0;
            for (i16& x : tv.s) x = level;
            tv.level = 32768;
            tv.half_l = tv.half_r = 16384;
        }
        s_shadow_tap_on = 1;
        s_shadow_tap_frame = 2048;
        block.assign(2048 * 2, level);
        spu_shadow_process(block.data(), 2048);
    }
}

TEST_F(SpuShadowMix, WithdrawalIsReportedOnce) {
    spu_shadow_set_enabled(1);
    spu_init();
    std::vector<i16> block;
    process_window(true, block);
    SpuShadowInfo info;
    spu_shadow_get_info(&info);
    ASSERT_EQ(info.proven, 1u);
    EXPECT_NEAR(info.correlation, 1.0f, 1e-3);
    EXPECT_EQ(block[0], 10000);  // the shadow's own output, equal here

    // Capture starts after the proof, so the text compared below comes from the three failing
    // windows alone.
    testing::internal::CaptureStderr();
    for (int w = 0; w < 3; ++w) process_window(false, block);
    const std::string err = testing::internal::GetCapturedStderr();
    spu_shadow_get_info(&info);
    EXPECT_EQ(info.proven, 0u);
    EXPECT_EQ(info.reverts, 1u);
    // The shadow is silent here, so a value of 10000 can only have come from the canonical block.
    EXPECT_EQ(block[0], 10000);  // canonical again
    const std::string line =
        "halcyne: [spu_shadow] DEGRADED: reverting to canon SPU mix \xE2\x80\x94 shadow/canon "
        "correlation 0.00, level ratio 0.00 (driver variant or unsupported feature)\n";
    // Comparing the whole text, not searching in it, is what shows that the message was printed
    // once.
    EXPECT_EQ(err, line);
    EXPECT_STREQ(info.reason,
                 "shadow/canon correlation 0.00, level ratio 0.00 (driver variant or "
                 "unsupported feature)");
}

}  // namespace
