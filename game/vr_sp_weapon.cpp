// The single-player first-person weapon: a filter on the game's weapon draw that checks the model,
// prepares the tracked pose and runs the draw itself once per eye (lending it a spare arena when
// the game's is too small), three hooks inside the draw that put the pose into the GTE and hide
// the arms, and the single-player camera capture the shot code aims from.
#include "game/vr_sp_weapon.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/engine_map.h"
#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_input.h"
#include "game/vr_laser.h"
#include "game/vr_viewmodel_state.h"
#include "game/vr_weapon.h"
#include "game/vr_weapon_pose.h"
#include "psx_cpu.h"
#include "psx_game_services.h"
#include "psx_mod_plugin.h"
#include "runtime/xr/vr_geometry_math.h"

namespace {

// Index of the GTE control register H, the projection plane distance. The filter accepts a draw
// only when it holds 133, the divisor vr_sp_weapon_project later gives to s_view.
constexpr u32 k_h = 26;
// MIPS general register numbers. Inside the draw, s4 is compared with the model being drawn and s3
// addresses a table with one output pointer per node.
constexpr u32 k_v0 = 2, k_a0 = 4, k_s3 = 19, k_s4 = 20, k_ra = 31;
// Return address the draw must have been called with; calls from anywhere else are left to the
// game.
constexpr u32 k_return = 0x80091420u;
constexpr u32 k_sp_player = 0x800AA17Cu;
// Words holding the arena's current pointer, its end and its base.
constexpr u32 k_arena_current = 0x800A5358u, k_arena_end = 0x800A535Cu, k_arena_base = 0x800A5380u;
// Guest word pointing to a descriptor whose word at +152 is taken as the size of one arena bank.
constexpr u32 k_bank_descriptor = 0x800A977Cu;
constexpr u32 k_ot_base_sp = 0x800A9350u;
constexpr u32 k_spare_bytes = 0x8000u;
// Bounds the walk over the draw chain, so a chain that loops back on itself still ends, as a
// refusal.
constexpr u32 k_ot_max_packets = 8192;
constexpr u32 k_camera_item = 7, k_scope_weapon = 5;

// Guest code compared word for word before a draw is taken over, because the arena addresses above
// only hold while exactly this code is in memory.
constexpr u32 k_arena_code_start = 0x80057D14u;
constexpr u32 k_arena_code[11] = {0x3C02800Au, 0x8C42535Cu, 0x00000000u, 0xACA20000u, 0x3C02800Au, 0x8C425358u,
                                  0x03E00008u, 0x00000000u, 0x3C02800Au, 0x03E00008u, 0xAC445358u};

// s_outer is true only while the filter's own dispatch runs. It makes the nested entry into the
// filter decline, so the real draw executes, and it arms the hooks. s_projected records that the
// projection hook accepted the current draw.
bool s_outer = false, s_tracking_valid = false, s_projected = false;
// Row matched by the last successful model check, null after a failed one. The hooks rely on it
// instead of checking the model again.
const VrWeaponProfile* s_profile = nullptr;
u32 s_output = 0;
// Static because its address is handed to psx_mod_render_view, so the pose outlives the hook that
// fills it.
gte_render_pose s_view;
bool s_failure_reported = false, s_applied_reported = false;
VrSpCamera s_camera{};

u32 rd(u32 address) { return psx_mod_read_word(address); }
bool in_ram_word(u32 address) { return address >= 0x80000000u && address <= 0x801FFFFCu && (address & 3u) == 0; }
// Clamped to 32 to match the fixed arrays indexed by node.
u32 nodes_of(const VrWeaponProfile& row) { return row.node_count < 32 ? row.node_count : 32; }

bool arena_code_matches() {
    for (u32 i = 0; i < 11; ++i)
        if (rd(k_arena_code_start + 4 * i) != k_arena_code[i]) return false;
    return true;
}

// Half-open ranges, so blocks that merely touch do not overlap. The sums are 64-bit and cannot
// wrap at the top of the address space.
bool overlaps(u32 a, u64 a_size, u32 b, u64 b_size) { return a < b + b_size && b < a + a_size; }

// Blocks of the model the spare area must leave alone, when they lie in RAM.
bool spare_clear_of_model(u32 spare, u32 model, const VrWeaponProfile& row) {
    auto clear = [&](u32 start, u64 size) {
        // A start outside main RAM cannot collide with the spare area, so it counts as clear.
        return start < 0x80000000u || start > 0x801FFFFFu || !overlaps(spare, k_spare_bytes, start, size);
    };
    const u32 header = rd(model + 128), count = nodes_of(row);
    const u32 entries = in_ram_word(header) ? rd(header) : 0;
    if (!clear(model, 192) || !clear(header, 8) || !clear(entries, 8ull * count) || !clear(rd(model + 132), 16384) ||
        !clear(rd(model + 184), 32ull * row.faces))
        return false;
    // Without a readable node table there are no vertex blocks to look up, and the fixed blocks
    // have already passed.
    if (!vr_guest_ram_pointer(entries, 8 * count)) return true;
    for (u32 n = 0; n < count; ++n)
        if (!clear(rd(entries + 8 * n), 8ull * rd(entries + 8 * n + 4))) return false;
    return true;
}

// Prints at most one rejection until the reports are cleared or the module is reset, and only with
// weapon tracing on, since a bad model would otherwise log on each draw. The expected digests are
// worked out only here, when a row is known.
void model_reject(const char* reason, u32 input, u32 object, u32 id, const VrWeaponProfile* row, u32 magic, u32 faces,
                  u32 nodes, u32 geometry, u32 pose) {
    const VrDiagnosticState& g = vr_state();
    if (!g.weapon_trace || s_failure_reported) return;
    s_failure_reported = true;
    u32 expected_geometry = 0, expected_pose = 0;
    if (row) {
        osrv_vr_weapon_geometry_digest(row, &expected_geometry);
        osrv_vr_weapon_position_digest(row, &expected_pose);
    }
    std::printf("osrv-vr-weapon: sp model guard reject reason=%s input=0x%08X object=0x%08X id=%u profile=%s "
                "magic=0x%08X expected_magic=0x%08X faces=%u expected_faces=%u nodes=%u expected_nodes=%u "
                "geometry=0x%08X expected_geometry=0x%08X pose=0x%08X expected_pose=0x%08X\n",
                reason, input, object, id, row ? row->name : "none", magic, row ? row->magic : 0, faces,
                row ? row->faces : 0, nodes, row ? row->node_count : 0, geometry, expected_geometry, pose, expected_pose);
}

bool in_stereo_eye(const VrDiagnosticState& g) { return g.pair_active && g.eye < 2; }

}  // namespace

