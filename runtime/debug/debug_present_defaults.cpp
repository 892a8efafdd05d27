// Stand-ins for the presentation owners that are not built yet: no render passes. Each owner
// replaces its lines and deletes them here.
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_passes.h"

void gl_renderer_pass_diag(GlPassDiag* out) { *out = GlPassDiag{}; }
void gl_renderer_pass_plan_diag(GlPassPlanDiag* out) { *out = GlPassPlanDiag{}; }
u32 gl_renderer_pass_image_textures(u64* bytes) {
    if (bytes) *bytes = 0;
    return 0;
}
