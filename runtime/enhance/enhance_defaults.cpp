// Render passes' stand-ins until they are built.
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_passes.h"

void render_stereo_get_stats(RenderStereoStats* out) { *out = RenderStereoStats{}; }

// Stereo frame budget: until the shed policy exists the budget is only kept.
namespace {
double s_stereo_budget_ms = 0.0;
}
double psx_mod_stereo_set_budget_ms(double ms) {
    s_stereo_budget_ms = ms > 0.0 && ms < 1000.0 ? ms : 0.0;
    return s_stereo_budget_ms;
}
void psx_mod_stereo_reset_budget() { s_stereo_budget_ms = 0.0; }
