// What the widescreen engine is told at start-up: its switches from game.toml and the guest
// sites it may adjust. Addresses are guest addresses as configured.
#pragma once

#include "psx_types.h"

// Netplay local view.
void gpu_ws_set_local_viewport_width_sites(const u32* sites, int count);
void gpu_ws_set_local_viewport_native_wide(int on);
void gpu_ws_set_local_viewport_state_gate(u32 address, const u32* values, int count);

// Switches.
void gpu_ws_set_auto_ui_squash(int on);
void gpu_ws_set_auto_ui_in_place(int on);
void gpu_ws_set_full_2d(int on);
void gpu_ws_set_gte_game_mode(int on);
void gpu_ws_set_precise_nclip(int on);
void gpu_ws_set_gameplay_state_gate(u32 address, const u32* values, int count);
void gpu_ws_set_nw_hud_corners(int on);
void gpu_ws_set_nw_left_hud_packet_range(u32 lo, u32 hi);
void gpu_ws_set_nw_backdrop(int on);
void gpu_ws_set_nw_flat_backdrop(int on);
void gpu_ws_set_nw_phase_backdrop(int on);
void gpu_ws_set_nw_textured_edges(int on, int scale_percent);
void gpu_ws_set_clear_reveal(int on);
void gpu_ws_set_cull_guard_pixels(u32 pixels);
void gpu_ws_set_activation_guard_pixels(u32 pixels);
void gpu_ws_set_auto_hooks(int screen_x, int backdrop);

// The background-layer streaming sites and layer values.
struct GpuWsBg2d {
    u32 count_site, startcol_site, startx_site, stream_left_site, stream_right_site, bufbase_site, cap_site;
    u32 layer_base, ring_base, map_size_addr, layer_stride_addr;
    u32 ring_cols, layer_count, layer_struct_stride, packet_cap, init_func;
};
void gpu_ws_bg2d_configure(const GpuWsBg2d* bg2d);

// Site tables: lists of instruction addresses, and records as parallel arrays.
void gpu_ws_set_signed_x_bound_sites(const u32* addresses, const u32* expected, int count);
void gpu_ws_set_explicit_cull_sites(const u32* bias, int bias_count, const u32* slti, int slti_count,
                                    const u32* range, int range_count);
void gpu_ws_set_slti_lower_cull_sites(const u32* sites, int count);
void gpu_ws_set_bias_lower_cull_sites(const u32* sites, int count);
void gpu_ws_set_negsub_cull_sites(const u32* sites, int count);
void gpu_ws_set_vxrange_cull_sites(const u32* sites, int count);
void gpu_ws_set_depth_cull_sites(const u32* sites, int count);
void gpu_ws_set_plane_nx_sites(const u32* sites, int count);
void gpu_ws_set_xclip_load_sites(const u32* sites, int count);
void gpu_ws_set_branch_cull_sites(const u32* bltz, int bltz_count, const u32* bgez, int bgez_count,
                                  const u32* keep, int keep_count);
void gpu_ws_set_clip_edge_x_load_sites(const u32* sites, int count, u32 width);
void gpu_ws_set_cull_keep_sites(const u32* addresses, const u32* expected, const u32* results, int count);
void gpu_ws_set_packed_x_sites(const u32* addresses, const u32* expected, int count);
void gpu_ws_set_masked_reject_sites(const u32* addresses, const u32* expected, const u32* masks, int count);
void gpu_ws_set_cull_scale_sites(const u32* addresses, const u32* expected, const u32* half_extents,
                                 const u32* operands, int count);
void gpu_ws_set_angle_sites(const u32* addresses, const u32* expected, int count);
void gpu_ws_set_cull_screen_x_sites(const u32* sites, int count);
void gpu_ws_set_cull_imms(const u32* widths, int width_count, const u32* heights, int height_count);

// One AND fold of per-vertex screen flags (3 or 4 vertices) and the branch that reads it.
struct GpuWsSxySite {
    u32 kind;  // 3 or 4
    u32 fold_addresses[4];
    u32 fold_expected[4];
    u32 vertex_regs[4];
    u32 consumer_address;
    u32 consumer_expected;
};
void gpu_ws_set_sxy_cull_sites(const GpuWsSxySite* sites, int count);

// The aspect cone: per-site thresholds and registers, and the object queues it guards.
struct GpuWsAspectConeSite {
    u32 address, expected;
    i32 cosine_threshold;
    u32 object_reg, x_reg, z_reg, y_reg;
    u32 queue_guard;
};
struct GpuWsAspectCone {
    u32 forward_addr;
    u32 forward_offsets[3];  // X, Z, Y
    u32 object_type_offset;
    u32 object_reg, x_reg, z_reg, y_reg;
    u32 hysteresis_pixels, queue_reserve;
    u32 queue_count_addrs[3], queue_capacities[3], queue_type_masks[3];
};
void gpu_ws_set_aspect_cone(const GpuWsAspectConeSite* sites, int count, const GpuWsAspectCone* cone);

// The backdrop's X sites.
void psx_ws_set_backdrop_sites(const u32* sites, int count);
