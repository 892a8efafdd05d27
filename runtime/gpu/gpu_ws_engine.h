// Widescreen engine: modes and gates, local viewports and split screen, the native 4:3
// decision, the cull margin with its guest site tables and hooks, and the geometry hooks (cone,
// angles, cull scale, GTE notes). The interpreter and compiled overlays call the hooks at the
// sites start-up configured; GP0, GP1, the vblank and the GTE feed the per-frame state.
//
// Frame numbers are frame_now() (the host frame counter as 32 bits); "within N frames" is the
// unsigned difference now - stamp <= N. Everything runs on the emulation thread; the present
// path and the debug server read single words without locks.
#pragma once

#include "psx_types.h"
#include "runtime/gpu/gpu_ws.h"

struct CPUState;

using WsScenePredicate = int (*)();

// ---- Configuration and modes ----
extern int ws_cfg_num, ws_cfg_den;
extern u32 ws_anchor_addr;
extern u32 ws_gameplay_state_addr;
extern int ws_gameplay_state_value_count;
extern u32 ws_gameplay_state_values[16];
extern u32 ws_local_viewport_state_addr;
extern int ws_local_viewport_state_value_count;
extern u32 ws_local_viewport_state_values[16];
extern WsScenePredicate s_ws_native_scene_predicate, s_ws_world_scene_predicate,
    s_ws_retained_scene_predicate;
extern int ws_full_2d, ws_gte_game_mode_cfg;
extern i32 ws_last_gte_stamp, ws_last_tag_stamp;
extern int ws_local_view_only, ws_local_view_scope;
extern int ws_margin_override;
extern u32 ws_view_camera_addr, ws_view_min_addr, ws_view_max_addr, ws_view_active_addr;
extern int ws_view_bounds_override, ws_view_bounds_min, ws_view_bounds_max, ws_view_manual;
extern WsView ws_view;
extern i32 ws_view_frame;

// The configured aspect is wider than 4:3.
bool ws_wider_than_43();
// A gate matches: address and count non-zero, the guest word equals one of the values.
bool ws_gate_matches(u32 address, int count, const u32* values);
bool ws_local_gate_passes();  // the local viewport gate matches or is not configured
int ws_force_2d();            // PSX_WS_FORCE_2D, read once

void gpu_ws_set_native_scene_predicate(WsScenePredicate p);
void psx_mod_set_world_scene_predicate(WsScenePredicate p);
void psx_mod_set_retained_scene_predicate(WsScenePredicate p);
int ws_game_mode();
// The native scene predicate is installed and answers true.
bool ws_native_predicate_true();
void gpu_ws_set_local_view_only(int flag);
void gpu_ws_set_local_view_scope(int flag);
void gpu_ws_set_margin_override(int pixels);
void gpu_ws_set_view_anchor(u32 camera, u32 min, u32 max, u32 active);
int gpu_ws_set_view_bounds_override(int enable, int min, int max);
int gpu_ws_set_manual_view_anchor(int enable, int x);
int ws_view_enabled();
WsView* ws_view_current(WsView* out);
i32 ws_view_sample();

struct GpuWsDebug {
    int configured, active, game_mode, present_native_43, x_margin, activation_margin;
    int squash[2];
    int mode, nw_extra, view_anchor, view_left, view_right, view_shift;
    int view_padding[2];
    u64 cur_frame;
    u32 bg2d_generations;
    i32 last_tag_frame, last_3d_frame;
    int gte_verts;
    i32 last_world3d_frame;
    int ovh_prims;
    i32 last_ovh_frame;
    struct {
        int configured, in_place, dense, ot_rank;
        u64 candidates, transforms;
    } auto_ui;
    struct {
        u64 calls, identity_43, vanilla_keep, visible_keep, guard_keep, hysteresis_keep,
            outside_reject, queue_reject;
        u32 queue_highwater[3];
    } aspect_cone;
    struct {
        u64 calls, identity_43;
        i32 max_vanilla, max_widened;
    } terrain_angle;
    struct {
        int veto;
        i32 eval_frame;
        int rects, full, short_, x[2], reveal, canon_pct, left_pct, right_pct;
        i32 last_short;
        u64 evaluations, short_frames;
    } backdrop;
};
void gpu_ws_get_debug(GpuWsDebug* out);

