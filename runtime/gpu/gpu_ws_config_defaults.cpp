// PLACEHOLDER until the widescreen engine is built: it is told its configuration and keeps none
// of it, so every site stays untouched.
#include "runtime/gpu/gpu_ws_config.h"

void gpu_ws_set_local_viewport_width_sites(const u32*, int) {}
void gpu_ws_set_local_viewport_native_wide(int) {}
void gpu_ws_set_local_viewport_state_gate(u32, const u8*, int) {}
void gpu_ws_set_auto_ui_squash(int) {}
void gpu_ws_set_auto_ui_in_place(int) {}
void gpu_ws_set_full_2d(int) {}
void gpu_ws_set_gte_game_mode(int) {}
void gpu_ws_set_precise_nclip(int) {}
void gpu_ws_set_gameplay_state_gate(u32, const u8*, int) {}
void gpu_ws_set_nw_hud_corners(int) {}
void gpu_ws_set_nw_left_hud_packet_range(u32, u32) {}
void gpu_ws_set_nw_backdrop(int) {}
void gpu_ws_set_nw_flat_backdrop(int) {}
void gpu_ws_set_nw_phase_backdrop(int) {}
void gpu_ws_set_nw_textured_edges(int, int) {}
void gpu_ws_set_clear_reveal(int) {}
void gpu_ws_set_cull_guard_pixels(u32) {}
void gpu_ws_set_activation_guard_pixels(u32) {}
void gpu_ws_set_auto_hooks(int, int) {}
void gpu_ws_bg2d_configure(const GpuWsBg2d*) {}
void gpu_ws_set_signed_x_bound_sites(const u32*, const u32*, int) {}
void gpu_ws_set_explicit_cull_sites(const u32*, int, const u32*, int, const u32*, int) {}
void gpu_ws_set_slti_lower_cull_sites(const u32*, int) {}
void gpu_ws_set_bias_lower_cull_sites(const u32*, int) {}
void gpu_ws_set_negsub_cull_sites(const u32*, int) {}
void gpu_ws_set_vxrange_cull_sites(const u32*, int) {}
void gpu_ws_set_depth_cull_sites(const u32*, int) {}
void gpu_ws_set_plane_nx_sites(const u32*, int) {}
void gpu_ws_set_xclip_load_sites(const u32*, int) {}
void gpu_ws_set_branch_cull_sites(const u32*, int, const u32*, int, const u32*, int) {}
void gpu_ws_set_clip_edge_x_load_sites(const u32*, int, u32) {}
void gpu_ws_set_cull_keep_sites(const u32*, const u32*, const u32*, int) {}
void gpu_ws_set_packed_x_sites(const u32*, const u32*, int) {}
void gpu_ws_set_masked_reject_sites(const u32*, const u32*, const u32*, int) {}
void gpu_ws_set_cull_scale_sites(const u32*, const u32*, const u32*, const u32*, int) {}
void gpu_ws_set_angle_sites(const u32*, const u32*, int) {}
void gpu_ws_set_cull_screen_x_sites(const u32*, int) {}
void gpu_ws_set_cull_imms(const u32*, int, const u32*, int) {}
void gpu_ws_set_sxy_cull_sites(const GpuWsSxySite*, int) {}
void gpu_ws_set_aspect_cone(const GpuWsAspectConeSite*, int, const GpuWsAspectCone*) {}
void psx_ws_set_backdrop_sites(const u32*, int) {}
