// In-between passes for plugins: planning one interval and running its passes.
#include "runtime/enhance/render_pass_frame.h"

#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_pass_plan.h"
#include "runtime/render/gl_renderer.h"

namespace {

// Holds the mode last chosen, so psx_mod_set_frame_interpolation_blend is called when the refusal
// state flips and not on each frame.
int s_fallback = 0;  // presentation cross-fades because passes are refused

}  // namespace

u32 psx_mod_render_pass_plan(u32 period, u32 offset, i32* alphas, u32 capacity) {
    // Runs ahead of the checks, so it takes effect even for a plan that then returns 0.
    render_pass_set_open_generation(0, 1);
    if (!alphas || capacity == 0 || period < 1 || period > 8 || offset > 8 || transaction_status(0) != 0) return 0;
    u32 wanted = 0;
    const u32 planned = render_pass_renderer_plan(period, offset, alphas, capacity, &wanted);
    render_pass_note_plan(period, planned, wanted);
    return planned;
}

u32 psx_mod_render_pass_frame(CPUState* ctx, const RenderPassFrameRequest* request, RenderPassCallback callback,
                              void* user) {
    const RenderPassStatus status = psx_mod_render_pass_status();
    // A non-zero status other than 2 and 3, such as 6 for busy, still yields no plan but does not
    // select the cross-fade.
    const int fallback = status == 2 || status == 3 ? 1 : 0;
    // Comes before the request is checked, so a null or bad request still updates the blend mode.
    if (fallback != s_fallback) {
        s_fallback = fallback;
        psx_mod_set_frame_interpolation_blend(fallback ? 1 : 2);
    }
    if (!request || request->size < sizeof(RenderPassFrameRequest) || request->period == 0 || request->w == 0 ||
        request->h == 0)
        return 0;
    i32 alphas[k_render_pass_max_phases] = {};
    const u32 n = psx_mod_render_pass_plan(request->period, request->offset, alphas, k_render_pass_max_phases);
    u32 done = 0;
    for (u32 i = 0; i < n; ++i) {
        const RenderPassRequest pass{16, static_cast<u32>(alphas[i]), request->x, request->y, request->w, request->h};
        // A failed pass is left out of the count and does not end the loop.
        if (psx_mod_render_pass(ctx, &pass, callback, user)) ++done;
    }
    return done;
}

void render_pass_frame_reset() { s_fallback = 0; }
