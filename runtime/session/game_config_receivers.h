// The modules that receive game.toml's values at start-up, as one table of their setters: the
// hand-off calls every receiver through it, so a run can be checked against a recording table.
#pragma once

#include <filesystem>

#include "psx_types.h"
#include "runtime/cpu/draw_distance.h"
#include "runtime/gpu/gpu_ws_config.h"

namespace HalcyneV4 {
// Used here only through a pointer, so a declaration is enough and this header need not pull in
// the mod headers. Code that reads a site's members needs the full definition.
struct ModImmediateSite;
}
struct PSXModNetplayProfile;

// The fields are raw pointers without default values. A table made elsewhere, such as a recording
// one, should be created with {} and have each entry that will be called filled in. Its functions
// cannot carry captured state, so whatever they record has to live in globals or statics.
struct PsxGameConfigReceivers {
    // GPU: the netplay local view.
    void (*ws_local_viewport_width_sites)(const u32* sites, int count);
    // On/off values here are mostly int, while the mod entries above take bool; a replacement
    // function must use the same type or it will not convert.
    void (*ws_local_viewport_native_wide)(int on);
    // The count belongs to the values only; one address goes with the whole list.
    void (*ws_local_viewport_state_gate)(u32 address, const u32* values, int count);
    // Mods and plugins.
    const PSXModNetplayProfile* (*mod_netplay_profile)();
    void (*mod_content_negotiation)(bool on);
    void (*mod_hide_hidden_features)(bool hide);
    void (*mod_immediate_sites)(const HalcyneV4::ModImmediateSite* sites, int count);
    // Text translation: the game folder and the language.
    void (*text_xlate_init)(const char* game_folder, const char* language);
    // Execution core.
    void (*idle_skip_host_writer)(void (*writer)(u32 address, u32 value));
    // These pointers are not const: the receiver is given the caller's three cells themselves, not
    // a reading of them.
    void (*idle_skip_store_tracker)(i32* track_flag, u32* last_address, u32* last_value);
    void (*idle_skip_store_counter_sites)(const u32* sites, int count);
    int (*idle_wait_configure)();
    u32 (*precise_slice_init)();
    void (*vsync_event_horizon_site)(u32 address);
    void (*vsync_extra_event_horizon_site)(u32 address);
    // Takes the path of the configuration, not a value already parsed from it, and hands a double
    // back to the caller.
    double (*projection_scale)(const std::filesystem::path& config_path);
    void (*gcs_set_gated)(int gated);
    void (*gcs_ram_gate_clear)();
    // The reader is a bare function pointer with no context argument, so it must find the memory
    // it reads by itself.
    void (*gcs_set_ram_reader)(u32 (*reader)(u32 position, u32 count));
    // Carries one address, size, mask and value per call, so several gates take several calls.
    void (*gcs_ram_gate_add)(u32 address, u32 size, u32 mask, u32 value);
    void (*gcs_set)(u32 scale);
    u32 (*gcs_config)();
    int (*draw_distance_clamp_sites)(const PsxDrawDistanceClampSite* sites, int count);
    void (*hle_scheduler_default)(int on);
    // Renderers.
    void (*gl_texture_window_batching)(int on);
    void (*gl_wide_fast)(int on);
    // Widescreen engine.
    void (*ws_auto_ui_squash)(int on);
    void (*ws_auto_ui_in_place)(int on);
    void (*ws_auto_ui_proportional)(int on);
    void (*ws_full_2d)(int on);
    void (*ws_bg2d)(const GpuWsBg2d* bg2d);
    void (*ws_gte_game_mode)(int on);
    void (*ws_precise_nclip)(int on);
    void (*ws_gameplay_state_gate)(u32 address, const u32* values, int count);
    void (*ws_nw_hud_corners)(int on);
    void (*ws_nw_left_hud_packet_range)(u32 lo, u32 hi);
    void (*ws_nw_backdrop)(int on);
    void (*ws_nw_flat_backdrop)(int on);
    void (*ws_nw_phase_backdrop)(int on);
    void (*ws_nw_textured_edges)(int on, int scale_percent);
    // One count covers both arrays, so they must be equally long and in the same order: entry i of
    // expected belongs to entry i of addresses.
    void (*ws_signed_x_bound_sites)(const u32* addresses, const u32* expected, int count);
    void (*ws_clear_reveal)(int on);
    void (*ws_cull_guard_pixels)(u32 pixels);
    void (*ws_activation_guard_pixels)(u32 pixels);
    // Three separate lists, each followed by its own count, so their lengths may differ. All three
    // have the same type, so passing them in the wrong order would still compile.
    void (*ws_explicit_cull_sites)(const u32* bias, int bias_count, const u32* slti, int slti_count,
                                   const u32* range, int range_count);
    void (*ws_slti_lower_cull_sites)(const u32* sites, int count);
    void (*ws_bias_lower_cull_sites)(const u32* sites, int count);
    void (*ws_negsub_cull_sites)(const u32* sites, int count);
    void (*ws_vxrange_cull_sites)(const u32* sites, int count);
    void (*ws_depth_cull_sites)(const u32* sites, int count);
    void (*ws_plane_nx_sites)(const u32* sites, int count);
    void (*ws_xclip_load_sites)(const u32* sites, int count);
    void (*ws_branch_cull_sites)(const u32* bltz, int bltz_count, const u32* bgez, int bgez_count,
                                 const u32* keep, int keep_count);
    // The width is given once and goes with the whole list, not with single sites.
    void (*ws_clip_edge_x_load_sites)(const u32* sites, int count, u32 width);
    // Three parallel arrays under one count: with count 2, indexes 0 and 1 must be valid in
    // addresses, expected and results alike.
    void (*ws_cull_keep_sites)(const u32* addresses, const u32* expected, const u32* results, int count);
    void (*ws_sxy_cull_sites)(const GpuWsSxySite* sites, int count);
    void (*ws_packed_x_sites)(const u32* addresses, const u32* expected, int count);
    void (*ws_masked_reject_sites)(const u32* addresses, const u32* expected, const u32* masks, int count);
    void (*ws_cull_scale_sites)(const u32* addresses, const u32* expected, const u32* half_extents,
                                const u32* operands, int count);
    void (*ws_angle_sites)(const u32* addresses, const u32* expected, int count);
    // The count describes sites; cone points to a single object that accompanies them.
    void (*ws_aspect_cone)(const GpuWsAspectConeSite* sites, int count, const GpuWsAspectCone* cone);
    // Geometry coprocessor.
    void (*gte_dome_sites)(const u32* sites, int count);
    // Two switches of the same type in one call, so order matters: (1, 0) turns on the first,
    // screen_x, and not backdrop.
    void (*ws_auto_hooks)(int screen_x, int backdrop);
    void (*ws_cull_screen_x_sites)(const u32* sites, int count);
    void (*ws_cull_imms)(const u32* widths, int width_count, const u32* heights, int height_count);
    void (*ws_backdrop_sites)(const u32* sites, int count);
    // Serial port.
    void (*sio_multitap_port)(int port2);
    void (*sio_multitap_analog)(int on);
    void (*sio_legacy_cfg)(int legacy);
};

// The real receivers.
const PsxGameConfigReceivers& psx_game_config_receivers();
