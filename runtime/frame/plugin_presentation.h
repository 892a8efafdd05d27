// How plugins and the debug server change the presentation: the display aspect (fixed or
// adaptive to the window), the guest's vblank pacing, presentation-only blending, automatic movie
// skipping, bezel artwork and the widescreen HUD size; and the host side of the widescreen
// projection (which aspect the geometry coprocessor and the GPU's widescreen engine use).
// Main thread only. Setters return 1 when they take the value, 0 when they refuse it; refusals
// are logged on standard error, acceptances on standard output.
#pragma once

#include <string>

#include "psx_types.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/host/host_video_settings.h"

// The display aspect itself is g_video_aspect_num:g_video_aspect_den (host_frame.h).
extern bool g_ws_adaptive_view;
extern int g_ws_adaptive_max_num, g_ws_adaptive_max_den;  // 0:0 no limit
extern bool g_ws_engaged;
extern int g_ws_projection_mode;  // -1 not configured, 0 plain 4:3, 1 widened, 2 native wide
extern int g_ws_projection_num, g_ws_projection_den;
extern bool g_ws_native_wide;
extern u32 g_ws_sprite_anchor_addr;  // game.toml [widescreen] sprite_anchor_addr
extern int g_ws_hud_sprt_squash;     // game.toml [widescreen] hud_sprt_squash
extern double g_fov_scale;
extern int g_netplay_local_viewport;             // 1: local viewport on
extern int g_netplay_local_viewport_projection;  // 0: automatic
extern int g_frame_interpolation_source;         // 0 every guest vblank, 1 guest frame flips
extern int g_auto_skip_fmv;
extern std::string g_bezel_path;
extern u32 g_fmv_skip_movie_id, g_fmv_skip_total_table;  // guest addresses
extern int g_fmv_skip_no_xa_hold;                        // vblanks
extern std::string g_active_config_path;
// While a plugin setting keeps vsync off, the player's own vsync choice.
extern bool g_mod_vsync_owned;
extern int g_mod_vsync_baseline;

int psx_mod_set_fixed_display_aspect(u32 num, u32 den);
int psx_mod_set_adaptive_display_aspect(u32 max_num, u32 max_den);
int psx_mod_set_native_vblank_rate(u32 rate);
int psx_mod_set_frame_interpolation(u32 presents_per_second);
int psx_mod_set_frame_interpolation_source(u32 source);
int psx_mod_set_auto_skip_fmv(int flag);
int psx_mod_set_bezel_artwork(const char* path);
int psx_mod_set_widescreen_hud_size(u32 size);

void psx_ws_set_native_wide(int flag);
int psx_ws_get_native_wide();
int psx_debug_display_aspect(u32 num, u32 den, int adaptive);
// Any pointer may be null; the path is "(null)" when no configuration file is in use.
void debug_get_fmv_config(int* auto_skip, u32* total_table, u32* movie_id, int* no_xa_hold, const char** config_path);

// What the projection should be for the inputs; the refresh applies it when it changed.
struct WsProjectionInputs {
    int num, den;          // display aspect
    bool native_wide;      // after the split-screen rule
    bool forced_local;     // local viewport with a forced projection in a netplay session
    bool local_view_only;  // the GPU draws only a local view
    bool split_wide;       // netplay local viewport, vertically split last frame, plain display
};
struct WsProjection {
    int mode, num, den;
};
WsProjection ws_projection_target(const WsProjectionInputs& in);

// Disengages the projection during boot, applies the field-of-view scale, and re-configures the
// geometry coprocessor and the widescreen engine when mode or aspect changed. Run by the host
// frame and by the setters above.
void refresh_widescreen_projection();
