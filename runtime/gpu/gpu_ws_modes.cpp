// Widescreen configuration: the mode and squash ratio, the gameplay gates and scene
// predicates, the camera-anchored view and the debug snapshot.
#include <algorithm>
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_ws_config.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/gpu_ws_layers.h"
#include "runtime/gpu/gpu_ws_tags.h"

// Holds the widescreen settings and answers, from them and from guest memory, whether widening
// applies at the moment and which part of the scene is seen. Setters store modes, gates,
// predicates and camera addresses; ws_game_mode and ws_native_wide_active evaluate them at each
// call, so a change acts at once. The camera view takes two steps: ws_view_sample or the manual
// setter stores ws_view with a frame stamp, and ws_view_current hands it out while that stamp is
// at most one frame old, falling back to equal margins. Setting new camera addresses drops the
// manual view and the bounds override, so those must be set afterwards.
int ws_mode = 0;
int ws_cfg_num = 4, ws_cfg_den = 3;
// Horizontal squash as a reduced fraction; 1/1 means none.
int ws_xnum = 1, ws_xden = 1;
u32 ws_anchor_addr = 0;
int ws_hud_sprt = 0;

// Gate on a guest word: it takes part when the address is non-zero and the count above 0. At most
// 16 values are kept.
u32 ws_gameplay_state_addr;
int ws_gameplay_state_value_count;
u32 ws_gameplay_state_values[16];
u32 ws_local_viewport_state_addr;
int ws_local_viewport_state_value_count;
u32 ws_local_viewport_state_values[16];

WsScenePredicate s_ws_native_scene_predicate, s_ws_world_scene_predicate,
    s_ws_retained_scene_predicate;
int ws_full_2d, ws_gte_game_mode_cfg;
// Starting far in the past keeps the recency tests of ws_game_mode false until a real stamp
// arrives.
i32 ws_last_gte_stamp = -1000, ws_last_tag_stamp = -1000;
int ws_local_view_only, ws_local_view_scope;
int ws_margin_override = -1;
u32 ws_view_camera_addr, ws_view_min_addr, ws_view_max_addr, ws_view_active_addr;
int ws_view_bounds_override, ws_view_bounds_min, ws_view_bounds_max, ws_view_manual;
WsView ws_view;
i32 ws_view_frame = -1;

namespace {

i32 now() { return static_cast<i32>(frame_now()); }
// The unsigned cast makes a stamp later than the current frame a huge age, which fails the test.
// The limit n itself still passes.
bool within(i32 stamp, u32 n) { return static_cast<u32>(now() - stamp) <= n; }

// The view may be used this frame and the next.
bool view_fresh() {
    const i32 f = now();
    return ws_view_frame == f || ws_view_frame == f - 1;
}

// All four addresses are needed, because sampling reads each of them. A manual view is not covered
// here, so callers test that separately.
bool anchoring_configured() {
    return ws_view_camera_addr && ws_view_min_addr && ws_view_max_addr && ws_view_active_addr;
}

}  // namespace

bool ws_wider_than_43() {
    // Cross-multiplied to avoid fractions, in 64 bits to avoid overflow: 16:9 compares 48 with 36
    // and is wider, 4:3 compares 12 with 12 and is not.
    return static_cast<long long>(ws_cfg_num) * 3 > static_cast<long long>(ws_cfg_den) * 4;
}

// An unset gate does not match. Callers that want an unset gate to pass must check for that first,
// as ws_local_gate_passes does.
bool ws_gate_matches(u32 address, int count, const u32* values) {
    if (!address || count <= 0) return false;
    const u32 word = psx_read_word(address);
    for (int i = 0; i < count && i < 16; ++i)
        if (values[i] == word) return true;
    return false;
}

bool ws_local_gate_passes() {
    if (!ws_local_viewport_state_addr || ws_local_viewport_state_value_count <= 0) return true;
    return ws_gate_matches(ws_local_viewport_state_addr, ws_local_viewport_state_value_count,
                           ws_local_viewport_state_values);
}

int ws_force_2d() {
    // The environment is read at the first call and the answer kept, so later changes to the
    // variable have no effect.
    static const int on = psx_env_flag("PSX_WS_FORCE_2D", false) ? 1 : 0;
    return on;
}

bool ws_native_predicate_true() {
    return s_ws_native_scene_predicate && s_ws_native_scene_predicate() != 0;
}

