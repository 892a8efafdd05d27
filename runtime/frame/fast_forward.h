// Fast forward (held or toggled), turbo loads and movie skipping: each frame decides whether the
// guest runs faster than its standard and which frames are shown: the settings, the host frame's
// steps and the pure steps.
#pragma once

#include "psx_types.h"

struct PsxHostClock;

extern int g_manual_turbo_latched;      // toggle mode has fast forward on
extern int g_turbo_loads_enabled;
extern int g_turbo_load_wall_multiplier;  // N > 1 paces turbo frames at N times the rate
extern int g_fmv_skip_no_xa;              // also skip movies without XA audio
extern u64 g_turbo_loads_frames;
extern int s_presentation_fast_forward;
extern int g_fast_forward_toggle_mode;
extern double g_fast_forward_preference;  // 4.0, the multiplier a plain fast forward asks for
extern int g_fmv_skip_end_total;          // 3
extern int g_turbo_load_release_frames;   // 6

// ---- The host frame's steps ----
double manual_fast_forward_multiplier();  // -1.0: as fast as possible
void fast_forward_toggle_poll_buttons();
int turbo_load_frame_decide();  // the frame's turbo-load state
void fmv_auto_skip_tick();
void fast_forward_frame_state();
int fast_forward_present_gate();  // 1: this frame is skipped (neither paced nor shown)
int fast_forward_manual_active();
int turbo_load_paced_this_frame();
void fast_forward_present_reset();
int fmv_skip_engaged();  // the movie skip is engaged this frame
int turbo_load_run();    // consecutive frames with a load in progress

// Clamps to 1.0..5.0 in steps of 0.1 (non-finite: 4.0), stores it as the preference, returns it.
double psx_fast_forward_preference(double value);
void fast_forward_toggle_flip();
int psx_presentation_fast_forward();

// One frame of the turbo-load decision for "a load is in progress"; 1 when turbo runs.
int turbo_load_step(bool load);
// One frame of the movie-skip decision from the decoder's count and the XA state; 1 engaged.
int fmv_skip_step(u32 decode_count, bool xa);

// The clock the fast-forward waits use (null: the platform's).
void fast_forward_use_clock_for_tests(const PsxHostClock* clock);
void fast_forward_reset_for_tests();
