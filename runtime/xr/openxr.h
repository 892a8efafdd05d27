// The OpenXR session as the rest of the program reads it: the statistics record, the controller
// input and hand-pose snapshots, the recentre and enable requests, whether a session runs and its
// shutdown. The OpenXR module (runtime/xr/psx_openxr.h) answers them; the mod entries
// (psx_mod_openxr_*, runtime/include/psx_mod_plugin.h) are the GL renderer's.
#pragma once

#include "psx_types.h"

// One eye's view: the pose and field of view, and the fixed-point forms handed to the GTE.
struct PsxOpenXrView {
    float position_m[3], orientation_xyzw[4], fov_lrud[4];
    i32 rotation_q12[9], translation[3], projection_q16[4];
};
// VR mode's statistics record. `stage` is empty when no stage is set.
struct PsxOpenXrStats {
    int enabled, running, tracking;
    u64 session_generation, submitted_session_generation;
    u64 frames_submitted, empty_submissions, failures;
    int compiled, initialized, state;
    u32 frame_open;
    i32 result;
    char stage[32], runtime[128], last_failure[256];
    i32 last_failure_result;
    u64 view_flags, waits, predicted_time;
    double ipd_m, origin_up_dot;
    u32 origin_inversion_streak, origin_ambiguous;
    double units_per_meter;
    u64 gl_version, min_gl_version, max_gl_version;
    i64 swapchain_format;
    u32 submitted_layer;
    u64 quad_submitted;
    u32 submitted_source;
    u64 native_submitted, submitted_native_frame;
    double quad_distance_m, quad_width_m, quad_height_m;
    u64 losses;
    u32 submitted_surfaces;
    u64 surface_uploads, surface_failures;
    PsxOpenXrView views[2];
    u64 submitted_pair_id, submitted_guest_cycle, submitted_predicted_time;
};
void psx_openxr_stats(PsxOpenXrStats* out);

// The controller input snapshot; per hand 0 (left) and 1 (right).
struct PsxOpenXrInputSnapshot {
    u64 sequence;
    u32 synthetic, focused;
    u32 active[2];
    float stick[2][2], trigger[2], squeeze[2];
    u32 trigger_active[2], squeeze_active[2], buttons[2], buttons_active[2];
};
void psx_openxr_input_snapshot(PsxOpenXrInputSnapshot* out);

struct PsxOpenXrHandPose {
    u32 active, flags;
    float position_m[3], orientation_xyzw[4];
};
// The hand-pose snapshot; the caller sets `size` to sizeof the record (240).
struct PsxOpenXrHands {
    u32 size;
    u32 focused, synthetic, origin_valid;
    u64 sequence, predicted_time;
    u32 age_ms;  // 0xFFFFFFFF when unknown
    double origin_position_m[3], origin_orientation_xyzw[4];
    PsxOpenXrHandPose pose[4];  // left grip, left aim, right grip, right aim
};
static_assert(sizeof(PsxOpenXrHands) == 240);
// 1 when a snapshot was copied, 0 when the layer has none.
int psx_openxr_hands(PsxOpenXrHands* out);
// Recentres the reference space.
void psx_mod_openxr_recenter();
// Requests VR on or off; 0 while a headset frame is open or a render pass runs.
int psx_mod_openxr_enable(int enable);
// Ends the VR session and its GL objects; nothing to do while VR mode is not built.
void psx_openxr_shutdown();
// Whether a VR session is running and rendering; never while VR mode is not built (a test may
// stand one in).
int psx_openxr_session_active();
void psx_openxr_test_set_session_active(int active);
