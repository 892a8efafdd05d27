// Geometry-correction cache, frame-generation sources, post-effect projection and the
// precision timeline: what the command frame, the projection and the normal clip call.
#pragma once

#include "psx_types.h"

namespace Halcyne::GTE {
struct GTEState;
struct GTEVector;
}

// Invalidates all precision state (deferred inside a speculative section).
void gte_precision_timeline_invalidate();

int gte_geometry_correction_enabled();
// Current geometry generation; precise records are valid only while it is unchanged.
u32 gte_geometry_generation();
// Non-zero inside a speculative GTE section.
int gte_precision_speculative_active();
// Remembers the unclamped 16.16 position (sx, sy) behind a projected screen word.
void gte_geometry_correction_note(u32 sxy2, i32 sx, i32 sy);

int gte_fg_source_enabled();
// Records the view-space vertex behind a projected screen word (site: guest call site).
void gte_fg_source_note(u32 screen_word, u32 site, const Halcyne::GTE::GTEVector& v,
                        const Halcyne::GTE::GTEState& s);

// Publishes H, OFX and OFY to the renderer's post-effect chain.
void gte_postfx_projection_publish(u32 h, i32 ofx, i32 ofy);
