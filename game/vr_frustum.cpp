// The head frustum filter (level node collection) and the two-player frustum filter, with the
// two-player capture and its command.
#include "game/vr_frustum.h"

#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "game/engine_map.h"
#include "game/osrv_digests.h"
#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "psx_cpu.h"
#include "psx_mod_plugin.h"
#include "psx_render_pose.h"
#include "runtime/xr/vr_geometry_math.h"

namespace {

// Indices into cop2_ctrl, the GTE control registers: the screen offsets OFX and OFY, and the
// projection distance H.
constexpr u32 k_ofx = 24, k_ofy = 25, k_h = 26;

// Level collection.
constexpr u32 k_mask_1 = 0x800B7490u, k_mask_2 = 0x800B7494u, k_no_masks = 0x800B7498u;
constexpr u32 k_scene = 0x800AA160u;
// The list holds 1,000 four-byte entries and the tail word follows directly: 0x800B74B8 + 4 * 1000
// = 0x800B8458. A longer list would run into the tail, which is why k_list_limit is 1000.
constexpr u32 k_list = 0x800B74B8u, k_list_count = 0x800B74B4u, k_list_tail = 0x800B8458u;
constexpr u32 k_projection_h = 0x800A7140u;
// Covers every field the walk reads, up to the child pointer at 0x20 (0x20 + 4 = 36).
constexpr u32 k_node_bytes = 36;
constexpr u32 k_stack_nodes = 256, k_visit_limit = 8192, k_list_limit = 1000;
constexpr int k_head_screen_w = 512, k_head_screen_h = 240;

// Two-player test.
constexpr u32 k_player_update = 0x8006C61Cu;
// Return addresses of the guest's two calls to the test, compared with gpr[31]; calls from
// elsewhere keep the guest's answer.
constexpr u32 k_caller_a = 0x8006C66Cu, k_caller_b = 0x8006C690u;
constexpr u32 k_screen_w = 0x800A2D10u, k_screen_h = 0x800A2D14u;
constexpr u32 k_camera = 0x800A35C0u;

// State that outlives one call. sample_last is the index of the sample stored last, so the result
// capture can complete what the entry side began.
struct Frustum {
    VrFrustumCounts counts{};
    VrMpFrustumSample samples[k_mp_frustum_samples]{};
    u32 sample_count = 0, sample_last = 0;
    bool live_mismatch_reported = false;
};
Frustum f;

u32 rd(u32 a) { return psx_mod_read_word(a); }
i16 rh(u32 a) { return static_cast<i16>(psx_mod_read_half(a)); }
// The sum is taken in 64 bits so that an address near 0xFFFFFFFF can't wrap round and pass. Null
// fails too, being below 0x80000000.
bool in_ram(u32 a, u32 bytes) {
    return a >= 0x80000000u && static_cast<u64>(a) + bytes <= 0x80200000ull;
}
bool aligned_in_ram(u32 a, u32 bytes) { return (a & 3u) == 0 && in_ram(a, bytes); }
bool object_ok(u32 a) { return vr_guest_plausible(a) && vr_guest_aligned(a); }

// Counter names are kept by the host, not copied: literals only.
enum class MpCount { Fallback, ReplayGuard, SkipCaller, Caller, SkipNode, View, Projection, Bounds, Override };
// Rows follow the order of MpCount and columns are the eyes, so a new enumerator needs its row at
// the same position.
constexpr const char* k_mp_counters[][2] = {
    {"osrv.vr.mp.frustum.fallback.left", "osrv.vr.mp.frustum.fallback.right"},
    {"osrv.vr.mp.frustum.replay_guard.left", "osrv.vr.mp.frustum.replay_guard.right"},
    {"osrv.vr.mp.frustum.skip_caller.left", "osrv.vr.mp.frustum.skip_caller.right"},
    {"osrv.vr.mp.frustum.caller.left", "osrv.vr.mp.frustum.caller.right"},
    {"osrv.vr.mp.frustum.skip_node.left", "osrv.vr.mp.frustum.skip_node.right"},
    {"osrv.vr.mp.frustum.view.left", "osrv.vr.mp.frustum.view.right"},
    {"osrv.vr.mp.frustum.projection.left", "osrv.vr.mp.frustum.projection.right"},
    {"osrv.vr.mp.frustum.bounds.left", "osrv.vr.mp.frustum.bounds.right"},
    {"osrv.vr.mp.frustum.override.left", "osrv.vr.mp.frustum.override.right"},
};

void count(MpCount what, u32 eye) { psx_mod_counter_add(k_mp_counters[static_cast<int>(what)][eye & 1], 1); }

// The GTE rotation (4.12) and translation of a control block.
void gte_model(const u32 control[8], double r[9], double t[3]) {
    // Each word packs two signed elements, low half first; the ninth sits alone in word 4. 0x1000
    // becomes 1.0.
    const i16 m[9] = {static_cast<i16>(control[0]),       static_cast<i16>(control[0] >> 16),
                      static_cast<i16>(control[1]),       static_cast<i16>(control[1] >> 16),
                      static_cast<i16>(control[2]),       static_cast<i16>(control[2] >> 16),
                      static_cast<i16>(control[3]),       static_cast<i16>(control[3] >> 16),
                      static_cast<i16>(control[4])};
    for (int i = 0; i < 9; ++i) r[i] = m[i] / 4096.0;
    for (int i = 0; i < 3; ++i) t[i] = static_cast<i32>(control[5 + i]);
}

struct EyeProjection {
    double r[9], t[3];
    double scale_x, scale_y, offset_x, offset_y;
};

// The eye view's rotation, translation and projection, offsets on top of the given OFX and OFY.
EyeProjection eye_projection(const gte_render_pose& v, u32 ofx, u32 ofy) {
    // OFX and OFY are 16.16 fixed point: 0x01000000 is 256 pixels. A view without a replaced
    // projection gets a scale of 400 and adds no offset of its own.
    EyeProjection p{};
    const bool proj = v.projection == 1;
    p.scale_x = proj ? v.projection_scale_x / 65536.0 : 400.0;
    p.scale_y = proj ? v.projection_scale_y / 65536.0 : 400.0;
    p.offset_x = (proj ? v.projection_offset_x / 65536.0 : 0.0) + static_cast<i32>(ofx) / 65536.0;
    p.offset_y = (proj ? v.projection_offset_y / 65536.0 : 0.0) + static_cast<i32>(ofy) / 65536.0;
    // The floating-point pose wins when the view carries one; otherwise the 4.12 integer rotation
    // and the integer translation are used.
    for (int i = 0; i < 9; ++i)
        p.r[i] = v.float_pose == 1 ? v.camera[i / 3][i % 3] : v.rotation[i] / 4096.0;
    for (int i = 0; i < 3; ++i) p.t[i] = v.float_pose == 1 ? v.camera_translation[i] : v.translation[i];
    return p;
}

// The view can answer a two-player test: a replaced projection with positive scales and, when it
// carries one, a finite floating-point pose.
bool view_usable(const gte_render_pose& v) {
    if (v.projection != 1 || v.projection_scale_x <= 0 || v.projection_scale_y <= 0) return false;
    if (v.float_pose == 1) {
        for (int i = 0; i < 9; ++i)
            if (!std::isfinite(v.camera[i / 3][i % 3])) return false;
        for (double t : v.camera_translation)
            if (!std::isfinite(t)) return false;
    }
    return true;
}

// The values come from guest RAM and are compared unsigned, so a negative word reads as huge and
// is refused before box_visible casts it to int.
bool screen_ok(u32 w, u32 h) { return w >= 1 && w <= 2048 && h >= 1 && h <= 512; }

// The sphere's box, false when a corner leaves the s16 range or the radius is negative.
bool sphere_box(const i16 centre[3], i16 radius, i16 box[6]) {
    // The box holds the three minima, then the three maxima. The sums are made in int so overflow
    // is seen: centre 32000 with radius 1000 gives 33000, past 32767, and is refused.
    if (radius < 0) return false;
    for (int i = 0; i < 3; ++i) {
        const int lo = centre[i] - radius, hi = centre[i] + radius;
        if (lo < -32768 || hi > 32767) return false;
        box[i] = static_cast<i16>(lo);
        box[i + 3] = static_cast<i16>(hi);
    }
    return true;
}

// Callers read the result as 0 for not visible, below -1 for failure, and anything else as
// visible.
int box_visible(const i16 box[6], const u32 control[8], const EyeProjection& e, u32 w, u32 h) {
    double r[9], t[3];
    gte_model(control, r, t);
    return psx_vr_box_visible(box, r, t, e.r, e.t, e.scale_x, e.scale_y, e.offset_x, e.offset_y,
                              static_cast<int>(w), static_cast<int>(h));
}

// The first eight GTE control registers hold the rotation and translation, in the layout gte_model
// unpacks.
void control_words(const CPUState* cpu, u32 out[8]) {
    for (int i = 0; i < 8; ++i) out[i] = cpu->cop2_ctrl[i];
}

// Walks the level tree from the root and lists the nodes the eye sees; false on any failure.
bool collect_nodes(u32 root, const u32 control[8], const EyeProjection& e, double far, bool keep_all,
                   u32 list[k_list_limit], u32* listed) {
    // A nonzero word here switches the mask test off for the whole walk. The masks are read once,
    // so all nodes are judged by the same values.
    const bool no_masks = rd(k_no_masks) != 0;
    const u32 mask_1 = rd(k_mask_1), mask_2 = rd(k_mask_2);
    double r[9], t[3];
    gte_model(control, r, t);
    u32 stack[k_stack_nodes];
    u32 depth = 0, visits = 0, n = 0;
    stack[depth++] = root;
    while (depth) {
        const u32 node = stack[--depth];
        // Bounds the walk when damaged links form a loop, which would otherwise never end.
        if (++visits > k_visit_limit) return false;
        // Only the root can be null here, since null children are skipped before they are pushed.
        if (node == 0 || !aligned_in_ram(node, k_node_bytes)) return false;
        i16 box[6];
        for (int i = 0; i < 6; ++i) box[i] = rh(node + 2 * i);
        for (int i = 0; i < 3; ++i)
            if (box[i] > box[i + 3]) return false;
        // A node must share a bit with each of the two masks. Failing this or a later visibility
        // test drops its whole subtree, because the children are never pushed.
        if (!keep_all && !no_masks && ((rd(node + 0x10) & mask_1) == 0 || (rd(node + 0x14) & mask_2) == 0)) continue;
        if (!keep_all) {
            // Finds the smallest eye-space depth of the eight corners. The bits of c pick minimum
            // or maximum per axis: c = 5 takes the maximum x, minimum y and maximum z.
            double nearest = INFINITY;
            for (int c = 0; c < 8; ++c) {
                const double p[3] = {static_cast<double>(box[(c & 1) ? 3 : 0]), static_cast<double>(box[(c & 2) ? 4 : 1]),
                                     static_cast<double>(box[(c & 4) ? 5 : 2])};
                double z = e.t[2];
                for (int j = 0; j < 3; ++j)
                    z += e.r[6 + j] * (r[3 * j] * p[0] + r[3 * j + 1] * p[1] + r[3 * j + 2] * p[2] + t[j]);
                if (!std::isfinite(z)) return false;
                if (z < nearest) nearest = z;
            }
            // Cuts the node only when even its nearest corner lies more than one unit beyond the
            // far distance.
            if (nearest > far + 1) continue;
            // Only a result of 0 cuts the node; a negative, undecided result keeps it, so doubtful
            // geometry is still drawn.
            if (psx_vr_box_visible(box, r, t, e.r, e.t, e.scale_x, e.scale_y, e.offset_x, e.offset_y, k_head_screen_w,
                                   k_head_screen_h) == 0)
                continue;
        }
        // A positive word at 0x0C makes this a node to list, and its children are not visited.
        // Other nodes only lead on to their children.
        if (static_cast<i32>(rd(node + 0x0C)) > 0) {
            if (n == k_list_limit) return false;
            list[n++] = node;
            continue;
        }
        // The stack pops in reverse, so the subtree at 0x1C is walked first, then 0x20, then 0x18.
        // This sets the order of the finished list.
        for (u32 at : {0x18u, 0x20u, 0x1Cu}) {
            const u32 child = rd(node + at);
            if (!child) continue;
            if (depth == k_stack_nodes) return false;
            stack[depth++] = child;
        }
    }
    *listed = n;
    return true;
}

// Returns 1 when the guest's list has been filled here and the guest function is to be skipped, 0
// to let it run.
int head_frustum(CPUState* cpu, u32 address) {
    VrDiagnosticState& g = vr_state();
    vr_diagnostic_entry(cpu, address);
    const gte_render_pose* view = vr_eye_render_pose(vr_state().eye);
    // Outside an eye's drawing this is no fallback and isn't counted. The eye check also protects
    // the two-element counters below.
    if (!cpu || g.head_frustum == 0 || !g.pair_active || !view || g.eye > 1) return 0;
    const u32 eye = g.eye;
    const EngineMapBinding* row = osrv_vr_engine_map_find(3);
    bool ok = row && row->mode > 1;
    if (ok) {
        // The guest code is checked on each call, since this replacement only stands in for the
        // function it was written against. The mismatch is printed once until vr_frustum_reset.
        u32 expected = 0, actual = 0;
        const OsrvDigestCheck check = osrv_digest_check(row->role, row->function, row->digest_bytes, &expected, &actual);
        ok = check == OsrvDigestCheck::Match;
        if (!ok) osrv_vr_engine_map_mark_mismatch(row->id);  // the role's entry handling stops too
        if (!ok && !f.live_mismatch_reported) {
            f.live_mismatch_reported = true;
            std::printf("osrv-vr-diag: live signature mismatch role=%s address=0x%08X expected=0x%08X actual=0x%08X\n",
                        row->role, row->function, expected, actual);
        }
    }
    double far = 0;
    if (ok) {
        // Follows scene, input and camera to the far distance. A bad link yields 0, which fails
        // the next range check in turn, so a break anywhere ends as far_word 0 and a fallback. The
        // word is 16.16: 0x10000000 means 4096 units.
        const u32 scene = rd(k_scene);
        const u32 input = aligned_in_ram(scene, 0x3A0) ? rd(scene + 0x39C) : 0;
        const u32 camera = aligned_in_ram(input, 0xCC) ? rd(input + 0xC8) : 0;
        const i32 far_word = aligned_in_ram(camera, 0x44) ? static_cast<i32>(rd(camera + 0x40)) : 0;
        ok = far_word > 0;
        far = far_word / 65536.0;
    }
    if (!ok) {
        ++f.counts.head_fallbacks[eye];
        return 0;
    }
    u32 control[8];
    control_words(cpu, control);
    const EyeProjection e = eye_projection(*view, cpu->cop2_ctrl[k_ofx], cpu->cop2_ctrl[k_ofy]);
    // Static to keep 4,000 bytes off the stack; entries past `listed` are left over from earlier
    // calls.
    static u32 list[k_list_limit];
    u32 listed = 0;
    if (g.frame_trace_spans) psx_mod_frame_trace_stage_begin(28);
    const bool done = collect_nodes(cpu->gpr[4], control, e, far, g.head_frustum == 2, list, &listed);
    if (g.frame_trace_spans) psx_mod_frame_trace_stage_end(28);
    if (!done) {
        ++f.counts.head_fallbacks[eye];
        return 0;
    }
    // Guest RAM is written only after the whole walk succeeded, so after a fallback the guest
    // function starts from memory this filter hasn't touched.
    for (u32 i = 0; i < listed; ++i) psx_mod_write_word(k_list + 4 * i, list[i]);
    psx_mod_write_word(k_list_count, listed);
    psx_mod_write_word(k_list_tail, 0);
    // H is loaded from the game's own word, low 16 bits only, because the guest function won't run
    // to do anything itself.
    cpu->cop2_ctrl[k_h] = rd(k_projection_h) & 0xFFFFu;
    ++f.counts.head_collects[eye];
    return 1;
}

// Records the inputs of one guest test at its entry; vr_mp_frustum_result_capture adds the outcome
// afterwards.
void mp_sample(const CPUState* cpu, u32 eye) {
    const u32 node = cpu->gpr[4], ra = cpu->gpr[31];
    if (f.sample_count >= k_mp_frustum_samples || (ra != k_caller_a && ra != k_caller_b) || eye > 1) return;
    if (!object_ok(node) || rd(node + 0x384) != k_player_update) return;
    // One sample per node and eye, so repeated frames don't fill the buffer with the same object.
    for (u32 i = 0; i < f.sample_count; ++i)
        if (f.samples[i].node == node && f.samples[i].eye == eye) return;
    VrMpSnapshot snapshot;
    if (!vr_mp_snapshot(&snapshot)) return;
    const u32 camera = rd(k_camera);
    if (!object_ok(camera)) return;
    const u32 input = rd(camera + 0x39C), view = rd(camera + 0x4C8);
    if (input != camera + 0x400 || !object_ok(view)) return;
    VrMpFrustumSample& s = f.samples[f.sample_count];
    // Clearing the slot resets its valid flags, which the result capture relies on to know the
    // sample is still open.
    s = VrMpFrustumSample{};
    s.node = node;
    s.caller = ra;
    s.eye = eye;
    for (int i = 0; i < 3; ++i) s.centre[i] = rh(node + 0x2F4 + 2 * i);
    s.radius = rh(node + 0x2FC);
    control_words(cpu, s.control);
    s.screen_width = rd(k_screen_w);
    s.screen_height = rd(k_screen_h);
    s.h = cpu->cop2_ctrl[k_h];
    s.ofx = cpu->cop2_ctrl[k_ofx];
    s.ofy = cpu->cop2_ctrl[k_ofy];
    s.camera = camera;
    s.camera_input = input;
    s.view = view;
    // The third sample, for example, leaves sample_last at 2 and sample_count at 3.
    f.sample_last = f.sample_count++;
}

// One refusal of the override: the fallback and its reason, the guest test runs.
int mp_refuse(MpCount reason, u32 eye) {
    ++f.counts.mp_fallbacks[eye];
    count(MpCount::Fallback, eye);
    count(reason, eye);
    return 0;
}

int mp_override(CPUState* cpu, u32 eye) {
    VrDiagnosticState& g = vr_state();
    const gte_render_pose* view = vr_eye_render_pose(vr_state().eye);
    // Must stay ahead of any mp_refuse, which indexes two-element counters by eye.
    if (!g.pair_active || !g.stereo_mp || !g.render_view || !view || eye > 1) return 0;
    if (!g.mp_replay_guard) return mp_refuse(MpCount::ReplayGuard, eye);
    const u32 node = cpu->gpr[4], ra = cpu->gpr[31];
    // Another caller, like another kind of node below, is expected traffic: it gets a skip count
    // but no fallback.
    if (ra != k_caller_a && ra != k_caller_b) {
        count(MpCount::SkipCaller, eye);
        return 0;
    }
    if (!object_ok(node)) {
        // The callback is printed as 0 because a node that failed the check can't be read.
        if (!g.frustum_failure_reported) {
            g.frustum_failure_reported = true;
            std::printf("osrv-vr-mp: frustum caller fallback eye=%u ra=0x%08X node=0x%08X callback=0x%08X\n", eye, ra,
                        node, 0u);
        }
        return mp_refuse(MpCount::Caller, eye);
    }
    if (rd(node + 0x384) != k_player_update) {
        count(MpCount::SkipNode, eye);
        return 0;
    }
    const u32 w = rd(k_screen_w), h = rd(k_screen_h);
    if (!screen_ok(w, h) || !view_usable(*view)) return mp_refuse(MpCount::View, eye);
    const double ofx = static_cast<i32>(cpu->cop2_ctrl[k_ofx]) / 65536.0,
                 ofy = static_cast<i32>(cpu->cop2_ctrl[k_ofy]) / 65536.0;
    // The projection centre must lie strictly inside the screen: with a width of 320, an OFX of
    // 160 passes, while 0 and 320 are refused.
    if (!(ofx > 0 && ofx < w) || !(ofy > 0 && ofy < h)) return mp_refuse(MpCount::Projection, eye);
    const i16 centre[3] = {rh(node + 0x2F4), rh(node + 0x2F6), rh(node + 0x2F8)};
    i16 box[6];
    if (!sphere_box(centre, rh(node + 0x2FC), box)) return mp_refuse(MpCount::Bounds, eye);
    u32 control[8];
    control_words(cpu, control);
    const int visible = box_visible(box, control, eye_projection(*view, cpu->cop2_ctrl[k_ofx], cpu->cop2_ctrl[k_ofy]), w, h);
    if (visible < -1) return mp_refuse(MpCount::Bounds, eye);
    // gpr[2] is the MIPS return register; with the guest test skipped, its caller reads the answer
    // from here.
    cpu->gpr[2] = visible != 0 ? 1u : 0u;  // -1: undecidable, drawn
    ++f.counts.mp_overrides[eye];
    count(MpCount::Override, eye);
    return 1;
}

// snprintf returns the full length without the terminator, so n equal to capacity means a cut
// reply. "capture=1" has 9 characters and needs a capacity of 10.
int reply(u32 capacity, int n) { return n >= 0 && static_cast<u32>(n) < capacity ? 1 : -1; }

}  // namespace