// ---- Native-wide offset (the wide surfaces' extra pixels per side) and switches ----
int gpu_ws_configured_x_reveal();
extern int ws_nw_backdrop, ws_nw_flat_backdrop, ws_nw_phase_backdrop, ws_nw_textured_edges,
    g_ws_tex_edge_pct, ws_nw_hud_corners;
extern u32 ws_nw_left_hud_packet_lo, ws_nw_left_hud_packet_hi;
int gpu_ws_nw_flat_backdrop_enabled();
extern int ws_nw_hud_tag_rects;
int gpu_ws_set_nw_hud_tag_rects(int on);
void psx_ws_dbg_gate_frame_snapshot();
// The backdrop debug selector (mode, 0 off; a physical address range; a 16-bit CLUT), set by
// debug requests, and its matches of the last frame.
extern i32 g_dbg_mode;
extern u32 g_dbg_lo, g_dbg_hi, g_dbg_clut;
extern u32 g_dbg_match_n, g_dbg_match_tagged;
int ws_nw_present_width();

// ---- Local viewports and split screen ----
struct WsSplitTrace {
    u8 left, right;
    u16 width, height;
};
extern WsSplitTrace split_trace_this, split_trace_last;
extern u8 split_recent_left_age, split_recent_right_age;
extern u16 split_recent_display_w, split_recent_display_h;
extern int ws_local_viewport_cfg, ws_local_viewport_slot, ws_local_viewport_native;

bool ws_split_halves_recent();  // both halves seen within 8 frames
bool ws_local_split_active();
// Half width and widened width of the local half (0 when not applicable): h, f-derived e.
bool ws_local_half(int* half, int* extra);
void gpu_vertical_split_debug(int* active, int* left_age, int* right_age);
int gpu_ws_set_netplay_local_viewport(int enable, int slot);
int ws_local_viewport_layout(int* base_x, int* half_width, int* widened_width, int* extra_per_side);
int gpu_ws_display_width();
int gpu_ws_netplay_local_viewport_base_x();
int gpu_ws_netplay_local_viewport_width();
int psx_ws_local_viewport_width(int loaded);

// ---- Native 4:3 decision and backdrop ----
extern i32 ws_last_world3d_stamp, ws_sust_world3d_stamp;
extern i32 ws_world_scale[2];
extern i32 ws_last_ovh_stamp, ws_sust_ovh_stamp;
extern int ws_ovh_count;  // overhanging polygons of the frame ws_ovh_frame
extern i32 ws_ovh_frame;
extern int ws_ovh_prev;   // the count of the frame before, when it directly preceded
struct WsSceneLatch {
    i32 latch_frame, hold_frame, latched, world_hold;
};
struct WsSceneHold {
    i32 valid, answer, retained, key;
};
extern WsSceneLatch ws_scene_latch;
extern WsSceneHold s_ws_scene_hold;
extern i32 s_ws_fmv_frame_cache;  // frame of the cached movie answer
extern int s_ws_fmv_cached;
// Lowest and highest physical source address of the packets the background tags were asked
// about in frame ws_bg_src_frame (diagnostics).
extern u32 ws_bg_src_frame, ws_bg_src_lo, ws_bg_src_hi;

struct WsBackdropCoverage {
    i32 frame;
    int active, pending;
    int W, H, offset, origin, columns, band_h, bands;
    i32 min_x, max_x;
    int rects;
    u32 cols[1024];
    // results
    i32 eval_frame;
    int eval_rects, x_lo, x_hi, reveal, full, short_, canon_pct, left_pct, right_pct, short_seen,
        veto;
    i32 last_short_frame, veto_frame;
    u64 evaluations, short_frames;
};
extern WsBackdropCoverage ws_bdx;
extern int g_ws_bd_margin, g_ws_bd_from_interp;
extern int ws_auto_backdrop_on_cfg;

