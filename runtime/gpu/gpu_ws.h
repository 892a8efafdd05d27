// Widescreen engine, precise-triangle and projective-render entry points used by the geometry
// coprocessor and the GP0 command processor. The engine's own state and hooks are declared in
// gpu_ws_engine.h.
#pragma once

#include "psx_types.h"
#include "runtime/bus/video_timing.h"

// GTE notes: vertices projected by one RTPS (1) or RTPT (3), and every projected screen point.
// Once a frame's count has passed its last threshold and its stamps are set, a projection in
// that frame only adds to the count: ws_gte_counting_at holds the frame counter while that
// holds (~0 when not), so that the common case is one compare and an add.
extern u64 ws_gte_counting_at;
extern int ws_gte_count;
void psx_ws_note_gte_project_stamps(int vertices);
inline void psx_ws_note_gte_project(int vertices) {
    if (s_frame_count == ws_gte_counting_at) {
        ws_gte_count += vertices;
        return;
    }
    psx_ws_note_gte_project_stamps(vertices);
}
void gpu_ws_note_gte_sxy(int x, int y);
// Whether gpu_ws_note_gte_sxy can record anything (tracking on and an X squash configured): a
// caller with several points to note tests this once.
extern int ws_gte_sxy_tracking;
extern int ws_xnum, ws_xden;
inline bool gpu_ws_gte_sxy_notes_on() { return ws_gte_sxy_tracking && ws_xnum != ws_xden; }
// Whether the current frame is shown at native 4:3 although widescreen is configured.
int gpu_ws_present_native_43();
// Whether back-face culling may use precise vertex positions.
int gpu_ws_precise_nclip_enabled();
// Projective capture on, a scope open and a render pass active.
int gpu_render_projective_enabled();

struct WsView {
    i32 left, right, shift, pad_left, pad_right;
};

// A screen tag: keyed by the packet header's address, guarded by a fingerprint of its command
// words when `check` is set. `period` and `tile_width` describe a tiled strip; the stretch range
// lo..hi maps onto the squashed edges anchored at the two stretch anchors.
struct WsScreenTag {
    u32 key, frame;
    i32 anchor, period, tile_width;
    u32 check, words;
    u64 fingerprint;
    i32 stretch_lo, stretch_hi, stretch_anchor_lo, stretch_anchor_hi;
};

// Configuration read on the GP0 paths.
extern int ws_mode;  // 0 off, 1 X-squash, 2 native-wide
extern int ws_hud_sprt;
extern int ws_clear_reveal;
extern int ws_shared_ui_copy;  // -1, or which copy of a shared split-screen UI primitive
extern u32 ws_last_3d_stamp;

int ws_native_wide_active();
int ws_disp_x();
int ws_disp_w();
int ws_nw_offset();
int ws_nw_configured_offset();
// Extra columns native-wide mode adds to the presented image (0 when presenting 4:3).
int ws_nw_extra();
WsView* ws_view_packet(WsView* out);
int ws_local_viewport_draw_target(int* base);
int ws_display_viewport_draw_target(int* base);
int ws_nw_sync_target();
// The base of the wide surface the renderer draws into for the current draw area, as the target
// synchronisation selects it; 0 when there is none (native-wide not in effect included).
int ws_nw_wide_target(int* base);
void split_trace_note_draw_area();

// Primitive transforms; identity with widescreen off.
int native_wide_projective_draw();
void ws_auto_ui_transform_part(int x[3], int y[3]);
void ws_nw_hud_shift_vertices(int* x, int count);
int ws_nw_hud_shift(int x, int width);
int ws_nw_radial_mask_transform(int x[4], int y[4]);
void ws_screen_transform_quad(int x[4]);
void ws_auto_ui_transform_quad(int x[4], int y[4]);
void ws_nw_backdrop_stretch_quad(int x[4], int y[4]);
int ws_local_viewport_divider(int x0, int y0, int x1, int y1, u32 colour15, int semi);
int ws_nw_reveal_edges(int words);
int ws_axis_aligned_quad(const int x[4], const int y[4]);
int ws_tagged_anchor(int* anchor);
const WsScreenTag* ws_screen_tag();
int ws_sprt_fixed_transform(int* x, int* y, int size, int* h);
int ws_auto_ui_transform_rect(int* x, int* y, int* w, int* h);
void ws_repeat_textured_rect_reveal(int x, int y, int w, int h, int u, int v, int clut_x,
                                    int clut_y);
