// Host diagnostics for the debug server (the in-game menu host's state, the main thread's stack
// profile) and the OpenXR readiness receipt: a small JSON file an external harness waits for,
// published once per VR session when the session runs and has submitted frames (after a
// requested state load, when one was requested). Main thread.
#pragma once

#include <cstddef>
#include <mutex>

#include "psx_types.h"
#include "runtime/host/host_video_settings.h"

struct PsxMenuProvider;
struct SavestateStatus;

// Copies `in` into `out` as the inside of a JSON string (quotes, backslashes and control
// characters escaped), truncated on a whole character so the result stays valid; returns the
// length written.
size_t psx_json_escape(const char* in, char* out, size_t size);

// What the in-game menu shares with the host; the menu fragment reads it under the mutex.
struct PsxMenuBridge {
    std::mutex mutex;
    const PsxMenuProvider* attached;  // null: the default provider
    int default_selection;
    int paused;  // the bridge holds a pause
    int netplay;
    PsxHostVideoSettings video;  // the menu's copy
};
extern PsxMenuBridge g_menu_bridge;

// Both return the formatted length; the buffer always ends in a NUL.
int psx_debug_menu_host_json(char* buffer, size_t size);
int stack_profile_json(char* buffer, size_t size);

// ---- OpenXR readiness receipt ----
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
// The hand-pose snapshot; the caller sets `size` to sizeof the record.
struct PsxOpenXrHands {
    u32 size;
    u64 sequence;
    u32 synthetic, focused, origin_valid;
    u64 predicted_time;
    i32 age_ms;  // -1 when unknown
    float origin_position_m[3], origin_orientation_xyzw[4];
    PsxOpenXrHandPose pose[2][2];
    u8 reserved[24];  // the layer's record is 240 bytes
};
static_assert(sizeof(PsxOpenXrHands) == 240);
// 1 when a snapshot was copied, 0 when the layer has none.
int psx_openxr_hands(PsxOpenXrHands* out);
// Recentres the reference space.
void psx_mod_openxr_recenter();
// Requests VR on or off; 0 when refused (not compiled, or not rendering).
int psx_mod_openxr_enable(int enable);
// Ends the VR session and its GL objects; nothing to do while VR mode is not built.
void psx_openxr_shutdown();
// Whether a VR session is running and rendering; never while VR mode is not built (a test may
// stand one in).
int psx_openxr_session_active();
void psx_openxr_test_set_session_active(int active);

struct OpenxrReadyLoadRequest {
    u64 sequence;  // never 0 once recorded
    u64 execution_generation;
    u32 status_generation;
    i32 slot;           // -1 invalid
    const char* error;  // null when the request was accepted
};
extern OpenxrReadyLoadRequest g_openxr_ready_load_request;
// Incremented at every machine start (skipping 0), so a relaunch starts a new execution.
extern u64 g_openxr_ready_execution_generation;
void openxr_ready_note_machine_start();
// Called by the session when it handles PSX_LOAD_SLOT at start; `error` is one of
// "state_load_request_invalid", "state_load_unavailable_netplay", "state_load_request_refused",
// or null when accepted.
void openxr_ready_record_load_request(int slot, const char* error);
void openxr_ready_report_tick(u64 frame);

// What the receipt reads outside itself; null puts the real functions back.
struct OpenxrReadySources {
    void (*openxr_stats)(PsxOpenXrStats* out);
    void (*savestate_status)(SavestateStatus* out);
    int (*savestate_json)(char* buffer, size_t size);
    u64 (*now_ms)();
};
void openxr_ready_set_sources(const OpenxrReadySources* sources);
// Forgets the run's receipt decision and the request record; for tests.
void openxr_ready_reset_for_tests();
