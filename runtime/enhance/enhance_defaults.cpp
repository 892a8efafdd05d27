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

// Dynamic-resolution controllers: until the control law exists they hold the level they were
// started at (or forced to) and only record holds and step costs.
#include <algorithm>
#include <cstring>

#include "runtime/enhance/dynres_control.h"

namespace {
template <typename C>
void controller_init(C* c, int floor, int ceiling, int start) {
    std::memset(c, 0, sizeof *c);
    c->ceiling = std::max(1, ceiling);
    c->floor = std::clamp(floor, 1, c->ceiling);
    c->level = std::clamp(start, c->floor, c->ceiling);
}
template <typename C>
int controller_force(C* c, int level) {
    c->forced = level > 0 ? std::clamp(level, c->floor, c->ceiling) : 0;
    if (c->forced) c->level = c->forced;
    return c->level;
}
}  // namespace

void dynres_default_params(DynresParams* p) { *p = {0.1, 1.1}; }
void dynres_init(DynresController* c, const DynresParams* p, int floor, int ceiling, int start) {
    controller_init(c, floor, ceiling, start);
    c->params = *p;
}
int dynres_sample(DynresController* c, double, const DynresSample*) { return c->level; }
void dynres_hold(DynresController* c, double now, double seconds) {
    c->hold_until = std::max(c->hold_until, now + seconds);
}
int dynres_force(DynresController* c, int level) { return controller_force(c, level); }
void dynres_note_step_cost(DynresController* c, double seconds) { c->step_cost_s = seconds; }
double dynres_up_blocked_s(const DynresController*, double, int) { return 0.0; }

void dynrt_default_params(DynrtParams* p) { *p = {0.1, 1.1}; }
void dynrt_init(DynrtController* c, const DynrtParams* p, int floor, int ceiling, int start) {
    controller_init(c, floor, ceiling, start);
    c->params = *p;
}
int dynrt_sample(DynrtController* c, double, const DynrtSample*) { return c->level; }
void dynrt_hold(DynrtController* c, double now, double seconds) {
    c->hold_until = std::max(c->hold_until, now + seconds);
}
void dynrt_arm_descent(DynrtController* c) { c->descent_armed = 1; }
int dynrt_force(DynrtController* c, int level) { return controller_force(c, level); }
double dynrt_up_blocked_s(const DynrtController*, double, int) { return 0.0; }

// The renderer's side of dynamic resolution: never available here.
void gl_renderer_dynres_stats(GlDynresStats* out) { *out = GlDynresStats{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }
int gl_renderer_step_internal_scale_now(int) { return 0; }
void render_stereo_get_stats(RenderStereoStats* out) { *out = RenderStereoStats{}; }
// No projection passes keep session state yet.
void psx_projection_reset_session() {}

// Dynamic-resolution step resources: none yet.
int dyn_resources() { return 0; }

// Stereo frame budget: until the shed policy exists the budget is only kept.
namespace {
double s_stereo_budget_ms = 0.0;
}
double psx_mod_stereo_set_budget_ms(double ms) {
    s_stereo_budget_ms = ms > 0.0 && ms < 1000.0 ? ms : 0.0;
    return s_stereo_budget_ms;
}
void psx_mod_stereo_reset_budget() { s_stereo_budget_ms = 0.0; }
