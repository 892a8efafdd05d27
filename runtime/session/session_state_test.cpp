// With nothing configured, every session value is the start value later steps read.
#include "runtime/session/session_state.h"

#include <gtest/gtest.h>

#include "runtime/bus/dirty_ram.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/frame_present.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/host/controller_map.h"
#include "runtime/host/game_window.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/sw_present.h"
#include "runtime/session/command_line.h"

// Reads the live globals rather than fresh objects, so it holds only while nothing in the same
// process has changed them first; a test that runs a startup step and leaves its values behind
// would break it.
TEST(SessionDefaults, NumbersAndFlags) {
    // A long long takes bool, int and 32-bit unsigned values without narrowing, so one table can
    // hold a flag such as s_dazedude_allowed (true becomes 1) beside 0x98000 and the -1 markers.
    struct Int {
        const char* name;
        long long value, want;
    };
    const Int ints[] = {
        {"g_video_renderer", g_video_renderer, 1},
        {"g_video_vsync", g_video_vsync, 1},
        {"g_video_scale", g_video_scale, 1},
        {"g_title_scale", g_title_scale, 1},
        {"g_video_requested_scale", g_video_requested_scale, 1},
        {"g_video_ref_lines", g_video_ref_lines, 240},
        {"g_video_dynres_min", g_video_dynres_min, 720},
        {"g_title_resolution.dynamic_min", g_title_resolution.dynres_min, 720},
        {"g_title_resolution.supersample", g_title_resolution.ss_milli, 1000},
        {"g_title_resolution.internal", g_title_resolution.internal_res, 0},
        {"g_title_resolution.dynamic", g_title_resolution.dynres, 0},
        {"g_video_ss_milli", g_video_ss_milli, 1000},
        {"g_video_aa", g_video_aa, 1},
        {"g_video_aspect_num", g_video_aspect_num, 4},
        {"g_video_aspect_den", g_video_aspect_den, 3},
        {"g_video_depth24_trailing_margin", g_video_depth24_trailing_margin, 8},
        {"g_video_accurate_blending", g_video_accurate_blending, 1},
        {"g_video_aniso", g_video_aniso, 1},
        {"g_video_pgxp_position_fallback", g_video_pgxp_position_fallback, 1},
        {"g_low_latency_input", g_low_latency_input, 1},
        {"g_offer_render_pipeline", g_offer_render_pipeline, 1},
        {"g_gl_fbo_present", g_gl_fbo_present, 1},
        {"g_present_thread_slots", g_present_thread_slots, 3},
        {"g_render_thread_frames", g_render_thread_frames, 2},
        {"g_fmv_skip_end_total", g_fmv_skip_end_total, 3},
        {"g_hotkey_pad_rewind", g_hotkey_pad_rewind, 1272},
        {"g_hotkey_pad_save_state_menu", g_hotkey_pad_save_state_menu, 2040},
        {"g_hotkey_pad_fast_forward", g_hotkey_pad_fast_forward, 1528},
        {"g_hotkey_pad_fast_forward_toggle", g_hotkey_pad_fast_forward_toggle, 0},
        {"g_title_select_shortcuts", g_title_select_shortcuts, 1},
        {"g_title_direct_shortcut", g_title_direct_shortcut, -1},
        {"g_title_direct_button", g_title_direct_button, -1},
        {"g_offline_pad_count", g_offline_pad_count, 2},
        {"g_overlay_region_floor", g_overlay_region_floor, 0x98000},
        {"g_text_image_lo", g_text_image_lo, 0x10000},
        {"s_dazedude_allowed", s_dazedude_allowed, 1},
        {"g_ws_native_wide", g_ws_native_wide, 1},
        {"g_ws_engaged", g_ws_engaged, 1},
        {"g_ws_adaptive_max_num", g_ws_adaptive_max_num, 16},
        {"g_ws_adaptive_max_den", g_ws_adaptive_max_den, 9},
        {"g_logical_w", g_logical_w, 640},
        {"g_disc_failure_code", g_disc_failure_code, 4},
        {"g_turbo_load_release_frames", g_turbo_load_release_frames, 6},
        {"g_mod_controller_mode_override[0]", g_mod_controller_mode_override[0], -1},
        {"g_mod_controller_mode_override[1]", g_mod_controller_mode_override[1], -1},
        {"g_video_dynres_env", g_video_dynres_env, -1},
        {"g_ws_projection_mode", g_ws_projection_mode, -1},
        {"g_mod_disc_instant_rate", g_mod_disc_instant_rate, -1},
        {"g_mod_disc_speed_divisor", g_mod_disc_speed_divisor, -1},
        {"g_mod_load_release_frames", g_mod_load_release_frames, -1},
        {"g_mod_load_wall_multiplier", g_mod_load_wall_multiplier, -1},
        {"g_host_refresh_display_idx", g_host_refresh_display_idx, -2},
        {"controller_deadzone", controller_deadzone, 3277},
        {"g_fullscreen", g_fullscreen, 0},
    };
    // EXPECT_EQ does not stop the loop, so one run reports each row that differs; the name is
    // streamed because the failure text would otherwise show only v.value and v.want.
    for (const auto& v : ints) EXPECT_EQ(v.value, v.want) << v.name;

    // 0.5, 4096 and 4.0 have exact binary forms, so plain equality is enough here; the two periods
    // below do not and need a tolerance.
    EXPECT_EQ(g_video_pgxp_tolerance, 0.5f);
    EXPECT_EQ(g_video_pgxp_depth_threshold, 4096.0f);
    EXPECT_EQ(g_fast_forward_preference, 4.0);
    // A rate of 59.94 frames a second gives 1000 / 59.94 = 16.68335 ms, which is 0.00005 from the
    // expected number and passes; an even 60 would give 16.6667 and fail.
    EXPECT_NEAR(g_frame_period_ms, 16.6834, 1e-4);
    EXPECT_NEAR(g_guest_frame_period_ms, 16.6834, 1e-4);
}

