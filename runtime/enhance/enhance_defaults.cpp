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

#include "runtime/enhance/dynres_control.h"

void render_stereo_get_stats(RenderStereoStats* out) { *out = RenderStereoStats{}; }
// No projection passes keep session state yet.
void psx_projection_reset_session() {}