// Treats a as the arena base, b as the size of each of two adjacent banks, c as the current
// pointer and d as the last usable byte. Returns the last 32 KB of the bank not in use, or 0 if
// the layout does not fit. With a=0x80100000, b=0x20000, c=0x80110000 and d=0x8011FFFF, the first
// bank is in use and the result is 0x80138000.
u32 osrv_vr_weapon_spare_bank(u32 a, u32 b, u32 c, u32 d) {
    if (b < 0x8000u || b > 0x40000u || (a & 3u) || (b & 3u) || a < 0x800B0000u) return 0;
    const u64 top = static_cast<u64>(a) + 2ull * b;
    if (top > 0x80200000ull) return 0;
    const u64 end = static_cast<u64>(d) + 1;
    // d is inclusive, hence end = d + 1. The middle test is c >= a written without a subtraction,
    // which places c inside the first bank.
    if (end == static_cast<u64>(a) + b && static_cast<u64>(c) + b >= end && c <= d)
        return static_cast<u32>(top - k_spare_bytes);
    // Mirror case with the second bank in use. In the example above, d=0x8013FFFF and c=0x80130000
    // give 0x80118000.
    if (end == top && c >= a + b && c <= d) return a + b - k_spare_bytes;
    return 0;
}

// Follows the linked draw packets and reports whether none touches the spare area, where lending
// would overwrite them. Anything doubtful, such as a bad link, a packet running past RAM or too
// long a chain, counts as not clear.
bool osrv_vr_weapon_ot_chain_clear(u32 base, u32 spare) {
    if (base < 0x80000000u || base > 0x801FF800u || (base & 3u)) return false;
    // The walk starts at the last of 512 table words and follows the links from there.
    u32 packet = base + 0x7FC;
    for (u32 i = 0; i < k_ot_max_packets; ++i) {
        const u32 header = rd(packet);
        // The top byte of a packet header is its length in words without the header, and the low
        // 24 bits are the next address. A header of 0x09012340 means 4*9+4 = 40 bytes, followed by
        // the packet at 0x80012340.
        const u64 size = 4ull * (header >> 24) + 4;
        if (packet + size > 0x80200000ull || overlaps(packet, size, spare, k_spare_bytes)) return false;
        const u32 next = header & 0xFFFFFFu;
        if (next == 0xFFFFFFu) return true;
        // Rejects links beyond the 2 MB of RAM or not on a word boundary; the end marker has to be
        // tested first because it would fail here too.
        if (next & 0xE00003u) return false;
        packet = 0x80000000u | next;
    }
    return false;
}

