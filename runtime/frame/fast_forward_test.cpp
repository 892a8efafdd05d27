// Fast forward speed and toggling, turbo loads and movie skipping, frame by frame in the host
// frame's order over a clock the test moves.
#include "runtime/frame/fast_forward.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "runtime/bus/bus.h"
#include "runtime/devices/mdec_internal.h"
#include "runtime/devices/sio.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/host/frame_pacer.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/test/host_test_util.h"
#include "runtime/host/test/input_test_util.h"
#include "runtime/savestate/savestate.h"
#include "runtime/session/session_state.h"

namespace {

using input_test::TestKeys;

class FastForward : public ::testing::Test {
protected:
    void SetUp() override {
        fast_forward_reset_for_tests();
        host_keymap_load("");
        TestKeys::clear();
        psx_host_input_set_source(&input_test::k_test_source);
        SDL_SetModState(KMOD_NONE);
        g_fast_forward_preference = 4.0;
        g_fast_forward_toggle_mode = 0;
    }
    void TearDown() override {
        psx_host_input_set_source(nullptr);
        fast_forward_use_clock_for_tests(nullptr);
        fast_forward_reset_for_tests();
        s_frame_pacer = 0;
    }
    host_test::Env env;
};

TEST_F(FastForward, SpeedFromTheEnvironmentElseThePreference) {
    struct {
        const char* value;
        double speed;
    } const cases[] = {{"2.46", 2.5}, {"0", -1.0}, {"max", -1.0}, {"MAX", -1.0}, {"16", 16.0},
                       {"17", 4.0},   {"0.5", 4.0}, {"3x", 4.0},  {"", 4.0},     {"Max", 4.0}};
    for (const auto& c : cases) {
        env.set("PSX_FAST_FORWARD_SPEED", c.value);
        double got = 0;
        const auto out = host_test::captured([&] {
            got = manual_fast_forward_multiplier();
            manual_fast_forward_multiplier();
        });
        EXPECT_DOUBLE_EQ(got, c.speed) << c.value;
        // A value not understood is reported once; "" means unset.
        const bool bad = c.speed == 4.0 && c.value[0] != 0;
        EXPECT_EQ(host_test::count_of(out.err, "PSX_FAST_FORWARD_SPEED="), bad ? 1 : 0) << c.value;
    }
    env.set("PSX_FAST_FORWARD_SPEED", nullptr);
    struct {
        double preference, speed;
    } const prefs[] = {{7, 5.0}, {0.4, 1.0}, {2.34, 2.3}, {NAN, 4.0}, {INFINITY, 4.0}};
    for (const auto& p : prefs) {
        g_fast_forward_preference = p.preference;
        EXPECT_DOUBLE_EQ(manual_fast_forward_multiplier(), p.speed) << p.preference;
    }
    EXPECT_DOUBLE_EQ(psx_fast_forward_preference(7), 5.0);
    EXPECT_DOUBLE_EQ(psx_fast_forward_preference(0.4), 1.0);
    EXPECT_DOUBLE_EQ(psx_fast_forward_preference(3.25), 3.3);
    EXPECT_DOUBLE_EQ(psx_fast_forward_preference(NAN), 4.0);
    EXPECT_DOUBLE_EQ(g_fast_forward_preference, 4.0);
}

// The fast-forward part of one host frame: toggle polling, state, presentation gate. True when
// the frame is presented.
bool frame() {
    fast_forward_toggle_poll_buttons();
    turbo_load_step(false);
    fast_forward_frame_state();
    return fast_forward_present_gate() == 0;
}

TEST_F(FastForward, HeldTurboDividesThePeriodAndPresentsOneInN) {
    struct {
        const char* speed;
        double period_divisor;  // 0: no pacing
        int one_in;
    } const cases[] = {{"2.5", 2.5, 3}, {"2.46", 2.5, 3}, {"max", 0, 4}, {"1", 1.0, 1}, {"4", 4.0, 4}};
    for (const auto& c : cases) {
        env.set("PSX_FAST_FORWARD_SPEED", c.speed);
        host_test::ManualClock clock;
        clock.read_step = 1;  // the pacer spins on the clock before each deadline
        fast_forward_use_clock_for_tests(&clock.clock);
        g_frame_period_ms = 1000.0 / 59.94;
        s_frame_pacer = 0;
        TestKeys::hold(SDL_SCANCODE_TAB);
        frame();  // the first wait starts the cadence
        std::vector<bool> shown;
        std::vector<u64> waits;
        for (int i = 0; i < 12; ++i) {
            const u64 before = clock.ticks;
            shown.push_back(frame());
            waits.push_back(clock.ticks - before);
            EXPECT_EQ(fast_forward_manual_active(), 1);
            EXPECT_EQ(psx_presentation_fast_forward(), 1);
        }
        int presented = 0;
        for (bool s : shown) presented += s ? 1 : 0;
        EXPECT_EQ(presented, 12 / c.one_in) << c.speed;
        for (u64 w : waits) {
            if (c.period_divisor == 0) {
                EXPECT_EQ(w, 0u) << c.speed;
            } else {
                EXPECT_NEAR(static_cast<double>(w), g_frame_period_ms / c.period_divisor * 1e6, 2.0) << c.speed;
            }
        }
        TestKeys::hold(SDL_SCANCODE_TAB, false);
        EXPECT_TRUE(frame());
        EXPECT_EQ(fast_forward_manual_active(), 0);
        fast_forward_use_clock_for_tests(nullptr);
    }
}

TEST_F(FastForward, ToggleModeFlipsOncePerPress) {
    g_fast_forward_toggle_mode = 1;
    host_osd_reset();
    TestKeys::hold(SDL_SCANCODE_TAB);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(g_manual_turbo_latched, 1);
    EXPECT_STREQ(host_osd_last_text(), "Fast forward: 4.0x (locked)");
    TestKeys::hold(SDL_SCANCODE_TAB, false);
    frame();
    EXPECT_EQ(fast_forward_manual_active(), 1) << "latched after the release";
    TestKeys::hold(SDL_SCANCODE_TAB);
    frame();
    frame();
    EXPECT_EQ(g_manual_turbo_latched, 0);
    EXPECT_STREQ(host_osd_last_text(), "Fast forward: off");
    TestKeys::hold(SDL_SCANCODE_TAB, false);
    frame();
    EXPECT_EQ(fast_forward_manual_active(), 0);
    // In hold mode the key only holds.
    g_fast_forward_toggle_mode = 0;
    TestKeys::hold(SDL_SCANCODE_TAB);
    frame();
    EXPECT_EQ(g_manual_turbo_latched, 0);
    EXPECT_EQ(fast_forward_manual_active(), 1);
    // A held modifier means another binding.
    SDL_SetModState(KMOD_LSHIFT);
    frame();
    EXPECT_EQ(fast_forward_manual_active(), 0);
    SDL_SetModState(KMOD_NONE);
}

TEST_F(FastForward, TurboLoadsEngageOnTheFourthLoadFrameAndLinger) {
    // 1 = a load frame; the expected turbo state per frame.
    const int load[] = {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1};
    const int want[] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(turbo_load_step(true), 0) << "off unless enabled";
    g_turbo_loads_enabled = 1;
    turbo_load_step(false);
    for (size_t i = 0; i < std::size(load); ++i)
        EXPECT_EQ(turbo_load_step(load[i] != 0), want[i]) << "frame " << i;
    // A load starting inside the release window engages at once.
    for (int i = 0; i < 3; ++i) turbo_load_step(false);
    EXPECT_EQ(turbo_load_step(true), 1);
    EXPECT_EQ(turbo_load_run(), 1);
    // A shorter release from the plugin's setting.
    g_turbo_load_release_frames = 2;
    for (int i = 0; i < 4; ++i) turbo_load_step(true);
    EXPECT_EQ(turbo_load_step(false), 1);
    EXPECT_EQ(turbo_load_step(false), 1);
    EXPECT_EQ(turbo_load_step(false), 0);
    g_turbo_load_release_frames = 6;
}

TEST_F(FastForward, MovieSkipHoldsWhileTheXaStreamPlays) {
    struct Frame {
        u32 count;
        bool xa;
        int engaged;
    };
    // With XA: from the first decode; after the last decode three more frames while XA plays.
    const Frame with_xa[] = {{1, true, 1}, {2, true, 1}, {2, true, 1}, {2, true, 1}, {2, true, 1}, {2, true, 0}};
    for (const Frame& f : with_xa) EXPECT_EQ(fmv_skip_step(f.count, f.xa), f.engaged) << f.count;
    // The XA stream ends: the hold no longer keeps it.
    fmv_skip_step(3, true);
    EXPECT_EQ(fmv_skip_step(3, false), 0);
    // Without XA nothing unless no-XA skipping is on, then with its own hold.
    EXPECT_EQ(fmv_skip_step(4, false), 0);
    g_fmv_skip_no_xa = 1;
    g_fmv_skip_no_xa_hold = 2;
    EXPECT_EQ(fmv_skip_step(5, false), 1);
    EXPECT_EQ(fmv_skip_step(5, false), 1);
    EXPECT_EQ(fmv_skip_step(5, false), 0);
    g_fmv_skip_no_xa_hold = 0;
    EXPECT_EQ(fmv_skip_step(6, false), 0);
    g_fmv_skip_no_xa_hold = 4;
    g_fmv_skip_no_xa = 0;
    // The presentation reset forgets the count: the next frame counts as a new decode.
    fast_forward_present_reset();
    EXPECT_EQ(fmv_skip_step(6, true), 1);
}

// An engaged skip ends the movie: with a frame-total table the end total is written at the
// movie's entry (table + 2 x its id byte), without one port 1 gets the skip press.
TEST_F(FastForward, AnEngagedSkipWritesTheEndTotalOrPressesSkip) {
    const int saved_auto = g_auto_skip_fmv, saved_hold = g_fmv_skip_no_xa_hold, saved_end = g_fmv_skip_end_total;
    const u32 saved_table = g_fmv_skip_total_table, saved_id = g_fmv_skip_movie_id;
    g_auto_skip_fmv = 1;
    g_fmv_skip_no_xa = 1;
    g_fmv_skip_no_xa_hold = 4;
    g_fmv_skip_total_table = 0x80010000u;
    g_fmv_skip_movie_id = 0x80010100u;
    g_fmv_skip_end_total = 0x1234;
    psx_write_byte(0x80010100u, 5);
    psx_write_word(0x80010008u, 0xAAAAAAAAu);
    psx_write_word(0x8001000Cu, 0xBBBBBBBBu);
    ++g_mdec_decode_count;  // a frame of a movie without XA audio
    fmv_auto_skip_tick();
    EXPECT_EQ(fmv_skip_engaged(), 1);
    EXPECT_EQ(psx_read_word(0x80010008u), 0x1234AAAAu) << "entry 5 at +10, the halves beside it kept";
    EXPECT_EQ(psx_read_word(0x8001000Cu), 0xBBBBBBBBu);

    g_fmv_skip_total_table = 0;
    sio_set_pad_state_slot(0, 0xFFFF);
    ++g_mdec_decode_count;
    fmv_auto_skip_tick();
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFF7) << "the skip press, -9";

    g_auto_skip_fmv = 0;  // off: nothing engages
    ++g_mdec_decode_count;
    fmv_auto_skip_tick();
    EXPECT_EQ(fmv_skip_engaged(), 0);
    sio_set_pad_state_slot(0, 0xFFFF);
    g_auto_skip_fmv = saved_auto;
    g_fmv_skip_no_xa_hold = saved_hold;
    g_fmv_skip_end_total = saved_end;
    g_fmv_skip_total_table = saved_table;
    g_fmv_skip_movie_id = saved_id;
}

}  // namespace
