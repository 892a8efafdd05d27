// The first-person weapon viewmodel: four instruction hooks inside the game's weapon draw routine
// put the tracked pose into the GTE for the projection and the game's own pose back afterwards,
// record what the model looked like (for the tuning command and the aim markers), hide the
// player's arms and find the projected muzzle-flash tip.
#include "game/vr_viewmodel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/engine_map.h"
#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_laser.h"
#include "game/vr_muzzle.h"
#include "game/vr_shot.h"
#include "game/vr_viewmodel_state.h"
#include "game/vr_weapon.h"
#include "game/vr_weapon_commands.h"
#include "game/vr_weapon_pose.h"
#include "psx_cpu.h"
#include "psx_game_services.h"
#include "psx_mod_plugin.h"
#include "runtime/xr/vr_geometry_math.h"

// Indexed by eye. Owned without a valid screen point means the tip vertices were readable but at
// least one carried the hidden flag; both false means the tip could not be worked out.
bool g_weapon_flash_owned[2] = {false, false};
bool g_weapon_flash_screen_valid[2] = {false, false};
double g_weapon_flash_screen[2][2] = {{0, 0}, {0, 0}};
// Node whose rest and animated vertices capture_model copies a second time into node_rest and
// node_animated; vr_weapon_viewmodel_reset puts this same default back.
u32 g_weapon_capture_node = 11;

