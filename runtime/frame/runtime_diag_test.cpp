/*
 * Exercises the runtime diagnostics through their public calls and checks both the text they print
 * and the records they keep. Tests set environment variables, capture standard output and error
 * around the calls, then read g_runtime_perf or the ring getters. s_frame_count serves as the
 * shared clock: the tests write it by hand, and the bench window, the rings and the stack probe
 * take their frame numbers from it. The post-load probe tests also feed the GPU one GP0 word per
 * vblank, or none, so that the probe sees a drawing or a stalled guest.
 */
#include "runtime/frame/runtime_diag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/common/run_mode.h"
#include "runtime/frame/host_frame.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/interp.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/host/test/host_test_util.h"
#include "runtime/platform/host_clock.h"

namespace {

using host_test::captured;
using host_test::count_of;

// The diagnostics and s_frame_count are process-wide, so they are reset on both sides of a test;
// otherwise ring totals or an already read environment would carry over into the next one.
class RuntimeDiag : public ::testing::Test {
protected:
    host_test::Env env;
    void SetUp() override {
        runtime_diag_reset_for_tests();
        s_frame_count = 0;
    }
    void TearDown() override {
        runtime_diag_reset_for_tests();
        s_frame_count = 0;
    }
};

// Values outside 250..600000 are pulled to the nearer end: 100 becomes 250 and 10000000 becomes
// 600000. Text that is not a plain positive number ("5s", empty, "-300") is refused with a message
// and leaves the default 5000. The 23-digit value is too large to store, yet it counts as a high
// number and is clamped, not refused.
TEST_F(RuntimeDiag, ReportIntervalIsParsedAndClamped) {
    const struct {
        const char* value;
        unsigned interval;
        bool refused;
    } cases[] = {
        {nullptr, 5000, false}, {"100", 250, false}, {"7000", 7000, false}, {"10000000", 600000, false},
        {"5s", 5000, true},     {"", 5000, true},    {"-300", 5000, true},  {"99999999999999999999999", 600000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // The environment is read once per reset, so without this each later row would still see
        // the first row's interval.
        runtime_diag_reset_for_tests();
        env.set("PSX_RUNTIME_PERF_DIAG", "1");
        env.set("PSX_RUNTIME_PERF_DIAG_MS", c.value);
        const auto o = captured([] { runtime_perf_init(); });
        EXPECT_EQ(g_runtime_perf.interval_ms, c.interval);
        EXPECT_EQ(o.out, "halcyne: runtime perf diagnostics enabled: interval=" + std::to_string(c.interval) + " ms\n");
        // The unset row has a null value and is not a refused one, so no string is ever built from
        // null here.
        if (c.refused) {
            EXPECT_EQ(o.err, std::string("halcyne: ignoring invalid PSX_RUNTIME_PERF_DIAG_MS='") + c.value + "'\n");
        } else {
            EXPECT_EQ(o.err, "");
        }
    }
    // Off: nothing read, nothing said.
    for (const char* off : {"0", ""}) {
        runtime_diag_reset_for_tests();
        env.set("PSX_RUNTIME_PERF_DIAG", off);
        // Goes in through the frame tick and not through init, because the first tick has to read
        // the environment by itself.
        const auto o = captured([] { runtime_perf_frame_tick(); });
        EXPECT_EQ(runtime_perf_enabled(), 0);
        EXPECT_EQ(o.out + o.err, "");
    }
}

TEST_F(RuntimeDiag, BenchWindowPrintsOneLineAtItsEnd) {
    env.set("PSX_RUNTIME_PERF_DIAG", "1");
    // Each entry breaks one rule: a start below 1, an end that is not after the start (10:10,
    // 5:3), a missing part ("10", "10:", empty) or no digits. Diagnostics stay switched on
    // meanwhile, so only the error text is compared.
    for (const char* bad : {"0:10", "10:10", "10", "", "a:b", "5:3", "10:"}) {
        runtime_diag_reset_for_tests();
        env.set("PSX_BENCH_WINDOW", bad);
        const auto o = captured([] { runtime_perf_init(); });
        EXPECT_EQ(g_runtime_perf.bench_on, 0) << bad;
        EXPECT_EQ(o.err, std::string("halcyne: ignoring invalid PSX_BENCH_WINDOW='") + bad +
                             "' (expected start:end, start >= 1, end > start)\n");
    }
    runtime_diag_reset_for_tests();
    env.set("PSX_BENCH_WINDOW", "600:1200");
    const auto o = captured([] {
        // The global itself is the loop variable, so every call sees the frame number it would see
        // in a real run. The loop goes 100 frames past the window's end to show that the line is
        // not printed again.
        for (s_frame_count = 1; s_frame_count <= 1300; ++s_frame_count) {
            runtime_perf_frame_tick();
            runtime_perf_section_end(psx_host_perf_counter(), k_perf_pacer);
            runtime_perf_mark_frame_end(psx_host_perf_counter());
        }
    });
    EXPECT_NE(o.out.find("halcyne: runtime perf diagnostics enabled: interval=5000 ms, bench=600:1200\n"),
              std::string::npos);
    EXPECT_EQ(count_of(o.out, "[BENCH] "), 1);
    // The frame count is end minus start, 1200 - 600 = 600. The wall time depends on the machine,
    // so the match stops before its value.
    EXPECT_NE(o.out.find("[BENCH] window=600:1200 frames=600 wall_ms="), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(" capture_last_dispatch_delta=0\n"), std::string::npos);
}

TEST_F(RuntimeDiag, PeriodicReportFollowsItsBaseline) {
    env.set("PSX_RUNTIME_PERF_DIAG", "1");
    // 250 ms is the shortest interval the clamp lets through, which keeps the sleep below short.
    env.set("PSX_RUNTIME_PERF_DIAG_MS", "250");
    auto first = captured([] {
        s_frame_count = 1;
        runtime_perf_frame_tick();
        runtime_perf_diag_tick();  // the baseline only
        runtime_perf_diag_tick();
    });
    // The second tick follows the baseline at once, well inside the interval, so it must stay
    // silent.
    EXPECT_EQ(count_of(first.out, "runtime cadence"), 0);
    // Slightly longer than the 250 ms interval, so the next tick is due for exactly one report.
    psx_host_sleep_ms(260);
    s_frame_count = 16;
    auto second = captured([] { runtime_perf_diag_tick(); });
    ASSERT_EQ(count_of(second.out, "halcyne: runtime cadence: guest="), 1) << second.out;
    EXPECT_NE(second.out.find(" Hz, spu=0.0 Hz, audio_fill=0.0 ms, underruns=+0, overflows=+0, corr=+0.00000; GL "),
              std::string::npos)
        << second.out;
    EXPECT_NE(second.out.find("; capture triggers=+0 overlays=+0 last_dispatch_delta=0\n"), std::string::npos);
    EXPECT_EQ(count_of(second.out, "halcyne: VR "), 0);  // no VR session
}

TEST_F(RuntimeDiag, CaptureAndProviderPollTimesCountFromTheirOwnStart) {
    // Without a debug span hook the span start is 0: the perf buckets must not start there.
    env.set("PSX_RUNTIME_PERF_DIAG", "1");
    captured([] { runtime_perf_init(); });
    ASSERT_EQ(runtime_perf_enabled(), 1);
    g_headless = 1;
    gr_set_backend(0);
    gpu_init();
    // Taken before the body runs, so spent covers both sections and is an upper limit for each
    // bucket. A bucket measured from 0 would gain the whole raw counter value, far more than
    // spent.
    const u64 start = psx_host_perf_counter();
    HostFrameResult r{};
    captured([&] { sdl_vblank_present_body(&r); });
    const u64 spent = psx_host_perf_counter() - start;
    EXPECT_LE(g_runtime_perf.autocapture_ticks, spent);
    EXPECT_LE(g_runtime_perf.provider_poll_ticks, spent);
    // The fixture does not reset this flag, so the test puts it back itself.
    g_headless = 0;
}

// 5000 commits into 4096 slots leave sequence numbers 904 to 4999 readable. Number 903 has been
// overwritten and 5000 is not written yet, so both lookups must return 0.
TEST_F(RuntimeDiag, PresentRingKeepsTheLastFourThousandNinetySix) {
    for (int i = 0; i < 5000; ++i) {
        s_frame_count = static_cast<u64>(i);
        // The height and output width lie outside the u16 range on purpose: 70000 must be stored
        // as 65535 and -5 as 0, not wrapped.
        PresentRingEntry* e = present_ring_commit(i % 4, 320 + i, 70000, -5);
        // Written after the commit, and the getter must still return it: the pointer has to lead
        // to the slot in the ring, not to a copy.
        if (i == 4999) e->fallback = 1;
    }
    const u64 total = present_ring_total();
    ASSERT_EQ(total, 5000u);
    PresentRingEntry e{};
    EXPECT_EQ(present_ring_get(total - 4097, &e), 0);
    EXPECT_EQ(present_ring_get(total, &e), 0);
    ASSERT_EQ(present_ring_get(total - 4096, &e), 1);
    EXPECT_EQ(e.frame, 5000u - 4096u);
    // The oldest kept entry is i = 904, so its width is 320 + 904 = 1224.
    EXPECT_EQ(e.display_w, 320u + 904u);
    EXPECT_EQ(e.display_h, 65535u);  // saturated
    EXPECT_EQ(e.out_w, 0u);
    ASSERT_EQ(present_ring_get(total - 1, &e), 1);
    EXPECT_EQ(e.kind, 4999 % 4);
    EXPECT_EQ(e.fallback, 1);
}

// The widescreen fields are the widescreen engine's debug record at the present.
TEST_F(RuntimeDiag, PresentRingCopiesTheWidescreenRecord) {
    // These widescreen globals are outside the fixture's reset, so they are saved here and
    // restored at the end.
    const i32 tag = ws_last_tag_stamp;
    const int gte = ws_gte_count, ovh = ws_ovh_count;
    // The distance is frame minus tag: 5000 - 4990 = 10 is too old for gameplay, 5000 - 4999 = 1
    // is recent enough, and 100 - (-1000) = 1100 shows that a negative tag works. A frame number
    // above 2^40 gives a distance that does not fit an i32, so INT32_MAX is expected. 65536 is the
    // smallest count that would wrap to 0 if it were merely cut to 16 bits.
    struct Case {
        u64 frame;
        i32 tag;
        int gte, ovh;
        i32 since;
        u16 gte_out, ovh_out;
        u8 game_mode;  // a tag within the last 3 frames means gameplay
    } cases[] = {
        {5000, 4990, 1234, 7, 10, 1234, 7, 0},
        {5000, 4999, 12, 0, 1, 12, 0, 1},
        {100, -1000, 70000, 65536, 1100, 65535, 65535, 0},                 // saturated counts
        {(u64{1} << 40) + 100, 0, 0, 0, INT32_MAX, 0, 0, 0},               // clamped distance
    };
    for (const Case& c : cases) {
        s_frame_count = c.frame;
        ws_last_tag_stamp = c.tag;
        ws_gte_count = c.gte;
        ws_ovh_count = c.ovh;
        present_ring_commit(3, 320, 240, 640);
        PresentRingEntry e{};
        ASSERT_EQ(present_ring_get(present_ring_total() - 1, &e), 1);
        EXPECT_EQ(e.frames_since_ws_tag, c.since) << c.frame;
        EXPECT_EQ(e.gte_vertices_prev, c.gte_out) << c.frame;
        EXPECT_EQ(e.overhead_prev, c.ovh_out) << c.frame;
        EXPECT_EQ(e.ws_mode, c.game_mode) << c.frame;
        EXPECT_EQ(e.backdrop, 0u);
    }
    ws_last_tag_stamp = tag;
    ws_gte_count = gte;
    ws_ovh_count = ovh;
}

// The first state equals the reset state and adds nothing. Rows 1, 2, 4, 5 and 6 each differ from
// the row before, which makes five entries, and entry 1 is row 2, noted at frame 102.
TEST_F(RuntimeDiag, LoadTransitionsAreNotedOnChangeOnly) {
    const int states[][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {0, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < 8; ++i) {
        s_frame_count = 100 + static_cast<u64>(i);
        // Load is passed as 7 to show that any nonzero value is stored as 1, and the run length
        // 70000 to show that it stops at 65535.
        load_transition_note(states[i][0], states[i][1] ? 7 : 0, states[i][2], 70000);
    }
    ASSERT_EQ(load_transition_total(), 5u);
    LoadTransitionEntry e{};
    ASSERT_EQ(load_transition_get(1, &e), 1);
    EXPECT_EQ(e.frame, 102u);
    EXPECT_EQ(e.read, 1);
    EXPECT_EQ(e.load, 1);
    EXPECT_EQ(e.turbo, 0);
    EXPECT_EQ(e.load_run, 65535u);
    EXPECT_EQ(load_transition_get(5, &e), 0);
    // The first of these repeats the all-zero state that is already in force, so 600 calls add 599
    // entries and the total becomes 604. With 512 slots, entry 91 is gone and entry 92 is the
    // oldest left.
    for (int i = 0; i < 600; ++i) load_transition_note(i & 1, 0, 0, 0);
    EXPECT_EQ(load_transition_get(load_transition_total() - 513, &e), 0);
    EXPECT_EQ(load_transition_get(load_transition_total() - 512, &e), 1);
}

TEST_F(RuntimeDiag, StackProbeSamplesEveryHundredTwentyEighthFrame) {
    // The loop ends with s_frame_count at 128, so the single tick after it is the one that falls
    // on the sampling stride. Until then the live figures move but the sample count stays 0.
    for (s_frame_count = 1; s_frame_count < 128; ++s_frame_count) stack_usage_probe_tick();
    EXPECT_EQ(g_stack_prof_seq, 0);
    EXPECT_GT(g_stack_used_now_kb, 0);
    EXPECT_GE(g_stack_used_max_kb, g_stack_used_now_kb);
    EXPECT_EQ(g_stack_frame_now, 127u);
    stack_usage_probe_tick();
    ASSERT_EQ(g_stack_prof_seq, 1);
    EXPECT_EQ(g_stack_prof[0].frame, 128u);
    EXPECT_EQ(g_stack_prof[0].kb, static_cast<u32>(g_stack_used_now_kb));
}

// The diagnostics are reset first, then the GPU is initialised, because run() writes GP0 words to
// it.
class PostLoadProbe : public RuntimeDiag {
protected:
    void SetUp() override {
        RuntimeDiag::SetUp();
        gr_set_backend(0);
        gpu_set_power_on_video_mode(0);
        gpu_init();
    }
    // Runs the probe's vblanks; `stalled(i)` says whether vblank i (1-based) sent no GP0 command.
    template <typename F>
    std::string run(int vblanks, F stalled) {
        return captured([&] {
                   for (int i = 1; i <= vblanks; ++i) {
                       // The word goes out before the probe call, so it counts towards this same
                       // vblank; a vblank without one looks like a stall.
                       if (!stalled(i)) gpu_write_gp0(0);
                       post_load_probe_on_vblank(0, 1);
                   }
               })
            .err;
    }
};

// The probe line's counters are the core's, as differences since the previous probe frame.
TEST_F(PostLoadProbe, CountersAreTheCoresDifferences) {
    env.set("PSX_POST_LOAD_PROBE", "1");
    ASSERT_EQ(post_load_probe_arm(), 1);
    int i = 0;
    // The stall predicate doubles as a hook that runs before each probe call. It always returns
    // false, so neither vblank is a stall.
    const std::string err = run(2, [&](int) {
        // Before each probe frame: the second frame's differences only.
        const u64 k = ++i;
        // Each counter grows by its own factor times k. On the second frame the raise counter
        // gains 2 and the deliver counter 4; printing totals instead of differences would show 3
        // and 6.
        g_vblank_raise_count += k;
        g_vblank_deliver_count += 2 * k;
        g_vblank_ack_count += 3 * k;
        g_dirty_ram_blocks_run += 4 * k;
        g_dirty_pump_count += 5 * k;
        g_guest_store_count += 6 * k;
        g_plp_svc_calls += 7 * k;
        g_idle_skip_count += 8 * k;
        g_idle_skip_cycles += 9 * k;
        g_plp_adv_calls += 10 * k;
        g_plp_adv_sum += 11 * k;
        // A peak cannot be taken as a difference, so the probe has to clear it at each frame. If
        // it did not, the second line would show 500 where 12 * 2 = 24 is expected.
        if (k == 1) g_plp_adv_max_chunk = 500;  // the first frame's, not the second's
        g_plp_adv_max_chunk = std::max<u32>(g_plp_adv_max_chunk, static_cast<u32>(12 * k));
        return false;
    });
    const size_t second = err.find("post_load_probe #2: ");
    ASSERT_NE(second, std::string::npos) << err;
    // Only the second line is searched, so a match in the first frame's line cannot satisfy the
    // test.
    const std::string line = err.substr(second, err.find('\n', second) - second);
    for (const char* want : {" vb(r=2 d=4 a=6) ", " dirty_blks=8 ", " dpump=10 stores=12 ",
                             " adv(n=20 sum=22 max=24 svc=14)", " idle_skip(n=16 cyc=18) "})
        EXPECT_NE(line.find(want), std::string::npos) << want << " in " << line;
}

TEST_F(PostLoadProbe, ArmsOnlyWhenAskedFor) {
    // The cast gives the list a single element type; nullptr beside string literals would not
    // deduce one. None of the values starts with "1", so the probe stays idle and prints nothing.
    for (const char* v : {(const char*)nullptr, "", "0", "yes"}) {
        env.set("PSX_POST_LOAD_PROBE", v);
        EXPECT_EQ(post_load_probe_arm(), 0);
        EXPECT_EQ(run(3, [](int) { return false; }), "");
    }
}

TEST_F(PostLoadProbe, SteadyGameLogsThirtyTwoThenEveryFifteenthThenDone) {
    env.set("PSX_POST_LOAD_PROBE", "1");
    ASSERT_EQ(post_load_probe_arm(), 1);
    const std::string err = run(320, [](int) { return false; });
    // After the first 32 lines come the multiples of 15 from 45 to 300: (300 - 45) / 15 + 1 = 18.
    EXPECT_EQ(count_of(err, "post_load_probe #"), 32 + 18);
    EXPECT_NE(err.find("post_load_probe #32: "), std::string::npos);
    EXPECT_EQ(err.find("post_load_probe #33: "), std::string::npos);
    EXPECT_NE(err.find("post_load_probe #45: "), std::string::npos);
    EXPECT_NE(err.find("post_load_probe #300: "), std::string::npos);
    EXPECT_EQ(count_of(err, "STALL"), 0);
    EXPECT_NE(err.find(" gp0=1 cd("), std::string::npos);
    // The run lasts 320 vblanks but the probe stops at 300, so the GP0 total is 300 at one word
    // each.
    EXPECT_EQ(count_of(err, "post_load_probe DONE: n=300 swap_tot=0 skip_tot=0 dirty_tot=0 gp0_tot=300\n"), 1);
    EXPECT_EQ(count_of(err, "post_load_probe DONE"), 1);
}

TEST_F(PostLoadProbe, StallsAreLoggedEveryFrameAndSummarisedWhenTheyEnd) {
    env.set("PSX_POST_LOAD_PROBE", "1");
    ASSERT_EQ(post_load_probe_arm(), 1);
    // Vblanks 40..45 send nothing; then the guest draws again; the last 5 stall to the end.
    const std::string err = run(300, [](int i) { return (i >= 40 && i <= 45) || i > 295; });
    // Under the steady schedule only 45 of these would be printed; the other five show that a
    // stall switches on a line per vblank.
    for (int i = 40; i <= 45; ++i)
        EXPECT_NE(err.find("post_load_probe #" + std::to_string(i) + ": "), std::string::npos) << i;
    EXPECT_EQ(count_of(err, "post_load_probe STALL_END at #46 after 6 vblanks (irq_pc=0x"), 1) << err;
    EXPECT_EQ(count_of(err, "post_load_probe stall_pcs (end): 0x00000000\u00D7"), 1);
    // One live sample per stalled vblank: 40 to 45 gives 6, and 296 to 300 gives 5 below. The
    // second stall has no later draw to end it, so its summary comes with the closing line.
    EXPECT_EQ(count_of(err, "post_load_probe live_pcs (end): 0x00000000\u00D76\n"), 1);
    EXPECT_EQ(count_of(err, "post_load_probe stall_pcs (done-still-stalled):"), 1);
    EXPECT_EQ(count_of(err, "post_load_probe live_pcs (done-still-stalled): 0x00000000\u00D75\n"), 1);
    EXPECT_EQ(count_of(err, "post_load_probe DONE: n=300 "), 1);
}

}  // namespace
