// Geometry-correction cache, frame-generation sources, the post-effect projection, the precision
// timeline with its speculative sections, and the checkpoints of render passes.
#pragma once

#include "psx_types.h"

namespace Halcyne::GTE {
struct GTEState;
struct GTEVector;
}

// ---- Precision timeline ----
// Invalidates all precision state (deferred inside a speculative section).
void gte_precision_timeline_invalidate();
// Current geometry generation; precise records are valid only while it is unchanged.
u32 gte_geometry_generation();
void gte_precision_speculative_begin();
void gte_precision_speculative_end();
// Non-zero inside a speculative GTE section.
int gte_precision_speculative_active();
// The precise word behind a guest word (0 inside a speculative section). x, y: 16.16 position,
// z: depth, flags: the shadow's flags (0 when none); every output may be null.
int gte_precision_load_word(u32 address, u32 word, i32* x, i32* y, u16* z, u32* flags);
void gte_precision_tracking_set(int on);
void gte_precision_invalidate_word();

// ---- Geometry-correction cache ----
void gte_geometry_correction_set(int on);
int gte_geometry_correction_enabled();
u32 gte_geometry_correction_hits();
void gte_geometry_correction_stats(u32* lookups, u32* hits, u32* miss_unrecorded, u32* miss_ambiguous);
// The unclamped 16.16 position behind a native screen word; 0 when none is known.
int gte_geometry_correction_lookup(u32 screen_word, i32* x, i32* y);
int gte_geometry_correction_lookup_probe(u32 screen_word, i32* x, i32* y);
// Remembers the unclamped 16.16 position (sx, sy) behind a projected screen word.
void gte_geometry_correction_note(u32 sxy2, i32 sx, i32 sy);
// Whether gte_geometry_correction_note keeps what it is given.
int gte_geometry_correction_recording();

// ---- Checkpoints (render passes roll back everything a replay noted) ----
void gte_precision_checkpoint_begin();
void gte_precision_checkpoint_rollback();

// ---- Frame-generation sources ----
struct GteFgSource {
    u32 hash;
    u32 site;
    i32 x, y, z;  // view space
    i32 h;        // effective H
};
void gte_fg_source_set(int on);
int gte_fg_source_enabled();
int gte_fg_source_lookup(u32 screen_word, GteFgSource out[2]);
// Records the view-space vertex behind a projected screen word (site: guest call site).
void gte_fg_source_note(u32 screen_word, u32 site, const Halcyne::GTE::GTEVector& v,
                        const Halcyne::GTE::GTEState& s);

// ---- Post-effect projection (read on the render thread) ----
struct GtePostfxProjection {
    u32 h;
    i32 ofx, ofy;
};
// Turns the publication on or off; returns the state word (the flag in bit 0, each change adding 2).
u32 gte_postfx_projection_enable(int on);
int gte_postfx_projection_read(GtePostfxProjection* out);
// Publishes H, OFX and OFY to the renderer's post-effect chain.
void gte_postfx_projection_publish(u32 h, i32 ofx, i32 ofy);

// ---- Diagnostics the debug server asks for (no such rings are kept) ----
u64 gte_rtp_ring_total();
u64 gte_latch_total();
u64 gte_intpl_ring_total();
int gte_intpl_ring_dump_json(char* buffer, int size);
int gte_fstat_dump_json(char* buffer, int size);
int gte_latch_dump_json(char* buffer, int size);
int gte_rtp_ring_dump_json(char* buffer, int size);

// Test support: the frame stamp of sources and the cache's generation.
void gte_test_set_geometry_generation(u32 generation);
int gte_test_geometry_cache_allocated();
