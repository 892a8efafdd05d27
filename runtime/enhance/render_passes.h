// Render passes as the debug server reads them: the transaction's record (render_pass.h), the GL
// side's diagnostics, the refusal switch, the local-view status (a mod entry of psx_mod_plugin.h)
// and the session reset of the projection passes.
#pragma once

#include "psx_types.h"
#include "runtime/enhance/render_pass.h"

struct GlPassDiag {
    u64 promotions, pass_presents, blended_presents, expired, late_presents, unmatched_flips, early_presents;
    u64 cost_us, cost_rewarms, frame_images;
};
struct GlPassPlanDiag {
    u64 plans, frame, zero_credit_refusals;
    double idle_ms, present_ms, prior_pass_ms, present_reserve_ms, spare_ms, frame_ms, cost_ms, budget_ms;
    u32 wanted, planned;
};
void gl_renderer_pass_diag(GlPassDiag* out);
void gl_renderer_pass_plan_diag(GlPassPlanDiag* out);
u64 gl_renderer_pass_journaled();
u32 gl_renderer_pass_image_textures(u64* bytes);
u64 gl_renderer_pass_backups_reused();
// While set, every render pass is refused.
void gl_renderer_pass_force_refuse(int on);
int gl_renderer_pass_force_refused();
u32 psx_mod_render_local_view_status();
// Forgets what the projection histories keep for a session (render_pass_projection.cpp).
void psx_projection_reset_session();