bool ws_backdrop_veto_current();
void ws_bdx_begin(i32 frame);  // re-initialise for the current display
void ws_bdx_mark_rect(int x0, int y0, int w, int h);
void ws_bdx_evaluate();
int gpu_ws_background_stretch_active();
int psx_ws_backdrop_preload();
int psx_ws_backdrop_value(int value, int right, int magnitude);
int gpu_ws_set_adaptive_backdrop_preload(int on);
int psx_ws_is_backdrop_site(u32 pc);
int psx_ws_backdrop_site_count();
void psx_ws_backdrop_ring_note(u32 pc, int kind, int wc, int o, int fin, int ext, int cam, int cnt,
                               u32 base, u32 dl);
int psx_ws_backdrop_ring_json(char* buffer, int size);
u32 ws_bg_phase_note(u32 command);
// Clears stamps, latch, hold and coverage record (GPU reset, snapshot restore).
void ws_native43_reset();

// ---- Cull margin, site tables and guest cull hooks ----
extern int ws_cull_guard_pixels, ws_activation_guard_pixels;
extern int ws_auto_cull_on_cfg;
extern int ws_clip_edge_width;

int ws_cull_half_width();
int psx_ws_x_margin();
int psx_ws_activation_margin();
int psx_ws_x_margin_320();
int ws_m320_of(int m);  // the 320-basis conversion c(v)

int psx_ws_is_cull_screen_x_site(u32 pc);
int psx_ws_is_cull_bias_site(u32 pc);
int psx_ws_is_cull_slti_site(u32 pc);
int psx_ws_is_cull_range_site(u32 pc);
int psx_ws_is_cull_bias_lower_site(u32 pc);
int psx_ws_is_cull_slti_lower_site(u32 pc);
int psx_ws_is_cull_negsub_site(u32 pc);
int psx_ws_is_cull_vxrange_site(u32 pc);
int psx_ws_is_cull_depth_site(u32 pc);
int psx_ws_is_cull_plane_nx_site(u32 pc);
int psx_ws_is_cull_xclip_load_site(u32 pc);
int psx_ws_is_cull_bltz_site(u32 pc);
int psx_ws_is_cull_bgez_site(u32 pc);
int psx_ws_is_cull_branch_keep_site(u32 pc);
int psx_ws_is_cull_clip_edge_x_load_site(u32 pc);
int psx_ws_is_signed_x_bound_site(u32 pc, u32 word);
int psx_ws_is_local_viewport_width_site(u32 pc);
int psx_ws_clip_edge_width();
int psx_ws_auto_cull_on();
int psx_ws_is_cull_w_imm(u32 value);

int psx_ws_cull_bltz(i32 v);
int psx_ws_cull_bgez(i32 v);
int psx_ws_cull_bltz_hi(i32 v);
int psx_ws_cull_slti(i32 v, u32 imm);
int psx_ws_cull_slti_lower(i32 v, u32 word);
int psx_ws_cull_sltiu(i32 v, u32 imm);
int psx_ws_cull_vxrange(i32 v, u32 imm);
int psx_ws_cull_range(u32 v, u32 imm);     // range_sites
i32 psx_ws_cull_bias(i32 rs, u32 imm);      // bias_sites
i32 psx_ws_cull_bias_lower(i32 rs, u32 imm);  // bias_lower_sites
int psx_ws_depth_bound(i32 imm);
int psx_ws_cull_sltu_band(u32 a, u32 b);
u32 psx_ws_cull_lui_hi(u32 imm);
i32 psx_ws_screen_x_bound(i32 v);
u32 psx_ws_player_x_bound(u32 v);
i32 psx_ws_cull_negsub(i32 rt);  // negsub_sites
u32 psx_ws_xclip_bound(u32 v);
i32 psx_ws_clip_edge_x(i32 v, i32 W);
u32 psx_ws_cull_sxy_and(u32 a, u32 b);
int psx_ws_masked_reject_site(u32 pc, u32 word, u32 v, int taken);
int psx_ws_masked_reject(u32 v, u32 mask);
int psx_ws_cull_packed_x_site(u32 pc, u32 word, u32 a, u32 b, u32* out);
int psx_ws_cull_keep_site(u32 pc, u32 word, u32 vanilla, u32* out);
int psx_ws_cull_keep_result(int vanilla, int forced);
int psx_ws_branch_keep(u32 word, int taken, u32 rs, u32 rt);  // branch_keep_sites
i32 psx_ws_backdrop_x(i32 v);
using WsWordReader = u32 (*)(u32 address);
u32 psx_ws_sxy_cull_vertex_reg(u32 pc, u32 word, WsWordReader read);
extern int g_psx_ws_sxy_cull_n;

