/*
 * These tests drive the dynamic resolution driver with no GL context, real clock or real
 * controller behind it. Every outside call the driver makes goes through k_fake_ops to functions
 * that read and write the single global f, so a test scripts f, runs host frames with tick(), then
 * checks what f recorded and what g_dynres holds. Time is f.counter in nanoseconds and moves only
 * when a test, tick() or a renderer step adds to it, which is why durations can be checked
 * exactly. The fixture must reset f and install the table before the first set-up, and put the
 * real functions back last. The first tick after a set-up only stores a baseline, so most tests
 * begin with running(), which gets past it and past the game entry hold.
 */
#include "runtime/frame/dynres_driver.h"

#include <cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/frame/present_cadence.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/test/host_test_util.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/render_thread.h"

namespace {

using host_test::captured;

// One hold request as a controller received it; both values are in seconds, not counter ticks.
struct Hold {
    double now, seconds;
};

// The renderer, the controllers and the clock the driver talks to.
struct Fake {
    // With 240 reference lines and the fixture's 720-line minimum these defaults give a floor of 3
    // under a ceiling of 8, so the driver comes up enabled with room to step.
    int gl_active = 1, ceiling = 8, display = 1080;
    // The level the renderer is really at. Only an accepted step changes it, so it can differ from
    // the level a controller asks for.
    int live = 8;
    int step_ok = 1;
    std::vector<int> steps;
    // Running totals, not per-frame values: the driver takes the difference between two ticks, so
    // tests add to them. Entry 3 is the one used here, as swap time in nanoseconds.
    u64 ledger[6] = {};
    int rt_active = 0;
    std::vector<int> measure;
    // Running totals as well. The render thread test uses entry 0 as frames rendered, 1 as render
    // cost, 2 as CPU time and 3 as GPU time, the times in nanoseconds.
    u64 costs[6] = {};
    rt_stats rt{};
    u64 fg_generated = 0, fg_measured = 0, fg_cost_ns = 0;
    std::vector<std::pair<int, double>> fg_holds;
    // Must not start at 0, because a prev_counter of 0 means that no tick has happened yet.
    u64 counter = 5000000000ull;
    u64 step_cost_ticks = 2000000;  // 2 ms per renderer step

