// What the transaction and the pair renderer tell each other (render_pass.cpp and
// render_pass_stereo.cpp): the baseline flags of a pair, the plan serial, and the per-eye figures
// an eye pass reports into the stereo statistics.
#pragma once

#include "psx_types.h"

namespace render_pass_internal {

// Set by the pair renderer around its eye passes: capture-only (no projective scope, no trace
// sampling) and capture-pair (the second eye may still take the first eye's checkpoint).
void stereo_set_capture(int capture_only, int capture_pair);
// Forgets the checkpoint a previous eye left for the next one.
void stereo_clear_baseline();
void next_plan_serial();
u64 host_ms_now();
// A local view refused for its arguments: counted with the local-view status code.
void local_view_refused(u32 status);
// A guest span run from inside a pass.
void note_span(int ok);

// Reported by the transaction for eye passes.
void stereo_eye_started(unsigned eye, u64 cycle, u64 hash_before);
void stereo_eye_view(unsigned eye);
void stereo_eye_checkpoint(int baseline_path, int full, u32 ram_bytes);
// Sets the current request's failure reason unless one is set.
void stereo_eye_failure(const char* reason);
// The frame trace's plugin sub-stages are timed only while a traced eye pass runs: eye 0 or 1;
// -1 closes every slot.
void stereo_substage_eye(int eye);
// Zeroes the stereo statistics, the busy flag, the shed policy and its geometry.
void stereo_reset_session();
// Makes the next pair read PSX_STEREO_SHED_BUDGET_MS again (tests; it is read once per process).
void stereo_test_reread_env();

}  // namespace render_pass_internal
