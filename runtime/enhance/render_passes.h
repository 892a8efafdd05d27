// Render passes: the statistics record and the GL side's diagnostics the debug server reads, the
// refusal switch and the session reset of the projection passes. Placeholders stand in until the
// render passes are built (runtime/debug/debug_present_defaults.cpp, enhance_defaults.cpp).
#pragma once

#include "psx_types.h"

// The last abort of a render pass as the GL side saw it.
struct RenderPassGlAbort {
    const char* reason;    // null: none
    const char* resource;  // null: none
    u32 status;
    i32 active, open_gen, generation, valid, promoted, hr_scale, out_scale, source_path, wide;
    i32 requested_w, requested_h, capture_w, capture_h;
    i32 generation_rect[4];
    u32 fbo_status, gl_error_before, gl_error;
};
// The render passes' statistics record.
struct RenderPassStats {
    u64 plans, planned, wanted, refused, passes, aborted, discarded, watchdog, vram_leaks, nesting_repairs;
    u64 device_reads;
    u32 last_device_read, last_device_read_width;
    u64 verify_checks, verify_mismatch;
    u64 dropped[6];  // spu, cd, timer, dma, gpu, other
    double last_pass_ms, avg_pass_ms, avg_begin_ms, avg_guest_ms, avg_end_ms, avg_restore_ms;
    u64 guest_cycles_last;
    i32 disabled;
    u64 pass_attempts, argument_refused, status_refused, begin_refused, checkpoint_refused, spans, span_failures;
    u64 local_views, local_attempts;
    const char* abort_reason;  // null: no abort yet
    u64 abort_attempt, abort_plan, abort_guest_cycle;
    u32 abort_status, abort_alpha_q16, abort_struct_size;
    u32 abort_rect[4];
    RenderPassGlAbort abort_gl;
    const char* abort_detail;  // null: none
};
struct GlPassDiag {
    u64 promotions, pass_presents, blended_presents, expired, late_presents, unmatched_flips, early_presents;
    u64 cost_us, cost_rewarms, frame_images;
};
struct GlPassPlanDiag {
    u64 plans, frame, zero_credit_refusals;
    double idle_ms, present_ms, prior_pass_ms, present_reserve_ms, spare_ms, frame_ms, cost_ms, budget_ms;
    u32 wanted, planned;
};
void render_pass_get_stats(RenderPassStats* out);
void gl_renderer_pass_diag(GlPassDiag* out);
void gl_renderer_pass_plan_diag(GlPassPlanDiag* out);
u64 gl_renderer_pass_journaled();
u32 gl_renderer_pass_image_textures(u64* bytes);
u64 gl_renderer_pass_backups_reused();
u32 psx_mod_render_pass_status();
// While set, every render pass is refused.
void gl_renderer_pass_force_refuse(int on);
int gl_renderer_pass_force_refused();
u32 psx_mod_render_local_view_status();
// Forgets what the projection passes keep for a session.
void psx_projection_reset_session();
// The stereo frame budget the VR frame loop hands over when a headset frame begins: kept when
// 0 < ms < 1,000 (else 0, none), the kept value returned; the reset forgets it with the shed state.
double psx_mod_stereo_set_budget_ms(double ms);
void psx_mod_stereo_reset_budget();
