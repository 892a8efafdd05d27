// Placeholder answers for the GTE side of the precision layer until it exists: the GTE's notes
// leave no shadow, and every question answers "not available".
#include "psx_cpu.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

// GTE-side notes and questions.
void pgxp_gte_op_end(u32) {}
void pgxp_gte_mvmva(const PGXPMvmva*, u32) {}
void pgxp_gte_push_sxy(i32, i32, u16, u32) {}
void pgxp_gte_mark_unclamped(u32) {}
void pgxp_gte_set_projection(const float*) {}
int pgxp_project_precise(i64, i64, i64, u32, i32, i32, u32, u32, i32, i32, i64, i64, i32*, i32*) {
    return 0;
}
int pgxp_ppp_accept(i32, i32, u32) { return 0; }
int pgxp_gte_nclip_precise(const u32*, i64*) { return 0; }
void pgxp_gte_reg_written(u32, u32) {}
int pgxp_get_gte_sxy_checked(u32, u32, int, i32*, i32*) { return 0; }
int pgxp_get_gte_projection(u32, u32, float*) { return 0; }
void pgxp_store_gte_reg(u32, u32) {}

// Geometry-correction cache, frame-generation sources, post-effect projection and timeline.
void gte_precision_timeline_invalidate() {}
int gte_geometry_correction_enabled() { return 0; }
u32 gte_geometry_generation() { return 1; }
int gte_precision_speculative_active() { return 0; }
void gte_geometry_correction_note(u32, i32, i32) {}
int gte_fg_source_enabled() { return 0; }
void gte_fg_source_note(u32, u32, const Halcyne::GTE::GTEVector&, const Halcyne::GTE::GTEState&) {}
void gte_postfx_projection_publish(u32, i32, i32) {}

// Post-effect projection: never on.
void gte_postfx_projection_enable(int) {}