int psx_ws_func_has_screen_cull(const u32* words, int count);
int psx_ws_cull_bltz_at(const u32* words, int end, int index);

// ---- Geometry hooks and GTE notes ----
extern int ws_precise_nclip_cfg;
extern i32 ws_gte_frame;
extern int ws_gte_prev_verts;  // the last frame's count (ws_gte_count: gpu_ws.h)
extern u64 ws_angle_calls, ws_angle_43_identity;
extern i32 ws_angle_max_vanilla, ws_angle_max_widened;
extern u64 ws_aspect_cone_calls, ws_aspect_cone_43_identity, ws_aspect_cone_vanilla_keep,
    ws_aspect_cone_visible_keep, ws_aspect_cone_guard_keep, ws_aspect_cone_hysteresis_keep,
    ws_aspect_cone_outside_reject, ws_aspect_cone_queue_reject;
extern u32 ws_aspect_cone_queue_highwater[3];
extern int ws_aspect_cone_wide_latched;
extern u64 ws_nclip_rescues;

int psx_ws_cull_scale_site(u32 pc, u32 word, u32 rs, u32 rt, u32* out);
i32 psx_ws_cull_scale(i32 v, i32 half_extent);
i32 psx_ws_plane_nx(i32 nx);
int psx_ws_angle_site(u32 pc, u32 word, i32* out);
i32 psx_ws_angle_widen(i32 a);
int psx_ws_aspect_cone_site(const CPUState* cpu, u32 pc, u32 word, int vanilla, int* out);
int psx_ws_aspect_cone_result(u32 pc, int vanilla, u32 obj, i32 x, i32 z, i32 y);
int gpu_ws_get_aspect_cone_site_debug(u32 pc, void* out);  // u32 site | 0x80000000, 8 u64
int psx_ws_nclip_branch(u32 pc, u32 word, i32 v, int taken);
int psx_mod_set_native_wide_nclip_sites(const u32* addresses, const u32* words, int count);
int psx_mod_set_native_wide_nclip_zero_sites(const u32* addresses, const u32* words, int count);
const u8* psx_mod_set_native_wide_nclip_previous_site(u32 address, u32 word);
u64 gpu_ws_native_wide_nclip_rescues();
int gpu_ws_set_gte_sxy_tracking(int on);
int gpu_ws_gte_sxy_recent(int x, int y);
// Clears the GTE stamps and counts (snapshot restore).
void ws_gte_notes_reset();
// Any writer of the GTE notes' count, frame or stamps (the world-scale and world-3-D stamps, the
// last GTE stamp, the game-mode switch) calls this, so that the next note takes the full path.
void ws_gte_notes_changed();

// ---- Interpreted code ----
// Every setter reports how many entries its table holds, so the interpreter consults the
// hooks only while some table or automatic mode can touch interpreted code.
void ws_interp_note_sites(const void* table, int count);
void ws_interp_forget_verdicts();
