// Projection capture and replay: every perspective transform of a real guest frame is recorded
// with the camera matrix it used and paired with the previous real frame's; while a render pass
// re-runs the guest's drawing for an in-between moment, each recognised transform gets a camera
// matrix blended between the two frames. Main thread only; the hook runs inside GTE commands.
#pragma once

#include "psx_types.h"
#include "runtime/enhance/render_pass_motion.h"

struct CPUState;

struct PsxProjectionVertex {
    u32 xy;
    i16 z;
    u16 unused;
};

// One perspective transform (112 bytes).
struct PsxProjectionRecord {
    u64 key;
    PsxProjectionVertex vertex[3];  // V1 and V2 zero for the single-vertex command
    u32 call_site;                  // the return address, physical
    u32 command;                    // 0x01 or 0x30
    PsxMotionMatrix matrix;         // the camera matrix the command used
    PsxMotionMatrix previous;       // the previous frame's matched matrix
    u8 blendable;
    u8 unused[7];
};
static_assert(sizeof(PsxProjectionRecord) == 112);

struct PsxProjectionStats {
    u32 captured, matched, moved, unmatched, rejected, replayed;
    u32 overflowed;  // transforms a full capture dropped
};

struct PsxProjectionHistory;

// Null for a capacity outside 1..262,144 or when memory runs out.
PsxProjectionHistory* psx_projection_create(u32 capacity);
void psx_projection_destroy(PsxProjectionHistory* history);
// Deactivates the history (the hook removed) and forgets both frames, flags and statistics.
void psx_projection_invalidate(PsxProjectionHistory* history);
// 1 when capturing began; refused during a render pass.
int psx_projection_capture_begin(PsxProjectionHistory* history);
// Ends the capture and pairs it with the previous one (frame distance 1..8, largest translation
// shift per frame); 0 when the history was not capturing.
int psx_projection_capture_end(PsxProjectionHistory* history, u32 frame_distance, double max_shift);
// 1 when replaying began at phase t (16.16, limited to 1.0); only inside a render pass.
int psx_projection_replay_begin(PsxProjectionHistory* history, u32 t_q16);
void psx_projection_replay_end(PsxProjectionHistory* history);
void psx_projection_stats(const PsxProjectionHistory* history, PsxProjectionStats* out);
// The GTE's projection hook: 1 when it replaced the camera matrix for this command.
int psx_projection_command(CPUState* cpu, u32 command, bool charge_timing);
// psx_projection_reset_session (render_passes.h) clears every history and removes the hook.
