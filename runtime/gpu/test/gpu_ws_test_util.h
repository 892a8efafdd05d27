// Shared fixture of the widescreen engine's tests: a fresh GPU on the recording back end, a
// 320 x 240 display and every widescreen setting back at its start-up value.
#pragma once

#include <vector>

#include "runtime/bus/bus.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_ws_config.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/test/gpu_test_util.h"

// Row y of the software rasterizer's wide surface, empty when it has none.
inline std::vector<u32> sw_wide_row(int y) {
    std::vector<u32> r(static_cast<size_t>(sw_wide_width()), 0);
    // A return of 0 becomes an empty vector, so a caller can tell a missing surface from a row of
    // real pixels.
    if (sw_render_wide_display(r.data(), sw_wide_width() * 4, 0, y, 1, static_cast<int>(r.size())) == 0) return {};
    return r;
}

// A 15-bit pixel as the wide read-out gives it: opaque 8-bit channels, the top bits repeated below.
inline u32 argb_of15(u16 p) {
    // Red sits in the low five bits of p but ends up in bits 16..23. Repeating the top three bits
    // below maps the full range: 31 gives 248 | 7 = 255, 16 gives 128 | 4 = 132, and p = 0x001F
    // gives 0xFFFF0000.
    const u32 r = p & 31, g = p >> 5 & 31, b = p >> 10 & 31;
    return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
}

// These settings are globals that outlive a test, so the fixture runs this both before and after
// each one. A setting without a line here carries its value into whichever test runs next.
inline void ws_reset_all_for_tests() {
    gpu_ws_configure(4, 3, 0, 0, 0);
    gpu_ws_set_native_scene_predicate(nullptr);
    psx_mod_set_world_scene_predicate(nullptr);
    psx_mod_set_retained_scene_predicate(nullptr);
    gpu_ws_set_gameplay_state_gate(0, nullptr, 0);
    gpu_ws_set_local_viewport_state_gate(0, nullptr, 0);
    gpu_ws_set_full_2d(0);
    gpu_ws_set_gte_game_mode(0);
    gpu_ws_set_local_view_only(0);
    gpu_ws_set_local_view_scope(0);
    gpu_ws_set_margin_override(-1);
    gpu_ws_set_view_anchor(0, 0, 0, 0);
    gpu_ws_set_cull_guard_pixels(0);
    gpu_ws_set_activation_guard_pixels(0);
    gpu_ws_set_auto_hooks(0, 0);
    gpu_ws_set_adaptive_backdrop_preload(0);
    gpu_ws_set_netplay_local_viewport(0, 0);
    gpu_ws_set_local_viewport_native_wide(0);
    gpu_ws_set_nw_phase_backdrop(0);
    gpu_ws_set_nw_textured_edges(0, 0);
    gpu_ws_set_precise_nclip(0);
    gpu_ws_set_gte_sxy_tracking(0);
    gpu_ws_set_aspect_cone(nullptr, 0, nullptr);
    // Every site table empty.
    gpu_ws_set_cull_screen_x_sites(nullptr, 0);
    gpu_ws_set_explicit_cull_sites(nullptr, 0, nullptr, 0, nullptr, 0);
    gpu_ws_set_slti_lower_cull_sites(nullptr, 0);
    gpu_ws_set_bias_lower_cull_sites(nullptr, 0);
    gpu_ws_set_negsub_cull_sites(nullptr, 0);
    gpu_ws_set_vxrange_cull_sites(nullptr, 0);
    gpu_ws_set_depth_cull_sites(nullptr, 0);
    gpu_ws_set_plane_nx_sites(nullptr, 0);
    gpu_ws_set_xclip_load_sites(nullptr, 0);
    gpu_ws_set_branch_cull_sites(nullptr, 0, nullptr, 0, nullptr, 0);
    gpu_ws_set_clip_edge_x_load_sites(nullptr, 0, 0);
    gpu_ws_set_masked_reject_sites(nullptr, nullptr, nullptr, 0);
    gpu_ws_set_packed_x_sites(nullptr, nullptr, 0);
    gpu_ws_set_cull_keep_sites(nullptr, nullptr, nullptr, 0);
    gpu_ws_set_signed_x_bound_sites(nullptr, nullptr, 0);
    gpu_ws_set_local_viewport_width_sites(nullptr, 0);
    gpu_ws_set_sxy_cull_sites(nullptr, 0);
    gpu_ws_set_cull_scale_sites(nullptr, nullptr, nullptr, nullptr, 0);
    gpu_ws_set_angle_sites(nullptr, nullptr, 0);
    psx_mod_set_native_wide_nclip_sites(nullptr, nullptr, 0);
    psx_mod_set_native_wide_nclip_zero_sites(nullptr, nullptr, 0);
    psx_ws_set_backdrop_sites(nullptr, 0);
    gpu_ws_set_nw_backdrop(0);
    gpu_ws_set_nw_hud_corners(0);
    gpu_ws_set_nw_left_hud_packet_range(0, 0);
    split_recent_left_age = split_recent_right_age = 255;
    split_recent_display_w = split_recent_display_h = 0;
    split_trace_this = split_trace_last = WsSplitTrace{};
    // The cast to i32 comes before the subtraction, so a frame count below 1000 gives a negative
    // stamp and not a huge unsigned one.
    ws_last_tag_stamp = static_cast<i32>(frame_now()) - 1000;
    ws_reset_frame_state();
}

class WsTest : public ::testing::Test {
protected:
    static constexpr u32 kGate = 0x80010000u;

    void SetUp() override {
        gr_set_backend_table(&GPU_RECORD_BACKEND);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        // A fixed start well above zero makes frame-based results repeatable and leaves room for
        // stamps that lie in the past.
        s_frame_count = 5000;
        display_320x240();
        ws_reset_all_for_tests();
        // Runs last, so that nothing recorded during the set-up above is taken for the test's own
        // output.
        gpu_record_clear();
    }
    void TearDown() override { ws_reset_all_for_tests(); }

    // 320 x 240 at x 0, 15-bit, enabled.
    static void display_320x240() {
        gpu_write_gp1(0x08000001u);                                 // 320 wide, NTSC, 15-bit
        // At 320 wide a pixel lasts 8 video clocks, so the range runs from 608 to 608 + 2560 =
        // 3168.
        gpu_write_gp1(0x06000000u | (0x260u + 320 * 8) << 12 | 0x260u);  // horizontal range
        gpu_write_gp1(0x07000000u | 256u << 10 | 16u);              // lines 16..256
        gpu_write_gp1(0x05000000u);                                  // display start 0,0
        // The parameter's bit 0 is a display-off flag, so zero switches the display on.
        gpu_write_gp1(0x03000000u);                                  // display on
    }
    // Moves only the counter: no drawing, display or per-frame reset is run here.
    static void next_frame(u32 n = 1) { s_frame_count += n; }
    // Right and bottom are inclusive: (0, 0, 319, 239) covers 320 x 240 pixels. The values are not
    // masked, so an x above 1023 would spill into the y field. Unlike open_draw_area, this leaves
    // the drawing offset and the recording as they are.
    static void draw_area(u32 l, u32 t, u32 r, u32 b) {
        gp0({0xE3000000u | t << 10 | l, 0xE4000000u | b << 10 | r});
    }
};