namespace {

// Indices into cop2_ctrl: the GTE screen offsets, which are 16.16 fixed point, and the projection
// distance H.
constexpr u32 k_ofx = 24, k_ofy = 25, k_h = 26;
// MIPS general register numbers. At the later hooks s3 holds the table of per-node output pointers
// and s4 the model being drawn.
constexpr u32 k_a0 = 4, k_a1 = 5, k_a2 = 6, k_s3 = 19, k_s4 = 20, k_sp = 29, k_ra = 31;
// The entry hook sees sp before the frame is opened and the later hooks see it afterwards, so they
// accept a draw only when sp equals the recorded value minus 72.
constexpr u32 k_frame = 72;  // the routine's stack frame
// A draw is accepted only with H at 133. The render view is given 133 as its divisor for a
// calibrated tracked weapon and 400 otherwise.
constexpr u32 k_h_weapon = 133, k_h_world = 400;
// The call site plus 8, because a MIPS jal returns past its delay slot: 0x8008A53C + 8 =
// 0x8008A544.
constexpr u32 k_routine_return = 0x8008A544u;
// The word is a jal: its low 26 bits, 0x0224BA, times 4 give the target 0x800892E8. Comparing it
// with memory shows whether the expected call is still in place.
constexpr u32 k_call_site = 0x8008A53Cu, k_call_word = 0x0C0224BAu;
constexpr u32 k_fp_player = 0x800A3604u, k_p2_player = 0x800A3608u;
// Byte offsets inside the player object of its model pointer and its input pointer.
constexpr u32 k_player_model = 276, k_player_input = 924;
constexpr u32 k_model_magic = 112, k_model_nodes = 128, k_model_faces = 182;

// State passed from one hook to the next within a draw, plus running counters. The pending and
// applied flags live in the shared diagnostic state instead.
VrWeaponViewmodel s_vm;
VrWeaponCapture s_capture;
VrMarkerCache s_marker_cache;
VrMuzzleSample s_muzzle[2];  // the pending pair: the samples of the current stereo pair

u32 rd(u32 address) { return psx_mod_read_word(address); }
i16 rd_half(u32 address) { return static_cast<i16>(psx_mod_read_half(address)); }
// Splits two words into four signed halves, low half first: xy = 0xFFFE0003 gives x = 3 and y =
// -2.
void unpack_vertex(u32 xy, u32 zw, i16 out[4]) {
    out[0] = static_cast<i16>(xy & 0xFFFFu);
    out[1] = static_cast<i16>(xy >> 16);
    out[2] = static_cast<i16>(zw & 0xFFFFu);
    out[3] = static_cast<i16>(zw >> 16);
}
double lower(double a, double b) { return b < a ? b : a; }
double upper(double a, double b) { return b > a ? b : a; }
// The upper limit leaves room for one 8-byte read before RAM ends at 0x80200000. Alignment is not
// tested here.
bool in_table_range(u32 address) { return address >= 0x80000000u && address <= 0x801FFFF8u; }

// The marker rows: the sight is the first gun node's first vertices, the muzzle tip its last two.
constexpr VrMarkerGroup marker_row(u8 id, u16 node, u16 vertices) {
    VrMarkerGroup row{};
    row.weapon_id = id;
    // Small meshes fall back to one vertex per group. With 69 vertices the sight takes 0 to 3 and
    // the tip 67 and 68.
    const u16 sight = vertices >= 6 ? 4 : 1, tip = vertices >= 3 ? 2 : 1;
    row.sizes[0] = static_cast<u8>(sight);
    row.sizes[1] = static_cast<u8>(tip);
    // The third group is left empty; the averaging code then gives it the mean of the first group.
    row.sizes[2] = 0;
    for (u16 i = 0; i < sight; ++i) row.entries[i] = {node, i};
    for (u16 i = 0; i < tip; ++i) row.entries[sight + i] = {node, static_cast<u16>(vertices - tip + i)};
    return row;
}

const VrWeaponProfile* row_for(u32 id) { return osrv_vr_weapon_profile_find(id); }

// Mirrors the eye pose and marks it for the weapon: the tracked weapon projects with its own H.
bool weapon_is_calibrated(const VrDiagnosticState& g) {
    // The delta must be valid too, so a draw that falls back to the game's own pose keeps the
    // world divisor.
    return (g.sidearm_calibrated || g.weapon_calibrated) && g_weapon_absolute && s_vm.delta_valid;
}

// Control registers 0 to 4 hold the packed rotation and 5 to 7 the translation. The screen offsets
// and H lie outside this block and are never changed by a load.
void save_control(const CPUState* cpu, u32 out[8]) {
    for (int i = 0; i < 8; ++i) out[i] = cpu->cop2_ctrl[i];
}
void load_control(CPUState* cpu, const u32 in[8]) {
    for (int i = 0; i < 8; ++i) cpu->cop2_ctrl[i] = in[i];
}

bool two_player_stereo(const VrDiagnosticState& g) { return g.pair_active && g.stereo_mp; }

void count_eye(const char* left, const char* right, u32 eye) { psx_mod_counter_add(eye == 0 ? left : right, 1); }

// ---- Marker arming and capture ----

void marker_arm(const CPUState* cpu) {
    // First half of the marker capture, run at routine entry. It only notes which model and stack
    // level to expect; marker_capture reads the vertices once the animated output exists.
    const VrDiagnosticState& g = vr_state();
    if (!g.markers_enabled) return;
    // Markers are taken from draws outside a stereo pair only, so an entry during a pair is
    // counted and refused.
    if (g.pair_active) {
        ++s_vm.marker_replay_rejected;
        return;
    }
    // Cleared before the remaining checks, so an entry that fails one of them cannot leave an
    // earlier arming in force.
    s_vm.marker_pending = false;
    if (s_vm.markers_frozen) return;
    VrMpInputSnapshot snapshot;
    VrWeaponModelKey key{};
    if (!vr_mp_input_snapshot(&snapshot) || !vr_marker_model_key(&key)) return;
    const u32 a0 = cpu->gpr[k_a0];
    // A different model is not an error. If it belongs to the second player it is counted
    // separately, and in either case nothing is armed.
    if (key.model != a0) {
        const u32 p2 = rd(k_p2_player);
        if (vr_guest_heap_pointer(p2) && rd(p2 + k_player_model) == a0) ++s_vm.marker_p2_rejected;
        return;
    }
    if (cpu->gpr[k_ra] != k_routine_return || cpu->cop2_ctrl[k_h] != k_h_weapon) return;
    s_vm.marker_pending = true;
    s_vm.marker_key = key;
    s_vm.marker_sp = cpu->gpr[k_sp];
}

// Compares raw bytes, so any padding counts as well; the callers therefore build their keys from a
// zeroed object.
bool same_key(const VrWeaponModelKey& a, const VrWeaponModelKey& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void marker_capture(const CPUState* cpu) {
    const VrDiagnosticState& g = vr_state();
    if (!g.markers_enabled || g.pair_active || !s_vm.marker_pending) return;
    // One arming allows one attempt: the flag is dropped before the checks, whatever their
    // outcome.
    s_vm.marker_pending = false;
    if (s_vm.markers_frozen) return;
    // Ties this hook to the call that armed it, by stack level and by the model the routine keeps
    // in s4.
    if (cpu->gpr[k_sp] != s_vm.marker_sp - k_frame || cpu->gpr[k_s4] != s_vm.marker_key.model) return;
    VrMpInputSnapshot snapshot;
    VrWeaponModelKey key{};
    // The key is built again and compared, so a change of player, weapon or model between the two
    // hooks discards the capture.
    if (!vr_mp_input_snapshot(&snapshot) || !vr_marker_model_key(&key) || !same_key(key, s_vm.marker_key)) return;
    const VrMarkerGroup* group = vr_marker_group_find(key.weapon_id);
    const VrWeaponProfile* row = row_for(key.weapon_id);
    const u32 s3 = cpu->gpr[k_s3];
    // s3 points to one 4-byte output pointer per node, hence the size of the range check.
    if (!group || !row || !vr_guest_ram_pointer(s3, 4 * row->node_count)) return;
    const u32 total = group->sizes[0] + group->sizes[1] + group->sizes[2];
    // Sight and tip must both have vertices, since their means are needed; the total must fit the
    // fixed samples array.
    if (group->sizes[0] == 0 || group->sizes[1] == 0 || total > k_marker_max_samples) return;
    VrMarkerCache cache{};
    for (u32 i = 0; i < total; ++i) {
        const u32 node = group->entries[i].node, vertex = group->entries[i].vertex;
        // One bad entry abandons the whole capture, and the previous cache stays as it was.
        if (node >= row->node_count || vertex >= row->node_vertices[node]) return;
        const u32 output = rd(s3 + 4 * node);
        if (!vr_guest_ram_pointer(output, 8u * row->node_vertices[node])) return;
        // An output vertex takes 8 bytes with x, y and z in its first three halves: vertex 5, z is
        // at output + 44.
        for (int k = 0; k < 3; ++k) cache.samples[i][k] = rd_half(output + 8 * vertex + 2 * k);
    }
    // Samples lie group after group, so first is the running start index of the current group.
    u32 first = 0;
    for (int grp = 0; grp < 3; ++grp) {
        const u32 size = group->sizes[grp];
        for (int k = 0; k < 3; ++k) {
            if (size == 0) {
                // The first group was checked to be non-empty and is averaged first, so its mean
                // is ready here and no division by zero can occur.
                cache.means[grp][k] = cache.means[0][k];
                continue;
            }
            double sum = 0;
            for (u32 i = 0; i < size; ++i) sum += cache.samples[first + i][k];
            cache.means[grp][k] = sum / size;
        }
        first += size;
    }
    ++s_vm.marker_sequence;
    ++s_vm.marker_captures;
    cache.key = key;
    cache.cycle = psx_get_cycle_count();
    cache.sequence = s_vm.marker_sequence;
    cache.count = total;
    cache.valid = 1;
    // Published in one assignment at the end, so a failed capture never leaves a half-filled
    // cache.
    s_marker_cache = cache;
}

// ---- Capture at the project hook ----

bool capture_model(const CPUState* cpu) {
    // Copies the rest and animated vertices of the current model into s_capture. It appends at
    // frame_count and relies on the project hook having cleared the counts and address tables and
    // stored the native block first.
    VrWeaponCapture& c = s_capture;
    const u32 header = rd(s_vm.last_object + k_model_nodes), s3 = cpu->gpr[k_s3];
    if (!in_table_range(header) || !in_table_range(s3)) return false;
    const u32 entries = rd(header), count = rd(header + 4);
    // Each entry is 8 bytes, a vertex pointer and a count, while the output table has 4 bytes per
    // node. A count of zero is refused.
    if (count < 1 || count > k_capture_max_nodes || !vr_guest_ram_pointer(entries, 8 * count) ||
        !vr_guest_ram_pointer(s3, 4 * count))
        return false;
    for (u32 n = 0; n < count; ++n) {
        const u32 vertices = rd(entries + 8 * n), vcount = rd(entries + 8 * n + 4);
        // An empty node keeps the zeroes written before the capture, so vr_weapon_hide_arms skips
        // it.
        if (vcount == 0) continue;
        const u32 output = rd(s3 + 4 * n);
        if (vcount > 0xFFFFu || !vr_guest_ram_pointer(vertices, 8 * vcount) || !in_table_range(output)) return false;
        // If this check fails, the animated vertices are read half by half below instead of in one
        // word read.
        const bool output_words = vr_guest_ram_pointer(output, 8 * vcount);
        c.vertex_addr[n] = vertices;
        c.output_addr[n] = output;
        // A full buffer ends the loop but not the capture: earlier nodes stay usable, while this
        // node keeps a count of zero and is not masked later. The test also bounds the two local
        // word arrays.
        if (c.frame_count + vcount > k_capture_max_vertices) break;
        // Whole words, each array in one read: both are word aligned.
        u32 rest_words[2 * k_capture_max_vertices], animated_words[2 * k_capture_max_vertices];
        psx_mod_read_words(vertices, 2 * vcount, rest_words);
        if (output_words) psx_mod_read_words(output, 2 * vcount, animated_words);
        for (u32 v = 0; v < vcount; ++v) {
            VrWeaponFrameEntry& e = c.frame_entries[c.frame_count++];
            e.node = static_cast<u8>(n);
            e.vertex = static_cast<u16>(v);
            unpack_vertex(rest_words[2 * v], rest_words[2 * v + 1], e.rest);
            if (output_words) {
                unpack_vertex(animated_words[2 * v], animated_words[2 * v + 1], e.animated);
            } else {
                for (int k = 0; k < 4; ++k) e.animated[k] = rd_half(output + 8 * v + 2 * k);
            }
            if (v == 0) {
                std::memcpy(c.first_rest[n], e.rest, sizeof e.rest);
                std::memcpy(c.first_animated[n], e.animated, sizeof e.animated);
            }
            // Keeps a directly indexed copy of the selected node; node_vertex_count ends up as the
            // number of vertices copied.
            if (n == g_weapon_capture_node && v < k_capture_max_vertices) {
                std::memcpy(c.node_rest[v], e.rest, sizeof e.rest);
                std::memcpy(c.node_animated[v], e.animated, sizeof e.animated);
                c.node_vertex_count = v + 1;
            }
        }
        c.node_counts[n] = static_cast<u16>(vcount);
    }
    c.frame_valid = true;
    std::memcpy(c.frame_native, c.native, sizeof c.native);
    c.node_count = count;
    c.output_table = s3;
    c.node_entries = entries;
    // A snapshot is taken once per request, and only from a capture that got this far. It stays
    // unchanged by later draws until another is requested.
    if (c.snapshot_requested) {
        VrWeaponFrameSnapshot& s = c.snapshot;
        std::memcpy(s.entries, c.frame_entries, sizeof s.entries);
        std::memcpy(s.node_counts, c.node_counts, sizeof s.node_counts);
        std::memcpy(s.native, c.native, sizeof s.native);
        s.count = c.frame_count;
        s.sequence = c.sequence;
        s.frame = c.frame;
        s.id = g_weapon_profile_last_id;
        s.node_count = count;
        c.snapshot_requested = false;
        c.snapshot_valid = true;
    }
    return true;
}

// Finds the extent of the captured vertices in camera space and on screen under the game's own
// pose, not the tracked one, because it works from c.native.
void capture_bounds() {
    VrWeaponCapture& c = s_capture;
    double r[9];
    for (int i = 0; i < 9; ++i) {
        const u32 word = c.native[i / 2];
        // Nine Q12 values sit two to a word, even index in the low half. Index 3 is the high half
        // of word 1, and 0x0800 becomes 0.5.
        r[i] = static_cast<i16>(i & 1 ? word >> 16 : word & 0xFFFFu) / 4096.0;
    }
    const double t[3] = {static_cast<double>(static_cast<i32>(c.native[5])),
                         static_cast<double>(static_cast<i32>(c.native[6])),
                         static_cast<double>(static_cast<i32>(c.native[7]))};
    bool camera_any = false, screen_any = false;
    for (u32 i = 0; i < c.frame_count; ++i) {
        const i16* v = c.frame_entries[i].animated;
        double p[3];
        for (int k = 0; k < 3; ++k) p[k] = r[3 * k] * v[0] + r[3 * k + 1] * v[1] + r[3 * k + 2] * v[2] + t[k];
        for (int k = 0; k < 3; ++k) {
            // The first point sets both limits, so values left from an earlier draw do not widen
            // the box.
            c.camera_min[k] = camera_any ? lower(c.camera_min[k], p[k]) : p[k];
            c.camera_max[k] = camera_any ? upper(c.camera_max[k], p[k]) : p[k];
        }
        camera_any = true;
        // Points at or behind depth 1 count for the camera box but not the screen box, which
        // avoids dividing by zero or projecting from behind.
        if (p[2] > 1) {
            // Perspective projection in doubles: with a screen offset of 160, x = 100 and z = 1000
            // it gives 160 + 133 * 100 / 1000 = 173.3.
            const double s[2] = {c.ofx / 65536.0 + k_h_weapon * p[0] / p[2], c.ofy / 65536.0 + k_h_weapon * p[1] / p[2]};
            for (int k = 0; k < 2; ++k) {
                c.screen_min[k] = screen_any ? lower(c.screen_min[k], s[k]) : s[k];
                c.screen_max[k] = screen_any ? upper(c.screen_max[k], s[k]) : s[k];
            }
            screen_any = true;
        }
    }
    c.valid = true;
    // Both boxes must have received a point; a model wholly behind the camera has a camera box but
    // no valid bounds.
    c.bounds_valid = camera_any && screen_any;
}

// Turns the native control block into the tracked one in place and reports whether that worked.
// The caller passes a copy, so on failure the GTE still holds the game's pose.
bool compose(u32 block[8]) {
    const VrDiagnosticState& g = vr_state();
    // In relative mode the delta is applied about the weapon's own position, which is the native
    // translation in words 5 to 7.
    if (!g_weapon_absolute) {
        const i32 pivot[3] = {static_cast<i32>(block[5]), static_cast<i32>(block[6]), static_cast<i32>(block[7])};
        return osrv_vr_weapon_compose_gte_control(block, g_weapon_delta_rotation, pivot, g_weapon_delta_translation);
    }
    // Absolute mode without calibration uses one fixed pivot for all weapons; with calibration the
    // pivot data comes from the row for the current weapon id.
    if (!g.sidearm_calibrated && !g.weapon_calibrated)
        return osrv_vr_weapon_compose_absolute_gte_control(block, g_weapon_delta_rotation, g_weapon_delta_translation,
                                                           k_weapon_absolute_pivot);
    return osrv_vr_weapon_calibrated_control(block, g_weapon_delta_rotation, g_weapon_delta_translation,
                                             g.units_per_meter, osrv_vr_weapon_calibration_find(g_weapon_profile_last_id));
}

// With the weapon trace on, a line for each of the first 64 accepted draws; whatever the trace,
// the first-person summary once per run.
void trace_entry(const CPUState* cpu, const VrWeaponProfile& row, u32 nodes) {
    const VrDiagnosticState& g = vr_state();
    if (g.weapon_trace && s_vm.trace_count < 64) {
        ++s_vm.trace_count;
        std::printf("osrv-vr-weapon: %s entry=%u a0=0x%08X a1=0x%08X a2=0x%08X ra=0x%08X H=%u stereo=%d eye=%u\n",
                    "first-person", s_vm.trace_count, cpu->gpr[k_a0], cpu->gpr[k_a1], cpu->gpr[k_a2], cpu->gpr[k_ra],
                    cpu->cop2_ctrl[k_h], g.pair_active ? 1 : 0, vr_weapon_eye());
    }
    if (!s_vm.applied_reported) {
        s_vm.applied_reported = true;
        std::printf("osrv-vr-weapon: first-person object=0x%08X id=%u nodes=%u faces=%u ra=0x%08X H=133\n",
                    s_vm.last_object, g_weapon_profile_last_id, nodes, row.faces, cpu->gpr[k_ra]);
    }
}

// ---- The muzzle sample of a tracked two-player eye draw ----

// Q12 rotation and translation of a GTE control block (or of the shot camera, same layout).
void block_transform(const u32 block[8], double r[3][3], double t[3]) {
    // Same packing as in capture_bounds: index 5 is the high half of word 2 and lands in r[1][2].
    for (int i = 0; i < 9; ++i) {
        const u32 word = block[i / 2];
        r[i / 3][i % 3] = static_cast<i16>(i & 1 ? word >> 16 : word & 0xFFFFu) / 4096.0;
    }
    for (int i = 0; i < 3; ++i) t[i] = static_cast<i32>(block[5 + i]);
}

void apply(const double r[3][3], const double t[3], const double v[3], double out[3]) {
    // out must not overlap v, because all of v is read again for each component written.
    for (int i = 0; i < 3; ++i) out[i] = r[i][0] * v[0] + r[i][1] * v[1] + r[i][2] * v[2] + t[i];
}

// The eye pose's camera-to-eye transform: the float pose when present, else the fixed-point one.
bool eye_transform(const gte_render_pose& pose, double r[3][3], double t[3]) {
    // A pose with another structure size or an unknown float flag is refused rather than read with
    // the wrong layout.
    if (pose.size != sizeof(gte_render_pose) || pose.float_pose > 1) return false;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r[i][j] = pose.float_pose ? pose.camera[i][j] : pose.rotation[3 * i + j] / 4096.0;
        t[i] = pose.float_pose ? pose.camera_translation[i] : pose.translation[i];
    }
    return true;
}

// Three model points through the applied block and the eye pose: camera points, eye points, the
// camera axis (point 2 minus point 3, normalised) and the eye axis.
bool place_points(const double model[3][3], const double block_r[3][3], const double block_t[3],
                  const double eye_r[3][3], const double eye_t[3], double out[24]) {
    // Layout of out: 0 to 8 camera points, 9 to 17 eye points, 18 to 20 camera axis, 21 to 23 eye
    // axis.
    for (int p = 0; p < 3; ++p) {
        apply(block_r, block_t, model[p], &out[3 * p]);
        apply(eye_r, eye_t, &out[3 * p], &out[9 + 3 * p]);
    }
    for (int space = 0; space < 2; ++space) {
        const double* pts = &out[9 * space];
        double axis[3], len2 = 0;
        for (int k = 0; k < 3; ++k) {
            axis[k] = pts[3 + k] - pts[6 + k];
            len2 += axis[k] * axis[k];
        }
        // Points closer than 0.01 unit give no usable direction, and the division below would blow
        // up; overflow and NaN are caught by the same test.
        if (!std::isfinite(len2) || len2 < 0.0001) return false;
        const double len = std::sqrt(len2);
        for (int k = 0; k < 3; ++k) out[18 + 3 * space + k] = axis[k] / len;
    }
    return true;
}

// Tells whether the cached marker capture, taken outside a stereo pair, shows the same model in
// exactly the same animated state as this eye draw.
bool marker_matches(const VrWeaponModelKey& key, const VrMuzzleSample& m, u64 now) {
    const VrMarkerCache& cache = s_marker_cache;
    if (!vr_guest_heap_pointer(key.player) || !cache.valid) return false;
    // Input block and model must sit at their fixed places inside the player object, and a zero
    // digest counts as no model.
    if (key.input != key.player + 1024 || key.model != key.player + 3568 || key.digest == 0) return false;
    if (!same_key(cache.key, key) || !vr_capture_fresh(cache.cycle, now) || cache.count != m.count) return false;
    // The counts were compared just above, so only the filled samples are compared, three halves
    // each; a difference of one unit in one coordinate is a mismatch.
    return std::memcmp(cache.samples, m.samples, sizeof(i16) * 3 * m.count) == 0;
}

// Fills the eye's muzzle sample from the capture of this draw; false (nothing stored) when any
// part of it is missing.
bool take_muzzle_sample(u32 eye, const VrWeaponCapture& c) {
    // Called after the tracked block is composed and loaded, as it needs c.tracked, the eye pose
    // and the captured vertices of the same draw.
    VrMpInputSnapshot snapshot;
    VrWeaponModelKey key{};
    if (!vr_mp_input_snapshot(&snapshot) || !vr_marker_model_key(&key)) return false;
    // The player's current model and weapon must be those the entry hook accepted, otherwise the
    // calibration would belong to another gun.
    if (key.model != s_vm.last_object || key.weapon_id != g_weapon_profile_last_id) return false;
    const u64 now = psx_get_cycle_count();
    const VrShotCamera& camera = vr_shot_camera();
    // The shot camera must belong to this player and be recent, since the shot origin and angles
    // are worked out from it.
    if (!camera.valid || camera.owner != key.player || !vr_capture_fresh(camera.cycle, now)) return false;
    const VrMarkerGroup* group = vr_marker_group_find(key.weapon_id);
    const VrWeaponCalibration* calibration = osrv_vr_weapon_calibration_find(key.weapon_id);
    if (!group || !calibration) return false;
    const u32 total = group->sizes[0] + group->sizes[1] + group->sizes[2];
    if (group->sizes[0] == 0 || group->sizes[1] == 0 || total > k_marker_max_samples) return false;

    VrMuzzleSample m{};
    m.key = key;
    m.cycle = now;
    m.capture_sequence = c.sequence;
    m.count = total;
    m.one = 1;
    for (u32 i = 0; i < total; ++i) {
        const auto& want = group->entries[i];
        const VrWeaponFrameEntry* found = nullptr;
        // Looks the wanted vertex up by node and index. A vertex dropped because the capture
        // buffer was full is not found, and the sample is given up.
        for (u32 f = 0; f < c.frame_count && !found; ++f)
            if (c.frame_entries[f].node == want.node && c.frame_entries[f].vertex == want.vertex)
                found = &c.frame_entries[f];
        if (!found) return false;
        for (int k = 0; k < 3; ++k) m.samples[i][k] = found->animated[k];
    }
    u32 first = 0;
    for (int grp = 0; grp < 3; ++grp) {
        const u32 size = group->sizes[grp];
        for (int k = 0; k < 3; ++k) {
            double sum = 0;
            for (u32 i = 0; i < size; ++i) sum += m.samples[first + i][k];
            m.means[grp][k] = size ? sum / size : m.means[0][k];
        }
        first += size;
    }
    m.marker = s_marker_cache;
    // A mismatch is recorded but does not reject the sample.
    m.marker_match = marker_matches(key, m, now) ? 1 : 0;

    double block_r[3][3], block_t[3], eye_r[3][3], eye_t[3];
    block_transform(c.tracked, block_r, block_t);
    if (!eye_transform(c.eye_pose, eye_r, eye_t)) return false;
    if (!place_points(m.means, block_r, block_t, eye_r, eye_t, m.marker_points)) return false;
    double aim[3][3];
    // place_points takes point 2 minus point 3 as the axis. Putting the third point one basis row
    // behind the muzzle makes that axis the calibration's basis[2].
    for (int k = 0; k < 3; ++k) {
        aim[0][k] = calibration->grip_pivot[k];
        aim[1][k] = calibration->muzzle_point[k];
        aim[2][k] = calibration->muzzle_point[k] - calibration->basis[2][k];
    }
    if (!place_points(aim, block_r, block_t, eye_r, eye_t, m.calibration_points)) return false;

    m.eye_pose = c.eye_pose;
    m.attempt = c.frame;
    m.eye = eye;
    std::memcpy(m.applied_control, c.tracked, sizeof m.applied_control);
    std::memcpy(m.native_control, c.native, sizeof m.native_control);
    std::memcpy(m.shot_camera, camera.matrix, sizeof m.shot_camera);
    m.shot_camera_cycle = camera.cycle;

    double camera_r[3][3], camera_t[3], rotation[9], inverse[9], basis[3][3];
    block_transform(camera.matrix, camera_r, camera_t);
    for (int i = 0; i < 9; ++i) rotation[i] = camera_r[i / 3][i % 3];
    const double limits[3] = {0.01, INFINITY, 64};
    // The shot camera's rotation is inverted to give the basis for the shot; a matrix that cannot
    // be inverted within the limits ends the attempt.
    if (!psx_vr_inverse3x3(rotation, limits, inverse)) return false;
    for (int i = 0; i < 9; ++i) basis[i / 3][i % 3] = inverse[i];
    if (!osrv_vr_weapon_muzzle_shot(c.tracked, calibration, basis, camera_t, m.shot_origin, m.shot_angles))
        return false;
    m.valid = 1;
    // Stored only when everything succeeded. Its restore_match is filled in later by
    // vr_weapon_viewmodel_return.
    s_muzzle[eye] = m;
    return true;
}

}  // namespace

