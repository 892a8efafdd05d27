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

// The live video settings as one record: what the in-game menu reads and hands back.
struct PsxHostVideoSettings {
    i32 fullscreen;           // 0 windowed, 1 desktop, 2 exclusive
    i32 frame_generation;     // 0/1
    i32 renderer;             // 0 software, 1 OpenGL, 2 Vulkan
    i32 internal_resolution;  // the request (a preset); -2 dynamic resolution
    i32 scale;                // the internal scale
    i32 render_thread;        // 0/1
    i32 present_thread;       // 0/1
    i32 supersample;          // thousandths
    i32 vsync;                // 1 on, 0 immediate, -1 adaptive, 2 variable refresh
};
static_assert(sizeof(PsxHostVideoSettings) == 9 * sizeof(i32));

// Field-by-field differences of a candidate `b` from a reference `a` (0 when either is null).
// Live changes: 0x001 fullscreen, 0x040 frame generation, 0x080 internal resolution or
// supersample, 0x100 vsync.
int psx_host_video_live_changes(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b);
// Restart bits (k_video_restart_*): renderer, scale, render or present thread.
int psx_host_video_restart_bits(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b);
// The same, and the scale bit also for an internal resolution or supersample that differs
// when the renderer cannot change it live.
int psx_host_video_restart_bits_backend(const PsxHostVideoSettings* a, const PsxHostVideoSettings* b,
                                        int resolution_live);

struct PsxVideoConfigTelemetry {
    i32 backend;  // 2 OpenGL active, 3 Vulkan active, else 1 with a window, 0 headless
    i32 internal_resolution;
    i32 aspect_num, aspect_den;
    i32 widescreen;  // the widescreen engine is engaged and the aspect is not 4:3
};