// Works on vertices that are already projected, 8 bytes each, and hides one by setting bit 15 of
// the halfword at +4. Vertices the game had already flagged are written and counted as hidden too,
// except in kept nodes, which are never written.
void vr_sp_weapon_hide(const VrWeaponProfile& row, const u32* outputs, u32 eye, bool camera_papers) {
    if (!outputs || eye > 1) return;
    VrWeaponViewmodel& vm = vr_weapon_viewmodel();
    u32 visible = 0, hidden = 0;
    for (u32 n = 0; n < nodes_of(row); ++n) {
        const u32 vcount = row.node_vertices[n], output = outputs[n];
        if (vcount == 0 || !vr_guest_ram_pointer(output, 8 * vcount)) continue;
        // The camera's own nodes stay as the game drew them, every vertex of the others goes.
        const bool kept_node = camera_papers && (n == 15 || n == 16 || n == 18 || n == 19);
        for (u32 v = 0; v < vcount; ++v) {
            const u32 flag = output + 8 * v + 4;
            const bool drawn = !(psx_mod_read_half(flag) & 0x8000u);
            if (kept_node) {
                visible += drawn;
            } else if (!camera_papers && drawn && vr_weapon_gun_vertex(row, n, v)) {
                ++visible;
            } else {
                psx_mod_write_half(flag, 0xFFFFu);
                ++hidden;
            }
        }
    }
    vm.gun_vertices[eye] = visible;
    vm.masked_vertices[eye] = hidden;
}

// Checks from the outside in: addresses, profile, header, node table, vertex blocks, layout and
// finally digests. Each step proves the pointers or counts the next one reads through, so the
// order matters. s_profile is cleared first and set only on full success, so a rejected model
// leaves the hooks without a row.
bool vr_sp_weapon_model_valid(u32 input, u32 model, u32* out_id, const VrWeaponProfile** out_row) {
    s_profile = nullptr;
    auto in_heap = [](u32 address) { return address >= 0x800B0000u && address <= 0x801FC000u; };
    if (!in_heap(input) || !in_heap(model)) {
        model_reject("address", input, model, 0, nullptr, 0, 0, 0, 0, 0);
        return false;
    }
    const u32 id = psx_mod_read_byte(input + 93), magic = rd(model + 112), faces = psx_mod_read_half(model + 182);
    const VrWeaponProfile* own = osrv_vr_weapon_profile_find(id);
    if (!own || !own->calibration) {
        model_reject("profile", input, model, id, own, magic, faces, 0, 0, 0);
        return false;
    }
    const u32 header = rd(model + 128);
    if (header < 0x80000000u || header > 0x801FFFF8u || (header & 3u)) {
        model_reject("header", input, model, id, own, magic, faces, 0, 0, 0);
        return false;
    }
    const u32 entries = rd(header), count = rd(header + 4);
    if (count < 1 || count > 32) {
        model_reject("nodes", input, model, id, own, magic, faces, count, 0, 0);
        return false;
    }
    if (!(entries & 0x80000000u) || (entries & 3u) || !vr_guest_ram_pointer(entries, 8 * count)) {
        model_reject("node_table", input, model, id, own, magic, faces, count, 0, 0);
        return false;
    }
    u16 counts[32] = {};
    for (u32 n = 0; n < count; ++n) {
        const u32 vertices = rd(entries + 8 * n), vcount = rd(entries + 8 * n + 4);
        // The 0xFFFF limit lets the count fit the u16 array below and keeps 8 * vcount from
        // overflowing.
        if (vcount > 0xFFFFu || (vcount && !vr_guest_ram_pointer(vertices, 8 * vcount))) {
            model_reject("vertices", input, model, id, own, magic, faces, count, 0, 0);
            return false;
        }
        counts[n] = static_cast<u16>(vcount);
    }
    const VrWeaponProfile* row = osrv_vr_weapon_profile_find_layout(id, magic, faces, count, counts);
    if (!row) {
        // Names the first property that differs from the row found by id alone; when magic, faces
        // and node count all agree, the per-node vertex counts are what is left.
        const char* reason = magic != own->magic ? "magic" : faces != own->faces ? "faces"
                             : count != own->node_count                         ? "nodes"
                                                                                : "vertices";
        model_reject(reason, input, model, id, own, magic, faces, count, 0, 0);
        return false;
    }
    const VrModelDigests d = vr_weapon_model_digests(entries, count);
    if (!osrv_vr_weapon_sp_geometry_valid(row, d.geometry, d.position)) {
        model_reject("geometry", input, model, id, row, magic, faces, count, d.geometry, d.position);
        return false;
    }
    if (out_id) *out_id = id;
    if (out_row) *out_row = row;
    s_profile = row;
    return true;
}