void gpu_ws_configure(i32 num, i32 den, u32 anchor, i32 hud_sprt, i32 mode) {
    ws_mode = mode;
    // Each part is replaced on its own, so both are positive from here on and the divisions below
    // cannot meet a zero.
    if (num <= 0) num = 4;
    if (den <= 0) den = 3;
    ws_cfg_num = num;
    ws_cfg_den = den;
    if (mode == 1) {
        // The squash is 4/3 divided by the configured aspect, reduced by Euclid's algorithm. For
        // 16:9 that is 36/48 with divisor 12, hence 3/4; 4:3 gives 1/1.
        long long a = 4LL * den, b = 3LL * num, x = a, y = b;
        while (y) {
            const long long t = x % y;
            x = y;
            y = t;
        }
        ws_xnum = static_cast<int>(a / x);
        ws_xden = static_cast<int>(b / x);
    } else {
        ws_xnum = ws_xden = 1;
    }
    ws_anchor_addr = anchor;
    ws_hud_sprt = hud_sprt;
    ws_nw_sync_target();
}

namespace {

int store_gate(u32 address, const u32* values, int count, u32* addr_out, int* count_out, u32* out) {
    // A null list counts as empty, and values beyond the sixteenth are dropped.
    const int n = values ? std::clamp(count, 0, 16) : 0;
    *addr_out = address;
    for (int i = 0; i < n; ++i) out[i] = values[i];
    *count_out = n;
    return n;
}

}  // namespace

void gpu_ws_set_gameplay_state_gate(u32 address, const u32* values, int count) {
    // A null or empty list leaves a count of 0, which makes ws_game_mode pass over this gate
    // instead of failing it.
    store_gate(address, values, count, &ws_gameplay_state_addr, &ws_gameplay_state_value_count,
               ws_gameplay_state_values);
}

void gpu_ws_set_local_viewport_state_gate(u32 address, const u32* values, int count) {
    // An empty list removes the gate, after which ws_local_gate_passes answers true.
    if (!values || count <= 0) {
        ws_local_viewport_state_addr = 0;
        ws_local_viewport_state_value_count = 0;
        return;
    }
    store_gate(address, values, count, &ws_local_viewport_state_addr,
               &ws_local_viewport_state_value_count, ws_local_viewport_state_values);
}

void gpu_ws_set_native_scene_predicate(WsScenePredicate p) { s_ws_native_scene_predicate = p; }
void psx_mod_set_world_scene_predicate(WsScenePredicate p) { s_ws_world_scene_predicate = p; }
void psx_mod_set_retained_scene_predicate(WsScenePredicate p) {
    // A new predicate must not inherit state from the old one, so the hold is reset and both
    // world-scale stamps are set 1000 frames back.
    s_ws_scene_hold = WsSceneHold{0, 1, 0, 0};
    s_ws_retained_scene_predicate = p;
    ws_world_scale[0] = ws_world_scale[1] = now() - 1000;
    ws_gte_notes_changed();
}

void gpu_ws_set_full_2d(int on) { ws_full_2d = on ? 1 : 0; }

// The first rule that applies decides. The world predicate and the recent split halves can just
// say yes, while a configured state gate is final either way: when it does not match, the 2-D
// switches and the recent-activity tests below are never reached.
int ws_game_mode() {
    if (ws_mode == 2 && s_ws_world_scene_predicate && s_ws_world_scene_predicate()) return 1;
    if (ws_local_viewport_cfg && ws_local_viewport_native && ws_split_halves_recent() &&
        ws_local_gate_passes())
        return 1;
    if (ws_gameplay_state_addr && ws_gameplay_state_value_count > 0)
        return ws_gate_matches(ws_gameplay_state_addr, ws_gameplay_state_value_count,
                               ws_gameplay_state_values)
                   ? 1
                   : 0;
    if (ws_force_2d() || ws_full_2d) return 1;
    if (ws_gte_game_mode_cfg && within(ws_last_gte_stamp, 45)) return 1;
    // True for the frame of the last tag and the two after it.
    return static_cast<u32>(now() - ws_last_tag_stamp) < 3 ? 1 : 0;
}

// The scene predicate is run at each call, so the answer can change within a frame.
int ws_native_wide_active() {
    return ws_mode == 2 && !ws_native_predicate_true() && !gpu_ws_present_native_43() ? 1 : 0;
}

void gpu_ws_set_local_view_only(int flag) { ws_local_view_only = flag ? 1 : 0; }
int gpu_ws_local_view_only() { return ws_local_view_only; }
void gpu_ws_set_local_view_scope(int flag) { ws_local_view_scope = flag ? 1 : 0; }
void gpu_ws_set_margin_override(int pixels) { ws_margin_override = pixels; }

