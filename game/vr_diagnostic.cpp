// The VR plugin's role entry hook, its per-vblank service, the native surface, the three filters
// around the game's own frame and the two developer commands.
#include "game/vr_diagnostic.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/engine_map.h"
#include "game/osrv_digests.h"
#include "game/osrv_digests_setup.h"
#include "game/vr_command_args.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_hud.h"
#include "game/vr_laser.h"
#include "game/vr_render_bridge.h"
#include "game/vr_sp_weapon.h"
#include "game/vr_weapon.h"
#include "psx_cpu.h"
#include "psx_game_services.h"
#include "psx_mod_plugin.h"
#include "runtime/xr/psx_openxr.h"

namespace {

// The one state object of the plugin. Other modules reach it through vr_state(), and activation
// assigns a fresh value over it, which also rearms the log-once flags kept in it.
VrDiagnosticState g;

// GTE control registers.
constexpr u32 k_trx = 5, k_ofx = 24, k_ofy = 25, k_h = 26;

// Guest locations the service and filters read.
constexpr u32 k_vblank_counter = 0x80031A6Cu;
constexpr u32 k_buffer_index_sp = 0x800A933Cu, k_buffer_index_mp = 0x800A2D0Cu;
// The console's CPU runs at 33868800 cycles a second; divided by 60 that is 564480 a frame, and
// twice that is this window.
constexpr u64 k_world_copy_window = 1128960;  // two frames of guest cycles after the pair

// Guarded ranges of the digest table (besides the engine map's roles).
struct GuardRange {
    // The key the digest is looked up by, so the same text has to be used when the digest is made
    // and when it is checked.
    const char* name;
    u32 start;
    // Exclusive, since the length is end - start: the submit tail is 0x80053D4C - 0x80053CFC =
    // 0x50 bytes, or 20 instructions.
    u32 end;
};
constexpr GuardRange k_submit_tail{"native submit tail", 0x80053CFCu, 0x80053D4Cu};
constexpr GuardRange k_flat_hud{"sp HUD list", 0x8006B64Cu, 0x8006B900u};
constexpr GuardRange k_world_copy{"native world copy", 0x8009A478u, 0x8009A548u};
constexpr GuardRange k_fresh_view{"fresh view query", 0x80017628u, 0x800177A0u};

// Asked at the moment of use and not once at activation, because code in guest RAM can be replaced
// while the game runs.
bool guard_matches(const GuardRange& r) { return osrv_digest_matches(r.name, r.start, r.end - r.start); }

u32 rd(u32 address) { return psx_mod_read_word(address); }

// The mode the game draws in: multiplayer when its match state is coherent.
bool in_multiplayer() {
    // Only the answer matters here; the snapshot's contents are dropped.
    VrMpInputSnapshot s;
    return vr_mp_input_snapshot(&s);
}

// The player block holds a pointer into itself, which tells a live player from stale memory: for a
// player at 0x80100000, the word at 0x8010039C must be 0x801003FC. The range and alignment tests
// come first so that a bad pointer is never followed.
bool sp_player_coherent() {
    const u32 player = rd(k_vr_sp_player);
    return vr_guest_plausible(player) && vr_guest_aligned(player) && rd(player + 0x39C) == player + 0x3FC;
}

// The plugin host's own counts: every active plugin's hooks, not this plugin's registrations.
void log_runtime_hooks_once() {
    if (g.hooks_logged) return;
    g.hooks_logged = true;
    std::printf("osrv-vr-diag: runtime hooks function=%u instruction=%u\n", g_psx_mod_function_entry_hooks,
                g_psx_mod_instruction_hooks);
}

using vr_command_args::for_each_item;

// Base 0 accepts decimal, 0x hexadecimal and leading-0 octal. The limit applies to both signs,
// text left over after the number is refused, and *out is written only on success, so a caller's
// old value survives a bad one.
bool whole_int(const std::string& text, long long limit, int* out) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < -limit || v > limit) return false;
    *out = static_cast<int>(v);
    return true;
}

