// The VR plugin's settings as activation read them, and the per-run state its handlers share.
// Written at activation and by the handlers, all on the emulation thread.
#pragma once

#include "psx_types.h"

struct VrDiagnosticState {
    // Activation.
    bool active = false;
    // Render controls.
    bool clear_only = false, skip_final_submit = false, clear_before_submit = false, keep_replay_submit = false;
    int clear_rgb = 0;
    bool no_native_surface = false;
    int level_offset_x = 0;
    bool mp_control = false, pause_menu = true, pause_menu_active = false;
    bool mp_frustum_capture = false, mp_frustum = false, frustum_failure_reported = false;
    bool stereo_proof = false, frame_trace_spans = false, trace_written = false;
    char frame_trace_file[512] = {};
    bool fresh_60 = false, world_cache = false, replay_frame_driver = false, eye_offset_all_spans = false;
    bool render_view = false;
    int eye_yaw_mdeg = 0, eye_pitch_mdeg = 0;
    int eye_head_milli[3] = {0, 0, 0};
    int stereo_dump_pairs = 60;
    bool stereo_ot_only = false, eye_guest_submit = false;
    int head_frustum = 0;  // 0 off, 1 on, 2 on keeping all geometry
    bool suppress_flat_hud = false, openxr = false;
    bool hud_trace = false, hud_trace_logged = false;  // the eye's table walked once into the log
    bool synthetic_controllers = false, synthetic_scope = false, synthetic_trigger = false;
    bool synthetic_save_loaded = false;
    u32 synthetic_frames = 0;
    double units_per_meter = 716.4179104477612;
    double menu_distance = 2.0, menu_width = 2.0;
    // Weapon.
    bool weapon_pose = false, sp_weapon_spare_arena = true, sidearm_calibrated = false, sidearm_aim = false;
    bool weapon_calibrated = false, weapon_aim = false, markers_enabled = false;
    bool skip_native_world_copy = false, native_world_copy_pending = false;
    bool gun_only_all = false, gun_only = false, weapon_trace = false;
    int weapon_synthetic_x = 0, weapon_synthetic_yaw_mdeg = 0;
    bool weapon_force_tracking_loss = false, weapon_flat_probe = false;
    double camera_offset[3] = {0, 0, 0};  // right, up, forward (m)
    double scope_zoom = 2.5;
    // Weapon control.
    bool control_absolute = false, viewmodel_pending = false, viewmodel_applied = false;
    int control_x = 0, control_yaw_mdeg = 0;
    u32 control_seen = 0, control_generation = 0;
    bool control_tracking_loss = false;
    // Laser.
    bool laser = true, laser_synthetic = false, laser_grip = false;
    double laser_range_m = 50.0, laser_dot_px = 2.0;
    bool scope_active = false, scope_was_active = false;
    u32 scope_frames = 0;
    // Saved frame-driver arguments.
    u32 driver_args[4] = {0, 0, 0, 0};
    bool driver_args_valid = false;
    // Movement.
    bool movement = false;
    double move_deadzone = 0.2, turn_gain = 0.65;
    int eye_offset = 0;
    // Native surface and service.
    int native_surface = -1;  // -1 unknown, 0 hidden, 1 shown
    u32 native_idle = 4;
    u32 attempts_seen = 0;
    bool surface_refusal_reported = false, surface_failure_reported = false;
    bool hooks_logged = false;
    // Stereo frame.
    bool pair_active = false, stereo_mp = false, replaying_frame = false, fresh_mid_view = false;
    u32 eye = 0;
    u32 pairs = 0, attempts = 0;
    u32 waits_skipped = 0;
    u32 replay_submits_skipped[2] = {0, 0};
    u32 hud_skips[2] = {0, 0};
    u32 hud_unlinked[2] = {0, 0};  // HUD packets the eyes dropped from the table
    bool scene_roots_logged = false;
    u32 surface_refused = 0;
    bool level_offset_applied = false;
    u32 saved_trx = 0;
    u32 frame_args[4] = {0, 0, 0, 0};
    bool frame_args_valid = false;
    u32 projection[3] = {0, 0, 0};  // OFX, OFY, H
    bool projection_valid = false;
    bool submit_tail_reported = false, hud_mismatch_reported = false;
    bool role_logged[20] = {};
    bool role_eye_logged[20][2] = {};
    // Pair counters and once-only reports.
    u32 pose_apps[2] = {0, 0}, level_hits[2] = {0, 0};
    u32 guest_submits = 0, ot_words = 0;
    u32 xr_begin_failures = 0, xr_view_failures = 0, xr_ends = 0;
    bool xr_begin_reported = false, xr_view_reported = false;
    bool pose_failure_reported = false, pose_build_reported = false, pose_rejected_reported = false;
    bool pose_logged[2] = {false, false};
    bool ot_logged = false;
    u32 stereo_frame[4] = {0, 0, 512, 240};  // x, y, w, h
    u32 trace_vblank = 0;
    u64 trace_cycle = 0, world_copy_cycle = 0;
    bool stereo_base_valid = false;
    bool mp_replay_guard = false;  // the two-player scene of this eye was re-run
    u32 stereo_base_trx = 0;
    // Fresh cadence.
    bool fresh_armed = false;
    u32 fresh_vblank = 0, fresh_player = 0;
    bool mp_logged = false;
};

VrDiagnosticState& vr_state();
