// The video switches in force as the renderer reads them, the relaunch bits of a live change
// (runtime/frame/video_apply.h applies one) and what the video configuration telemetry reports.
#pragma once

#include "psx_types.h"

// The video switches in force (settings.toml, game.toml, the command line and live changes).
extern int g_render_thread;
extern int g_render_thread_frames;
extern int g_present_thread;
extern int g_present_thread_slots;
extern int g_frame_generation;         // frame generation requested
extern int g_frame_generation_method;  // 0 redraw, 1 reprojection
// Display aspect of the presentation and the adaptive view.
extern int g_video_aspect_num, g_video_aspect_den;

// Restart bits of psx_video_apply_live.
enum : int {
    k_video_restart_renderer = 1,    // renderer change needs a relaunch
    k_video_restart_scale = 2,       // internal resolution or supersample needs a relaunch
    k_video_restart_threads = 4,     // render or present thread change needs a relaunch
    k_video_restart_netplay = 8,     // frame generation or resolution refused during netplay
};

struct PsxVideoConfigTelemetry {
    i32 backend;  // 2 OpenGL active, 3 Vulkan active, else 1 with a window, 0 headless
    i32 internal_resolution;
    i32 aspect_num, aspect_den;
    i32 widescreen;  // the widescreen engine is engaged and the aspect is not 4:3
};