bool whole_real(const std::string& text, double lo, double hi, double* out) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also reads "nan" and "inf". A NaN is neither below lo nor above hi, so the range test
    // alone would let it through.
    if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
    *out = v;
    return true;
}

}  // namespace

void vr_camera_offset_default(double out[3]) {
    // The default camera offset is the controller offset of calibration entry 7, or zero on all
    // three axes when there is no such entry.
    const VrWeaponCalibration* camera = osrv_vr_weapon_calibration_find(7);
    for (int i = 0; i < 3; ++i) out[i] = camera ? camera->controller_offset[i] : 0.0;
}

// Appends to the list without clearing it. A new GuardRange has to be added here as well, or users
// of this list will not know about it.
void vr_diagnostic_guarded_ranges(std::vector<OsrvGuardedRange>* out) {
    for (const GuardRange* r : {&k_submit_tail, &k_flat_hud, &k_world_copy, &k_fresh_view})
        out->push_back({r->name, r->start, r->end - r->start});
}

// The object lives as long as the program, so the reference may be kept across activations.
VrDiagnosticState& vr_state() { return g; }

// ---- The role entry hook ----

void vr_diagnostic_entry(CPUState* cpu, u32 address) {
    if (!g.active || !cpu) return;
    log_runtime_hooks_once();
    const EngineMapBinding* row = nullptr;
    // The first binding whose function is this address wins; the !row test ends the scan there.
    for (u32 i = 0; i < osrv_vr_engine_map_count() && !row; ++i)
        if (osrv_vr_engine_map_at(i)->function == address) row = osrv_vr_engine_map_at(i);
    // The id indexes role_logged and role_eye_logged further down, so ids above 19 are turned
    // away. A binding that fails verification gets no treatment at all, which keeps the hook from
    // acting on unexpected guest code.
    if (!row || row->id > 19 || !ensure_binding_verified(row)) return;
    // Registers 4 to 7 are a0 to a3, the first four arguments in the MIPS calling convention.
    const u32* a = &cpu->gpr[4];
    switch (row->id) {
        case 4:
            // Undoes the sideways shift made under role 3, so the offset lasts from the level's
            // drawing to this wait and does not leak into later work.
            if (g.level_offset_applied) {
                cpu->cop2_ctrl[k_trx] = g.saved_trx;
                g.level_offset_applied = false;
            }
            if (g.pair_active) {
                ++g.waits_skipped;
                psx_mod_finish_function(cpu);  // the re-run frame must not wait for vblank
            }
            break;
        case 15:
            // Like the wait above, this routine is ended at entry while a pair is being drawn. The
            // break still leads to the logging below.
            if (g.pair_active) psx_mod_finish_function(cpu);
            break;
        case 13:
            // Kept so the frame driver can be called again with the game's own arguments; replaces
            // the preset made at activation.
            for (int i = 0; i < 4; ++i) g.driver_args[i] = a[i];
            g.driver_args_valid = true;
            break;
        case 12:
            // Taken only outside a pair, so the values kept are those of the game's own frame and
            // not those in force while an eye is drawn.
            if (!g.pair_active) {
                g.projection[0] = cpu->cop2_ctrl[k_ofx];
                g.projection[1] = cpu->cop2_ctrl[k_ofy];
                g.projection[2] = cpu->cop2_ctrl[k_h];
                g.projection_valid = true;
            }
            // Stored before run_stereo_proof so that this frame's arguments, not the last frame's,
            // are in the state when it runs.
            for (int i = 0; i < 4; ++i) g.frame_args[i] = a[i];
            g.frame_args_valid = true;
            run_stereo_proof(cpu);
            // A second head-tracked pair between two game frames: armed here, taken by the wait.
            if (g.fresh_60 && !g.pair_active && !g.stereo_mp && guard_matches(k_fresh_view)) {
                // Armed after the pair above has run, and only in single player. The digest check
                // stands last in the condition, so it is made only when the cheap flags already
                // agree.
                g.fresh_armed = true;
                g.fresh_vblank = rd(k_vblank_counter);
                g.fresh_player = rd(k_vr_sp_player);
            }
            break;
        case 3:
            if (!g.scene_roots_logged) {
                g.scene_roots_logged = true;
                const u32 player = rd(k_vr_sp_player);
                // Follows the pointer only when it lies in the 2 MiB of main RAM from 0x80000000;
                // otherwise the log shows 0.
                const u32 input = player >= 0x80000000u && player < 0x80200000u ? rd(player + 0x39C) : 0;
                std::printf("osrv-vr-diag: scene_roots scene=0x%08X player=0x%08X input=0x%08X level_root=0x%08X "
                            "ra=%08X args=%08X,%08X,%08X saved=%08X,%08X,%08X\n",
                            rd(k_vr_sp_scene), player, input, a[0], cpu->gpr[31], a[1], a[2], a[3], cpu->gpr[16],
                            cpu->gpr[17], cpu->gpr[18]);
            }
            // Both captures come before this call changes the translation register, so they are
            // not given the shift added below.
            vr_sp_camera_capture(cpu);
            vr_laser_level_capture(cpu);
            if (!g.pair_active) {
                // The flag keeps a second level call in the same frame from shifting twice. With
                // an offset of 100 and a register of 5000, the first call saves 5000 and sets
                // 5100; without the flag the next would save 5100 and set 5200, and the wait would
                // restore the wrong value.
                if (g.level_offset_x != 0 && !g.level_offset_applied) {
                    g.saved_trx = cpu->cop2_ctrl[k_trx];
                    cpu->cop2_ctrl[k_trx] = g.saved_trx + static_cast<u32>(g.level_offset_x);
                    g.level_offset_applied = true;
                }
            } else if (g.eye < 2) {
                ++g.level_hits[g.eye];
                // The first level call after the base was cleared fixes the reference translation,
                // and both eyes are placed relative to it.
                if (!g.stereo_base_valid) {
                    g.stereo_base_valid = true;
                    g.stereo_base_trx = cpu->cop2_ctrl[k_trx];
                }
                // Without a render view the eyes differ by moving the level sideways.
                if (!g.render_view && g.eye_offset != 0 &&
                    (g.eye_offset_all_spans || cpu->cop2_ctrl[k_trx] == g.stereo_base_trx)) {
                    // Eye 0 goes one way and eye 1 the other: with a base of 1000 and an offset of
                    // 32 they get 968 and 1032. The result is computed from the base and not added
                    // to the register, so repeating it does not drift. Unless all spans are asked
                    // for, calls whose translation differs from the base are left alone.
                    const i32 shift = g.eye == 0 ? -g.eye_offset : g.eye_offset;
                    cpu->cop2_ctrl[k_trx] = g.stereo_base_trx + static_cast<u32>(shift);
                    ++g.pose_apps[g.eye];
                }
            }
            break;
        default:
            break;
    }
    // Logged once per role and eye. The eye test also guards the index, as the array is used for
    // eyes 0 and 1 only.
    if (g.pair_active && g.eye < 2 && !g.role_eye_logged[row->id][g.eye]) {
        g.role_eye_logged[row->id][g.eye] = true;
        std::printf("osrv-vr-weapon: stereo role=%s eye=%u ra=0x%08X a0=0x%08X a1=0x%08X H=%u\n", row->role, g.eye,
                    cpu->gpr[31], a[0], a[1], cpu->cop2_ctrl[k_h] & 0xFFFFu);
    }
    if (!g.role_logged[row->id]) {
        g.role_logged[row->id] = true;
        std::printf("osrv-vr-diag: verified role=%s address=0x%08X ra=0x%08X a0=0x%08X a1=0x%08X a2=0x%08X a3=0x%08X\n",
                    row->role, row->function, cpu->gpr[31], a[0], a[1], a[2], a[3]);
    }
}

