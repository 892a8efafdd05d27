// The VR plugin's stereo pair: the request to the render-pass layer, the per-eye re-run of the
// game's frame render under the eye's view, the draw environment and the ordering-table walk,
// and the two extra entries that start a pair (multiplayer frame, fresh 60).
#include <cmath>
#include <cstdio>

#include "game/engine_map.h"
#include "game/osrv_digests.h"
#include "game/osrv_digests_setup.h"
#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_frustum.h"
#include "game/vr_hud.h"
#include "game/vr_laser.h"
#include "game/vr_muzzle.h"
#include "psx_cpu.h"
#include "psx_mod_plugin.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gte/gte.h"
#include "runtime/xr/vr_pose_math.h"

namespace {

constexpr u32 k_ofx = 24, k_ofy = 25, k_h = 26;
constexpr u32 k_vblank_counter = 0x80031A6Cu;
constexpr u32 k_player_sp = 0x800AA17Cu;
constexpr u32 k_frame_render = 0x80053BB4u;

// Per mode: 0 single-player, 1 multiplayer.
constexpr u32 k_buffer_index[2] = {0x800A933Cu, 0x800A2D0Cu};
constexpr u32 k_ot_base[2] = {0x800A9350u, 0x800A2D20u};
constexpr u32 k_env_block[2] = {0x800A7138u, 0x800A0B08u};

constexpr u32 k_ot_head_offset = 2044;  // the last of 512 entries: the walk starts there
constexpr u32 k_ot_max_nodes = 8192;
constexpr u32 k_ot_terminator = 0xFFFFFFu;

struct GuardRange {
    const char* name;
    u32 start;
    u32 length;
};
// The multiplayer code the pair runs through.
constexpr GuardRange k_mp_guards[] = {
    {"mp frame entry", 0x80054BC4u, 512},  {"mp camera", 0x80054E68u, 332}, {"mp scene", 0x8006E9D8u, 384},
    {"mp shot camera", 0x8006C61Cu, 656},  {"mp frustum", 0x80096EF4u, 144}, {"mp level", 0x80096AC8u, 1064},
    {"mp actors", 0x80082598u, 580},
};

gte_render_pose g_eye_views[2];
gte_render_pose g_scope_views[2];  // the eye views the scope may zoom
gte_render_pose g_eye_render_pose[2];  // the pose each eye is being drawn with
bool g_eye_render_pose_valid[2] = {false, false};

u32 rd(u32 address) { return psx_mod_read_word(address); }
bool in_ram(u32 address) { return address >= 0x80000000u && address < 0x80200000u; }
u32 mode_of(const VrDiagnosticState& g) { return g.stereo_mp ? 1u : 0u; }

bool mp_guards_match() {
    for (const auto& r : k_mp_guards)
        if (!osrv_digest_matches(r.name, r.start, r.length)) return false;
    return rd(0x80063CF0u) == 0x0C0152F1u;  // jal to the multiplayer frame
}

void gp0(u32 word) { gpu_write_gp0(word); }

void gp0_clear(const VrDiagnosticState& g) {
    for (u32 w : {0xE3000000u, 0xE403BDFFu, 0xE5000000u, 0xE100060Au, 0xE2000000u, 0xE6000000u}) gp0(w);
    gp0(0x02000000u | (static_cast<u32>(g.clear_rgb) & 0xFFFFFFu));
    gp0((g.stereo_frame[1] << 16) | g.stereo_frame[0]);
    gp0((g.stereo_frame[3] << 16) | g.stereo_frame[2]);
}

// The eye's view from the guest's own projection: yaw and pitch settings, the eye offset and head
// position, through the VR pose math.
bool build_guest_view(CPUState* cpu, u32 eye, gte_render_pose* pose) {
    VrDiagnosticState& g = vr_state();
    const double w = g.stereo_frame[2], h = g.stereo_frame[3];
    u32 ofx_raw = cpu->cop2_ctrl[k_ofx], ofy_raw = cpu->cop2_ctrl[k_ofy], hh = cpu->cop2_ctrl[k_h] & 0xFFFFu;
    if (g.fresh_mid_view && g.projection_valid) {
        ofx_raw = g.projection[0];
        ofy_raw = g.projection[1];
        hh = g.projection[2] & 0xFFFFu;
    }
    if (w <= 0 || h <= 0) {
        if (!g.pose_build_reported) {
            g.pose_build_reported = true;
            std::printf("osrv-vr-diag: stereo_pose build failed eye=%u frame=%ux%u h=%u ofx=0x%08X ofy=0x%08X\n", eye,
                        g.stereo_frame[2], g.stereo_frame[3], hh, ofx_raw, ofy_raw);
        }
        return false;
    }
    double H = 400, ofx = w / 2, ofy = h / 2;
    const bool guest = hh >= 1 && hh <= 4095;
    if (guest) {
        H = hh;
        ofx = static_cast<i32>(ofx_raw) / 65536.0;
        if (!(ofx > 0 && ofx < w)) ofx = w / 2;
        ofy = static_cast<i32>(ofy_raw) / 65536.0;
        if (!(ofy > 0 && ofy < h)) ofy = h / 2;
    }
    const double fov[4] = {std::atan(-ofx / H), std::atan((w - ofx) / H), std::atan(ofy / H),
                           -std::atan((h - ofy) / H)};
    const double yaw = g.eye_yaw_mdeg / 1000.0 * M_PI / 180.0, pitch = g.eye_pitch_mdeg / 1000.0 * M_PI / 180.0;
    const double sy = std::sin(yaw / 2), cy = std::cos(yaw / 2), sp = std::sin(pitch / 2), cp = std::cos(pitch / 2);
    const double q[4] = {cy * sp, sy * cp, -sy * sp, cy * cp};  // yaw, then pitch
    const double side = (eye == 0 ? -g.eye_offset : g.eye_offset) / 1000.0;
    const double p[3] = {side + g.eye_head_milli[0] / 1e6, g.eye_head_milli[1] / 1e6, -g.eye_head_milli[2] / 1e6};
    const double origin_q[4] = {0, 0, 0, 1}, origin_p[3] = {0, 0, 0};
    if (!vr_pose_to_view(q, p, origin_q, origin_p, fov, 1000.0, static_cast<int>(w), static_cast<int>(h), pose)) {
        if (!g.pose_failure_reported) {
            g.pose_failure_reported = true;
            std::printf("osrv-vr-diag: stereo_pose conversion failed eye=%u fov=%.6f,%.6f,%.6f,%.6f "
                        "position=%.6f,%.6f,%.6f orientation=%.6f,%.6f,%.6f,%.6f\n",
                        eye, fov[0], fov[1], fov[2], fov[3], p[0], p[1], p[2], q[0], q[1], q[2], q[3]);
        }
        return false;
    }
    if (!g.pose_logged[eye]) {
        g.pose_logged[eye] = true;
        std::printf("osrv-vr-diag: stereo_pose eye=%u h=%.0f ofx=%.3f ofy=%.3f projection=%s translation=%d,%d,%d "
                    "precise=%.6f,%.6f,%.6f yaw_mdeg=%d pitch_mdeg=%d head_milli=%d,%d,%d\n",
                    eye, H, ofx, ofy, guest ? "guest" : "fallback", pose->translation[0], pose->translation[1],
                    pose->translation[2], pose->camera_translation[0], pose->camera_translation[1],
                    pose->camera_translation[2], g.eye_yaw_mdeg, g.eye_pitch_mdeg, g.eye_head_milli[0],
                    g.eye_head_milli[1], g.eye_head_milli[2]);
    }
    return true;
}

void log_attempt(const VrDiagnosticState& g, int rendered) {
    if (!(g.attempts <= 3 || g.attempts % 30 == 0)) return;
    const VrFrustumCounts& f = vr_frustum_counts();
    std::printf("osrv-vr-diag: stereo_proof attempt=%u pairs=%u rendered=%d status=%u y=%u offset=%d "
                "level_hits=%u/%u pose_apps=%u/%u guest_submits=%u ot_words=%u openxr=%d xr_begin_failures=%u "
                "xr_view_failures=%u xr_ends=%u frustum=%u/%u fallback=%u/%u hud_skips=%u/%u hud_unlinked=%u/%u "
                "replay_submits_skipped=%u/%u native_surface_refused=%u scope_frames=%u weapon_hits=%u/%u "
                "weapon_fallbacks=%u/%u laser_hits=%u/%u laser_misses=%u/%u\n",
                g.attempts, g.pairs, rendered, psx_mod_render_stereo_status(), g.stereo_frame[1], g.eye_offset,
                g.level_hits[0], g.level_hits[1], g.pose_apps[0], g.pose_apps[1], g.guest_submits, g.ot_words,
                g.openxr, g.xr_begin_failures, g.xr_view_failures, g.xr_ends, f.head_collects[0], f.head_collects[1],
                f.head_fallbacks[0], f.head_fallbacks[1], g.hud_skips[0],
                g.hud_skips[1], 0u, 0u, g.replay_submits_skipped[0], g.replay_submits_skipped[1], g.surface_refused,
                g.scope_frames, 0u, 0u, 0u, 0u, vr_laser_hits(0), vr_laser_hits(1), vr_laser_misses(0),
                vr_laser_misses(1));
    if (g.replay_frame_driver) std::printf("osrv-vr-diag: stereo waits_skipped=%u\n", g.waits_skipped);
}

// The two-player eye: the match's camera and scene code re-run for the local player's view. The
// eye counts only with the player's weapon model drawn into it, which comes with the first-person
// viewmodel; until that is built the eye ends here (the render-pass layer drops the pair) after
// the guarded re-run, and the HUD and submission that follow it are not reached.
int mp_eye_draw(CPUState* cpu, u32 ra) {
    VrMpSnapshot s;
    if (!mp_guards_match() || !vr_mp_snapshot(&s) || !ensure_binding_verified(osrv_vr_engine_map_find(14))) return 0;
    psx_mod_call_guest(cpu, 0x80054E68u, ra, s.view, 0, 0, 0);
    if (rd(0x800A35C4u) != s.player) return 0;
    cpu->cop2_ctrl[k_ofx] = 0x01000000u;
    cpu->cop2_ctrl[k_ofy] = 0x003C0000u;
    cpu->cop2_ctrl[k_h] = 400;
    psx_mod_call_guest(cpu, 0x8006E9D8u, ra, k_env_block[1], s.list, 0, 0);
    vr_state().mp_replay_guard = true;
    return 0;
}

}  // namespace

