// In-between passes for plugins: the plan of one guest frame interval and the wiring that runs
// its passes, so that a plugin needs one call per guest frame. Main thread only.
#pragma once

#include "psx_types.h"
#include "runtime/enhance/render_pass.h"

// Plans the in-between passes of the interval that starts `offset` guest frames after the
// present schedule's chain end and lasts `period` (1..8) guest frames: Q16 phases into `alphas`,
// their number returned (0 none). A plan opens the generation the next pass fills.
u32 psx_mod_render_pass_plan(u32 period, u32 offset, i32* alphas, u32 capacity);

// The request of psx_mod_render_pass_frame.
struct RenderPassFrameRequest {
    u32 size;  // at least 20
    u32 period;
    u32 offset;
    u16 x, y, w, h;
};
static_assert(sizeof(RenderPassFrameRequest) == 20);

// Plans the interval and runs one pass per planned phase; the passes that succeeded. While the
// renderer refuses passes, presentation falls back to the cross-fade.
u32 psx_mod_render_pass_frame(CPUState* ctx, const RenderPassFrameRequest* request, RenderPassCallback callback,
                              void* user);
// Forgets the cross-fade fallback (session reset and tests).
void render_pass_frame_reset();
