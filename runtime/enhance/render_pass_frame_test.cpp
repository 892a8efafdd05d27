// In-between passes for plugins on the machine, with a renderer half that plans three phases
// and records what each begin was handed: the plan's refusals and statistics, the generation it
// opens, one pass per phase, and the cross-fade fallback while passes are refused.
#include "runtime/enhance/render_pass_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/cpu/test/interp_test_util.h"
#include "runtime/enhance/frame_interp.h"

namespace render_pass_frame_test {

using namespace interp_test;

// Knobs and log in one place. A test sets status, planned and wanted to steer the renderer half,
// and reads the other members to see what reached it.
struct Recorder {
    u32 status = 0;
    u32 planned = 3, wanted = 5;
    u32 plan_period = 0, plan_offset = 0, plans = 0;
    std::vector<int> open_generation, begin_period;
    std::vector<u32> ends;
};
// Global because lambdas that become plain function pointers cannot capture; the table below can
// reach nothing but static state.
Recorder g_rec;

// The lambdas are matched to the members of RenderPassRenderer by position, so their order must
// follow that struct. The callbacks with nothing to record return fixed values that let a pass run
// through.
const RenderPassRenderer k_planning = {
    {[]() -> u32 { return g_rec.status; }, []() -> u32 { return g_rec.status; },
     []() -> u32 { return g_rec.status; }, []() -> u32 { return g_rec.status; }},
    [](int, int, int, int, int open, int period, int) {
        // One entry per begin, so the vector lengths also show how many passes were started.
        g_rec.open_generation.push_back(open);
        g_rec.begin_period.push_back(period);
        return 1;
    },
    [](int, int, int, int, int) { return 1; },
    [](int, int, int, int) { return 1; },
    [](int, int, int, int, int) { return 1; },
    [](u32 alpha, int) { g_rec.ends.push_back(alpha); },
    [](int) { return 1; },
    [](int, int) { return 1; },
    [](RenderPassGlAbort* out) { *out = RenderPassGlAbort{}; },
    []() -> u32 { return 0; },
    []() { return 1; },
    [](u64) { return 0; },
    []() {},
    [](u32 period, u32 offset, i32* alphas, u32 capacity, u32* wanted) -> u32 {
        ++g_rec.plans;
        g_rec.plan_period = period;
        g_rec.plan_offset = offset;
        *wanted = g_rec.wanted;
        // Obeys the caller's capacity as a renderer must, since alphas holds no more than that
        // many values.
        const u32 n = std::min(g_rec.planned, capacity);
        // Q16 phases where 65536 is the whole interval: 16384, 32768 and 49152 are a quarter, a
        // half and three quarters.
        for (u32 i = 0; i < n; ++i) alphas[i] = static_cast<i32>((i + 1) * 16384);
        return n;
    },
};

class RenderPassFrame : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        // Renewed before the renderer is installed, so a callback made from here on reads status 0
        // and an empty log.
        g_rec = Recorder{};
        render_pass_set_renderer(&k_planning);
        render_pass_reset_session();
    }
    void TearDown() override {
        // Takes the recording renderer out again, so later tests do not run against g_rec.
        render_pass_set_renderer(nullptr);
        render_pass_reset_session();
        InterpTest::TearDown();
    }
    RenderPassStats stats() {
        RenderPassStats s{};
        render_pass_get_stats(&s);
        return s;
    }
};

