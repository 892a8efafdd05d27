// Render passes' stand-ins until they are built.
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_passes.h"

void render_stereo_get_stats(RenderStereoStats* out) { *out = RenderStereoStats{}; }
// No projection passes keep session state yet.
void psx_projection_reset_session() {}