// Returning 0 leaves the draw to the game; 1 means it has already run here. All checks that can
// decline come before any guest memory is changed.
int vr_sp_weapon_geometry_filter(CPUState* cpu, u32 address) {
    if (!cpu) return 0;
    vr_diagnostic_entry(cpu, address);
    const VrDiagnosticState& g = vr_state();
    if (s_outer || g.stereo_mp || !g.active || !in_stereo_eye(g) || !vr_eye_render_pose(g.eye) || !g.weapon_pose)
        return 0;
    const u32 eye = g.eye;
    const u32 player = rd(k_sp_player);
    if (!vr_guest_heap_pointer(player) || rd(player + 8) != 1) return 0;
    const u32 input = rd(player + 924), model = rd(player + 276);
    if (cpu->gpr[k_a0] != model || cpu->cop2_ctrl[k_h] != 133 || cpu->gpr[k_ra] != k_return) return 0;
    if (!ensure_binding_verified(osrv_vr_engine_map_find(6)) || !ensure_binding_verified(osrv_vr_engine_map_find(5)))
        return 0;
    if (rd(0x80090954u) != 0x8E650000u || rd(0x80090A78u) != 0x8FB60054u || !arena_code_matches()) return 0;

    VrWeaponViewmodel& vm = vr_weapon_viewmodel();
    u32 id = 0;
    const VrWeaponProfile* row = nullptr;
    if (!vr_sp_weapon_model_valid(input, model, &id, &row)) {
        ++vm.fallbacks[eye];
        psx_mod_counter_add("osrv.vr.weapon.sp.model_guard_fail", 1);
        return 0;
    }
    // The projection hook overwrites the GTE rotation and translation, control registers 0 to 7,
    // so the caller's values are kept for after the draw.
    u32 saved[8];
    for (int i = 0; i < 8; ++i) saved[i] = cpu->cop2_ctrl[i];
    g_weapon_profile_last_id = id;
    s_tracking_valid = vr_weapon_prepare_delta();
    if (!s_tracking_valid) {
        ++vm.fallbacks[eye];
        psx_mod_counter_add("osrv.vr.weapon.sp.tracking_fallback", 1);
        // Without tracking the draw is still taken over in gun-only mode, because the arms have to
        // be hidden even at the game's own pose.
        if (!g.gun_only) return 0;
    }
    vm.last_object = model;
    if (g.weapon_trace && !s_applied_reported) {
        s_applied_reported = true;
        const double* m = row->calibration->mount_offset;
        std::printf("osrv-vr-weapon: sp applied id=%u profile=%s mount_offset_m=%.6f,%.6f,%.6f\n", id, row->name, m[0],
                    m[1], m[2]);
    }
    s_projected = false;
    s_output = 0;

    const u32 current = rd(k_arena_current), end = rd(k_arena_end);
    // Budget of 40 bytes per face and 16 per node: 500 faces and 20 nodes need 20000 + 320 = 20320
    // bytes.
    const u64 need = 40ull * row->faces + 16ull * row->node_count;
    bool lent = false;
    // end < current is tested first because the unsigned difference would otherwise wrap to a huge
    // amount of room.
    if (g.sp_weapon_spare_arena && (end < current || end - current < need)) {
        const u32 descriptor = rd(k_bank_descriptor);
        if (descriptor >= 0x800B0000u && descriptor <= 0x801FFF00u && row->id == (g_weapon_profile_last_id & 0xFFu)) {
            const u32 spare = osrv_vr_weapon_spare_bank(rd(k_arena_base), rd(descriptor + 152), current, end);
            if (spare && spare_clear_of_model(spare, model, *row) && osrv_vr_weapon_ot_chain_clear(rd(k_ot_base_sp), spare)) {
                psx_mod_write_word(k_arena_current, spare);
                // The end word is inclusive, so it names the last byte of the 32 KB.
                psx_mod_write_word(k_arena_end, spare + 0x7FFFu);
                psx_mod_counter_add("osrv.vr.weapon.sp.spare_arena", 1);
                lent = true;
            }
        }
    }
    s_outer = true;
    psx_dispatch_call(cpu, address, k_return);
    s_outer = false;
    // Put back both words, so the game's allocations go on from where they stood before the draw.
    if (lent) {
        psx_mod_write_word(k_arena_current, current);
        psx_mod_write_word(k_arena_end, end);
    }

    for (int i = 0; i < 8; ++i) cpu->cop2_ctrl[i] = saved[i];
    // The projection hook may have switched the renderer to s_view; what is drawn next needs the
    // eye's own pose again.
    if (const gte_render_pose* pose = vr_eye_render_pose(eye)) psx_mod_render_view(pose);
    if (!s_projected) {
        ++vm.fallbacks[eye];
        psx_mod_counter_add("osrv.vr.weapon.sp.project_fallback", 1);
    } else if (s_tracking_valid) {
        ++vm.hits[eye];
        psx_mod_counter_add("osrv.vr.weapon.sp.apply", 1);
    }
    // Also returned when projection fell back, since the draw has run and declining now would draw
    // the weapon twice.
    return 1;
}

