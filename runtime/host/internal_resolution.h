// Internal resolution: turns a request (a preset, a number of lines, match display or auto) into
// the integer scale the hardware renderers draw at, at session start and live.
#pragma once

#include <atomic>
#include <mutex>

#include "psx_types.h"

struct SDL_Window;

extern i32 g_video_internal_res;      // request set at start (0 none)
extern i32 g_video_internal_res_env;  // PSX_INTERNAL_RESOLUTION (0 unset)
extern i32 g_video_dynres;
extern i32 g_video_dynres_env;  // -1 unset
extern i32 g_video_dynres_min;
extern i32 g_video_dynres_min_env;
extern i32 g_video_ss_milli;  // supersample thousandths, 1000 off
extern i32 g_video_ref_lines;
extern i32 g_video_match_max_lines;
extern i32 g_video_ss_disable_at_lines;
struct PsxTitleResolution {
    i32 internal_res;
    i32 dynres;
    i32 dynres_min;
    i32 ss_milli;
};
extern PsxTitleResolution g_title_resolution;
extern i32 g_title_scale;
extern bool g_video_mod_supersample_chosen;
extern i32 g_video_renderer;  // 0 software, 1 OpenGL, 2 Vulkan
extern i32 g_video_scale;
extern i32 g_video_requested_scale;
extern bool g_video_scale_applies;
extern bool g_video_hidpi_window;
extern std::mutex g_video_res_applied_mutex;
extern i32 g_video_res_applied_ir;
extern i32 g_video_res_applied_ss;
extern std::atomic<u8> g_video_res_live_capable;
extern std::atomic<u8> g_video_res_live_failed;

i32 effective_internal_resolution();
// Dynamic resolution wanted: PSX_DYNRES when set, else the setting in force.
bool video_dynres_wanted();
int psx_host_enh_render_scale(i32 request, i32 ref_lines, i32 display_lines, i32 max_scale,
                              i32 ss_milli, i32 match_cap, i32 title_scale, int plugin_chose_ss);
void apply_internal_resolution(i32 display_lines);
void session_internal_resolution();
int psx_sdl_display_pixel_height(SDL_Window* window);
// The session-start steps after `session_internal_resolution`: environment overrides, the
// scale against the primary display, the back end's limit, the facade, the report lines.
void host_internal_resolution_startup();
// With the game window open: measure its display again for match display or the supersample
// cut-off and hand the scale to the facade.
void host_internal_resolution_measure_window();
// Parses PSX_SUPERSAMPLE's form ("2", "1.5", "2.25x"); false when not understood or outside
// 1.0..4.0.
bool psx_parse_supersample(const char* text, i32* milli);

// Live change. The plugin host's resolution applier: takes the built-in plugin's request (or
// native) and applies it; nothing during netplay or when the renderer cannot change scale live.
int host_resolution_apply_live();
// Takes request, dynamic-resolution flag and supersample as the new settings and changes the
// scale live when the renderer can; otherwise keeps the scale in force, marks the change as
// needing a relaunch and returns 0. The applied record changes only on success.
int video_resolution_apply_live(i32 request, int dynres, i32 ss_milli);

void psx_video_resolution_info(i32* request, i32* ref_lines, i32* requested_scale, int* hidpi,
                               int* win_w, int* win_h, int* px_w, int* px_h);
void psx_video_resolution_applied(i32* request, i32* ss_milli, int* live_capable, int* live_failed);
