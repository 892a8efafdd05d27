#include "runtime/frame/host_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/common/run_mode.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/host/frame_pacer.h"
#include "runtime/host/game_window.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/sw_present.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/test/display_test_util.h"
#include "runtime/frame/frame_present.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/render/gpu_gl_internal.h"
#include "runtime/render/test/gl_test_context.h"

namespace {

TEST(HostFrameClaims, SingleButtonHotkeysClaimWhileHeld) {
    const i32 none = 0;
    const i32 hot[4] = {1000 + (1 << 9), 1000 + (1 << 10), 1000 + (1 << 3), 1000 + (1 << 0)};
    // All allowed, rewind claimable.
    EXPECT_EQ(host_pad_hotkey_claim_mask(hot, 0xF, true), (1u << 9) | (1u << 10) | (1u << 3) | 1u);
    // Rewind only while enabled and not blocked; disallowed hotkeys claim nothing.
    EXPECT_EQ(host_pad_hotkey_claim_mask(hot, 0xF, false), (1u << 10) | (1u << 3) | 1u);
    EXPECT_EQ(host_pad_hotkey_claim_mask(hot, 0x2, true), 1u << 10);
    // Chords (several buttons) and unset hotkeys claim nothing.
    const i32 chords[4] = {1000 + 3, 1000 + (1 << 4 | 1 << 7), none, 999};
    EXPECT_EQ(host_pad_hotkey_claim_mask(chords, 0xF, true), 0u);

    g_p1_claim_latched = 0;
    // Claimed and held: latched.
    host_update_p1_claims(1u << 9, 1u << 9);
    EXPECT_EQ(g_p1_claimed_buttons, 1u << 9);
    // The hotkey stops claiming, the button is still held: still hidden.
    host_update_p1_claims(0, 1u << 9);
    EXPECT_EQ(g_p1_claimed_buttons, 1u << 9);
    // Released: free again.
    host_update_p1_claims(0, 0);
    EXPECT_EQ(g_p1_claimed_buttons, 0u);
    // A button held before its hotkey claims it is hidden only while claimed.
    host_update_p1_claims(0, 1u << 2);
    EXPECT_EQ(g_p1_claimed_buttons, 0u);
}

TEST(HostFrameAdaptiveView, AspectFollowsTheWindowUpToTheMaximum) {
    struct Case {
        int w, h, max_num, max_den, num, den;
    } cases[] = {
        {640, 480, 16, 9, 4, 3},      {800, 600, 16, 9, 4, 3},     {1920, 1080, 16, 9, 16, 9},
        {2560, 1080, 16, 9, 16, 9},   {1600, 1000, 16, 9, 8, 5},   {2560, 1080, 0, 0, 64, 27},
        {641, 480, 16, 9, 4, 3},      {642, 480, 16, 9, 107, 80},  {0, 480, 16, 9, 4, 3},
    };
    for (const Case& c : cases) {
        int num = 0, den = 0;
        host_adaptive_aspect(c.w, c.h, c.max_num, c.max_den, &num, &den);
        EXPECT_EQ(num, c.num) << c.w << "x" << c.h;
        EXPECT_EQ(den, c.den) << c.w << "x" << c.h;
    }
}

// Native-wide narrows the window's aspect to the wide surface the GPU limit allows for the
// guest's display (a 320-pixel centre at 4x), whatever the window's own width.
TEST(HostFrameAdaptiveView, NativeWideNarrowsByTheDisplayWidth) {
    std::vector<u16> vram(1024 * 512, 0);
    gl_test::Context gl;
    if (auto why = gl.open("halcyne adaptive view test", vram.data(), 4, {.aspect_w = 16, .aspect_h = 9}); !why.empty())
        SKIP_OR_FAIL_UNDER_CI(why);
    if (!gl_test::resize_window(1280, 720)) {
        gl.close(vram.data());
        SKIP_OR_FAIL_UNDER_CI("the window manager keeps its own window size");
    }
    gpu_write_gp1(0x08000001);  // 320 pixels wide
    ASSERT_EQ(gpu_display_width(), 320);
    const i32 saved = s_gl_max_dim;
    const int scale = s_out_scale;
    g_ws_adaptive_view = true;
    g_ws_native_wide = true;
    g_ws_adaptive_max_num = 16;
    g_ws_adaptive_max_den = 9;
    struct Case {
        i32 limit;  // in output pixels of the wide surface
        int num, den;
    } cases[] = {
        {426, 16, 9},   // 320 + 2 × 53 fits: the window's 16:9 stays
        {400, 133, 80}, // 4 × 399 : 3 × 320
        {2000, 16, 9},  // room for more than the window's width
    };
    for (const Case& c : cases) {
        s_gl_max_dim = c.limit * scale;
        g_video_aspect_num = g_video_aspect_den = 0;
        host_apply_adaptive_view();
        EXPECT_EQ(g_video_aspect_num, c.num) << c.limit;
        EXPECT_EQ(g_video_aspect_den, c.den) << c.limit;
    }
    s_gl_max_dim = saved;
    g_ws_adaptive_view = false;
    g_ws_native_wide = false;
    g_video_aspect_num = 4;
    g_video_aspect_den = 3;
    gl.close(vram.data());
}

TEST(GameWindowSize, InitialSizeForAnAspect) {
    struct Case {
        int width, num, den, usable_w, usable_h, want_w, want_h;
    } cases[] = {
        {500, 4, 3, 0, 0, 640, 480},          // raised to 640
        {0, 4, 3, 0, 0, 640, 480},            // no bounds: 480 lines
        {0, 16, 9, 1920, 1040, 853, 479},     // 2 × 240 lines
        {0, 4, 3, 2560, 1400, 960, 720},      // 3 × 240 lines
        {0, 16, 9, 1280, 700, 853, 479},      // below 720: 480 lines
        {2000, 4, 3, 1280, 1024, 1280, 960},  // limited to the usable width
        {1900, 16, 9, 1920, 800, 1422, 799},  // too tall: width from the usable height
    };
    for (const Case& c : cases) {
        int w = c.width, h = 0;
        clamp_window_aspect_in(&w, &h, c.num, c.den, c.usable_w, c.usable_h);
        EXPECT_EQ(w, c.want_w) << c.width << " " << c.num << ":" << c.den;
        EXPECT_EQ(h, c.want_h) << c.width << " " << c.num << ":" << c.den;
    }
}

// The presentation reset zeroes the 24-bit cutover tracking, so a reset inside a movie (the
// runtime menu closing) blanks no frames when the movie goes on.
TEST(HostFramePresentReset, CutoverTrackingStartsAtZero) {
    s_d24_prev_mdec = 1;
    s_d24_saw_gap = 1;
    s_d24_cutover_blank = 2;
    s_force_present_after_load = 1;
    s_disabled_frame_presented = 1;
    present_session_reset();
    EXPECT_EQ(s_d24_prev_mdec, 0);
    EXPECT_EQ(s_d24_saw_gap, 0);
    EXPECT_EQ(s_d24_cutover_blank, 0);
    EXPECT_EQ(s_force_present_after_load, 0);
    EXPECT_EQ(s_disabled_frame_presented, 0);
}

// Pacing and the second pad sample after it belong to the offline frame only: a netplay session
// or a self-check replay skips both.
TEST(HostFrameOffline, NoNetplaySessionAndNoSelfCheckReplay) {
    EXPECT_TRUE(host_frame_offline(false, false));
    EXPECT_FALSE(host_frame_offline(false, true));
    EXPECT_FALSE(host_frame_offline(true, false));
    EXPECT_FALSE(host_frame_offline(true, true));
}

int s_vsync_off_calls = 0;
int s_vsync_off_result = 0;
int fake_vsync_off() {
    ++s_vsync_off_calls;
    return s_vsync_off_result;
}

// Software presents over a quarter second are slow; from the third one on, renderer vsync is
// switched off, tried again on every slow present until the renderer takes it.
TEST(HostFramePresent, SlowSoftwarePresentsSwitchVsyncOffUntilItTakes) {
    const u64 freq = 1000;
    g_present_slow_count = 0;
    g_present_vsync_disabled = 0;
    s_vsync_off_calls = 0;
    s_vsync_off_result = 0;
    sw_present_note_duration(250, freq, fake_vsync_off);  // not over a quarter second
    sw_present_note_duration(251, freq, fake_vsync_off);
    sw_present_note_duration(900, freq, fake_vsync_off);
    EXPECT_EQ(g_present_slow_count, 2);
    EXPECT_EQ(s_vsync_off_calls, 0);
    sw_present_note_duration(300, freq, fake_vsync_off);  // the third: refused
    EXPECT_EQ(s_vsync_off_calls, 1);
    EXPECT_EQ(g_present_vsync_disabled, 0);
    sw_present_note_duration(100, freq, fake_vsync_off);  // a fast one tries nothing
    EXPECT_EQ(s_vsync_off_calls, 1);
    s_vsync_off_result = 1;
    sw_present_note_duration(300, freq, fake_vsync_off);  // the fourth: taken
    EXPECT_EQ(s_vsync_off_calls, 2);
    EXPECT_EQ(g_present_vsync_disabled, 1);
    const int count = g_present_slow_count;
    sw_present_note_duration(300, freq, fake_vsync_off);  // fired: nothing more
    EXPECT_EQ(s_vsync_off_calls, 2);
    EXPECT_EQ(g_present_slow_count, count);
    g_present_slow_count = 0;
    g_present_vsync_disabled = 0;
}

// A re-simulation with no confirmed frames ahead of it (all this edition's netplay layer reports)
// holds the last present instead of showing a live one.
TEST(HostFramePresent, ReplayCatchUpNearTheFrontierHoldsTheLastPresent) {
    EXPECT_EQ(netplay_replay_catchup_should_live_present(), 0);
}

std::vector<int> s_hook_calls;
void hook_a() { s_hook_calls.push_back(1); }
void hook_b() { s_hook_calls.push_back(2); }
// Registers hook_b on its first call: the new hook runs from the next frame on.
void hook_adding() {
    static bool added = false;
    s_hook_calls.push_back(3);
    if (!added) mod_register_frame_hook(hook_b);
    added = true;
}

TEST(HostFrameHeadless, RunsEveryStepButNeverPresentsOrPaces) {
    g_headless = 1;
    gr_set_backend(0);
    gpu_set_power_on_video_mode(0);
    gpu_init();
    present_session_reset();
    mod_frame_hooks.clear();
    s_hook_calls.clear();
    mod_register_frame_hook(hook_a);
    mod_register_frame_hook(nullptr);
    mod_register_frame_hook(hook_b);
    mod_register_frame_hook(hook_a);
    mod_register_frame_hook(hook_adding);
    gpu_set_vblank_callback(sdl_vblank_present);
    const u64 frames = s_frame_count;
    for (int i = 0; i < 3; ++i) gpu_vblank_tick();
    gpu_set_vblank_callback(nullptr);
    EXPECT_EQ(s_frame_count, frames + 3);
    EXPECT_EQ(s_hook_calls, (std::vector<int>{1, 2, 1, 3, 1, 2, 1, 3, 2, 1, 2, 1, 3, 2}));
    EXPECT_EQ(g_sdl_window, nullptr);
    EXPECT_EQ(sdl_renderer, nullptr);
    EXPECT_EQ(s_frame_pacer, 0u);

    HostFrameResult r{7, 7, 7};
    sdl_vblank_present_body(&r);
    EXPECT_EQ(r.netplay, 0);
    EXPECT_EQ(r.skip_pacing, 1);
    EXPECT_EQ(r.port1_override, -1);
    // Screenshots are refused without a presenter.
    EXPECT_FALSE(present_shot_request("headless.png"));
    mod_frame_hooks.clear();
    g_headless = 0;
}

}  // namespace