void gpu_ws_set_view_anchor(u32 camera, u32 min, u32 max, u32 active) {
    ws_view_camera_addr = camera;
    ws_view_min_addr = min;
    ws_view_max_addr = max;
    ws_view_active_addr = active;
    // Everything derived from the former addresses is dropped, and the renderer gets a neutral
    // view at once instead of at the next command.
    ws_view_manual = 0;
    ws_view_bounds_override = 0;
    ws_view = WsView{0, 0, 0, 0, 0};
    ws_view_frame = -1;
    gr_wide_set_view(0, 0, 0, 0);
}

int gpu_ws_set_view_bounds_override(int enable, int min, int max) {
    // A range with max below min switches the override off, and sampling goes back to the guest's
    // bounds. min equal to max is accepted.
    ws_view_bounds_override = enable && max >= min ? 1 : 0;
    ws_view_bounds_min = min;
    ws_view_bounds_max = max;
    return ws_view_bounds_override;
}

// Shifts the view by x, limited to the margin on either side, and answers whether it is in effect
// now.
int gpu_ws_set_manual_view_anchor(int enable, int x) {
    const int was = ws_view_manual;
    ws_view_manual = enable ? 1 : 0;
    if (enable) {
        const int o = ws_nw_configured_offset();
        int s = std::max(x, -o);
        s = std::min(s, o);
        // The margins trade width and keep their sum: with o 53 and x -20, left is 33 and right
        // 73.
        ws_view = WsView{o + s, o - s, s, 0, 0};
        // The view expires after the next frame like a sampled one, so it must be set again to
        // stay.
        ws_view_frame = now();
        const int in_effect = ws_mode == 2 && !gpu_ws_present_native_43() && ws_disp_w() <= 384;
        gr_wide_set_view(in_effect, s, 0, 0);
        return in_effect;
    }
    // With a camera configured, nothing is reset here; the next sample replaces the manual view.
    if (was && !ws_view_camera_addr) {
        ws_view_frame = -1;
        gr_wide_set_view(0, 0, 0, 0);
    }
    return 0;
}

int ws_view_enabled() {
    if (!ws_view_manual && !anchoring_configured()) return 0;
    return ws_native_wide_active() && ws_disp_w() <= 384 ? 1 : 0;
}

// Computes the view from the camera position and its bounds, and stamps it with the current frame.
// Outside native-wide it stores an all-zero view without reading guest memory.
i32 ws_view_sample() {
    WsView v{0, 0, 0, 0, 0};
    if (ws_native_wide_active()) {
        const int max = ws_view_bounds_override ? ws_view_bounds_max
                                                : static_cast<i16>(psx_read_half(ws_view_max_addr));
        const int min = ws_view_bounds_override ? ws_view_bounds_min
                                                : static_cast<i16>(psx_read_half(ws_view_min_addr));
        const int cam = static_cast<i16>(psx_read_half(ws_view_camera_addr));
        const int o = ws_nw_configured_offset();
        // With no margin, inverted bounds or a camera outside them, there is no usable limit, so
        // both sides get the plain margin.
        if (o <= 0 || max < min || cam < min || cam > max) {
            v.left = v.right = o;
        } else {
            const int m = 2 * o, dl = cam - min;
            // The right side is settled first, limited by the room up to max; the left then takes
            // what remains, limited by its own room. A side short of room thus passes width to the
            // other: with o 53, 20 pixels on the left and plenty on the right give 20 and 86.
            v.right = std::min(max - cam, m - std::min(o, dl));
            v.left = std::min(dl, m - v.right);
            // Width that neither side can fill becomes padding. Bounds 100 to 150 with the camera
            // at 120 give left 20 and right 30, so 56 of 106 are spare: 28 on each side, and shift
            // 20 + 28 - 53 = -5.
            const int spare = m - v.left - v.right;
            v.pad_left = spare / 2;
            v.pad_right = spare - v.pad_left;
            v.shift = v.left + v.pad_left - o;
        }
        // A zero active byte overrides the result above with equal margins, so the bounds do not
        // matter while the camera is inactive.
        if ((psx_read_byte(ws_view_active_addr) & 0xFF) == 0) {
            const int r = ws_mode == 2 && !gpu_ws_present_native_43() ? o : 0;
            v = WsView{r, r, 0, 0, 0};
        }
    }
    ws_view = v;
    ws_view_frame = now();
    return ws_view_frame;
}