// ---- The per-vblank service ----

namespace {

// Fixed hands and input for unattended runs: both hands in front, a quarter turn, sticks centred.
void feed_synthetic_controllers() {
    PsxOpenXrHands hands{};
    hands.size = sizeof hands;
    hands.synthetic = hands.focused = hands.origin_valid = 1;
    hands.age_ms = 0;
    // The identity rotation: x, y and z stay 0 from the initialiser and w is 1.
    hands.origin_orientation_xyzw[3] = 1;
    for (int h = 0; h < 2; ++h)
        for (int k = 0; k < 2; ++k) {
            // Two poses per hand, hand 0 in slots 0 and 1 and hand 1 in slots 2 and 3; both poses
            // of a hand get the same values.
            PsxOpenXrHandPose& p = hands.pose[h * 2 + k];
            p.active = 1;
            p.flags = 0xF;
            p.position_m[0] = h == 0 ? -0.18f : 0.18f;
            p.position_m[1] = -0.18f;
            p.position_m[2] = -0.45f;
            // A quaternion holds the half angle: sin(-45°) = -0.7071 in x and cos(45°) = 0.7071 in
            // w make -90 degrees about the x axis.
            p.orientation_xyzw[0] = -0.7071068f;
            p.orientation_xyzw[3] = 0.7071068f;
        }
    psx_openxr_hands_override(&hands);
    PsxOpenXrInput input{};
    input.size = sizeof input;
    input.focused = 1;
    input.active[0] = input.active[1] = 1;
    input.synthetic = 1;
    if (g.synthetic_scope) {
        // Full squeeze on hand 1, well above the 0.55 that refresh_laser_grip asks for.
        input.squeeze[1] = 1;
        input.squeeze_active[1] = 1;
    }
    if (g.synthetic_trigger) {
        input.trigger[1] = 1;
        input.trigger_active[1] = 1;
    }
    // After a loaded state, the menu button opens and closes the pause menu once.
    if (g.synthetic_save_loaded) {
        // The press covers four calls, counts 30 to 33, and needs pause_menu_active. Since input
        // starts from zero on each call, the button is released by itself at 34. The count goes on
        // whether or not the menu is active, so the press is not made up for later.
        if (g.synthetic_frames >= 30 && g.synthetic_frames <= 33 && g.pause_menu_active) {
            input.buttons[0] |= 4;
            input.buttons_active[0] |= 4;
        }
        ++g.synthetic_frames;
    }
    psx_openxr_input_override(&input);
}

void write_trace_file() {
    // Called with no buffer to learn the length, then again to fill one of that size plus a
    // terminator.
    const int length = psx_frame_trace_to_json(nullptr, 0, 120);
    // An empty trace or one of 1 MiB or more is not written, and trace_written stays false, so the
    // next vblank tries again.
    if (length < 1 || length > 1048575) return;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    psx_frame_trace_to_json(text.data(), length + 1, 120);
    // Set before the file is opened, so a path that cannot be opened is tried once and not at
    // every vblank.
    g.trace_written = true;
    if (std::FILE* f = std::fopen(g.frame_trace_file, "wb")) {
        std::fwrite(text.data(), 1, static_cast<size_t>(length), f);
        std::fclose(f);
    }
}

void refresh_laser_grip() {
    // Held means an active squeeze on hand 1 from 0.55 to 1.0, so 0.5 is released and 0.6 is held.
    // The flag is worked out afresh each time, and a failed read clears it.
    PsxOpenXrInput input{};
    input.size = sizeof input;
    g.laser_grip = psx_mod_openxr_input(&input) && input.squeeze_active[1] && input.squeeze[1] >= 0.55f &&
                   input.squeeze[1] <= 1.0f;
}

}  // namespace