TEST_F(RenderPassFrame, PlansAreRefusedOutsideTheirRangeAndCounted) {
    i32 alphas[16] = {};
    struct Case {
        u32 period, offset, capacity;
        // Each row breaks one condition: period 0, period 9, offset 9, capacity 0, and a null
        // array.
        bool null_alphas;
    } refused[] = {{0, 0, 16, false}, {9, 0, 16, false}, {1, 9, 16, false}, {1, 0, 0, false}, {1, 0, 16, true}};
    for (const Case& c : refused)
        EXPECT_EQ(psx_mod_render_pass_plan(c.period, c.offset, c.null_alphas ? nullptr : alphas, c.capacity), 0u);
    // The bad arguments were turned away before the renderer half was asked.
    EXPECT_EQ(g_rec.plans, 0u);
    // With valid arguments, a non-zero status alone is enough to refuse the plan.
    g_rec.status = 6;
    EXPECT_EQ(psx_mod_render_pass_plan(1, 0, alphas, 16), 0u);
    g_rec.status = 0;

    EXPECT_EQ(psx_mod_render_pass_plan(2, 1, alphas, 16), 3u);
    EXPECT_EQ(g_rec.plan_period, 2u);
    EXPECT_EQ(g_rec.plan_offset, 1u);
    RenderPassStats s = stats();
    EXPECT_EQ(s.plans, 1u);
    EXPECT_EQ(s.planned, 3u);
    EXPECT_EQ(s.wanted, 5u);
    // The six refused calls above are missing from the statistics because they return before
    // render_pass_note_plan.
    EXPECT_EQ(s.refused, 0u);

    g_rec.planned = 0;
    EXPECT_EQ(psx_mod_render_pass_plan(1, 0, alphas, 16), 0u);
    s = stats();
    // An empty plan that did reach the renderer is counted as refused, not as a plan. Its wish
    // still adds up: 5 + 5 = 10.
    EXPECT_EQ(s.plans, 1u);
    EXPECT_EQ(s.wanted, 10u);
    EXPECT_EQ(s.refused, 1u);
}

TEST_F(RenderPassFrame, OneFrameRunsAPassPerPlannedPhaseInOneGeneration) {
    const auto draw = [](CPUState*, void*, u32) { return 1; };
    // In order: a size one byte short of the 20-byte struct, period 0, width 0 and height 0.
    RenderPassFrameRequest bad[] = {{19, 1, 0, 0, 0, 320, 240}, {20, 0, 0, 0, 0, 320, 240}, {20, 1, 0, 0, 0, 0, 240},
                                    {20, 1, 0, 0, 0, 320, 0}};
    for (const RenderPassFrameRequest& r : bad) EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &r, draw, nullptr), 0u);
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, nullptr, draw, nullptr), 0u);
    EXPECT_EQ(g_rec.plans, 0u);

    const RenderPassFrameRequest request{20, 2, 0, 0, 0, 320, 240};
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &request, draw, nullptr), 3u);
    // The first pass opens the generation for a two-frame interval; the others add to it.
    EXPECT_EQ(g_rec.open_generation, (std::vector<int>{1, 0, 0}));
    // Each begin gets the length of the whole interval, two guest frames, and not its own share of
    // it.
    EXPECT_EQ(g_rec.begin_period, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(g_rec.ends, (std::vector<u32>{16384, 32768, 49152}));
    EXPECT_EQ(stats().passes, 3u);

    // A discarded view counts as a failed pass; the others still run.
    g_rec.ends.clear();
    // Fails the middle phase, so the test shows both that the loop goes on and that the count
    // drops to 2.
    const auto second_fails = [](CPUState*, void*, u32 alpha) { return alpha == 32768 ? 0 : 1; };
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &request, second_fails, nullptr), 2u);
    // The end callback gets 0 in place of 32768 for the discarded view.
    EXPECT_EQ(g_rec.ends, (std::vector<u32>{16384, 0, 49152}));
}

TEST_F(RenderPassFrame, RefusedPassesFallBackToTheCrossFadeAndBack) {
    const auto draw = [](CPUState*, void*, u32) { return 1; };
    const RenderPassFrameRequest request{20, 1, 0, 0, 0, 320, 240};
    // Set by hand because a frame without a change of refusal state does not write the blend mode.
    g_frame_interpolation_blend = 2;
    g_rec.status = 2;
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &request, draw, nullptr), 0u);
    EXPECT_EQ(g_frame_interpolation_blend, 1);
    g_rec.status = 0;
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &request, draw, nullptr), 3u);
    EXPECT_EQ(g_frame_interpolation_blend, 2);
    // Busy is not a refusal: hold stays.
    g_rec.status = 6;
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &request, draw, nullptr), 0u);
    EXPECT_EQ(g_frame_interpolation_blend, 2);
    // A session reset leaves the fallback standing: passes that work again bring hold back.
    g_rec.status = 2;
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &request, draw, nullptr), 0u);
    EXPECT_EQ(g_frame_interpolation_blend, 1);
    // Were the remembered fallback cleared here, the next good frame would see no change and the
    // mode would stay at 1.
    render_pass_reset_session();
    g_rec.status = 0;
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &request, draw, nullptr), 3u);
    EXPECT_EQ(g_frame_interpolation_blend, 2);
}

}  // namespace render_pass_frame_test
