// The VR plugin's stereo pair: the request to the render-pass layer, the per-eye re-run of the
// game's frame render under the eye's view, the draw environment and the ordering-table walk,
// and the two extra entries that start a pair (multiplayer frame, fresh 60).
#include <cmath>
#include <cstdio>
#include <vector>

#include "game/engine_map.h"
#include "game/osrv_digests.h"
#include "game/osrv_digests_setup.h"
#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_frustum.h"
#include "game/vr_hud.h"
#include "game/vr_laser.h"
#include "game/vr_muzzle.h"
#include "game/vr_render_bridge.h"
#include "game/vr_sp_weapon.h"
#include "game/vr_viewmodel.h"
#include "game/vr_viewmodel_state.h"
#include "game/vr_weapon_pose.h"
#include "psx_cpu.h"
#include "psx_game_services.h"
#include "psx_mod_plugin.h"
#include "psx_render_pose.h"
#include "runtime/common/env.h"
#include "runtime/xr/psx_openxr.h"
#include "runtime/xr/vr_pose_math.h"

namespace {

// GTE control registers: the screen centre in x and y as 16.16 fixed point, and the projection
// distance H. 0x01000000 is therefore x = 256 and 0x003C0000 is y = 60.
constexpr u32 k_ofx = 24, k_ofy = 25, k_h = 26;
constexpr u32 k_vblank_counter = 0x80031A6Cu;
constexpr u32 k_player_sp = 0x800AA17Cu;
constexpr u32 k_frame_render = 0x80053BB4u;

// Per mode: 0 single-player, 1 multiplayer.
constexpr u32 k_buffer_index[2] = {0x800A933Cu, 0x800A2D0Cu};
// These addresses hold a pointer to the current ordering table, not the table itself. The pointer
// is read again after a re-run of the frame, which may have moved it.
constexpr u32 k_ot_base[2] = {0x800A9350u, 0x800A2D20u};
constexpr u32 k_env_block[2] = {0x800A7138u, 0x800A0B08u};
constexpr u32 k_player[2] = {0x800AA17Cu, 0x800A3604u};
constexpr u32 k_hud_count[2] = {0x800A69E0u, 0x800A0318u};
constexpr u32 k_hud_table[2] = {0x800A6A5Cu, 0x800A0394u};  // 32-byte entries
constexpr u32 k_hud_max_entries = 64;
// The player's input block follows the object; the HUD entries of the block's two words are the
// ones the wrist panels replace.
constexpr u32 k_player_input_pointer = 0x39C;
// The input block sits at this offset inside the player object, so the pointer at +0x39C must
// equal player + offset. The code uses that equality to tell a live player object from stale
// memory.
constexpr u32 k_input_offset[2] = {0x3FC, 0x400};
constexpr u32 k_hud_input_word[2] = {0x110, 0x720};
constexpr u32 k_ot_highest_base = 0x801FF7FFu;  // the 2,048-byte table still inside RAM

// The game's HUD routines per mode: builder (a0 player), list (a0 table, a1 buffer) and finish
// (a0 player, a1 draw-environment block).
struct HudRoutines {
    u32 builder, list, finish;
};
constexpr HudRoutines k_hud_routines[2] = {{0x8006C874u, 0x8006B64Cu, 0x8008F9F4u},
                                           {0x80063244u, 0x80061E64u, 0x80087BC4u}};

constexpr u32 k_ot_head_offset = 2044;  // the last of 512 entries: the walk starts there
// The bound ends a walk over a table whose links form a loop and so never reach the terminator.
constexpr u32 k_ot_max_nodes = 8192;
constexpr u32 k_ot_terminator = 0xFFFFFFu;

// A stretch of guest code, as start address and length in bytes, whose digest must match before
// the pair calls into it. The name is the key the digest is looked up by.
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
// The HUD routines the HUD-only draw calls, per mode (the single-player list is also the flat HUD
// filter's range).
constexpr GuardRange k_hud_guards[2][3] = {
    {{"sp HUD builder", 0x8006C874u, 0x8006CD40u - 0x8006C874u},
     {"sp HUD list", 0x8006B64Cu, 0x8006B900u - 0x8006B64Cu},
     {"sp HUD finish", 0x8008F9F4u, 0x8008FA98u - 0x8008F9F4u}},
    {{"mp HUD builder", 0x80063244u, 0x80063410u - 0x80063244u},
     {"mp HUD list", 0x80061E64u, 0x80062118u - 0x80061E64u},
     {"mp HUD finish", 0x80087BC4u, 0x80087C68u - 0x80087BC4u}},
};

// The game's damage indicator: a flat triangle in the HUD's corner.
constexpr u32 k_damage_packet[4] = {0x20000040u, 0x002C003Cu, 0x001E001Eu, 0x001E0058u};
// The single-player HUD's packet block, and the two damage packets the game keeps there.
constexpr u32 k_sp_hud_block = 0x800B8C88u, k_sp_hud_block_bytes = 6425;
// These point at the packets' command words, not at their tags. They lie 6,288 and 6,368 bytes
// into the HUD block, so both are inside its 6,425 bytes.
constexpr u32 k_sp_damage_packets[2] = {0x800BA518u, 0x800BA568u};
constexpr u32 k_sp_walk_buffer_index = 0x800A9354u;
constexpr u32 k_hud_walk_max_nodes = 4096;

// The HUD-only draw's parameters per eye: over black, then over white; the HUD or the damage
// indicator alone.
struct HudDrawParams {
    u32 background;
    u32 hud;
    u32 damage;
};
// Two backgrounds are needed to recover coverage: a pixel that comes out the same over black and
// white is opaque, and one that takes on the background's colour is empty.
HudDrawParams g_hud_params[2] = {{0x000000u, 1, 0}, {0xFFFFFFu, 1, 0}};
HudDrawParams g_damage_params[2] = {{0x000000u, 0, 1}, {0xFFFFFFu, 0, 1}};
// The damage packets an eye blanked, restored after its submission.
u32 g_blanked[2] = {0, 0};
// Number of valid entries in g_blanked. It returns to 0 on restore, so a second restore writes
// nothing.
u32 g_blanked_count = 0;
constexpr PSXModStereoRequest k_hud_request{16, 0, 0, 0, 512, 240};
constexpr u32 k_hud_capture_pair_bytes = 2 * k_hud_capture_bytes;  // black first, then white

// The game's muzzle-flash quad: a textured quad whose colour, texture and palette words are fixed.
constexpr u32 k_flash_fixed_offsets[5] = {4, 12, 20, 28, 36};
// The words at offsets 4 to 36 in steps of 8; the vertices lie between them at 8, 16, 24 and 32.
// Matching only the fixed words recognises the quad wherever the game has placed it.
constexpr u32 k_flash_fixed_words[5] = {0x2E606060u, 0x3E7E80C0u, 0x002F80DFu, 0x00009FC0u, 0x00009FDFu};
// Both half-words are -1024, so a quad with all four vertices here has no area and lies outside
// the picture.
constexpr u32 k_flash_offscreen = 0xFC00FC00u;
constexpr u32 k_flash_packet_mp = 3256;
constexpr u32 k_flash_packets_sp[2] = {1532, 1572};

// The views the headset runtime located for the current pair. They are written before the eyes are
// drawn and stay unzoomed, so turning the scope off falls back to them.
gte_render_pose g_eye_views[2];
gte_render_pose g_scope_views[2];  // the eye views the scope may zoom
gte_render_pose g_eye_render_pose[2];  // the pose each eye is being drawn with
bool g_eye_render_pose_valid[2] = {false, false};

u32 rd(u32 address) { return psx_mod_read_word(address); }
// The weapon draw of the re-run did not reach its leave hook: pending, applied or its view set.
bool viewmodel_open() {
    // The re-run opens the viewmodel at one hook and closes it at another. If any of these is
    // still set after the guest call returns, the weapon's view may still be in force and the eye
    // must not be submitted.
    const VrDiagnosticState& g = vr_state();
    return g.viewmodel_pending || g.viewmodel_applied || vr_weapon_viewmodel().view;
}
// Accepts only the cached segment's 2 MiB and tests a single address, so callers that read several
// words must test the last one as well.
bool in_ram(u32 address) { return address >= 0x80000000u && address < 0x80200000u; }
u32 mode_of(const VrDiagnosticState& g) { return g.stereo_mp ? 1u : 0u; }

bool mp_guards_match() {
    for (const auto& r : k_mp_guards)
        if (!osrv_digest_matches(r.name, r.start, r.length)) return false;
    // The instruction's target field is 0x152F1; times four that is 0x54BC4, the frame entry
    // guarded above. A call from here returns to 0x80063CF8, the return address vr_mp_frame_entry
    // insists on.
    return rd(0x80063CF0u) == 0x0C0152F1u;  // jal to the multiplayer frame
}

bool hud_guards_match(u32 mode) {
    for (const auto& r : k_hud_guards[mode])
        if (!osrv_digest_matches(r.name, r.start, r.length)) return false;
    return true;
}

void gp0(u32 word) { gpu_write_gp0(word); }

void gp0_fill(u32 rgb, u32 x, u32 y, u32 w, u32 h) {
    // GP0 command 0x02 fills video memory directly: the drawing offset and clip area do not apply
    // to it, so x and y are absolute positions.
    gp0(0x02000000u | (rgb & 0xFFFFFFu));
    gp0((y << 16) | x);
    gp0((h << 16) | w);
}

u8* hud_capture_buffer() {
    // One buffer serves both captures. The damage capture overwrites the HUD's pixels, so the HUD
    // has to be decoded first.
    static std::vector<u8> buffer(k_hud_capture_pair_bytes);
    return buffer.data();
}

// A render pose that leaves the game's camera as it is.
gte_render_pose identity_pose() {
    gte_render_pose pose{};
    pose.size = sizeof pose;
    // 4096 is 1.0 in the GTE's 4.12 fixed point; the zeroed pose gets only its diagonal set.
    pose.rotation[0] = pose.rotation[4] = pose.rotation[8] = 4096;
    return pose;
}

// The HUD of this frame drawn alone twice (over black, over white) and handed to the wrist panels;
// in single-player the damage indicator alone too, when the HUD saw it.
void capture_hud(CPUState* cpu, u32 mode) {
    // The first half of the buffer receives the picture over black, the second the one over white;
    // osrv_vr_hud_set_native is given them in that order.
    u8* pixels = hud_capture_buffer();
    PSXModStereoRequest request = k_hud_request;
    const bool captured = psx_mod_render_capture_rgba_pair(cpu, &request, vr_hud_only_draw, &g_hud_params[0],
                                                           &g_hud_params[1], pixels, k_hud_capture_pair_bytes) != 0;
    const bool decoded = captured && osrv_vr_hud_set_native(pixels, pixels + k_hud_capture_bytes);
    osrv_vr_hud_count_capture(decoded);
    // The damage step is for single-player only and depends on the indicator having been noted by
    // an earlier table walk or packet check.
    if (mode != 0 || !osrv_vr_hud_native_damage_visible()) return;
    // The damage is mixed into a decoded left panel only: without one the capture would be wasted.
    const bool damage = (osrv_vr_hud_ready_mask() & 1u) &&
                        psx_mod_render_capture_rgba_pair(cpu, &request, vr_hud_only_draw, &g_damage_params[0],
                                                         &g_damage_params[1], pixels, k_hud_capture_pair_bytes) != 0 &&
                        osrv_vr_hud_set_damage_native(pixels, pixels + k_hud_capture_bytes);
    if (damage)
        psx_mod_counter_add("osrv.vr.hud.damage_native", 1);
    else
        osrv_vr_hud_disable_left();
}

void gp0_clear(const VrDiagnosticState& g) {
    // Resets the GPU state the game may have left: clip area (0,0) to (511,239), drawing offset
    // zero, texture window and mask bits off. 0x3BDFF splits into x = 0x1FF and y = 0xEF. The fill
    // then clears only the pair's frame rectangle.
    for (u32 w : {0xE3000000u, 0xE403BDFFu, 0xE5000000u, 0xE100060Au, 0xE2000000u, 0xE6000000u}) gp0(w);
    gp0_fill(static_cast<u32>(g.clear_rgb), g.stereo_frame[0], g.stereo_frame[1], g.stereo_frame[2], g.stereo_frame[3]);
}

// The eye's view from the guest's own projection: yaw and pitch settings, the eye offset and head
// position, through the VR pose math.
bool build_guest_view(CPUState* cpu, u32 eye, gte_render_pose* pose) {
    VrDiagnosticState& g = vr_state();
    const double w = g.stereo_frame[2], h = g.stereo_frame[3];
    u32 ofx_raw = cpu->cop2_ctrl[k_ofx], ofy_raw = cpu->cop2_ctrl[k_ofy], hh = cpu->cop2_ctrl[k_h] & 0xFFFFu;
    // A fresh 60 pair starts from a query in the middle of the game's frame, so it uses the
    // projection saved earlier instead of whatever the GTE registers hold at that moment.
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
    // Used when H is outside 1 to 4095: a distance of 400 and a centred picture. A guest centre
    // outside the frame is replaced by the middle too, one axis at a time.
    double H = 400, ofx = w / 2, ofy = h / 2;
    const bool guest = hh >= 1 && hh <= 4095;
    if (guest) {
        H = hh;
        // Signed 16.16 fixed point: 0x01000000 / 65536 = 256, the middle of a 512-pixel frame.
        ofx = static_cast<i32>(ofx_raw) / 65536.0;
        if (!(ofx > 0 && ofx < w)) ofx = w / 2;
        ofy = static_cast<i32>(ofy_raw) / 65536.0;
        if (!(ofy > 0 && ofy < h)) ofy = h / 2;
    }
    // Angles in radians from the optical axis, in the order left, right, up, down, with left and
    // down negative. For w = 512, ofx = 256 and H = 400 the sides are atan(-0.64) and atan(0.64),
    // about -32.6 and 32.6 degrees.
    const double fov[4] = {std::atan(-ofx / H), std::atan((w - ofx) / H), std::atan(ofy / H),
                           -std::atan((h - ofy) / H)};
    const double yaw = g.eye_yaw_mdeg / 1000.0 * M_PI / 180.0, pitch = g.eye_pitch_mdeg / 1000.0 * M_PI / 180.0;
    const double sy = std::sin(yaw / 2), cy = std::cos(yaw / 2), sp = std::sin(pitch / 2), cp = std::cos(pitch / 2);
    // Stored as x, y, z, w. It is the yaw quaternion about Y times the pitch quaternion about X;
    // swapping the factors would flip the sign of z and tilt the view whenever both angles are
    // set.
    const double q[4] = {cy * sp, sy * cp, -sy * sp, cy * cp};  // yaw, then pitch
    // The offset is per eye, not the full separation: a setting of 32 puts the eyes at -0.032 and
    // +0.032. Head positions are divided by a million instead, and their z is negated.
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

// The eye's table once into the log, for finding the game's HUD packets: every drawing packet
// in the HUD block or starting inside the left panel's corner, and those packets' words.
void trace_hud_table(u32 base) {
    std::printf("osrv-vr-diag: ot_trace base=0x%08X head=0x%08X\n", base, base + k_ot_head_offset);
    const VrHudRegion& corner = k_hud_regions[0];
    u32 node = base + k_ot_head_offset;
    for (u32 n = 0; n < k_ot_max_nodes && in_ram(node); ++n) {
        const u32 tag = rd(node);
        const u32 words = tag >> 24, next = tag & 0xFFFFFFu;
        // Only packets of 1 to 16 words whose last word is in RAM are looked at; the walk still
        // follows the links of the others.
        if (words > 0 && words <= 16 && in_ram(node + 4 * words)) {
            const u32 op = rd(node + 4) >> 24;
            const u32 vertex = words > 1 ? rd(node + 8) : 0;
            // Coordinates are taken as unsigned 11-bit values, so a vertex at x = -1 reads as 2047
            // and does not count as inside the corner.
            const u32 x = vertex & 0x7FFu, y = (vertex >> 16) & 0x7FFu;
            const bool top_left = words > 1 && x < corner.x + corner.width && y < corner.y + corner.height;
            const bool in_block = node >= k_sp_hud_block && node - k_sp_hud_block < k_sp_hud_block_bytes;
            // Opcodes 0x20 to 0x7F are the polygons, lines and rectangles; settings and transfers
            // are left out of the log.
            if (op >= 0x20 && op < 0x80 && (top_left || in_block)) {
                std::printf("osrv-vr-diag: ot_node index=%u node=0x%08X tag=0x%08X op=0x%02X next=0x%06X top_left=%d\n",
                            n, node, tag, op, next, top_left);
                std::printf("osrv-vr-diag: hud_candidate node=0x%08X tag=0x%08X words=", node, tag);
                for (u32 i = 1; i <= words; ++i) std::printf("%s%08X", i > 1 ? "," : "", rd(node + 4 * i));
                std::printf("\n");
            }
        }
        // A tag above 0x40FFFFFF claims more than 64 words, which is taken as a sign that the link
        // led out of the table.
        if (next == k_ot_terminator || tag > 0x40FFFFFFu) break;
        node = 0x80000000u | next;
    }
}

void log_attempt(const VrDiagnosticState& g, int rendered) {
    // Logs the first three attempts and then every thirtieth, so a long run stays readable.
    if (!(g.attempts <= 3 || g.attempts % 30 == 0)) return;
    const VrFrustumCounts& f = vr_frustum_counts();
    const VrWeaponViewmodel& vm = vr_weapon_viewmodel();  // the weapon profile's applied and refused draws
    std::printf("osrv-vr-diag: stereo_proof attempt=%u pairs=%u rendered=%d status=%u y=%u offset=%d "
                "level_hits=%u/%u pose_apps=%u/%u guest_submits=%u ot_words=%u openxr=%d xr_begin_failures=%u "
                "xr_view_failures=%u xr_ends=%u frustum=%u/%u fallback=%u/%u hud_skips=%u/%u hud_unlinked=%u/%u "
                "replay_submits_skipped=%u/%u native_surface_refused=%u scope_frames=%u weapon_hits=%u/%u "
                "weapon_fallbacks=%u/%u laser_hits=%u/%u laser_misses=%u/%u\n",
                g.attempts, g.pairs, rendered, psx_mod_render_stereo_status(), g.stereo_frame[1], g.eye_offset,
                g.level_hits[0], g.level_hits[1], g.pose_apps[0], g.pose_apps[1], g.guest_submits, g.ot_words,
                g.openxr, g.xr_begin_failures, g.xr_view_failures, g.xr_ends, f.head_collects[0], f.head_collects[1],
                f.head_fallbacks[0], f.head_fallbacks[1], g.hud_skips[0],
                g.hud_skips[1], g.hud_unlinked[0], g.hud_unlinked[1], g.replay_submits_skipped[0],
                g.replay_submits_skipped[1], g.surface_refused, g.scope_frames, vm.hits[0], vm.hits[1],
                vm.fallbacks[0], vm.fallbacks[1], vr_laser_hits(0),
                vr_laser_hits(1), vr_laser_misses(0), vr_laser_misses(1));
    if (g.replay_frame_driver) std::printf("osrv-vr-diag: stereo waits_skipped=%u\n", g.waits_skipped);
}

// The two-player eye: the match's camera and scene code re-run for the local player's view, the
// player's weapon drawn into it by the viewmodel, then the HUD the wrist panels leave and the
// submission of the eye's table.
int mp_eye_draw(CPUState* cpu, u32 eye, u32 ra) {
    VrDiagnosticState& g = vr_state();
    VrMpSnapshot s;
    const EngineMapBinding* draw_otag = osrv_vr_engine_map_find(14);
    // Checked again for each eye, since the calls below jump to fixed guest addresses and are only
    // valid while that code is the expected code.
    if (!mp_guards_match() || !vr_mp_snapshot(&s) || !ensure_binding_verified(draw_otag)) return 0;
    psx_mod_call_guest(cpu, 0x80054E68u, ra, s.view, 0, 0, 0);
    // The camera call must leave the game on the local player. For any other player the scene
    // below would be drawn from the wrong view.
    if (rd(0x800A35C4u) != s.player) return 0;
    // Set again after the camera call, whatever it left there: centre (256, 60) and H = 400,
    // matching the 512 by 120 half that is drawn.
    cpu->cop2_ctrl[k_ofx] = 0x01000000u;
    cpu->cop2_ctrl[k_ofy] = 0x003C0000u;
    cpu->cop2_ctrl[k_h] = 400;
    psx_mod_call_guest(cpu, 0x8006E9D8u, ra, k_env_block[1], s.list, 0, 0);
    g.mp_replay_guard = true;
    // The eye counts only if the weapon draw was closed and the player's weapon was drawn at least
    // once for it; otherwise the pair is refused.
    if (viewmodel_open() || vr_weapon_viewmodel().mp_draws[eye] == 0) return 0;
    const u32 base = rd(k_ot_base[1]);
    if (!vr_guest_aligned(base) || !in_ram(base) || base > k_ot_highest_base) return 0;
    vr_native_flash_align(s.player, eye);
    if (!hud_guards_match(1) || s.player_input != s.player + k_input_offset[1] ||
        rd(k_hud_count[1]) > k_hud_max_entries)
        return 0;
    const gte_render_pose identity = identity_pose();
    // The HUD is laid out in screen coordinates, so it is built under the identity view. The eye's
    // view is put back before the table is submitted.
    psx_mod_render_view(&identity);
    const u32 mask = g.suppress_flat_hud ? osrv_vr_hud_replacement_mask() : 0;
    if (!(mask & 1u)) psx_mod_call_guest(cpu, k_hud_routines[1].builder, ra, s.player, 0, 0, 0);
    // The HUD entries drawn from either player's input block: the local player's only when the
    // right panel shows them, the other player's always (they belong to the other half).
    VrMpInputSnapshot players;
    const bool both = vr_mp_input_snapshot(&players);
    // Picks the input block of whichever player is not the local one. It is 0 when the snapshot
    // fails, and the filter below then leaves the other player's entries alone.
    const u32 other_input = !both ? 0 : players.player0 == s.player ? players.player1_input : players.player0_input;
    const u32 own = s.player_input + k_hud_input_word[1];
    const u32 other = other_input ? other_input + k_hud_input_word[1] : 0;
    const u32 count = rd(k_hud_count[1]);
    for (u32 i = 0; i < count; ++i) {
        const u32 entry = k_hud_table[1] + 32 * i;
        const u32 word = rd(entry);
        const bool drop =
            ((mask & 2u) && (word == own || word == own + 4)) || (other && (word == other || word == other + 4));
        // Clearing bit 0 keeps the list routine from drawing the entry. This has to come before
        // that routine's call further down, which turns the entries into packets.
        if (drop) psx_mod_write_word(entry + 24, rd(entry + 24) & ~1u);
    }
    const u32 index = rd(0x800A2D24u);
    if (index <= 1) {
        psx_mod_call_guest(cpu, k_hud_routines[1].list, ra, base, index, 0, 0);
        if (!(mask & 2u)) psx_mod_call_guest(cpu, k_hud_routines[1].finish, ra, s.player, k_env_block[1], 0, 0);
        if (g_eye_render_pose_valid[eye]) psx_mod_render_view(&g_eye_render_pose[eye]);
        // The walk begins at the table's last entry, because the entries link downwards to the
        // base.
        psx_mod_call_guest(cpu, draw_otag->function, ra, base + k_ot_head_offset, 0, 0, 0);
        ++g.guest_submits;
        psx_mod_counter_add(eye == 0 ? "osrv.vr.mp.draw.left" : "osrv.vr.mp.draw.right", 1);
    }
    // The laser comes after the table's submission so that it is drawn over the finished scene,
    // and only if the shot camera could be set for this player.
    if (g.laser && vr_laser_set_shot_camera(s.player)) {
        psx_mod_frame_trace_stage_begin(27);
        vr_laser_draw();
        psx_mod_frame_trace_stage_end(27);
    }
    return 1;
}

// The scope's fog: while the player looks through the scope with a tracked hand, the re-run draws
// with the fog start moved out to the zoomed view's final depth; the game's value goes back after.
struct FogOverride {
    u32 address = 0;  // the fog start halfword, 0 when nothing was replaced
    u32 old = 0;
};

// Returns an empty override when any check fails, and scope_fog_end then does nothing. The caller
// has to pass the result on after the re-run; the game would otherwise keep the replaced fog
// start.
FogOverride scope_fog_begin() {
    const VrDiagnosticState& g = vr_state();
    double rotation[3][3], translation[3];
    if (!g.scope_active || !vr_weapon_tracked_hand(rotation, translation)) return {};
    // The game's focal store, fog base store and the face builder's fog reads.
    static constexpr u32 k_fog_code[4][2] = {{0x8008A090u, 0x8E0200ACu},
                                             {0x8008A0E4u, 0xACC37480u},
                                             {0x800110C0u, 0x976F00CCu},
                                             {0x800110E0u, 0x2C580002u}};
    // The fog fields are trusted only while these four instructions are the ones expected, since
    // the offsets used below come from that code.
    for (const auto& w : k_fog_code)
        if (rd(w[0]) != w[1]) return {};
    const u32 player = rd(k_player_sp);
    const u32 list = rd(0x800A977Cu);  // the render parameter record
    // Requires the input pointer to match the player object, the record to be aligned and in RAM
    // as far as its fog half-word, and the player's state byte to be 5.
    if (rd(player + k_player_input_pointer) != player + k_input_offset[0] || !vr_guest_aligned(list) ||
        !in_ram(list) || !in_ram(list + 0xCE) || psx_mod_read_byte(player + 0x459) != 5)
        return {};
    FogOverride fog{list + 0xCC, psx_mod_read_half(list + 0xCC) & 0xFFFFu};
    const u32 start = osrv_vr_scope_fog_start(fog.old, rd(player + 0x4AC), rd(player + 0x4A8), rd(0x800B7480u));
    psx_mod_write_half(fog.address, static_cast<u16>(start));
    return fog;
}

void scope_fog_end(const FogOverride& fog) {
    if (fog.address) psx_mod_write_half(fog.address, static_cast<u16>(fog.old));
}

}  // namespace

// Null means the eye has no accepted view in force. The pointer refers to shared storage that the
// next draw of that eye overwrites, so it must not be kept.
const gte_render_pose* vr_eye_render_pose(u32 eye) {
    return eye < 2 && g_eye_render_pose_valid[eye] ? &g_eye_render_pose[eye] : nullptr;
}

// Filled only when a pair is started for the headset. The pointer is non-null for both eyes even
// while the scope is off, and then gives the plain eye view.
const gte_render_pose* vr_scope_render_pose(u32 eye) { return eye < 2 ? &g_scope_views[eye] : nullptr; }

void vr_mp_guarded_ranges(std::vector<OsrvGuardedRange>* out) {
    // Appends without clearing. The list comes from the same table the run-time check uses, so the
    // two cannot drift apart.
    for (const GuardRange& r : k_mp_guards) out->push_back({r.name, r.start, r.length});
}

void vr_stereo_guarded_ranges(std::vector<OsrvGuardedRange>* out) {
    vr_mp_guarded_ranges(out);
    for (const auto& mode : k_hud_guards)
        for (const GuardRange& r : mode) out->push_back({r.name, r.start, r.length});
}

bool run_stereo_proof(CPUState* cpu) {
    VrDiagnosticState& g = vr_state();
    // The eye draws run guest code that can reach the hooks which start pairs; the pair_active
    // test stops such a nested start.
    if (!g.stereo_proof || g.pair_active || !cpu) return false;
    // Cleared before anything can refuse the pair, and set again only after a completed
    // single-player one.
    g.native_world_copy_pending = false;
    const u32 mode = mode_of(g);
    const bool mp = mode == 1;

    if (!mp && osrv_vr_hud_wants_native()) {
        const u32 player = rd(k_player_sp);
        // The half-word is signed. -1 stands for a player pointer that is not usable.
        const i32 health = vr_guest_plausible(player) ? static_cast<i16>(psx_mod_read_half(player + 0x10A)) : -1;
        osrv_vr_hud_track_health(health, psx_get_cycle_count());
    }

    // The game's own pause menu: no pair, the flat picture in the headset.
    const bool paused_now = g.pause_menu && vr_native_paused(mode);
    // Counters, log and presentation react to the change only; the per-frame work of a paused game
    // follows below.
    if (paused_now != g.pause_menu_active) {
        g.pause_menu_active = paused_now;
        psx_mod_counter_add(paused_now ? "osrv.vr.pause.enter" : "osrv.vr.pause.leave", 1);
        std::printf("osrv-vr-menu: mode=%s paused=%d source=native\n", mp ? "mp" : "sp", paused_now);
        if (!g.openxr) vr_stereo_presentation(paused_now ? 0 : 1);
    }
    // While paused the flat picture is shown, and scope and laser grip are dropped so that neither
    // is still held when play resumes.
    if (paused_now) {
        osrv_vr_hud_frame(1.0);
        g.scope_active = false;
        g.laser_grip = false;
        set_openxr_native_surface(true, false);
        psx_mod_counter_add(mp ? "osrv.vr.pause.frame.mp" : "osrv.vr.pause.frame.sp", 1);
        return false;
    }
    if (rd(k_buffer_index[mode]) > 1) return false;

    // Single-player draws a 512 by 240 frame; multiplayer draws one player's half, 120 lines high.
    // The same numbers become the clear rectangle and the size the projection is built from.
    PSXModStereoRequest request{16, 1, 0, 0, 512, static_cast<u16>(mp ? 120 : 240)};
    g.stereo_frame[0] = request.x;
    g.stereo_frame[1] = request.y;
    g.stereo_frame[2] = request.w;
    g.stereo_frame[3] = request.h;
    g.native_idle = 0;

    double hud_scale = 1.0;  // the headset's eye image aspect
    if (g.openxr) {
        set_openxr_native_surface(false, false);
        // On failure the flat surface is switched back on, so the headset keeps a picture when no
        // pair can be drawn.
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
            // The headset frame has been begun by now, so this exit must end it, with 0 for
            // nothing rendered.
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
            // If either eye cannot be zoomed the scope is off for the whole pair. The eye draw
            // chooses its view by scope_active, so one eye is not zoomed while the other is plain.
            if (g.scope_active && !osrv_vr_scope_apply_zoom(&g_scope_views[eye], g.scope_zoom)) g.scope_active = false;
        }
        int w = 0, h = 0;
        // Width over height: a 1000 by 1250 eye image gives 0.8.
        if (psx_openxr_view_extent(0, &w, &h) && h > 0) hud_scale = static_cast<double>(w) / h;
    }
    osrv_vr_hud_frame(hud_scale);
    // The HUD capture runs game routines of its own and finishes before the pair begins. Without a
    // headset it is made only when the environment variable is set.
    if (osrv_vr_hud_wants_native() && (g.openxr || psx_env_str("PSX_VR_WRIST_HUD")) && hud_guards_match(mode))
        capture_hud(cpu, mode);
    if (g.openxr) osrv_vr_hud_prepare();
    // Compared after the zoom step, which may have turned the scope off; a scope that failed to
    // zoom is therefore not reported as entered.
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
    // The flag spans just the stereo render. The eye callback refuses to draw without it, and the
    // hooks use it to tell a re-run from the game's own frame.
    g.pair_active = true;
    const int rendered = psx_mod_render_stereo(cpu, &request, vr_stereo_eye_draw, nullptr);
    // Cleared here as well as in the eye draw, because an eye can give up part-way and leave these
    // set for the game's own next frame.
    g.replaying_frame = false;
    g.viewmodel_pending = g.viewmodel_applied = false;
    vr_weapon_eye_reset(2);
    vr_sp_weapon_pair_end();
    g.pair_active = false;
    vr_muzzle_pair_end(rendered != 0);