// Columns are weapon id, first gun node and that node's vertex count. The ids have gaps, so rows
// are searched and not indexed.
const VrMarkerGroup k_marker_groups[k_marker_group_rows] = {
    marker_row(0, 13, 69),  marker_row(1, 31, 16),  marker_row(4, 18, 99),  marker_row(5, 22, 145),
    marker_row(8, 13, 68),  marker_row(9, 13, 57),  marker_row(10, 23, 58), marker_row(12, 22, 136),
    marker_row(13, 27, 70), marker_row(14, 23, 45), marker_row(15, 25, 92), marker_row(16, 26, 135),
    marker_row(17, 29, 16),
};

// Returns null for an id without a row, such as 2; the callers in this file then do without
// markers, flash tip or muzzle sample.
const VrMarkerGroup* vr_marker_group_find(u32 id) {
    for (const VrMarkerGroup& row : k_marker_groups)
        if (row.weapon_id == id) return &row;
    return nullptr;
}

const VrMarkerCache& vr_marker_cache() { return s_marker_cache; }
// Clears only the flag; the old contents stay readable, so readers must test valid first.
void vr_marker_cache_invalidate() { s_marker_cache.valid = 0; }
// For eye 0 or 1 the pointer is returned even when the sample is not valid; null means the eye
// number is out of range.
const VrMuzzleSample* vr_muzzle_sample(u32 eye) { return eye < 2 ? &s_muzzle[eye] : nullptr; }
void vr_muzzle_sample_clear(u32 eye) {
    if (eye < 2) s_muzzle[eye].valid = 0;
}