    std::vector<Hold> vb_holds, rt_holds;
    std::vector<DynresSample> vb_samples;
    std::vector<DynrtSample> rt_samples;
    // These stay in force until a test clears them, so each later sample asks for the same level
    // again.
    int vb_next = 0, rt_next = 0;  // 0: keep the level
    // Negative until the driver reports a step, so a missing report can't pass for a step that
    // cost nothing.
    double step_cost_noted = -1;
    double blocked_s = 0;
    std::vector<int> dynres_switch;  // the renderer's switch as set up
} f;

int fake_gl_active() { return f.gl_active; }
int fake_ceiling() { return f.ceiling; }
int fake_display() { return f.display; }
// Only the level and the ceiling are filled in; the rest of the statistics read as zero.
void fake_stats(GlDynresStats* out) {
    *out = GlDynresStats{};
    out->level = f.live;
    out->ceiling = f.ceiling;
}
// Records the request before deciding it, so refused steps show up in f.steps too. The clock moves
// on in either case, but the live level changes only when the step is accepted.
int fake_step(int level) {
    f.steps.push_back(level);
    f.counter += f.step_cost_ticks;
    if (f.step_ok) f.live = level;
    return f.step_ok;
}
// The size comes from the array in f, because the out parameter is only a pointer and its sizeof
// would be the size of a pointer.
void fake_ledger(u64 out[6]) { std::memcpy(out, f.ledger, sizeof f.ledger); }
int fake_rt_active() { return f.rt_active; }
int fake_measure(int on) {
    f.measure.push_back(on);
    return 0;
}
void fake_costs(u64 out[6]) { std::memcpy(out, f.costs, sizeof f.costs); }
void fake_rt_stats(rt_stats* out) { *out = f.rt; }
void fake_fg_costs(u64* g, u64* m, u64* c) {
    *g = f.fg_generated;
    *m = f.fg_measured;
    *c = f.fg_cost_ns;
}
void fake_fg_hold(int reason, double s) { f.fg_holds.emplace_back(reason, s); }
u64 fake_counter() { return f.counter; }
void fake_set_dynres(int on) { f.dynres_switch.push_back(on); }

// A template because the two controller types are unrelated but share these field names. Clearing
// the whole struct also drops any hold, forced level or armed descent from an earlier set-up.
template <typename C>
void init_c(C* c, int floor, int ceiling, int start) {
    std::memset(c, 0, sizeof *c);
    c->floor = floor;
    c->ceiling = ceiling;
    c->level = start;
}
void vb_params(DynresParams* p) {
    *p = DynresParams{};
    p->window_s = 0.1;
    p->late_factor = 1.1;
}
// The parameters are copied after init_c, which would otherwise wipe them with its memset.
const char* vb_init(DynresController* c, const DynresParams* p, int floor, int ceiling, int start) {
    init_c(c, floor, ceiling, start);
    c->params = *p;
    return "start";
}
// Plays back a scripted decision instead of making one. The reason text contains quotes on
// purpose, so the status JSON has to escape them, and the fixed load of 0.75 is what the trace
// test looks for as 0.750.
int vb_sample(DynresController* c, double now, const DynresSample* s) {
    f.vb_samples.push_back(*s);
    ++c->windows;
    if (f.vb_next) {
        c->level = f.vb_next;
        c->last_reason = "down \"busy\"";
        c->last_decision_s = now;
    }
    c->load = 0.75;
    return c->level;
}
// Setting hold_until matters as well as recording the call: the tests that let a hold run out rely
// on it. A later hold replaces the earlier one here, even if it ends sooner.
void vb_hold(DynresController* c, double now, double s) {
    f.vb_holds.push_back({now, s});
    c->hold_until = now + s;
}
// Level 0 releases the force and keeps the level reached, so the return value is the level in
// force in both cases.
int vb_force(DynresController* c, int level) {
    c->forced = level;
    if (level) c->level = level;
    return c->level;
}
void vb_step_cost(DynresController*, double s) { f.step_cost_noted = s; }
// Only level 8 is ever blocked, which gives the status test one known entry to look up.
double vb_blocked(const DynresController*, int level, double) { return level == 8 ? f.blocked_s : 0.0; }
void rt_params(DynrtParams* p) {
    *p = DynrtParams{};
    // The margin of 0.15 is what makes the status JSON report a budget of 0.85.
    p->window_s = 0.25;
    p->budget_margin = 0.15;
}
const char* rt_init(DynrtController* c, const DynrtParams* p, int floor, int ceiling, int start) {
    init_c(c, floor, ceiling, start);
    c->params = *p;
    return "start";
}
// Unlike vb_sample this leaves load and over alone, so a test can set them on g_dynres.rt by hand
// and they are still there when the driver looks after the sample.
int rt_sample(DynrtController* c, double now, const DynrtSample* s) {
    f.rt_samples.push_back(*s);
    ++c->windows;
    if (f.rt_next) {
        c->level = f.rt_next;
        c->last_decision_s = now;
    }
    return c->level;
}
void rt_hold(DynrtController* c, double now, double s) {
    f.rt_holds.push_back({now, s});
    c->hold_until = now + s;
}
void rt_arm(DynrtController* c) { c->descent_armed = 1; }
// Same contract as vb_force: 0 releases and the current level stays.
int rt_force(DynrtController* c, int level) {
    c->forced = level;
    if (level) c->level = level;
    return c->level;
}
double rt_blocked(const DynrtController*, int, double) { return 0.0; }

// Filled by position, so the order must follow the members of DynresDriverOps. Neighbours with the
// same signature, such as the first three, could be swapped without a compile error. The frequency
// of 1000000000 makes one counter tick a nanosecond.
const DynresDriverOps k_fake_ops = {
    fake_gl_active, fake_ceiling, fake_display,  fake_stats,    fake_step,    fake_ledger,  fake_rt_active,
    fake_measure,   fake_costs,   fake_rt_stats, fake_fg_costs, fake_fg_hold, fake_counter, 1000000000ull,
    vb_params,      vb_init,      vb_sample,     vb_hold,       vb_force,     vb_step_cost, vb_blocked,
    rt_params,      rt_init,      rt_sample,     rt_hold,       rt_arm,       rt_force,     rt_blocked,
    fake_set_dynres,
};

// A frame with nothing to disturb it. The window size is the same each time, so repeated steady
// ticks don't count as a resize.
DynresFrameInputs steady() {
    DynresFrameInputs in{};
    in.game_started = 1;
    in.window_w = 1280;
    in.window_h = 960;
    return in;
}

// Gives each test a fresh f, the fake table and known video settings, and leaves the driver
// switched off afterwards.
class DynresDriverTest : public ::testing::Test {
protected:
    host_test::Env env;
    void SetUp() override {
        // Comes before the table is installed and before any set-up, so nothing recorded by the
        // previous test is left to be counted.
        f = Fake{};
        dynres_set_ops(&k_fake_ops);
        g_video_internal_res = 0;
        g_video_internal_res_env = 0;
        g_video_dynres = 1;
        // With -1 here and 0 in the minimum's environment value below, the plain settings decide,
        // so tests can steer the driver through g_video_dynres and g_video_dynres_min.
        g_video_dynres_env = -1;
        g_video_dynres_min = 720;
        g_video_dynres_min_env = 0;
        g_video_ref_lines = 240;
        g_video_match_max_lines = 0;
        // Matches the 16683350 ns that tick() adds, so an undisturbed frame is exactly one guest
        // period long.
        g_guest_frame_period_ms = k_ntsc_frame_period_ms;
    }
    void TearDown() override {
        captured([] { dynres_setup(); });  // closes a trace
        // Without a context the second set-up leaves the driver disabled. Both set-ups must run
        // while the fakes are still installed, since they call through the table.
        f.gl_active = 0;
        captured([] { dynres_setup(); });
        dynres_set_ops(nullptr);
        g_video_dynres = 0;
        g_video_dynres_min = 720;
        g_video_internal_res = 0;
        g_video_match_max_lines = 0;
    }
    // Runs a set-up and returns the text it printed, so tests can compare the message or discard
    // it.
    std::string setup() {
        return captured([] { dynres_setup(); }).out;
    }
    // One host frame of 16.7 ms, with the pacer having waited `wait_ms` of it.
    void tick(const DynresFrameInputs& in, double wait_ms = 5.0) {
        // The clock and the pacer wait must both be in place before the tick, which measures the
        // window that ends at this counter value. A wait of 5 ms becomes 5000000 ticks.
        f.counter += 16683350;
        dynres_note_pacer_wait(static_cast<u64>(wait_ms * 1e6));
        dynres_tick_with(in);
    }
    // Set-up and the baseline tick of the game already running.
    void running() {
        // The first tick stores the baseline and the second takes the game entry hold of 5 s. That
        // hold stays in force in the controller; only the recorded calls are cleared, so a test
        // counts just its own.
        setup();
        // A failed ASSERT returns from this helper only, and the calling test carries on.
        ASSERT_EQ(g_dynres.enabled, 1);
        tick(steady());
        tick(steady());  // "game entry"
        f.vb_holds.clear();
        f.rt_holds.clear();
        f.vb_samples.clear();
    }
};

// The floor is the wanted line count divided by the reference lines, rounded up and kept between 1
// and the ceiling: 1080 / 240 = 4.5 gives 5, 200 / 240 gives 1, and 2160 / 240 = 9 is cut to 8. A
// minimum of -1 follows the display, limited by the request and the match cap, so a 4x request
// brings that 9 down to 4. Values such as -102 name a scale directly, here 2x.
TEST_F(DynresDriverTest, FloorsFromTheMinimumTheRequestAndTheDisplay) {
    const struct {
        const char* name;
        i32 min, min_env, request, cap, ref;
        int display, ceiling, floor;
    } cases[] = {
        {"720 lines", 720, 0, 0, 0, 240, 1080, 8, 3},
        {"1080 lines", 1080, 0, 0, 0, 240, 1080, 8, 5},
        {"display, request 4x", -1, 0, -104, 0, 240, 2160, 8, 4},
        {"display, request 4x, low ceiling", -1, 0, -104, 0, 240, 2160, 3, 3},
        {"display under a match cap", -1, 0, 0, 1080, 240, 2160, 8, 5},
        {"display beyond the ceiling", -1, 0, 0, 0, 240, 2160, 8, 8},
        {"display, request 1080 lines", -1, 0, 1080, 0, 240, 2160, 8, 5},
        {"preset 2x", -102, 0, 0, 0, 240, 1080, 8, 2},
        {"native", 1, 0, 0, 0, 240, 1080, 8, 1},
        {"below the reference", 200, 0, 0, 0, 240, 1080, 8, 1},
        {"environment 6x wins", 720, -106, 0, 0, 240, 1080, 8, 6},
        {"reference 0 counts as 240", 720, 0, 0, 0, 0, 1080, 8, 3},
        {"reference 480", 1080, 0, 0, 0, 480, 1080, 8, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_video_dynres_min = c.min;
        g_video_dynres_min_env = c.min_env;
        g_video_internal_res = c.request;
        g_video_match_max_lines = c.cap;
        g_video_ref_lines = c.ref;
        f.display = c.display;
        f.ceiling = c.ceiling;
        const std::string out = setup();
        // Both controllers get the same range at set-up, whichever will be in charge, and they get
        // it even when the driver ends up inert.
        EXPECT_EQ(g_dynres.vb.floor, c.floor);
        EXPECT_EQ(g_dynres.rt.floor, c.floor);
        EXPECT_EQ(g_dynres.vb.level, c.ceiling);
        // With floor and ceiling equal there is nothing to move between, so the driver stays
        // disabled although the feature was asked for.
        EXPECT_EQ(g_dynres.enabled, c.floor < c.ceiling ? 1 : 0);
        const int ref = c.ref > 0 ? c.ref : 240;
        const std::string state = c.floor < c.ceiling ? "on" : "inert (floor = ceiling)";
        EXPECT_EQ(out, "halcyne: dynamic resolution " + state + ": " + std::to_string(c.floor) + "x.." +
                           std::to_string(c.ceiling) + "x (" + std::to_string(c.floor * ref) + ".." +
                           std::to_string(c.ceiling * ref) + " lines)\n");
    }
}

// The reason is printed only when dynamic resolution is wanted and a context exists but its
// ceiling is fixed at 1. Without a context set-up stays silent even with the setting on.
TEST_F(DynresDriverTest, NoContextOrNoCeilingLeavesItOff) {
    f.ceiling = 1;
    EXPECT_EQ(setup(),
              "halcyne: dynamic resolution off: the internal scale is fixed here (1x, the high-resolution "
              "window, or dual raster)\n");
    EXPECT_EQ(g_dynres.enabled, 0);
    g_video_dynres = 0;
    EXPECT_EQ(setup(), "");  // not wanted: nothing to explain
    g_video_dynres = 1;
    f.gl_active = 0;
    f.ceiling = 8;
    EXPECT_EQ(setup(), "");
    EXPECT_EQ(g_dynres.enabled, 0);
    EXPECT_EQ(psx_dynres_force(3), -1);
    // Starting at 9 shows that the zeros were really written; the null arguments cover callers
    // that want only some of the values.
    int enabled = 9, floor = 9;
    psx_dynres_summary(&enabled, nullptr, &floor, nullptr);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(floor, 0);
}

// The renderer's switch follows the setting before its ceiling is read, only with a context.
TEST_F(DynresDriverTest, SetUpSwitchesTheRendererFirst) {
    setup();
    g_video_dynres = 0;
    setup();
    f.gl_active = 0;
    setup();
    EXPECT_EQ(f.dynres_switch, (std::vector<int>{1, 0}));
}

TEST_F(DynresDriverTest, FirstTickStoresTheBaselineOnly) {
    setup();
    // A total that is already running before the first tick. If it leaked into the next window,
    // busy would be off by 123 ns, well outside the tolerance of 1e-9 s.
    f.ledger[3] = 123;
    tick(steady());
    EXPECT_TRUE(f.vb_samples.empty());
    EXPECT_TRUE(f.vb_holds.empty());
    // The second measures the window: 16.68 ms, 5 ms of it waiting, 1 ms swapping.
    f.ledger[3] += 1000000;
    tick(steady());
    ASSERT_EQ(f.vb_samples.size(), 1u);
    EXPECT_NEAR(f.vb_samples[0].interval, 0.01668335, 1e-9);
    // 16.68335 - 5 - 1 = 10.68335 ms. The first tick also reported a 5 ms wait, so a baseline that
    // missed it would subtract 10 instead of 5.
    EXPECT_NEAR(f.vb_samples[0].busy, 0.01668335 - 0.005 - 0.001, 1e-9);
    EXPECT_NEAR(f.vb_samples[0].period, 0.01668335, 1e-9);
    // That was the game's entry: a 5 s hold, the window counts.
    ASSERT_EQ(f.vb_holds.size(), 1u);
    EXPECT_EQ(f.vb_holds[0].seconds, 5.0);
    EXPECT_EQ(f.vb_samples[0].disturbed, 0);
    EXPECT_STREQ(g_dynres.hold_reason, "game entry");
}

// Each row makes one frame with one or two causes, and the rows with two show which one names the
// hold. Boot marks the window as disturbed without asking for a hold.
TEST_F(DynresDriverTest, ReasonsInTheirOrder) {
    running();
    const struct {
        const char* name;
        void (*edit)(DynresFrameInputs*);
        const char* reason;
        double hold;
        int disturbed;
    } cases[] = {
        {"steady", [](DynresFrameInputs*) {}, nullptr, 0, 0},
        {"boot", [](DynresFrameInputs* in) { in->game_started = 0; }, "boot", 0, 1},
        {"fast forward", [](DynresFrameInputs* in) { in->fast_forward = 1; }, "fast-forward", 1, 1},
        {"movie over fast forward",
         [](DynresFrameInputs* in) {
             in->fast_forward = 1;
             in->no_display_or_fmv = 1;
         },
         "FMV or no display", 1, 1},
        {"overlay compile", [](DynresFrameInputs* in) { in->overlay_compile = 1; }, "overlay compile", 1, 1},
        {"resim over compile",
         [](DynresFrameInputs* in) {
             in->overlay_compile = 1;
             in->resim = 1;
         },
         "resim", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DynresFrameInputs in = steady();
        c.edit(&in);
        f.vb_holds.clear();
        f.vb_samples.clear();
        tick(in);
        ASSERT_EQ(f.vb_samples.size(), 1u);
        EXPECT_EQ(f.vb_samples[0].disturbed, c.disturbed);
        EXPECT_EQ(f.vb_holds.size(), c.hold > 0 ? 1u : 0u);
        if (c.hold > 0) {
            EXPECT_EQ(f.vb_holds[0].seconds, c.hold);
        }
        // The steady row has no expected text, because the game entry hold from running() is still
        // in force and keeps its reason.
        if (c.reason) {
            EXPECT_STREQ(g_dynres.hold_reason, c.reason);
        }
        // Two seconds outlast the one-second holds in the table, so one row's hold doesn't reach
        // into the next.
        f.counter += 2000000000ull;  // let any hold run out
        tick(steady());              // back to the game: "game entry" after boot
    }
}

TEST_F(DynresDriverTest, WindowResizeCountsOnlyAfterAFirstObservation) {
    setup();
    DynresFrameInputs in = steady();
    // A size of 0x0 means no window, so it must not become the size that later frames are compared
    // with.
    in.window_w = in.window_h = 0;
    tick(in);
    tick(in);
    f.vb_holds.clear();
    in = steady();  // 0x0 -> 1280x960: the first real observation
    tick(in);
    EXPECT_TRUE(f.vb_holds.empty());
    in.window_w = 1920;
    in.window_h = 1080;
    tick(in);
    ASSERT_EQ(f.vb_holds.size(), 1u);
    EXPECT_EQ(f.vb_holds[0].seconds, 1.0);
    EXPECT_STREQ(g_dynres.hold_reason, "window resize");
    EXPECT_EQ(f.vb_samples.back().disturbed, 0);
    // The new size is now the reference, so the same size again takes no second hold.
    tick(in);
    EXPECT_EQ(f.vb_holds.size(), 1u);
}

// The same resume request of 2 s is handled by whichever controller is in charge: the vblank one
// holds for the full 2 s, the render thread one for 0.5 s with its descent armed. Only a load
// during boot also marks the window as disturbed.
TEST_F(DynresDriverTest, StateLoadHoldsPerControllerAndPhase) {
    const struct {
        const char* name;
        bool render_thread, boot;
        double hold;
        int disturbed;
        int armed;
    } cases[] = {
        {"vblank, running", false, false, 2.0, 0, 0},
        {"render thread, running", true, false, 0.5, 0, 1},
        {"vblank, boot", false, true, 2.0, 1, 0},
        {"render thread, boot", true, true, 2.0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a new fake, clock included; running() then sets the driver up again
        // to match.
        f = Fake{};
        running();
        if (c.render_thread) {
            f.rt_active = 1;
            tick(steady());
            ASSERT_EQ(g_dynres.rt_mode, 1);
            EXPECT_STREQ(g_dynres.hold_reason, "render thread started");
            // Cleared so that the check below sees only what the state load does, not anything
            // left from the render thread's start.
            g_dynres.rt.descent_armed = 0;
            f.counter += 2000000000ull;
            f.rt_holds.clear();
            f.rt_samples.clear();
        }
        DynresFrameInputs in = steady();
        in.game_started = c.boot ? 0 : 1;
        // Only leaves a pending request. The next tick turns it into a hold and sets pending_hold
        // back to 0.
        dynres_note_resume_hold(2.0);
        tick(in);
        const auto& holds = c.render_thread ? f.rt_holds : f.vb_holds;
        ASSERT_EQ(holds.size(), 1u);
        EXPECT_EQ(holds[0].seconds, c.hold);
        EXPECT_STREQ(g_dynres.hold_reason, "savestate load");
        const int disturbed = c.render_thread ? f.rt_samples.back().disturbed : f.vb_samples.back().disturbed;
        EXPECT_EQ(disturbed, c.disturbed);
        EXPECT_EQ(g_dynres.rt.descent_armed, c.armed);
        EXPECT_EQ(g_dynres.pending_hold, 0.0);
        // Once the holds have run out (a boot ends in the game's entry first) the reason clears.
        tick(steady());
        // Six seconds are needed because the boot rows take the 5 s game entry hold on the steady
        // tick just before.
        f.counter += 6000000000ull;
        tick(steady());
        EXPECT_STREQ(g_dynres.hold_reason, "");
    }
}

TEST_F(DynresDriverTest, RenderThreadStartAndStopReinitialiseAtTheLiveLevel) {
    running();
    // A force is applied at once, without waiting for a tick, and it must survive the change of
    // controller below.
    EXPECT_EQ(psx_dynres_force(5), 5);
    EXPECT_EQ(f.live, 5);
    f.rt_active = 1;
    // A count from before the measuring began. The first sample must show 0 frames, not 100.
    f.costs[0] = 100;
    tick(steady());
    EXPECT_EQ(g_dynres.rt_mode, 1);
    EXPECT_EQ(f.measure, std::vector<int>{1});
    EXPECT_EQ(g_dynres.rt.level, 5);
    EXPECT_EQ(g_dynres.rt.forced, 5);
    ASSERT_EQ(f.rt_holds.size(), 1u);
    EXPECT_EQ(f.rt_holds[0].seconds, 1.0);
    ASSERT_EQ(f.rt_samples.size(), 1u);
    EXPECT_EQ(f.rt_samples[0].frames, 0);  // the cost counters became the baseline

    // Render-thread windows: frames rendered, their cost and the generated frames' share.
    f.costs[0] += 2;
    f.costs[1] += 20000000;  // 20 ms of render cost
    f.costs[2] += 4000000;   // CPU 4 ms
    f.costs[3] += 6000000;   // GPU 6 ms
    f.costs[4] += 2;
    // 8 ms over 4 measured frames is 2 ms each, and 3 generated frames make 6 ms. That share is
    // added to the 20 ms of render cost, so render_time is 26 ms.
    f.fg_measured = 4;
    f.fg_cost_ns = 8000000;  // 2 ms per generated frame
    f.fg_generated = 3;
    f.rt.frames_ahead_wait_ns = 1000000;
    tick(steady());
    const DynrtSample& s = f.rt_samples.back();
    EXPECT_EQ(s.frames, 2);
    EXPECT_NEAR(s.frame_gen_cost, 0.006, 1e-12);
    EXPECT_NEAR(s.render_time, 0.026, 1e-12);
    EXPECT_NEAR(s.stall, 0.001, 1e-12);
    // Averages over the two frames: 4 ms of CPU time and 6 ms of GPU time give 2 and 3.
    EXPECT_NEAR(g_dynres.cpu_ms, 2.0, 1e-9);
    EXPECT_NEAR(g_dynres.gpu_ms, 3.0, 1e-9);

    // A step down holds frame generation back; over budget holds it briefly.
    f.rt_next = 4;
    tick(steady());
    ASSERT_EQ(f.fg_holds.size(), 1u);
    EXPECT_EQ(f.fg_holds[0], std::make_pair(0, 0.25));
    EXPECT_EQ(f.live, 4);
    f.rt_next = 0;
    // Set by hand because the fake sampler touches neither field. With the level unchanged, the
    // hold that follows can only come from being over budget, and it carries reason 1 instead of
    // 0.
    g_dynres.rt.over = 1;
    g_dynres.rt.load = 0.9;
    tick(steady());
    ASSERT_EQ(f.fg_holds.size(), 2u);
    EXPECT_EQ(f.fg_holds[1], std::make_pair(1, 0.1));

    EXPECT_EQ(psx_dynres_force(0), 4);  // released at the level in force
    f.rt_active = 0;
    f.vb_holds.clear();
    tick(steady());
    EXPECT_EQ(g_dynres.rt_mode, 0);
    EXPECT_EQ(f.measure, (std::vector<int>{1, 0}));
    // The vblank controller last stood at 5. It restarts at 4, the renderer's live level, so the
    // handover causes no jump.
    EXPECT_EQ(g_dynres.vb.level, 4);
    EXPECT_EQ(g_dynres.vb.forced, 0);
    ASSERT_EQ(f.vb_holds.size(), 1u);
    EXPECT_EQ(f.vb_holds[0].seconds, 1.0);
    EXPECT_STREQ(g_dynres.hold_reason, "render thread stopped");
}

// Follows one accepted step from decision to trace line, then two refused ones.
TEST_F(DynresDriverTest, StepsAreAppliedTracedAndRefusalsRetried) {
    const auto dir = host_test::fresh_dir("dynres");
    const auto path = dir / "trace.csv";
    // Must be set before running(), as the trace is opened from set-up.
    env.set("PSX_DYNRES_TRACE", path.c_str());
    running();
    f.vb_next = 6;
    tick(steady());
    EXPECT_EQ(f.steps, std::vector<int>{6});
    EXPECT_EQ(f.live, 6);
    EXPECT_NEAR(f.step_cost_noted, 0.002, 1e-12);
    // The next window's busy time leaves the step out; the trace gets the step line.
    f.vb_next = 0;
    tick(steady());
    // The step's 2 ms lengthen the interval to 18.68335 ms and are then taken out again with the 5
    // ms wait, leaving 11.68335 ms. Otherwise the cost of changing level would look like load.
    EXPECT_NEAR(f.vb_samples.back().busy, 0.01868335 - 0.005 - 0.002, 1e-9);
    EXPECT_NEAR(g_dynres.step_interval_ms, 16.68335 + 2.0, 1e-6);
    // A refused step changes nothing and is tried again on the next tick.
    f.step_ok = 0;
    f.vb_next = 5;
    tick(steady());
    tick(steady());
    EXPECT_EQ(f.steps, (std::vector<int>{6, 5, 5}));
    EXPECT_EQ(f.live, 6);
    // Refused steps leave the last step record alone, so it still describes the move to 6.
    EXPECT_EQ(g_dynres.step_to, 6);

    env.set("PSX_DYNRES_TRACE", nullptr);
    // The file is read only after this set-up has closed it, so no lines are left in a write
    // buffer.
    captured([] { dynres_setup(); });  // closes the trace
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    for (std::string l; std::getline(text, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "t_s,level,load,late,vblank_hz,decision");
    EXPECT_NE(lines[1].find(",8,0.750,0,0.00,"), std::string::npos) << lines[1];
    bool step = false, decision = false;
    for (const auto& l : lines) {
        // Step lines share the window lines' columns but leave load, late and vblank_hz empty.
        if (l.find(",6,,,,step 8->6 2.00 ms interval 18.68 ms") != std::string::npos) step = true;
        if (l.find(",6,0.750,0,0.00,down \"busy\"") != std::string::npos) decision = true;
    }
    EXPECT_TRUE(step) << text.str();
    EXPECT_TRUE(decision) << text.str();
}

// A forced level may lie below the floor: 2 is accepted although the range is 3 to 3. Text that
// isn't a number counts as no force, so the second set-up is inert again and takes no step.
TEST_F(DynresDriverTest, ForcedLevelEnablesEvenAnInertDriver) {
    f.ceiling = 3;  // 720 lines: floor 3 = ceiling
    env.set("PSX_DYNRES_FORCE", "2");
    setup();
    EXPECT_EQ(g_dynres.enabled, 1);
    EXPECT_EQ(f.steps, std::vector<int>{2});
    EXPECT_EQ(g_dynres.vb.forced, 2);
    EXPECT_EQ(g_dynres.rt.forced, 2);
    env.set("PSX_DYNRES_FORCE", "x");
    f.steps.clear();
    setup();
    EXPECT_EQ(g_dynres.enabled, 0);
    EXPECT_TRUE(f.steps.empty());
}

// The status text is a bare member list, so braces are added to make it an object. The result is
// null if it doesn't parse; otherwise the caller frees it with cJSON_Delete.
cJSON* parse_members(const char* members) { return cJSON_Parse((std::string("{") + members + "}").c_str()); }

TEST_F(DynresDriverTest, StatusJsonParsesInBothModes) {
    running();
    f.blocked_s = 3.25;
    f.vb_next = 7;
    tick(steady());  // a decision text with quotes in it
    char buf[4096];
    const int n = psx_dynres_status_json(buf, sizeof buf);
    ASSERT_GT(n, 0);
    // The returned length leaves out the terminating NUL.
    ASSERT_EQ(static_cast<size_t>(n), std::strlen(buf));
    cJSON* j = parse_members(buf);
    ASSERT_NE(j, nullptr) << buf;
    EXPECT_EQ(cJSON_GetObjectItem(j, "enabled")->valueint, 1);
    EXPECT_EQ(cJSON_GetObjectItem(j, "requested")->valueint, 1);
    EXPECT_EQ(cJSON_GetObjectItem(j, "floor")->valueint, 3);
    EXPECT_EQ(cJSON_GetObjectItem(j, "level")->valueint, 7);
    EXPECT_EQ(cJSON_GetObjectItem(j, "internal_lines")->valueint, 7 * 240);
    EXPECT_STREQ(cJSON_GetObjectItem(j, "last_reason")->valuestring, "down \"busy\"");
    // The time is written with one decimal, and 3.25 comes out as 3.2.
    EXPECT_DOUBLE_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(j, "up_blocked"), "8")->valuedouble, 3.2);
    // The mode member appears only while the render thread controller is in charge, as the second
    // half shows.
    EXPECT_EQ(cJSON_GetObjectItem(j, "mode"), nullptr);
    cJSON_Delete(j);

    f.rt_active = 1;
    tick(steady());
    psx_dynres_status_json(buf, sizeof buf);
    j = parse_members(buf);
    ASSERT_NE(j, nullptr) << buf;
    EXPECT_STREQ(cJSON_GetObjectItem(j, "mode")->valuestring, "render_thread");
    EXPECT_STREQ(cJSON_GetObjectItem(j, "hold")->valuestring, "render thread started");
    EXPECT_DOUBLE_EQ(cJSON_GetObjectItem(j, "budget")->valuedouble, 0.85);
    cJSON_Delete(j);

    // A short buffer still ends in a NUL.
    char tiny[16];
    // The return value is the length actually written, 16 - 1 = 15, not the length the full text
    // would need as with snprintf.
    EXPECT_EQ(psx_dynres_status_json(tiny, sizeof tiny), 15);
    EXPECT_EQ(std::strlen(tiny), 15u);
}

}  // namespace