    bool counted = rendered != 0;
    if (g.openxr) {
        // Called even when nothing was rendered, since the begun frame has to be closed. The pair
        // counts only if both the render and this call succeed.
        const int ended = psx_mod_openxr_end(rendered);
        ++g.xr_ends;
        counted = counted && ended;
    }
    if (counted) {
        if (g.skip_native_world_copy && !mp) {
            // Only a counted single-player pair sets this, so after a refused one the game's own
            // world copy is not marked for skipping.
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
    // A null pose only clears the flag. The old pose stays in the array but is hidden from readers
    // by vr_eye_render_pose.
    g_eye_render_pose_valid[eye] = pose != nullptr;
    if (pose) g_eye_render_pose[eye] = *pose;
}

bool prepare_stereo_draw_env(CPUState* cpu, u32 return_address) {
    VrDiagnosticState& g = vr_state();
    const EngineMapBinding* put_draw_env = osrv_vr_engine_map_find(16);
    const u32 mode = mode_of(g);
    const u32 index = rd(k_buffer_index[mode]);
    if (!ensure_binding_verified(put_draw_env) || index > 1) return false;
    // Two 0xB8-byte records, one per draw buffer, with the environment 16 bytes in. Multiplayer
    // buffer 1 gives 0x800A0B08 + 0xB8 + 0x10 = 0x800A0BD0.
    const u32 env = k_env_block[mode] + index * 0xB8u + 16;
    if (mode == 1) {
        // Clip top 0, clip height 120 and vertical offset 0: whichever half the game assigned to
        // the player, the eye is drawn at the top of the target.
        psx_mod_write_half(env + 2, 0);
        psx_mod_write_half(env + 6, 120);
        psx_mod_write_half(env + 10, 0);
    }
    psx_mod_call_guest(cpu, put_draw_env->function, return_address, env, 0, 0, 0);
    return true;
}

// Sends the table to the GPU from the host side. It succeeds only on reaching the terminator;
// after a false return the packets before the bad node have already been sent.
bool submit_stereo_ot(u32 base) {
    VrDiagnosticState& g = vr_state();
    u32 node = base + k_ot_head_offset;
    for (u32 n = 0; n < k_ot_max_nodes; ++n) {
        if (!in_ram(node)) return false;
        const u32 tag = rd(node);
        if (tag > 0x40FFFFFFu) return false;
        const u32 words = tag >> 24;
        // Tests the packet's last word before any of it is sent. An empty entry has no data, so
        // its end needs no test.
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
    if (g.frame_trace_spans && eye == 0) {
        psx_frame_trace_ids(g.trace_vblank, g.trace_cycle);
        psx_frame_trace_note(g.fresh_mid_view ? "fresh60" : "native-draw");
    }
    // Everything from here to the pose flag is per-eye state. Without the reset the right eye
    // would inherit the left eye's viewmodel, laser and pose.
    g.viewmodel_pending = g.viewmodel_applied = false;
    vr_weapon_eye_reset(eye);
    vr_laser_eye_reset(eye);
    g.eye = eye;
    g.stereo_base_valid = false;
    g.mp_replay_guard = false;
    g_eye_render_pose_valid[eye] = false;
    const u32 mode = mode_of(g);
    // Saved before the first guest call, since those calls can change the register; each one below
    // is given the same return address.
    const u32 ra = cpu->gpr[31];
    if (mode == 1) {
        cpu->cop2_ctrl[k_ofx] = 0x01000000u;
        cpu->cop2_ctrl[k_ofy] = 0x003C0000u;
        cpu->cop2_ctrl[k_h] = 400;
    }

    if (g.render_view) {
        gte_render_pose pose{};
        if (g.openxr) {
            // The headset supplies both views ready-made. Otherwise the view is built from the
            // guest's projection and zoomed here, and a failure of either step refuses the eye.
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
        // Recorded only once the render layer has accepted the view, so readers do not get a pose
        // that was not in force.
        g_eye_render_pose[eye] = pose;
        g_eye_render_pose_valid[eye] = true;
        ++g.pose_apps[eye];
    }

    // The order matters: the game's environment sets its own clip and offset, and gp0_clear then
    // widens them to the full target before filling.
    if (prepare_stereo_draw_env(cpu, ra)) gp0_clear(g);
    if (g.clear_only) return 1;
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
            // The driver may have switched tables, so the new pointer is preferred and the earlier
            // one is the fallback. When the driver cannot be verified, control falls through to
            // the normal re-run.
            return submit_stereo_ot(in_ram(after) ? after : base) ? 1 : 0;
        }
    }

    if (mode == 1) return mp_eye_draw(cpu, eye, ra);

    // Without saved arguments the frame is not re-run, and the eye submits the table the game has
    // already built.
    if (g.frame_args_valid) {
        const FogOverride fog = scope_fog_begin();
        // Tells the hooks that this frame render is a replay. It covers the guest call alone, and
        // the fog start goes back before anything can return.
        g.replaying_frame = true;
        psx_mod_frame_trace_stage_begin(24);
        psx_mod_call_guest(cpu, k_frame_render, ra, g.frame_args[0], g.frame_args[1], g.frame_args[2],
                           g.frame_args[3]);
        psx_mod_frame_trace_stage_end(24);
        g.replaying_frame = false;
        scope_fog_end(fog);
        vr_native_flash_align(rd(k_player[0]), eye);
        // An unclosed weapon draw leaves its packets and view unreliable, so the eye is refused
        // and counted.
        if (viewmodel_open()) {
            psx_mod_counter_add("osrv.vr.weapon.unclosed_scope", 1);
            return 0;
        }
    }
    if (g.skip_final_submit) return 1;
    if (g.clear_before_submit) gp0_clear(g);
    // Read again because the frame render can move to the other buffer; the pointer taken before
    // it may name the old table.
    base = rd(k_ot_base[mode]);
    if (!in_ram(base)) return 0;
    if (g.hud_trace && !g.hud_trace_logged) {
        g.hud_trace_logged = true;
        trace_hud_table(base);
    }
    // May blank the game's damage packets in place. The restore at the end must follow the
    // submission, so no path in between may return early.
    if (g.suppress_flat_hud) vr_drop_replaced_hud_packets(base, eye, osrv_vr_hud_replacement_mask());
    int drawn = 0;
    // The host walk sends the table but draws no laser; only the branch through the game's own
    // draw routine does.
    if (!g.eye_guest_submit) {
        drawn = submit_stereo_ot(base) ? 1 : 0;
    } else if (const EngineMapBinding* draw_otag = osrv_vr_engine_map_find(14); ensure_binding_verified(draw_otag)) {
        psx_mod_frame_trace_stage_begin(26);
        psx_mod_call_guest(cpu, draw_otag->function, ra, base + k_ot_head_offset, 0, 0, 0);
        psx_mod_frame_trace_stage_end(26);
        ++g.guest_submits;
        psx_mod_frame_trace_stage_begin(27);
        vr_laser_draw();
        psx_mod_frame_trace_stage_end(27);
        drawn = 1;
    }
    vr_restore_hud_damage_packets();
    return drawn;
}

int vr_hud_only_draw(CPUState* cpu, void* user, u32) {
    VrDiagnosticState& g = vr_state();
    const HudDrawParams* params = static_cast<const HudDrawParams*>(user);
    if (!cpu || !params) return 0;
    const u32 mode = mode_of(g);
    const u32 player = rd(k_player[mode]);
    if (!vr_guest_plausible(player)) return 0;
    const u32 input = rd(player + k_player_input_pointer);
    // Refuses a player object whose input pointer does not lead into itself, before any HUD
    // routine is called with it.
    if (input != player + k_input_offset[mode]) return 0;
    const u32 index = rd(k_buffer_index[mode]);
    const u32 base = rd(k_ot_base[mode]);
    // Read before the builder runs and bounded here to 64, so the filter loop below stays inside
    // the table.
    const u32 count = rd(k_hud_count[mode]);
    if (index > 1 || !vr_guest_aligned(base) || !in_ram(base) || base > k_ot_highest_base || count > k_hud_max_entries)
        return 0;
    const EngineMapBinding* draw_otag = osrv_vr_engine_map_find(14);
    if (params->hud && !ensure_binding_verified(draw_otag)) return 0;
    const u32 ra = cpu->gpr[31];

    const gte_render_pose identity = identity_pose();
    psx_mod_render_view(&identity);
    prepare_stereo_draw_env(cpu, ra);
    gp0_clear(g);
    // Covers the whole capture area after the ordinary clear, as the coverage test depends on one
    // exact background colour.
    gp0_fill(params->background, 0, 0, k_hud_capture_width, k_hud_capture_height);
    // Sent straight to the GPU with no table: a flat triangle of colour 0x000040 with corners
    // (60,44), (30,30) and (88,30).
    if (params->damage)
        for (u32 w : k_damage_packet) gp0(w);
    if (!params->hud) return 1;

    // A fresh table: the terminator at the base, each entry linked to the one before it.
    psx_mod_write_word(base, k_ot_terminator);
    // Each entry is a tag with no words of its own. With the base at 0x80150000, entry 1 holds
    // 0x00150000, so a walk from entry 511 passes through all of them down to the terminator.
    for (u32 i = 1; i < 512; ++i) psx_mod_write_word(base + 4 * i, (base + 4 * (i - 1)) & 0xFFFFFFu);
    const HudRoutines& routines = k_hud_routines[mode];
    psx_mod_call_guest(cpu, routines.builder, ra, player, 0, 0, 0);
    // The entries drawn from the player's input block are the game's prompts, not its HUD.
    const u32 word0 = input + k_hud_input_word[mode], word1 = word0 + 4;
    for (u32 i = 0; i < count; ++i) {
        const u32 entry = k_hud_table[mode] + 32 * i;
        const u32 word = rd(entry);
        // Done between builder and list: the entries have to exist first, and the list routine
        // turns those whose bit 0 is set into packets.
        if (word == word0 || word == word1) psx_mod_write_word(entry + 24, rd(entry + 24) & ~1u);
    }
    psx_mod_call_guest(cpu, routines.list, ra, base, index, 0, 0);
    psx_mod_call_guest(cpu, routines.finish, ra, player, k_env_block[mode], 0, 0);
    psx_mod_call_guest(cpu, draw_otag->function, ra, base + k_ot_head_offset, 0, 0, 0);
    return 1;
}

bool vr_native_damage_packet(u32 address) {
    // The address is that of the command word, not the tag, and the fourth word at +12 must also
    // be in RAM.
    if (!vr_guest_aligned(address) || !in_ram(address) || !in_ram(address + 12)) return false;
    for (u32 i = 0; i < 4; ++i)
        if (rd(address + 4 * i) != k_damage_packet[i]) return false;
    return true;
}

void vr_drop_replaced_hud_packets(u32 base, u32 eye, u32 mask) {
    VrDiagnosticState& g = vr_state();
    g_blanked_count = 0;
    const u32 index = rd(k_sp_walk_buffer_index);
    if (index > 1 || eye > 1) return;
    const u32 player = rd(k_player[0]);
    // The text packet is looked for only when the player object proves itself through its input
    // pointer. Otherwise its address stays 0, which no node in RAM can equal.
    const bool coherent =
        vr_guest_plausible(player) && rd(player + k_player_input_pointer) == player + k_input_offset[0];
    // The game's text packet in the input block: one 40-byte node per draw buffer.
    const u32 text_node = coherent ? player + k_input_offset[0] + 0xC0u + 0x28u * index : 0;
    const auto in_block = [](u32 node) {
        return node >= k_sp_hud_block && node - k_sp_hud_block < k_sp_hud_block_bytes;
    };
    u32 previous = base + k_ot_head_offset, node = previous;
    for (u32 n = 0; n < k_hud_walk_max_nodes && in_ram(node); ++n) {
        const u32 tag = rd(node);
        const u32 words = tag >> 24, next = tag & 0xFFFFFFu;
        // Seeing the triangle in the table is what tells the next HUD capture that the damage
        // indicator needs drawing. It is noted even if the packet is unlinked below.
        if (words == 4 && (rd(node + 4) >> 24) == 0x20u && vr_native_damage_packet(node + 4) && (mask & 1u))
            osrv_vr_hud_note_native_damage();
        bool drop = (mask & 1u) && in_block(node);
        // Nine words and an opcode of 0x2C to 0x2F, a textured quad, confirm the text packet. It
        // belongs to the right panel, so mask bit 1 alone is enough to drop it.
        if (node == text_node && words == 9 && (rd(node + 4) >> 26) == 11u)
            drop = ((mask & 1u) && in_block(node)) || (mask & 2u);
        // The head has no node before it that could skip it, so it stays linked even when it
        // matches.
        if (drop && node != previous) {
            // The previous node now skips this one.
            psx_mod_write_word(previous, (rd(previous) & 0xFF000000u) | next);
            ++g.hud_unlinked[eye];
        } else {
            previous = node;
        }
        if (next == k_ot_terminator) break;
        node = 0x80000000u | next;
    }
    if (!(mask & 1u)) return;
    for (u32 packet : k_sp_damage_packets) {
        if (!vr_native_damage_packet(packet)) continue;
        osrv_vr_hud_note_native_damage();
        // A zero command is a GPU no-op, and the three vertex words left behind have a zero top
        // byte, so they pass as no-ops too. The packet keeps its length and its link.
        psx_mod_write_word(packet, 0);
        g_blanked[g_blanked_count++] = packet;
        psx_mod_counter_add("osrv.vr.hud.damage_screen_suppressed", 1);
    }
}

void vr_restore_hud_damage_packets() {
    // Only the first word was changed, so writing that one back makes the packet whole again for
    // the game.
    for (u32 i = 0; i < g_blanked_count; ++i) psx_mod_write_word(g_blanked[i], k_damage_packet[0]);
    g_blanked_count = 0;
}

bool vr_native_flash_align_packet(u32 packet, u32 eye) {
    if (eye > 1 || !vr_guest_aligned(packet) || !in_ram(packet) || !in_ram(packet + 36)) return false;
    const u32 tag = rd(packet);
    // Nine words after the tag and a link that is not 0: a packet the game has not put into a
    // table is left alone.
    if ((tag >> 24) != 9 || (tag & 0xFFFFFFu) == 0) return false;
    for (u32 i = 0; i < 5; ++i)
        if (rd(packet + k_flash_fixed_offsets[i]) != k_flash_fixed_words[i]) return false;
    const u32 quad[4] = {rd(packet + 8), rd(packet + 16), rd(packet + 24), rd(packet + 32)};
    u32 moved[4];
    const bool placed = g_weapon_flash_screen_valid[eye] &&
                        osrv_vr_weapon_translate_flash_quad(quad, g_weapon_flash_screen[eye][0],
                                                            g_weapon_flash_screen[eye][1], moved);
    // Without a valid muzzle position, or if the move fails, the quad is put off-screen so that
    // the flash does not appear at the flat game's position. The result is still true, as the
    // packet was recognised.
    for (u32 i = 0; i < 4; ++i) psx_mod_write_word(packet + 8 + 8 * i, placed ? moved[i] : k_flash_offscreen);
    psx_mod_counter_add(placed ? "osrv.vr.flash.align" : "osrv.vr.flash.hidden", 1);
    return true;
}

void vr_native_flash_align(u32 player, u32 eye) {
    // Acts only when this eye's flash is owned by the weapon path; otherwise the game's quad stays
    // as it was drawn.
    if (eye > 1 || !g_weapon_flash_owned[eye] || !vr_guest_plausible(player)) return;
    if (vr_state().stereo_mp) {
        vr_native_flash_align_packet(player + k_flash_packet_mp, eye);
        return;
    }
    // Both buffers' packets are tried, 40 bytes apart. Each checks its own contents, so one that
    // holds no flash is skipped.
    for (u32 bank = 0; bank < 2; ++bank)
        if (vr_native_flash_align_packet(player + k_flash_packets_sp[bank], eye))
            psx_mod_counter_add(bank == 0 ? "osrv.vr.flash.sp.bank0" : "osrv.vr.flash.sp.bank1", 1);
}

void vr_mp_frame_entry(CPUState* cpu, u32) {
    VrDiagnosticState& g = vr_state();
    // The return address limits this to the one call site that mp_guards_match verifies; other
    // callers of the routine do not start a pair.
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
    // Set only around the pair. All per-mode addresses are chosen by this flag, so leaving it set
    // would send single-player code to the multiplayer tables.
    g.stereo_mp = true;
    run_stereo_proof(cpu);
    g.stereo_mp = false;
}

void vr_fresh_view_query(CPUState* cpu, u32) {
    VrDiagnosticState& g = vr_state();
    if (!cpu || !g.fresh_60 || !g.active || !g.stereo_proof || g.pair_active || g.stereo_mp) return;
    if (!g.frame_args_valid || !g.projection_valid || !g.fresh_armed) return;
    const u32 ra = cpu->gpr[31];
    // Only a query with argument -1 from one of these four call sites qualifies; other calls pass
    // through unchanged.
    if (cpu->gpr[4] != 0xFFFFFFFFu ||
        (ra != 0x8009D85Cu && ra != 0x8009D884u && ra != 0x8009D8B8u && ra != 0x8009D8F0u))
        return;
    if (!ensure_binding_verified(osrv_vr_engine_map_find(4))) return;
    if (g.pause_menu && vr_native_paused(0)) {
        g.fresh_armed = false;
        return;
    }
    const u32 player = rd(k_player_sp), vblank = rd(k_vblank_counter);
    // The unsigned difference survives a wrap of the counter: from 0xFFFFFFFF to 1 it gives 2.
    const u32 passed = vblank - g.fresh_vblank;
    if (player != g.fresh_player || passed > 2) {
        g.fresh_armed = false;
        return;
    }
    // Still within the same vertical blank, so the arming is kept and a later query can try again.
    // One or two blanks go on to draw; more have been refused above.
    if (passed == 0) return;
    // Disarmed before the attempt, so each arming yields at most one extra pair even when it is
    // refused.
    g.fresh_armed = false;
    const u32 pairs = g.pairs;
    g.fresh_mid_view = true;
    run_stereo_proof(cpu);
    g.fresh_mid_view = false;
    psx_mod_counter_add(g.pairs > pairs ? "osrv.vr.fresh60.pair" : "osrv.vr.fresh60.refused", 1);
}