VrWeaponViewmodel& vr_weapon_viewmodel() { return s_vm; }
VrWeaponCapture& vr_weapon_capture() { return s_capture; }

void vr_weapon_viewmodel_reset() {
    s_vm = VrWeaponViewmodel{};
    s_capture = VrWeaponCapture{};
    s_marker_cache = VrMarkerCache{};
    s_muzzle[0] = s_muzzle[1] = VrMuzzleSample{};
    g_weapon_capture_node = 11;
    for (int e = 0; e < 2; ++e) g_weapon_flash_owned[e] = g_weapon_flash_screen_valid[e] = false;
    vr_weapon_commands_reset();
}

// Prepares one eye for a new draw. The view flag is shared by both eyes and is dropped even for an
// eye number out of range.
void vr_weapon_eye_reset(u32 eye) {
    s_vm.view = false;
    if (eye < 2) g_weapon_flash_owned[eye] = g_weapon_flash_screen_valid[eye] = false;
    if (eye < 2) s_vm.mp_draws[eye] = 0;
}

u32 vr_weapon_eye() {
    const VrDiagnosticState& g = vr_state();
    // Outside a pair all draws count as eye 0. Within a pair g.eye is passed on unchecked, so code
    // that indexes by it has to test the range.
    return g.pair_active ? g.eye : 0;
}

