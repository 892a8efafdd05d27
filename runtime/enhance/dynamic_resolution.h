// Dynamic-resolution controllers: the vblank-paced one (GL work on the emulation thread) and the
// render-thread one. Both pick the internal scale level between a floor and a ceiling from
// per-vblank measurements, undo down steps that did not pay off and block levels that had to be
// left soon after being reached. Pure arithmetic over caller-owned records; times in seconds.
#pragma once

#include "psx_types.h"

constexpr int k_dynres_levels = 33;  // levels 0..32 index the per-level arrays

struct DynresParams {
    double window_s;
    double late_factor;
    double gap_factor;
    double gap_hold_s;
    double busy_load;
    i32 busy_late_frames;
    double busy_two_window_load;
    double down_target_load;
    double down_spacing_s;
    i32 down_urgent_late_frames;
    double unbound_ratio;
    double undo_delay_s;
    double unbound_block_s;
    double unbound_block_max_s;
    double unbound_forget_s;
    double up_target_load;
    double up_headroom_s;
    double up_after_up_s;
    double up_after_down_s;
    double relapse_window_s;
    double relapse_block_s;
    double relapse_block_max_s;
    double relapse_forget_s;
    double scaled_share;
    double share_rate;
    double step_cost_s;
};

struct DynresController {
    DynresParams params;
    i32 floor, ceiling, level, forced;
    double scaled_share;
    double win_period_s, win_busy_s, win_interval_s;
    i32 win_frames, win_late;
    double load, vblank_hz;
    i32 late, has_window;
    double prev_load;
    double hold_until;
    double headroom_s;
    i32 up_ready;
    double last_change_s, last_down_s;
    i32 last_change_up;
    double up_at[k_dynres_levels];
    double up_blocked_until[k_dynres_levels];
    double relapse_block[k_dynres_levels];
    double down_blocked_until;
    double unbound_block;
    double last_unbound_s;
    i32 pending, pending_from, pending_to, pending_windows, pending_down;
    double load_before, load_predicted;
    i32 undo_level;
    double undo_at;
    double step_cost_s;
    u64 downs, ups, undos, relapses, windows, held_windows;
    const char* last_reason;  // static text
    double last_decision_s;
};

struct DynresSample {
    double period;    // guest frame period
    double interval;  // measured since the previous vblank
    double busy;      // the interval less the host's waits
    i32 disturbed;    // discard: the window does not measure steady play
};

struct DynrtParams {
    double window_s;
    double budget_margin;
    i32 over_windows;
    double interval_load;
    double queue_bp_share;
    double guest_bp_share;
    double guest_slow_factor;
    double guest_render_share;
    double up_target_load;
    double up_headroom_s;
    double up_spacing_s;
    double strike_ratio;
    double unbound_block_s;
    double unbound_block_max_s;
    double unbound_forget_s;
    double strike_expiry_s;
    double relapse_window_s;
    double relapse_block_s;
    double relapse_block_max_s;
    double relapse_forget_s;
    double scaled_share;
    double share_rate;
    double gap_factor;
    double gap_hold_s;
    double thin_ratio;
    double descent_window_s;
    double fast_target_load;
};

struct DynrtController {
    DynrtParams params;
    i32 floor, ceiling, level, forced;
    double scaled_share;
    double win_period_s, win_interval_s, win_busy_s, win_bp_s, win_fg_s;
    i32 win_vblanks, win_frames;
    double load, bp_share, guest_hz, load_no_fg;
    i32 has_window, guest_bound, over, over_count;
    double prev_load;
    double hold_until;
    double headroom_s;
    double last_change_s, last_down_s;
    double up_at[k_dynres_levels];
    double up_blocked_until[k_dynres_levels];
    double relapse_block[k_dynres_levels];
    double down_blocked_until;
    double unbound_block;
    double last_unbound_s;
    i32 pending, pending_from, pending_to, pending_windows, pending_down;
    double load_before, load_predicted, bp_before;
    i32 strike, strike_from;
    double strike_s;
    i32 descent_armed, descent_used;
    double descent_deadline;
    u64 downs, ups, undos, relapses, windows, held_windows, guest_bound_windows, thin_windows, fast_downs;
    const char* last_reason;  // static text
    double last_decision_s;
};

struct DynrtSample {
    double period;
    double interval;
    i32 frames;             // drawn by the render thread since the last sample
    double render_time;     // render-thread busy time for them, frame generation included
    double stall;           // backpressure: the emulation thread's waits on the full queue
    i32 disturbed;          // discard
    double frame_gen_cost;  // the frame-generation part of render_time
};

// Predicted load at level b from load measured at level a.
double dynres_predict(double load, int from, int to, double share);
double dynrt_predict(double load, int from, int to, double share);

void dynres_default_params(DynresParams* p);
const char* dynres_init(DynresController* c, const DynresParams* p, int floor, int ceiling, int start);
int dynres_sample(DynresController* c, double now, const DynresSample* s);
void dynres_hold(DynresController* c, double now, double seconds);
int dynres_force(DynresController* c, int level);  // 0 releases; returns the level in force
void dynres_note_step_cost(DynresController* c, double seconds);
double dynres_up_blocked_s(const DynresController* c, int level, double now);

void dynrt_default_params(DynrtParams* p);
const char* dynrt_init(DynrtController* c, const DynrtParams* p, int floor, int ceiling, int start);
int dynrt_sample(DynrtController* c, double now, const DynrtSample* s);
void dynrt_hold(DynrtController* c, double now, double seconds);
int dynrt_force(DynrtController* c, int level);
double dynrt_up_blocked_s(const DynrtController* c, int level, double now);
void dynrt_arm_descent(DynrtController* c);
int dynrt_descent_target(const DynrtController* c, double load, int level);
