// Stand-ins for the presentation owners that are not built yet: no render passes. Each owner
// replaces its lines and deletes them here.
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_passes.h"

void render_pass_get_stats(RenderPassStats* out) { *out = RenderPassStats{}; }
void gl_renderer_pass_diag(GlPassDiag* out) { *out = GlPassDiag{}; }
void gl_renderer_pass_plan_diag(GlPassPlanDiag* out) { *out = GlPassPlanDiag{}; }
u64 gl_renderer_pass_journaled() { return 0; }
u32 gl_renderer_pass_image_textures(u64* bytes) {
    if (bytes) *bytes = 0;
    return 0;
}
u64 gl_renderer_pass_backups_reused() { return 0; }
u32 psx_mod_render_pass_status() { return 0; }
// The refusal switch waits in a flag for the render passes to read.
namespace {
int s_pass_force_refuse = 0;
}
void gl_renderer_pass_force_refuse(int on) { s_pass_force_refuse = on != 0 ? 1 : 0; }
int gl_renderer_pass_force_refused() { return s_pass_force_refuse; }
u32 psx_mod_render_local_view_status() { return 0; }
