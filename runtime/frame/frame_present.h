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
