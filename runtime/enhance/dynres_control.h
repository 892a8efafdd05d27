// Dynamic-resolution controllers: the vblank-paced one (used while the renderer draws on the
// emulation thread) and the render-thread one. They decide the internal scale level between a
// floor and a ceiling from per-frame measurements; the host's driver feeds them, applies the
// level they return and reads the fields below. Main thread only.
#pragma once

#include "psx_types.h"

struct DynresParams {
    double headroom;     // share of the frame period kept free
    double late_factor;  // an interval above period × this is a late frame
};

struct DynresSample {
    double period;    // guest frame period, s
    double interval;  // since the previous sample, s
    double busy;      // of the interval, s
    int disturbed;    // the window does not measure steady play
};

struct DynresController {
    DynresParams params;
    int floor, ceiling, level, forced;
    double load;
    int late;
    double vblank_hz;
    double scaled_share;
    double hold_until;  // s
    u64 windows;        // completed measurement windows
    char decision[48];
    double decision_t;
    u64 downs, ups, undos, relapses, held_windows;
    double step_cost_s;
    double down_blocked_until;
};

struct DynrtParams {
    double headroom;  // the budget is 1 - headroom of the frame period
    double late_factor;
};

struct DynrtSample {
    double period;
    double interval;
    u64 frames;          // rendered since the previous sample
    double render_time;  // s, with frame generation
    double stall;        // render-command ring waits, s
    int disturbed;
    double frame_gen_cost;  // s
};

struct DynrtController {
    DynrtParams params;
    int floor, ceiling, level, forced;
    double load;
    double budget_ratio;
    double bp_share;  // backpressure share
    double guest_hz;
    int guest_bound;
    int over;
    double scaled_share;
    double hold_until;
    u64 windows;
    char decision[48];
    double decision_t;
    u64 downs, ups, undos, relapses, held_windows, guest_bound_windows, thin_windows, fast_downs;
    int descent_armed;
    double down_blocked_until;
};

void dynres_default_params(DynresParams* p);
void dynres_init(DynresController* c, const DynresParams* p, int floor, int ceiling, int start);
int dynres_sample(DynresController* c, double now, const DynresSample* s);
void dynres_hold(DynresController* c, double now, double seconds);
int dynres_force(DynresController* c, int level);  // 0 releases; returns the level in force
void dynres_note_step_cost(DynresController* c, double seconds);
double dynres_up_blocked_s(const DynresController* c, double now, int level);

void dynrt_default_params(DynrtParams* p);
void dynrt_init(DynrtController* c, const DynrtParams* p, int floor, int ceiling, int start);
int dynrt_sample(DynrtController* c, double now, const DynrtSample* s);
void dynrt_hold(DynrtController* c, double now, double seconds);
void dynrt_arm_descent(DynrtController* c);
int dynrt_force(DynrtController* c, int level);
double dynrt_up_blocked_s(const DynrtController* c, double now, int level);

// The OpenGL renderer's dynamic-resolution statistics (a synchronised copy).
struct GlDynresStats {
    int level;  // live level
    int ceiling;
    u64 steps, deferred;
    int last_from, last_to;
    double last_ms, prep_ms, seed_ms, rects_ms, wide_ms;
    u64 hr_reallocs, wide_reallocs;
};
void gl_renderer_dynres_stats(GlDynresStats* out);
// Steps the live scale to `level` (limited to 1..ceiling); non-zero when it is (now) that level.
int gl_renderer_step_internal_scale_now(int level);

// The OpenGL back end's dynamic-resolution step resources (downscale and upscale programs and
// a scratch surface); 1 when they exist. Not built yet: 0.
int dyn_resources();
