// Frame interpolation: off, and never owning the cadence.
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_passes.h"
int g_frame_interpolation = 0;
int g_frame_interpolation_fps = 0;
int g_frame_interpolation_blend = 0;
void gl_renderer_set_interpolation(int, double, int, double, int) {}
int gl_renderer_interpolation_owns_cadence() { return 0; }
void gl_renderer_set_interpolation_blend(int) {}
void gl_renderer_set_interpolation_suspended(int) {}
int gl_renderer_internal_scale_live_capable() { return 0; }
int gl_renderer_set_internal_scale_live(int) { return 0; }
int gl_renderer_dynamic_resolution_ceiling() { return 1; }

#include "runtime/enhance/dynres_control.h"

// The renderer's side of dynamic resolution: never available here.
void gl_renderer_dynres_stats(GlDynresStats* out) { *out = GlDynresStats{}; out->level = 1; out->ceiling = 1; }
int gl_renderer_step_internal_scale_now(int) { return 0; }
void render_stereo_get_stats(RenderStereoStats* out) { *out = RenderStereoStats{}; }
// No projection passes keep session state yet.
void psx_projection_reset_session() {}

// Dynamic-resolution step resources: none yet.
int dyn_resources() { return 0; }
