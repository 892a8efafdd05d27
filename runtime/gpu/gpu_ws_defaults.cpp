// Placeholder answers for the widescreen engine until it exists: nothing is noted, no frame is
// native 4:3, precise culling is off; every query of the GP0 paths answers as with widescreen off
// and every transform leaves the primitive unchanged.
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_ws.h"

void psx_ws_note_gte_project(int) {}
void gpu_ws_note_gte_sxy(int, int) {}
int gpu_ws_present_native_43() { return 0; }
int gpu_ws_precise_nclip_enabled() { return 0; }

int ws_mode = 0;
int ws_xnum = 1;
int ws_xden = 1;
int ws_hud_sprt = 0;
int ws_clear_reveal = 0;
int ws_shared_ui_copy = -1;
u32 ws_last_3d_stamp = 0;
u32 g_bg2d_host_marker2 = 0;

int ws_native_wide_active() { return 0; }
int ws_disp_x() { return 0; }
int ws_disp_w() {
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    return d.width ? d.width : 320;
}
int ws_nw_offset() { return 0; }
int ws_nw_extra() { return 0; }
int ws_nw_configured_offset() { return 0; }
WsView* ws_view_packet(WsView* out) {
    *out = WsView{0, 0, 0, 0, 0};
    return out;
}
int ws_local_viewport_draw_target(int*) { return 0; }
int ws_display_viewport_draw_target(int*) { return 0; }
int ws_nw_sync_target() { return 0; }
void split_trace_note_draw_area() {}

int native_wide_projective_draw() { return 0; }
void ws_auto_ui_transform_part(int*, int*) {}
void ws_nw_hud_shift_vertices(int*, int) {}
int ws_nw_hud_shift(int, int) { return 0; }
int ws_nw_radial_mask_transform(int*, int*) { return 0; }
void ws_screen_transform_quad(int*) {}
void ws_auto_ui_transform_quad(int*, int*) {}
void ws_nw_backdrop_stretch_quad(int*, int*) {}
int ws_local_viewport_divider(int, int, int, int, u32, int) { return 0; }
int ws_nw_reveal_edges(int) { return 0; }
int ws_tagged_anchor(int*) { return 0; }
const WsScreenTag* ws_screen_tag() { return nullptr; }
int ws_sprt_fixed_transform(int*, int*, int, int*) { return 0; }
int ws_auto_ui_transform_rect(int*, int*, int*, int*) { return 0; }
void ws_repeat_textured_rect_reveal(int, int, int, int, int, int, int, int) {}
int psx_ws_prim_is_tagged() { return 0; }
int psx_ws_prim_in_backdrop() { return 0; }
u32 ws_bg2d_host_packet() { return 0; }

void ws_gp0_precommand(u8) {}
int ws_shared_ui_dispatch_twice(u8) { return 0; }
void ws_reset_frame_state() {}
void ws_split_trace_vblank() {}

void gpu_ws_configure(i32, i32, u32, i32, i32) {}
void gpu_ws_set_auto_ui_proportional(int) {}
int gpu_ws_local_view_only() { return 0; }
int gpu_last_frame_vertical_split_screen() { return 0; }

void gpu_ws_begin_linked_list() {}
void gpu_ws_end_linked_list() {}
void gpu_ws_restore_linked_list_rank(i32) {}
void gpu_ws_prepass_linked_list(u32) {}
void gpu_ws_validate_linked_list_header(u32, u32) {}
void gpu_ws_validate_linked_list_node(u32, u32) {}