// Always fills *out: equal margins first, then the stored view if a source is configured, the
// display is at most 384 wide and the stamp is fresh.
WsView* ws_view_current(WsView* out) {
    const int o = ws_nw_offset();
    *out = WsView{o, o, 0, 0, 0};
    if ((ws_view_manual || anchoring_configured()) && ws_native_wide_active() && ws_disp_w() <= 384 &&
        view_fresh())
        *out = ws_view;
    return out;
}

void gpu_ws_get_debug(GpuWsDebug* out) {
    // A null pointer is ignored. The snapshot is built in a local and copied at the end, so *out
    // receives it whole.
    if (!out) return;
    GpuWsDebug d{};
    const bool native_pred = ws_native_predicate_true();
    const int native43 = gpu_ws_present_native_43();
    // Both answers are taken once, so the fields derived from them agree within one snapshot.
    d.configured = ws_xnum != ws_xden;
    d.active = d.configured && (ws_mode == 0 || (!native_pred && !native43));
    d.game_mode = ws_game_mode();
    d.present_native_43 = ws_mode != 0 && (native_pred || native43);
    d.x_margin = psx_ws_x_margin();
    // The guard is added just to a real margin; without one the result is 0, not the bare guard.
    d.activation_margin = d.x_margin >= 1 ? d.x_margin + ws_activation_guard_pixels : 0;
    d.squash[0] = ws_xnum;
    d.squash[1] = ws_xden;
    d.mode = ws_mode;
    d.nw_extra = 2 * ws_nw_offset();
    d.view_anchor = (ws_view_manual || anchoring_configured()) && ws_mode == 2 && !native_pred &&
                    !native43 && ws_disp_w() < 385;
    WsView v;
    ws_view_current(&v);
    d.view_left = v.left;
    d.view_right = v.right;
    d.view_shift = v.shift;
    d.view_padding[0] = v.pad_left;
    d.view_padding[1] = v.pad_right;
    d.cur_frame = s_frame_count;
    d.last_tag_frame = ws_last_tag_stamp;
    d.last_3d_frame = static_cast<i32>(ws_last_3d_stamp);
    d.gte_verts = ws_gte_count;
    d.last_world3d_frame = ws_last_world3d_stamp;
    d.ovh_prims = ws_ovh_count;
    d.last_ovh_frame = ws_last_ovh_stamp;
    d.bg2d_generations = g_bg2d_host_generation;
    d.auto_ui.configured = ws_auto_ui_squash;
    d.auto_ui.in_place = ws_auto_ui_in_place;
    d.auto_ui.dense = ws_auto_ui_dense;
    d.auto_ui.ot_rank = gp0_ot_rank;
    d.auto_ui.candidates = ws_auto_ui_candidate_count;
    d.auto_ui.transforms = ws_auto_ui_transform_count;
    // Filled by position, so this list must keep the order of the structure's fields; a swap would
    // compile and mislabel the counters.
    d.aspect_cone = {ws_aspect_cone_calls,          ws_aspect_cone_43_identity,
                     ws_aspect_cone_vanilla_keep,   ws_aspect_cone_visible_keep,
                     ws_aspect_cone_guard_keep,     ws_aspect_cone_hysteresis_keep,
                     ws_aspect_cone_outside_reject, ws_aspect_cone_queue_reject,
                     {ws_aspect_cone_queue_highwater[0], ws_aspect_cone_queue_highwater[1],
                      ws_aspect_cone_queue_highwater[2]}};
    d.terrain_angle = {ws_angle_calls, ws_angle_43_identity, ws_angle_max_vanilla,
                       ws_angle_max_widened};
    const WsBackdropCoverage& b = ws_bdx;
    d.backdrop.veto = ws_backdrop_veto_current() ? 1 : 0;
    d.backdrop.eval_frame = b.eval_frame;
    d.backdrop.rects = b.eval_rects;
    d.backdrop.full = b.full;
    d.backdrop.short_ = b.short_;
    d.backdrop.x[0] = b.x_lo;
    d.backdrop.x[1] = b.x_hi;
    d.backdrop.reveal = b.reveal;
    d.backdrop.canon_pct = b.canon_pct;
    d.backdrop.left_pct = b.left_pct;
    d.backdrop.right_pct = b.right_pct;
    d.backdrop.last_short = b.last_short_frame;
    d.backdrop.evaluations = b.evaluations;
    d.backdrop.short_frames = b.short_frames;
    *out = d;
}