const VrFrustumCounts& vr_frustum_counts() { return f.counts; }

// Points into the live state, so a later "start" or reset clears what the caller sees.
const VrMpFrustumSample* vr_mp_frustum_samples(u32* count) {
    if (count) *count = f.sample_count;
    return f.samples;
}

void vr_frustum_reset() { f = Frustum{}; }

// Stage 22 times the whole filter, with the tree walk nested inside it as stage 28.
int vr_head_frustum_filter(CPUState* cpu, u32 address) {
    if (!vr_state().frame_trace_spans) return head_frustum(cpu, address);
    psx_mod_frame_trace_stage_begin(22);
    const int skip = head_frustum(cpu, address);
    psx_mod_frame_trace_stage_end(22);
    return skip;
}

int vr_mp_frustum_filter(CPUState* cpu, u32) {
    VrDiagnosticState& g = vr_state();
    if (!cpu || (!g.mp_frustum && !g.mp_frustum_capture)) return 0;
    // Capture takes precedence over the override: the guest test has to run for its own answer to
    // be recorded.
    if (g.mp_frustum_capture) {
        mp_sample(cpu, g.eye);
        return 0;
    }
    return mp_override(cpu, g.eye);
}

void vr_mp_frustum_result_capture(CPUState* cpu, u32) {
    if (!cpu || !vr_state().mp_frustum_capture || f.sample_count == 0) return;
    VrMpFrustumSample& s = f.samples[f.sample_last];
    // A call that added no sample, such as a duplicate, finds the last one already completed and
    // must not overwrite its result.
    if (s.native_result_valid) return;
    s.native_result = cpu->gpr[2] != 0 ? 1u : 0u;
    s.native_result_valid = 1;
    const gte_render_pose* view = vr_eye_render_pose(vr_state().eye);
    i16 box[6];
    if (!view || !screen_ok(s.screen_width, s.screen_height) || !view_usable(*view) ||
        !sphere_box(s.centre, s.radius, box))
        return;
    // Uses the control words saved at entry, so the comparison rests on the transform the guest
    // test was given.
    const int visible = box_visible(box, s.control, eye_projection(*view, cpu->cop2_ctrl[k_ofx], cpu->cop2_ctrl[k_ofy]),
                                    s.screen_width, s.screen_height);
    // The guest's answer stays valid in the sample; only the override half remains marked as
    // absent.
    if (visible < -1) return;
    s.override_result = visible != 0 ? 1u : 0u;
    s.override_valid = 1;
}