// Replaces the game's weapon transform with the tracked one, once per draw. The work is done on
// local copies and the GTE is written last, so an early return leaves the game's own matrix in
// place.
void vr_sp_weapon_project(CPUState* cpu, u32) {
    if (!cpu) return;
    const VrDiagnosticState& g = vr_state();
    VrWeaponViewmodel& vm = vr_weapon_viewmodel();
    if (!s_outer || s_projected || !in_stereo_eye(g) || cpu->gpr[k_s4] != vm.last_object) return;
    if (!s_profile || s_profile->id != (g_weapon_profile_last_id & 0xFFu)) return;
    const VrWeaponProfile& row = *s_profile;
    const u32 s3 = cpu->gpr[k_s3];
    // The whole output table is checked here, before s_projected is set, because
    // vr_sp_weapon_projected reads it without repeating the test.
    if (!vr_guest_ram_pointer(s3, 4 * nodes_of(row))) return;
    for (u32 n = 0; n < nodes_of(row); ++n)
        if (row.node_vertices[n] && !vr_guest_ram_pointer(rd(s3 + 4 * n), 8u * row.node_vertices[n])) return;
    const u32 eye = g.eye;
    // The matrix stays native, but the draw is marked as projected so that the later hook still
    // hides the arms.
    if (!s_tracking_valid) {
        s_output = s3;
        s_projected = true;
        psx_mod_counter_add("osrv.vr.weapon.sp.native_gun_only", 1);
        return;
    }
    // A copy, so that the live camera offset does not alter the shared profile row.
    VrWeaponCalibration calibration = *row.calibration;
    if (row.id == k_camera_item)
        for (int i = 0; i < 3; ++i) calibration.controller_offset[i] = g.camera_offset[i];
    u32 block[8];
    for (int i = 0; i < 8; ++i) block[i] = cpu->cop2_ctrl[i];
    if (!osrv_vr_weapon_calibrated_control(block, g_weapon_delta_rotation, g_weapon_delta_translation, g.units_per_meter,
                                           &calibration))
        return;
    // The laser takes the pose before the precision step works on block.
    if (g.laser) vr_laser_set_weapon(block, row.id);
    double f = 1;
    if (!osrv_vr_weapon_precision_control(block, &f)) return;
    const gte_render_pose* base =
        row.id == k_scope_weapon && g.scope_active && g.openxr ? vr_scope_render_pose(eye) : vr_eye_render_pose(eye);
    if (!base) return;
    s_view = *base;
    s_view.projection_h_divisor = 133;
    // The view translations are multiplied by the factor returned with block, so a factor of 4
    // turns 103 into 412. lround picks the nearest integer where a plain cast would truncate.
    for (int i = 0; i < 3; ++i) {
        s_view.translation[i] = static_cast<i32>(std::lround(s_view.translation[i] * f));
        s_view.camera_translation[i] *= f;
    }
    if (!psx_mod_render_view(&s_view)) return;
    s_output = s3;
    for (int i = 0; i < 8; ++i) cpu->cop2_ctrl[i] = block[i];
    s_projected = true;
    psx_mod_counter_add("osrv.vr.weapon.sp.project", 1);
}

