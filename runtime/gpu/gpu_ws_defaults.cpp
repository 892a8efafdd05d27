// Placeholder answers for widescreen tagging, interface placement, the native-wide primitive
// adjustments and background layers until they exist: nothing is tagged and every transform
// leaves the primitive unchanged.
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_ws.h"

int ws_clear_reveal = 0;
int ws_shared_ui_copy = -1;
u32 g_bg2d_host_marker2 = 0;

WsView* ws_view_packet(WsView* out) {
    *out = WsView{0, 0, 0, 0, 0};
    return out;
}

int native_wide_projective_draw() { return 0; }
void ws_auto_ui_transform_part(int*, int*) {}
int ws_nw_radial_mask_transform(int*, int*) { return 0; }
void ws_screen_transform_quad(int*) {}
void ws_auto_ui_transform_quad(int*, int*) {}
int ws_nw_reveal_edges(int) { return 0; }
int ws_tagged_anchor(int*) { return 0; }
const WsScreenTag* ws_screen_tag() { return nullptr; }
int ws_sprt_fixed_transform(int*, int*, int, int*) { return 0; }
int ws_auto_ui_transform_rect(int*, int*, int*, int*) { return 0; }
void ws_repeat_textured_rect_reveal(int, int, int, int, int, int, int, int) {}
int psx_ws_prim_is_tagged() { return 0; }
u32 ws_bg2d_host_packet() { return 0; }

int ws_shared_ui_dispatch_twice(u8) { return 0; }

void gpu_ws_set_auto_ui_proportional(int) {}

void gpu_ws_begin_linked_list() {}
void gpu_ws_end_linked_list() {}
void gpu_ws_restore_linked_list_rank(i32) {}
void gpu_ws_prepass_linked_list(u32) {}
void gpu_ws_validate_linked_list_header(u32, u32) {}
void gpu_ws_validate_linked_list_node(u32, u32) {}
