/*
 * Builds one static table that ties each game-configuration setting to the function that takes it
 * in. Most entries are the module's own function, assigned directly; a few go through small
 * lambdas, where the target is a member function or is wrapped to give the entry its exact type.
 * Building the table calls none of these functions: it only stores pointers, and a receiver runs
 * when a caller calls through its entry. Callers get a const reference, so the table is shared and
 * cannot be changed through it.
 */
#include "runtime/session/game_config_receivers.h"

#include "runtime/cpu/precise_slice.h"

#include "runtime/bus/cycle_scale.h"
#include "runtime/config/projection_scale.h"
#include "runtime/config/text_xlate.h"
#include "runtime/cpu/vsync_query.h"
#include "runtime/devices/sio.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gte/gte.h"
#include "runtime/hle/threads.h"
#include "runtime/host/mod_services.h"
#include "runtime/netplay/netplay.h"
#include "runtime/render/gl_renderer.h"

// The table is a function-local static, so it is built on the first call, exactly once even if
// threads race for it, and the reference stays valid until static destruction at exit.
const PsxGameConfigReceivers& psx_game_config_receivers() {
    static const PsxGameConfigReceivers r = [] {
        // The braces set every pointer to null before the assignments. A field added to the struct
        // but not assigned below would therefore be null, not garbage, and calling through it
        // would still crash, so a new field needs its line here.
        PsxGameConfigReceivers t{};
        // A direct assignment compiles only when the function's type matches the field's. Changing
        // a setter's parameters or result therefore stops the build here until the field in the
        // header is changed too.
        t.ws_local_viewport_width_sites = gpu_ws_set_local_viewport_width_sites;
        t.ws_local_viewport_native_wide = gpu_ws_set_local_viewport_native_wide;
        t.ws_local_viewport_state_gate = gpu_ws_set_local_viewport_state_gate;
        t.mod_netplay_profile = psx_mod_netplay_profile;
        // A member function cannot be stored in a plain function pointer, so a lambda stands
        // between. It must capture nothing, or it would not convert. mod_services() is evaluated
        // at each call through the entry, not while the table is built.
        t.mod_content_negotiation = [](bool on) { mod_services().set_netplay_content_negotiation(on); };
        t.mod_hide_hidden_features = [](bool hide) { mod_services().set_hide_hidden_features(hide); };
        t.mod_immediate_sites = [](const HalcyneV4::ModImmediateSite* sites, int count) {
            mod_services().immediate_set_sites(sites, count);
        };
        t.text_xlate_init = text_xlate_init;
        t.idle_skip_host_writer = psx_idle_skip_set_host_writer;
        t.idle_skip_store_tracker = psx_idle_skip_set_store_tracker;
        t.idle_skip_store_counter_sites = psx_idle_skip_set_store_counter_sites;
        t.idle_wait_configure = psx_build_idle_wait_configure;
        t.precise_slice_init = psx_precise_slice_init_from_env;
        t.vsync_event_horizon_site = psx_vsync_query_hle_add_event_horizon_site;
        t.vsync_extra_event_horizon_site = psx_vsync_query_hle_add_extra_event_horizon_site;
        t.projection_scale = psx_projection_scale_load_config;
        t.gcs_set_gated = psx_guest_cycle_scale_set_gated;
        t.gcs_ram_gate_clear = psx_guest_cycle_scale_ram_gate_clear;
        t.gcs_set_ram_reader = psx_guest_cycle_scale_set_ram_reader;
        // The lambda gives the entry its exact type, four u32 in and nothing out; any result of
        // the wrapped call is dropped. The arguments pass in the order address, size, mask, value,
        // and since all four are u32 the compiler would not notice a swap.
        t.gcs_ram_gate_add = [](u32 a, u32 s, u32 m, u32 v) { psx_guest_cycle_scale_ram_gate_add(a, s, m, v); };
        t.gcs_set = psx_guest_cycle_scale_set;
        t.gcs_config = psx_guest_cycle_scale_config;
        t.draw_distance_clamp_sites = psx_draw_distance_set_clamp_sites;
        t.hle_scheduler_default = psx_hle_scheduler_set_default;
        // Wrapped for the same reason: the field needs a function of exactly void(int).
        t.gl_texture_window_batching = [](int on) { gl_renderer_set_texture_window_batching(on); };
        t.gl_wide_fast = [](int on) { gl_renderer_set_wide_fast(on); };
        t.ws_auto_ui_squash = gpu_ws_set_auto_ui_squash;
        t.ws_auto_ui_in_place = gpu_ws_set_auto_ui_in_place;
        t.ws_auto_ui_proportional = gpu_ws_set_auto_ui_proportional;
        t.ws_full_2d = gpu_ws_set_full_2d;
        t.ws_bg2d = gpu_ws_bg2d_configure;
        t.ws_gte_game_mode = gpu_ws_set_gte_game_mode;
        t.ws_precise_nclip = gpu_ws_set_precise_nclip;
        t.ws_gameplay_state_gate = gpu_ws_set_gameplay_state_gate;
        t.ws_nw_hud_corners = gpu_ws_set_nw_hud_corners;
        t.ws_nw_left_hud_packet_range = gpu_ws_set_nw_left_hud_packet_range;
        t.ws_nw_backdrop = gpu_ws_set_nw_backdrop;
        t.ws_nw_flat_backdrop = gpu_ws_set_nw_flat_backdrop;
        t.ws_nw_phase_backdrop = gpu_ws_set_nw_phase_backdrop;
        t.ws_nw_textured_edges = gpu_ws_set_nw_textured_edges;
        t.ws_signed_x_bound_sites = gpu_ws_set_signed_x_bound_sites;
        t.ws_clear_reveal = gpu_ws_set_clear_reveal;
        t.ws_cull_guard_pixels = gpu_ws_set_cull_guard_pixels;
        t.ws_activation_guard_pixels = gpu_ws_set_activation_guard_pixels;
        t.ws_explicit_cull_sites = gpu_ws_set_explicit_cull_sites;
        t.ws_slti_lower_cull_sites = gpu_ws_set_slti_lower_cull_sites;
        t.ws_bias_lower_cull_sites = gpu_ws_set_bias_lower_cull_sites;
        t.ws_negsub_cull_sites = gpu_ws_set_negsub_cull_sites;
        t.ws_vxrange_cull_sites = gpu_ws_set_vxrange_cull_sites;
        t.ws_depth_cull_sites = gpu_ws_set_depth_cull_sites;
        t.ws_plane_nx_sites = gpu_ws_set_plane_nx_sites;
        t.ws_xclip_load_sites = gpu_ws_set_xclip_load_sites;
        t.ws_branch_cull_sites = gpu_ws_set_branch_cull_sites;
        t.ws_clip_edge_x_load_sites = gpu_ws_set_clip_edge_x_load_sites;
        t.ws_cull_keep_sites = gpu_ws_set_cull_keep_sites;
        t.ws_sxy_cull_sites = gpu_ws_set_sxy_cull_sites;
        t.ws_packed_x_sites = gpu_ws_set_packed_x_sites;
        t.ws_masked_reject_sites = gpu_ws_set_masked_reject_sites;
        t.ws_cull_scale_sites = gpu_ws_set_cull_scale_sites;
        t.ws_angle_sites = gpu_ws_set_angle_sites;
        t.ws_aspect_cone = gpu_ws_set_aspect_cone;
        t.gte_dome_sites = gte_ws_configure_dome_sites;
        t.ws_auto_hooks = gpu_ws_set_auto_hooks;
        t.ws_cull_screen_x_sites = gpu_ws_set_cull_screen_x_sites;
        t.ws_cull_imms = gpu_ws_set_cull_imms;
        t.ws_backdrop_sites = psx_ws_set_backdrop_sites;
        t.sio_multitap_port = sio_set_multitap_port;
        t.sio_multitap_analog = sio_set_multitap_analog;
        t.sio_legacy_cfg = sio_set_legacy_cfg;
        // The lambda returns the filled table by value into the const static, so no half-filled
        // table can be seen by a caller.
        return t;
    }();
    return r;
}