// Synthetic input is supplied before the grip is read further down, so both belong to the same
// vblank. The order also lets the idle count see the attempts made since the last call before it
// decides about the flat surface.
void vr_diagnostic_vblank() {
    if (!g.active) return;
    if (g.synthetic_controllers && g.openxr) feed_synthetic_controllers();
    // Waits for 180 finished pairs and writes between pairs, never in the middle of one.
    if (g.frame_trace_file[0] && !g.trace_written && !g.pair_active && g.pairs >= 180) write_trace_file();
    log_runtime_hooks_once();
    if (g.openxr) {
        // A new stereo attempt since the last vblank clears the idle count. Without one it goes 1,
        // 2, 3, 4, and at 4 the flat surface is brought back. It stops at 4, and it stands still
        // during a pair, so a slow pair does not count as idle.
        if (g.attempts != g.attempts_seen) {
            g.native_idle = 0;
        } else if (!g.pair_active && g.native_idle < 4) {
            ++g.native_idle;
        }
        g.attempts_seen = g.attempts;
        // Forced, because the gameplay test would otherwise refuse the surface just when no stereo
        // frames arrive. While the request fails, native_surface stays unchanged and the next
        // vblank tries again.
        if (g.native_idle > 3 && g.native_surface != 1) set_openxr_native_surface(true, true);
        if (g.laser) refresh_laser_grip();
    } else if (g.laser && g.stereo_proof) {
        refresh_laser_grip();
    }
    // Pending weapon values are taken over here, all three together, so they change only at a
    // vblank.
    if (g.control_generation != g.control_seen) {
        g.control_seen = g.control_generation;
        g.weapon_synthetic_x = g.control_x;
        g.weapon_synthetic_yaw_mdeg = g.control_yaw_mdeg;
        g.weapon_force_tracking_loss = g.control_tracking_loss;
    }
}