const gte_render_pose* vr_eye_render_pose(u32 eye) {
    return eye < 2 && g_eye_render_pose_valid[eye] ? &g_eye_render_pose[eye] : nullptr;
}

const gte_render_pose* vr_scope_render_pose(u32 eye) { return eye < 2 ? &g_scope_views[eye] : nullptr; }

void vr_stereo_guarded_ranges(std::vector<OsrvGuardedRange>* out) {
    for (const GuardRange& r : k_mp_guards) out->push_back({r.name, r.start, r.length});
}

bool run_stereo_proof(CPUState* cpu) {
    VrDiagnosticState& g = vr_state();
    if (!g.stereo_proof || g.pair_active || !cpu) return false;
    g.native_world_copy_pending = false;
    const u32 mode = mode_of(g);
    const bool mp = mode == 1;

    if (!mp && osrv_vr_hud_wants_native()) {
        const u32 player = rd(k_player_sp);
        const i32 health = vr_guest_plausible(player) ? static_cast<i16>(psx_mod_read_half(player + 0x10A)) : -1;
        osrv_vr_hud_track_health(health, psx_get_cycle_count());
    }

    // The game's own pause menu: no pair, the flat picture in the headset.
    const bool paused_now = g.pause_menu && vr_native_paused(mode);
    if (paused_now != g.pause_menu_active) {
        g.pause_menu_active = paused_now;
        psx_mod_counter_add(paused_now ? "osrv.vr.pause.enter" : "osrv.vr.pause.leave", 1);
        std::printf("osrv-vr-menu: mode=%s paused=%d source=native\n", mp ? "mp" : "sp", paused_now);
        if (!g.openxr) vr_stereo_presentation(paused_now ? 0 : 1);
    }
    if (paused_now) {
        osrv_vr_hud_frame(1.0);
        g.scope_active = false;
        g.laser_grip = false;
        set_openxr_native_surface(true, false);
        psx_mod_counter_add(mp ? "osrv.vr.pause.frame.mp" : "osrv.vr.pause.frame.sp", 1);
        return false;
    }
    if (rd(k_buffer_index[mode]) > 1) return false;

    PSXModStereoRequest request{16, 1, 0, 0, 512, static_cast<u16>(mp ? 120 : 240)};
    g.stereo_frame[0] = request.x;
    g.stereo_frame[1] = request.y;
    g.stereo_frame[2] = request.w;
    g.stereo_frame[3] = request.h;
    g.native_idle = 0;

    if (g.openxr) {
        set_openxr_native_surface(false, false);
        if (!psx_mod_openxr_begin(request.w, request.h, g.units_per_meter)) {
            ++g.xr_begin_failures;
            set_openxr_native_surface(true, true);
            if (!g.xr_begin_reported) {
                g.xr_begin_reported = true;
                std::printf("osrv-vr-diag: OpenXR begin failed; flat native surface remains active\n");
            }
            return false;
        }
        if (!psx_mod_openxr_view(0, &g_eye_views[0]) || !psx_mod_openxr_view(1, &g_eye_views[1])) {
            ++g.xr_view_failures;
            psx_mod_openxr_end(0);
            set_openxr_native_surface(true, true);
            if (!g.xr_view_reported) {
                g.xr_view_reported = true;
                std::printf("osrv-vr-diag: OpenXR eye view location failed; no stereo pair submitted\n");
            }
            return false;
        }
        for (int eye = 0; eye < 2; ++eye) {
            g_scope_views[eye] = g_eye_views[eye];
            if (g.scope_active && !osrv_vr_scope_apply_zoom(&g_scope_views[eye], g.scope_zoom)) g.scope_active = false;
        }
    }
    osrv_vr_hud_frame(1.0);
    if (g.openxr) osrv_vr_hud_prepare();
    if (g.scope_active != g.scope_was_active) {
        g.scope_was_active = g.scope_active;
        psx_mod_counter_add(g.scope_active ? "osrv.vr.scope.enter" : "osrv.vr.scope.leave", 1);
        if (g.scope_active)
            std::printf("osrv-vr-scope: enter zoom=%.3f\n", g.scope_zoom);
        else
            std::printf("osrv-vr-scope: leave\n");
    }
    if (g.scope_active) {
        ++g.scope_frames;
        psx_mod_counter_add("osrv.vr.scope.frame", 1);
    }

    ++g.attempts;
    g.trace_cycle = psx_get_cycle_count();
    g.trace_vblank = rd(k_vblank_counter);
    vr_muzzle_pair_begin();
    g.pair_active = true;
    const int rendered = psx_mod_render_stereo(cpu, &request, vr_stereo_eye_draw, nullptr);
    g.replaying_frame = false;
    g.viewmodel_pending = g.viewmodel_applied = false;
    vr_weapon_eye_reset(2);
    vr_sp_weapon_pair_end();
    g.pair_active = false;
    vr_muzzle_pair_end(rendered != 0);

    bool counted = rendered != 0;
    if (g.openxr) {
        const int ended = psx_mod_openxr_end(rendered);
        ++g.xr_ends;
        counted = counted && ended;
    }
    if (counted) {
        if (g.skip_native_world_copy && !mp) {
            g.native_world_copy_pending = true;
            g.world_copy_cycle = psx_get_cycle_count();
        }
        ++g.pairs;
    }
    log_attempt(g, rendered);
    return counted;
}

