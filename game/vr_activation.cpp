// The VR plugin's activation: the launcher's profile, every VR module's per-run state started
// again, then the run's switches read from the environment and reported.
#include "game/vr_activation.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "game/engine_map.h"
#include "game/osrv_digests.h"
#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_frustum.h"
#include "game/vr_hud.h"
#include "game/vr_input.h"
#include "game/vr_laser.h"
#include "game/vr_marker.h"
#include "game/vr_muzzle.h"
#include "game/vr_render_bridge.h"
#include "game/vr_settings.h"
#include "game/vr_shot.h"
#include "game/vr_sp_weapon.h"
#include "game/vr_viewmodel_state.h"
#include "game/vr_weapon_pose.h"
#include "game/world_capture.h"
#include "psx_mod_plugin.h"
#include "runtime/common/env.h"

namespace {

// Drops the parser's answer, so a bad or missing value is not told apart here; the field's
// starting value comes from the state reset in step 2 or from an assignment just before the call.
void read_int(const char* name, int limit, int* out) { parse_optional_int(name, limit, out); }
void read_real(const char* name, double lo, double hi, double* out) { parse_optional_double(name, lo, hi, out); }

}  // namespace

// Steps run in a fixed order because later ones read what earlier ones set: step 11 builds each
// weapon switch on the one before, step 14 copies step 11's values, and steps 17 and 19 depend on
// the stereo and OpenXR flags settled in step 10. A second call starts a new run, with the
// log-once flags back at their defaults as well.
void vr_diagnostic_activate() {
    // Refers to the single state object in vr_diagnostic.cpp. The reset below assigns over that
    // object and does not replace it, so this reference and those held elsewhere stay valid.
    VrDiagnosticState& g = vr_state();
    // 1. The launcher's profile, before anything below reads the environment.
    osrv_vr_apply_launcher_profile();
    // The guard checks in vr_diagnostic.cpp ask this digest table whether guest code matches
    // before they touch it.
    osrv_digests_load_default();

    // 2. Reset.
    g = VrDiagnosticState{};
    // The module resets follow the assignment of a fresh state. In the other order, anything a
    // reset wrote into the shared state would be wiped.
    osrv_vr_engine_map_reset_checks();
    vr_input_reset();
    osrv_vr_hud_reset();
    vr_weapon_pose_reset();
    vr_weapon_viewmodel_reset();
    vr_sp_weapon_reset();
    vr_shot_reset();
    vr_marker_reset();
    vr_laser_reset();
    vr_muzzle_reset();
    // The entry hook, the vblank service and the filters return at once while this is false, and
    // the assignment above has just put it back to its default.
    g.active = true;
    osrv_world_capture_activate();

    // 3. Render controls.
    g.clear_only = vr_env_on("OSRV_VR_CLEAR_ONLY");
    g.skip_final_submit = vr_env_on("OSRV_VR_SKIP_FINAL_SUBMIT");
    g.clear_before_submit = vr_env_on("OSRV_VR_CLEAR_BEFORE_SUBMIT");
    // Stops vr_native_submit_tail_filter from skipping the replayed frame's own submit.
    g.keep_replay_submit = vr_env_on("OSRV_VR_KEEP_REPLAY_SUBMIT");
    {
        // A negative colour is black; the range check is on the magnitude.
        int rgb = 0;
        // Parsed into a local, so clear_rgb is written only when the parser accepts the text. For
        // example -1 passes the magnitude check and is stored as 0x000000.
        if (parse_optional_int("OSRV_VR_CLEAR_RGB", 0xFFFFFF, &rgb)) g.clear_rgb = rgb < 0 ? 0 : rgb;
    }
    // With this set, a request to show the native surface is handled as a request to hide it (see
    // set_openxr_native_surface).
    g.no_native_surface = vr_env_on("OSRV_VR_NO_NATIVE_SURFACE");
    std::printf("osrv-vr-diag: controls clear_only=%d clear_rgb=0x%06X no_native=%d skip_final_submit=%d "
                "clear_before_submit=%d keep_replay_submit=%d\n",
                g.clear_only, g.clear_rgb, g.no_native_surface, g.skip_final_submit, g.clear_before_submit,
                g.keep_replay_submit);

    // 4. Level offset.
    read_int("OSRV_VR_LEVEL_OFFSET_X", 2048, &g.level_offset_x);

    // 5. Multiplayer and pause.
    {
        const char* mp = psx_env_str("OSRV_VR_MP_CONTROL");
        // Off unless the text starts with '1', so "yes" leaves it off and "10" turns it on.
        g.mp_control = mp && mp[0] == '1';
        const char* pause = psx_env_str("OSRV_VR_PAUSE_MENU");
        // The opposite default: on unless the text starts with '0', so an unset variable or "off"
        // leaves the pause menu enabled.
        g.pause_menu = !(pause && pause[0] == '0');
    }
    g.mp_frustum_capture = vr_env_on("OSRV_VR_MP_FRUSTUM_CAPTURE");
    g.mp_frustum = vr_env_on("OSRV_VR_MP_FRUSTUM");
    vr_frustum_reset();

    // 6. Stereo and the frame trace.
    g.stereo_proof = vr_env_on("OSRV_VR_STEREO_PROOF");
    if (vr_env_on("PSX_FRAME_TRACE")) {
        g.frame_trace_spans = true;
        // Read only when the trace is on. An empty path means the vblank service never writes the
        // trace, and a path longer than the buffer is cut to fit.
        if (const char* file = psx_env_str("OSRV_VR_FRAME_TRACE_FILE"))
            std::snprintf(g.frame_trace_file, sizeof g.frame_trace_file, "%s", file);
    }

    // 7. Views.
    g.fresh_60 = vr_env_on("OSRV_VR_FRESH_60");
    g.world_cache = vr_env_on("OSRV_VR_WORLD_CACHE");
    g.replay_frame_driver = vr_env_on("OSRV_VR_REPLAY_FRAME_DRIVER");
    g.eye_offset_all_spans = vr_env_on("OSRV_VR_EYE_OFFSET_ALL_SPANS");
    // When OSRV_VR_EYE_RENDER_VIEW is present it decides alone, even if it is off;
    // OSRV_VR_EYE_VIEW_OFFSET counts only when the first is absent.
    g.render_view = vr_env_present("OSRV_VR_EYE_RENDER_VIEW") ? vr_env_on("OSRV_VR_EYE_RENDER_VIEW")
                                                              : vr_env_on("OSRV_VR_EYE_VIEW_OFFSET");
    // Thousandths of a degree, so the limit is 180 degrees either way. vr_stereo_pose_command
    // applies the same limits to the angles and head offsets when it changes them during a run.
    read_int("OSRV_VR_EYE_YAW_MDEG", 180000, &g.eye_yaw_mdeg);
    read_int("OSRV_VR_EYE_PITCH_MDEG", 180000, &g.eye_pitch_mdeg);
    read_int("OSRV_VR_EYE_HEAD_X_MILLI", 4096000, &g.eye_head_milli[0]);
    read_int("OSRV_VR_EYE_HEAD_Y_MILLI", 4096000, &g.eye_head_milli[1]);
    read_int("OSRV_VR_EYE_HEAD_Z_MILLI", 4096000, &g.eye_head_milli[2]);
    read_int("OSRV_VR_STEREO_DUMP_PAIRS", 600, &g.stereo_dump_pairs);
    g.stereo_ot_only = vr_env_on("OSRV_VR_STEREO_OT_ONLY");
    g.eye_guest_submit = vr_env_on("OSRV_VR_EYE_GUEST_SUBMIT");

    // 8. Head frustum: an integer (decimal, 0x hexadecimal or leading-0 octal) of 0, 1 or 2 only.
    if (const char* hf = psx_env_str("PSX_VR_HEAD_FRUSTUM"); hf && *hf) {
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old value would
        // make good text look invalid.
        errno = 0;
        const long long v = std::strtoll(hf, &end, 0);
        // The whole text must be the number: "0x2" gives 2, "2 " fails because end stops at the
        // space, and "010" is octal 8 and out of range. A rejected value leaves the default in
        // place.
        if (errno == 0 && end != hf && *end == '\0' && v >= 0 && v <= 2)
            g.head_frustum = static_cast<int>(v);
        else
            std::printf("osrv-vr-diag: ignored invalid %s=%s (range 0..2)\n", "PSX_VR_HEAD_FRUSTUM", hf);
    }

    // 9. HUD, OpenXR, synthetic input, scale.
    g.suppress_flat_hud = vr_env_on("PSX_VR_SUPPRESS_FLAT_HUD");
    g.hud_trace = vr_env_on("OSRV_VR_HUD_TRACE");
    g.openxr = vr_env_on("OSRV_VR_OPENXR");
    // Takes effect only while g.openxr is also on; the scope and trigger switches below are used
    // only by the function that feeds these controllers.
    g.synthetic_controllers = vr_env_on("PSX_VR_SYNTHETIC_CONTROLLERS");
    g.synthetic_scope = vr_env_on("PSX_VR_SYNTHETIC_SCOPE");
    g.synthetic_trigger = vr_env_on("PSX_VR_SYNTHETIC_TRIGGER");
    read_real("OSRV_VR_UNITS_PER_METER", 1.0, 65536.0, &g.units_per_meter);

    // 10. OpenXR.
    if (g.openxr) {
        // OpenXR needs both eyes rendered, so it overrides what the variables above chose. If
        // enabling fails below, only g.openxr goes back to false and these three stay on.
        g.stereo_proof = g.render_view = g.eye_guest_submit = true;
        read_real("OSRV_VR_MENU_DISTANCE", 0.25, 20.0, &g.menu_distance);
        read_real("OSRV_VR_MENU_WIDTH", 0.25, 10.0, &g.menu_width);
        if (!vr_openxr_enable()) {
            g.openxr = false;
            std::printf("osrv-vr-diag: OpenXR unavailable; built without PSX_OPENXR or no OpenGL renderer\n");
        }
    }

    // 11. Weapon.
    g.weapon_pose = vr_env_on("PSX_VR_WEAPON_POSE");
    {
        const char* spare = psx_env_str("OSRV_VR_SP_WEAPON_SPARE_ARENA");
        g.sp_weapon_spare_arena = !(spare && spare[0] == '0');
    }
    // A chain: aim needs calibration and calibration needs the weapon pose, so setting
    // OSRV_VR_SIDEARM_AIM alone does nothing. The main weapon follows the same rule two lines
    // down.
    g.sidearm_calibrated = g.weapon_pose && vr_env_on("OSRV_VR_SIDEARM_CALIBRATED");
    g.sidearm_aim = g.sidearm_calibrated && vr_env_on("OSRV_VR_SIDEARM_AIM");
    g.weapon_calibrated = g.weapon_pose && vr_env_on("OSRV_VR_WEAPON_CALIBRATED");
    g.weapon_aim = g.weapon_calibrated && vr_env_on("OSRV_VR_WEAPON_AIM");
    g.markers_enabled = g.weapon_aim;
    {
        const char* skip = psx_env_str("OSRV_VR_SKIP_NATIVE_WORLD_COPY");
        // Off unless the text starts with '1'; vr_native_world_copy_filter does nothing without
        // it.
        g.skip_native_world_copy = skip && skip[0] == '1';
    }
    g.gun_only_all = g.weapon_calibrated || vr_env_on("OSRV_VR_WEAPON_GUN_ONLY");
    // Covers every weapon when gun_only_all is set, and otherwise follows the sidearm's
    // calibration.
    g.gun_only = g.gun_only_all ? true : g.sidearm_calibrated;
    g.weapon_trace = vr_env_on("OSRV_VR_WEAPON_TRACE");
    read_int("OSRV_VR_WEAPON_SYNTHETIC_X", 2048, &g.weapon_synthetic_x);
    read_int("OSRV_VR_WEAPON_SYNTHETIC_YAW_MDEG", 180000, &g.weapon_synthetic_yaw_mdeg);
    g.weapon_force_tracking_loss = vr_env_on("OSRV_VR_WEAPON_FORCE_TRACKING_LOSS");
    g.weapon_flat_probe = vr_env_on("OSRV_VR_WEAPON_FLAT_PROBE");

    // 12. Camera offset: the calibration's, the variables, then the tuning file.
    vr_camera_offset_default(g.camera_offset);
    // Each source overrides the one before it, axis by axis, so an axis with no variable keeps the
    // calibration's value. Limits are one metre either way.
    read_real("OSRV_VR_CAMERA_OFFSET_RIGHT_M", -1.0, 1.0, &g.camera_offset[0]);
    read_real("OSRV_VR_CAMERA_OFFSET_UP_M", -1.0, 1.0, &g.camera_offset[1]);
    read_real("OSRV_VR_CAMERA_OFFSET_FORWARD_M", -1.0, 1.0, &g.camera_offset[2]);
    if (osrv_vr_camera_tuning_read(psx_env_str("OSRV_VR_CAMERA_TUNING_FILE"), g.camera_offset))
        psx_mod_counter_add("osrv.vr.camera.offset_file_apply", 1);

    // 13. Scope zoom.
    g.scope_zoom = 2.5;
    read_real("OSRV_VR_SCOPE_ZOOM", 1.0, 8.0, &g.scope_zoom);

    // 14. Weapon control.
    g.control_x = g.weapon_synthetic_x;
    // The vblank service copies all three control values into the weapon fields whenever
    // control_generation changes. They start equal to the environment's values so that the first
    // such copy does not put defaults into a field nobody changed.
    g.control_yaw_mdeg = g.weapon_synthetic_yaw_mdeg;
    g.control_tracking_loss = g.weapon_force_tracking_loss;

    // 15. Laser.
    {
        const char* laser = psx_env_str("PSX_VR_LASER");
        // The second name is looked up only when the first is absent, so PSX_VR_LASER=1 wins over
        // OSRV_VR_LASER=0. The laser is on unless the chosen text starts with '0'.
        if (!laser) laser = psx_env_str("OSRV_VR_LASER");
        g.laser = !(laser && laser[0] == '0');
    }
    g.laser_synthetic = vr_env_on("OSRV_VR_LASER_SYNTHETIC");
    read_real("OSRV_VR_LASER_RANGE_M", 1.0, 500.0, &g.laser_range_m);
    read_real("OSRV_VR_LASER_DOT", 0.0, 32.0, &g.laser_dot_px);

    // 16. Replayed frame driver.
    if (g.replay_frame_driver) {
        // Lets the driver be replayed before the entry hook has seen it run. When role 13 is
        // entered, the hook replaces all four arguments with the real ones.
        g.driver_args[0] = 0x800A7138u;
        g.driver_args_valid = true;
    }

    // 17. Movement.
    if (g.stereo_proof)
        g.movement = vr_env_present("PSX_VR_MOVEMENT") ? vr_env_on("PSX_VR_MOVEMENT") : g.openxr;
    read_real("PSX_VR_MOVE_DEADZONE", 0.0, 0.9, &g.move_deadzone);
    read_real("PSX_VR_TURN_GAIN", 0.0, 2.0, &g.turn_gain);
    // The flag is cleared when the install fails, so the line printed below reports what is really
    // in force.
    if (g.movement && !vr_movement_install()) g.movement = false;

    // 18. Input counters and lines.
    psx_mod_counter_add("osrv.vr.input.render_blocked", 0);
    psx_mod_counter_add("osrv.vr.input.guard_fallback", 0);
    std::printf("osrv-vr-input: enabled=%d deadzone=%.3f turn_gain=%.3f config=2 sample=offline\n", g.movement,
                g.move_deadzone, g.turn_gain);
    std::printf("osrv-vr-input: synthetic_controllers=%d start_after_save=1\n", g.synthetic_controllers);

    // 19. Stereo presentation.
    if (g.stereo_proof) {
        read_int("OSRV_VR_EYE_OFFSET", 256, &g.eye_offset);
        vr_stereo_presentation(1);
        if (g.render_view) vr_render_projective(1);
        // Must come after vr_stereo_presentation(1): when the surface is granted, this call turns
        // stereo presentation off again, and the reverse order would leave it on. Forced, so the
        // gameplay check cannot refuse it.
        if (g.openxr) set_openxr_native_surface(true, true);
        if (const char* dir = psx_env_str("OSRV_VR_STEREO_DUMP_DIR"); dir && *dir) {
            // Zero or a negative count, both of which the parser's range lets through, means 60
            // pairs.
            vr_stereo_dump_arm(dir, g.stereo_dump_pairs > 0 ? g.stereo_dump_pairs : 60);
            std::printf("osrv-vr-diag: stereo pair dump armed dir=%s\n", dir);
        }
    }

    // 20. Summary.
    size_t overlay_hooks = 1;
    for (u32 i = 0; i < osrv_vr_engine_map_count(); ++i) {
        const EngineMapBinding* b = osrv_vr_engine_map_at(i);
        // The count starts at 1, so three overlay bindings with mode 2 or higher are reported as
        // 4.
        if (b->overlay && b->mode >= 2) ++overlay_hooks;
    }
    // Printed after every fallback above, so openxr=0 can also mean that enabling it failed.
    // read_only is simply the inverse of stereo_proof.
    std::printf("osrv-vr-diag: active bindings=%zu overlay_hooks=%zu read_only=%d level_offset_x=%d stereo_proof=%d "
                "eye_offset=%d render_view=%d all_spans=%d replay_driver=%d yaw_mdeg=%d pitch_mdeg=%d "
                "head_milli=%d,%d,%d guest_submit=%d head_frustum=%d openxr=%d mp_frustum=%d mp_frustum_capture=%d "
                "flat_hud=%d weapon_pose=%d units_per_meter=%.3f\n",
                static_cast<size_t>(osrv_vr_engine_map_count()), overlay_hooks, !g.stereo_proof, g.level_offset_x,
                g.stereo_proof, g.eye_offset, g.render_view, g.eye_offset_all_spans, g.replay_frame_driver,
                g.eye_yaw_mdeg, g.eye_pitch_mdeg, g.eye_head_milli[0], g.eye_head_milli[1], g.eye_head_milli[2],
                g.eye_guest_submit, g.head_frustum, g.openxr, g.mp_frustum, g.mp_frustum_capture,
                g.suppress_flat_hud, g.weapon_pose, g.units_per_meter);
    std::printf("osrv-vr-weapon: flat_probe=%d synthetic_x=%d yaw_mdeg=%d tracking_loss=%d "
                "camera_offset_m=%.4f,%.4f,%.4f\n",
                g.weapon_flat_probe, g.weapon_synthetic_x, g.weapon_synthetic_yaw_mdeg, g.weapon_force_tracking_loss,
                g.camera_offset[0], g.camera_offset[1], g.camera_offset[2]);
    std::printf("osrv-vr-laser: enabled=%d range_m=%.3f dot_px=%.3f trigger=right_squeeze synthetic=%d\n", g.laser,
                g.laser_range_m, g.laser_dot_px, g.laser_synthetic);
    // Prints the fixed guest addresses without reading guest memory. 0x39C is the player field
    // that sp_player_coherent checks.
    std::printf("osrv-vr-diag: single_player_scene=0x%08X player=0x%08X player_input_offset=0x%X\n", k_vr_sp_scene,
                k_vr_sp_player, 0x39Cu);
}