void set_openxr_native_surface(bool show, bool forced) {
    // When the native surface is disabled, a request to show it drops through to the hiding half
    // below.
    if (show && !g.no_native_surface) {
        const bool mp = in_multiplayer();
        const bool gameplay = mp || sp_player_coherent();
        const bool in_menu = g.pause_menu_active || !gameplay;
        // An unforced request is refused only during gameplay in stereo, once at least one pair
        // has been drawn and no menu is open; there the flat picture would replace the stereo
        // view.
        const bool allowed = forced || !g.stereo_proof || g.pairs == 0 || in_menu;
        if (!allowed) {
            ++g.surface_refused;
            psx_mod_counter_add("osrv.vr.native_surface.gameplay_refused", 1);
            if (!g.surface_refusal_reported) {
                g.surface_refusal_reported = true;
                std::printf("osrv-vr-diag: refused flat native surface during gameplay pairs=%u menu=%d\n", g.pairs,
                            in_menu);
            }
            return;
        }
        if (!g.openxr || g.native_surface == 1) return;
        // State and presentation change only after the request succeeds, so a failure leaves both
        // as they were and a later call can try again. The failure is printed once per run.
        if (vr_openxr_native_surface(g.menu_distance, g.menu_width, g.units_per_meter)) {
            g.native_surface = 1;
            psx_mod_counter_add("osrv.vr.native_surface.resume", 1);
            vr_stereo_presentation(0);
        } else if (!g.surface_failure_reported) {
            g.surface_failure_reported = true;
            std::printf("osrv-vr-diag: OpenXR native surface request failed enabled=%d distance=%.3f width=%.3f "
                        "units_per_meter=%.3f\n",
                        1, g.menu_distance, g.menu_width, g.units_per_meter);
        }
        return;
    }
    if (!g.openxr || g.native_surface == 0) return;
    // Three zeros are how this file asks for the surface to be suspended; stereo presentation
    // comes back only when that succeeds.
    if (vr_openxr_native_surface(0, 0, 0)) {
        g.native_surface = 0;
        psx_mod_counter_add("osrv.vr.native_surface.suspend", 1);
        vr_stereo_presentation(1);
    } else if (!g.surface_failure_reported) {
        g.surface_failure_reported = true;
        std::printf("osrv-vr-diag: OpenXR native surface request failed enabled=%d distance=%.3f width=%.3f "
                    "units_per_meter=%.3f\n",
                    0, 0.0, 0.0, 0.0);
    }
}