bool vr_weapon_gun_vertex(const VrWeaponProfile& row, u32 node, u32 vertex) {
    // The test for 32 comes first because a shift by 32 or more is undefined for a 32-bit mask.
    if (node < 32 && ((row.gun_node_mask >> node) & 1u)) return true;
    // One node may be part gun, part arm; its 256-bit mask is held in 64-bit words, so vertex 130
    // is bit 2 of word 2.
    return node == row.partial_node && vertex < 256 && ((row.partial_vertex_mask[vertex / 64] >> (vertex % 64)) & 1u);
}

// Averages the projected tip vertices into a screen point for the eye. It must run after the
// routine has projected the vertices, since it reads their screen coordinates from the output
// arrays.
void vr_weapon_projected_flash(const VrWeaponProfile* row, const u32* outputs, u32 eye) {
    if (eye > 1 || !row || !outputs) return;
    const VrMarkerGroup* group = vr_marker_group_find(row->id);
    if (!group) return;
    // Both flags are dropped before any vertex is read, so an early return below cannot leave the
    // previous draw's tip in use.
    g_weapon_flash_screen_valid[eye] = false;
    const u32 count = group->sizes[1];
    g_weapon_flash_owned[eye] = false;
    if (count == 0) return;
    double sx = 0, sy = 0;
    bool hidden = false;
    for (u32 i = 0; i < count; ++i) {
        // Tip entries follow the sight entries, so they start at sizes[0].
        const auto& e = group->entries[group->sizes[0] + i];
        if (e.node >= row->node_count || e.vertex >= row->node_vertices[e.node]) return;
        const u32 output = outputs[e.node];
        if (!vr_guest_ram_pointer(output, 8u * row->node_vertices[e.node])) return;
        const u32 xy = rd(output + 8u * e.vertex);
        sx += static_cast<i16>(xy & 0xFFFFu);
        sy += static_cast<i16>(xy >> 16);
        // The top bit of the half at offset 4 marks a hidden vertex. One such vertex makes the
        // whole tip hidden, but the loop goes on to check the rest.
        if (psx_mod_read_half(output + 8u * e.vertex + 4) & 0x8000u) hidden = true;
    }
    // Set before the hidden test, so a hidden tip still counts as found while its screen point
    // stays invalid.
    g_weapon_flash_owned[eye] = true;
    if (hidden) return;
    // Tip vertices at x = 100 and 103 give 101.5; count was checked to be non-zero.
    g_weapon_flash_screen[eye][0] = sx / count;
    g_weapon_flash_screen[eye][1] = sy / count;
    g_weapon_flash_screen_valid[eye] = true;
    const VrDiagnosticState& g = vr_state();
    psx_mod_counter_add(two_player_stereo(g) ? "osrv.vr.flash.mp.projected_tip" : "osrv.vr.flash.sp.projected_tip", 1);
    if (g.weapon_trace)
        std::printf("osrv-vr-weapon: projected-flash-tip eye=%u screen=%.3f,%.3f\n", eye, g_weapon_flash_screen[eye][0],
                    g_weapon_flash_screen[eye][1]);
}