void vr_set_eye_render_pose(u32 eye, const gte_render_pose* pose) {
    if (eye > 1) return;
    g_eye_render_pose_valid[eye] = pose != nullptr;
    if (pose) g_eye_render_pose[eye] = *pose;
}

bool prepare_stereo_draw_env(CPUState* cpu, u32 return_address) {
    VrDiagnosticState& g = vr_state();
    const EngineMapBinding* put_draw_env = osrv_vr_engine_map_find(16);
    const u32 mode = mode_of(g);
    const u32 index = rd(k_buffer_index[mode]);
    if (!ensure_binding_verified(put_draw_env) || index > 1) return false;
    const u32 env = k_env_block[mode] + index * 0xB8u + 16;
    if (mode == 1) {
        psx_mod_write_half(env + 2, 0);
        psx_mod_write_half(env + 6, 120);
        psx_mod_write_half(env + 10, 0);
    }
    psx_mod_call_guest(cpu, put_draw_env->function, return_address, env, 0, 0, 0);
    return true;
}

bool submit_stereo_ot(u32 base) {
    VrDiagnosticState& g = vr_state();
    u32 node = base + k_ot_head_offset;
    for (u32 n = 0; n < k_ot_max_nodes; ++n) {
        if (!in_ram(node)) return false;
        const u32 tag = rd(node);
        if (tag > 0x40FFFFFFu) return false;
        const u32 words = tag >> 24;
        if (!in_ram(node + 4 * words) && words) return false;
        for (u32 i = 1; i <= words; ++i) gp0(rd(node + 4 * i));
        g.ot_words += words;
        const u32 next = tag & 0xFFFFFFu;
        if (next == k_ot_terminator) return true;
        node = 0x80000000u | next;
    }
    return false;
}

