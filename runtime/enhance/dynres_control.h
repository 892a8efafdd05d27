// Dynamic-resolution controllers: the vblank-paced one (used while the renderer draws on the
// emulation thread) and the render-thread one. They decide the internal scale level between a
// floor and a ceiling from per-frame measurements; the host's driver feeds them, applies the
// level they return and reads the fields below. Main thread only.
#pragma once

#include "psx_types.h"
#include "runtime/enhance/dynamic_resolution.h"

// The OpenGL renderer's dynamic-resolution statistics (a synchronised copy).
struct GlDynresStats {
    i32 level;    // live scale
    i32 ceiling;  // 0 while dynamic resolution is off
    i32 pending;  // scale to apply after the next present, 0 = none
    u64 steps, deferred, refused;
    i32 last_from, last_to;
    double last_ms;   // whole switch
    double prep_ms;   // drain
    double seed_ms;   // native copy, rectangle save and reseed
    double rects_ms;  // rectangles back
    double wide_ms;   // widescreen surfaces
    u64 rects_preserved;
    u64 hr_reallocs, wide_reallocs;
};
void gl_renderer_dynres_stats(GlDynresStats* out);
// Steps the live scale to `level` (limited to 1..ceiling); non-zero when it is (now) that level.
int gl_renderer_step_internal_scale_now(int level);
// Like the step, but without the render thread the scale is only kept for the next present.
int gl_renderer_request_internal_scale(int level);
// Dynamic resolution on or off: on allocates the ceiling at the current scale (at least 2x);
// off returns to the ceiling after the next present.
void gl_renderer_set_dynamic_resolution(int enable);

// The live scale switch's resources (native-copy, seed and rescale programs and the native copy
// of VRAM); 1 when they exist.
int dyn_resources();