// Routine entry: decides whether this draw is the first player's known weapon and, if so, marks it
// pending. Nothing in the GTE changes yet; that waits for vr_weapon_viewmodel_project.
void vr_weapon_fp_enter(CPUState* cpu, u32) {
    if (!cpu) return;
    const VrDiagnosticState& g = vr_state();
    // Comes before the stereo conditions because markers are armed exactly when no pair is active.
    marker_arm(cpu);

    if (!(g.weapon_pose || (two_player_stereo(g) && g.render_view))) return;
    u32 eye = 0;
    // Outside a stereo pair the work goes on only with the flat probe switched on, and then as eye
    // 0.
    if (g.pair_active) {
        if (g.eye > 1) return;
        eye = g.eye;
    } else if (!g.weapon_flat_probe) {
        return;
    }
    // A draw still in progress keeps its saved stack level and control block; accepting a second
    // one would overwrite them.
    if (vr_state().viewmodel_pending || vr_state().viewmodel_applied) return;

    const u32 player = rd(k_fp_player);
    if (!vr_guest_heap_pointer(player) || rd(player + 8) != 1) return;
    const u32 model = player + 3568;
    // The player's own pointers must agree with the fixed offsets 1024 and 3568 before anything is
    // read through them.
    if (rd(player + k_player_input) != player + 1024 || rd(player + k_player_model) != model) return;
    // Model, H, return address and the call instruction must all match, so other uses of the
    // routine pass through untouched.
    if (cpu->gpr[k_a0] != model || cpu->cop2_ctrl[k_h] != k_h_weapon || cpu->gpr[k_ra] != k_routine_return ||
        rd(k_call_site) != k_call_word)
        return;

    const u32 id = psx_mod_read_byte(player + 1117);
    const VrWeaponProfile* row = row_for(id);
    if (!row || !vr_weapon_code_guard()) {
        ++s_vm.fallbacks[eye];
        psx_mod_counter_add("osrv.vr.weapon.code_guard_fail", 1);
        return;
    }

    const u32 header = rd(model + k_model_nodes);
    // The entry table address and node count are read as words from here, so the header must be
    // word aligned.
    if (!in_table_range(header) || (header & 3u)) return;
    const u32 entries = rd(header), count = rd(header + 4);
    // The limit of 32 protects the local counts array, and the node count must equal the profile's
    // exactly.
    if (count != row->node_count || count > 32 || !vr_guest_ram_pointer(entries, 8 * count)) return;
    u16 counts[32] = {};
    for (u32 n = 0; n < count; ++n) {
        const u32 vertices = rd(entries + 8 * n), vcount = rd(entries + 8 * n + 4);
        // Every node must have the profile's vertex count, since the gun masks and marker indices
        // refer to vertices by number.
        if (vcount != row->node_vertices[n]) return;
        if (vcount && !vr_guest_ram_pointer(vertices, 8 * vcount)) return;
        counts[n] = static_cast<u16>(vcount);
    }
    const u32 digest = vr_weapon_model_digests(entries, count).geometry;
    u32 expected = 0;
    // Counts alone could match a different mesh, so the geometry digest has to agree as well;
    // failing here is counted as a fallback.
    if (!osrv_vr_weapon_mesh_layout_valid(row, rd(model + k_model_magic), psx_mod_read_half(model + k_model_faces),
                                          counts, count) ||
        !osrv_vr_weapon_geometry_digest(row, &expected) || digest != expected) {
        ++s_vm.fallbacks[eye];
        psx_mod_counter_add("osrv.vr.weapon.mesh_guard_fail", 1);
        return;
    }

    // Set only after all guards have passed; the later hooks choose profile and calibration by
    // this id.
    g_weapon_profile_last_id = id;
    // The delta is prepared only when the weapon pose is on; otherwise the result is simply false.
    s_vm.delta_valid = g.weapon_pose && vr_weapon_prepare_delta();
    if (s_vm.delta_valid && g.sidearm_calibrated && g_weapon_absolute && !vr_sidearm_model_valid(player))
        s_vm.delta_valid = false;
    // Missing tracking does not end the draw: it stays pending, so the project hook can still set
    // the weapon's render view or hide the arms under the game's own pose.
    if (!s_vm.delta_valid) {
        ++s_vm.fallbacks[eye];
        psx_mod_counter_add("osrv.vr.weapon.tracking_fallback", 1);
    }
    s_vm.last_object = model;
    vr_state().viewmodel_pending = true;
    // Stack level before the routine opens its frame, the reference for the other three hooks.
    s_vm.sp = cpu->gpr[k_sp];
    trace_entry(cpu, *row, count);
}

