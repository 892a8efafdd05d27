// The stereo shed policy driven by scripts over a fake millisecond clock.
#include "runtime/enhance/stereo_shed_policy.h"

#include "runtime/common/env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum class ShedOp { Shed, Note, Budget };
// One scripted call at a fake time. Fields that an operation has no use for are left 0, and the
// answers to Shed steps are compared as one trace.
struct ShedStep {
    ShedOp op;
    u64 now;
    double value;  // Note: the pair's cost; Budget: the budget
    int expect;    // Shed: the answer; Note: shown
};

// Runs a script from the defaults; returns the trace of should_shed answers as "1"/"0".
std::string run_script(StereoShedPolicy& p, const std::vector<ShedStep>& steps, double budget) {
    // The budget is in place before the first step, and a Budget step can move it later, which is
    // how the band cases start a streak under one budget and go on under another. The policy is
    // not initialised here, so a test may pass in one that already carries settings or noted
    // pairs.
    stereo_shed_policy_set_budget(&p, budget);
    std::string got;
    for (const ShedStep& s : steps) {
        if (s.op == ShedOp::Shed) got += stereo_shed_policy_should_shed(&p, s.now) ? '1' : '0';
        else if (s.op == ShedOp::Note) stereo_shed_policy_note_pair(&p, s.value, s.now, s.expect);
        else stereo_shed_policy_set_budget(&p, s.value);
    }
    return got;
}

// Builds evenly spaced requests: sheds(10, 10, 9) asks at 10, 20 and so on up to 90 ms.
std::vector<ShedStep> sheds(u64 from, u64 step, int count) {
    std::vector<ShedStep> out;
    for (int i = 0; i < count; ++i) out.push_back({ShedOp::Shed, from + step * static_cast<u64>(i), 0, 0});
    return out;
}
// The left side is taken by value, so joining scripts leaves a shared piece such as first_pair
// unchanged.
std::vector<ShedStep> operator+(std::vector<ShedStep> a, const std::vector<ShedStep>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Clears the four settings before and after each test, so that neither the outer environment nor
// an earlier test decides what a policy is configured with.
class StereoShedSettings : public ::testing::Test {
protected:
    static constexpr const char* k_names[] = {"PSX_STEREO_SHED", "PSX_STEREO_SHED_PROBE_MS", "PSX_STEREO_SHED_MAX_STREAK",
                                              "PSX_STEREO_SHED_HYSTERESIS"};
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        for (const char* n : k_names) unsetenv(n);
        psx_env_reset_for_tests();
    }
    // Sets at most one variable, since clear() first removes what the previous case left. Init
    // must come before the environment is applied, because configuring overwrites only the fields
    // whose variable is set; the others have to hold their defaults already.
    static StereoShedPolicy configured(const char* name, const char* value) {
        clear();
        if (value) setenv(name, value, 1);
        psx_env_reset_for_tests();
        StereoShedPolicy p;
        stereo_shed_policy_init(&p);
        stereo_shed_policy_configure_from_env(&p);
        return p;
    }
};