int vr_mp_frustum_command(const char* argument, char* out, u32 capacity) {
    if (!argument || !out || capacity < 1) return -1;
    VrDiagnosticState& g = vr_state();
    out[0] = '\0';
    u32 index = 0;
    char tail = 0;
    if (std::strcmp(argument, "start") == 0) {
        // Clears the samples but keeps the running counters, and leaves the override setting as it
        // was.
        std::memset(f.samples, 0, sizeof f.samples);
        f.sample_count = f.sample_last = 0;
        g.mp_frustum_capture = true;
        return reply(capacity, std::snprintf(out, capacity, "capture=1"));
    }
    // Both words end a capture, since a running one would keep the override from being reached.
    if (std::strcmp(argument, "enable") == 0 || std::strcmp(argument, "disable") == 0) {
        g.mp_frustum_capture = false;
        g.mp_frustum = argument[0] == 'e';
        return reply(capacity, std::snprintf(out, capacity, "capture=0 override=%d", g.mp_frustum ? 1 : 0));
    }
    if (std::strcmp(argument, "stop") == 0) {
        g.mp_frustum_capture = false;
        return reply(capacity, std::snprintf(out, capacity, "capture=0 count=%u", f.sample_count));
    }
    if (std::strcmp(argument, "count") == 0)
        return reply(capacity,
                     std::snprintf(out, capacity, "capture=%d count=%u", g.mp_frustum_capture ? 1 : 0, f.sample_count));
    if (std::strcmp(argument, "status") == 0)
        return reply(capacity, std::snprintf(out, capacity, "capture=%d override=%d count=%u",
                                                  g.mp_frustum_capture ? 1 : 0, g.mp_frustum ? 1 : 0, f.sample_count));
    // A result of 1 means a number with nothing after it, so "read=3x" is refused. The digit check
    // is needed because %u would also accept a space or a sign, as in "read=-1".
    if (std::sscanf(argument, "read=%u%c", &index, &tail) == 1 && std::strncmp(argument, "read=", 5) == 0 &&
        argument[5] >= '0' && argument[5] <= '9') {
        if (index >= f.sample_count) return -1;
        const VrMpFrustumSample& s = f.samples[index];
        const int n = std::snprintf(
            out, capacity,
            "node=%08X ra=%08X eye=%u center=%d,%d,%d radius=%d control=%08X,%08X,%08X,%08X,%08X,%08X,%08X,%08X "
            "screen=%u,%u projection=%u,%u,%u camera=%08X input=%08X view=%08X native_result=%u result_valid=%u "
            "override_result=%u override_valid=%u",
            s.node, s.caller, s.eye, s.centre[0], s.centre[1], s.centre[2], s.radius, s.control[0], s.control[1],
            s.control[2], s.control[3], s.control[4], s.control[5], s.control[6], s.control[7], s.screen_width,
            s.screen_height, s.h, s.ofx, s.ofy, s.camera, s.camera_input, s.view, s.native_result,
            s.native_result_valid, s.override_result, s.override_valid);
        // A cut sample line is emptied, so the caller never gets a partial record.
        if (reply(capacity, n) < 0) {
            out[0] = '\0';
            return -1;
        }
        return 1;
    }
    return -1;
}