int vr_stereo_eye_draw(CPUState* cpu, void*, u32 eye) {
    VrDiagnosticState& g = vr_state();
    if (!cpu || !g.stereo_proof || !g.pair_active || eye > 1) return 0;
    if (g.frame_trace_spans && eye == 0) psx_mod_frame_trace_note(g.fresh_mid_view ? "fresh60" : "native-draw");
    g.viewmodel_pending = g.viewmodel_applied = false;
    vr_weapon_eye_reset(eye);
    vr_laser_eye_reset(eye);
    g.eye = eye;
    g.stereo_base_valid = false;
    g.mp_replay_guard = false;
    g_eye_render_pose_valid[eye] = false;
    const u32 mode = mode_of(g);
    const u32 ra = cpu->gpr[31];
    if (mode == 1) {
        cpu->cop2_ctrl[k_ofx] = 0x01000000u;
        cpu->cop2_ctrl[k_ofy] = 0x003C0000u;
        cpu->cop2_ctrl[k_h] = 400;
    }

    if (g.render_view) {
        gte_render_pose pose{};
        if (g.openxr) {
            pose = g.scope_active ? g_scope_views[eye] : g_eye_views[eye];
        } else if (!build_guest_view(cpu, eye, &pose) ||
                   (g.scope_active && !osrv_vr_scope_apply_zoom(&pose, g.scope_zoom))) {
            return 0;
        }
        if (!psx_mod_render_view(&pose)) {
            if (!g.pose_rejected_reported) {
                g.pose_rejected_reported = true;
                std::printf("osrv-vr-diag: stereo_pose rejected eye=%u translation=%d,%d,%d projection=%u precise=%u\n",
                            eye, pose.translation[0], pose.translation[1], pose.translation[2], pose.projection,
                            pose.float_pose);
            }
            return 0;
        }
        g_eye_render_pose[eye] = pose;
        g_eye_render_pose_valid[eye] = true;
        ++g.pose_apps[eye];
    }

    if (prepare_stereo_draw_env(cpu, ra)) {
        gp0_clear(g);
        if (g.clear_only) return 1;
    }
    u32 base = rd(k_ot_base[mode]);
    if (!in_ram(base)) return 0;
    if (!g.ot_logged) {
        g.ot_logged = true;
        std::printf("osrv-vr-diag: stereo_ot base=0x%08X head=0x%08X tag=0x%08X\n", base, base + k_ot_head_offset,
                    rd(base + k_ot_head_offset));
    }
    if (g.stereo_ot_only) return submit_stereo_ot(base) ? 1 : 0;

    if (g.replay_frame_driver) {
        const EngineMapBinding* driver = osrv_vr_engine_map_find(13);
        if (ensure_binding_verified(driver) && g.driver_args_valid) {
            psx_mod_call_guest(cpu, driver->function, ra, g.driver_args[0], g.driver_args[1], g.driver_args[2],
                               g.driver_args[3]);
            const u32 after = rd(k_ot_base[mode]);
            std::printf("osrv-vr-diag: stereo_driver_ot before=0x%08X after=0x%08X\n", base, after);
            return submit_stereo_ot(in_ram(after) ? after : base) ? 1 : 0;
        }
    }

    if (mode == 1) return mp_eye_draw(cpu, ra);

    if (g.frame_args_valid) {
        g.replaying_frame = true;
        psx_mod_frame_trace_stage_begin(24);
        psx_mod_call_guest(cpu, k_frame_render, ra, g.frame_args[0], g.frame_args[1], g.frame_args[2],
                           g.frame_args[3]);
        psx_mod_frame_trace_stage_end(24);
        g.replaying_frame = false;
    }
    if (g.skip_final_submit) return 1;
    if (g.clear_before_submit) gp0_clear(g);
    base = rd(k_ot_base[mode]);
    if (!in_ram(base)) return 0;
    if (!g.eye_guest_submit) return submit_stereo_ot(base) ? 1 : 0;
    const EngineMapBinding* draw_otag = osrv_vr_engine_map_find(14);
    if (!ensure_binding_verified(draw_otag)) return 0;
    psx_mod_frame_trace_stage_begin(26);
    psx_mod_call_guest(cpu, draw_otag->function, ra, base + k_ot_head_offset, 0, 0, 0);
    psx_mod_frame_trace_stage_end(26);
    ++g.guest_submits;
    psx_mod_frame_trace_stage_begin(27);
    vr_laser_draw();
    psx_mod_frame_trace_stage_end(27);
    return 1;
}

