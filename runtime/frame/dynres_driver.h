// Dynamic resolution driver: with dynamic resolution the OpenGL renderer allocates its surfaces
// for a ceiling scale and the live scale moves between a floor and that ceiling. Two
// controllers decide the level (the vblank-paced one while the renderer draws on the emulation
// thread, the render-thread one while the render thread runs); the driver sets them up,
// measures one window per host frame, decides when they must hold still and why, hands them
// the measurements, applies the level they return, writes the PSX_DYNRES_TRACE CSV and answers
// the debug server. Main thread only.
#pragma once

#include <cstddef>

#include "psx_types.h"
#include "runtime/enhance/dynres_control.h"

struct rt_stats;

// What the driver calls outside itself: the renderer, the controllers and the clock. The real
// functions are used unless a test installs its own table; null puts them back.
struct DynresDriverOps {
    int (*gl_active)();
    int (*ceiling)();        // the renderer's allocated ceiling scale
    int (*display_lines)();  // the primary display's pixel height
    void (*renderer_stats)(GlDynresStats* out);
    int (*step_now)(int level);
    void (*host_ledger)(u64 out[6]);
    int (*render_thread_active)();
    int (*render_thread_measure)(int on);
    void (*render_thread_costs)(u64 out[6]);
    void (*rt_stats)(struct rt_stats* out);
    void (*frame_gen_costs)(u64* generated, u64* measured, u64* cost_ns);
    void (*frame_gen_hold)(int reason, double seconds);
    u64 (*counter)();
    u64 freq;

    void (*dynres_default_params)(DynresParams* p);
    const char* (*dynres_init)(DynresController* c, const DynresParams* p, int floor, int ceiling, int start);
    int (*dynres_sample)(DynresController* c, double now, const DynresSample* s);
    void (*dynres_hold)(DynresController* c, double now, double seconds);
    int (*dynres_force)(DynresController* c, int level);
    void (*dynres_note_step_cost)(DynresController* c, double seconds);
    double (*dynres_up_blocked_s)(const DynresController* c, int level, double now);
    void (*dynrt_default_params)(DynrtParams* p);
    const char* (*dynrt_init)(DynrtController* c, const DynrtParams* p, int floor, int ceiling, int start);
    int (*dynrt_sample)(DynrtController* c, double now, const DynrtSample* s);
    void (*dynrt_hold)(DynrtController* c, double now, double seconds);
    void (*dynrt_arm_descent)(DynrtController* c);
    int (*dynrt_force)(DynrtController* c, int level);
    double (*dynrt_up_blocked_s)(const DynrtController* c, int level, double now);
    void (*set_dynamic_resolution)(int enable);  // the renderer's switch, before the ceiling is read
};
void dynres_set_ops(const DynresDriverOps* ops);
const DynresDriverOps* dynres_default_ops();

// What the host frame reports to the tick about the world around it.
struct DynresFrameInputs {
    int game_started;
    int fast_forward;       // presentation fast forward
    int no_display_or_fmv;  // display off, a 24-bit picture, or the movie decoder recently active
    int overlay_compile;
    int resim;
    int window_w, window_h;  // pixels, 0 without a window
};

struct DynresDriver {
    u8 enabled;
    DynresController vb;
    DynrtController rt;
    u64 prev_counter;  // 0: no tick yet
    u64 pacer_wait_ticks, prev_pacer_wait_ticks;
    u64 prev_ledger[6];
    int step_from, step_to;
    double step_ms, step_interval_ms;
    u8 step_trace_pending;
    u64 step_ticks;
    int last_w, last_h;
    u8 prev_game_started;
    double pending_hold;
    char hold_reason[32];
    u8 rt_mode;
    u64 prev_costs[6];
    u64 prev_ring_waits;
    u64 prev_fg_generated, prev_fg_measured, prev_fg_cost_ns;
    double fg_cost_per_frame, fg_carried;
    double cpu_ms_sum, gpu_ms_sum;
    u64 cpu_count, gpu_count;
    double cpu_ms, gpu_ms;
    void* trace;  // FILE*
    double trace_origin;
    u8 trace_rt_header;
    u64 trace_vb_windows, trace_rt_windows;
};
extern DynresDriver g_dynres;

void dynres_setup();
void dynres_tick();
void dynres_tick_with(const DynresFrameInputs& in);
void dynres_apply_level(int level);
// Switches the driver on or off without a new set-up.
void dynres_set_enabled(int on);
// The host frame's pacer waits while the driver is enabled.
void dynres_note_pacer_wait(u64 ticks);
// Set by the session when the guest resumes after a state load or a pause or menu loop.
void dynres_note_resume_hold(double seconds);
int psx_dynres_force(int level);
// Any pointer may be null: enabled, live level, floor (0 when not enabled), ceiling.
void psx_dynres_summary(int* enabled, int* level, int* floor, int* ceiling);
// JSON members (no braces) of the driver and the controller in charge; returns the length.
int psx_dynres_status_json(char* buffer, size_t size);
// The load of the controller in charge (0 when not enabled).
double psx_dynres_load();