// ---- Filters around the game's own frame ----

int vr_native_submit_tail_filter(CPUState*, u32) {
    // An answer of 1 skips the guest routine and 0 lets it run. The skip applies only to a
    // replayed frame with a valid eye, so the game's own flat frame always submits.
    if (!g.active || !g.replaying_frame || g.eye > 1 || g.keep_replay_submit) return 0;
    // On a mismatch the game's code is left to run, and the message is printed once.
    if (!guard_matches(k_submit_tail)) {
        if (!g.submit_tail_reported) {
            g.submit_tail_reported = true;
            std::printf("osrv-vr-diag: native submit tail signature mismatch\n");
        }
        return 0;
    }
    ++g.replay_submits_skipped[g.eye];  // the eye draw submits the ordering table itself
    return 1;
}

int vr_flat_hud_filter(CPUState*, u32 address) {
    // Here the routine is never skipped. The filter only edits the list the routine is about to
    // draw, and only while an eye of a pair is being drawn.
    if (!g.active || !g.pair_active || g.eye > 1 || address != k_flat_hud.start) return 0;
    if (!guard_matches(k_flat_hud)) {
        if (!g.hud_mismatch_reported) {
            g.hud_mismatch_reported = true;
            std::printf("osrv-vr-diag: HUD signature mismatch role=%s address=0x%08X\n", "text", k_flat_hud.start);
        }
        return 0;
    }
    // The right wrist panel shows the game's text this frame: its flat copy is dropped.
    if (!g.suppress_flat_hud || !(osrv_vr_hud_replacement_mask() & 2u) || in_multiplayer()) return 0;
    const u32 player = rd(k_vr_sp_player);
    // The player's self-pointer must hold before addresses derived from it are compared with the
    // list.
    if (!vr_guest_plausible(player) || rd(player + 0x39C) != player + 0x3FC) return 0;
    const u32 count = rd(0x800A69E0u);
    // A count above 64 is taken as no valid list, which bounds the loop and its guest writes.
    if (count > 64) return 0;
    const u32 input = player + 0x3FC;
    for (u32 i = 0; i < count; ++i) {
        // Entries are 32 bytes apart, so entry 2 is at 0x800A6A5C + 64 = 0x800A6A9C.
        const u32 entry = 0x800A6A5Cu + 32 * i;
        const u32 word = rd(entry);
        // An entry is recognised by its first word, which points at one of two places in the
        // player's input block. Clearing bit 0 of the word at offset 24 turns off that entry
        // alone; the other bits and the other entries are kept.
        if (word == input + 0x110 || word == input + 0x114) psx_mod_write_word(entry + 24, rd(entry + 24) & ~1u);
    }
    ++g.hud_skips[g.eye];
    return 0;  // the routine itself always runs
}

int vr_native_world_copy_filter(CPUState* cpu, u32) {
    // Works on flat frames only, so the test is for no active pair, the reverse of the two filters
    // above.
    if (!g.active || !cpu || !g.skip_native_world_copy || !g.native_world_copy_pending || g.pair_active) return 0;
    if (in_multiplayer() || (g.pause_menu && vr_native_paused(0))) return 0;
    // Only the flat frames right after a pair: later ones the eyes no longer stand for.
    if (psx_get_cycle_count() - g.world_copy_cycle > k_world_copy_window) return 0;
    // Register 31 is the return address, so the copy is skipped for one particular caller only;
    // calls from elsewhere run as usual.
    if (cpu->gpr[31] != 0x80057DF4u || !guard_matches(k_world_copy)) return 0;
    vr_sp_camera_capture(cpu);
    // Register 2 carries a MIPS function's result. The skipped routine cannot set it, so it is
    // filled here before control goes back to the caller.
    cpu->gpr[2] = rd(0x800A5358u);
    psx_mod_counter_add("osrv.vr.world.native_copy_skipped", 1);
    return 1;
}