TEST(SessionDefaults, TextsAndRequest) {
    EXPECT_EQ(s_picker_game_name, "Halcyne");
    EXPECT_EQ(s_bundled_bios_rel, "bios/dazedude.bin");
    EXPECT_TRUE(s_bios_exe_dir.empty());
    EXPECT_TRUE(g_disc_serials.empty());
    EXPECT_TRUE(g_disc_netplay_fps.empty());
    EXPECT_TRUE(g_session_disc_fp.empty());
    EXPECT_TRUE(g_launcher_disc_path.empty());
    EXPECT_TRUE(g_overlay_settings_path.empty());

    const PsxStartupRequest req;
    // Compared with the session value instead of a second literal, which ties a fresh request to
    // the bundled path: the two must stay equal when either changes.
    EXPECT_EQ(req.bios_path, s_bundled_bios_rel);
    EXPECT_FALSE(req.bios_chosen);
    // The mark for "no choice" is -1 because 0 is itself a backend number: psx_session_window
    // passes it to gr_set_backend when a hardware context fails.
    EXPECT_EQ(req.renderer_choice, -1);
    EXPECT_EQ(req.debug_port, -1);
    EXPECT_EQ(req.game_mode_choice, -1);
    // The members are joined with ||, so a failure here tells that one of them is set but not
    // which.
    EXPECT_FALSE(req.disc_path || req.game_config_path || req.memcard_dir || req.window_title);
    EXPECT_FALSE(req.launcher_forced || req.launcher_off || req.launcher_disc_check);
}

// The map is checked by position as well as by name: entry i must match row i of all three tables,
// so reordering controller_map means reordering these too.
TEST(SessionDefaults, ControllerMap) {
    const char* const names[k_controller_map_size] = {
        "up", "down", "left", "right", "cross", "circle", "square", "triangle", "l1", "r1", "l2", "r2",
        "l3", "r3", "start", "select", "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down",
        "rs_left", "rs_right"};
    // Sixteen values for the sixteen buttons; the eight stick directions after them are
    // zero-filled, so a stick entry is expected to have no button bit of its own.
    const u16 bits[k_controller_map_size] = {0x0010, 0x0040, 0x0080, 0x0020, 0x4000, 0x2000, 0x8000, 0x1000,
                                              0x0400, 0x0800, 0x0100, 0x0200, 0x0002, 0x0004, 0x0008, 0x0001};
    // The left stick repeats the bits of the d-pad in the same order of up, down, left, right:
    // ls_left at index 18 has 0x0080, as left has at index 2. The right stick drives no button and
    // stays 0.
    const u16 also[k_controller_map_size] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0x0010, 0x0040, 0x0080, 0x0020};
    u16 all = 0;
    for (size_t i = 0; i < k_controller_map_size; ++i) {
        EXPECT_STREQ(controller_map[i].name, names[i]) << i;
        EXPECT_EQ(controller_map[i].button, bits[i]) << names[i];
        EXPECT_EQ(controller_map[i].also_drives, also[i]) << names[i];
        EXPECT_TRUE(controller_map[i].sources.empty()) << names[i];
        // Compares addresses, so the lookup must return the entry inside controller_map and not a
        // copy; a name used twice could not satisfy this for both of its entries.
        EXPECT_EQ(psx_controller_map_find(controller_map, names[i]), &controller_map[i]);
        // The OR shows only that no bit is missing. That none is used twice follows from the row
        // check above, since the sixteen values in bits differ from one another.
        all |= controller_map[i].button;
    }
    EXPECT_EQ(all, 0xFFFF);  // the sixteen buttons cover the pad word once each
    EXPECT_EQ(psx_controller_map_find(controller_map, "ls_left"), &controller_map[18]);  // entry 19
    // Names match by exact case, and a null name counts as not found instead of being read.
    EXPECT_EQ(psx_controller_map_find(controller_map, "LS_LEFT"), nullptr);
    EXPECT_EQ(psx_controller_map_find(controller_map, nullptr), nullptr);
    EXPECT_TRUE(controller_maps_by_guid.empty());
}