int psx_ws_prim_is_tagged();
// Backdrop class of the GP0 primitive being decoded: 0 none, 1 backdrop, 2 textured edge.
int psx_ws_prim_in_backdrop();
u32 ws_bg2d_host_packet();
extern u32 g_bg2d_host_marker2;  // second host-packet marker of background-layer packets

// Per-command and per-frame widescreen bookkeeping of the command processor: view selection,
// census and overhang statistics, backdrop coverage (before each command); whether a shared
// split-screen UI primitive is dispatched twice; frame-state reset; split-trace ageing at vblank.
void ws_gp0_precommand(u8 op);
// An untagged polygon (0x20-0x3F) reaching more than 24 pixels beyond either display edge counts
// as overhang; the fourth in a frame marks the frame, a marked frame after a marked one sustains.
void ws_overhang_note(u8 op);
int ws_shared_ui_dispatch_twice(u8 op);
void ws_reset_frame_state();
// What only the power-on and GP1(00h) reset beside the frame state (a state load keeps them): the
// movie answer, the split-screen trace, the margin-clear memory of the view selection.
void ws_reset_power_on();
// Forgets every primitive tag (power-on, GPU snapshot restore); the role table stays.
void ws_tags_clear_used();
// Forgets every primitive role (power-on).
void ws_roles_clear();
// Frees every entry of the eight packet-tag tables (the screen tags and roles stay).
void ws_tag_tables_free();
void ws_split_trace_vblank();

// ---- Precise and perspective triangles (gpu_precise.cpp) ----
// i0..i2: word indices of the vertex words in gp0_cmd_buf; x, y: the final drawing positions.
void prepare_precise_triangle(int i0, int i1, int i2, const int x[3], const int y[3]);
void prepare_texture_triangle(int i0, int i1, int i2);
void gpu_texture_correction_set(int on);
int gpu_texture_correction_enabled();
u32 gpu_texture_correction_hits();
void gpu_texture_correction_stats(u64* calls, u64* applied, u64* disabled, u64* no_source, u64* misses);
void psx_mod_set_native_wide_projection_correction(int on);
int gpu_ws_native_wide_projection_correction(u64* rescued_vertices);
void psx_mod_set_native_wide_near_clip(int on);
// Switches precision tracking on while a feature that reads precise vertices is on.
void gpu_pgxp_rederive_enable();
void psx_mod_set_render_projective(int on);
int gpu_render_projective_begin();
void gpu_render_projective_end();
int psx_mod_texture_banks_supported();

// What the OpenGL renderer tells the precision steps; an empty slot answers "off". The render
// layer installs the table; the software and Vulkan back ends have no such steps.
// A vertex of a projected (homogeneous) triangle: x and y already multiplied by w.
struct GpuProjectedVertex {
    double x, y, w, u, v, r, g, b;
};
struct GpuPrecisionRenderer {
    void (*note_wide_triangle_recovery)(int rescued);
    int (*frame_generation)();
    void (*fg_source)(const u32 hash[3], const i32 view[9], const i32 h[3], const int x[3], const int y[3]);
    int (*pgxp_render_wanted)();
    int (*texture_banks_supported)();
    // Draws a textured triangle from its projected vertices with the packet's texture page
    // attribute; blend is the semi-transparency mode or -1. Empty: projected triangles are
    // unsupported.
    void (*draw_projected_triangle)(const GpuProjectedVertex v[3], u32 tpage, u32 clut_x, u32 clut_y, int blend,
                                    int raw, int perspective);
};
extern GpuPrecisionRenderer g_gpu_precision_renderer;

// Host configuration: aspect, anchor address, HUD-sprite squash and projection mode (0 plain,
// 1 widened, 2 native wide); the proportional HUD size; split-screen queries of the last frame.
void gpu_ws_configure(i32 num, i32 den, u32 anchor, i32 hud_sprt, i32 mode);
void gpu_ws_set_auto_ui_proportional(int on);
int gpu_ws_local_view_only();
int gpu_last_frame_vertical_split_screen();

// Linked-list walk hooks: the ordering-table rank and the interface-placement prepass.
void gpu_ws_begin_linked_list();
void gpu_ws_end_linked_list();
void gpu_ws_restore_linked_list_rank(i32 rank);
void gpu_ws_prepass_linked_list(u32 start_address);
void gpu_ws_validate_linked_list_header(u32 node_address, u32 header);
void gpu_ws_validate_linked_list_node(u32 node_address, u32 word_count);