// Runs once the vertices are projected. The s3 comparison ties it to the output table the
// projection hook accepted.
void vr_sp_weapon_projected(CPUState* cpu, u32) {
    if (!cpu) return;
    const VrDiagnosticState& g = vr_state();
    VrWeaponViewmodel& vm = vr_weapon_viewmodel();
    if (!s_outer || !s_projected || !in_stereo_eye(g) || cpu->gpr[k_s4] != vm.last_object ||
        cpu->gpr[k_s3] != s_output)
        return;
    if (!s_profile || s_profile->id != (g_weapon_profile_last_id & 0xFFu)) return;
    const VrWeaponProfile& row = *s_profile;
    const u32 eye = g.eye;
    u32 outputs[32] = {};
    for (u32 n = 0; n < nodes_of(row); ++n) outputs[n] = rd(s_output + 4 * n);
    const u32 id = row.id;
    // Called before any hiding, which changes flags in the same outputs.
    if (id <= 17 && id != 2 && id != 3 && id != 6 && id != 7 && id != 11) vr_weapon_projected_flash(&row, outputs, eye);
    if (id == k_camera_item && vr_input_camera_trigger_firing()) {
        vr_sp_weapon_hide(row, outputs, eye, true);
        psx_mod_counter_add("osrv.vr.weapon.sp.gun_only", 1);
        psx_mod_counter_add("osrv.vr.weapon.sp.camera_despawn", 1);
        psx_mod_counter_add("osrv.vr.weapon.sp.camera_papers", 1);
        // Leaving here matters: the gun-only pass below has no exception for the kept nodes and
        // could mask them.
        return;
    }
    if (g.gun_only) {
        vr_sp_weapon_hide(row, outputs, eye, false);
        psx_mod_counter_add("osrv.vr.weapon.sp.gun_only", 1);
    }
}

// Only counts draws where v0 is nonzero at this point; it changes nothing in the draw.
void vr_sp_weapon_budget(CPUState* cpu, u32) {
    if (!cpu) return;
    const VrDiagnosticState& g = vr_state();
    if (s_outer && g.pair_active && cpu->gpr[k_s4] == vr_weapon_viewmodel().last_object && cpu->gpr[k_v0] != 0)
        psx_mod_counter_add("osrv.vr.weapon.sp.arena_full", 1);
}

const VrSpCamera& vr_sp_camera() { return s_camera; }

// Records the camera matrix outside the stereo pair, while aiming needs it. If a check fails, the
// previous capture stays as it was.
void vr_sp_camera_capture(CPUState* cpu) {
    const VrDiagnosticState& g = vr_state();
    if (!cpu || !g.active || g.pair_active || !(g.sidearm_aim || g.weapon_aim)) return;
    const u32 player = rd(k_sp_player);
    if (!vr_guest_heap_pointer(player)) return;
    double m[9], inverse[9];
    for (int i = 0; i < 9; ++i) {
        // The matrix is packed as signed halfwords, two per register with the low half first, and
        // 4096 stands for 1.0. Element 3 is the high half of register 1, and 0xF000 there reads as
        // -1.0.
        const u32 word = cpu->cop2_ctrl[i / 2];
        m[i] = static_cast<i16>(i & 1 ? word >> 16 : word & 0xFFFFu) / 4096.0;
    }
    const double limits[3] = {0.01, INFINITY, 64};
    // The inverse itself is discarded; computing it only shows that the matrix can be inverted
    // within the limits.
    if (!psx_vr_inverse3x3(m, limits, inverse)) return;
    for (int i = 0; i < 8; ++i) s_camera.control[i] = cpu->cop2_ctrl[i];
    // Owner and cycle let a reader tell whose camera this is and how old it is, as valid stays set
    // until a reset.
    s_camera.owner = player;
    s_camera.cycle = psx_get_cycle_count();
    s_camera.valid = true;
    psx_mod_counter_add("osrv.vr.shot.sp.camera", 1);
}

// Disarms the hooks but keeps the matched profile, the camera capture and the report flags.
void vr_sp_weapon_pair_end() {
    s_outer = s_projected = false;
    s_output = 0;
}

// Allows one more rejection report and one more applied report.
void vr_sp_weapon_reports_clear() { s_failure_reported = s_applied_reported = false; }

// s_view needs no clearing, since the projection hook fills it before each use.
void vr_sp_weapon_reset() {
    s_outer = s_tracking_valid = s_projected = false;
    s_profile = nullptr;
    s_output = 0;
    s_failure_reported = s_applied_reported = false;
    s_camera = VrSpCamera{};
}
