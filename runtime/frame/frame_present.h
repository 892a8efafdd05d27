// Frame presentation: the last step of every host frame.
#pragma once

#include "psx_types.h"

extern int s_force_present_after_load;
extern int s_disabled_frame_presented;
extern int s_d24_prev_mdec;
extern int s_d24_saw_gap;
extern u32 s_fmv_timeline_epoch;
extern int g_present_slow_count;
extern int g_gl_fbo_present;

// Presents the guest's display through the active back end; returns 1 when a frame was shown.
int host_present_frame();
// Clears the per-session present state (flags, software hold, blend memory).
void frame_present_reset();
// Re-presents the last software frame (over black, with the on-screen display) through the SDL
// renderer; with require_hold nothing is shown unless a held frame exists. 1 when presented.
int host_present_held_sw_frame(int require_hold);
// A software present that took `ticks` of a `freq` counter: past a quarter second it counts as
// slow, and from the third slow one on `vsync_off` is tried until it succeeds, which sets
// g_present_vsync_disabled.
void sw_present_note_duration(u64 ticks, u64 freq, int (*vsync_off)());
// During a rollback re-simulation: 1 when this frame may be shown live (more than 24 confirmed
// frames from the frontier and 150 ms since the last live one), else 0 and the last present is held.
int netplay_replay_catchup_should_live_present();
// The newest netplay simulation tick presented outside a re-simulation.
u32 netplay_present_sim_watermark();