// Runs when the animated vertices are ready but not yet projected. It captures the model under the
// native pose, then loads the tracked block for the projection that follows.
void vr_weapon_viewmodel_project(CPUState* cpu, u32) {
    if (!cpu) return;
    const VrDiagnosticState& g = vr_state();
    marker_capture(cpu);
    if (!vr_state().viewmodel_pending || vr_state().viewmodel_applied) return;
    // A call from another stack level or for another model is ignored and leaves the pending draw
    // waiting.
    if (cpu->gpr[k_sp] != s_vm.sp - k_frame || cpu->gpr[k_s4] != s_vm.last_object) return;
    const u32 eye = vr_weapon_eye();
    const u32 divisor = weapon_is_calibrated(g) ? k_h_weapon : k_h_world;

    if (two_player_stereo(g)) {
        if (g.render_view) {
            const gte_render_pose* base = vr_eye_render_pose(eye);
            if (!base) return;
            // Works on a copy, so the eye's base pose keeps its own divisor and
            // vr_weapon_viewmodel_return can put it back.
            gte_render_pose pose = *base;
            pose.projection_h_divisor = divisor;
            if (!psx_mod_render_view(&pose)) return;
            // Remembered separately from the applied pose, because the exits below can leave the
            // view changed with nothing loaded into the GTE.
            s_vm.view = true;
        }
        ++s_vm.mp_draws[eye];
    }
    if (!s_vm.delta_valid && !g.gun_only) {
        vr_state().viewmodel_pending = false;
        return;
    }

    VrWeaponCapture& c = s_capture;
    // Must precede capture and composition: c.native, the bounds and the later restore all come
    // from this copy.
    save_control(cpu, s_vm.saved_control);
    std::memcpy(c.native, s_vm.saved_control, sizeof c.native);
    c.ofx = static_cast<i32>(cpu->cop2_ctrl[k_ofx]);
    c.ofy = static_cast<i32>(cpu->cop2_ctrl[k_ofy]);
    c.frame = g.attempts;
    // Results of the last draw are withdrawn first, so a failed capture cannot pass for a fresh
    // one.
    c.valid = c.tracked_valid = c.restored_valid = c.eye_view_valid = c.bounds_valid = false;
    c.frame_valid = false;
    c.frame_count = 0;
    c.node_count = c.output_table = c.node_entries = c.node_vertex_count = 0;
    std::memset(c.vertex_addr, 0, sizeof c.vertex_addr);
    std::memset(c.output_addr, 0, sizeof c.output_addr);
    // Zero counts matter: they make vr_weapon_hide_arms skip nodes the capture never reached.
    std::memset(c.node_counts, 0, sizeof c.node_counts);
    std::memset(c.first_rest, 0, sizeof c.first_rest);
    std::memset(c.first_animated, 0, sizeof c.first_animated);
    const bool captured = capture_model(cpu);
    const gte_render_pose* pose = captured && g.pair_active ? vr_eye_render_pose(eye) : nullptr;
    if (pose) {
        c.eye_pose = *pose;
        c.eye_pose.projection_h_divisor = divisor;
        c.eye_view_valid = true;
    }
    if (captured) capture_bounds();

    // Arm hiding without tracking: the native block is reported as the tracked one, nothing is
    // loaded, and applied stays false so the return hook restores no registers.
    if (!s_vm.delta_valid) {
        std::memcpy(c.tracked, c.native, sizeof c.tracked);
        c.tracked_valid = true;
        s_vm.gun_only_ready = g.pair_active;
        vr_state().viewmodel_pending = false;
        return;
    }

    u32 block[8];
    std::memcpy(block, c.native, sizeof block);
    // On failure the game's pose is still in the GTE and the draw goes on as normal, with the arms
    // left visible.
    if (!compose(block)) {
        vr_state().viewmodel_pending = false;
        s_vm.gun_only_ready = false;
        psx_mod_counter_add("osrv.vr.weapon.viewmodel_compose_fail", 1);
        return;
    }
    const bool calibrated = g_weapon_absolute && (g.sidearm_calibrated || g.weapon_calibrated);
    if (g.laser && calibrated) vr_laser_set_weapon(block, g_weapon_profile_last_id);
    // Raised only for a successful composition, and before the muzzle sample, which stores this
    // number.
    ++c.sequence;
    std::memcpy(c.tracked, block, sizeof c.tracked);
    c.tracked_valid = true;
    load_control(cpu, block);
    if (vr_muzzle_state().enabled && two_player_stereo(g) && eye < 2 && c.frame_valid && c.eye_view_valid &&
        calibrated)
        take_muzzle_sample(eye, c);

    s_vm.gun_only_ready = g.gun_only && g.pair_active;
    vr_state().viewmodel_pending = false;
    // From here on the registers hold the tracked pose, and only vr_weapon_viewmodel_return puts
    // the saved ones back.
    vr_state().viewmodel_applied = true;
    ++s_vm.hits[eye];
    psx_mod_counter_add("osrv.vr.weapon.viewmodel_apply", 1);
    if (g.pair_active) count_eye("osrv.vr.weapon.apply.left", "osrv.vr.weapon.apply.right", eye);
}

