// Frame interpolation and frame generation: the settings and renderer hooks the host's cadence
// and frame code use.
#pragma once

#include <cstddef>

#include "psx_types.h"

extern int g_frame_interpolation;        // mode; 0 off
extern int g_frame_interpolation_fps;    // target presents per second (0 = panel rate)
extern int g_frame_interpolation_blend;  // 0..2

// Temporal blending on or off: the host panel rate, the output rate (0: the panel's; never below
// the guest's), the guest frame rate and the blend (0 linear, 1 change-adaptive, 2 hold). Enabling
// is refused unless 1 <= guest <= 1000 and the present rate <= 1000.
void gl_renderer_set_interpolation(int enable, double host_hz, double output_hz, double guest_hz, int blend);
int gl_renderer_interpolation_owns_cadence();
int gl_renderer_set_interpolation_blend(int blend);  // 0..2; 1 for hold
void gl_renderer_set_interpolation_source(int source);  // 1: capture only the guest's new frames
void gl_renderer_set_interpolation_suspended(int suspended);
// The panel rate, and the guest rate when it is above 1 (else the one before is kept).
void gl_renderer_frame_gen_configure(double host_hz, double guest_hz);
// On and off (the lists start empty; turning off frees every frame-generation surface), and the
// method: 0 redraw, 1 reprojection. Both take the context back from the render thread first.
void gl_renderer_set_frame_generation(int on);
int gl_renderer_frame_generation();
void gl_renderer_set_frame_generation_method(int method);
int gl_renderer_frame_generation_method();
// The GTE's view-space source of one triangle about to be drawn (recorded for the render thread).
void gl_renderer_fg_source(const u32 ids[3], const i32 view[9], const i32 h[3], const int x[3], const int y[3]);
// The share of a flip interval left to the real frame (0.35..1; 1 when nothing is planned).
double gl_renderer_frame_gen_real_share();
// Holds frame generation back: reason 0 stepped down, 1 over budget.
void gl_renderer_frame_gen_hold(int reason, double seconds);
// One coherent snapshot: frames generated, frames whose cost was measured, and that cost.
void gl_renderer_frame_gen_costs(u64* generated, u64* measured, u64* cost_ns);
void gl_renderer_frame_gen_counts(u64* generated, u64* real_presents);

// The frame interpolation's state and its capture source.
struct GlInterpolationDiag {
    int enabled, suspended, history;
    double host_hz, target_hz;
    u64 swaps;
};
struct GlInterpolationSourceDiag {
    int flip;  // captures follow the guest's flips, else vblanks
    u32 flip_period;
    u64 captures, duplicates;
};
void gl_renderer_interpolation_diag(GlInterpolationDiag* out);
void gl_renderer_interpolation_source_diag(GlInterpolationSourceDiag* out);
// Frame generation's JSON members (no braces); 0 when it writes none.
int gl_renderer_frame_gen_json(char* buffer, size_t size);

// Stereo and local pairs (render_pass_stereo.cpp): what was asked, published, refused, failed and
// shed, the two eyes of the last pair and the shed policy's figures.
struct RenderStereoStats {
    u64 attempts;  // pair requests; also the id of the current request
    u64 pairs, refused, failed, shed;
    u64 last_pair_id, last_guest_cycle;  // of the last published pair
    u64 eye_cycles[2];                   // guest cycle at the start of each eye's transaction
    u64 eye_hashes[2];                   // each eye's state hash before its re-run (verification on)
    i32 eye_view[2][3];                  // each eye's render view after its re-run
    double last_pair_ms, avg_pair_ms;
    i32 last_eye;  // -1 before the first
    const char* last_failure;  // null: none
    u64 last_failed_attempt, retained_pair_id;
    i32 last_failed_eye;
    const char* last_failed_reason;  // null: none
    u64 shed_streak, shed_streak_max;
    u32 shed_streak_ms;
    u64 stale_frames, budget_resets;
    double budget_ms;
    u32 budget_source;  // 0 from the period, 1 the VR frame loop, 2 PSX_STEREO_SHED_BUDGET_MS
    u64 last_pair_age_ms;
    u32 shedding;
    u64 checkpoint_saves, checkpoint_reuses, checkpoint_ram_bytes;
};
// Copies the record (nothing for null).
void render_stereo_get_stats(RenderStereoStats* out);

// Live internal scale: whether the scale can change without a relaunch, the change (returns the
// scale reached, 0 when refused) and the ceiling allocated for dynamic resolution (<= 1 when
// dynamic resolution is unavailable).
int gl_renderer_internal_scale_live_capable();
int gl_renderer_set_internal_scale_live(int scale);
int gl_renderer_dynamic_resolution_ceiling();

// A mod's frame-interpolation blend: 0 linear crossfade, 1 motion-adaptive clarity, 2 hold (render
// passes supply the in-between frames); 0 and a logged refusal for any other value.
int psx_mod_set_frame_interpolation_blend(u32 blend);