// ---- Commands ----

int vr_stereo_pose_command(const char* argument, char* reply, u32 capacity) {
    // Answers 0 when there is nothing to work on or nowhere to reply, -1 with a usage text for a
    // bad argument, and 1 when the reply fits.
    if (!argument || !reply || capacity == 0) return 0;
    // Starts from the current values, so keys not named keep theirs. Changes go to locals first:
    // in "yaw=1000 foo=1" the unknown key fails the whole command and yaw stays as it was.
    int yaw = g.eye_yaw_mdeg, pitch = g.eye_pitch_mdeg;
    int head[3] = {g.eye_head_milli[0], g.eye_head_milli[1], g.eye_head_milli[2]};
    if (std::strcmp(argument, "reset") == 0) {
        yaw = pitch = head[0] = head[1] = head[2] = 0;
    } else {
        const bool ok = for_each_item(argument, [&](const std::string& key, const std::string& value) {
            if (key == "yaw") return whole_int(value, 180000, &yaw);
            if (key == "pitch") return whole_int(value, 180000, &pitch);
            if (key == "x") return whole_int(value, 4096000, &head[0]);
            if (key == "y") return whole_int(value, 4096000, &head[1]);
            if (key == "z") return whole_int(value, 4096000, &head[2]);
            return false;
        });
        if (!ok) {
            std::snprintf(reply, capacity, "%s", "usage: reset | yaw=<mdeg> pitch=<mdeg> x=<um> y=<um> z=<um>");
            return -1;
        }
    }
    // Reached only when every item was good. The pose is stored before the reply is formed, so a
    // -1 from finish_reply concerns the reply's length and not the pose.
    g.eye_yaw_mdeg = yaw;
    g.eye_pitch_mdeg = pitch;
    for (int i = 0; i < 3; ++i) g.eye_head_milli[i] = head[i];
    return vr_command_args::finish_reply(
        reply, capacity,
        std::snprintf(reply, capacity, "yaw_mdeg=%d pitch_mdeg=%d head_milli=%d,%d,%d", yaw, pitch, head[0], head[1],
                      head[2]));
}

int vr_camera_offset_command(const char* argument, char* reply, u32 capacity) {
    if (!argument || !reply || capacity == 0) return 0;
    double offset[3] = {g.camera_offset[0], g.camera_offset[1], g.camera_offset[2]};
    if (std::strcmp(argument, "reset") == 0) {
        // Goes back to the calibration's offset, which need not be zero, and ignores what the
        // environment or the tuning file set at activation.
        vr_camera_offset_default(offset);
    } else if (*argument) {
        // An empty argument skips this and just reports the current offset, whereas the pose
        // command answers an empty argument with its usage text.
        const bool ok = for_each_item(argument, [&](const std::string& key, const std::string& value) {
            if (key == "right") return whole_real(value, -1.0, 1.0, &offset[0]);
            if (key == "up") return whole_real(value, -1.0, 1.0, &offset[1]);
            if (key == "forward") return whole_real(value, -1.0, 1.0, &offset[2]);
            return false;
        });
        if (!ok) {
            std::snprintf(reply, capacity, "%s", "usage: reset | right=<m> up=<m> forward=<m> (-1..1)");
            return -1;
        }
    }
    // Copied only after every item has passed, so a rejected command leaves all three axes as they
    // were.
    for (int i = 0; i < 3; ++i) g.camera_offset[i] = offset[i];
    return vr_command_args::finish_reply(
        reply, capacity,
        std::snprintf(reply, capacity, "{\"right\":%.6f,\"up\":%.6f,\"forward\":%.6f}", offset[0], offset[1],
                      offset[2]));
}