void vr_mp_frame_entry(CPUState* cpu, u32) {
    VrDiagnosticState& g = vr_state();
    if (!cpu || !g.active || !g.mp_control || !g.stereo_proof || g.pair_active || cpu->gpr[31] != 0x80063CF8u) return;
    VrMpSnapshot s;
    if (!mp_guards_match() || !vr_mp_snapshot(&s)) {
        psx_mod_counter_add("osrv.vr.mp.guard_fail", 1);
        return;
    }
    if (!g.mp_logged) {
        g.mp_logged = true;
        std::printf("osrv-vr-mp: native frame=0x%08X ra=0x%08X camera=0x%08X player=0x%08X list=0x%08X index=%u\n",
                    0x80054BC4u, cpu->gpr[31], s.view, s.player, s.list, s.pause);
    }
    g.stereo_mp = true;
    run_stereo_proof(cpu);
    g.stereo_mp = false;
}

void vr_fresh_view_query(CPUState* cpu, u32) {
    VrDiagnosticState& g = vr_state();
    if (!cpu || !g.fresh_60 || !g.active || !g.stereo_proof || g.pair_active || g.stereo_mp) return;
    if (!g.frame_args_valid || !g.projection_valid || !g.fresh_armed) return;
    const u32 ra = cpu->gpr[31];
    if (cpu->gpr[4] != 0xFFFFFFFFu ||
        (ra != 0x8009D85Cu && ra != 0x8009D884u && ra != 0x8009D8B8u && ra != 0x8009D8F0u))
        return;
    if (!ensure_binding_verified(osrv_vr_engine_map_find(4))) return;
    if (g.pause_menu && vr_native_paused(0)) {
        g.fresh_armed = false;
        return;
    }
    const u32 player = rd(k_player_sp), vblank = rd(k_vblank_counter);
    const u32 passed = vblank - g.fresh_vblank;
    if (player != g.fresh_player || passed > 2) {
        g.fresh_armed = false;
        return;
    }
    if (passed == 0) return;
    g.fresh_armed = false;
    const u32 pairs = g.pairs;
    g.fresh_mid_view = true;
    run_stereo_proof(cpu);
    g.fresh_mid_view = false;
    psx_mod_counter_add(g.pairs > pairs ? "osrv.vr.fresh60.pair" : "osrv.vr.fresh60.refused", 1);
}