// Each case compares the whole trace of answers and then the state left behind, since two scripts
// with equal answers can still differ in whether a streak is active.
TEST(StereoShedPolicy, ShedsProbesAndEndsStreaksByScript) {
    const std::vector<ShedStep> first_pair = {{ShedOp::Note, 0, 12.0, 1}};
    struct Case {
        const char* what;
        double budget;
        std::vector<ShedStep> steps;
        std::string answers;
        u32 streak, shedding;
        double avg;
    };
    // In the first case, requests at 10 to 80 ms use up the 8 sheds and the one at 90 probes, long
    // before 250 ms have passed. In the timed case the streak starts at 100, so 349 is 249 ms in
    // and shed, while 350 reaches the limit. The band runs from 9 to 10 ms for a budget of 10: an
    // average of 9.5 keeps a streak begun under a budget of 9, and 8.9 ends one begun under 8. The
    // average case gives 0.1 x 48 + 0.9 x 8 = 12.
    const Case cases[] = {
        {"12 ms pairs shed the next 8, the 9th is a probe", 10.0, first_pair + sheds(10, 10, 9), "111111110", 0, 1, 12.0},
        {"a 9 ms probe ends the streak", 10.0,
         first_pair + sheds(10, 10, 9) + std::vector<ShedStep>{{ShedOp::Note, 95, 9.0, 1}} + sheds(100, 10, 3), "111111110000", 0, 0,
         9.0},
        {"a 12 ms probe starts the next 8 sheds", 10.0,
         first_pair + sheds(10, 10, 9) + std::vector<ShedStep>{{ShedOp::Note, 95, 12.0, 1}} + sheds(100, 10, 9),
         "111111110111111110", 0, 1, 12.0},
        {"250 ms since the streak began make a probe", 10.0,
         first_pair + std::vector<ShedStep>{{ShedOp::Shed, 100, 0, 0}, {ShedOp::Shed, 349, 0, 0}, {ShedOp::Shed, 350, 0, 0}}, "110", 0, 1,
         12.0},
        {"a clock that goes back counts as no time", 10.0, first_pair + std::vector<ShedStep>{{ShedOp::Shed, 100, 0, 0}, {ShedOp::Shed, 40, 0, 0}},
         "11", 2, 1, 12.0},
        {"9.5 ms inside the band keeps a streak going", 9.0,
         std::vector<ShedStep>{{ShedOp::Note, 0, 9.5, 1}, {ShedOp::Shed, 10, 0, 0}, {ShedOp::Budget, 0, 10.0, 0}, {ShedOp::Shed, 20, 0, 0}}, "11", 2,
         1, 9.5},
        {"9.5 ms inside the band starts none", 10.0, std::vector<ShedStep>{{ShedOp::Note, 0, 9.5, 1}} + sheds(10, 10, 3), "000", 0, 0, 9.5},
        {"8.9 ms below the band ends the streak", 8.0,
         std::vector<ShedStep>{{ShedOp::Note, 0, 8.9, 1}, {ShedOp::Shed, 10, 0, 0}, {ShedOp::Budget, 0, 10.0, 0}, {ShedOp::Shed, 20, 0, 0}}, "10", 0,
         0, 8.9},
        {"the average moves a tenth of the way", 10.0,
         std::vector<ShedStep>{{ShedOp::Note, 0, 8.0, 1}, {ShedOp::Note, 10, 48.0, 1}, {ShedOp::Shed, 20, 0, 0}}, "1", 1, 1, 12.0},
        {"no budget sheds any cost", 0.0, std::vector<ShedStep>{{ShedOp::Note, 0, 0.5, 1}, {ShedOp::Shed, 10, 0, 0}}, "1", 1, 1, 0.5},
        {"a negative budget is none", -5.0, std::vector<ShedStep>{{ShedOp::Note, 0, 0.5, 1}, {ShedOp::Shed, 10, 0, 0}}, "1", 1, 1, 0.5},
        {"negative and NaN costs count as 0", 0.0,
         std::vector<ShedStep>{{ShedOp::Note, 0, -3.0, 1}, {ShedOp::Note, 5, std::nan(""), 1}, {ShedOp::Shed, 10, 0, 0}}, "0", 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        StereoShedPolicy p;
        stereo_shed_policy_init(&p);
        EXPECT_EQ(run_script(p, c.steps, c.budget), c.answers) << c.what;
        EXPECT_EQ(stereo_shed_policy_streak_sheds(&p), c.streak) << c.what;
        EXPECT_EQ(p.shedding, c.shedding) << c.what;
        // The average comes from floating-point blending, so it is compared with a tolerance of a
        // few units in the last place.
        EXPECT_DOUBLE_EQ(stereo_shed_policy_avg_ms(&p), c.avg) << c.what;
    }
}

TEST(StereoShedPolicy, CountsShedsAndKeepsTheLastShownPairAcrossAReset) {
    StereoShedPolicy p;
    stereo_shed_policy_init(&p);
    stereo_shed_policy_set_budget(&p, 10.0);
    stereo_shed_policy_note_pair(&p, 12.0, 100, 1);
    // This pair feeds the average but must not move the time of the last shown pair, so the age at
    // 170 is counted from 100 and comes to 70.
    stereo_shed_policy_note_pair(&p, 12.0, 150, 0);  // rendered but not published
    // The streak begins with the first request, at 160, which makes it 10 ms long at 170.
    EXPECT_EQ(run_script(p, sheds(160, 1, 3), 10.0), "111");
    EXPECT_EQ(stereo_shed_policy_pair_age_ms(&p, 170), 70u);
    EXPECT_EQ(stereo_shed_policy_pair_age_ms(&p, 99), 0u) << "a clock behind the pair";
    EXPECT_EQ(stereo_shed_policy_streak_ms(&p, 170), 10u);

    // The reset drops what was learnt about cost but not what is on view, so the age below is the
    // same as before it.
    stereo_shed_policy_reset(&p);
    EXPECT_EQ(p.total_sheds, 3u);
    EXPECT_EQ(p.samples, 0u);
    EXPECT_EQ(p.shedding, 0u);
    EXPECT_EQ(stereo_shed_policy_avg_ms(&p), 0.0);
    EXPECT_EQ(stereo_shed_policy_streak_ms(&p, 170), 0u) << "no streak after a reset";
    EXPECT_EQ(stereo_shed_policy_pair_age_ms(&p, 170), 70u) << "the last shown pair stays";
    EXPECT_EQ(p.budget_ms, 10.0) << "the configuration stays";

    // Its last pair time is 0 as well, so without the validity flag the age would come out as 170.
    StereoShedPolicy fresh;
    stereo_shed_policy_init(&fresh);
    EXPECT_EQ(stereo_shed_policy_pair_age_ms(&fresh, 170), 0u) << "no pair shown yet";
}

TEST(StereoShedPolicy, StreakLengthSaturatesAt32Bits) {
    StereoShedPolicy p;
    stereo_shed_policy_init(&p);
    stereo_shed_policy_note_pair(&p, 12.0, 0, 1);
    stereo_shed_policy_set_budget(&p, 10.0);
    // The rest of the test needs a streak that starts at 5, so a failure here stops it.
    ASSERT_EQ(stereo_shed_policy_should_shed(&p, 5), 1);
    // This is the largest length that fits in 32 bits. One millisecond more, or 2^40, would become
    // 0 in a plain narrowing cast, which is why the next two lines expect the same maximum.
    EXPECT_EQ(stereo_shed_policy_streak_ms(&p, 5 + 0xFFFFFFFFull), 0xFFFFFFFFu);
    EXPECT_EQ(stereo_shed_policy_streak_ms(&p, 5 + (1ull << 32)), 0xFFFFFFFFu);
    EXPECT_EQ(stereo_shed_policy_streak_ms(&p, 5 + (1ull << 40)), 0xFFFFFFFFu);
    EXPECT_EQ(stereo_shed_policy_streak_ms(&p, 4), 0u) << "a clock behind the streak";
}

TEST(StereoShedPolicy, ANullPolicyDoesNothing) {
    stereo_shed_policy_init(nullptr);
    stereo_shed_policy_configure_from_env(nullptr);
    stereo_shed_policy_set_budget(nullptr, 10.0);
    stereo_shed_policy_reset(nullptr);
    stereo_shed_policy_note_pair(nullptr, 12.0, 1, 1);
    EXPECT_EQ(stereo_shed_policy_should_shed(nullptr, 1), 0);
    EXPECT_EQ(stereo_shed_policy_streak_sheds(nullptr), 0u);
    EXPECT_EQ(stereo_shed_policy_streak_ms(nullptr, 1), 0u);
    EXPECT_EQ(stereo_shed_policy_avg_ms(nullptr), 0.0);
    EXPECT_EQ(stereo_shed_policy_pair_age_ms(nullptr, 1), 0u);
}

// Each row checks all four configured fields, so a setting that spilled over into another one
// would show up as well.
TEST_F(StereoShedSettings, SettingsAreParsedAndClamped) {
    struct Case {
        const char* name;
        const char* value;  // null: unset
        u32 enabled, max_streak;
        double probe_ms, hysteresis;
    };
    // The streak values are read in base 0, so 0x20 gives 32 and 010 gives 8. The twenty-digit
    // value does not fit in a long long; strtoll returns its maximum, which is then clamped to
    // 240. Both spellings of NaN parse as a real NaN and end at the lower limit.
    const Case cases[] = {
        {"PSX_STEREO_SHED", nullptr, 1, 8, 250.0, 0.9},
        {"PSX_STEREO_SHED", "", 0, 8, 250.0, 0.9},
        {"PSX_STEREO_SHED", "0", 0, 8, 250.0, 0.9},
        {"PSX_STEREO_SHED", "off", 1, 8, 250.0, 0.9},  // only a leading 0 turns it off
        {"PSX_STEREO_SHED", "1", 1, 8, 250.0, 0.9},
        {"PSX_STEREO_SHED_MAX_STREAK", "0", 1, 1, 250.0, 0.9},
        {"PSX_STEREO_SHED_MAX_STREAK", "-4", 1, 1, 250.0, 0.9},
        {"PSX_STEREO_SHED_MAX_STREAK", "0x20", 1, 32, 250.0, 0.9},
        {"PSX_STEREO_SHED_MAX_STREAK", "010", 1, 8, 250.0, 0.9},
        {"PSX_STEREO_SHED_MAX_STREAK", "17", 1, 17, 250.0, 0.9},
        {"PSX_STEREO_SHED_MAX_STREAK", "241", 1, 240, 250.0, 0.9},
        {"PSX_STEREO_SHED_MAX_STREAK", "99999999999999999999", 1, 240, 250.0, 0.9},
        {"PSX_STEREO_SHED_PROBE_MS", "5", 1, 8, 10.0, 0.9},
        {"PSX_STEREO_SHED_PROBE_MS", "nan", 1, 8, 10.0, 0.9},
        {"PSX_STEREO_SHED_PROBE_MS", "120.5", 1, 8, 120.5, 0.9},
        {"PSX_STEREO_SHED_PROBE_MS", "6000", 1, 8, 5000.0, 0.9},
        {"PSX_STEREO_SHED_HYSTERESIS", "0.2", 1, 8, 250.0, 0.5},
        {"PSX_STEREO_SHED_HYSTERESIS", "NaN", 1, 8, 250.0, 0.5},
        {"PSX_STEREO_SHED_HYSTERESIS", "0.75", 1, 8, 250.0, 0.75},
        {"PSX_STEREO_SHED_HYSTERESIS", "2", 1, 8, 250.0, 1.0},
    };
    for (const Case& c : cases) {
        const StereoShedPolicy p = configured(c.name, c.value);
        const std::string what = std::string(c.name) + "=" + (c.value ? c.value : "(unset)");
        EXPECT_EQ(p.enabled, c.enabled) << what;
        EXPECT_EQ(p.max_streak, c.max_streak) << what;
        EXPECT_DOUBLE_EQ(p.probe_ms, c.probe_ms) << what;
        EXPECT_DOUBLE_EQ(p.hysteresis, c.hysteresis) << what;
    }
}

TEST_F(StereoShedSettings, SettingsChangeWhatIsShed) {
    struct Case {
        const char* name;
        const char* value;
        u64 step;             // requests this many ms apart after one 12 ms pair, budget 10 ms
        std::string answers;
    };
    // No cost is noted between requests, so the average stays at 12 and the pattern repeats. With
    // a 10 ms probe interval, requests at 1, 4, 7 and 10 are shed and 13 is a probe, 12 ms in. The
    // next streak is timed from that probe, so only 16, 19 and 22 are shed before 25 probes again.
    const Case cases[] = {
        {"PSX_STEREO_SHED_MAX_STREAK", "0", 1, "10101"},
        {"PSX_STEREO_SHED_MAX_STREAK", "0x20", 1, std::string(32, '1') + "0" + std::string(7, '1')},
        {"PSX_STEREO_SHED_PROBE_MS", "10", 3, "1111011101"},
        {"PSX_STEREO_SHED", "", 1, "00000"},
    };
    for (const Case& c : cases) {
        StereoShedPolicy p = configured(c.name, c.value);
        // Noting the pair before run_script sets the budget is fine: outside a probe, the cost
        // only goes into the average.
        stereo_shed_policy_note_pair(&p, 12.0, 0, 1);
        // The expected string also sets the number of requests, so a longer pattern needs no other
        // change.
        const std::string got = run_script(p, sheds(1, c.step, static_cast<int>(c.answers.size())), 10.0);
        EXPECT_EQ(got, c.answers) << c.name << "=" << c.value;
    }
}

}  // namespace