// Runs after projection and marks every vertex that is not part of the gun as hidden, using the
// addresses and counts captured by the project hook.
void vr_weapon_hide_arms(CPUState* cpu, u32) {
    if (!cpu) return;
    const VrDiagnosticState& g = vr_state();
    if (!g.gun_only || !s_vm.gun_only_ready || !g.pair_active || cpu->gpr[k_sp] != s_vm.sp - k_frame) return;
    const VrWeaponProfile* row = row_for(g_weapon_profile_last_id);
    // Without the option for all weapons, only the weapon with id 0 has its arms hidden.
    if (!row || !(g.gun_only_all || row->id == 0)) return;
    const u32 eye = vr_weapon_eye();
    if (eye > 1) return;
    const VrWeaponCapture& c = s_capture;
    // The tip is read before the loop below, which overwrites the flags this call looks at.
    vr_weapon_projected_flash(row, c.output_addr, eye);

    u32 visible = 0, hidden = 0;
    for (u32 n = 0; n < c.node_count && n < row->node_count; ++n) {
        const u32 vcount = c.node_counts[n], output = c.output_addr[n];
        // The end is computed in 64 bits so it cannot wrap; an array reaching past 0x80200000, the
        // end of the 2 MB RAM, is skipped.
        if (vcount == 0 || output < 0x80000000u || static_cast<u64>(output) + 8ull * vcount > 0x80200000u) continue;
        // The flags in one read when the array is word aligned (each is the low half of a vertex's second word).
        u32 words[2 * k_capture_max_vertices];
        const bool read_ahead = (output & 3u) == 0 && vcount <= k_capture_max_vertices;
        if (read_ahead) psx_mod_read_words(output, 2 * vcount, words);
        for (u32 v = 0; v < vcount; ++v) {
            const u32 flag = output + 8 * v + 4;
            // Either way bit 15 is the flag: in the word read it sits in the low half, and the
            // upper half is ignored by the test.
            const u32 flag_bits = read_ahead ? words[2 * v + 1] : psx_mod_read_half(flag);
            if (vr_weapon_gun_vertex(*row, n, v) && !(flag_bits & 0x8000u)) {
                ++visible;
            } else {
                // Vertices the game had already flagged are rewritten too, so they count as hidden
                // and not as visible gun vertices.
                psx_mod_write_half(flag, 0xFFFFu);
                ++hidden;
            }
        }
    }
    s_vm.gun_vertices[eye] = visible;
    s_vm.masked_vertices[eye] = hidden;
    psx_mod_counter_add("osrv.vr.weapon.gun_only", 1);
    count_eye("osrv.vr.weapon.gun_only.left", "osrv.vr.weapon.gun_only.right", eye);
}

// Undoes the project hook once the model is projected, so that later drawing gets the game's own
// transform and the eye's normal view again.
void vr_weapon_viewmodel_return(CPUState* cpu, u32) {
    if (!cpu || cpu->gpr[k_sp] != s_vm.sp - k_frame) return;
    const VrDiagnosticState& g = vr_state();
    const u32 eye = vr_weapon_eye();
    if (vr_state().viewmodel_applied) {
        // Loads the exact words saved before composition, so no rounding error can build up from
        // draw to draw.
        load_control(cpu, s_vm.saved_control);
        std::memcpy(s_capture.restored, s_vm.saved_control, sizeof s_capture.restored);
        s_capture.restored_valid = true;
        // Records whether the restored block equals the native one stored with this eye's muzzle
        // sample.
        if (vr_muzzle_state().enabled && g.pair_active && eye < 2 && s_muzzle[eye].valid)
            s_muzzle[eye].restore_match =
                std::memcmp(s_capture.restored, s_muzzle[eye].native_control, sizeof s_capture.restored) == 0;
        vr_state().viewmodel_applied = false;
        psx_mod_counter_add("osrv.vr.weapon.viewmodel_restore", 1);
    }
    // Checked apart from the applied flag, since the view may have been changed for a draw that
    // never loaded a tracked pose.
    if (s_vm.view) {
        if (const gte_render_pose* pose = vr_eye_render_pose(eye)) psx_mod_render_view(pose);
        s_vm.view = false;
        psx_mod_counter_add("osrv.vr.weapon.view_restore", 1);
    }
    // Cleared even when nothing was applied, so a draw dropped halfway does not block the next
    // entry.
    s_vm.gun_only_ready = false;
    vr_state().viewmodel_pending = false;
}
