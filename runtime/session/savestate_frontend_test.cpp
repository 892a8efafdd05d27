// The messages after saves, loads and refusals, what a load resets, and the limits of the mods'
// load acceleration and disc speed.
#include "runtime/session/savestate_frontend.h"

#include <gtest/gtest.h>

#include "runtime/bus/cycles.h"
#include "runtime/frame/frame_present.h"
#include "runtime/frame/frame_stats.h"
#include "runtime/frame/host_audio.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/frame/runtime_diag.h"
#include "runtime/host/local_mouse.h"
#include "runtime/host/test/host_test_util.h"
#include "psx_host_input.h"
#include "psx_mod_plugin.h"
#include "runtime/savestate/savestate.h"
#include "runtime/session/pause_loops.h"
#include "runtime/session/session_state.h"

namespace {

// Covers numbered and quick slots, saved and loaded, with success and failure; slot 11, shown as
// 12, is the highest number a message can carry.
TEST(SavestateFrontend, MessagesOfEachOutcome) {
    struct Case {
        int is_load, slot, ok;
        const char* text;
    } const cases[] = {
        {0, 0, 1, "Saved slot 1"},        {0, 12, 1, "Quick saved"},        {1, 4, 1, "Loaded slot 5"},
        {1, 12, 1, "Quick loaded"},       {1, 12, 0, "Quick load failed"},  {0, 12, 0, "Quick save failed"},
        {1, 3, 0, "Load failed slot 4"},  {0, 11, 0, "Save failed slot 12"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a guard armed by an earlier load cannot pass for one armed by
        // this case.
        g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
        psx_frontend_on_savestate_notify(c.is_load, c.slot, c.ok);
        EXPECT_STREQ(host_osd_last_text(), c.text);
        // Only a successful load holds game input back, for 90 to 700 ms.
        const bool guarded = c.is_load && c.ok;
        EXPECT_EQ(g_savestate_input_guard_max_until != 0, guarded) << c.text;
        if (guarded) {
            // Both ends are counted from the same start tick, so 700 - 90 = 610 holds whatever the
            // clock read at the time.
            EXPECT_EQ(g_savestate_input_guard_max_until - g_savestate_input_guard_min_until, 610u);
        }
    }
    // Slot 3 and reason 7 leave no trace in the message, which is shown as passed.
    psx_frontend_on_savestate_refused(3, 7, "Save states are off for this title");
    EXPECT_STREQ(host_osd_last_text(), "Save states are off for this title");
}

// Calls the full load hook and then the snapshot hook on the same globals, to show which steps
// they share and which belong to the full one.
TEST(SavestateFrontend, ALoadForcesTheNextPresentAndResyncsAudio) {
    // The epoch is a running counter that earlier tests may have moved, so the checks are relative
    // to this reading.
    const u32 epoch = s_fmv_timeline_epoch;
    // Each flag starts at the opposite of what the load must leave, so a hook that did nothing
    // would fail.
    s_force_present_after_load = 0;
    s_disabled_frame_presented = 1;
    g_audio_cycle_resync = 0;
    psx_frontend_on_savestate_loaded();
    EXPECT_EQ(s_fmv_timeline_epoch, epoch + 1);
    EXPECT_EQ(s_force_present_after_load, 1);
    EXPECT_EQ(s_disabled_frame_presented, 0);
    EXPECT_EQ(g_audio_cycle_resync, 1);
    // A self-check snapshot outside movies and 24-bit display only resyncs the audio.
    s_force_present_after_load = 0;
    g_audio_cycle_resync = 0;
    psx_frontend_on_rb_snap_loaded();
    // Two steps from the first reading: one by the full load, one by the snapshot.
    EXPECT_EQ(s_fmv_timeline_epoch, epoch + 2);
    EXPECT_EQ(g_audio_cycle_resync, 1);
    // Holds as long as the test process has no 24-bit display, recent movie decoding or running
    // disc stream; one of these would make the snapshot hook force a present as well.
    EXPECT_EQ(s_force_present_after_load, 0);
}

// Callbacks that fill the mouse policy; the test asks whether the policy stays installed, not what
// they do.
u32 mouse_gate(u32) { return 1; }
void mouse_event(const PSXModMouseEvent*) {}
void mouse_sample(u64, PSXModMouseSample*) {}

// A load resets the local mouse (a capture ends) but keeps the plugin's mouse policy, and the
// FPS readout starts its interval afresh.
TEST(SavestateFrontend, ALoadResetsTheLocalMouseAndTheFpsInterval) {
    const PSXModMousePolicy policy = {sizeof(PSXModMousePolicy), 0u, mouse_gate, mouse_event, mouse_sample};
    ASSERT_EQ(psx_mod_set_local_mouse_policy(&policy), 1);
    // A successful load resets the mouse twice, here with the message and again in the loaded
    // hook, so the policy is checked after both.
    psx_frontend_on_savestate_notify(1, 2, 1);
    EXPECT_EQ(psx_local_mouse_installed(), 1) << "after the load message";
    testing::internal::CaptureStderr();
    // The toggle returns the new state. When it switched the readout on, the tick below must have
    // opened an interval, and the toggle near the end switches it off again.
    const int readout = fps_readout_toggle();
    fps_telemetry_tick();
    testing::internal::GetCapturedStderr();
    if (readout) EXPECT_NE(frame_stats_interval_start(), 0u);
    psx_frontend_on_savestate_loaded();
    EXPECT_EQ(psx_local_mouse_installed(), 1) << "after the load's resets";
    // Zero means no interval is open, so the next one begins after the load instead of spanning
    // it.
    EXPECT_EQ(frame_stats_interval_start(), 0u);
    psx_local_mouse_clear();
    testing::internal::CaptureStderr();
    if (readout) fps_readout_toggle();
    testing::internal::GetCapturedStderr();
    frame_stats_reset_for_tests();
}

// A load with the post-load probe asked for arms it: the core counts its services and advances
// afresh; without it the core counts nothing.
TEST(SavestateFrontend, ALoadArmsThePostLoadProbeWithFreshAdvanceCounts) {
    host_test::Env env;
    // The order matters: the second load, without the probe, must also switch off the diagnostics
    // the first one left on.
    for (const char* v : {"1", "0"}) {
        SCOPED_TRACE(v);
        env.set("PSX_POST_LOAD_PROBE", v);
        // Seeds other than zero tell a reset from counters left alone: armed gives 0, 0 and 0, not
        // armed keeps 7, 7 and 9.
        g_plp_adv_calls = g_plp_adv_sum = 7;
        g_plp_adv_max_chunk = 9;
        testing::internal::CaptureStderr();
        psx_frontend_on_savestate_loaded();
        const std::string err = testing::internal::GetCapturedStderr();
        const bool on = v[0] == '1';
        EXPECT_EQ(g_plp_cycle_diag, on ? 1u : 0u);
        EXPECT_EQ(g_plp_adv_calls, on ? 0u : 7u);
        EXPECT_EQ(g_plp_adv_sum, on ? 0u : 7u);
        EXPECT_EQ(g_plp_adv_max_chunk, on ? 0u : 9u);
        // Comparing the search with the expected state checks both directions: the line is written
        // when the probe arms and absent when it does not.
        EXPECT_EQ(err.find("savestate: post_load_probe armed (300 vblanks; PSX_POST_LOAD_PROBE=1; live_pc/ci/adv diag "
                           "on)\n") != std::string::npos,
                  on);
    }
    // The probe and its counters are globals, put back so that later tests start with nothing
    // armed.
    post_load_probe_reset_for_tests();
    g_plp_cycle_diag = 0;
    g_plp_adv_calls = g_plp_adv_sum = 0;
    g_plp_adv_max_chunk = 0;
}

// Tries values at and just past the limits. The four settings are process-wide, so they are saved
// first and restored at the end.
TEST(SavestateFrontend, LoadAccelerationAndDiscSpeedLimits) {
    const int saved[4] = {g_mod_load_wall_multiplier, g_mod_load_release_frames, g_mod_disc_speed_divisor,
                          g_mod_disc_instant_rate};
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_load_acceleration(1024, 60), 1);
    EXPECT_EQ(g_mod_load_wall_multiplier, 1024);
    EXPECT_EQ(g_mod_load_release_frames, 60);
    // One argument past its limit refuses the pair: 1025 with a valid 0, then a valid 4 with 61.
    EXPECT_EQ(psx_mod_set_load_acceleration(1025, 0), 0);
    EXPECT_EQ(psx_mod_set_load_acceleration(4, 61), 0);
    EXPECT_EQ(g_mod_load_wall_multiplier, 1024) << "a refusal keeps the previous values";

    // With divisor 0 the budget must lie in 1 to 256, so 0 and 257 fall just outside. Divisor 1025
    // is refused although a budget of 5 would do with divisor 0.
    EXPECT_EQ(psx_mod_set_disc_speed(0, 0), 0);
    EXPECT_EQ(psx_mod_set_disc_speed(0, 257), 0);
    EXPECT_EQ(psx_mod_set_disc_speed(1025, 5), 0);
    EXPECT_EQ(psx_mod_set_disc_speed(0, 256), 1);
    EXPECT_EQ(g_mod_disc_speed_divisor, 0);
    EXPECT_EQ(g_mod_disc_instant_rate, 256);
    // The budget of 99 is ignored beside a non-zero divisor, and -1 replaces the 256 stored by the
    // call before.
    EXPECT_EQ(psx_mod_set_disc_speed(2, 99), 1);
    EXPECT_EQ(g_mod_disc_speed_divisor, 2);
    EXPECT_EQ(g_mod_disc_instant_rate, -1);
    const std::string err = testing::internal::GetCapturedStderr();
    // The refused values are printed as they were passed, so the author of a mod can see which one
    // was out of range.
    EXPECT_NE(err.find("halcyne: mod rejected load acceleration (multiplier 1025, release frames 0)\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("halcyne: mod rejected load acceleration (multiplier 4, release frames 61)\n"), std::string::npos);
    EXPECT_NE(err.find("halcyne: mod rejected disc speed (divisor 0, instant budget 257)\n"), std::string::npos);
    g_mod_load_wall_multiplier = saved[0];
    g_mod_load_release_frames = saved[1];
    g_mod_disc_speed_divisor = saved[2];
    g_mod_disc_instant_rate = saved[3];
}

}  // namespace
